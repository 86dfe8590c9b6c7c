// delay_seconds against the simulated clock: which sleeps it asks for, and when it checks.
#include "runtime/base/delay.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/platform/simulated_platform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

class Delay : public ::testing::Test {
  protected:
    void SetUp() override { reset_error_state(); }
    void TearDown() override { reset_error_state(); }
};

TEST_F(Delay, AsksForTheSleepsOfItsWait)
{
    struct Case {
        const char* name;
        double seconds;
        int64_t advance_per_reading;
        std::vector<int64_t> sleeps;
    };
    const Case cases[] = {
        {"1 ms, equal readings: one 1 ms sleep", 0.001, 0, {1}},
        {"1 ms, the clock ticked between the readings: no sleep", 0.001, 1, {}},
        {"0: returns at once", 0.0, 0, {}},
        {"NaN passes the range tests and returns at once", std::nan(""), 0, {}},
        {"9 ms: one sleep", 0.009, 0, {9}},
        // 50 ms: 9 ms slices while 10 ms or more remain, then the remainder.
        {"50 ms: five 9 ms slices, then 5 ms", 0.05, 0, {9, 9, 9, 9, 9, 5}},
        {"10 ms: one slice and 1 ms", 0.010, 0, {9, 1}},
        {"0.0015 s: the fraction is cut, at least 1 ms", 0.0015, 0, {1}},
    };
    for (const Case& c : cases) {
        reset_simulated_platform();
        simulated_platform.advance_per_reading = c.advance_per_reading;
        delay_seconds(c.seconds);
        EXPECT_EQ(simulated_platform.sleeps, c.sleeps) << c.name;
        EXPECT_EQ(error_state.pending_error.load(), 0u) << c.name;
    }
}

TEST_F(Delay, RunsAStatementCheckAfterEverySlice)
{
    // Each check clears event_pending; set it again on every sleep and count the clears.
    int checks = 0;
    simulated_platform.on_sleep = [&](int64_t) {
        if (control_flags.event_pending == 0 && !simulated_platform.sleeps.empty()) ++checks;
        control_flags.event_pending = 1;
    };
    control_flags.event_pending = 1;
    delay_seconds(0.05);
    // The checks after slices 1 to 5 are seen by the sleeps that follow them.
    EXPECT_EQ(checks, 5);
}

TEST_F(Delay, RefusesWaitsOutsideItsRange)
{
    const double refused[] = {-0.5, -std::numeric_limits<double>::min(), 2147483.6471,
                              std::numeric_limits<double>::infinity()};
    for (double seconds : refused) {
        reset_error_state();
        reset_simulated_platform();
        delay_seconds(seconds);
        EXPECT_EQ(error_state.pending_error.load(), 5u) << seconds;
        EXPECT_TRUE(simulated_platform.sleeps.empty()) << seconds;
    }
}

TEST_F(Delay, AClockGoingBackwardsKeepsTheTimeAlreadyWaited)
{
    // Readings: start 1000; passes at 1000 and 1009 sleep 9 each. Then the clock jumps back to
    // 500: the start moves to 491, so the 9 ms counted up to the previous reading stay
    // counted, and this pass still uses its own elapsed value (-500) and sleeps 9. At 509 the
    // wait has 18 ms, at 518 27 ms: the last 3 ms are one sleep.
    simulated_platform.scripted_readings = {1000, 1000, 1009, 500, 509, 518};
    delay_seconds(0.030);
    EXPECT_EQ(simulated_platform.sleeps, (std::vector<int64_t>{9, 9, 9, 9, 3}));
}

}  // namespace
