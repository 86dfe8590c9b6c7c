// The MainLoopThread's pass and exit sequence, with real threads on the simulated platform.
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/reset.h"
#include "runtime/control/main_loop.h"
#include "runtime/control/startup.h"
#include "runtime/display/display_state.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The sequence blocks until both threads have reported, so it runs on a thread of its own while
// the test plays the other two and looks at the flags between steps.
TEST(ExitSequence, WaitsForBothThreadsBeforeEndingTheProcess)
{
    // -1 stands for "not ended yet"; the simulated platform's exit code replaces it, so a later 0
    // can only come from the sequence finishing.
    std::atomic<int> exit_code{-1};
    std::thread main_loop([&] {
        // The simulated end of the process arrives as an exception. It has to be caught inside
        // this thread, because one that leaves a std::thread's function calls std::terminate.
        try {
            run_exit_sequence();
        } catch (const SimulatedExit& exit) {
            exit_code = exit.code;
        }
    });
    // The sequence announces the exit to both threads (the ProgramThread through a statement
    // check), then waits: neither thread has reported in yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Goes on until both flags are up. The deadline turns a sequence that never announces the exit
    // into a failed assertion below instead of an endless loop.
    while ((!control_flags.exit_requested || !control_flags.event_pending) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(control_flags.exit_requested.load(), 1u);
    ASSERT_EQ(control_flags.event_pending.load(), 1);
    // The real timer function, started only once exit_requested is set, so it returns and reports
    // itself. With one report of two in, the exit code must still be -1.
    std::thread timer(timer_thread_main);
    timer.join();
    EXPECT_TRUE(thread_reported(ThreadReport::TIMER_THREAD));
    EXPECT_FALSE(thread_reported(ThreadReport::PROGRAM_THREAD));
    EXPECT_EQ(exit_code.load(), -1) << "ended before the ProgramThread parked";

    report_thread_ended(ThreadReport::PROGRAM_THREAD);  // what park_program_thread does
    main_loop.join();
    EXPECT_EQ(exit_code.load(), 0);
}

TEST(ExitSequence, RequestsMadeAgainWhileItRunsEndTheProcessOnce)
{
    // Counts the simulated exits apart from the code, since a second exit with code 0 would not
    // show in exit_code.
    std::atomic<int> exits{0};
    std::atomic<int> exit_code{-1};
    request_program_end(EndRequest::STOP);
    std::thread main_loop([&] {
        try {
            run_exit_sequence();
        } catch (const SimulatedExit& exit) {
            exit_code = exit.code;
            ++exits;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!control_flags.exit_requested && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(control_flags.exit_requested.load(), 1u);
    // The final key, Ctrl+Break and the close button all at once, each twice.
    for (int i = 0; i < 2; ++i) {
        request_program_end(EndRequest::STOP);
        request_program_end(EndRequest::CLOSE);
    }
    // Both reports are held back until here, so the requests above arrive while the sequence is
    // still waiting.
    report_thread_ended(ThreadReport::PROGRAM_THREAD);
    report_thread_ended(ThreadReport::TIMER_THREAD);
    main_loop.join();
    EXPECT_EQ(exits.load(), 1);
    EXPECT_EQ(exit_code.load(), 0);
    EXPECT_EQ(control_flags.close_requests.load(), 1) << "a request is a bit, not a count";
}

TEST(ExitSequence, GrantsAWaitingDisplayHandOver)
{
    // The hand-over is already asked for when the sequence starts. Both threads are reported as
    // ended beforehand, so the sequence has nobody to wait for and can run on the test's own
    // thread.
    display_flags.display_lock = DisplayLock::REQUESTED;
    report_thread_ended(ThreadReport::PROGRAM_THREAD);
    report_thread_ended(ThreadReport::TIMER_THREAD);
    EXPECT_THROW(run_exit_sequence(), SimulatedExit);
    EXPECT_EQ(display_flags.display_lock.load(), DisplayLock::GRANTED);
}

TEST(MainLoopPass, MirrorsTheLockKeysCountsPeriodsAndStopsOnRequest)
{
    reset_runtime();
    display_flags.auto_display =
        AutoDisplay::OFF;  // no page exists here; frames are tested elsewhere
    MainLoopState state = start_main_loop(1000);
    simulated_platform.lock_keys = {true, false, true};  // caps, num, scroll
    display_flags.frame_production_wake = FRAME_WAKE_WRITTEN;

    // Five whole periods and 7 ms after the start at 1000: the blink counter drops the remainder
    // and reads 5, while last_pass_ms keeps the exact time. True means the loop goes on.
    EXPECT_TRUE(main_loop_pass(state, 1000 + 5 * FRAME_PERIOD_MS + 7));

    EXPECT_EQ(display_flags.frame_production_wake.load(), FRAME_WAKE_CLEAR)
        << "cleared before the page is looked at";
    EXPECT_EQ(display_state.blink_counter.load(), 5) << "whole frame periods since the start";
    EXPECT_EQ(state.last_pass_ms, 1000 + 5 * FRAME_PERIOD_MS + 7);
    // 100301 is Caps Lock, 100300 Num Lock and 200011 Scroll Lock, matching the true, false, true
    // set above.
    EXPECT_TRUE(key_down_table_contains(100301));
    EXPECT_FALSE(key_down_table_contains(100300));
    EXPECT_TRUE(key_down_table_contains(200011));

    // With the locks off again, the next pass must take the entries out of the table, not just add
    // new ones.
    simulated_platform.lock_keys = {};
    main_loop_pass(state, 2000);
    EXPECT_FALSE(key_down_table_contains(100301));
    EXPECT_FALSE(key_down_table_contains(200011));

    request_program_end(EndRequest::STOP);
    // False tells the caller to leave the loop for the exit sequence.
    EXPECT_FALSE(main_loop_pass(state, 2100));
}

}  // namespace
