#include "runtime/input/fullscreen_cycle.h"

FullscreenStep next_fullscreen_step(FullscreenMode state, FullscreenMode request, int smooth)
{
    // A request not yet carried out counts as the current mode, so presses faster than the
    // window follows still step through the cycle one mode at a time.
    FullscreenMode mode = request != FULLSCREEN_NO_REQUEST ? request : state;
    if (mode == FULLSCREEN_SQUARE && smooth == 1) {
        mode = FULLSCREEN_WINDOWED;  // smoothing is left on: windowed frames are drawn 1:1
    } else if (smooth == 0 && mode != FULLSCREEN_WINDOWED) {
        smooth = 1;
    } else {
        mode = static_cast<FullscreenMode>(mode + 1);
        smooth = 0;
    }
    // Landing on the mode already shown must also withdraw a pending request, or the window
    // would still leave for the mode the cycle has just stepped past.
    return {mode != state ? mode : FULLSCREEN_NO_REQUEST, smooth};
}
