// tests/window/dialog_probe.cpp -- a tiny program around the real platform layer, driven by
// tests/window/test_dialogs.py under a virtual display. Each mode does one thing and prints
// what the caller got back on standard output, one "name=value" line at a time.
//
//   alert         show_alert: an "Alert" box with OK; prints "alert=returned" once it closes
//   ok | yes-no   platform::show_dialog directly; prints "answer=OK|YES|NO|NONE"
//   error         raise_error(5), then the statement check of line 12 on a second thread;
//                 prints "error=continued pending_error=N" or "error=stopped threads_ended=N"
//   orphan        shows a box on a second thread, prints "pid=N", and ends the process with
//                 exit_process(0) when a line arrives on standard input
//   owned         maps a window "Owner Probe" whose connection a thread reads, as the program's
//                 WindowThread does, prints "owner=<window id>", then shows the OK box "Owned
//                 Probe" owned by it and prints "answer=..."
//   owned-unread  the same, but nobody reads the owner's connection: only the dialog machinery
//                 notices when the display goes away
//   busy [N]      four threads keep drawing into a window "Busy Probe", reading the keys typed
//                 into it, and allocating and asking the locale; prints "busy=ready window=<id>",
//                 then shows N (default 8) OK boxes "Busy Box <i>" one after the other, printing
//                 "box=<i> answer=..." for each, and at the end "typed=<keys> drawn=<batches>"
//   locks         prints "caps=0|1 num=0|1 scroll=0|1" for every line on standard input
//   basics        the clock, sleep, path and time-of-day functions, printed for checking

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/statement.h"
#include "runtime/platform/platform_linux.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* answer_name(platform::DialogAnswer answer)
{
    switch (answer) {
    case platform::DialogAnswer::NONE:
        return "NONE";
    case platform::DialogAnswer::OK:
        return "OK";
    case platform::DialogAnswer::YES:
        return "YES";
    case platform::DialogAnswer::NO:
        return "NO";
    }
    return "?";
}

void print_line(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int run_error()
{
    // On No, report_error sets stop_requested and parks its thread for ever, so the check runs
    // on a thread of its own and this one watches the flags, as the MainLoopThread would.
    std::atomic<bool> returned{false};
    std::thread program([&returned] {
        raise_error(5);
        statement_check(12, 0, nullptr);
        returned = true;
    });
    for (;;) {
        if (returned) {
            program.join();
            print_line("error=continued pending_error=" +
                       std::to_string(error_state.pending_error.load()));
            return 0;
        }
        if (control_flags.stop_requested && thread_reported(ThreadReport::PROGRAM_THREAD)) {
            print_line("error=stopped threads_ended=" +
                       std::to_string(control_flags.threads_ended.load()));
            platform::exit_process(0);
        }
        platform::sleep_ms(10);
    }
}

int run_orphan()
{
    std::thread box([] {
        platform::show_dialog(0, "This box must vanish with its program.", "Orphan Probe",
                              platform::DialogButtons::YES_NO, true);
    });
    box.detach();
    print_line("pid=" + std::to_string(getpid()));
    std::string line;
    std::getline(std::cin, line);
    platform::exit_process(0);
}

// A plain window on a connection of its own, handed to the platform like the program's.
Window open_window(Display* display, const char* title)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200,
                                              0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, title);
    XSelectInput(display, window, KeyPressMask | ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

int run_owned(bool read_events)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        print_line("owner=none");
        return 1;
    }
    platform::guard_display_connection(display);
    const Window owner = open_window(display, "Owner Probe");
    print_line("owner=" + std::to_string(owner));
    if (read_events) {
        // Blocks in Xlib until an event comes, or the display goes away.
        std::thread([display] {
            for (;;) {
                XEvent event;
                XNextEvent(display, &event);
            }
        }).detach();
    }
    const platform::DialogAnswer answer = platform::show_dialog(
        owner, "The probe owns this box.", "Owned Probe", platform::DialogButtons::OK, true);
    print_line(std::string("answer=") + answer_name(answer));
    platform::exit_process(0);
}

// Threads that hold the locks a process forked at a random moment would inherit: Xlib's (its
// locale lock included), the C library's locale lock and the allocator's.
struct BusyThreads {
    std::atomic<bool> done{false};
    std::atomic<int> typed{0};
    std::atomic<long> drawn{0};
    std::vector<std::thread> threads;

