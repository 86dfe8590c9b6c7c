// runtime/platform/platform_web.cpp -- the platform of the program in a web page, what both of
// its builds share: the page's clock, HTML dialogs, the keyboard as the page's events report it.
// How the program's threads run, sleep, wait and end is the build's: web workers
// (platform_web_threads.cpp) or tasks that a scheduler runs one at a time on the page's main
// thread (platform_web_tasks.cpp). The page side (dialogs, wake-ups, the end) is platform_web.js.
// Every function may be called from any thread except where it says otherwise.
// Not here: an executable path or current directory (a page has neither), and memory given
// back (WebAssembly memory only grows; released pages keep their contents).

#include "runtime/platform/platform_web.h"

#include <emscripten/emscripten.h>

#include <atomic>
#include <cmath>
#include <cstdio>

// platform_web.js
extern "C" {
void web_show_dialog(const char* text, const char* caption, int yes_no, uint32_t* answer);
void web_wake_window();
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

// How long a thread waiting for a dialog's answer sleeps before it looks again; the answer
// wakes it sooner.
constexpr int64_t DIALOG_WAIT_MS = 60'000;

// Set while a wake-up is on its way to the page's main thread, so a burst of frames sends one.
std::atomic<bool> wake_pending{false};

}  // namespace

extern "C" {

// A dialog's answer, from the page's main thread: written into the word the asking thread waits
// on, and that thread woken the way its build wakes a waiter (a worker's Atomics.wait ends; a
// task is let go on, and the page's turn under way ends). One function for both builds, so the
// page never needs to know which build it runs.
EMSCRIPTEN_KEEPALIVE void web_answer_dialog(uint32_t* word, uint32_t value)
{
    auto& answer = *reinterpret_cast<std::atomic<uint32_t>*>(word);
    answer.store(value);
    platform::wake_waiters(answer);
}

}  // extern "C"

namespace platform {

int64_t now_ms()
{
    // Milliseconds on the page's monotonic clock, the same in every worker.
    return static_cast<int64_t>(std::floor(emscripten_get_now()));
}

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
    if (!may_wait_here()) {
        // The page's main thread must never block; nothing of ours asks a question there.
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
        return DialogAnswer::NONE;
    }
    // The page writes the answer here and wakes this thread.
    std::atomic<uint32_t> answer{WEB_DIALOG_UNANSWERED};
    web_show_dialog(text.c_str(), caption.c_str(), buttons == DialogButtons::YES_NO ? 1 : 0,
                    reinterpret_cast<uint32_t*>(&answer));
    while (answer.load() == WEB_DIALOG_UNANSWERED)
        wait_for_change(answer, WEB_DIALOG_UNANSWERED, DIALOG_WAIT_MS);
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

}  // namespace platform
