#include "runtime/base/flags.h"
#include "runtime/base/reset.h"

ControlFlags control_flags;

void reset_control_flags()
{
    ControlFlags& f = control_flags;
    f.window_created = 0;
    f.fbo_supported = 0;
    f.display_loop_started = 0;
    f.event_pending = 0;
    f.stop_requested = 0;
    f.exit_requested = 0;
    f.paused = 0;
    f.close_requests = 0;
    f.threads_ended = 0;
    f.window_owner = 0;
    f.held_keys_check = 0;
}

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_control_flags);
}  // namespace
