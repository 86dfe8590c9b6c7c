// runtime/input/physical_keys.h
// What each physical key of the keyboard sent with its last press, so that its release sends
// the same code even when a modifier was let go first (Break pressed, Pause released). A key
// whose meaning changes while it is held lets go of the old code before it sends the new one:
// Shift pressed while "a" repeats makes the repeats "A", Num Lock toggled while a keypad key
// repeats turns its digit into a cursor key, and the key-down table must not keep the old one.
// WindowThread only.
#pragma once

#include "runtime/input/keyboard.h"

#include <array>

// Physical keys are numbered as the window system numbers them, below PHYSICAL_KEY_COUNT.
constexpr unsigned PHYSICAL_KEY_COUNT = 256;

struct PhysicalKeys {
    std::array<KeyCode, PHYSICAL_KEY_COUNT> sent{};  // 0: not held, or not one of ours
};

// A press (or a repeat) of `key` that means `code` now (0: nothing of ours).
void physical_key_down(PhysicalKeys& keys, unsigned key, KeyCode code);
// The release of `key`; `code` is what the key would mean now, used only for a key whose press
// was never seen (held since before the window existed).
void physical_key_up(PhysicalKeys& keys, unsigned key, KeyCode code);
// Whether the key is held as far as presses and releases tell.
bool physical_key_held(const PhysicalKeys& keys, unsigned key);
