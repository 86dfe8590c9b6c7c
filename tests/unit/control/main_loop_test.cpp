// The MainLoopThread's sleep between passes, on the simulated platform: its clock moves only while
// the loop waits, in steps of SIMULATED_WAIT_STEP_MS, and a test acts at a chosen moment from the
// simulated platform's on_sleep hook. What wakes the loop, what does not, and when it looks again
// on its own.
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/reset.h"
#include "runtime/control/main_loop.h"
#include "runtime/control/program_end.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/produce_frame.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/key_down_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"
#include "runtime/text/locate.h"
#include "runtime/text/print.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class MainLoopSleep : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_runtime();
        prepare_glyph_tables();
        set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        state = start_main_loop(platform::now_ms());
        // A first pass, and the idle slots already empty: only the page and the requests
        // decide when the loop looks again.
        main_loop_pass(state, platform::now_ms());
        display_state.free_slots_released = true;
    }
    void TearDown() override { reset_runtime(); }

    // Runs action once the simulated clock has reached at_ms, from inside the loop's wait.
    static void at(int64_t at_ms, std::function<void()> action)
    {
        simulated_platform.on_sleep = [at_ms, action, done = false](int64_t) mutable {
            if (!done && simulated_platform.now_ms.load() >= at_ms) {
                done = true;
                action();
            }
        };
    }

    // How long the loop slept before its next pass, from the last pass.
    int64_t slept_ms()
    {
        wait_for_next_pass(state);
        return platform::now_ms() - state.last_pass_ms;
    }

    // The simulated clock moves in steps of SIMULATED_WAIT_STEP_MS whatever the timeout asked, so a
    // sleep ends up to one step late; an idle sleep starts its bound after the period's.
    static void expect_one_period(int64_t slept, const char* name = "")
    {
        EXPECT_GE(slept, FRAME_PERIOD_MS) << name;
        EXPECT_LT(slept, FRAME_PERIOD_MS + SIMULATED_WAIT_STEP_MS) << name;
    }
    static void expect_idle_bound(int64_t slept, const char* name = "")
    {
        EXPECT_GE(slept, MAIN_LOOP_IDLE_BOUND_MS) << name;
        EXPECT_LE(slept, MAIN_LOOP_IDLE_BOUND_MS + FRAME_PERIOD_MS + 2 * SIMULATED_WAIT_STEP_MS)
            << name;
    }

    MainLoopState state;
};

TEST_F(MainLoopSleep, AnUnchangedGraphicsPageSleepsUntilTheSafetyBound)
{
    expect_idle_bound(slept_ms());
    EXPECT_EQ(display_flags.frame_production_wake.load(), FRAME_WAKE_CLEAR)
        << "awake again, with nothing written";
}

