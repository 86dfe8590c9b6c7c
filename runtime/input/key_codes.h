// runtime/input/key_codes.h
// KeyCode values. 1 to 255 are characters, scan x 256 are extended keys (the PC scan code in
// the high byte), 100000 and up are keys without a character of their own, 200000 and up are
// states and the keypad keys as they read with Num Lock off. Shared by every thread.
#pragma once

#include "runtime/input/keyboard.h"

// Character keys the keyboard layer treats specially.
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_LINE_FEED = 10;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESCAPE = 27;
constexpr KeyCode KEY_DEL_CHARACTER = 127;  // what some toolkits send for Delete

// Extended keys: scan code x 256.
constexpr KeyCode KEY_F1 = 0x3B00;  // F1 to F10 are 0x3B00 to 0x4400
constexpr KeyCode KEY_F4 = 0x3E00;
constexpr KeyCode KEY_F10 = 0x4400;
constexpr KeyCode KEY_F11 = 0x8500;
constexpr KeyCode KEY_F12 = 0x8600;
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_PAGE_UP = 0x4900;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_CENTRE = 0x4C00;  // keypad 5 with Num Lock off
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_PAGE_DOWN = 0x5100;
constexpr KeyCode KEY_INSERT = 0x5200;
constexpr KeyCode KEY_DELETE = 0x5300;

// Keys without a character.
constexpr KeyCode KEY_PAUSE = 100019;
constexpr KeyCode KEY_KEYPAD_0 = 100256;  // keypad 0 to 9 are 100256 to 100265
constexpr KeyCode KEY_KEYPAD_9 = 100265;
constexpr KeyCode KEY_KEYPAD_POINT = 100266;
constexpr KeyCode KEY_KEYPAD_DIVIDE = 100267;
constexpr KeyCode KEY_KEYPAD_MULTIPLY = 100268;
constexpr KeyCode KEY_KEYPAD_MINUS = 100269;
constexpr KeyCode KEY_KEYPAD_PLUS = 100270;
constexpr KeyCode KEY_KEYPAD_ENTER = 100271;
constexpr KeyCode KEY_BREAK_ALTERNATIVE = 100296;  // counts as Break together with Ctrl
constexpr KeyCode KEY_NUM_LOCK = 100300;
constexpr KeyCode KEY_CAPS_LOCK = 100301;
constexpr KeyCode KEY_SCROLL_LOCK = 100302;
constexpr KeyCode KEY_RIGHT_SHIFT = 100303;
constexpr KeyCode KEY_LEFT_SHIFT = 100304;
constexpr KeyCode KEY_RIGHT_CTRL = 100305;
constexpr KeyCode KEY_LEFT_CTRL = 100306;
constexpr KeyCode KEY_RIGHT_ALT = 100307;
constexpr KeyCode KEY_LEFT_ALT = 100308;
constexpr KeyCode KEY_BREAK = 100318;

// The tracked keys of platform.h by KeyCode, in the same order (platform::TrackedKey).
constexpr KeyCode TRACKED_KEY_CODES[platform::TRACKED_KEY_COUNT] = {
    KEY_SCROLL_LOCK, KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL,
    KEY_RIGHT_CTRL,  KEY_LEFT_ALT,   KEY_RIGHT_ALT,
};

// The keypad keys with Num Lock off, in the order of the digits they carry: Insert (0), End (1),
// Down (2), Page Down (3), Left (4), centre (5), Right (6), Home (7), Up (8), Page Up (9), then
// Delete (the point key).
constexpr KeyCode KEY_KEYPAD_INSERT = 200000;
constexpr KeyCode KEY_KEYPAD_DELETE = 200010;

// States kept in the key-down table.
constexpr KeyCode KEY_SCROLL_LOCK_ON = 200011;
constexpr KeyCode KEY_INSERT_MODE = 200012;
constexpr KeyCode KEY_ZERO = 200013;  // stands for a key value of 0
