/*
 * Holds the ProgramThread at a statement while paused, parks it for good at exit, and otherwise
 * reports any pending error.
 */
#include "runtime/base/statement.h"

#include "runtime/platform/platform.h"

void park_program_thread()
{
    report_thread_ended(ThreadReport::PROGRAM_THREAD);
    while (!control_flags.exit_requested)
        platform::sleep_ms(16);
    for (;;)
        platform::sleep_ms(16);
}

void statement_check(int source_line, int include_line, const char* include_name)
{
    // Cleared before the state is read, so an event raised during the check stays pending for the
    // next one.
    control_flags.event_pending = 0;
    while (is_paused() || control_flags.exit_requested) {
        if (control_flags.exit_requested) park_program_thread();
        platform::sleep_ms(10);
    }
    if (error_state.pending_error == 0) return;
    error_state.error_source_line = source_line;
    error_state.error_include_line = include_line;
    error_state.error_include_name = include_name != nullptr ? include_name : "";
    report_error();
}
