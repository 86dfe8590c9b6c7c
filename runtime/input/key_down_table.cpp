/*
 * Keeps the held keys in one small vector, searched from the front, and answers queries about it.
 * The public functions that touch the vector take its mutex themselves, so a caller must not
 * already hold it. Each change also moves a count, so a caller can note the count, sample the
 * keyboard, then remove a key only if no event came in between. Queries for a single key also try
 * its keypad twin.
 */
#include "runtime/input/key_down_table.h"
#include "runtime/input/key_state.h"

#include "runtime/input/key_codes.h"

#include <algorithm>

namespace {

// The caller must hold down.mutex. It is not recursive, so locking here would break callers that
// already own it.
bool contains_locked(KeyCode key)
{
    const std::vector<KeyCode>& keys = key_state.down.keys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool key_down_table_contains(KeyCode key)
{
    std::lock_guard lock(key_state.down.mutex);
    return contains_locked(key);
}

void key_down_table_add(KeyCode key)
{
    std::lock_guard lock(key_state.down.mutex);
    // A press of a key already down counts too: it says the key is held now.
    ++key_state.down.changes;
    // Skipping a key already present keeps entries unique, so erasing the first match elsewhere is
    // enough.
    if (!contains_locked(key)) key_state.down.keys.push_back(key);
}

void key_down_table_remove(KeyCode key)
{
    std::lock_guard lock(key_state.down.mutex);
    std::vector<KeyCode>& keys = key_state.down.keys;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    // Counts even when the key was absent: the release still makes an earlier keyboard reading
    // stale.
    ++key_state.down.changes;
}

uint64_t key_down_table_changes()
{
    std::lock_guard lock(key_state.down.mutex);
    return key_state.down.changes;
}

// Comparing and erasing under one lock leaves no gap for a key event. With seen at 7, a removal
// leaves the count at 8, so a caller removing several keys must advance its own copy. A refusal
// leaves the count alone.
bool key_down_table_remove_if_unchanged(KeyCode key, uint64_t seen)
{
    std::lock_guard lock(key_state.down.mutex);
    if (key_state.down.changes != seen) return false;
    std::vector<KeyCode>& keys = key_state.down.keys;
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) return false;
    keys.erase(found);
    ++key_state.down.changes;
    return true;
}

bool key_down_table_toggle(KeyCode key)
{
    std::lock_guard lock(key_state.down.mutex);
    std::vector<KeyCode>& keys = key_state.down.keys;
    ++key_state.down.changes;
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found != keys.end()) {
        keys.erase(found);
        return false;
    }
    keys.push_back(key);
    return true;
}

KeyModifiers key_modifiers_down()
{
    std::lock_guard lock(key_state.down.mutex);
    return {contains_locked(KEY_LEFT_SHIFT) || contains_locked(KEY_RIGHT_SHIFT),
            contains_locked(KEY_LEFT_CTRL) || contains_locked(KEY_RIGHT_CTRL),
            contains_locked(KEY_LEFT_ALT) || contains_locked(KEY_RIGHT_ALT)};
}

KeyCode keypad_alias(KeyCode key)
{
    switch (key) {
    case KEY_ENTER:
        return KEY_KEYPAD_ENTER;
    case '*':
        return KEY_KEYPAD_MULTIPLY;
    case '+':
        return KEY_KEYPAD_PLUS;
    case '-':
        return KEY_KEYPAD_MINUS;
    case '.':
        return KEY_KEYPAD_POINT;
    case '/':
        return KEY_KEYPAD_DIVIDE;
    default:
        break;
    }
    // '7' gives 100256 + 7 = 100263.
    if (key >= '0' && key <= '9') return KEY_KEYPAD_0 + (key - '0');
    // Keypad codes lie above 0xFFFF and get no alias themselves. Left, 0x4B00, passes and shifts
    // down to 75, giving 200004.
    if (key < 256 || key > 0xFFFF) return 0;

    // Extended cursor keys and their keypad twins with Num Lock off. Scan 74 and 78 are the
    // keypad minus and plus, which have no such twin.
    switch (key >> 8) {
    case 82:
        return KEY_KEYPAD_INSERT;  // Insert
    case 79:
        return KEY_KEYPAD_INSERT + 1;  // End
    case 80:
        return KEY_KEYPAD_INSERT + 2;  // Down
    case 81:
        return KEY_KEYPAD_INSERT + 3;  // Page Down
    case 75:
        return KEY_KEYPAD_INSERT + 4;  // Left
    case 76:
        return KEY_KEYPAD_INSERT + 5;  // centre
    case 77:
        return KEY_KEYPAD_INSERT + 6;  // Right
    case 71:
        return KEY_KEYPAD_INSERT + 7;  // Home
    case 72:
        return KEY_KEYPAD_INSERT + 8;  // Up
    case 73:
        return KEY_KEYPAD_INSERT + 9;  // Page Up
    case 83:
        return KEY_KEYPAD_DELETE;  // Delete
    default:
        return 0;
    }
}

// The alias works one way: asking for '7' also finds keypad 7, but asking for keypad 7 does not
// find '7'.
int is_key_down(KeyCode key)
{
    if (key_down_table_contains(key)) return 1;
    const KeyCode alias = keypad_alias(key);
    return alias != 0 && key_down_table_contains(alias) ? 1 : 0;
}
