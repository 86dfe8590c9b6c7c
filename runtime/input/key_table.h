// runtime/input/key_table.h
// The key translation table: what a KeyCode puts into the KeyBuffer under each modifier, as the
// PC BIOS of a US keyboard (scan code set 1) would. Constant data, read from any thread.
#pragma once

#include "runtime/input/key_buffer.h"
#include "runtime/input/keyboard.h"

#include <array>
#include <cstdint>
#include <optional>

// Row index: the character for keys 0 to 255, 256 + scan code for extended keys, 512 to 527
// for the sixteen keypad keys (keypad 0 to 9, ".", "/", "*", "-", "+", Enter).
constexpr int KEY_TABLE_ROWS = 528;
constexpr int KEY_TABLE_EXTENDED_FIRST = 256;
constexpr int KEY_TABLE_KEYPAD_FIRST = 512;

// Columns of a row. The four keypad columns hold what a keypad key gives with Num Lock on;
// only the keypad digits and "." differ there from the first four.
enum KeyColumn : int {
    KEY_COLUMN_NONE = 0,
    KEY_COLUMN_SHIFT = 1,
    KEY_COLUMN_CTRL = 2,
    KEY_COLUMN_ALT = 3,
    KEY_COLUMN_KEYPAD_CHARACTER = 4,
    KEY_COLUMN_KEYPAD_CTRL = 5,
    KEY_COLUMN_KEYPAD_ALT = 6,
    KEY_COLUMN_KEYPAD_SHIFT = 7,
    KEY_COLUMN_COUNT = 8,
};

// A column value of 0 means the combination gives no key; 256 or more is an extended key
// (scan x 256, stored as (0, scan)); anything else is a character, stored with the row's scan.
struct KeyTranslationRow {
    KeyCode base_key;  // the KeyCode that selects this row
    uint8_t scan;      // PC scan code of the physical key; 0: the row is untranslated
    std::array<uint16_t, KEY_COLUMN_COUNT> columns;
};

extern const std::array<KeyTranslationRow, KEY_TABLE_ROWS> key_translation_table;

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The row of a key, or -1 for codes that never reach the buffer (modifiers, locks, states).
// The keypad keys with Num Lock off (200000 to 200010) share the rows of their physical keys.
int key_table_row_index(KeyCode key);

// What a key press stores in the KeyBuffer under the given modifiers; nothing for keys
// without a row and for combinations the table leaves empty.
std::optional<KeyBufferEntry> key_buffer_entry_for(KeyCode key, KeyModifiers modifiers);
