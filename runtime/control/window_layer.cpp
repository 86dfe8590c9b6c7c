#include "runtime/control/window_layer.h"

#include "runtime/base/flags.h"
#include "runtime/control/main_loop.h"
#include "runtime/display/presentation.h"

WindowTurn window_events_handled()
{
    wake_main_loop_for_requests();
    WindowTurn turn;
    turn.check_held_keys = control_flags.held_keys_check.exchange(0) != 0;
    turn.picture_wanted = presentation_wanted();
    return turn;
}
