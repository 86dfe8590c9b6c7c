// Keyboard events of a web page as KeyCodes: the physical key (KeyboardEvent.code) and what the
// layout composed (KeyboardEvent.key) must give what the desktop gives for the same key under
// the same modifiers.
#include "runtime/browser/dom_keys.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/physical_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// One keyboard event and the KeyCode it must give. Shift has no column because it shows only in
// the composed key: KeyA comes with "a" in one row and with "A" in another.
struct Case {
    const char* name;
    const char* code;
    const char* key;
    // The flags choose which of the two strings decides. With Ctrl or Alt the physical key wins,
    // so KeyY composing "z" under Alt gives 'y'. AltGr hands the choice back to the composed
    // character, even when Ctrl and Alt are reported with it, so KeyQ with "@" gives '@'.
    bool ctrl, alt, alt_graph, num_lock;
    // 0 means the event gives no KeyCode, as for a dead key, a lone AltGr or a character without a
    // glyph.
    KeyCode expected;
};

TEST(DomKeys, EachEventGivesTheDesktopsKeyCode)
{
    // Characters beyond ASCII reach dom_key_code as UTF-8 and leave as one byte, "ä" as 0x84 for
    // instance, so the literals below need this source compiled as UTF-8. The keypad 7 rows also
    // rely on both keypad ranges running in digit order: 7 is KEY_KEYPAD_0 + 7 with Num Lock on
    // and KEY_KEYPAD_INSERT + 7 with it off.
    const Case cases[] = {
        // name, code, key, Ctrl, Alt, AltGr, Num Lock, KeyCode
        {"a", "KeyA", "a", false, false, false, false, 'a'},
        {"Shift+a", "KeyA", "A", false, false, false, false, 'A'},
        {"Ctrl+a: the letter, Ctrl applied by the key table", "KeyA", "a", true, false, false,
         false, 'a'},
        {"Alt+a", "KeyA", "a", false, true, false, false, 'a'},
        {"digit", "Digit1", "1", false, false, false, false, '1'},
        {"Shift+1 types !", "Digit1", "!", false, false, false, false, '!'},
        {"Enter", "Enter", "Enter", false, false, false, false, KEY_ENTER},
        {"Backspace", "Backspace", "Backspace", false, false, false, false, KEY_BACKSPACE},
        {"Tab", "Tab", "Tab", false, false, false, false, KEY_TAB},
        {"Escape", "Escape", "Escape", false, false, false, false, KEY_ESCAPE},
        {"Space", "Space", " ", false, false, false, false, ' '},
        {"Up", "ArrowUp", "ArrowUp", false, false, false, false, KEY_UP},
        {"Page Down", "PageDown", "PageDown", false, false, false, false, KEY_PAGE_DOWN},
        {"Delete", "Delete", "Delete", false, false, false, false, KEY_DELETE},
        {"F1", "F1", "F1", false, false, false, false, KEY_F1},
        {"F4", "F4", "F4", false, false, false, false, KEY_F4},
        {"F11", "F11", "F11", false, false, false, false, KEY_F11},
        {"F12", "F12", "F12", false, false, false, false, KEY_F12},
        {"left Shift", "ShiftLeft", "Shift", false, false, false, false, KEY_LEFT_SHIFT},
        {"right Ctrl", "ControlRight", "Control", true, false, false, false, KEY_RIGHT_CTRL},
        {"left Alt", "AltLeft", "Alt", false, true, false, false, KEY_LEFT_ALT},
        {"right Alt", "AltRight", "Alt", false, true, false, false, KEY_RIGHT_ALT},
        {"AltGr is no Alt", "AltRight", "AltGraph", false, false, true, false, 0},
        {"Pause", "Pause", "Pause", false, false, false, false, KEY_PAUSE},
        {"Ctrl+Pause is Break", "Pause", "Cancel", true, false, false, false, KEY_BREAK},
        {"Scroll Lock", "ScrollLock", "ScrollLock", false, false, false, false, KEY_SCROLL_LOCK},
        {"Caps Lock: through the lock-key mirror", "CapsLock", "CapsLock", false, false, false,
         false, 0},
        {"Num Lock: through the lock-key mirror", "NumLock", "NumLock", false, false, false, true,
         0},
        {"keypad 7, Num Lock on", "Numpad7", "7", false, false, false, true, KEY_KEYPAD_0 + 7},
        {"keypad 7, Num Lock off", "Numpad7", "Home", false, false, false, false,
         KEY_KEYPAD_INSERT + 7},
        {"keypad point, Num Lock off", "NumpadDecimal", "Delete", false, false, false, false,
         KEY_KEYPAD_DELETE},
        {"keypad Enter", "NumpadEnter", "Enter", false, false, false, false, KEY_KEYPAD_ENTER},
        {"keypad /", "NumpadDivide", "/", false, false, false, true, KEY_KEYPAD_DIVIDE},
        {"Meta is none of ours", "MetaLeft", "Meta", false, false, false, false, 0},
        // A German layout: the browser composes, the code page decides.
        {"ä", "Quote", "ä", false, false, false, false, 0x84},
        {"Ö", "Semicolon", "Ö", false, false, false, false, 0x99},
        {"ß", "Minus", "ß", false, false, false, false, 0xE1},
        {"°", "Backquote", "°", false, false, false, false, 0xF8},
        {"z on the US y key", "KeyY", "z", false, false, false, false, 'z'},
        {"Alt+z counts by the physical key", "KeyY", "z", false, true, false, false, 'y'},
        {"Ctrl+ö counts by the physical key", "Semicolon", "ö", true, false, false, false, ';'},
        {"AltGr+q types @", "KeyQ", "@", false, false, true, false, '@'},
        {"AltGr+q reported with Ctrl and Alt too", "KeyQ", "@", true, true, true, false, '@'},
        {"a dead key types nothing yet", "Equal", "Dead", false, false, false, false, 0},
        {"then e gives é", "KeyE", "é", false, false, false, false, 0x82},
        {"€ has no glyph", "KeyE", "€", false, false, true, false, 0},
        {"an unknown key typing a character", "IntlRo", "\\", false, false, false, false, '\\'},
        {"an unknown key without a character", "Lang1", "HangulMode", false, false, false, false,
         0},
    };
    for (const Case& c : cases) {
        DomKeyEvent event;
        event.code = c.code;
        event.key = c.key;
        event.ctrl = c.ctrl;
        event.alt = c.alt;
        event.alt_graph = c.alt_graph;
        event.num_lock = c.num_lock;
        // EXPECT rather than ASSERT, so one wrong row doesn't hide the ones after it; the name
        // tells apart rows that share a code.
        EXPECT_EQ(dom_key_code(event), c.expected) << c.name;
    }
}

