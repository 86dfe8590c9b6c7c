#include "runtime/browser/dom_keys.h"

#include "runtime/input/physical_keys.h"

#include <cstdint>
#include <iterator>
#include <utility>

namespace {

using namespace key_symbol;

constexpr uint32_t LEFT = HOME + 1;
constexpr uint32_t UP = HOME + 2;
constexpr uint32_t RIGHT = HOME + 3;
constexpr uint32_t DOWN = HOME + 4;
constexpr uint32_t PAGE_UP = HOME + 5;
constexpr uint32_t PAGE_DOWN = HOME + 6;

// clang-format off
// The physical keys, named by KeyboardEvent.code: the symbol the US layout gives the key
// without Shift, and for a keypad key the symbol it gives with Num Lock on. A key's number is
// its row here plus one.
struct DomKeyRow {
    std::string_view code;
    uint32_t us_symbol;
    uint32_t keypad;
};
constexpr DomKeyRow DOM_KEYS[] = {
    // code              US layout      keypad
    {"Escape",           ESCAPE,        0},
    {"Digit1",           '1',           0}, {"Digit2", '2', 0}, {"Digit3", '3', 0},
    {"Digit4",           '4',           0}, {"Digit5", '5', 0}, {"Digit6", '6', 0},
    {"Digit7",           '7',           0}, {"Digit8", '8', 0}, {"Digit9", '9', 0},
    {"Digit0",           '0',           0},
    {"Minus",            '-',           0},
    {"Equal",            '=',           0},
    {"Backspace",        BACKSPACE,     0},
    {"Tab",              TAB,           0},
    {"KeyQ", 'q', 0}, {"KeyW", 'w', 0}, {"KeyE", 'e', 0}, {"KeyR", 'r', 0}, {"KeyT", 't', 0},
    {"KeyY", 'y', 0}, {"KeyU", 'u', 0}, {"KeyI", 'i', 0}, {"KeyO", 'o', 0}, {"KeyP", 'p', 0},
    {"BracketLeft",      '[',           0},
    {"BracketRight",     ']',           0},
    {"Enter",            RETURN,        0},
    {"ControlLeft",      CONTROL_L,     0},
    {"KeyA", 'a', 0}, {"KeyS", 's', 0}, {"KeyD", 'd', 0}, {"KeyF", 'f', 0}, {"KeyG", 'g', 0},
    {"KeyH", 'h', 0}, {"KeyJ", 'j', 0}, {"KeyK", 'k', 0}, {"KeyL", 'l', 0},
    {"Semicolon",        ';',           0},
    {"Quote",            '\'',          0},
    {"Backquote",        '`',           0},
    {"ShiftLeft",        SHIFT_L,       0},
    {"Backslash",        '\\',          0},
    {"KeyZ", 'z', 0}, {"KeyX", 'x', 0}, {"KeyC", 'c', 0}, {"KeyV", 'v', 0}, {"KeyB", 'b', 0},
    {"KeyN", 'n', 0}, {"KeyM", 'm', 0},
    {"Comma",            ',',           0},
    {"Period",           '.',           0},
    {"Slash",            '/',           0},
    {"ShiftRight",       SHIFT_R,       0},
    {"NumpadMultiply",   KP_MULTIPLY,   KP_MULTIPLY},
    {"AltLeft",          ALT_L,         0},
    {"Space",            ' ',           0},
    {"CapsLock",         CAPS_LOCK,     0},
    {"F1", F1, 0}, {"F2", F1 + 1, 0}, {"F3", F1 + 2, 0}, {"F4", F1 + 3, 0}, {"F5", F1 + 4, 0},
    {"F6", F1 + 5, 0}, {"F7", F1 + 6, 0}, {"F8", F1 + 7, 0}, {"F9", F1 + 8, 0},
    {"F10", F1 + 9, 0}, {"F11", F1 + 10, 0}, {"F12", F12, 0},
    {"NumLock",          NUM_LOCK,      0},
    {"ScrollLock",       SCROLL_LOCK,   0},
    {"Numpad7",          HOME,          KP_0 + 7},
    {"Numpad8",          UP,            KP_0 + 8},
    {"Numpad9",          PAGE_UP,       KP_0 + 9},
    {"NumpadSubtract",   KP_SUBTRACT,   KP_SUBTRACT},
    {"Numpad4",          LEFT,          KP_0 + 4},
    {"Numpad5",          BEGIN,         KP_0 + 5},
    {"Numpad6",          RIGHT,         KP_0 + 6},
    {"NumpadAdd",        KP_ADD,        KP_ADD},
    {"Numpad1",          END,           KP_0 + 1},
    {"Numpad2",          DOWN,          KP_0 + 2},
    {"Numpad3",          PAGE_DOWN,     KP_0 + 3},
    {"Numpad0",          INSERT,        KP_0},
    {"NumpadDecimal",    DELETE,        KP_DECIMAL},
    {"NumpadComma",      KP_SEPARATOR,  KP_SEPARATOR},
    {"IntlBackslash",    '<',           0},  // the key beside left Shift on ISO keyboards
    {"NumpadEnter",      KP_ENTER,      KP_ENTER},
    {"ControlRight",     CONTROL_R,     0},
    {"NumpadDivide",     KP_DIVIDE,     KP_DIVIDE},
    {"AltRight",         ALT_R,         0},
    {"Pause",            PAUSE,         0},
    {"Home",             HOME,          0},
    {"ArrowUp",          UP,            0},
    {"PageUp",           PAGE_UP,       0},
    {"ArrowLeft",        LEFT,          0},
    {"ArrowRight",       RIGHT,         0},
    {"End",              END,           0},
    {"ArrowDown",        DOWN,          0},
    {"PageDown",         PAGE_DOWN,     0},
    {"Insert",           INSERT,        0},
    {"Delete",           DELETE,        0},
    // What a device's on-screen keyboard types that no key of the US layout types.
    {"Unidentified",     0,             0},
};

// KeyboardEvent.key values that name a key instead of typing a character.
struct NamedKey {
    std::string_view key;
    uint32_t symbol;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"Backspace", BACKSPACE}, {"Tab", TAB},           {"Enter", RETURN},
    {"Escape", ESCAPE},       {"Home", HOME},         {"ArrowLeft", LEFT},
    {"ArrowUp", UP},          {"ArrowRight", RIGHT},  {"ArrowDown", DOWN},
    {"PageUp", PAGE_UP},      {"PageDown", PAGE_DOWN}, {"End", END},
    {"Clear", BEGIN},         {"Insert", INSERT},     {"Delete", DELETE},
    {"Pause", PAUSE},         {"ScrollLock", SCROLL_LOCK}, {"NumLock", NUM_LOCK},
    {"CapsLock", CAPS_LOCK},  {"Shift", SHIFT_L},     {"Control", CONTROL_L},
    {"Alt", ALT_L},           {"AltGraph", ISO_LEVEL3_SHIFT},
    {"F1", F1},      {"F2", F1 + 1},  {"F3", F1 + 2},  {"F4", F1 + 3},  {"F5", F1 + 4},
    {"F6", F1 + 5},  {"F7", F1 + 6},  {"F8", F1 + 7},  {"F9", F1 + 8},  {"F10", F1 + 9},
    {"F11", F1 + 10}, {"F12", F12},
};
// The US layout's characters with Shift, each beside the key's character without it.
constexpr std::string_view US_SHIFTED = "~`!1@2#3$4%5^6&7*8(9)0_-+={[}]|\\:;\"'<,>.?/";
// clang-format on

