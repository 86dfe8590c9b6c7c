// runtime/platform/platform.h -- the only door to the operating system for the clock, sleeps,
// dialogs, lock keys, paths and the end of the process. Three implementations link against
// it: platform_linux.cpp (the program), platform_web.cpp (the program in a web page) and
// simulated_platform.cpp (unit and headless tests, the recorder); wall_clock.cpp serves the
// first two. Only what every platform implements is declared here; what the desktop alone has
// (its X connections, the WindowThread's wake-up descriptor, the process's first steps) is
// platform_linux.h.
// Every function may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class DialogButtons { OK, YES_NO };
// NONE is the answer when no box could be shown at all (no display, no dialog library).
enum class DialogAnswer { NONE = 0, OK, YES, NO };

struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The keys the runtime tracks from start-up, in the order start-up presses those held down.
// This is the one order: the platform reads them off the keyboard by their place in it
// (TRACKED_KEY_SYMBOLS, tracked_keys_x11.h, on Linux; TRACKED_KEY_CODES_DOM,
// runtime/browser/dom_keys.h, in the page), the keyboard layer names them by KeyCode in the
// same order (TRACKED_KEY_CODES, runtime/input/key_codes.h). A key added here is added to all
// three; tests/unit/browser/tracked_keys_test.cpp checks that each row names one key.
enum class TrackedKey : uint8_t {
    SCROLL_LOCK,
    LEFT_SHIFT,
    RIGHT_SHIFT,
    LEFT_CTRL,
    RIGHT_CTRL,
    LEFT_ALT,
    RIGHT_ALT,
};
constexpr size_t TRACKED_KEY_COUNT = 7;

// Which tracked keys are held down at this moment.
struct HeldKeys {
    std::array<bool, TRACKED_KEY_COUNT> down{};
    bool& operator[](TrackedKey key) { return down[static_cast<size_t>(key)]; }
    bool operator[](TrackedKey key) const { return down[static_cast<size_t>(key)]; }
};

// Starts body on a thread of its own, which is never joined. Where the platform has no
// threads (the page without them), body becomes a task that takes turns with the others on the
// one thread there is, switching at each sleep, yield and wait; it starts once the caller has
// given that thread back (the page's start-up has returned).
void start_thread(void (*body)());

// Monotonic milliseconds: never jumps when the wall clock is set. Zero is some moment before
// the process started.
int64_t now_ms();

// Sleeps about ms milliseconds; 0 only yields the processor. A thread's first sleep or wait
// asks for the finest sleep granularity the system offers, for that thread.
void sleep_ms(int64_t ms);

// Sleeps while word still holds seen, for at most about timeout_ms; wake_waiters ends the
// sleep of every thread waiting on word. Returns at once when word no longer holds seen, and
// may also return early for no reason: the caller looks again at what it waits for.
void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int64_t timeout_ms);
void wake_waiters(std::atomic<uint32_t>& word);

// Gives the whole pages inside [start, start + bytes) back to the system while keeping them
// usable: their contents are lost (the next use finds them zeroed, or on the simulated platform
// filled with garbage), and until then they cost no memory.
void release_memory(void* start, size_t bytes);

// Seconds since the epoch, or -1 when the wall clock cannot be read.
int64_t wall_clock_seconds();

// Milliseconds since the epoch on the wall clock, or -1 when it cannot be read: how far
// into its second the wall clock is, so start-up can sleep until the next one.
int64_t wall_clock_ms();

// Local hour, minute and second of a wall-clock second; false when it cannot be converted.
bool local_time_of_day(int64_t seconds, int* hour, int* minute, int* second);

// Full path of the running executable; empty when it cannot be found.
std::string executable_path();

// Makes path the current directory; false on failure.
bool change_directory(const std::string& path);

// The keyboard's Caps, Num and Scroll Lock toggle states as the system sees them.
LockKeys lock_keys();

// Which of those keys are held down now (all false without a keyboard to ask).
HeldKeys held_keys();

// The window layer sleeps until its own events or this wake-up come: any thread that leaves
// it work (a finished frame to show, held keys to check) calls wake_window; the window layer
// calls clear_window_wake once it has taken the wake-up in, before it looks at what is new.
void wake_window();
void clear_window_wake();

// After this, a division by zero that traps on any thread of the program calls report on a
// thread that may block (report shows the critical box and ends the process); the faulting
// thread never goes on. Called once, by the script as it starts.
void catch_division_by_zero(void (*report)());

// A message box that blocks only the calling thread. owner is the native window the box
// belongs to (0: none). The text is also written to standard error when no box can be shown.
DialogAnswer show_dialog(uintptr_t owner, const std::string& text, const std::string& caption,
                         DialogButtons buttons, bool system_modal);

// Ends the process with code after flushing standard output and standard error.
[[noreturn]] void exit_process(int code);

}  // namespace platform