TEST(DomKeys, EveryKnownPhysicalKeyHasANumberOfItsOwn)
{
    // Includes keys that share a meaning but not a place, such as Enter and NumpadEnter or the two
    // Shifts, which must still get different numbers.
    const char* codes[] = {"Escape",     "Digit1",   "KeyA",    "KeyZ",          "ShiftLeft",
                           "ShiftRight", "AltRight", "Numpad0", "NumpadEnter",   "Enter",
                           "ArrowUp",    "F12",      "Pause",   "IntlBackslash", "Delete"};
    std::set<unsigned> numbers;
    for (const char* code : codes) {
        const unsigned number = dom_physical_key(code);
        // 0 is kept for codes that aren't known, so a known key's number runs from 1 to
        // PHYSICAL_KEY_COUNT - 1 and can index an array of that many entries.
        EXPECT_GT(number, 0u) << code;
        EXPECT_LT(number, PHYSICAL_KEY_COUNT) << code;
        // insert() reports false when the number is already in the set, so the message names the
        // later of two clashing codes.
        EXPECT_TRUE(numbers.insert(number).second) << code << " shares its number";
    }
    EXPECT_EQ(dom_physical_key("Lang1"), 0u);
    EXPECT_EQ(dom_physical_key(""), 0u);
}

}  // namespace

