/*
 * Turns toolkit key numbers into KeyCodes without keeping any state: character bytes go through
 * one function and special keys through the other, and both can yield KEY_DELETE.
 */
#include "runtime/input/toolkit_keys.h"

#include "runtime/input/key_codes.h"

KeyCode translate_toolkit_key(unsigned char key, bool ctrl, bool shift)
{
    KeyCode code = key;
    if (ctrl) {
        // Tested before the letter range, which also holds 10 and would turn it into 106, "j".
        // Otherwise byte 1 becomes 97, "a", or 65, "A", with Shift.
        if (code == KEY_LINE_FEED)
            code = KEY_ENTER;
        else if (code >= 1 && code <= 26)
            code += shift ? 64 : 96;
    }
    return code == KEY_DEL_CHARACTER ? KEY_DELETE : code;
}

KeyCode translate_special_key(int key)
{
    // F1 to F10 lie 256 apart, so key 3 gives KEY_F1 + 512. F11 and F12 have cases of their own
    // below, outside this arithmetic.
    if (key >= TOOLKIT_KEY_F1 && key <= 10) return KEY_F1 + ((key - TOOLKIT_KEY_F1) << 8);
    switch (key) {
    case 11:
        return KEY_F11;
    case TOOLKIT_KEY_F12:
        return KEY_F12;
    case TOOLKIT_KEY_LEFT:
        return KEY_LEFT;
    case TOOLKIT_KEY_UP:
        return KEY_UP;
    case TOOLKIT_KEY_RIGHT:
        return KEY_RIGHT;
    case TOOLKIT_KEY_DOWN:
        return KEY_DOWN;
    case TOOLKIT_KEY_PAGE_UP:
        return KEY_PAGE_UP;
    case TOOLKIT_KEY_PAGE_DOWN:
        return KEY_PAGE_DOWN;
    case TOOLKIT_KEY_HOME:
        return KEY_HOME;
    case TOOLKIT_KEY_END:
        return KEY_END;
    case TOOLKIT_KEY_INSERT:
        return KEY_INSERT;
    // On X11 the keypad's Delete and centre keys (Num Lock off) type no character, so the
    // toolkit reports them as special keys; without these two rows they would do nothing.
    case TOOLKIT_KEY_BEGIN:
        return KEY_CENTRE;
    case TOOLKIT_KEY_DELETE:
        return KEY_DELETE;
    case TOOLKIT_KEY_SHIFT_L:
        return KEY_LEFT_SHIFT;
    case TOOLKIT_KEY_SHIFT_R:
        return KEY_RIGHT_SHIFT;
    case TOOLKIT_KEY_CTRL_L:
        return KEY_LEFT_CTRL;
    case TOOLKIT_KEY_CTRL_R:
        return KEY_RIGHT_CTRL;
    case TOOLKIT_KEY_ALT_L:
        return KEY_LEFT_ALT;
    case TOOLKIT_KEY_ALT_R:
        return KEY_RIGHT_ALT;
    default:
        return 0;
    }
}
