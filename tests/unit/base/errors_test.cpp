// The statement check and the error dialogs, against the simulated platform's recorded boxes.
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/statement.h"
#include "runtime/platform/simulated_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using platform::DialogAnswer;
using platform::DialogButtons;

namespace {

// Several tests here leave statement_check or raise_error by an exception, so the normal end of a
// check cannot be relied on to put the error state back. It is reset on both sides of each test
// for that reason.
class StatementCheck : public ::testing::Test {
  protected:
    void SetUp() override { reset_error_state(); }
    void TearDown() override { reset_error_state(); }
};

TEST_F(StatementCheck, ReportsTheErrorBoxAndContinuesOnYes)
{
    // Codes of zero or below are raised too: raise_error turns 0 and -3 into 5, so their box reads
    // like that of the first case. 99 shows the fallback text for a code without a row in the
    // table.
    struct Case {
        int64_t raised;
        int source_line;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {5, 12, "Unhandled Error #5",
         "Line: 12 (in main module)\nIllegal function call\nContinue?"},
        {99, 3, "Unhandled Error #99", "Line: 3 (in main module)\nUnprintable error\nContinue?"},
        {258, 41, "Unhandled Error #258", "Line: 41 (in main module)\nInvalid handle\nContinue?"},
        {0, 7, "Unhandled Error #5", "Line: 7 (in main module)\nIllegal function call\nContinue?"},
        {-3, 7, "Unhandled Error #5", "Line: 7 (in main module)\nIllegal function call\nContinue?"},
    };
    for (const Case& c : cases) {
        // The recorded dialogs pile up until this reset. Without it dialogs[0] would still be the
        // box of the first case.
        reset_simulated_platform();
        simulated_platform.answers = {DialogAnswer::YES};
        // For these codes raise_error shows nothing itself. It records the code, returns the one
        // now pending and sets event_pending; the box appears only in the statement_check below.
        EXPECT_EQ(raise_error(c.raised), c.raised > 0 ? c.raised : 5) << c.raised;
        EXPECT_EQ(control_flags.event_pending.load(), 1);

        statement_check(c.source_line, 0, nullptr);

        ASSERT_EQ(simulated_platform.dialogs.size(), 1u) << c.raised;
        const SimulatedDialogCall& box = simulated_platform.dialogs[0];
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.buttons, DialogButtons::YES_NO);
        EXPECT_TRUE(box.system_modal);
        // Yes must clear both the error and event_pending, otherwise the next statement would
        // report the same error again.
        EXPECT_EQ(error_state.pending_error.load(), 0u) << "Yes clears the error";
        EXPECT_EQ(control_flags.event_pending.load(), 0);
        EXPECT_EQ(control_flags.stop_requested.load(), 0);
    }
}

TEST_F(StatementCheck, FirstErrorOfAStatementWins)
{
    EXPECT_EQ(raise_error(5), 5u);
    // The return value is the code that stays pending, not the argument: 52 is dropped and 5 comes
    // back.
    EXPECT_EQ(raise_error(52), 5u);
    simulated_platform.answers = {DialogAnswer::YES};
    statement_check(1, 0, nullptr);
    ASSERT_EQ(simulated_platform.dialogs.size(), 1u);
    EXPECT_NE(simulated_platform.dialogs[0].text.find("Illegal function call"), std::string::npos);
}

TEST_F(StatementCheck, NoBoxAtAllCountsAsYes)
{
    // No answers are queued, so the default answer is used. NONE stands for a box that could not
    // be shown, and the script goes on as after Yes.
    simulated_platform.default_answer = DialogAnswer::NONE;
    raise_error(5);
    statement_check(2, 0, nullptr);
    EXPECT_EQ(error_state.pending_error.load(), 0u);
    EXPECT_EQ(control_flags.stop_requested.load(), 0);
}

// Parking never returns; the simulated sleep hook ends it the way the process end would.
struct Parked {};

TEST_F(StatementCheck, NoEndsTheProgramAndParks)
{
    simulated_platform.answers = {DialogAnswer::NO};
    // Parking sleeps in a loop, so the hook is the only way out of it. It throws once the program
    // thread has reported itself, which means the report has to be made before the parking sleep.
    simulated_platform.on_sleep = [](int64_t) {
        if (thread_reported(ThreadReport::PROGRAM_THREAD)) throw Parked{};
    };
    raise_error(5);
    EXPECT_THROW(statement_check(12, 0, nullptr), Parked);
    EXPECT_EQ(control_flags.stop_requested.load(), 1);
    EXPECT_TRUE(thread_reported(ThreadReport::PROGRAM_THREAD));
}

