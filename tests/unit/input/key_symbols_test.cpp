// Key events as the X keyboard describes them, through to what the key buffer stores: every
// combination must reach the row of the key table it names, with Ctrl applied once.
#include "keyboard_fixture.h"

#include "runtime/input/key_symbols.h"

#include <optional>
#include <utility>

namespace {

namespace ks = key_symbol;

// A key as X reports it on a US keyboard: its first symbol and the one its Shift state gives.
struct XKey {
    // The symbol at the key's first level, whatever modifiers are held.
    uint32_t base;
    uint32_t shifted;
    // The keypad symbol of the key, or 0 for a key outside the keypad. It stays the same when Num
    // Lock or Shift changes what the key gives.
    uint32_t keypad = 0;
};

// For keys whose symbol the held modifiers leave unchanged, or where the difference does not
// matter to the case.
XKey plain(uint32_t symbol) { return {symbol, symbol}; }

// First-level symbols of keypad 1, point and 7: the navigation meaning they have with Num Lock
// off.
constexpr uint32_t KP_END = 0xFF9C;
constexpr uint32_t KP_DELETE = 0xFF9F;
constexpr uint32_t KP_HOME = 0xFF95;
constexpr uint32_t GRAVE = '`';

// Mind the order: this function takes ctrl before num_lock, while KeySymbols holds num_lock before
// ctrl. Both are bool, so a swap would compile silently.
KeySymbols symbols(XKey key, bool ctrl, bool num_lock = false)
{
    return {key.base, key.shifted, key.keypad, num_lock, ctrl};
}

KeyCode modifier_code(uint32_t symbol)
{
    return key_code_for_symbols(symbols(plain(symbol), false));
}

}  // namespace

using KeySymbolsTest = KeyboardTest;

