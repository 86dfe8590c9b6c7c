// runtime/base/errors.h
// Runtime errors: raise_error records the first error of a statement, statement_check reports
// it afterwards in the error dialog. Runs on the ProgramThread, except that a critical error may
// be raised from any thread and ends the process there, after its box.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

using ErrorCode = uint32_t;

constexpr ErrorCode ERROR_NONE = 0;
constexpr ErrorCode ERROR_DIVISION_BY_ZERO = 11;  // critical
constexpr ErrorCode ERROR_ILLEGAL_FUNCTION_CALL = 5;
constexpr ErrorCode ERROR_INVALID_HANDLE = 258;
constexpr ErrorCode ERROR_IMAGE_TABLE_FULL = 502;  // critical: the image table cannot grow
constexpr ErrorCode ERROR_FREE_SLOTS_FULL = 503;   // critical: its free-slot stack cannot grow
constexpr ErrorCode ERROR_VARIABLES_FULL = 504;    // critical: the variable area cannot grow
constexpr ErrorCode ERROR_SNAPSHOT_A = 516;        // critical: line input cannot copy the page
constexpr ErrorCode ERROR_SNAPSHOT_B = 517;

struct ErrorState {
    std::atomic<ErrorCode> pending_error{0};  // first error of the statement, 0 = none
    double line_label = 0;                    // label of the running statement (ProgramThread)
    int error_source_line = 0;                // where the last reported error happened
    int error_include_line = 0;
    std::string error_include_name;
};
extern ErrorState error_state;

inline bool error_pending() { return error_state.pending_error.load() != 0; }

// Records code unless an error is already pending (the first one wins) and returns the code
// now pending. Codes of 0 or below become 5. A critical code shows its box at once and ends the
// process with exit code 0.
ErrorCode raise_error(int64_t code);

// The check the script runs whenever event_pending is set: parks the thread when the program
// is ending, waits while paused, and reports a pending error. include_name may be null.
void statement_check(int source_line, int include_line, const char* include_name);

// Reports pending_error in the error dialog; Yes (or no box at all) clears it, No ends the
// program through the exit sequence.
void report_error();

// Reports in through threads_ended and sleeps until the MainLoopThread ends the process.
[[noreturn]] void park_program_thread();

// "Alert" boxes with an OK button and no owner.
void show_alert(const std::string& text);
void show_alert_number(int value);

// Dialog texts, for the dialog itself and for tests.
const char* error_message(ErrorCode code);  // "Unprintable error" for unlisted codes
bool is_critical_code(ErrorCode code);
std::string error_dialog_text(ErrorCode code, int source_line, int include_line,
                              const std::string& include_name);
std::string error_dialog_caption(ErrorCode code);

// Puts pending_error and the recorded position back to none (tests).
void reset_error_state();

// SIGFPE: the critical "Division by zero". The faulting thread waits for ever while a thread
// started here (once) shows the box and ends the process with code 0.
void install_division_by_zero_handler();
