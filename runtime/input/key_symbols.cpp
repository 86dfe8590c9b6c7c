#include "runtime/input/key_symbols.h"

#include "runtime/base/code_page_437.h"
#include "runtime/input/key_codes.h"

namespace {

using namespace key_symbol;

// Keys known by the physical key alone: the modifiers, Pause and Scroll Lock. Alt reads as Meta
// with Shift held on many keymaps, and the right Alt may be the third-level shift.
KeyCode physical_key(const KeySymbols& s)
{
    switch (s.base) {
    case SHIFT_L:
        return KEY_LEFT_SHIFT;
    case SHIFT_R:
        return KEY_RIGHT_SHIFT;
    case CONTROL_L:
        return KEY_LEFT_CTRL;
    case CONTROL_R:
        return KEY_RIGHT_CTRL;
    case ALT_L:
    case META_L:
        return KEY_LEFT_ALT;
    case ALT_R:
    case META_R:
        return KEY_RIGHT_ALT;
    case PAUSE:  // Pause and Break share one key; it is Break while Ctrl is held
        return s.ctrl ? KEY_BREAK : KEY_PAUSE;
    case BREAK:
        return KEY_BREAK;
    case SCROLL_LOCK:  // with Ctrl it is Break; alone it toggles the Scroll Lock state
        return KEY_SCROLL_LOCK;
    default:
        return 0;
    }
}

// The keypad keys, told apart by their Num Lock symbol. The digits and the point read as
// their "Num Lock on" codes or as their cursor twins, as the lock stands for this event.
KeyCode keypad_key(const KeySymbols& s)
{
    if (s.keypad >= KP_0 && s.keypad <= KP_9) {
        const KeyCode digit = static_cast<KeyCode>(s.keypad - KP_0);
        return s.num_lock ? KEY_KEYPAD_0 + digit : KEY_KEYPAD_INSERT + digit;
    }
    switch (s.keypad) {
    case KP_DECIMAL:
    case KP_SEPARATOR:
        return s.num_lock ? KEY_KEYPAD_POINT : KEY_KEYPAD_DELETE;
    case KP_DIVIDE:
        return KEY_KEYPAD_DIVIDE;
    case KP_MULTIPLY:
        return KEY_KEYPAD_MULTIPLY;
    case KP_SUBTRACT:
        return KEY_KEYPAD_MINUS;
    case KP_ADD:
        return KEY_KEYPAD_PLUS;
    case KP_ENTER:
        return KEY_KEYPAD_ENTER;
    default:
        return 0;
    }
}

// The keys that type no character, by their symbol.
KeyCode named_key(uint32_t symbol)
{
    // Home, Left, Up, Right, Down, Page Up, Page Down, End in the order of their symbols.
    constexpr KeyCode CURSOR_KEYS[] = {KEY_HOME, KEY_LEFT,    KEY_UP,        KEY_RIGHT,
                                       KEY_DOWN, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_END};
    if (symbol >= HOME && symbol <= END) return CURSOR_KEYS[symbol - HOME];
    if (symbol >= F1 && symbol < F1 + 10) return KEY_F1 + static_cast<KeyCode>(symbol - F1) * 256;
    switch (symbol) {
    case F1 + 10:
        return KEY_F11;
    case F12:
        return KEY_F12;
    case BACKSPACE:
        return KEY_BACKSPACE;
    case TAB:
    case ISO_LEFT_TAB:
        return KEY_TAB;
    case LINE_FEED:
        return KEY_LINE_FEED;
    case RETURN:
        return KEY_ENTER;
    case ESCAPE:
        return KEY_ESCAPE;
    case BEGIN:
        return KEY_CENTRE;
    case INSERT:
        return KEY_INSERT;
    case DELETE:
        return KEY_DELETE;
    default:
        return 0;
    }
}

KeyCode character_key(uint32_t character)
{
    const int byte = code_page_437_byte(static_cast<char32_t>(character));
    return byte > 0 ? static_cast<KeyCode>(byte) : 0;
}

// A key by one symbol: named, or the character it types.
KeyCode symbol_key(uint32_t symbol)
{
    if (const KeyCode code = named_key(symbol); code != 0) return code;
    return character_key(character_of_symbol(symbol));
}

}  // namespace

uint32_t character_of_symbol(uint32_t symbol)
{
    if ((symbol >= 0x20 && symbol <= 0x7E) || (symbol >= 0xA0 && symbol <= 0xFF)) return symbol;
    if (symbol >= 0x1000100 && symbol <= 0x110FFFF) return symbol - 0x1000000;
    return 0;
}

KeyCode key_code_for_symbols(const KeySymbols& symbols)
{
    if (const KeyCode code = physical_key(symbols); code != 0) return code;
    if (const KeyCode code = keypad_key(symbols); code != 0) return code;
    if (symbols.ctrl || symbols.alt)
        return symbol_key(symbols.physical != 0 ? symbols.physical : symbols.shifted);
    if (const KeyCode code = named_key(symbols.shifted); code != 0) return code;
    if (symbols.character != 0) return character_key(symbols.character);
    return character_key(character_of_symbol(symbols.shifted));
}
