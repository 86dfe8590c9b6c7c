#include "runtime/display/display_state.h"

#include "runtime/base/reset.h"

DisplayState display_state;

// Frame slots free their pixels, and the copies and presentation go back to start-up's.
void reset_display_state() { rebuild_in_place(display_state); }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::DISPLAY, reset_display_state);
}  // namespace