// What a device's on-screen keyboard types arrives as text: each character becomes the key a US
// keyboard types it with (so the key table gives its scan code), or a key of its own where no
// such key is; what types no character is left out.
TEST(DomKeys, TypedTextBecomesOneKeyPerCharacter)
{
    // A text and the keys it must become, in typing order. The text is built from a plain literal
    // and so ends at the first NUL; a case with an embedded NUL would need its length given.
    struct TypedCase {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> keys;  // code, key
    };
    // In the broken UTF-8 row, 0xC3 wants a continuation byte but meets "(", so only 0xC3 is
    // dropped and "(" still arrives as Digit9. 0xFF can't start a character, and 0xE2 0x82 is a
    // three-byte character cut short by the end of the text. Tab types nothing here either,
    // although the Tab key has a KeyCode of its own.
    const TypedCase cases[] = {
        {"letters", "abc", {{"KeyA", "a"}, {"KeyB", "b"}, {"KeyC", "c"}}},
        {"capital and shifted characters keep their key",
         "A!?\"~|",
         {{"KeyA", "A"},
          {"Digit1", "!"},
          {"Slash", "?"},
          {"Quote", "\""},
          {"Backquote", "~"},
          {"Backslash", "|"}}},
        {"space and digits", "1 2", {{"Digit1", "1"}, {"Space", " "}, {"Digit2", "2"}}},
        {"a character of no US key",
         "\xC3\xB6\xE2\x82\xAC",
         {{"Unidentified", "\xC3\xB6"}, {"Unidentified", "\xE2\x82\xAC"}}},
        {"line breaks are Enter, CR LF once",
         "a\r\nb\n",
         {{"KeyA", "a"}, {"Enter", "Enter"}, {"KeyB", "b"}, {"Enter", "Enter"}}},
        {"control characters and broken UTF-8 type nothing",
         "\t\x01\x7F\xC3(\xFF\xE2\x82",
         {{"Digit9", "("}}},
        {"nothing", "", {}},
    };
    for (const TypedCase& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        // Gathered into pairs so that one comparison covers the count, the order and both strings;
        // an extra key fails as surely as a missing one.
        for (const DomTypedKey& key : dom_typed_keys(c.text))
            got.emplace_back(std::string(key.code), key.key);
        EXPECT_EQ(got, c.keys) << c.name;
    }
}

// Joins the two halves: the output of dom_typed_keys goes into dom_key_code as an event, so a code
// or key string that one writes and the other doesn't understand shows up here.
TEST(DomKeys, TypedCharactersGiveTheirKeyCodes)
{
    // The on-screen keyboard's keys through the same rules as a physical key's event.
    const std::pair<const char*, KeyCode> cases[] = {
        {"a", 'a'}, {"Z", 'Z'}, {"\xC3\xB6", 0x94}, {"\xC3\xA9", 0x82}, {"\xE2\x82\xAC", 0},
    };
    for (const auto& [text, expected] : cases) {
        const auto keys = dom_typed_keys(text);
        // ASSERT, because keys[0] below would read past the end of an empty result.
        ASSERT_EQ(keys.size(), 1u) << text;
        // Only code and key are filled in. The expected values rely on the modifiers starting out
        // off, since with Ctrl or Alt the physical key would decide instead of the character.
        DomKeyEvent event;
        event.code = keys[0].code;
        event.key = keys[0].key;
        // Holds for "Unidentified" too: ö and € have no US key, yet their code must have a number,
        // unlike an unknown one such as "Lang1". The € row shows the two results are independent,
        // with a physical number but KeyCode 0.
        EXPECT_NE(dom_physical_key(event.code), 0u) << text;
        EXPECT_EQ(dom_key_code(event), expected) << text;
    }
}
