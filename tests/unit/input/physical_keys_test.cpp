// Keys held across modifier and lock changes, from the physical key to the key-down table: a
// key whose meaning changes while it repeats must never leave its old code behind.
#include "keyboard_fixture.h"

#include "runtime/base/flags.h"
#include "runtime/input/key_state.h"
#include "runtime/input/key_symbols.h"
#include "runtime/input/physical_keys.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

namespace ks = key_symbol;

// A few keys of a US keyboard by their X key numbers, and the symbols they give as the
// modifiers and locks stand, as the window system would report them.
enum Key : unsigned {
    KEY_A = 38,
    LEFT_SHIFT = 50,
    LEFT_CTRL = 37,
    KEYPAD_1 = 87,
    PAUSE = 127,
    SCROLL_LOCK = 78,
    CAPS_LOCK = 66,
    NUM_LOCK = 77
};

constexpr uint32_t KP_END = 0xFF9C;

// Plays the user and the window system: it tracks modifiers and locks, works out which symbols a
// key gives at that moment, and passes the key number with the resulting code to the physical key
// functions. Calling press again without a release is an auto-repeat.
class Keyboard {
  public:
    // Passed to both presses and releases, so one object has to serve a whole sequence of steps. A
    // release can only be matched to the code of its press through what is kept here.
    PhysicalKeys keys;
    bool shift = false;
    bool ctrl = false;
    bool caps = false;
    bool num = false;

    void press(Key key)
    {
        if (key == CAPS_LOCK || key == NUM_LOCK) {
            // The lock keys store nothing; the lock-key mirror follows the new state.
            bool& lock = key == CAPS_LOCK ? caps : num;
            lock = !lock;
            const KeyCode code = key == CAPS_LOCK ? KEY_CAPS_LOCK : KEY_NUM_LOCK;
            // A lock's code stays in the key-down table for as long as the lock is on, so the
            // second press of the lock key is passed on as a release.
            if (lock)
                process_key_down(code);
            else
                process_key_up(code);
            return;
        }
        if (key == LEFT_SHIFT) shift = true;
        if (key == LEFT_CTRL) ctrl = true;
        // The code is worked out afresh on each repeat. If Shift goes down while a repeats, the
        // next repeat arrives as 'A', and the table must then drop 'a'.
        physical_key_down(keys, key, key_code_for_symbols(symbols(key)));
    }

    void release(Key key)
    {
        // The lock changed on the press, so letting the key go must leave the table as it is.
        if (key == CAPS_LOCK || key == NUM_LOCK) return;
        if (key == LEFT_SHIFT) shift = false;
        if (key == LEFT_CTRL) ctrl = false;
        // This code follows the modifiers as they stand now and may differ from the one the press
        // gave. With Shift let go first, 'a' is passed although the table holds 'A'; the key
        // number has to lead to the code that is really there.
        physical_key_up(keys, key, key_code_for_symbols(symbols(key)));
    }

  private:
    KeySymbols symbols(Key key) const
    {
        KeySymbols s;
        s.ctrl = ctrl;
        s.num_lock = num;
        switch (key) {
        case KEY_A:
            s.base = 'a';
            // Shift and Caps Lock cancel each other: either one alone gives 'A', both or neither
            // give 'a'.
            s.shifted = shift != caps ? 'A' : 'a';
            break;
        case LEFT_SHIFT:
            s.base = s.shifted = ks::SHIFT_L;
            break;
        case LEFT_CTRL:
            s.base = s.shifted = ks::CONTROL_L;
            break;
        case KEYPAD_1:
            s.base = KP_END;
            // Num Lock and Shift cancel each other in the same way, so the digit appears when
            // exactly one of them is active.
            s.shifted = num != shift ? ks::KP_0 + 1 : KP_END;
            // The digit is reported here whatever the locks say, unlike shifted.
            s.keypad = ks::KP_0 + 1;
            break;
        case PAUSE:
            // The symbol is the same with and without Ctrl, so s.ctrl alone tells Ctrl+Pause,
            // which is expected as KEY_BREAK, from a plain Pause.
            s.base = s.shifted = ks::PAUSE;
            break;
        case SCROLL_LOCK:
            s.base = s.shifted = ks::SCROLL_LOCK;
            break;
        default:
            break;
        }
        return s;
    }
};

