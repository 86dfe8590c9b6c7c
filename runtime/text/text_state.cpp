// The one text state record.
#include "runtime/text/detail/text_state.h"

#include "runtime/base/reset.h"

TextState text_state;

void reset_text_state() { text_state = TextState{}; }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::TEXT, reset_text_state);
}  // namespace
