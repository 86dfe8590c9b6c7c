/*
 * Checks how a key code and its modifiers become the character and scan code that go into the key
 * buffer. Chosen combinations are compared with literal results, then the codes 1 to 255 without
 * modifiers are compared with a rule worked out in the test itself. The last test checks the row
 * lookup in both directions: from a key to its row, and from the base key stored in a row back to
 * that row's index. The lookups are called directly and no key is pressed, so no test depends on
 * keyboard state.
 */
#include "runtime/input/key_codes.h"
#include "runtime/input/key_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// The initialisers are positional, in the order shift, ctrl, alt. Reordering the members of
// KeyModifiers would still compile and would change what the cases below ask for.
constexpr KeyModifiers NONE{};
constexpr KeyModifiers SHIFT{true, false, false};
constexpr KeyModifiers CTRL{false, true, false};
constexpr KeyModifiers ALT{false, false, true};
constexpr KeyModifiers CTRL_ALT{false, true, true};
constexpr KeyModifiers SHIFT_CTRL{true, true, false};

// Gives a missing entry a text of its own, so that one comparison covers both "stores nothing" and
// a wrong pair, and a failure prints both sides. E{8, 14} becomes "(8, 14)", the character as a
// number.
std::string describe(const std::optional<KeyBufferEntry>& entry)
{
    if (!entry) return "nothing";
    // Appended, not "(" + std::string: GCC 12's -O3 warns (-Wrestrict, a false positive)
    // about the insertion at the front that the latter inlines.
    std::string text = "(";
    text += std::to_string(entry->character);
    text += ", ";
    text += std::to_string(entry->scan);
    text += ")";
    return text;
}

}  // namespace

