// runtime/base/errors.h
// Runtime errors: raise_error records the first error of a statement, statement_check reports
// it afterwards in the error dialog. Runs on the ProgramThread, except that a critical error may
// be raised from any thread and ends the process there, after its box.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

using ErrorCode = uint32_t;

// The codes the runtime raises by name. What each one says and how it ends is in the one
// table of errors.cpp; a new code is a row there, and a constant here if code raises it.
constexpr ErrorCode ERROR_NONE = 0;
constexpr ErrorCode ERROR_ILLEGAL_FUNCTION_CALL = 5;
constexpr ErrorCode ERROR_OUT_OF_MEMORY = 7;  // a page could not be made
constexpr ErrorCode ERROR_DIVISION_BY_ZERO = 11;
constexpr ErrorCode ERROR_CRITICAL_OUT_OF_MEMORY = 257;  // a new screen or frame cannot be made
constexpr ErrorCode ERROR_INVALID_HANDLE = 258;
constexpr ErrorCode ERROR_IMAGE_TABLE_FULL = 502;  // the image table cannot grow
constexpr ErrorCode ERROR_FREE_SLOTS_FULL = 503;   // its free-slot stack cannot grow
constexpr ErrorCode ERROR_VARIABLES_FULL = 504;    // the variable area cannot grow
constexpr ErrorCode ERROR_SNAPSHOT_A = 516;        // line input cannot copy the page
constexpr ErrorCode ERROR_SNAPSHOT_B = 517;

// How an error ends. A critical error ends the program with exit code 0 after a box with an OK
// button: at once, from raise_error on any thread, or after the statement from statement_check.
// Every other error asks whether to continue.
enum class ErrorEnding : uint8_t {
    ASK_TO_CONTINUE,
    CRITICAL_AFTER_STATEMENT,
    CRITICAL_AT_ONCE,
};

// One row of the error table: the codes first..last share it.
struct ErrorEntry {
    ErrorCode first;
    ErrorCode last;
    ErrorEnding ending;
    const char* message;
    const char* caption;  // CRITICAL_AT_ONCE only; a trailing '#' gets the code minus 500
};

struct ErrorState {
    std::atomic<ErrorCode> pending_error{0};  // first error of the statement, 0 = none
    int error_source_line = 0;                // where the last reported error happened
    int error_include_line = 0;
    std::string error_include_name;

    // Kept because the statement protocol names it, for a later program that reads it; nothing
    // in this one does. Written by statement_begin (ProgramThread).
    double line_label = 0;  // label of the running statement
};
extern ErrorState error_state;

inline bool error_pending() { return error_state.pending_error.load() != 0; }

// Records code unless an error is already pending (the first one wins) and returns the code
// now pending. Codes of 0 or below become 5. A critical code shows its box at once and ends the
// process with exit code 0.
ErrorCode raise_error(int64_t code);

// Reports pending_error in the error dialog; Yes (or no box at all) clears it, No ends the
// program through the exit sequence.
void report_error();

// "Alert" boxes with an OK button and no owner.
void show_alert(const std::string& text);
void show_alert_number(int value);

// The table row of a code; null for codes the table does not list.
const ErrorEntry* find_error(ErrorCode code);
ErrorEnding error_ending(ErrorCode code);  // ASK_TO_CONTINUE for unlisted codes
bool is_critical(ErrorCode code);          // ends the program, at once or after the statement

// Dialog texts, for the dialog itself and for tests.
const char* error_message(ErrorCode code);  // "Unprintable error" for unlisted codes
std::string error_dialog_text(ErrorCode code, int source_line, int include_line,
                              const std::string& include_name);
std::string error_dialog_caption(ErrorCode code);

// Puts pending_error and the recorded position back to none (tests).
void reset_error_state();

// A division by zero that traps becomes the critical "Division by zero": the faulting thread
// waits for ever while another thread shows the box and ends the process with code 0
// (platform::catch_division_by_zero).
void install_division_by_zero_handler();
