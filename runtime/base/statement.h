// runtime/base/statement.h
// The statement protocol the script wraps around every statement: the label is set, and the
// statement check runs before and after whenever event_pending is set; the check itself, and
// the parking of the ProgramThread when the program ends. ProgramThread only.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"

// The check the script runs whenever event_pending is set: parks the thread when the program
// is ending, waits while paused, and reports a pending error. include_name may be null.
void statement_check(int source_line, int include_line, const char* include_name);

// Reports in through threads_ended and sleeps until the MainLoopThread ends the process.
[[noreturn]] void park_program_thread();

inline void statement_begin(int source_line, double line_label)
{
    error_state.line_label = line_label;
    if (control_flags.event_pending) statement_check(source_line, 0, nullptr);
}

// For a statement that may have waited on the user (line input): when the program began to
// end meanwhile, the statement goes no further.
inline void park_if_program_ending()
{
    if (control_flags.exit_requested) park_program_thread();
}

inline void statement_end(int source_line)
{
    if (control_flags.event_pending) statement_check(source_line, 0, nullptr);
}
