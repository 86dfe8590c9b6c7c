// runtime/platform/division_trap_posix.cpp -- a division by zero as a POSIX signal (SIGFPE),
// turned into a report on a thread of its own. Linked into the desktop's platform and into the
// tests' (a signal is the process's own, not something a fake could stand in for).
//
// The report (a box, then the end of the process) cannot happen inside the signal handler: a
// dialog allocates and takes locks the faulting thread may hold, and returning from the handler
// would run the faulting division again. So the handler only writes one byte into a pipe and
// then waits for ever; the reporter thread, blocked on the other end, calls the report.
#include "runtime/platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> division_pipe_write{-1};  // installer -> signal handler; -1: no reporter
std::once_flag reporter_started;

void wait_and_report(int read_end, void (*report)())
{
    char byte = 0;
    for (;;) {
        const ssize_t got = read(read_end, &byte, 1);
        if (got == 1) break;
        if (got < 0 && errno == EINTR) continue;
        return;  // the pipe is gone: no fault can be reported through it any more
    }
    report();
}

void start_reporter(void (*report)())
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    // A full pipe must not block the handler: one byte already on its way is enough.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    try {
        std::thread(wait_and_report, ends[0], report).detach();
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

namespace platform {

void catch_division_by_zero(void (*report)())
{
#ifdef __EMSCRIPTEN__
    // The tests' runs as WebAssembly (under node): no signal comes for a division by zero there,
    // an integer one traps; and the build without threads could start no reporter.
    (void)report;
    return;
#endif
    std::call_once(reporter_started, start_reporter, report);
    struct sigaction action {};
    action.sa_handler = on_division_by_zero;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

}  // namespace platform
