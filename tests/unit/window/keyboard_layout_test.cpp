// Keyboards of other countries, from the physical key to what the key buffer stores: the
// layout's characters in code page 437, AltGr as the third level and never Alt, dead keys
// composed, and the Ctrl and Alt columns by the physical key. Layouts are compiled by their
// names, so no display is needed.
#include "../input/keyboard_fixture.h"

#include "runtime/input/key_buffer.h"
#include "runtime/input/physical_keys.h"
#include "runtime/window/keyboard_layout.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Physical keys by the numbers the usual Linux keyboard driver gives them, named after what
// they type on a US keyboard.
enum Key : uint32_t {
    K1 = 10,
    K3 = 12,
    K6 = 15,
    K8 = 17,
    MINUS = 20,
    EQUALS = 21,
    Q = 24,
    W = 25,
    E = 26,
    R = 27,
    T = 28,
    Y = 29,
    U = 30,
    O = 32,
    LEFT_BRACKET = 34,
    A = 38,
    G = 42,
    N = 57,
    SEMICOLON = 47,
    APOSTROPHE = 48,
    GRAVE = 49,
    Z = 52,
    SPACE = 65,
    RETURN = 36,
    BACKSPACE = 22,
    LEFT_SHIFT = 50,
    LEFT_CTRL = 37,
    LEFT_ALT = 64,
    ALTGR = 108,
    NUM_LOCK = 77,
    KEYPAD_1 = 87,
};

// One move of the fingers: a key with the modifiers held around it.
struct Stroke {
    std::vector<Key> held;
    Key key;
};
Stroke tap(Key key) { return {{}, key}; }
Stroke with(Key modifier, Key key) { return {{modifier}, key}; }

using Stored = std::vector<std::pair<int, int>>;

class KeyboardLayoutTest : public KeyboardTest {
  protected:
    KeyboardLayout layout{"en_US.UTF-8"};
    PhysicalKeys held;

    void down(Key key)
    {
        KeySymbols symbols;
        const bool typed = layout.press(key, &symbols);
        physical_key_down(held, key, typed ? key_code_for_symbols(symbols) : 0);
        layout.update_key(key, true);
    }

    void up(Key key)
    {
        layout.update_key(key, false);
        physical_key_up(held, key, key_code_for_symbols(layout.meaning(key)));
    }

    Stored type(const std::vector<Stroke>& strokes)
    {
        for (const Stroke& stroke : strokes) {
            for (const Key modifier : stroke.held)
                down(modifier);
            down(stroke.key);
            up(stroke.key);
            for (auto it = stroke.held.rbegin(); it != stroke.held.rend(); ++it)
                up(*it);
        }
        Stored stored;
        for (KeyBufferEntry entry{}; key_buffer_pop(&entry);)
            stored.emplace_back(entry.character, entry.scan);
        return stored;
    }
};

struct Case {
    const char* name;
    const char* layout;
    const char* variant;
    std::vector<Stroke> strokes;
    Stored stored;  // (character, scan) as the key buffer holds them
};

}  // namespace

