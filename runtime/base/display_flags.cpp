#include "runtime/base/display_flags.h"
#include "runtime/base/reset.h"

DisplayFlags display_flags;

void reset_display_flags()
{
    DisplayFlags& f = display_flags;
    f.display_lock = 0;
    f.auto_display = 1;
    f.force_frame = 0;
    f.previous_frame_valid = 0;
    f.fullscreen_state = 0;
    f.fullscreen_request = -1;
    f.fullscreen_smooth = 0;
}

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_display_flags);
}  // namespace
