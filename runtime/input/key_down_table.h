// runtime/input/key_down_table.h
// The KeyDownTable: the keys held down, in the order they went down, without duplicates, plus
// the states kept as pseudo-keys (Scroll Lock on, insert mode). The WindowThread changes it on
// key events, the MainLoopThread on lock-key changes; one mutex guards every access.
#pragma once

#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"

#include <cstdint>
#include <mutex>
#include <vector>

struct KeyDownTable {
    std::mutex mutex;
    std::vector<KeyCode> keys;  // only grows in capacity; removal keeps the order of the rest
    // Counts every change. A thread that compares the table with a reading of the keyboard
    // takes the count before the reading and changes nothing if a key event came in between.
    uint64_t changes = 0;
};

// Which of Shift, Ctrl and Alt (either side) are down, read under one lock.
KeyModifiers key_modifiers_down();

// Adds the key when absent, removes it when present; returns whether it is now in the table.
bool key_down_table_toggle(KeyCode key);

// A removal that happens only while the change count is still `seen`.
bool key_down_table_remove_if_unchanged(KeyCode key, uint64_t seen);

// The keypad key that counts as the same key for is_key_down, or 0 when there is none.
KeyCode keypad_alias(KeyCode key);
