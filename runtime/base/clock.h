// runtime/base/clock.h
// The runtime's millisecond clock and the time of day it was aligned to at start-up.
// Read from every thread; the bases are written once during start-up.
#pragma once

#include <atomic>
#include <cstdint>

// Milliseconds on the monotonic platform clock; every timing of the runtime uses it.
int64_t clock_ms();

// The clock's record: written once by start-up (align_clock_to_second) on the initial thread,
// before the other threads start; read from any thread.
struct ClockState {
    std::atomic<int64_t> base_ms{0};              // clock_ms() at the whole second of start-up
    std::atomic<int64_t> time_of_day_base_ms{0};  // that second as milliseconds since midnight
};
extern ClockState clock_state;
void reset_clock_state();

// Waits for the next whole wall-clock second, then records the clock bases. It sleeps until
// ALIGN_POLL_MS before the boundary and polls only that last stretch, so the alignment stays as
// tight as a busy wait's without spending up to a second of processor time on it. Skips the
// wait when the wall clock is unreadable.
void align_clock_to_second();
constexpr int64_t ALIGN_POLL_MS = 2;

// Milliseconds since local midnight, derived from the bases.
int64_t time_of_day_ms();