// Copies the key-down table under its mutex and sorts the copy, leaving the table's own order
// untouched. Duplicates are kept, so a key entered twice makes the comparison fail.
std::vector<KeyCode> table()
{
    std::lock_guard<std::mutex> lock(key_state.down.mutex);
    std::vector<KeyCode> keys = key_state.down.keys;
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<KeyCode> sorted(std::vector<KeyCode> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

enum class Move { PRESS, RELEASE };
struct Step {
    Move move;
    Key key;
    std::vector<KeyCode> down;  // the key-down table afterwards, in any order
};

constexpr Move P = Move::PRESS;  // a press, or a repeat of a key already down
constexpr Move R = Move::RELEASE;
constexpr KeyCode SMALL_A = 'a';
constexpr KeyCode CAPITAL_A = 'A';
constexpr KeyCode KEYPAD_DIGIT_1 = KEY_KEYPAD_0 + 1;
constexpr KeyCode KEYPAD_CURSOR_END = KEY_KEYPAD_INSERT + 1;

}  // namespace

using PhysicalKeysTest = KeyboardTest;

TEST_F(PhysicalKeysTest, TheTableHoldsExactlyTheKeysThatAreDown)
{
    struct Case {
        const char* name;
        bool num_lock_at_start;
        std::vector<Step> steps;
    };
    // The cases differ in when a modifier or lock changes: before a repeat, or between the last
    // repeat and the release. A change alone never rewrites a held key's entry: after Shift goes
    // down the table still has SMALL_A, and only the next repeat of the key replaces it with
    // CAPITAL_A.
    const Case cases[] = {
        {"Shift pressed while a repeats",
         false,
         {{P, KEY_A, {SMALL_A}},
          {P, KEY_A, {SMALL_A}},
          {P, LEFT_SHIFT, {SMALL_A, KEY_LEFT_SHIFT}},
          {P, KEY_A, {KEY_LEFT_SHIFT, CAPITAL_A}},
          {P, KEY_A, {KEY_LEFT_SHIFT, CAPITAL_A}},
          {R, KEY_A, {KEY_LEFT_SHIFT}},
          {R, LEFT_SHIFT, {}}}},
        {"Shift let go while A repeats",
         false,
         {{P, LEFT_SHIFT, {KEY_LEFT_SHIFT}},
          {P, KEY_A, {KEY_LEFT_SHIFT, CAPITAL_A}},
          {R, LEFT_SHIFT, {CAPITAL_A}},
          {P, KEY_A, {SMALL_A}},
          {R, KEY_A, {}}}},
        {"Shift let go before the key, no repeat in between",
         false,
         {{P, LEFT_SHIFT, {KEY_LEFT_SHIFT}},
          {P, KEY_A, {KEY_LEFT_SHIFT, CAPITAL_A}},
          {R, LEFT_SHIFT, {CAPITAL_A}},
          {R, KEY_A, {}}}},
        {"Caps Lock switched on while a repeats",
         false,
         {{P, KEY_A, {SMALL_A}},
          {P, CAPS_LOCK, {SMALL_A, KEY_CAPS_LOCK}},
          {R, CAPS_LOCK, {SMALL_A, KEY_CAPS_LOCK}},
          {P, KEY_A, {KEY_CAPS_LOCK, CAPITAL_A}},
          {R, KEY_A, {KEY_CAPS_LOCK}},
          {P, CAPS_LOCK, {}}}},
        {"Shift with Caps Lock on gives the small letter",
         false,
         {{P, CAPS_LOCK, {KEY_CAPS_LOCK}},
          {P, KEY_A, {KEY_CAPS_LOCK, CAPITAL_A}},
          {P, LEFT_SHIFT, {KEY_CAPS_LOCK, CAPITAL_A, KEY_LEFT_SHIFT}},
          {P, KEY_A, {KEY_CAPS_LOCK, KEY_LEFT_SHIFT, SMALL_A}},
          {R, LEFT_SHIFT, {KEY_CAPS_LOCK, SMALL_A}},
          {R, KEY_A, {KEY_CAPS_LOCK}}}},
        {"Num Lock switched off while keypad 1 repeats",
         true,
         {{P, KEYPAD_1, {KEY_NUM_LOCK, KEYPAD_DIGIT_1}},
          {P, NUM_LOCK, {KEYPAD_DIGIT_1}},
          {P, KEYPAD_1, {KEYPAD_CURSOR_END}},
          {P, KEYPAD_1, {KEYPAD_CURSOR_END}},
          {R, KEYPAD_1, {}}}},
        {"Num Lock switched on while keypad End repeats",
         false,
         {{P, KEYPAD_1, {KEYPAD_CURSOR_END}},
          {P, NUM_LOCK, {KEYPAD_CURSOR_END, KEY_NUM_LOCK}},
          {P, KEYPAD_1, {KEY_NUM_LOCK, KEYPAD_DIGIT_1}},
          {R, KEYPAD_1, {KEY_NUM_LOCK}}}},
        {"Ctrl let go before Pause: the release matches Break",
         false,
         {{P, LEFT_CTRL, {KEY_LEFT_CTRL}},
          {P, PAUSE, {KEY_LEFT_CTRL, KEY_BREAK}},
          {R, LEFT_CTRL, {KEY_BREAK}},
          {R, PAUSE, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test, so each needs its own reset; some end with a lock still on,
        // which would show up in the next case's table.
        reset_runtime();
        Keyboard keyboard;
        // Pressing the key, rather than setting num, puts KEY_NUM_LOCK into the table as well,
        // which is why the first step of that case already expects it.
        if (c.num_lock_at_start) keyboard.press(NUM_LOCK);
        int index = 0;
        for (const Step& step : c.steps) {
            if (step.move == P)
                keyboard.press(step.key);
            else
                keyboard.release(step.key);
            // Checked after each step, not just at the end, because a stale code could be gone
            // again by the last release. Steps count from 0.
            EXPECT_EQ(table(), sorted(step.down)) << "after step " << index;
            ++index;
        }
    }
}

TEST_F(PhysicalKeysTest, CtrlScrollLockIsBreakAndScrollLockAloneTogglesItsState)
{
    Keyboard keyboard;
    keyboard.press(SCROLL_LOCK);
    keyboard.release(SCROLL_LOCK);
    // KEY_SCROLL_LOCK_ON records the toggled state, not the key itself, so it outlasts the
    // release.
    EXPECT_TRUE(key_down_table_contains(KEY_SCROLL_LOCK_ON));
    EXPECT_EQ(control_flags.stop_requested.load(), 0);

    keyboard.press(LEFT_CTRL);
    keyboard.press(SCROLL_LOCK);
    // The same key with Ctrl held must now raise the stop flag, which was still 0 after the plain
    // press.
    EXPECT_EQ(control_flags.stop_requested.load(), 1);
    keyboard.release(SCROLL_LOCK);
    keyboard.release(LEFT_CTRL);
    EXPECT_TRUE(read_all().empty()) << "Break stores nothing";
}
