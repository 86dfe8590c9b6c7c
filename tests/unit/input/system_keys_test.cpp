/*
 * Covers keys that act on the runtime instead of just typing: Break and Alt+F4, Pause, Alt+Enter,
 * Insert and Scroll Lock. Events go in through process_key_down and process_key_up, and their
 * effects are read from the control flags, the display flags, the key buffer and the key-down
 * table. That state is shared, so loops over several cases reset what they check before each one.
 * One test calls the full-screen step function directly, without any key.
 */
#include "keyboard_fixture.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/input/fullscreen_cycle.h"
#include "runtime/input/key_buffer.h"

using SystemKeys = KeyboardTest;

TEST_F(SystemKeys, BreakCombinationsAndAltF4StopTheProgramAndStoreNothing)
{
    struct Case {
        const char* name;
        KeyCode key;
        std::initializer_list<KeyCode> modifiers;
        bool stops;
    };
    const Case cases[] = {
        {"Break", KEY_BREAK, {}, true},
        {"Ctrl+Break", KEY_BREAK, {KEY_LEFT_CTRL}, true},
        {"Ctrl+Scroll Lock", KEY_SCROLL_LOCK, {KEY_RIGHT_CTRL}, true},
        {"Ctrl+100296", KEY_BREAK_ALTERNATIVE, {KEY_LEFT_CTRL}, true},
        {"Alt+F4", KEY_F4, {KEY_LEFT_ALT}, true},
        {"right Alt+F4", KEY_F4, {KEY_RIGHT_ALT}, true},
        {"F4 alone", KEY_F4, {}, false},
        {"Ctrl+F4", KEY_F4, {KEY_LEFT_CTRL}, false},
        {"Scroll Lock alone", KEY_SCROLL_LOCK, {}, false},
        {"Alt+Scroll Lock", KEY_SCROLL_LOCK, {KEY_LEFT_ALT}, false},
    };
    for (const Case& c : cases) {
        reset_keyboard();
        // Left at 1 by "right Alt+F4", the flag would make "F4 alone" fail.
        control_flags.stop_requested = 0;
        type(c.key, c.modifiers);
        EXPECT_EQ(control_flags.stop_requested.load(), c.stops ? 1 : 0) << c.name;
        // The buffer is checked only for the combinations that stop the program; a key such as
        // plain F4 may well store an entry.
        if (c.stops) {
            EXPECT_EQ(key_buffer_count(), 0) << c.name;
        }
    }
}

TEST_F(SystemKeys, LoneModifiersAndLocksStoreNothing)
{
    for (const KeyCode key :
         {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL, KEY_RIGHT_CTRL, KEY_LEFT_ALT,
          KEY_RIGHT_ALT, KEY_CAPS_LOCK, KEY_NUM_LOCK, KEY_SCROLL_LOCK, 0})
        type(key);
    EXPECT_EQ(key_buffer_count(), 0);
    EXPECT_EQ(control_flags.stop_requested.load(), 0);
}

TEST_F(SystemKeys, PauseStoresNothingAndTheNextKeyOnlyResumes)
{
    // A modifier of 0 means that none is held.
    for (const auto& [name, pause_key, modifier] :
         {std::tuple{"Pause", KEY_PAUSE, 0},
          std::tuple{"Ctrl+Num Lock", KEY_NUM_LOCK, KEY_LEFT_CTRL}}) {
        reset_keyboard();
        control_flags.paused = 0;
        control_flags.event_pending = 0;
        if (modifier != 0) process_key_down(modifier);
        process_key_down(pause_key);
        // Letting the pause key and its modifier go must not resume, as the check for is_paused
        // comes after both releases.
        process_key_up(pause_key);
        if (modifier != 0) process_key_up(modifier);
        EXPECT_TRUE(is_paused()) << name;
        EXPECT_EQ(control_flags.event_pending.load(), 1) << name;

        type('x');  // resumes, and is consumed
        EXPECT_FALSE(is_paused()) << name;
        type('y');
        // Only "y" may be left: an "x" would mean that the resuming key was also typed.
        EXPECT_EQ(read_all(), std::vector<std::string>{"y"}) << name;
    }
}

TEST_F(SystemKeys, PauseKeepsOtherBitsOfThePausedFlag)
{
    control_flags.paused = 0x80;
    type(KEY_PAUSE);
    // Pausing sets bit 0 and nothing else, so 0x80 becomes 0x81, and the resuming key below takes
    // it back to 0x80.
    EXPECT_EQ(control_flags.paused.load(), 0x81);
    type('a');
    EXPECT_EQ(control_flags.paused.load(), 0x80);
}

