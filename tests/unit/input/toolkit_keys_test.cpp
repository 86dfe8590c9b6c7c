/*
 * Checks the two translations from toolkit input to key codes: one for character bytes with the
 * state of Ctrl and Shift, the other for numbered special keys. Each test walks a table of inputs
 * and expected codes, and no key event is processed.
 */
#include "runtime/input/key_codes.h"
#include "runtime/input/toolkit_keys.h"

#include <gtest/gtest.h>

TEST(ToolkitKeys, KeyBytesBecomeKeyCodes)
{
    struct Case {
        unsigned char key;
        bool ctrl;
        bool shift;
        KeyCode expected;
    };
    // With Ctrl, the bytes 1 to 26 stand for letters counted from 'a', so 26 gives 'z', and Shift
    // selects the capital. Byte 10 is the exception: it becomes Enter instead of 'j', and without
    // Ctrl it stays 10.
    const Case cases[] = {
        // byte, Ctrl, Shift, KeyCode
        {'a', false, false, 'a'},
        {'A', false, true, 'A'},
        {1, true, false, 'a'},  // Ctrl+A arrives as a control character
        {1, true, true, 'A'},
        {26, true, false, 'z'},
        {10, true, false, KEY_ENTER},  // Ctrl+line feed
        {10, false, false, 10},
        {13, false, false, KEY_ENTER},
        {8, false, false, KEY_BACKSPACE},
        {27, true, false, 27},  // above the letters: unchanged
        {127, false, false, KEY_DELETE},
        {127, true, false, KEY_DELETE},
        {0, true, false, 0},
        {128, false, false, 128},
        {0xE4, false, true, 0xE4},
        {255, true, true, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translate_toolkit_key(c.key, c.ctrl, c.shift), c.expected)
            << "byte " << int{c.key} << " ctrl " << c.ctrl << " shift " << c.shift;
}

TEST(ToolkitKeys, SpecialKeysFollowTheTable)
{
    // The unknown numbers sit at the edges of the known ranges and in the gap at 109; 0 is the
    // result for them.
    const std::pair<int, KeyCode> cases[] = {
        {1, KEY_F1},
        {4, KEY_F4},
        {10, KEY_F10},
        {11, KEY_F11},
        {12, KEY_F12},
        {100, KEY_LEFT},
        {101, KEY_UP},
        {102, KEY_RIGHT},
        {103, KEY_DOWN},
        {104, KEY_PAGE_UP},
        {105, KEY_PAGE_DOWN},
        {106, KEY_HOME},
        {107, KEY_END},
        {108, KEY_INSERT},
        {110, KEY_CENTRE},
        {111, KEY_DELETE},
        {112, KEY_LEFT_SHIFT},
        {113, KEY_RIGHT_SHIFT},
        {114, KEY_LEFT_CTRL},
        {115, KEY_RIGHT_CTRL},
        {116, KEY_LEFT_ALT},
        {117, KEY_RIGHT_ALT},
        // Unknown keys are ignored.
        {0, 0},
        {13, 0},
        {99, 0},
        {109, 0},
        {118, 0},
        {-1, 0},
        {1 << 20, 0},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(translate_special_key(key), expected) << "special key " << key;
}
