// runtime/platform/simulated_platform.h -- a simulated machine: the platform of the unit and
// headless tests, and of the recorder (trajectory_record), which films the program on its clock.
// The clock advances only when the program sleeps, so delays are instant and repeatable and a
// run keeps the ideal pace; dialogs are recorded and answered from a script; exit_process throws
// SimulatedExit so the caller can see the code. Its users set and read simulated_platform
// directly.
#pragma once

#include "runtime/platform/platform.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct SimulatedDialogCall {
    uintptr_t owner;
    std::string text;
    std::string caption;
    platform::DialogButtons buttons;
    bool system_modal;
};

// What a wait_for_change moves the simulated clock by when nothing changed: the old key poll, which
// the tests' scripted typists still type at.
constexpr int64_t SIMULATED_WAIT_STEP_MS = 10;

// Thrown by exit_process on the simulated platform.
struct SimulatedExit {
    int code;
};

struct SimulatedPlatform {
    std::atomic<int64_t> now_ms{1000};
    std::atomic<int> window_wakes{0};  // every wake_window call
    // Off: a wait_for_change is one SIMULATED_WAIT_STEP_MS sleep, whoever wakes it (the pace the
    // scripted typists keep). On: a wait ends, as the real one does, only when wake_waiters is
    // called on its word or its timeout has passed on the simulated clock, in steps of
    // SIMULATED_WAIT_STEP_MS; a word changed without a wake-up does not end it. For tests of who
    // wakes a sleeping thread.
    bool faithful_waits = false;
    std::map<const void*, uint64_t> wakes;  // wake_waiters calls per word
    std::atomic<int> memory_releases{0};    // every release_memory call
    // When non-empty, now_ms() returns these readings in turn instead of the clock.
    std::deque<int64_t> scripted_readings;
    // Added to the clock after every reading (a clock that ticks between two reads).
    int64_t advance_per_reading = 0;
    // Every sleep in order, as asked.
    std::vector<int64_t> sleeps;
    // Called after each sleep has advanced the clock; may throw to stop the program thread.
    std::function<void(int64_t ms)> on_sleep;

    std::vector<SimulatedDialogCall> dialogs;
    std::deque<platform::DialogAnswer> answers;  // taken in turn; empty: default_answer
    platform::DialogAnswer default_answer = platform::DialogAnswer::NONE;

    platform::LockKeys lock_keys;
    platform::HeldKeys held_keys;
    // The wall clock in ms since the epoch, -1: unreadable. It moves with the clock when the
    // program sleeps, and every reading finds it wall_clock_tick_ms later than the one before,
    // so a loop that polls it without sleeping still ends. The default is a millisecond before
    // a whole second: start-up's wait for the next one is over without a sleep.
    std::atomic<int64_t> wall_clock_ms{1'700'000'000'999};
    int64_t wall_clock_tick_ms = 1;
    int wall_clock_readings = 0;  // every wall_clock_ms and wall_clock_seconds call
    std::string executable_path = "/nonexistent/fake/trajectory";
    std::vector<std::string> directories;  // every change_directory call
    // Called by exit_process before it throws. A test whose process must truly end (a death
    // test, where the exit happens on a thread the test cannot catch on) ends it here.
    std::function<void(int code)> on_exit;

    std::recursive_mutex mutex;  // guards the containers above when threads share it
};

extern SimulatedPlatform simulated_platform;

void reset_simulated_platform();
