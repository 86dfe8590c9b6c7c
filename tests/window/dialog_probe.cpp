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
//   locks         prints "caps=0|1 num=0|1 scroll=0|1" for every line on standard input
//   basics        the clock, sleep, path and time-of-day functions, printed for checking

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/platform/platform.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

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
        if (control_flags.stop_requested && (control_flags.threads_ended & 1)) {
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
    if (mode == "locks") return run_locks();
    if (mode == "basics") return run_basics();
    std::fputs("usage: dialog_probe alert|ok|yes-no|error|orphan|locks|basics\n", stderr);
    return 2;
}
