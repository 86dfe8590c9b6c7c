// runtime/input/key_symbols.h
// What a key event of the X keyboard means as a KeyCode. Pure: the window layer reads the
// symbols off the X event (runtime/window/x11_keys.cpp) and this file decides, so every row
// of the key table can be checked without a display. The symbol numbers are the X protocol's
// own, repeated here so that no X11 header is needed.
#pragma once

#include "runtime/input/keyboard.h"

#include <cstdint>

// The X key symbols the keyboard layer knows by name.
namespace key_symbol {
constexpr uint32_t ISO_LEVEL3_SHIFT = 0xFE03;  // AltGr
constexpr uint32_t ISO_LEFT_TAB = 0xFE20;      // Shift+Tab
constexpr uint32_t BACKSPACE = 0xFF08;
constexpr uint32_t TAB = 0xFF09;
constexpr uint32_t LINE_FEED = 0xFF0A;
constexpr uint32_t RETURN = 0xFF0D;
constexpr uint32_t PAUSE = 0xFF13;
constexpr uint32_t SCROLL_LOCK = 0xFF14;
constexpr uint32_t ESCAPE = 0xFF1B;
constexpr uint32_t HOME = 0xFF50;  // Home, Left, Up, Right, Down, Page Up, Page Down, End
constexpr uint32_t END = 0xFF57;
constexpr uint32_t BEGIN = 0xFF58;
constexpr uint32_t INSERT = 0xFF63;
constexpr uint32_t BREAK = 0xFF6B;
constexpr uint32_t NUM_LOCK = 0xFF7F;
constexpr uint32_t KP_ENTER = 0xFF8D;
constexpr uint32_t KP_MULTIPLY = 0xFFAA;
constexpr uint32_t KP_ADD = 0xFFAB;
constexpr uint32_t KP_SEPARATOR = 0xFFAC;
constexpr uint32_t KP_SUBTRACT = 0xFFAD;
constexpr uint32_t KP_DECIMAL = 0xFFAE;
constexpr uint32_t KP_DIVIDE = 0xFFAF;
constexpr uint32_t KP_0 = 0xFFB0;  // KP_0 to KP_9 are consecutive
constexpr uint32_t KP_9 = 0xFFB9;
constexpr uint32_t F1 = 0xFFBE;  // F1 to F12 are consecutive
constexpr uint32_t F12 = 0xFFC9;
constexpr uint32_t SHIFT_L = 0xFFE1;
constexpr uint32_t SHIFT_R = 0xFFE2;
constexpr uint32_t CONTROL_L = 0xFFE3;
constexpr uint32_t CONTROL_R = 0xFFE4;
constexpr uint32_t CAPS_LOCK = 0xFFE5;
constexpr uint32_t META_L = 0xFFE7;
constexpr uint32_t META_R = 0xFFE8;
constexpr uint32_t ALT_L = 0xFFE9;
constexpr uint32_t ALT_R = 0xFFEA;
constexpr uint32_t DELETE = 0xFFFF;
}  // namespace key_symbol

// One key event as the X keyboard describes it.
struct KeySymbols {
    // The key's first symbol, which names the physical key whatever the modifiers
    // (Shift_L stays Shift_L even when Shift+Alt would read it as Meta).
    uint32_t base = 0;
    // The symbol under the event's Shift, Caps Lock, third-level and group state with Ctrl
    // left out: Ctrl+A reads as "a", Ctrl+Return as Return. The Ctrl column of the key table
    // applies Ctrl afterwards.
    uint32_t shifted = 0;
    // The symbol the key gives with Num Lock on and nothing else: tells the keypad keys apart
    // (KP_0 to KP_9, KP_Decimal, the operators, KP_Enter) whatever the lock state.
    uint32_t keypad = 0;
    bool num_lock = false;  // Num Lock is on for this event
    bool ctrl = false;      // a Ctrl key is held for this event
    // The Unicode character the layout (or a dead key before it) typed; 0: none, or read it
    // from `shifted` when that is a character symbol.
    uint32_t character = 0;
    // The symbol of the same physical key on the US layout without Shift (0: unknown, use
    // `shifted`). With Ctrl or Alt the key table answers for the physical key, as a PC BIOS
    // does whatever layout is loaded: Alt+Z on a German keyboard is the key where the US
    // layout has Y.
    uint32_t physical = 0;
    bool alt = false;  // an Alt key (not the third-level shift) is held for this event
};

// The Unicode character of a character symbol (Latin-1 symbols are their own code points,
// others carry theirs above 0x1000000), or 0 for symbols that type no character.
uint32_t character_of_symbol(uint32_t symbol);

// The KeyCode the keyboard layer receives for a key press, or 0 for keys it does not handle.
// A typed character becomes its code page 437 byte, and gives 0 when that has no glyph for it.
// The third-level and group shifts (AltGr) give 0: they choose characters, they are no Alt.
// Caps Lock and Num Lock give 0: their states reach the key-down table through the lock-key
// mirror. Scroll Lock is a key of its own as well (Ctrl+Scroll Lock is Break).
// A release must send the code its press sent, so the caller remembers it per physical key.
KeyCode key_code_for_symbols(const KeySymbols& symbols);
