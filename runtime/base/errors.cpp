/*
 * Records runtime errors, describes them and carries out their endings, all driven by one table of
 * codes. raise_error ends the program at once for the gravest codes and otherwise stores the code
 * in error_state and sets an event flag. report_error later turns that pending code into a dialog,
 * which either ends the program or clears the error so that it can go on. Only one error is
 * pending at a time, and zero stands for none. The lookup functions share find_error, so a code
 * without a row gets the same defaults everywhere.
 */
#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/base/statement.h"

#include "runtime/base/flags.h"
#include "runtime/platform/platform.h"

#include <cstdio>
#include <new>

// The one pending error and its source position; raise_error sets the code, report_error reads it
// all and clears only the code.
ErrorState error_state;

namespace {

// clang-format off
// Every code the runtime knows, in code order: first and last code of the row, how it ends,
// the message, and for a code that ends the program at once the caption of its box (a caption
// ending in '#' gets the code minus 500 appended).
const ErrorEntry ERROR_TABLE[] = {
    {1,   1,   ErrorEnding::ASK_TO_CONTINUE, "NEXT without FOR", nullptr},
    {2,   2,   ErrorEnding::ASK_TO_CONTINUE, "Syntax error", nullptr},
    {3,   3,   ErrorEnding::ASK_TO_CONTINUE, "RETURN without GOSUB", nullptr},
    {4,   4,   ErrorEnding::ASK_TO_CONTINUE, "Out of DATA", nullptr},
    {5,   5,   ErrorEnding::ASK_TO_CONTINUE, "Illegal function call", nullptr},
    {6,   6,   ErrorEnding::ASK_TO_CONTINUE, "Overflow", nullptr},
    {7,   7,   ErrorEnding::ASK_TO_CONTINUE, "Out of memory", nullptr},
    {8,   8,   ErrorEnding::ASK_TO_CONTINUE, "Label not defined", nullptr},
    {9,   9,   ErrorEnding::ASK_TO_CONTINUE, "Subscript out of range", nullptr},
    {10,  10,  ErrorEnding::ASK_TO_CONTINUE, "Duplicate definition", nullptr},
    {11,  11,  ErrorEnding::CRITICAL_AT_ONCE, "Division by zero", "Critical Error"},
    {12,  12,  ErrorEnding::ASK_TO_CONTINUE, "Illegal in direct mode", nullptr},
    {13,  13,  ErrorEnding::ASK_TO_CONTINUE, "Type mismatch", nullptr},
    {14,  14,  ErrorEnding::ASK_TO_CONTINUE, "Out of string space", nullptr},
    {16,  16,  ErrorEnding::ASK_TO_CONTINUE, "String formula too complex", nullptr},
    {17,  17,  ErrorEnding::ASK_TO_CONTINUE, "Cannot continue", nullptr},
    {18,  18,  ErrorEnding::ASK_TO_CONTINUE, "Function not defined", nullptr},
    {19,  19,  ErrorEnding::ASK_TO_CONTINUE, "No RESUME", nullptr},
    {20,  20,  ErrorEnding::ASK_TO_CONTINUE, "RESUME without error", nullptr},
    {24,  24,  ErrorEnding::ASK_TO_CONTINUE, "Device timeout", nullptr},
    {25,  25,  ErrorEnding::ASK_TO_CONTINUE, "Device fault", nullptr},
    {26,  26,  ErrorEnding::ASK_TO_CONTINUE, "FOR without NEXT", nullptr},
    {27,  27,  ErrorEnding::ASK_TO_CONTINUE, "Out of paper", nullptr},
    {29,  29,  ErrorEnding::ASK_TO_CONTINUE, "WHILE without WEND", nullptr},
    {30,  30,  ErrorEnding::ASK_TO_CONTINUE, "WEND without WHILE", nullptr},
    {33,  33,  ErrorEnding::ASK_TO_CONTINUE, "Duplicate label", nullptr},
    {35,  35,  ErrorEnding::ASK_TO_CONTINUE, "Subprogram not defined", nullptr},
    {37,  37,  ErrorEnding::ASK_TO_CONTINUE, "Argument-count mismatch", nullptr},
    {38,  38,  ErrorEnding::ASK_TO_CONTINUE, "Array not defined", nullptr},
    {40,  40,  ErrorEnding::ASK_TO_CONTINUE, "Variable required", nullptr},
    {50,  50,  ErrorEnding::ASK_TO_CONTINUE, "FIELD overflow", nullptr},
    {51,  51,  ErrorEnding::ASK_TO_CONTINUE, "Internal error", nullptr},
    {52,  52,  ErrorEnding::ASK_TO_CONTINUE, "Bad file name or number", nullptr},
    {53,  53,  ErrorEnding::ASK_TO_CONTINUE, "File not found", nullptr},
    {54,  54,  ErrorEnding::ASK_TO_CONTINUE, "Bad file mode", nullptr},
    {55,  55,  ErrorEnding::ASK_TO_CONTINUE, "File already open", nullptr},
    {56,  56,  ErrorEnding::ASK_TO_CONTINUE, "FIELD statement active", nullptr},
    {57,  57,  ErrorEnding::ASK_TO_CONTINUE, "Device I/O error", nullptr},
    {58,  58,  ErrorEnding::ASK_TO_CONTINUE, "File already exists", nullptr},
    {59,  59,  ErrorEnding::ASK_TO_CONTINUE, "Bad record length", nullptr},
    {61,  61,  ErrorEnding::ASK_TO_CONTINUE, "Disk full", nullptr},
    {62,  62,  ErrorEnding::ASK_TO_CONTINUE, "Input past end of file", nullptr},
    {63,  63,  ErrorEnding::ASK_TO_CONTINUE, "Bad record number", nullptr},
    {64,  64,  ErrorEnding::ASK_TO_CONTINUE, "Bad file name", nullptr},
    {67,  67,  ErrorEnding::ASK_TO_CONTINUE, "Too many files", nullptr},
    {68,  68,  ErrorEnding::ASK_TO_CONTINUE, "Device unavailable", nullptr},
    {69,  69,  ErrorEnding::ASK_TO_CONTINUE, "Communication-buffer overflow", nullptr},
    {70,  70,  ErrorEnding::ASK_TO_CONTINUE, "Permission denied", nullptr},
    {71,  71,  ErrorEnding::ASK_TO_CONTINUE, "Disk not ready", nullptr},
    {72,  72,  ErrorEnding::ASK_TO_CONTINUE, "Disk-media error", nullptr},
    {73,  73,  ErrorEnding::ASK_TO_CONTINUE, "Feature unavailable", nullptr},
    {74,  74,  ErrorEnding::ASK_TO_CONTINUE, "Rename across disks", nullptr},
    {75,  75,  ErrorEnding::ASK_TO_CONTINUE, "Path/File access error", nullptr},
    {76,  76,  ErrorEnding::ASK_TO_CONTINUE, "Path not found", nullptr},
    {256, 256, ErrorEnding::CRITICAL_AT_ONCE, "Out of stack space", "Critical Error"},
    {257, 257, ErrorEnding::CRITICAL_AT_ONCE, "Out of memory", "Critical Error #1"},
    {258, 258, ErrorEnding::ASK_TO_CONTINUE, "Invalid handle", nullptr},
    {259, 259, ErrorEnding::CRITICAL_AT_ONCE, "Cannot find dynamic library file", "Critical Error"},
    {260, 261, ErrorEnding::CRITICAL_AT_ONCE, "Sub/Function does not exist in dynamic library", "Critical Error"},
    {262, 262, ErrorEnding::CRITICAL_AT_ONCE, "Function unavailable in NEBULIX", "Critical Error"},
    {263, 263, ErrorEnding::CRITICAL_AT_ONCE, "Paths/Filename illegal in NEBULIX", "Critical Error"},
    {270, 270, ErrorEnding::CRITICAL_AT_ONCE, "_GL command called outside of SUB _GL's scope", "Critical Error"},
    {271, 271, ErrorEnding::CRITICAL_AT_ONCE, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
    {300, 300, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Memory region out of range", nullptr},
    {301, 301, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Invalid size", nullptr},
    {302, 302, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Source memory region out of range", nullptr},
    {303, 303, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Destination memory region out of range", nullptr},
    {304, 304, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Source and destination memory regions out of range", nullptr},
    {305, 305, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Source memory has been freed", nullptr},
    {306, 306, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Destination memory has been freed", nullptr},
    {307, 307, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Memory already freed", nullptr},
    {308, 308, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Memory has been freed", nullptr},
    {309, 309, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Memory not initialized", nullptr},
    {310, 310, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Source memory not initialized", nullptr},
    {311, 311, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Destination memory not initialized", nullptr},
    {312, 312, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Source and destination memory not initialized", nullptr},
    {313, 313, ErrorEnding::CRITICAL_AFTER_STATEMENT, "Source and destination memory have been freed", nullptr},
    {502, 518, ErrorEnding::CRITICAL_AT_ONCE, "Out of memory", "Critical Error #"},
};
// clang-format on

// The box a code that ends the program at once shows as it is raised.
void show_critical_box_and_end(const ErrorEntry& entry, ErrorCode code)
{
    // Needs a row with a caption, because a std::string cannot be built from a null pointer. Only
    // the CRITICAL_AT_ONCE rows have one, and raise_error calls this for no others, so a new row
    // of that kind must have a non-empty caption too.
    std::string caption = entry.caption;
    // Only the row 502 to 518 ends in '#': code 502 gives "Critical Error #2" and 518 gives
    // "Critical Error #18".
    if (caption.back() == '#') caption += std::to_string(code - 500);
    platform::show_dialog(control_flags.window_owner, entry.message, caption,
                          platform::DialogButtons::OK, true);
    platform::exit_process(0);
}

}  // namespace

// Scans the table for the row whose inclusive range holds the code: 261 finds the row 260 to 261,
// while 15 falls in a gap and gives null. The pointer refers to the constant table, so the caller
// must not free it and may keep it.
const ErrorEntry* find_error(ErrorCode code)
{
    for (const ErrorEntry& entry : ERROR_TABLE)
        if (code >= entry.first && code <= entry.last) return &entry;
    return nullptr;
}

ErrorEnding error_ending(ErrorCode code)
{
    const ErrorEntry* entry = find_error(code);
    // A code without a row, such as one a program chose for itself, can be continued from.
    return entry != nullptr ? entry->ending : ErrorEnding::ASK_TO_CONTINUE;
}

// True for both critical endings, whether the program ends as the code is raised or when it is
// reported.
bool is_critical(ErrorCode code) { return error_ending(code) != ErrorEnding::ASK_TO_CONTINUE; }

// The result is a string constant and is never null, so callers can append it directly.
const char* error_message(ErrorCode code)
{
    const ErrorEntry* entry = find_error(code);
    return entry != nullptr ? entry->message : "Unprintable error";
}

std::string error_dialog_text(ErrorCode code, int source_line, int include_line,
                              const std::string& include_name)
{
    // The position is printed as unsigned, as the dialog always did.
    const unsigned line = static_cast<unsigned>(include_line != 0 ? include_line : source_line);
    // A nonzero include_line means the error lies in an included file; its line and name then
    // replace those of the main module together.
    const std::string module = include_line != 0 ? include_name : "main module";
    std::string text = "Line: " + std::to_string(line) + " (in " + module + ")\n";
    text += error_message(code);
    // The question goes only with codes for which report_error offers Yes and No; a critical box
    // has just OK.
    if (!is_critical(code)) text += "\nContinue?";
    return text;
}

std::string error_dialog_caption(ErrorCode code)
{
    // The code is printed whole here, so 300 gives "Critical Error #300"; only the box shown at
    // once subtracts 500.
    return (is_critical(code) ? "Critical Error #" : "Unhandled Error #") + std::to_string(code);
}

// Returns the code that is pending afterwards, which need not be the one passed in: if 5 is
// already pending, raising 6 changes nothing and returns 5.
ErrorCode raise_error(int64_t code)
{
    // The range is tested before the narrowing cast; without it 4294967301 (2^32 + 5) would be cut
    // to 5 and looked up as a different error.
    if (code > 0 && code <= UINT32_MAX) {
        const ErrorEntry* entry = find_error(static_cast<ErrorCode>(code));
        // This comes before the test for a pending error, so a code that must end the program at
        // once is not swallowed by an earlier, milder one.
        if (entry != nullptr && entry->ending == ErrorEnding::CRITICAL_AT_ONCE)
            show_critical_box_and_end(*entry, static_cast<ErrorCode>(code));
    }
    const ErrorCode already = error_state.pending_error;
    // The first error wins until report_error clears it, so follow-up errors of the same failure
    // do not hide its cause.
    if (already != 0) return already;
    // Zero must never be stored, since it means that no error is pending. It becomes an illegal
    // function call, as do negative codes and those beyond 32 bits.
    const ErrorCode recorded =
        code <= 0 || code > UINT32_MAX ? ERROR_ILLEGAL_FUNCTION_CALL : static_cast<ErrorCode>(code);
    error_state.pending_error = recorded;
    // Set only when a new error has been recorded; the early return above leaves the flag as it
    // was.
    control_flags.event_pending = 1;
    return recorded;
}

// Shows the pending error and acts on the answer. Call it only while an error is pending: it does
// not test for zero, which would appear as "Unprintable error". Critical codes that reach this
// point, such as 300 to 313, end the process after their box; the others return to the caller if
// the user continues.
void report_error()
{
    const ErrorCode code = error_state.pending_error;
    std::string text, caption;
    // Building the strings allocates, and the error being reported may itself be a lack of memory.
    // If that fails there is no text to show, so the process ends without a dialog.
    try {
        text = error_dialog_text(code, error_state.error_source_line,
                                 error_state.error_include_line, error_state.error_include_name);
        caption = error_dialog_caption(code);
    } catch (const std::bad_alloc&) {
        platform::exit_process(0);
    }
    const uintptr_t owner = control_flags.window_owner;
    if (is_critical(code)) {
        platform::show_dialog(owner, text, caption, platform::DialogButtons::OK, true);
        // The pending code is not cleared on this path, because the program does not go on.
        platform::exit_process(0);
    }
    const platform::DialogAnswer answer =
        platform::show_dialog(owner, text, caption, platform::DialogButtons::YES_NO, true);
    // Only an explicit NO stops the program; every other answer counts as continuing.
    if (answer == platform::DialogAnswer::NO) {
        // The end is requested before the thread is parked, since a parked thread could no longer
        // ask for it.
        request_program_end(EndRequest::STOP);
        park_program_thread();
    }
    // Cleared only after the answer, so an error raised while the dialog is open finds the old
    // code still pending and is not recorded.
    error_state.pending_error = 0;
}

// Independent of the error state: it neither reads nor changes the pending code, and it passes 0
// as the owner instead of the program's window.
void show_alert(const std::string& text)
{
    platform::show_dialog(0, text, "Alert", platform::DialogButtons::OK, false);
}

void show_alert_number(int value) { show_alert(std::to_string(value)); }

// Drops a pending error together with its position, so nothing carries over into the next program
// run in the same process.
void reset_error_state() { rebuild_in_place(error_state); }

// Routes a division trap through the same table as other errors. Division by zero has a
// CRITICAL_AT_ONCE row, so raise_error shows the box and ends the process instead of leaving a
// pending code for a statement that cannot be resumed.
void install_division_by_zero_handler()
{
    // The critical box and the end of the process, on a thread that may block for them.
    platform::catch_division_by_zero([] { raise_error(ERROR_DIVISION_BY_ZERO); });
}

namespace {
// The variable exists only for its initializer, which registers the reset during static
// initialization, before any code asks for it by name.
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_error_state);
}  // namespace
