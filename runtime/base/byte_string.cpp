// ByteString is header-only; this unit keeps the type's one-definition checks in the library.
#include "runtime/base/byte_string.h"

static_assert(sizeof(ByteString) > 0);
