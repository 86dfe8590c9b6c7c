#include "runtime/base/errors.h"

#include "runtime/base/flags.h"
#include "runtime/platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

ErrorState error_state;

namespace {

struct CriticalEntry {
    ErrorCode code;
    const char* caption;
    const char* text;
};

// clang-format off
// code, caption, text
const CriticalEntry CRITICAL_CODES[] = {
    {11,  "Critical Error",    "Division by zero"},
    {256, "Critical Error",    "Out of stack space"},
    {257, "Critical Error #1", "Out of memory"},
    {259, "Critical Error",    "Cannot find dynamic library file"},
    {260, "Critical Error",    "Sub/Function does not exist in dynamic library"},
    {261, "Critical Error",    "Sub/Function does not exist in dynamic library"},
    {262, "Critical Error",    "Function unavailable in NEBULIX"},
    {263, "Critical Error",    "Paths/Filename illegal in NEBULIX"},
    {270, "Critical Error",    "_GL command called outside of SUB _GL's scope"},
    {271, "Critical Error",    "END/SYSTEM called within SUB _GL's scope"},
};

struct MessageEntry {
    ErrorCode code;
    const char* message;
};

// code, message of the error dialog
const MessageEntry DIALOG_MESSAGES[] = {
    {1, "NEXT without FOR"},            {2, "Syntax error"},
    {3, "RETURN without GOSUB"},        {4, "Out of DATA"},
    {5, "Illegal function call"},       {6, "Overflow"},
    {7, "Out of memory"},               {8, "Label not defined"},
    {9, "Subscript out of range"},      {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},     {13, "Type mismatch"},
    {14, "Out of string space"},        {16, "String formula too complex"},
    {17, "Cannot continue"},            {18, "Function not defined"},
    {19, "No RESUME"},                  {20, "RESUME without error"},
    {24, "Device timeout"},             {25, "Device fault"},
    {26, "FOR without NEXT"},           {27, "Out of paper"},
    {29, "WHILE without WEND"},         {30, "WEND without WHILE"},
    {33, "Duplicate label"},            {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},    {38, "Array not defined"},
    {40, "Variable required"},          {50, "FIELD overflow"},
    {51, "Internal error"},             {52, "Bad file name or number"},
    {53, "File not found"},             {54, "Bad file mode"},
    {55, "File already open"},          {56, "FIELD statement active"},
    {57, "Device I/O error"},           {58, "File already exists"},
    {59, "Bad record length"},          {61, "Disk full"},
    {62, "Input past end of file"},     {63, "Bad record number"},
    {64, "Bad file name"},              {67, "Too many files"},
    {68, "Device unavailable"},         {69, "Communication-buffer overflow"},
    {70, "Permission denied"},          {71, "Disk not ready"},
    {72, "Disk-media error"},           {73, "Feature unavailable"},
    {74, "Rename across disks"},        {75, "Path/File access error"},
    {76, "Path not found"},             {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};
// clang-format on

// Finds the box of a critical code of raise_error; false for ordinary codes.
bool critical_box(ErrorCode code, std::string* caption, std::string* text)
{
    for (const CriticalEntry& entry : CRITICAL_CODES) {
        if (entry.code == code) {
            *caption = entry.caption;
            *text = entry.text;
            return true;
        }
    }
    if (code >= 502 && code <= 518) {
        *caption = "Critical Error #" + std::to_string(code - 500);
        *text = "Out of memory";
        return true;
    }
    return false;
}

}  // namespace

const char* error_message(ErrorCode code)
{
    for (const MessageEntry& entry : DIALOG_MESSAGES)
        if (entry.code == code) return entry.message;
    return "Unprintable error";
}

bool is_critical_code(ErrorCode code) { return code >= 300 && code <= 313; }

std::string error_dialog_text(ErrorCode code, int source_line, int include_line,
                              const std::string& include_name)
{
    // The position is printed as unsigned, as the dialog always did.
    const unsigned line = static_cast<unsigned>(include_line != 0 ? include_line : source_line);
    const std::string module = include_line != 0 ? include_name : "main module";
    std::string text = "Line: " + std::to_string(line) + " (in " + module + ")\n";
    text += error_message(code);
    if (!is_critical_code(code)) text += "\nContinue?";
    return text;
}

std::string error_dialog_caption(ErrorCode code)
{
    return (is_critical_code(code) ? "Critical Error #" : "Unhandled Error #") +
           std::to_string(code);
}

ErrorCode raise_error(int64_t code)
{
    std::string caption, text;
    if (code > 0 && critical_box(static_cast<ErrorCode>(code), &caption, &text)) {
        platform::show_dialog(control_flags.window_owner, text, caption,
                              platform::DialogButtons::OK, true);
        platform::exit_process(0);
    }
    const ErrorCode already = error_state.pending_error;
    if (already != 0) return already;
    const ErrorCode recorded =
        code <= 0 || code > UINT32_MAX ? ERROR_ILLEGAL_FUNCTION_CALL : static_cast<ErrorCode>(code);
    error_state.pending_error = recorded;
    control_flags.event_pending = 1;
    return recorded;
}

void park_program_thread()
{
    control_flags.threads_ended.fetch_or(1);
    while (!control_flags.exit_requested)
        platform::sleep_ms(16);
    for (;;)
        platform::sleep_ms(16);
}

void statement_check(int source_line, int include_line, const char* include_name)
{
    control_flags.event_pending = 0;
    while ((control_flags.paused & 1) || control_flags.exit_requested) {
        if (control_flags.exit_requested) park_program_thread();
        platform::sleep_ms(10);
    }
    if (error_state.pending_error == 0) return;
    error_state.error_source_line = source_line;
    error_state.error_include_line = include_line;
    error_state.error_include_name = include_name != nullptr ? include_name : "";
    report_error();
}

void report_error()
{
    const ErrorCode code = error_state.pending_error;
    std::string text, caption;
    try {
        text = error_dialog_text(code, error_state.error_source_line,
                                 error_state.error_include_line, error_state.error_include_name);
        caption = error_dialog_caption(code);
    } catch (const std::bad_alloc&) {
        platform::exit_process(0);
    }
    const uintptr_t owner = control_flags.window_owner;
    if (is_critical_code(code)) {
        platform::show_dialog(owner, text, caption, platform::DialogButtons::OK, true);
        platform::exit_process(0);
    }
    const platform::DialogAnswer answer =
        platform::show_dialog(owner, text, caption, platform::DialogButtons::YES_NO, true);
    if (answer == platform::DialogAnswer::NO) {
        control_flags.stop_requested = 1;
        park_program_thread();
    }
    error_state.pending_error = 0;
}

void show_alert(const std::string& text)
{
    platform::show_dialog(0, text, "Alert", platform::DialogButtons::OK, false);
}

void show_alert_number(int value) { show_alert(std::to_string(value)); }

void reset_error_state()
{
    error_state.pending_error = 0;
    error_state.line_label = 0;
    error_state.error_source_line = 0;
    error_state.error_include_line = 0;
    error_state.error_include_name.clear();
}

// ---- SIGFPE ---------------------------------------------------------------------------------
// The box and the end of the process cannot happen inside the signal handler: a dialog
// allocates and takes locks the faulting thread may hold, and returning from the handler would
// run the faulting division again. So the handler only writes one byte into a pipe and then
// waits for ever; a thread of its own, blocked on the other end, shows "Division by zero" and
// ends the process with code 0.
namespace {

std::atomic<int> division_pipe_write{-1};  // installer -> signal handler; -1: no reporter
std::once_flag reporter_started;

void report_division_by_zero(int read_end)
{
    char byte = 0;
    for (;;) {
        const ssize_t got = read(read_end, &byte, 1);
        if (got == 1) break;
        if (got < 0 && errno == EINTR) continue;
        return;  // the pipe is gone: no fault can be reported through it any more
    }
    raise_error(ERROR_DIVISION_BY_ZERO);  // shows the critical box and ends the process
}

void start_reporter()
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    // A full pipe must not block the handler: one byte already on its way is enough.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    try {
        std::thread(report_division_by_zero, ends[0]).detach();
    } catch (const std::system_error&) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    division_pipe_write = ends[1];
}

// Only async-signal-safe calls from here on.
void on_division_by_zero(int)
{
    const int write_end = division_pipe_write.load();
    if (write_end == -1) {
        // No reporter could be started: say it where it can still be read, and end here.
        static const char message[] = "Critical Error\nDivision by zero\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
        _exit(0);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(write_end, &byte, 1);
    for (;;)
        pause();
}

}  // namespace

void install_division_by_zero_handler()
{
    std::call_once(reporter_started, start_reporter);
    struct sigaction action {};
    action.sa_handler = on_division_by_zero;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}
