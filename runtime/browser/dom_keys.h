// runtime/browser/dom_keys.h
// What a keyboard event of a web page means as a KeyCode. Pure: the page's key listeners
// (browser_keys.cpp) hand over the event's fields and this file decides, through the same
// rules as the desktop's X keyboard (runtime/input/key_symbols.h), so every key can be checked
// without a browser. KeyboardEvent.code names the physical key, which gives the scan code (the
// US layout's key there, as a PC BIOS answers whatever layout is loaded); KeyboardEvent.key is
// what the browser's layout composed, which gives the character through the code page 437
// table.
#pragma once

#include "runtime/input/key_symbols.h"
#include "runtime/platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

// The tracked keys by their KeyboardEvent.code, in the order of platform::TrackedKey: the
// page's events tell the platform which of them are held.
constexpr std::string_view TRACKED_KEY_CODES_DOM[platform::TRACKED_KEY_COUNT] = {
    "ScrollLock", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
};

struct DomKeyEvent {
    std::string_view code;   // KeyboardEvent.code: "KeyA", "Digit1", "Numpad7", "ShiftLeft"
    std::string_view key;    // KeyboardEvent.key: "a", "ö", "Enter", "ArrowUp", "Dead"
    bool ctrl = false;       // ctrlKey
    bool alt = false;        // altKey
    bool alt_graph = false;  // getModifierState("AltGraph"): AltGr, which chooses characters
    bool num_lock = false;   // getModifierState("NumLock")
};

// The physical key's number, 1 to below PHYSICAL_KEY_COUNT (runtime/input/physical_keys.h);
// 0 for a key this table does not know.
unsigned dom_physical_key(std::string_view code);

// The symbols the X keyboard would have reported for the same key and modifiers.
KeySymbols dom_key_symbols(const DomKeyEvent& event);

// The KeyCode for process_key_down, or 0 for a key that gives none (a dead key waiting for
// the next one, a lone AltGr, Caps Lock, keys the runtime does not know).
KeyCode dom_key_code(const DomKeyEvent& event);

// One key a device's on-screen keyboard typed: its KeyboardEvent.code and .key.
struct DomTypedKey {
    std::string_view code;
    std::string key;
};

// The keys that type `text` (UTF-8, as an input event's data carries it), one per character:
// the US layout's key for it, with or without Shift (the scan code a PC keyboard would send),
// else "Unidentified", a key of its own (an on-screen keyboard's "ö" sits on no physical
// key). A line break is Enter; other control characters and bytes that are no UTF-8 type
// nothing.
std::vector<DomTypedKey> dom_typed_keys(std::string_view text);