TEST_F(MainLoopSleep, WhatWakesTheSleepingLoopAtOnce)
{
    struct Case {
        const char* name;
        std::function<void()> happen;
    };
    const Case cases[] = {
        {"a point on the page on screen", [] { set_pixel(10, 10, 15, PIXEL_COLOUR); }},
        {"a line", [] { draw_line(0, 0, 50, 50, 14, LINE_KIND_LINE, 0, LINE_START); }},
        {"a circle", [] { draw_circle(100, 100, 5, 12, 0, 0, 0, CIRCLE_COLOUR); }},
        {"text", [] { print_text("x", 0); }},
        {"a clear", [] { clear_screen(0, 0, 0); }},
        {"a copy onto the page", [] { copy_page(copy_image(0, 0, 0), 0); }},
        {"a stop request", [] { request_program_end(EndRequest::STOP); }},
        {"a close request", [] { request_program_end(EndRequest::CLOSE); }},
        {"Alt+Enter's forced frame",
         [] {
             display_flags.force_frame = 1;
             wake_main_loop_for_requests();
         }},
        {"a lock key switched on",
         [] {
             simulated_platform.lock_keys.caps = true;
             wake_main_loop_for_requests();
         }},
        {"the display hand-over",
         [] {
             display_flags.display_lock = DisplayLock::REQUESTED;
             wake_frame_production_now();
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        const int64_t start = state.last_pass_ms;
        at(start + 300, c.happen);

        wait_for_next_pass(state);

        EXPECT_LE(platform::now_ms() - start, 300 + SIMULATED_WAIT_STEP_MS) << c.name;
        EXPECT_GE(platform::now_ms() - start, 300) << c.name;
    }
}

// Every way the program is asked to end, by the code that asks, while the loop sleeps toward
// its safety bound. The waits here end only when woken (faithful_waits), so a request that
// merely set its flag would leave the loop asleep until the bound, a second later.
TEST_F(MainLoopSleep, EveryRequestForTheEndWakesTheSleepingLoopAtOnce)
{
    struct Parked {};
    // Runs a ProgramThread path that ends by parking; the park is where it stops here.
    // The loop's wake-ups since the key was pressed: the final prompt's own text wakes the loop
    // before the key does, so that case counts the wake-ups that came after the key.
    const auto loop_wakes = [] {
        return simulated_platform.wakes[&display_flags.frame_production_wake];
    };
    uint64_t wakes_at_key = 0;
    const auto until_parked = [&](std::function<void()> path, KeyCode key_at_first_sleep) {
        const std::function<void(int64_t)> outer = simulated_platform.on_sleep;
        bool pressed = false;
        simulated_platform.on_sleep = [&](int64_t ms) {
            if (thread_reported(ThreadReport::PROGRAM_THREAD)) throw Parked{};
            if (ms > 0 && key_at_first_sleep != 0 && !pressed) {
                pressed = true;
                wakes_at_key = loop_wakes();
                process_key_down(key_at_first_sleep);
            }
        };
        EXPECT_THROW(path(), Parked);
        simulated_platform.on_sleep = outer;
        if (key_at_first_sleep != 0) {
            EXPECT_TRUE(pressed);
            EXPECT_GT(loop_wakes(), wakes_at_key) << "the key at the final prompt woke nobody";
        }
    };
    struct Case {
        const char* name;
        std::function<void()> ask;
        bool stop;  // a stop request; otherwise a close request
    };
    const Case cases[] = {
        {"the key at the final prompt", [&] { until_parked(end_program, 'a'); }, true},
        {"No in an error box",
         [&] {
             simulated_platform.answers.push_back(platform::DialogAnswer::NO);
             raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
             until_parked(report_error, 0);
         },
         true},
        {"Ctrl+Break",
         [] {
             process_key_down(KEY_LEFT_CTRL);
             process_key_down(KEY_BREAK);
         },
         true},
        {"Alt+F4",
         [] {
             process_key_down(KEY_LEFT_ALT);
             process_key_down(KEY_F4);
         },
         true},
        // The desktop's close button and a window destroyed from outside both reach the core
        // as this call from the window layer.
        {"the window closed or destroyed", [] { request_program_end(EndRequest::CLOSE); }, false},
    };
    for (const Case& c : cases) {
        SetUp();
        simulated_platform.faithful_waits = true;
        const int64_t start = state.last_pass_ms;
        int64_t asked_at = -1;
        // Once: the simulated platform calls a copy of its hook, so the flag lives out here.
        simulated_platform.on_sleep = [&](int64_t) {
            if (asked_at < 0 && platform::now_ms() >= start + 300) {
                asked_at = 0;
                c.ask();
                asked_at = platform::now_ms();
            }
        };

        wait_for_next_pass(state);

        ASSERT_GE(asked_at, 0) << c.name << ": the loop woke before the request";
        EXPECT_LE(platform::now_ms() - asked_at, SIMULATED_WAIT_STEP_MS)
            << c.name << ": the loop slept on after the request";
        EXPECT_EQ(control_flags.stop_requested.load(), c.stop ? 1 : 0) << c.name;
        EXPECT_EQ(control_flags.close_requests.load(), c.stop ? 0 : 1) << c.name;
        EXPECT_FALSE(main_loop_pass(state, platform::now_ms()))
            << c.name << ": the next pass must start the exit sequence";
    }
}

TEST_F(MainLoopSleep, WhatDoesNotWakeIt)
{
    struct Case {
        const char* name;
        std::function<void()> happen;
    };
    const Case cases[] = {
        {"a point on an image not shown",
         [] {
             set_write_image(new_image(16, 16, 12, IMAGE_FIRST_GIVEN));
             set_pixel(3, 3, 15, PIXEL_COLOUR);
         }},
        {"the WindowThread with nothing to ask", [] { wake_main_loop_for_requests(); }},
        {"a key typed", [] { process_key_down('a'); }},
        // The animation sets its colour and moves the text cursor at every step.
        {"a colour for later drawing", [] { set_color(12, 0, 0, COLOR_FOREGROUND); }},
        {"a graphics page's text cursor moved",
         [] { locate_cursor(4, 20, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN); }},
    };
    for (const Case& c : cases) {
        SetUp();
        at(state.last_pass_ms + 300, c.happen);
        expect_idle_bound(slept_ms(), c.name);
    }
}

TEST_F(MainLoopSleep, APaletteChangeAndATextCursorWakeIt)
{
    struct Case {
        const char* name;
        int mode;
        std::function<void()> happen;
    };
    const Case cases[] = {
        // Mode 9's background colour is palette entry 0.
        {"a palette change", 9, [] { set_color(15, 33, 0, COLOR_BACKGROUND); }},
        {"a text page's cursor moved", 0,
         [] { locate_cursor(3, 3, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN); }},
    };
    for (const Case& c : cases) {
        SetUp();
        set_screen_mode(c.mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        main_loop_pass(state, state.last_pass_ms + FRAME_PERIOD_MS);
        display_state.free_slots_released = true;
        const int64_t start = state.last_pass_ms;
        at(start + 100, c.happen);

        wait_for_next_pass(state);

        EXPECT_LE(platform::now_ms() - start, 100 + SIMULATED_WAIT_STEP_MS) << c.name;
    }
}

TEST_F(MainLoopSleep, ChangesWithinAFramePeriodWaitForItsEnd)
{
    // A page written every few milliseconds (the animation) gets one pass a period, and no
    // write is seen later than one period after it was made.
    const int64_t start = state.last_pass_ms;
    at(start + 5, [] { set_pixel(20, 20, 15, PIXEL_COLOUR); });
    expect_one_period(slept_ms());
    EXPECT_EQ(display_flags.frame_production_wake.load(), FRAME_WAKE_WRITTEN);
}

TEST_F(MainLoopSleep, AStopEndsEvenTheWaitForThePeriod)
{
    const int64_t start = state.last_pass_ms;
    at(start + 10, [] { request_program_end(EndRequest::CLOSE); });
    wait_for_next_pass(state);
    EXPECT_LE(platform::now_ms() - start, 10 + SIMULATED_WAIT_STEP_MS);
}

TEST_F(MainLoopSleep, AHeldModifierKeepsTheLoopLookingEveryPeriod)
{
    // The WindowThread compares a held modifier with the keyboard once a period, so a release
    // that went to another window does not leave it stuck.
    process_key_down(KEY_LEFT_ALT);
    main_loop_pass(state, platform::now_ms());
    EXPECT_TRUE(state.modifier_held);
    expect_one_period(slept_ms());
}

TEST(MirrorLockKeys, EveryTrackedKeyHeldAsksTheWindowThreadToCompare)
{
    EXPECT_FALSE(mirror_lock_keys()) << "nothing held";
    EXPECT_EQ(control_flags.held_keys_check.load(), 0);
    for (const KeyCode key : TRACKED_KEY_CODES) {
        reset_runtime();
        simulated_platform.window_wakes = 0;
        key_down_table_add(key);

        EXPECT_TRUE(mirror_lock_keys()) << "key " << key;
        EXPECT_EQ(control_flags.held_keys_check.load(), 1) << "key " << key;
        EXPECT_EQ(simulated_platform.window_wakes.load(), 1) << "key " << key;
    }
}

TEST_F(MainLoopSleep, APassComparesOnlyTheRowsWrittenAndEveryRowWhenNoneWereNamed)
{
    // The world window of mode 12 is the pixel grid, y downwards.
    const auto newest_change = [] {
        return display_state.frame_ring[frame_ring_newest_finished()].changed;
    };
    Image& page = *current_pages.display_image.load();
    set_pixel(100, 10, 15, PIXEL_COLOUR);
    EXPECT_EQ(display_flags.written_rows.load(), uint64_t{10} << 32 | 10);
    page.pixels[300 * 640 + 5] = 9;  // written behind the runtime's back: no row named
    frame_ring_take_for_presentation();

    main_loop_pass(state, state.last_pass_ms + FRAME_PERIOD_MS);

    EXPECT_EQ(newest_change(), (FrameArea{100, 10, 100, 10})) << "row 300 was not named";
    frame_ring_take_for_presentation();
    main_loop_pass(state, state.last_pass_ms + FRAME_PERIOD_MS);
    EXPECT_EQ(newest_change(), (FrameArea{5, 300, 5, 300})) << "nothing named: every row";

    // A circle names the rows around its centre; a pass that cannot look keeps them.
    draw_circle(320, 200, 5, 12, 0, 0, 0, CIRCLE_COLOUR);
    const uint64_t rows = display_flags.written_rows.load();
    EXPECT_LE(written_rows_first(rows), 195u);
    EXPECT_GE(written_rows_last(rows), 205u);
    EXPECT_LE(written_rows_last(rows) - written_rows_first(rows), 14u);
    display_flags.display_lock = DisplayLock::GRANTED;  // a mode change under way
    frame_ring_take_for_presentation();
    main_loop_pass(state, state.last_pass_ms + FRAME_PERIOD_MS);
    display_flags.display_lock = DisplayLock::FREE;
    set_pixel(1, 1, 15, PIXEL_COLOUR);
    main_loop_pass(state, state.last_pass_ms + FRAME_PERIOD_MS);
    EXPECT_EQ(newest_change(), (FrameArea{1, 1, 325, 205})) << "the circle's rows looked at too";
}

TEST(MainLoopDue, WhenTheLoopLooksAgainOnItsOwn)
{
    struct Case {
        const char* name;
        int mode;
        AutoDisplay auto_display;
        bool slots_released;
        DisplayLock display_lock;  // a mode change asking for the page or replacing it
        int64_t now_ms;            // since the loop started
        int64_t expected_ms;       // since the loop started
    };
    // The page is not looked at while a mode change replaces it (the ProgramThread rewrites
    // its record meanwhile); the change wakes the loop when it lets go.
    constexpr AutoDisplay ON = AutoDisplay::ON;
    constexpr AutoDisplay OFF = AutoDisplay::OFF;
    constexpr DisplayLock FREE = DisplayLock::FREE;
    constexpr DisplayLock REQUESTED = DisplayLock::REQUESTED;
    constexpr DisplayLock GRANTED = DisplayLock::GRANTED;
    // clang-format off
    const Case cases[] = {
        {"graphics page, nothing pending",       12, ON,  true,  FREE,      100, 100 + MAIN_LOOP_IDLE_BOUND_MS},
        {"idle slots not yet given back",        12, ON,  false, FREE,      100, 40 + SLOT_RELEASE_AFTER_MS},
        {"text page: the next blink phase",       0, ON,  true,  FREE,      100, BLINK_PHASE_MS},
        {"text page, a phase later",              0, ON,  true,  FREE,      300, 2 * BLINK_PHASE_MS},
        {"text page without automatic frames",    0, OFF, true,  FREE,      100, 100 + MAIN_LOOP_IDLE_BOUND_MS},
        {"mode 10: the palette's next flash",    10, ON,  true,  FREE,      100, 512},
        {"text page, its mode change asking",     0, ON,  true,  REQUESTED, 100, 100 + MAIN_LOOP_IDLE_BOUND_MS},
        {"mode 10, its mode change under way",   10, ON,  true,  GRANTED,   100, 100 + MAIN_LOOP_IDLE_BOUND_MS},
    };
    // clang-format on
    for (const Case& c : cases) {
        reset_runtime();
        set_screen_mode(c.mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        ASSERT_EQ(current_pages.display_image.load()->mode, c.mode) << c.name;
        display_flags.auto_display = c.auto_display;
        display_state.free_slots_released = c.slots_released;
        display_state.last_new_frame_ms = 40;
        display_flags.display_lock = c.display_lock;
        MainLoopState state = start_main_loop(0);
        state.last_pass_ms = 60;

        EXPECT_EQ(next_pass_due(state, c.now_ms), c.expected_ms) << c.name;
        display_flags.display_lock = DisplayLock::FREE;
    }
    reset_runtime();
}

TEST(MainLoopDue, TheIdleSlotsAreDueOnlyOnce)
{
    reset_runtime();
    display_state.free_slots_released = false;
    display_state.last_new_frame_ms = 40;
    MainLoopState state = start_main_loop(0);
    state.last_pass_ms = 40 + SLOT_RELEASE_AFTER_MS;  // a pass came at that moment
    EXPECT_EQ(next_pass_due(state, state.last_pass_ms),
              state.last_pass_ms + MAIN_LOOP_IDLE_BOUND_MS)
        << "a pass that could not give them back (no frames) must not bring the loop back "
           "every period";
}

}  // namespace