static_assert(std::size(DOM_KEYS) < PHYSICAL_KEY_COUNT);

const DomKeyRow* row_of(std::string_view code)
{
    for (const DomKeyRow& row : DOM_KEYS)
        if (row.code == code) return &row;
    return nullptr;
}

// The character that starts `text` (UTF-8) and its length in bytes; the character is 0 when
// the text starts with a byte that begins no character or with a broken sequence (length 1).
std::pair<uint32_t, size_t> first_character(std::string_view text)
{
    if (text.empty()) return {0, 0};
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    size_t length = 1;
    uint32_t character = lead;
    if (lead >= 0xF8) {
        return {0, 1};
    } else if (lead >= 0xF0) {
        length = 4;
        character = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        character = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0x80) {
        return {0, 1};  // not the first byte of a character
    }
    if (text.size() < length) return {0, 1};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 1};
        character = (character << 6) | (byte(i) & 0x3F);
    }
    return {character, length};
}

// The one Unicode character a key value stands for, or 0: a name ("Enter", "Dead") or
// several characters.
uint32_t single_character(std::string_view key)
{
    const auto [character, length] = first_character(key);
    return length == key.size() ? character : 0;
}

// The US layout's key that types `character`, with or without Shift; nullptr for none.
const DomKeyRow* us_key_typing(uint32_t character)
{
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    for (size_t i = 0; i + 1 < US_SHIFTED.size(); i += 2)
        if (static_cast<uint32_t>(US_SHIFTED[i]) == character) {
            character = static_cast<uint8_t>(US_SHIFTED[i + 1]);
            break;
        }
    if (character < 0x20 || character > 0x7E) return nullptr;
    for (const DomKeyRow& row : DOM_KEYS)
        if (row.keypad == 0 && row.us_symbol == character) return &row;
    return nullptr;
}