TEST_F(StatementCheck, CriticalDialogCodeShowsOkOnlyAndExitsWithZero)
{
    simulated_platform.default_answer = DialogAnswer::OK;
    raise_error(300);  // critical after the statement, not at once
    // The simulated process end is an exception that carries the exit code, so code after the call
    // runs only if the process did not end. The exit code is 0 even for a critical error.
    try {
        statement_check(9, 0, nullptr);
        FAIL() << "the process should have ended";
    } catch (const SimulatedExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    ASSERT_EQ(simulated_platform.dialogs.size(), 1u);
    EXPECT_EQ(simulated_platform.dialogs[0].caption, "Critical Error #300");
    EXPECT_EQ(simulated_platform.dialogs[0].text,
              "Line: 9 (in main module)\nMemory region out of range");
    EXPECT_EQ(simulated_platform.dialogs[0].buttons, DialogButtons::OK);
}

TEST_F(StatementCheck, CriticalCodesOfRaiseErrorEndAtOnce)
{
    // The number in these captions comes with the table row and is not the raised code: 257 shows
    // #1 and 502 shows #2. A code that is critical only after the statement shows its own number,
    // as 300 does above.
    struct Case {
        int64_t code;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {11, "Critical Error", "Division by zero"},
        {257, "Critical Error #1", "Out of memory"},
        {262, "Critical Error", "Function unavailable in NEBULIX"},
        {502, "Critical Error #2", "Out of memory"},
        {504, "Critical Error #4", "Out of memory"},
        {516, "Critical Error #16", "Out of memory"},
        {518, "Critical Error #18", "Out of memory"},
    };
    for (const Case& c : cases) {
        reset_simulated_platform();
        // Any non-zero value would do. It shows that the box takes its owner from the control
        // flags.
        control_flags.window_owner = 77;
        try {
            raise_error(c.code);
            // ADD_FAILURE does not return from the test, so the remaining cases still run their
            // checks.
            ADD_FAILURE() << c.code << " did not end the process";
        } catch (const SimulatedExit& exit) {
            EXPECT_EQ(exit.code, 0);
        }
        ASSERT_EQ(simulated_platform.dialogs.size(), 1u);
        EXPECT_EQ(simulated_platform.dialogs[0].caption, c.caption);
        EXPECT_EQ(simulated_platform.dialogs[0].text, c.text);
        EXPECT_EQ(simulated_platform.dialogs[0].owner, 77u);
        EXPECT_TRUE(simulated_platform.dialogs[0].system_modal);
        EXPECT_EQ(error_state.pending_error.load(), 0u) << "a critical code is not recorded";
    }
}

TEST_F(StatementCheck, ACodeTooLargeForTheTableIsAnIllegalFunctionCallNotACriticalOne)
{
    // 2^32 + 11 must not wrap round to "Division by zero" and end the program.
    simulated_platform.answers = {DialogAnswer::YES};
    // The parameter has 64 bits, so the sum arrives whole. Cut to 32 bits it would be 11. The
    // shift needs int64_t as well, since shifting a plain int by 32 is undefined.
    EXPECT_EQ(raise_error((int64_t{1} << 32) + 11), ERROR_ILLEGAL_FUNCTION_CALL);
    statement_check(4, 0, nullptr);
    ASSERT_EQ(simulated_platform.dialogs.size(), 1u);
    EXPECT_EQ(simulated_platform.dialogs[0].caption, "Unhandled Error #5");
}

// Each code has one row: the rows run in code order without overlapping, so find_error can
// never pick one of two meanings, and a code that ends at once always has a box caption.
TEST(ErrorTable, OneRowPerCodeAndEveryCriticalBoxHasItsCaption)
{
    // The last row found. It is kept across codes without a row, so the order is also checked over
    // gaps.
    const ErrorEntry* previous = nullptr;
    for (ErrorCode code = 1; code <= 600; ++code) {
        const ErrorEntry* entry = find_error(code);
        // Without a row a code takes the fallback text and counts as not critical, so an unknown
        // code can never end the program.
        if (entry == nullptr) {
            EXPECT_STREQ(error_message(code), "Unprintable error");
            EXPECT_FALSE(is_critical(code)) << code;
            continue;
        }
        EXPECT_LE(entry->first, code);
        EXPECT_GE(entry->last, code);
        // Neighbouring codes may share one row, for which find_error returns the same pointer.
        // Only a change of row is compared, and the new row must start after the last code of the
        // old one.
        if (previous != nullptr && previous != entry) {
            EXPECT_GT(entry->first, previous->last);
        }
        previous = entry;
        // Only a code that ends at once has a fixed caption. The other boxes build theirs from the
        // code, as in "Unhandled Error #5".
        EXPECT_EQ(entry->caption != nullptr, entry->ending == ErrorEnding::CRITICAL_AT_ONCE)
            << code;
        EXPECT_EQ(is_critical(code), entry->ending != ErrorEnding::ASK_TO_CONTINUE) << code;
    }
    // One known code for each of the three endings, since the loop would also pass if a row had
    // the wrong ending with a matching caption.
    EXPECT_EQ(error_ending(ERROR_ILLEGAL_FUNCTION_CALL), ErrorEnding::ASK_TO_CONTINUE);
    EXPECT_EQ(error_ending(300), ErrorEnding::CRITICAL_AFTER_STATEMENT);
    EXPECT_EQ(error_ending(ERROR_CRITICAL_OUT_OF_MEMORY), ErrorEnding::CRITICAL_AT_ONCE);
    EXPECT_STREQ(error_message(ERROR_OUT_OF_MEMORY), "Out of memory");
    EXPECT_FALSE(is_critical(ERROR_OUT_OF_MEMORY)) << "a page that cannot be made may be retried";
}

TEST_F(StatementCheck, WaitsWhilePausedAndParksWhenExitBegins)
{
    // The paused check sleeps 10 ms at a time. The fifth sleep sets exit_requested, the pause ends
    // and the thread parks, whose first sleep of 16 ms throws. That sleep is still in the list,
    // because a sleep is recorded before its hook runs.
    control_flags.paused = 1;
    int sleeps = 0;
    simulated_platform.on_sleep = [&](int64_t) {
        if (thread_reported(ThreadReport::PROGRAM_THREAD)) throw Parked{};
        if (++sleeps == 5) control_flags.exit_requested = 1;
    };
    EXPECT_THROW(statement_check(1, 0, nullptr), Parked);
    EXPECT_EQ(simulated_platform.sleeps, (std::vector<int64_t>{10, 10, 10, 10, 10, 16}));
}

TEST_F(StatementCheck, PauseClearedByAKeyLetsTheScriptGoOn)
{
    control_flags.paused = 1;
    // The flag is cleared during the first sleep, so a single 10 ms sleep shows that it is read
    // again after each one.
    simulated_platform.on_sleep = [](int64_t) { control_flags.paused = 0; };
    statement_check(1, 0, nullptr);
    EXPECT_EQ(simulated_platform.sleeps, std::vector<int64_t>{10});
    EXPECT_TRUE(simulated_platform.dialogs.empty());
}

TEST(Alerts, ShowTheirTextInAnAlertBox)
{
    // Alerts appear at once, without a statement_check, and have no owner window.
    show_alert("Software frame buffer: Failed to find available frame");
    show_alert_number(-42);
    ASSERT_EQ(simulated_platform.dialogs.size(), 2u);
    EXPECT_EQ(simulated_platform.dialogs[0].caption, "Alert");
    EXPECT_EQ(simulated_platform.dialogs[0].buttons, DialogButtons::OK);
    EXPECT_EQ(simulated_platform.dialogs[0].owner, 0u);
    EXPECT_EQ(simulated_platform.dialogs[1].text, "-42");
}

// ---- SIGFPE --------------------------------------------------------------------------------

std::atomic<std::thread::id> faulting_thread{};
// Volatile, so that the quotient counts as used and the division cannot be dropped as dead code.
volatile int division_result = 0;

// A real integer division by zero: the processor traps and the kernel sends SIGFPE. Kept out
// of the undefined-behaviour sanitizer's reach, which would report it instead of letting it
// trap.
// Read at run time, so that the division can be neither folded away nor turned into a test
// (1 / x, for one, compiles to a comparison).
volatile int numerator = 7;
volatile int zero = 0;
__attribute__((noinline, no_sanitize("undefined"))) int divide_by_zero()
{
    return numerator / zero;
}

void script_thread_dividing_by_zero()
{
    // Stored before the division, since nothing after the trap runs on this thread. report_the_end
    // compares it with the thread that ends the process.
    faulting_thread = std::this_thread::get_id();
    division_result = divide_by_zero();
    // Never reached: the faulting thread waits in the handler.
    std::fprintf(stderr, "the faulting thread went on\n");
    // The test expects exit code 0, so reaching this line fails it.
    std::_Exit(1);
}

// Runs where the process ends: says what the user saw and which thread ended it.
void report_the_end(int code)
{
    // The boxes are recorded by one thread while others are alive, so they are read under the
    // platform's mutex.
    std::lock_guard lock(simulated_platform.mutex);
    for (const SimulatedDialogCall& box : simulated_platform.dialogs)
        std::fprintf(stderr, "box: %s / %s / %s\n", box.caption.c_str(), box.text.c_str(),
                     box.buttons == DialogButtons::OK ? "OK" : "YES_NO");
    std::fprintf(stderr, "boxes=%zu ended_on_faulting_thread=%d\n",
                 simulated_platform.dialogs.size(),
                 faulting_thread.load() == std::this_thread::get_id() ? 1 : 0);
    // _Exit need not flush streams, so the text is pushed out first. It also runs no static
    // destructors, which matters while the other threads still exist.
    std::fflush(stderr);
    std::_Exit(code);
}

TEST(DivisionByZeroDeathTest, AnotherThreadShowsTheBoxAndEndsWithZeroWhileTheFaultingOneWaits)
{
    // Real threads and a real signal: the process of its own is the death test's child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, and the parent sees only its exit code and stderr. That
    // is why report_the_end prints the boxes instead of leaving them to be checked here. The main
    // thread then sleeps for good, so only the handling of the signal can end the child.
    EXPECT_EXIT(
        {
            simulated_platform.on_exit = report_the_end;
            control_flags.window_owner = 77;
            install_division_by_zero_handler();
            std::thread(script_thread_dividing_by_zero).detach();
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        },
        ::testing::ExitedWithCode(0),
        "box: Critical Error / Division by zero / OK\n"
        "boxes=1 ended_on_faulting_thread=0");
}

}  // namespace
