/*
 * Gives the time of day by adding the milliseconds elapsed since align_clock_to_second to the
 * local time it read then.
 */
#include "runtime/control/clock.h"

#include "runtime/platform/platform.h"

std::atomic<int64_t> clock_base_ms{0};
std::atomic<int64_t> time_of_day_base_ms{0};

int64_t clock_ms() { return platform::now_ms(); }

void align_clock_to_second()
{
    int64_t second = platform::wall_clock_seconds();
    if (second != -1) {
        const int64_t first = second;
        // Spins until the second changes, so the base carries no unknown fraction; a failed read
        // (-1) also ends it.
        while (second == first)
            second = platform::wall_clock_seconds();
    }
    clock_base_ms = clock_ms();
    int hour = 0, minute = 0, sec = 0;
    if (second != -1 && platform::local_time_of_day(second, &hour, &minute, &sec))
        time_of_day_base_ms = (int64_t{hour} * 3600 + minute * 60 + sec) * 1000;
    else
        time_of_day_base_ms = 0;
}

int64_t time_of_day_ms()
{
    // Wraps at midnight: base 86,399,000 plus 1,500 elapsed gives 500.
    return ((clock_ms() - clock_base_ms) + time_of_day_base_ms) % 86'400'000;
}