// Runs each combination down the whole path: modifiers into the key-down table, symbols into a key
// code, the code into the ring, and the ring into text. Ctrl takes part twice, as a flag in the
// symbols and as a held key, yet Ctrl+a must come out as 1 and not be converted a second time.
TEST_F(KeySymbolsTest, EachCombinationStoresItsKeyTableRow)
{
    struct Case {
        const char* name;
        XKey key;
        bool shift, ctrl, alt, num_lock;
        std::optional<std::pair<int, int>> stored;  // (character, scan); none: nothing stored
    };
    using E = std::pair<int, int>;
    // Shift reverses Num Lock on the keypad, so the second symbol depends on both. The _num
    // variants carry the digit or point there and serve for Num Lock on without Shift as well as
    // for Shift with Num Lock off; with both on, keypad 1 gives End again.
    const XKey kp1{KP_END, KP_END, ks::KP_0 + 1};
    const XKey kp1_num{KP_END, ks::KP_0 + 1, ks::KP_0 + 1};
    const XKey kp7_num{KP_HOME, ks::KP_0 + 7, ks::KP_0 + 7};
    const XKey kp_point{KP_DELETE, KP_DELETE, ks::KP_DECIMAL};
    const XKey kp_point_num{KP_DELETE, ks::KP_DECIMAL, ks::KP_DECIMAL};
    const XKey kp_enter{ks::KP_ENTER, ks::KP_ENTER, ks::KP_ENTER};
    const XKey kp_divide{ks::KP_DIVIDE, ks::KP_DIVIDE, ks::KP_DIVIDE};
    const Case cases[] = {
        // name, key, Shift, Ctrl, Alt, Num Lock, stored
        {"a", plain('a'), false, false, false, false, E{'a', 30}},
        {"Shift+a", {'a', 'A'}, true, false, false, false, E{'A', 30}},
        {"Ctrl+a", plain('a'), false, true, false, false, E{1, 30}},
        {"Ctrl+Shift+a", {'a', 'A'}, true, true, false, false, E{1, 30}},
        {"Alt+a", plain('a'), false, false, true, false, E{0, 0x1E}},
        {"Alt+1", plain('1'), false, false, true, false, E{0, 0x78}},
        {"Ctrl+Return", plain(ks::RETURN), false, true, false, false, E{10, 28}},
        {"Return", plain(ks::RETURN), false, false, false, false, E{13, 28}},
        {"Ctrl+BackSpace", plain(ks::BACKSPACE), false, true, false, false, E{127, 14}},
        {"Ctrl+Tab", plain(ks::TAB), false, true, false, false, E{0, 0x94}},
        {"Shift+Tab", {ks::TAB, ks::ISO_LEFT_TAB}, true, false, false, false, E{0, 15}},
        {"Ctrl+2", plain('2'), false, true, false, false, E{0, 3}},
        {"Ctrl+6", plain('6'), false, true, false, false, E{30, 7}},
        {"Ctrl+Space", plain(' '), false, true, false, false, E{32, 57}},
        {"Ctrl+3", plain('3'), false, true, false, false, std::nullopt},
        {"Ctrl+8", plain('8'), false, true, false, false, std::nullopt},
        {"Ctrl+/", plain('/'), false, true, false, false, std::nullopt},
        {"Ctrl+~", {GRAVE, '~'}, true, true, false, false, std::nullopt},
        {"Ctrl+[", plain('['), false, true, false, false, E{27, 26}},
        {"Escape", plain(ks::ESCAPE), false, false, false, false, E{27, 1}},
        {"Delete", plain(ks::DELETE), false, false, false, false, E{0, 0x53}},
        {"F1", plain(ks::F1), false, false, false, false, E{0, 0x3B}},
        {"Shift+F10", plain(ks::F1 + 9), true, false, false, false, E{0, 0x5D}},
        {"F11", plain(ks::F1 + 10), false, false, false, false, E{0, 0x85}},
        {"Shift+F11", plain(ks::F1 + 10), true, false, false, false, E{0, 0x85}},
        {"Ctrl+F11", plain(ks::F1 + 10), false, true, false, false, E{0, 0x89}},
        {"Alt+F11", plain(ks::F1 + 10), false, false, true, false, E{0, 0x8B}},
        {"F12", plain(ks::F12), false, false, false, false, E{0, 0x86}},
        {"Shift+F12", plain(ks::F12), true, false, false, false, E{0, 0x86}},
        {"Ctrl+F12", plain(ks::F12), false, true, false, false, E{0, 0x8A}},
        {"Alt+F12", plain(ks::F12), false, false, true, false, E{0, 0x8C}},
        {"Up", plain(0xFF52), false, false, false, false, E{0, 0x48}},
        {"Ctrl+Up", plain(0xFF52), false, true, false, false, E{0, 0x8D}},
        {"Alt+Left", plain(0xFF51), false, false, true, false, E{0, 0x9B}},
        {"Shift+Page Down", plain(0xFF56), true, false, false, false, E{0, 0x51}},
        {"keypad 1, Num Lock on", kp1_num, false, false, false, true, E{'1', 79}},
        {"keypad 1, Num Lock off", kp1, false, false, false, false, E{0, 0x4F}},
        {"Shift+keypad 1, Num Lock on",
         {KP_END, KP_END, ks::KP_0 + 1},
         true,
         false,
         false,
         true,
         E{0, 0x4F}},
        {"Shift+keypad 1, Num Lock off", kp1_num, true, false, false, false, E{'1', 79}},
        {"Ctrl+keypad 7, Num Lock on", kp7_num, false, true, false, true, E{0, 0x77}},
        {"keypad point, Num Lock on", kp_point_num, false, false, false, true, E{'.', 83}},
        {"keypad point, Num Lock off", kp_point, false, false, false, false, E{0, 0x53}},
        {"keypad Enter", kp_enter, false, false, false, false, E{13, 28}},
        {"Ctrl+keypad Enter", kp_enter, false, true, false, false, E{10, 28}},
        {"keypad /", kp_divide, false, false, false, true, E{'/', 53}},
        {"Alt+keypad /", kp_divide, false, false, true, false, E{0, 0xA4}},
    };
    for (const Case& c : cases) {
        // The modifiers pressed below are not released within the loop, so this reset is what
        // keeps one case's Shift, Ctrl or Alt out of the next.
        reset_keyboard();
        // Modifiers go down before the key, because what the press stores depends on which of them
        // are held at that moment. Shift is not passed to symbols(); there it shows only in the
        // case's second symbol.
        if (c.shift) process_key_down(modifier_code(ks::SHIFT_L));
        if (c.ctrl) process_key_down(modifier_code(ks::CONTROL_L));
        if (c.alt) process_key_down(modifier_code(ks::ALT_L));
        const KeyCode code = key_code_for_symbols(symbols(c.key, c.ctrl, c.num_lock));
        // Combinations that store nothing must have a key code too. This separates a key that is
        // known but gives nothing with Ctrl, such as Ctrl+3, from a symbol that was not recognised
        // at all.
        ASSERT_NE(code, 0) << c.name;
        process_key_down(code);
        process_key_up(code);
        const std::vector<std::string> stored = read_all();
        if (!c.stored) {
            EXPECT_TRUE(stored.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(stored.size(), 1u) << c.name;
        // A character of 0 selects the extended form: Alt+a expects (0, 0x1E), which reads back as
        // extended(0x1E), while plain a expects the single byte 'a'.
        const auto [character, scan] = *c.stored;
        // read_key_text gives one byte for a character and (0, scan) for an extended key;
        // the stored pair is what the line editor and the final prompt see.
        if (character != 0)
            EXPECT_EQ(stored[0], std::string(1, static_cast<char>(character))) << c.name;
        else
            EXPECT_EQ(stored[0], extended(scan)) << c.name;
    }
}

// Checks the translation alone, without pressing anything. A result of 0 means that the symbols
// name no key to process.
TEST_F(KeySymbolsTest, PhysicalKeysAreKnownWhateverTheModifiers)
{
    struct Case {
        const char* name;
        KeySymbols symbols;
        KeyCode expected;
    };
    // Ctrl matters for Pause, which turns into KEY_BREAK when the flag is set. For the Latin-1
    // letter the second symbol decides: 0xC4 is a capital A with diaeresis, which is 0x8E in code
    // page 437, although the first symbol is the small letter 0xE4. Keypad digits with Num Lock
    // off are counted up from KEY_KEYPAD_INSERT, so 5 is that code plus 5.
    const Case cases[] = {
        {"left Shift", {ks::SHIFT_L, ks::SHIFT_L, 0, false, false}, KEY_LEFT_SHIFT},
        {"right Shift", {ks::SHIFT_R, ks::SHIFT_R, 0, false, false}, KEY_RIGHT_SHIFT},
        {"left Ctrl", {ks::CONTROL_L, ks::CONTROL_L, 0, false, true}, KEY_LEFT_CTRL},
        {"right Ctrl", {ks::CONTROL_R, ks::CONTROL_R, 0, false, false}, KEY_RIGHT_CTRL},
        {"left Alt", {ks::ALT_L, ks::ALT_L, 0, false, false}, KEY_LEFT_ALT},
        {"left Alt with Shift (Meta)", {ks::ALT_L, ks::META_L, 0, false, false}, KEY_LEFT_ALT},
        {"right Alt", {ks::ALT_R, ks::ALT_R, 0, false, false}, KEY_RIGHT_ALT},
        // AltGr chooses the third level of the layout's keys; it is no Alt.
        {"third-level shift", {ks::ISO_LEVEL3_SHIFT, ks::ISO_LEVEL3_SHIFT, 0, false, false}, 0},
        {"Pause", {ks::PAUSE, ks::PAUSE, 0, false, false}, KEY_PAUSE},
        {"Ctrl+Pause", {ks::PAUSE, ks::PAUSE, 0, false, true}, KEY_BREAK},
        {"Break", {ks::BREAK, ks::BREAK, 0, false, true}, KEY_BREAK},
        // Caps and Num Lock reach the table through the lock-key mirror, never as presses;
        // Scroll Lock is a key as well, Break with Ctrl.
        {"Caps Lock", {ks::CAPS_LOCK, ks::CAPS_LOCK, 0, false, false}, 0},
        {"Num Lock", {ks::NUM_LOCK, ks::NUM_LOCK, ks::NUM_LOCK, true, false}, 0},
        {"Scroll Lock", {ks::SCROLL_LOCK, ks::SCROLL_LOCK, 0, false, false}, KEY_SCROLL_LOCK},
        {"a symbol beyond Latin-1", {0x1000430, 0x1000430, 0, false, false}, 0},
        {"a Latin-1 letter becomes its code page 437 byte", {0xE4, 0xC4, 0, false, false}, 0x8E},
        {"a Latin-1 sign without a glyph", {0xA4, 0xA4, 0, false, false}, 0},
        {"keypad 5, Num Lock off",
         {0xFF9D, 0xFF9D, ks::KP_0 + 5, false, false},
         KEY_KEYPAD_INSERT + 5},
        {"keypad *",
         {ks::KP_MULTIPLY, ks::KP_MULTIPLY, ks::KP_MULTIPLY, false, false},
         KEY_KEYPAD_MULTIPLY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_code_for_symbols(c.symbols), c.expected) << c.name;
}

using StuckKeys = KeyboardTest;

// A release can go missing when another program receives it, which would leave the key down in the
// table. Comparing the table with the keyboard's real state repairs that.
TEST_F(StuckKeys, KeysTheKeyboardNoLongerHoldsAreReleased)
{
    for (const KeyCode key : {KEY_LEFT_ALT, KEY_RIGHT_CTRL, KEY_LEFT_SHIFT, KEY_SCROLL_LOCK})
        process_key_down(key);
    // Keys start out as not held, so only those set here survive the release below.
    platform::HeldKeys held;
    held[platform::TrackedKey::LEFT_SHIFT] =
        true;  // still held; Alt's release went to the window manager
    // The change count is taken after all four presses, so none of them counts as newer than the
    // reading and the three keys not held may be let go.
    release_keys_not_held(held, key_down_table_changes());
    EXPECT_EQ(is_key_down(KEY_LEFT_ALT), 0);
    EXPECT_EQ(is_key_down(KEY_RIGHT_CTRL), 0);
    EXPECT_EQ(is_key_down(KEY_SCROLL_LOCK), 0);
    EXPECT_EQ(is_key_down(KEY_LEFT_SHIFT), 1);

    // Enter now ends a line instead of toggling full screen.
    process_key_up(KEY_LEFT_SHIFT);
    // The plain "\r" shows that Alt and Ctrl are gone from the table as the key handler sees it:
    // with Ctrl still down, Enter would give "\n".
    type(KEY_ENTER);
    EXPECT_EQ(read_all(), std::vector<std::string>{"\r"});
}

// The change count acts as a timestamp for the reading: a key event that comes after it makes the
// reading out of date.
TEST_F(StuckKeys, AKeyEventAfterTheReadingWins)
{
    process_key_down(KEY_LEFT_CTRL);
    // Noted before the second press, so the count has moved on by the time of the release call.
    // Pressing a key that is already down must therefore count as a change too.
    const uint64_t seen = key_down_table_changes();
    // The reading said "not held", but Ctrl was pressed again before the release came
    // through: the newer event is the truth.
    process_key_down(KEY_LEFT_CTRL);
    release_keys_not_held(platform::HeldKeys{}, seen);
    EXPECT_EQ(is_key_down(KEY_LEFT_CTRL), 1);
}

// The key-down table also holds entries that stand for a state and not for a finger on a key. The
// keyboard reports no such key as held, so releasing whatever is missing from the reading would
// switch insert mode and Scroll Lock off.
TEST_F(StuckKeys, StatesKeptAsKeysAreNotTouched)
{
    // One press is enough to switch on KEY_INSERT_MODE, a separate entry from KEY_INSERT itself.
    process_key_down(KEY_INSERT);  // insert mode on
    key_down_table_add(KEY_SCROLL_LOCK_ON);
    release_keys_not_held(platform::HeldKeys{}, key_down_table_changes());
    EXPECT_EQ(is_key_down(KEY_INSERT_MODE), 1);
    EXPECT_EQ(is_key_down(KEY_SCROLL_LOCK_ON), 1);
}
