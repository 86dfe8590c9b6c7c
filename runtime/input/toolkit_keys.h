// runtime/input/toolkit_keys.h
// Translation of the window toolkit's key reports into KeyCodes. Pure functions: the toolkit
// callbacks (runtime/window/key_callbacks.cpp, WindowThread) read the modifiers and forward.
#pragma once

#include "runtime/input/keyboard.h"

// Toolkit special-key numbers (the toolkit's own constants, repeated so that this file needs
// no toolkit header).
constexpr int TOOLKIT_KEY_F1 = 1;  // F1 to F12 are 1 to 12
constexpr int TOOLKIT_KEY_F12 = 12;
constexpr int TOOLKIT_KEY_LEFT = 100;
constexpr int TOOLKIT_KEY_UP = 101;
constexpr int TOOLKIT_KEY_RIGHT = 102;
constexpr int TOOLKIT_KEY_DOWN = 103;
constexpr int TOOLKIT_KEY_PAGE_UP = 104;
constexpr int TOOLKIT_KEY_PAGE_DOWN = 105;
constexpr int TOOLKIT_KEY_HOME = 106;
constexpr int TOOLKIT_KEY_END = 107;
constexpr int TOOLKIT_KEY_INSERT = 108;
constexpr int TOOLKIT_KEY_BEGIN = 110;
constexpr int TOOLKIT_KEY_DELETE = 111;
constexpr int TOOLKIT_KEY_SHIFT_L = 112;
constexpr int TOOLKIT_KEY_SHIFT_R = 113;
constexpr int TOOLKIT_KEY_CTRL_L = 114;
constexpr int TOOLKIT_KEY_CTRL_R = 115;
constexpr int TOOLKIT_KEY_ALT_L = 116;
constexpr int TOOLKIT_KEY_ALT_R = 117;

// A key byte from the toolkit's character callback. With Ctrl held the toolkit reports control
// characters; they are turned back into their letters (upper case with Shift), and Ctrl+10
// into 13. Byte 127 is the Delete key. Every byte gives a code.
KeyCode translate_toolkit_key(unsigned char key, bool ctrl, bool shift);

// A toolkit special key, or 0 for keys the keyboard layer does not know.
KeyCode translate_special_key(int key);