    // Draws into window over a connection of its own.
    void draw(Window window)
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        platform::guard_display_connection(display);
        const GC gc = XCreateGC(display, window, 0, nullptr);
        for (unsigned long step = 0; !done; ++step) {
            XSetForeground(display, gc, (step * 2654435761u) & 0xffffff);
            XFillRectangle(display, window, gc, static_cast<int>(step % 300),
                           static_cast<int>(step % 180), 20, 20);
            XDrawString(display, window, gc, 10, 100, "busy", 4);
            std::vector<char> scratch(64 + step % 4096, 'x');
            if (step % 64 == 0) {
                XSync(display, False);
                ++drawn;
            }
        }
        XFreeGC(display, gc);
        XCloseDisplay(display);
    }

    // Reads the keys typed into the window, and between them converts text the way the
    // locale says.
    void type(Display* display)
    {
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        while (!done) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != KeyPress) continue;
                char text[16] = {};
                KeySym keysym = NoSymbol;
                XLookupString(&event.xkey, text, sizeof text - 1, &keysym, nullptr);
                ++typed;
            }
            for (int i = 0; i < 200; ++i) {
                (void)XSupportsLocale();
                (void)std::setlocale(LC_ALL, nullptr);
                char number[32];
                std::snprintf(number, sizeof number, "%.3f", i * 0.5);
            }
            poll(&wait, 1, 1);
        }
    }

    void churn()
    {
        for (unsigned long step = 0; !done; ++step) {
            if (step % 16 == 0)
                std::vector<std::string> words(1 + step % 50, std::string(1 + step % 300, 'w'));
            // A copy of the global locale for formatting on this thread, as libraries make
            // them: the C library changes the locale's use counts under its locale lock.
            const locale_t copy = duplocale(LC_GLOBAL_LOCALE);
            if (copy != nullptr) freelocale(copy);
        }
    }
};

int run_busy(int boxes)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        print_line("busy=no-display");
        return 1;
    }
    platform::guard_display_connection(display);
    const Window window = open_window(display, "Busy Probe");

    BusyThreads busy;
    busy.threads.emplace_back([&busy, window] { busy.draw(window); });
    busy.threads.emplace_back([&busy, display] { busy.type(display); });
    for (int churner = 0; churner < 2; ++churner)
        busy.threads.emplace_back([&busy] { busy.churn(); });
    // Every thread at work before the first box.
    while (busy.drawn == 0)
        platform::sleep_ms(1);
    print_line("busy=ready window=" + std::to_string(window));

    for (int box = 1; box <= boxes; ++box) {
        const std::string number = std::to_string(box);
        const platform::DialogAnswer answer =
            platform::show_dialog(0, "Box " + number + " while the other threads are busy.",
                                  "Busy Box " + number, platform::DialogButtons::OK, false);
        print_line("box=" + number + " answer=" + answer_name(answer));
    }
    busy.done = true;
    for (std::thread& thread : busy.threads)
        thread.join();
    print_line("typed=" + std::to_string(busy.typed.load()) +
               " drawn=" + std::to_string(busy.drawn.load()));
    platform::exit_process(0);
}

int run_locks()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const platform::LockKeys keys = platform::lock_keys();
        print_line(std::string("caps=") + (keys.caps ? "1" : "0") +
                   " num=" + (keys.num ? "1" : "0") + " scroll=" + (keys.scroll ? "1" : "0"));
    }
    return 0;
}

void on_signal(int) {}

int run_basics()
{
    print_line("exe=" + platform::executable_path());

    const std::string missing = "/nonexistent/dialog-probe-folder";
    print_line(std::string("chdir_missing=") + (platform::change_directory(missing) ? "1" : "0"));
    const std::string exe = platform::executable_path();
    const std::string folder = exe.substr(0, exe.rfind('/'));
    print_line(std::string("chdir_exe=") + (platform::change_directory(folder) ? "1" : "0"));
    char cwd[4096] = {};
    print_line(std::string("cwd=") + (getcwd(cwd, sizeof cwd) != nullptr ? cwd : ""));

    const int64_t wall = platform::wall_clock_seconds();
    int hour = -1, minute = -1, second = -1;
    const bool converted = platform::local_time_of_day(wall, &hour, &minute, &second);
    print_line("wall=" + std::to_string(wall) + " converted=" + (converted ? "1" : "0") + " time=" +
               std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second));

    // A sleep interrupted by signals (a handler without SA_RESTART) must still last its time.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGUSR1, &action, nullptr);
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const int64_t start = platform::now_ms();
    platform::sleep_ms(300);
    const int64_t slept = platform::now_ms() - start;
    done = true;
    interrupter.join();
    print_line("slept_300=" + std::to_string(slept));

    const int64_t before_yield = platform::now_ms();
    platform::sleep_ms(0);
    platform::sleep_ms(-5);
    print_line("yield_ms=" + std::to_string(platform::now_ms() - before_yield));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::prepare_process();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "alert") {
        show_alert("The probe says hello.");
        print_line("alert=returned");
        return 0;
    }
    if (mode == "ok" || mode == "yes-no") {
        const bool yes_no = mode == "yes-no";
        const platform::DialogAnswer answer = platform::show_dialog(
            0, yes_no ? "Shall the probe go on?" : "The probe has a notice.",
            yes_no ? "Probe Question" : "Probe Notice",
            yes_no ? platform::DialogButtons::YES_NO : platform::DialogButtons::OK, yes_no);
        print_line(std::string("answer=") + answer_name(answer));
        return 0;
    }
    if (mode == "error") return run_error();
    if (mode == "orphan") return run_orphan();
    if (mode == "owned" || mode == "owned-unread") return run_owned(mode == "owned");
    if (mode == "busy") return run_busy(argc > 2 ? std::atoi(argv[2]) : 8);
    if (mode == "locks") return run_locks();
    if (mode == "basics") return run_basics();
    std::fputs("usage: dialog_probe alert|ok|yes-no|error|orphan|owned|owned-unread|busy "
               "[N]|locks|basics\n",
               stderr);
    return 2;
}
