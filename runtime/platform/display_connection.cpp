// runtime/platform/display_connection.cpp -- what the process does with its X connections
// before any thread exists: Xlib's locks, and what happens when the display goes away or
// answers a request with an error.
//
// Xlib's defaults end the process through exit() when a connection breaks, from whichever
// thread noticed, while the other threads may still be inside Xlib, the toolkit or the GL
// driver: the exit handlers then wait on locks those threads hold, and the process was seen
// to hang for good after printing that the connection broke. A protocol error (a request for a
// window that someone else destroyed) would end the program as well.
#include "runtime/platform/dialogs_linux.h"
#include "runtime/platform/platform_linux.h"

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The process that prepared itself; a forked helper (a dialog's) ends quietly instead.
pid_t main_process = 0;
std::atomic<bool> display_lost{false};

void write_all(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

// Runs inside Xlib, possibly while another thread holds a lock of its own (standard error's,
// the allocator's), so it only writes and ends: no stdio, no allocation, no exit handlers.
[[noreturn]] void end_for_lost_display(Display* display)
{
    if (display_lost.exchange(true)) {
        // Another thread is ending the process already; returning would let Xlib call exit().
        for (;;)
            pause();
    }
    if (getpid() == main_process) {
        write_all(program_invocation_short_name);
        write_all(": the display was lost");
        const char* name = display != nullptr ? DisplayString(display) : nullptr;
        if (name != nullptr && name[0] != '\0') {
            write_all(" (");
            write_all(name);
            write_all(")");
        }
        write_all("\n");
    }
    _exit(1);
}

int on_io_error(Display* display) { end_for_lost_display(display); }

int on_protocol_error(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %u.%u, resource 0x%lx)\n",
                 program_invocation_short_name, text, static_cast<unsigned>(error->request_code),
                 static_cast<unsigned>(error->minor_code), error->resourceid);
    std::fflush(stderr);
    return 0;
}

#ifdef RUNTIME_HAVE_IO_ERROR_EXIT_HANDLER
void on_io_error_exit(Display* display, void*) { end_for_lost_display(display); }
#endif

}  // namespace

namespace platform {

void prepare_process()
{
    main_process = getpid();
    // Older Xlib (before 1.8) is not safe for threads unless told so before its first call.
    XInitThreads();
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_protocol_error);
    // A display that goes away while a request is being written makes the write raise SIGPIPE,
    // whose default ends the process at once: silently, with no line said and no handler run.
    // Ignored, the write fails with EPIPE instead, and the connection's failure reaches the
    // handler above like any other (seen about once in fifty ends during the animation).
    signal(SIGPIPE, SIG_IGN);
    prepare_dialogs();
}

void guard_display_connection(_XDisplay* display)
{
#ifdef RUNTIME_HAVE_IO_ERROR_EXIT_HANDLER
    // Where Xlib has it, the step after the handler above is per connection too; the handler
    // never returns, but no path may reach exit() from here.
    if (display != nullptr) XSetIOErrorExitHandler(display, on_io_error_exit, nullptr);
#else
    (void)display;
#endif
}

}  // namespace platform
