/*
 * Turns the platform's monotonic clock into a time of day through two recorded bases.
 * align_clock_to_second waits for a fresh wall-clock second and stores both; time_of_day_ms then
 * adds the monotonic time elapsed since, so later changes to the wall clock do not show in it.
 * Until the alignment both bases are zero.
 */
#include "runtime/base/clock.h"

#include "runtime/base/reset.h"
#include "runtime/platform/platform.h"

ClockState clock_state;

void reset_clock_state() { rebuild_in_place(clock_state); }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_clock_state);
}  // namespace

int64_t clock_ms() { return platform::now_ms(); }

void align_clock_to_second()
{
    int64_t now = platform::wall_clock_ms();
    int64_t second = now < 0 ? -1 : now / 1000;
    if (second != -1) {
        const int64_t first = second;
        while (second == first) {
            // A sleep ends a little late, never early: waking ALIGN_POLL_MS before the
            // boundary leaves it the room to be late without missing the second.
            const int64_t left_ms = 1000 - now % 1000;
            if (left_ms > ALIGN_POLL_MS) platform::sleep_ms(left_ms - ALIGN_POLL_MS);
            now = platform::wall_clock_ms();
            // A clock that becomes unreadable during the wait gives -1, which differs from first
            // and so ends the loop; the time-of-day base is then 0.
            second = now < 0 ? -1 : now / 1000;
        }
    }
    clock_state.base_ms = clock_ms();
    int hour = 0, minute = 0, sec = 0;
    if (second != -1 && platform::local_time_of_day(second, &hour, &minute, &sec))
        clock_state.time_of_day_base_ms = (int64_t{hour} * 3600 + minute * 60 + sec) * 1000;
    else
        clock_state.time_of_day_base_ms = 0;
}

int64_t time_of_day_ms()
{
    // The remainder wraps at midnight: a base of 86,399,000 plus 2,500 ms elapsed is 86,401,500,
    // which gives 1,500.
    return ((clock_ms() - clock_state.base_ms) + clock_state.time_of_day_base_ms) % 86'400'000;
}
