// The wait for the next whole wall-clock second at start-up, on the simulated clock.
#include "runtime/base/clock.h"
#include "runtime/platform/simulated_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t SECOND = 3600 * 24 * 10 + 3600 * 13 + 60 * 5 + 7;  // 13:05:07 on day 10
constexpr int64_t NEXT_SECOND_OF_DAY_MS = (13 * 3600 + 5 * 60 + 8) * 1000;

TEST(ClockAlignment, SleepsUntilJustBeforeTheNextSecondAndPollsOnlyTheRest)
{
    struct Case {
        int64_t into_second_ms;       // where the wall clock stands when start-up reads it
        std::vector<int64_t> sleeps;  // what the wait sleeps
    };
    const Case cases[] = {
        {0, {998}},  // on a boundary: that second has begun, the next one is waited for
        {250, {748}}, {997, {1}}, {998, {}},  // ALIGN_POLL_MS left: polled, not slept
        {999, {}},
    };
    for (const Case& c : cases) {
        // Given a wall clock that moves by 1 ms per reading, as one polled in a tight loop does
        reset_simulated_platform();
        simulated_platform.wall_clock_ms = SECOND * 1000 + c.into_second_ms;
        simulated_platform.wall_clock_tick_ms = 1;

        // When start-up aligns the clocks
        align_clock_to_second();

        // Then it slept nearly all of the wait and read the clock only a few times (a busy
        // wait would read it about once per millisecond of the wait)
        EXPECT_EQ(simulated_platform.sleeps, c.sleeps) << "into the second: " << c.into_second_ms;
        EXPECT_LE(simulated_platform.wall_clock_readings, ALIGN_POLL_MS + 2)
            << "into the second: " << c.into_second_ms;
        // and the wait ended at the first reading of the new second, which the bases describe
        EXPECT_EQ(simulated_platform.wall_clock_ms.load(), (SECOND + 1) * 1000 + 1)
            << "into the second: " << c.into_second_ms;
        EXPECT_EQ(clock_state.time_of_day_base_ms.load(), NEXT_SECOND_OF_DAY_MS);
        EXPECT_EQ(clock_state.base_ms.load(), simulated_platform.now_ms.load());
    }
}

TEST(ClockAlignment, ASleepThatEndsLateStillEndsTheWaitInTheNewSecond)
{
    // Given a machine so busy that the sleep ends 5 ms late, past the boundary
    reset_simulated_platform();
    simulated_platform.wall_clock_ms = SECOND * 1000 + 500;
    simulated_platform.on_sleep = [](int64_t) { simulated_platform.wall_clock_ms += 5; };
    align_clock_to_second();
    // Then the wait is over at the first reading, and the bases are those of the new second
    EXPECT_EQ(simulated_platform.sleeps, std::vector<int64_t>{498});
    EXPECT_EQ(simulated_platform.wall_clock_readings, 2);
    EXPECT_EQ(clock_state.time_of_day_base_ms.load(), NEXT_SECOND_OF_DAY_MS);
}

TEST(ClockAlignment, AnUnreadableWallClockSkipsTheWait)
{
    reset_simulated_platform();
    simulated_platform.wall_clock_ms = -1;
    align_clock_to_second();
    EXPECT_TRUE(simulated_platform.sleeps.empty());
    EXPECT_EQ(simulated_platform.wall_clock_readings, 1);
    EXPECT_EQ(clock_state.time_of_day_base_ms.load(), 0);
    EXPECT_EQ(clock_state.base_ms.load(), simulated_platform.now_ms.load());
}

}  // namespace
