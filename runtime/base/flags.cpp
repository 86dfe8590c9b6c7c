#include "runtime/base/flags.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/reset.h"

ControlFlags control_flags;

void reset_control_flags() { rebuild_in_place(control_flags); }

void request_program_end(EndRequest request)
{
    if (request == EndRequest::STOP)
        control_flags.stop_requested = 1;
    else
        control_flags.close_requests.fetch_or(1);
    // The request is written before the wake-up: the main loop looks at it whenever it wakes.
    wake_frame_production_now();
}

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_control_flags);
}  // namespace
