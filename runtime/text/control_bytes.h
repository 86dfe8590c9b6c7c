// runtime/text/control_bytes.h
// The byte values that text output treats as commands rather than glyphs, and that the line
// editor reads as editing keys. Plain constants; any thread.
#pragma once

#include <cstdint>

constexpr uint8_t CONTROL_BELL = 7;       // output: a pause; editor: the same, nothing is added
constexpr uint8_t CONTROL_BACKSPACE = 8;  // editor only: takes the last byte back
constexpr uint8_t CONTROL_TAB = 9;        // spaces to the next column 8k + 1
constexpr uint8_t CONTROL_LINE_FEED = 10;
constexpr uint8_t CONTROL_HOME = 11;       // cursor to column 1 of the text view's top row
constexpr uint8_t CONTROL_FORM_FEED = 12;  // clears the page
constexpr uint8_t CONTROL_RETURN = 13;     // output: a line end; editor: Enter, the line is done
constexpr uint8_t CONTROL_CURSOR_RIGHT = 28;
constexpr uint8_t CONTROL_CURSOR_LEFT = 29;
constexpr uint8_t CONTROL_CURSOR_UP = 30;
constexpr uint8_t CONTROL_CURSOR_DOWN = 31;