TEST(KeyTranslation, TellingRowsGiveTheirBiosEntries)
{
    struct Case {
        KeyCode key;
        KeyModifiers modifiers;
        std::optional<KeyBufferEntry> expected;
    };
    using E = KeyBufferEntry;
    // std::nullopt and E{0, scan} are different results: the first stores nothing, the second
    // stores an entry whose character is 0 and which only its scan code tells apart. Ctrl with a
    // letter expects the letter's place in the alphabet, so 'p' gives 16 and 'z' gives 26,
    // whichever case the key code has.
    const Case cases[] = {
        // key, modifiers, stored (character, scan) or nothing
        {KEY_BACKSPACE, NONE, E{8, 14}},
        {KEY_BACKSPACE, CTRL, E{127, 14}},
        {KEY_BACKSPACE, ALT, E{0, 14}},
        {KEY_TAB, SHIFT, E{0, 15}},
        {KEY_TAB, CTRL, E{0, 0x94}},
        {KEY_TAB, ALT, std::nullopt},
        {KEY_ENTER, NONE, E{13, 28}},
        {KEY_ENTER, CTRL, E{10, 28}},
        {KEY_ESCAPE, CTRL, E{27, 1}},
        {' ', SHIFT, E{32, 57}},
        {'a', NONE, E{'a', 30}},
        {'a', SHIFT, E{'a', 30}},
        {'A', NONE, E{'A', 30}},
        {'A', CTRL, E{1, 30}},
        {'a', ALT, E{0, 30}},
        {'z', CTRL, E{26, 44}},
        {'M', ALT, E{0, 50}},
        {'p', CTRL, E{16, 25}},
        {'1', NONE, E{'1', 2}},
        {'!', NONE, E{'!', 2}},
        {'1', CTRL, std::nullopt},
        {'2', CTRL, E{0, 3}},
        {'@', CTRL, E{0, 3}},
        {'6', CTRL, E{30, 7}},
        {'1', ALT, E{0, 0x78}},
        {'0', ALT, E{0, 0x81}},
        {'-', CTRL, E{31, 12}},
        {'=', ALT, E{0, 0x83}},
        {'[', CTRL, E{27, 26}},
        {'\\', CTRL, E{28, 43}},
        {'/', NONE, E{'/', 53}},
        {KEY_F1, NONE, E{0, 59}},
        {KEY_F10, SHIFT, E{0, 0x5D}},
        {KEY_F1, CTRL, E{0, 0x5E}},
        {KEY_F10, ALT, E{0, 0x71}},
        {KEY_F11, SHIFT, E{0, 0x85}},
        {KEY_F12, CTRL, E{0, 0x8A}},
        {KEY_F11, ALT, E{0, 0x8B}},
        {KEY_HOME, CTRL, E{0, 0x77}},
        {KEY_UP, ALT, E{0, 0x98}},
        {KEY_PAGE_UP, CTRL, E{0, 0x84}},
        {KEY_LEFT, NONE, E{0, 75}},
        {KEY_RIGHT, ALT, E{0, 0x9D}},
        {KEY_END, CTRL, E{0, 0x75}},
        {KEY_DOWN, CTRL, E{0, 0x91}},
        {KEY_PAGE_DOWN, ALT, E{0, 0xA1}},
        {KEY_INSERT, SHIFT, E{0, 82}},
        {KEY_DELETE, NONE, E{0, 83}},
        // Ctrl and Alt together: the later column wins.
        {'a', CTRL_ALT, E{0, 30}},
        {'a', SHIFT_CTRL, E{1, 30}},
        // Keypad digits with Num Lock on type, with Shift they move; their Num-Lock-off twins
        // do the opposite.
        {KEY_KEYPAD_0 + 7, NONE, E{'7', 71}},
        {KEY_KEYPAD_0 + 7, SHIFT, E{0, 71}},
        {KEY_KEYPAD_0 + 7, CTRL, E{0, 0x77}},
        {KEY_KEYPAD_INSERT + 7, NONE, E{0, 71}},
        {KEY_KEYPAD_INSERT + 7, SHIFT, E{'7', 71}},
        {KEY_KEYPAD_POINT, NONE, E{'.', 83}},
        {KEY_KEYPAD_DELETE, NONE, E{0, 83}},
        {KEY_KEYPAD_0 + 5, ALT, std::nullopt},
        {KEY_KEYPAD_ENTER, NONE, E{13, 28}},
        {KEY_KEYPAD_ENTER, CTRL, E{10, 28}},
        {KEY_KEYPAD_PLUS, SHIFT, E{'+', 78}},
        {KEY_KEYPAD_MULTIPLY, ALT, E{0, 0x37}},
        // Keys that never reach the buffer.
        {KEY_LEFT_SHIFT, NONE, std::nullopt},
        {KEY_CAPS_LOCK, NONE, std::nullopt},
        {KEY_PAUSE, NONE, std::nullopt},
        {KEY_ZERO, NONE, std::nullopt},
        {KEY_INSERT_MODE, NONE, std::nullopt},
        {-5, NONE, std::nullopt},
        {0x10000, NONE, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(key_buffer_entry_for(c.key, c.modifiers)), describe(c.expected))
            << "key " << c.key << " shift " << c.modifiers.shift << " ctrl " << c.modifiers.ctrl
            << " alt " << c.modifiers.alt;
}

// Every character code against the obvious reference: letters keep their case and share the
// scan code of their key, untranslated bytes are stored with scan 0.
TEST(KeyTranslation, EveryCharacterCodeReadsBackAsDelivered)
{
    const std::string main_block = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./"
                                   "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
    for (int c = 1; c < 256; ++c) {
        const auto entry = key_buffer_entry_for(c, NONE);
        ASSERT_TRUE(entry.has_value()) << c;
        // Backspace, Tab, Enter, Escape and Space have keys, and so scan codes, but are not in
        // main_block.
        const bool control_key = c == 8 || c == 9 || c == 13 || c == 27 || c == 32;
        // Codes above 127 match nothing in this ASCII string whether char is signed or not, so
        // they count as untyped.
        const bool typed = main_block.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(entry->character, c) << c;
        // Works both ways: a typed character without a scan code fails, and so does an untyped
        // byte that has one.
        EXPECT_EQ(entry->scan != 0, control_key || typed) << c;
        if (std::isalpha(c) != 0) {
            // Flipping bit 0x20 swaps the case of an ASCII letter: 'a' is 97 and 97 ^ 32 is 65,
            // 'A'.
            EXPECT_EQ(entry->scan, key_buffer_entry_for(c ^ 0x20, NONE)->scan) << c;
        }
    }
}

TEST(KeyTranslation, RowsAreFoundByRangeAndKnowTheirKey)
{
    // Characters use their own code as the row, extended keys 256 plus their scan code, and the
    // keypad rows start at 512. The two Num Lock twins of a keypad key share a row, so
    // KEY_KEYPAD_0 and KEY_KEYPAD_INSERT both give 512. The result is -1 for a key without a row,
    // including the codes just past the end of each keypad range.
    const std::pair<KeyCode, int> cases[] = {
        {'a', 'a'},
        {KEY_UP, 256 + 72},
        {KEY_F11, 256 + 0x85},
        {KEY_KEYPAD_0, 512},
        {KEY_KEYPAD_ENTER, 527},
        {KEY_KEYPAD_INSERT, 512},
        {KEY_KEYPAD_DELETE, 522},
        {KEY_LEFT_ALT, -1},
        {KEY_KEYPAD_ENTER + 1, -1},
        {KEY_KEYPAD_DELETE + 1, -1},
    };
    for (const auto& [key, row] : cases)
        EXPECT_EQ(key_table_row_index(key), row) << key;
    // Row 256 (extended scan 0) is the one no KeyCode selects: 0 is a character.
    for (int row = 0; row < KEY_TABLE_ROWS; ++row) {
        if (row == KEY_TABLE_EXTENDED_FIRST) continue;
        const KeyTranslationRow& entry = key_translation_table[static_cast<size_t>(row)];
        // A row placed at the wrong index, or given the wrong base key, fails here even if no case
        // above names it.
        EXPECT_EQ(key_table_row_index(entry.base_key), row) << row;
    }
}
