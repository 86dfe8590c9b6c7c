#include "runtime/platform/simulated_platform.h"

#include <algorithm>
#include <new>

#include <cstdio>
#include <cstring>
#include <thread>

SimulatedPlatform simulated_platform;

void reset_simulated_platform()
{
    // Back to the record's own initialisers, so a field added to it is reset too. Tests reset
    // between runs, while no thread of the program uses the record.
    simulated_platform.~SimulatedPlatform();
    new (&simulated_platform) SimulatedPlatform();
}

namespace platform {

int64_t now_ms()
{
    std::lock_guard lock(simulated_platform.mutex);
    if (!simulated_platform.scripted_readings.empty()) {
        const int64_t reading = simulated_platform.scripted_readings.front();
        simulated_platform.scripted_readings.pop_front();
        return reading;
    }
    return simulated_platform.now_ms.fetch_add(simulated_platform.advance_per_reading);
}

void sleep_ms(int64_t ms)
{
    std::function<void(int64_t)> hook;
    {
        std::lock_guard lock(simulated_platform.mutex);
        simulated_platform.sleeps.push_back(ms);
        simulated_platform.now_ms += ms;
        if (simulated_platform.wall_clock_ms >= 0 && ms > 0) simulated_platform.wall_clock_ms += ms;
        hook = simulated_platform.on_sleep;
    }
    // Let a test's other threads move; the simulated platform never waits for real.
    std::this_thread::yield();
    if (hook) hook(ms);
}

namespace {

uint64_t wakes_of(const void* word)
{
    std::lock_guard lock(simulated_platform.mutex);
    return simulated_platform.wakes[word];
}

}  // namespace

void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int64_t timeout_ms)
{
    if (word.load() != seen) return;
    if (!simulated_platform.faithful_waits) {
        // The simulated clock moves only when the program sleeps, and scripted typists hand over
        // one key per 10 ms sleep: a wait is one such sleep, ended early as the real one may be.
        sleep_ms(SIMULATED_WAIT_STEP_MS);
        return;
    }
    const uint64_t woken = wakes_of(&word);
    for (int64_t slept = 0; slept < std::max<int64_t>(timeout_ms, 1);
         slept += SIMULATED_WAIT_STEP_MS) {
        sleep_ms(SIMULATED_WAIT_STEP_MS);
        if (wakes_of(&word) != woken) return;
    }
}

void wake_waiters(std::atomic<uint32_t>& word)
{
    std::lock_guard lock(simulated_platform.mutex);
    ++simulated_platform.wakes[&word];
}

void start_thread(void (*body)()) { std::thread(body).detach(); }

void release_memory(void* start, size_t bytes)
{
    // Garbage rather than the zeros the real one leaves, so a test sees any use of the contents.
    std::memset(start, 0xA5, bytes);
    simulated_platform.memory_releases.fetch_add(1);
}

int64_t wall_clock_ms()
{
    std::lock_guard lock(simulated_platform.mutex);
    ++simulated_platform.wall_clock_readings;
    const int64_t reading = simulated_platform.wall_clock_ms;
    if (reading >= 0) simulated_platform.wall_clock_ms += simulated_platform.wall_clock_tick_ms;
    return reading;
}

int64_t wall_clock_seconds()
{
    const int64_t ms = wall_clock_ms();
    return ms < 0 ? -1 : ms / 1000;
}

bool local_time_of_day(int64_t seconds, int* hour, int* minute, int* second)
{
    if (seconds < 0) return false;
    const int64_t of_day = seconds % 86400;
    *hour = static_cast<int>(of_day / 3600);
    *minute = static_cast<int>(of_day / 60 % 60);
    *second = static_cast<int>(of_day % 60);
    return true;
}

std::string executable_path()
{
    std::lock_guard lock(simulated_platform.mutex);
    return simulated_platform.executable_path;
}

bool change_directory(const std::string& path)
{
    std::lock_guard lock(simulated_platform.mutex);
    simulated_platform.directories.push_back(path);
    return true;
}

LockKeys lock_keys()
{
    std::lock_guard lock(simulated_platform.mutex);
    return simulated_platform.lock_keys;
}

HeldKeys held_keys()
{
    std::lock_guard lock(simulated_platform.mutex);
    return simulated_platform.held_keys;
}

DialogAnswer show_dialog(uintptr_t owner, const std::string& text, const std::string& caption,
                         DialogButtons buttons, bool system_modal)
{
    std::lock_guard lock(simulated_platform.mutex);
    simulated_platform.dialogs.push_back({owner, text, caption, buttons, system_modal});
    if (simulated_platform.answers.empty()) return simulated_platform.default_answer;
    const DialogAnswer answer = simulated_platform.answers.front();
    simulated_platform.answers.pop_front();
    return answer;
}

void exit_process(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::function<void(int)> hook;
    {
        std::lock_guard lock(simulated_platform.mutex);
        hook = simulated_platform.on_exit;
    }
    if (hook) hook(code);
    throw SimulatedExit{code};
}

void wake_window() { simulated_platform.window_wakes.fetch_add(1); }

void clear_window_wake() {}

}  // namespace platform
