// The one keyboard state record.
#include "runtime/input/key_state.h"

#include "runtime/base/reset.h"
#include "runtime/input/keyboard.h"

KeyState key_state;

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::INPUT, reset_keyboard);
}  // namespace
