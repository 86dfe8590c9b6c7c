/*
 * Wakes the main loop, then collects the window layer's duties.
 */
#include "runtime/control/window_layer.h"

#include "runtime/base/flags.h"
#include "runtime/control/main_loop.h"
#include "runtime/display/presentation.h"

WindowDuties window_events_handled()
{
    wake_main_loop_for_requests();
    WindowDuties duties;
    // Reads and clears in one step, so a request raised in between is kept.
    duties.check_held_keys = control_flags.held_keys_check.exchange(0) != 0;
    duties.picture_wanted = presentation_wanted();
    return duties;
}