// Alt+Enter, pressed five times: the window either follows each request at once (presentation
// ran in between) or has not carried out any of them yet. Both must walk the same cycle.
TEST_F(SystemKeys, AltEnterStepsTheFullScreenCycleAndStoresNothing)
{
    struct Mode {
        FullscreenMode mode;
        int smooth;
    };
    // The last entry repeats the first, so the walk includes the step from windowed back to
    // stretched. Smoothing stays at 1 in the windowed step and drops to 0 on the next.
    const Mode cycle[] = {
        {FULLSCREEN_STRETCHED, 0}, {FULLSCREEN_STRETCHED, 1}, {FULLSCREEN_SQUARE, 0},
        {FULLSCREEN_SQUARE, 1},    {FULLSCREEN_WINDOWED, 1},  {FULLSCREEN_STRETCHED, 0},
    };
    for (const bool window_follows : {true, false}) {
        reset_control_flags();
        reset_display_flags();
        for (const Mode& expected : cycle) {
            // Cleared before each press, so that the 1 checked below comes from this press and not
            // an earlier one.
            display_flags.force_frame = 0;
            type(KEY_ENTER, {KEY_LEFT_ALT});
            const FullscreenMode request = display_flags.fullscreen_request.load();
            // A pending request takes precedence over the state, since it is the mode the next
            // press has to step on from. When the window does not follow, the state remains
            // windowed, and the windowed step shows up as no request at all.
            const FullscreenMode shown =
                request != FULLSCREEN_NO_REQUEST ? request : display_flags.fullscreen_state.load();
            EXPECT_EQ(shown, expected.mode) << "window follows: " << window_follows;
            EXPECT_EQ(display_flags.fullscreen_smooth.load(), expected.smooth);
            EXPECT_EQ(display_flags.force_frame.load(), 1);
            // Does what presentation would do: it takes over the requested mode and clears the
            // request. In the second pass this is skipped and requests stay pending from press to
            // press.
            if (window_follows && request != FULLSCREEN_NO_REQUEST) {
                display_flags.fullscreen_state = request;
                display_flags.fullscreen_request = FULLSCREEN_NO_REQUEST;
            }
        }
        EXPECT_EQ(key_buffer_count(), 0);
    }
}

TEST(FullscreenCycle, BackToTheShownModeWithdrawsThePendingRequest)
{
    // Square and smooth requested but not yet shown while the window is still windowed: the
    // next step is windowed again, so nothing may remain requested.
    const FullscreenStep step = next_fullscreen_step(FULLSCREEN_WINDOWED, FULLSCREEN_SQUARE, 1);
    EXPECT_EQ(step.request, FULLSCREEN_NO_REQUEST);
    EXPECT_EQ(step.smooth, 1);
}

TEST_F(SystemKeys, InsertTogglesInsertModeOnAFreshUnmodifiedPress)
{
    type(KEY_INSERT);
    EXPECT_TRUE(key_down_table_contains(KEY_INSERT_MODE));
    // Auto-repeat: presses without a release toggle once but still type.
    process_key_down(KEY_INSERT);
    // If a repeat toggled too, these two presses would switch the mode off and on again, and the
    // check after the release would fail.
    process_key_down(KEY_INSERT);
    process_key_up(KEY_INSERT);
    EXPECT_FALSE(key_down_table_contains(KEY_INSERT_MODE));
    for (const KeyCode modifier : {KEY_LEFT_SHIFT, KEY_RIGHT_CTRL, KEY_LEFT_ALT})
        type(KEY_INSERT, {modifier});
    EXPECT_FALSE(key_down_table_contains(KEY_INSERT_MODE));
    // One entry for the first tap, two for the repeats and three for the modified taps. Shift
    // keeps scan code 82, Ctrl gives 0x92 and Alt 0xA2.
    EXPECT_EQ(read_all(), (std::vector<std::string>{extended(82), extended(82), extended(82),
                                                    extended(82), extended(0x92), extended(0xA2)}));
}

TEST_F(SystemKeys, ScrollLockTogglesItsStateOnAFreshPress)
{
    type(KEY_SCROLL_LOCK);
    EXPECT_TRUE(key_down_table_contains(KEY_SCROLL_LOCK_ON));
    process_key_down(KEY_SCROLL_LOCK);
    process_key_down(KEY_SCROLL_LOCK);  // auto-repeat
    process_key_up(KEY_SCROLL_LOCK);
    // The state was on before the two presses, so only a single toggle leaves it off.
    EXPECT_FALSE(key_down_table_contains(KEY_SCROLL_LOCK_ON));
}

TEST_F(SystemKeys, KeyDownTableFollowsPressesAndReleasesWithoutDuplicates)
{
    process_key_down(KEY_LEFT_SHIFT);
    process_key_down('A');
    // Pressed twice but released once below: a duplicate entry would survive that release and
    // still report the key as down.
    process_key_down('A');
    process_key_down(0);  // a key value of 0 is kept as its stand-in
    EXPECT_TRUE(key_down_table_contains(KEY_ZERO));
    EXPECT_EQ(is_key_down('A'), 1);
    process_key_up('A');
    EXPECT_EQ(is_key_down('A'), 0);
    process_key_up(0);
    EXPECT_FALSE(key_down_table_contains(KEY_ZERO));
    EXPECT_EQ(is_key_down(KEY_LEFT_SHIFT), 1);
}
