// runtime/platform/platform_web.cpp -- the platform of the program in a web page: WebAssembly
// threads in web workers, whose waits (Atomics.wait) are not clamped the way the page's timers
// are, so a 1 ms pause lasts about 1 ms; the page's clock; HTML dialogs; the keyboard as the
// page's events report it. The page side (dialogs, wake-ups, the end) is platform_web.js.
// Every function may be called from any thread except where it says otherwise; the waits must
// not be called on the page's main thread, which may not block (nothing of ours does).
// Not here: an executable path or current directory (a page has neither), and memory given
// back (WebAssembly memory only grows; released pages keep their contents).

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

// platform_web.js
extern "C" {
void web_show_dialog(const char* text, const char* caption, int yes_no, uint32_t* answer);
void web_wake_window();
void web_end_program(int code);
}

namespace {

// The keyboard as the page's events last reported it. Page's main thread -> any thread.
struct WebKeyboard {
    std::atomic<bool> caps{false};
    std::atomic<bool> num{false};
    std::atomic<bool> scroll{false};
    std::atomic<uint32_t> held{0};  // bit i: TrackedKey i is down
};
WebKeyboard keyboard;

// Set while a wake-up is on its way to the page's main thread, so a burst of frames sends one.
std::atomic<bool> wake_pending{false};

// A browser's timed wait wakes late by a part that every wait has (its timer's slack and the
// way back into the worker: about 0.1 ms here, where a desktop thread with the finest slack
// wakes within a few tens of microseconds) plus whatever the machine's load adds. Each thread
// learns the first part as the tenth percentile of its recent waits' lateness and asks for that
// much less, so a 1 ms pause lasts about what the desktop program's does, and load slows both
// alike. Per thread: only the thread itself touches it.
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

int64_t now_ms()
{
    // Milliseconds on the page's monotonic clock, the same in every worker.
    return static_cast<int64_t>(std::floor(emscripten_get_now()));
}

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

void release_memory(void* start, size_t bytes)
{
    // WebAssembly memory cannot be handed back; the pages keep their contents, which the
    // caller no longer relies on.
    (void)start;
    (void)bytes;
}

std::string executable_path() { return {}; }

bool change_directory(const std::string& path)
{
    (void)path;
    return false;
}

void note_keyboard_state(const LockKeys& locks, const HeldKeys& held)
{
    keyboard.caps = locks.caps;
    keyboard.num = locks.num;
    keyboard.scroll = locks.scroll;
    uint32_t bits = 0;
    for (size_t i = 0; i < TRACKED_KEY_COUNT; ++i)
        if (held.down[i]) bits |= uint32_t{1} << i;
    keyboard.held = bits;
}

LockKeys lock_keys()
{
    LockKeys locks;
    locks.caps = keyboard.caps;
    locks.num = keyboard.num;
    locks.scroll = keyboard.scroll;
    return locks;
}

HeldKeys held_keys()
{
    HeldKeys held;
    const uint32_t bits = keyboard.held;
    for (size_t i = 0; i < TRACKED_KEY_COUNT; ++i)
        held.down[i] = (bits & (uint32_t{1} << i)) != 0;
    return held;
}

// Nothing to catch: WebAssembly has no signal for a division by zero. An integer division by
// zero traps, which ends the program like any trap, and the page says so (page/page.js, onAbort);
// a floating-point one gives an infinity or NaN, as with the desktop's masked exception.
void catch_division_by_zero(void (*report)()) { (void)report; }

void wake_window()
{
    if (wake_pending.exchange(true)) return;
    web_wake_window();  // handed to the page's main thread
}

// The page's main thread, once it has taken the wake-up in.
void clear_window_wake() { wake_pending = false; }

DialogAnswer show_dialog(uintptr_t owner, const std::string& text, const std::string& caption,
                         DialogButtons buttons, bool system_modal)
{
    (void)owner;         // a dialog of the page belongs to the page
    (void)system_modal;  // and keeps the rest of the page inert while it is open
    if (emscripten_is_main_browser_thread()) {
        // The page's main thread must never block; nothing of ours asks a question there.
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
        return DialogAnswer::NONE;
    }
    // The page writes the answer here and wakes this thread.
    std::atomic<uint32_t> answer{WEB_DIALOG_UNANSWERED};
    web_show_dialog(text.c_str(), caption.c_str(), buttons == DialogButtons::YES_NO ? 1 : 0,
                    reinterpret_cast<uint32_t*>(&answer));
    while (answer.load() == WEB_DIALOG_UNANSWERED)
        emscripten_futex_wait(&answer, WEB_DIALOG_UNANSWERED, INFINITY);
    switch (answer.load()) {
    case WEB_DIALOG_OK:
        return DialogAnswer::OK;
    case WEB_DIALOG_YES:
        return DialogAnswer::YES;
    case WEB_DIALOG_NO:
        return DialogAnswer::NO;
    default:
        return DialogAnswer::NONE;
    }
}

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
