// runtime/platform/tracked_keys_x11.h
// The tracked keys (platform.h) as the X keyboard names them, for the Linux platform and the
// Linux window layer, which both read a map of the keys held down.
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

struct _XDisplay;

namespace platform {

// The X key symbol of each tracked key, in TrackedKey order.
constexpr uint32_t TRACKED_KEY_SYMBOLS[TRACKED_KEY_COUNT] = {
    0xFF14,  // Scroll_Lock
    0xFFE1,  // Shift_L
    0xFFE2,  // Shift_R
    0xFFE3,  // Control_L
    0xFFE4,  // Control_R
    0xFFE9,  // Alt_L
    0xFFEA,  // Alt_R
};

// Which tracked keys `map` (an XQueryKeymap answer) shows held, by the display's keymap.
HeldKeys held_keys_in_map(_XDisplay* display, const char (&map)[32]);

}  // namespace platform