TEST_F(KeyboardLayoutTest, EachLayoutTypesItsCharactersInCodePage437)
{
    ASSERT_TRUE(layout.has_compose()) << "no compose table for en_US.UTF-8";
    const Case cases[] = {
        // German: umlauts, ß, the signs on Shift, AltGr's third level, dead keys.
        {"de umlauts",
         "de",
         "",
         {tap(APOSTROPHE), tap(SEMICOLON), tap(LEFT_BRACKET), tap(MINUS)},
         {{0x84, 0}, {0x94, 0}, {0x81, 0}, {0xE1, 0}}},
        {"de capital umlauts",
         "de",
         "",
         {with(LEFT_SHIFT, APOSTROPHE), with(LEFT_SHIFT, SEMICOLON),
          with(LEFT_SHIFT, LEFT_BRACKET)},
         {{0x8E, 0}, {0x99, 0}, {0x9A, 0}}},
        {"de section and degree",
         "de",
         "",
         {with(LEFT_SHIFT, K3), with(LEFT_SHIFT, GRAVE)},
         {{0x15, 0}, {0xF8, 0}}},
        {"de AltGr is the third level",
         "de",
         "",
         {with(ALTGR, Q), with(ALTGR, K8), with(ALTGR, MINUS)},
         {{'@', 3}, {'[', 26}, {'\\', 43}}},
        {"de euro sign has no glyph", "de", "", {with(ALTGR, E), tap(E)}, {{'e', 18}}},
        {"de dead circumflex and space", "de", "", {tap(GRAVE), tap(SPACE)}, {{'^', 7}}},
        {"de dead acute and a vowel", "de", "", {tap(EQUALS), tap(E)}, {{0x82, 0}}},
        {"de dead acute and a consonant", "de", "", {tap(EQUALS), tap(T)}, {{'t', 20}}},
        {"de dead key before Enter", "de", "", {tap(GRAVE), tap(RETURN)}, {{13, 28}}},
        {"de dead key before Backspace", "de", "", {tap(EQUALS), tap(BACKSPACE)}, {{8, 14}}},
        {"de dead key, Shift, capital vowel",
         "de",
         "",
         {tap(EQUALS), with(LEFT_SHIFT, E)},
         {{0x90, 0}}},
        {"de Gruesse",
         "de",
         "",
         {with(LEFT_SHIFT, G), tap(R), tap(LEFT_BRACKET), tap(MINUS), tap(E)},
         {{'G', 34}, {'r', 19}, {0x81, 0}, {0xE1, 0}, {'e', 18}}},
        // The Ctrl and Alt columns by the physical key: German Z sits where the US Y does.
        {"de Alt+Z and Alt+Y",
         "de",
         "",
         {with(LEFT_ALT, Y), with(LEFT_ALT, Z)},
         {{0, 21}, {0, 44}}},
        {"de Ctrl+Z", "de", "", {with(LEFT_CTRL, Y)}, {{25, 21}}},
        {"de plain Z and Y follow the layout", "de", "", {tap(Y), tap(Z)}, {{'z', 44}, {'y', 21}}},
        // French: A and Q, Z and W change places.
        {"fr letters",
         "fr",
         "",
         {tap(Q), tap(A), tap(W), tap(Z)},
         {{'a', 30}, {'q', 16}, {'z', 44}, {'w', 17}}},
        {"fr Ctrl+A is the US Q key", "fr", "", {with(LEFT_CTRL, Q)}, {{17, 16}}},
        {"fr Alt+Q and Alt+Z by position",
         "fr",
         "",
         {with(LEFT_ALT, A), with(LEFT_ALT, W)},
         {{0, 30}, {0, 17}}},
        {"fr e acute on the digit row", "fr", "", {tap(static_cast<Key>(K1 + 1))}, {{0x82, 0}}},
        {"fr dead circumflex and e", "fr", "", {tap(LEFT_BRACKET), tap(E)}, {{0x88, 0}}},
        // US international: the dead ' " ` ~ ^.
        {"us intl dead keys",
         "us",
         "intl",
         {tap(APOSTROPHE), tap(E), with(LEFT_SHIFT, APOSTROPHE), tap(U), tap(GRAVE), tap(A),
          with(LEFT_SHIFT, GRAVE), tap(N), with(LEFT_SHIFT, K6), tap(O)},
         {{0x82, 0}, {0x81, 0}, {0x85, 0}, {0xA4, 0}, {0x93, 0}}},
        {"us intl apostrophe and space", "us", "intl", {tap(APOSTROPHE), tap(SPACE)}, {{'\'', 40}}},
        // The US layout as it always was.
        {"us letters and modifiers",
         "us",
         "",
         {tap(A), with(LEFT_SHIFT, A), with(LEFT_CTRL, A), with(LEFT_ALT, A)},
         {{'a', 30}, {'A', 30}, {1, 30}, {0, 30}}},
        // The keypad with and without Num Lock.
        {"keypad 1 without and with Num Lock",
         "de",
         "",
         {tap(KEYPAD_1), tap(NUM_LOCK), tap(KEYPAD_1)},
         {{0, 79}, {'1', 79}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_runtime();
        held = {};
        ASSERT_TRUE(layout.use_layout(c.layout, c.variant));
        EXPECT_EQ(type(c.strokes), c.stored);
    }
}

TEST_F(KeyboardLayoutTest, NothingSticksAcrossALayoutSwitch)
{
    // A key held while the layout changes releases the code it pressed; a dead key waiting is
    // forgotten with the old layout.
    ASSERT_TRUE(layout.use_layout("de"));
    down(Y);  // German z
    EXPECT_TRUE(is_key_down('z'));
    ASSERT_TRUE(layout.use_layout("us"));
    up(Y);
    EXPECT_FALSE(is_key_down('z'));
    EXPECT_FALSE(is_key_down('y'));

    ASSERT_TRUE(layout.use_layout("de"));
    KeySymbols symbols;
    EXPECT_FALSE(layout.press(EQUALS, &symbols)) << "a dead key waits";
    ASSERT_TRUE(layout.use_layout("de"));  // the server sends the keymap again
    EXPECT_TRUE(layout.press(E, &symbols));
    EXPECT_EQ(key_code_for_symbols(symbols), 'e');
}
