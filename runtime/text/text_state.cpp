// The one text state record.
#include "runtime/text/detail/text_state.h"

TextState text_state;
