// runtime/text/line_input.h
// Line input: the user types one line at the text cursor of the write_image and its
// comma-separated fields go to a list of variables. Every keystroke is checked at once, so an
// invalid line can never be completed. ProgramThread only; sleeps until a key arrives, the program
// ends or the cursor's next blink is due.
#pragma once

#include <cstdint>

// Type word: bits 0-8 the size in bits (integers 8, 16, 32, 64; floating point 32, 64, 256 for
// extended precision; 0 for strings), then these flags.
constexpr uint32_t INPUT_SIZE_MASK = 0x1FF;
constexpr uint32_t INPUT_WHOLE_LINE = 1u << 9;  // on a string in entry 1: no splitting, no quotes
constexpr uint32_t INPUT_UNSIGNED = 1u << 28;
constexpr uint32_t INPUT_FLOAT = 1u << 29;
constexpr uint32_t INPUT_STRING = 1u << 30;

constexpr int INPUT_MAX_TARGETS = 256;
constexpr uint32_t INPUT_MAX_LINE_BYTES = 255;

struct InputTarget {
    uint32_t type_word;
    void* storage;          // ByteString* for strings; else the variable (int8_t ... long double)
    uint32_t fixed_length;  // strings: bytes of a fixed-length string, 0 = variable length
};

// Edits one line and assigns its fields to targets[0 .. count-1]; ends the line after Enter
// when end_line is non-zero. Returns early, leaving things as they are, when the program is
// asked to end. A count outside 1..256, a null storage or an unknown type word raises error 5.
void read_input(const InputTarget* targets, int count, int end_line);
