// runtime/platform/platform_web_threads.cpp -- the page's platform where it has threads (a
// cross-origin isolated page): the program's threads are web workers, whose waits
// (Atomics.wait) are not clamped the way the page's timers are, so a 1 ms pause lasts about
// 1 ms. The rest of the page's platform, shared with the build without threads, is
// platform_web.cpp.

#include "runtime/platform/platform_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sched.h>
#include <thread>

// platform_web.js
extern "C" void web_end_program(int code);

namespace {

// A browser's timed wait wakes late by a part that every wait has (its timer's slack and the
// way back into the worker, several times what a desktop thread with the finest slack
// oversleeps) plus whatever the machine's load adds. Each thread learns the first part as the
// tenth percentile of its recent waits' lateness and asks for that much less, so a 1 ms pause
// lasts about what the desktop program's does, and load slows both alike. Per thread: only the
// thread itself touches it.
struct WaitLateness {
    static constexpr int SAMPLES = 32;
    double samples_ms[SAMPLES] = {};
    int count = 0;
    int next = 0;

    double quiet_ms() const
    {
        if (count < SAMPLES) return 0;  // not learned yet: ask for the whole time
        double sorted[SAMPLES];
        std::copy(std::begin(samples_ms), std::end(samples_ms), sorted);
        std::nth_element(sorted, sorted + SAMPLES / 10, sorted + SAMPLES);
        return std::max(0.0, sorted[SAMPLES / 10]);
    }

    void add(double late_ms)
    {
        samples_ms[next] = late_ms;
        next = (next + 1) % SAMPLES;
        if (count < SAMPLES) ++count;
    }
};
thread_local WaitLateness wait_lateness;

// Never changes: the word a plain timed wait sleeps on.
std::atomic<uint32_t> never_changes{0};

}  // namespace

namespace platform {

void start_thread(void (*body)()) { std::thread(body).detach(); }

void sleep_ms(int64_t ms)
{
    if (ms <= 0) {
        sched_yield();
        return;
    }
    const double start = emscripten_get_now();
    const auto wanted = static_cast<double>(ms);
    const double ask = std::max(wanted / 2, wanted - wait_lateness.quiet_ms());
    const double end = start + ask;
    for (double now = start; now < end; now = emscripten_get_now())
        emscripten_futex_wait(&never_changes, 0, end - now);
    wait_lateness.add(emscripten_get_now() - end);
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int64_t timeout_ms)
{
    if (timeout_ms < 1) timeout_ms = 1;
    // Atomics.wait: sleeps only while the word still holds seen.
    emscripten_futex_wait(const_cast<std::atomic<uint32_t>*>(&word), seen,
                          static_cast<double>(timeout_ms));
}

void wake_waiters(std::atomic<uint32_t>& word) { emscripten_futex_wake(&word, INT_MAX); }

// The page's main thread may never block: a dialog asked for there is not waited for.
bool may_wait_here() { return !emscripten_is_main_browser_thread(); }

void exit_process(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends every thread of the program on the page's main thread, which then shows the end
    // (Module.onExit, set by the window layer); this thread is ended with the others, and
    // waits for that.
    web_end_program(code);
    for (;;)
        emscripten_futex_wait(&never_changes, 0, INFINITY);
}

}  // namespace platform