// A character as the X symbol for it: Latin-1 is its own number, the rest carries the
// Unicode marker.
uint32_t symbol_of_character(uint32_t character)
{
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF))
        return character;
    if (character >= 0x100 && character <= 0x10FFFF) return 0x1000000 + character;
    return 0;
}

uint32_t symbol_of_key(std::string_view key)
{
    for (const NamedKey& named : NAMED_KEYS)
        if (named.key == key) return named.symbol;
    return symbol_of_character(single_character(key));
}

}  // namespace

unsigned dom_physical_key(std::string_view code)
{
    const DomKeyRow* row = row_of(code);
    return row == nullptr ? 0 : static_cast<unsigned>(row - DOM_KEYS) + 1;
}

KeySymbols dom_key_symbols(const DomKeyEvent& event)
{
    KeySymbols symbols;
    const DomKeyRow* row = row_of(event.code);
    symbols.shifted = symbol_of_key(event.key);
    // The physical key decides the modifiers, Pause and Scroll Lock; AltGr is the right Alt
    // of a layout that makes it choose characters, and then it is no Alt.
    symbols.base = row != nullptr ? row->us_symbol : symbols.shifted;
    if (symbols.shifted == ISO_LEVEL3_SHIFT) symbols.base = ISO_LEVEL3_SHIFT;
    symbols.keypad = row != nullptr ? row->keypad : 0;
    symbols.num_lock = event.num_lock;
    // With AltGr the browser may report Ctrl and Alt as well (it does on some systems): the
    // character the layout chose is what counts then.
    symbols.ctrl = event.ctrl && !event.alt_graph;
    symbols.alt = event.alt && !event.alt_graph;
    const uint32_t character = single_character(event.key);
    symbols.character = symbol_of_character(character) != 0 ? character : 0;
    symbols.physical = row != nullptr && row->keypad == 0 ? row->us_symbol : 0;
    return symbols;
}

KeyCode dom_key_code(const DomKeyEvent& event)
{
    return key_code_for_symbols(dom_key_symbols(event));
}

std::vector<DomTypedKey> dom_typed_keys(std::string_view text)
{
    std::vector<DomTypedKey> keys;
    uint32_t previous = 0;
    while (!text.empty()) {
        const auto [character, length] = first_character(text);
        const std::string_view bytes = text.substr(0, length);
        text.remove_prefix(length);
        const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
        if (character == '\r' || (character == '\n' && previous != '\r'))
            keys.push_back({"Enter", "Enter"});  // "\r\n" is one line break
        else if (!control) {
            const DomKeyRow* row = us_key_typing(character);
            keys.push_back({row != nullptr ? row->code : "Unidentified", std::string(bytes)});
        }
        previous = character;
    }
    return keys;
}
