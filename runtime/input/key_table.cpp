#include "runtime/input/key_table.h"

#include "runtime/input/key_codes.h"

namespace {

// One physical key of the main block that types a character: both its characters share the
// scan code and the Ctrl and Alt values.
struct CharacterKey {
    char normal;
    char shifted;
    uint8_t scan;
    uint16_t ctrl;  // 0: Ctrl gives nothing
    uint16_t alt;
};

// clang-format off
constexpr CharacterKey SYMBOL_KEYS[] = {
    // normal, shifted, scan, Ctrl, Alt
    {'`', '~',  41,      0, 0x2900},
    {'1', '!',   2,      0, 0x7800},
    {'2', '@',   3, 0x0300, 0x7900},
    {'3', '#',   4,      0, 0x7A00},
    {'4', '$',   5,      0, 0x7B00},
    {'5', '%',   6,      0, 0x7C00},
    {'6', '^',   7,     30, 0x7D00},
    {'7', '&',   8,      0, 0x7E00},
    {'8', '*',   9,      0, 0x7F00},
    {'9', '(',  10,      0, 0x8000},
    {'0', ')',  11,      0, 0x8100},
    {'-', '_',  12,     31, 0x8200},
    {'=', '+',  13,      0, 0x8300},
    {'[', '{',  26,     27, 0x1A00},
    {']', '}',  27,     29, 0x1B00},
    {'\\', '|', 43,     28, 0x2B00},
    {';', ':',  39,      0, 0x2700},
    {'\'', '"', 40,      0, 0x2800},
    {',', '<',  51,      0, 0x3300},
    {'.', '>',  52,      0, 0x3400},
    {'/', '?',  53,      0, 0x3500},
};

// Letter rows of the US layout; each row's scan codes run on from its first.
struct LetterRow {
    const char* letters;
    uint8_t first_scan;
};
constexpr LetterRow LETTER_ROWS[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};

// Control characters with a key of their own.
struct ControlKey {
    uint8_t character;
    uint8_t scan;
    uint16_t none, shift, ctrl, alt;
};
constexpr ControlKey CONTROL_KEYS[] = {
    // character, scan, none, Shift, Ctrl, Alt
    { 8, 14,  8,      8,    127, 0x0E00},  // Backspace
    { 9, 15,  9, 0x0F00, 0x9400,      0},  // Tab
    {13, 28, 13,     13,     10,      0},  // Enter
    {27,  1, 27,     27,     27,      0},  // Esc
    {32, 57, 32,     32,     32,      0},  // Space
};

// Extended keys: the KeyCode, the physical scan code and the four values.
struct ExtendedKey {
    KeyCode key;
    uint8_t scan;
    uint16_t none, shift, ctrl, alt;
};
constexpr ExtendedKey EXTENDED_KEYS[] = {
    // key,        scan, none,   Shift,  Ctrl,   Alt
    {KEY_F11,        87, 0x8500, 0x8500, 0x8900, 0x8B00},
    {KEY_F12,        88, 0x8600, 0x8600, 0x8A00, 0x8C00},
    {KEY_HOME,       71, 0x4700, 0x4700, 0x7700, 0x9700},
    {KEY_UP,         72, 0x4800, 0x4800, 0x8D00, 0x9800},
    {KEY_PAGE_UP,    73, 0x4900, 0x4900, 0x8400, 0x9900},
    {KEY_LEFT,       75, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {KEY_CENTRE,     76, 0x4C00, 0x4C00, 0x8F00,      0},
    {KEY_RIGHT,      77, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {KEY_END,        79, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {KEY_DOWN,       80, 0x5000, 0x5000, 0x9100, 0xA000},
    {KEY_PAGE_DOWN,  81, 0x5100, 0x5100, 0x7600, 0xA100},
    {KEY_INSERT,     82, 0x5200, 0x5200, 0x9200, 0xA200},
    {KEY_DELETE,     83, 0x5300, 0x5300, 0x9300, 0xA300},
};

// The sixteen keypad keys in row order. The first four values are Num Lock off (the digit keys
// move the cursor and type their digit with Shift); with Num Lock on a digit key types its
// character and moves the cursor with Shift. Keys that Num Lock does not change repeat them.
struct KeypadKey {
    uint8_t scan;
    uint16_t none, shift, ctrl, alt;
    uint16_t num_lock, num_lock_shift;
};
constexpr KeypadKey KEYPAD_KEYS[] = {
    // scan, none,  Shift, Ctrl,   Alt,    Num Lock, Num Lock + Shift
    {82, 0x5200, '0', 0x9200,      0, '0', 0x5200},  // 0 / Insert
    {79, 0x4F00, '1', 0x7500,      0, '1', 0x4F00},  // 1 / End
    {80, 0x5000, '2', 0x9100,      0, '2', 0x5000},  // 2 / Down
    {81, 0x5100, '3', 0x7600,      0, '3', 0x5100},  // 3 / Page Down
    {75, 0x4B00, '4', 0x7300,      0, '4', 0x4B00},  // 4 / Left
    {76, 0x4C00, '5', 0x8F00,      0, '5', 0x4C00},  // 5 / centre
    {77, 0x4D00, '6', 0x7400,      0, '6', 0x4D00},  // 6 / Right
    {71, 0x4700, '7', 0x7700,      0, '7', 0x4700},  // 7 / Home
    {72, 0x4800, '8', 0x8D00,      0, '8', 0x4800},  // 8 / Up
    {73, 0x4900, '9', 0x8400,      0, '9', 0x4900},  // 9 / Page Up
    {83, 0x5300, '.', 0x9300,      0, '.', 0x5300},  // . / Delete
    {53,    '/', '/', 0x9500, 0xA400, '/',    '/'},
    {55,    '*', '*', 0x9600, 0x3700, '*',    '*'},
    {74,    '-', '-', 0x8E00, 0x4A00, '-',    '-'},
    {78,    '+', '+', 0x9000, 0x4E00, '+',    '+'},
    {28,     13,  13,     10, 0xA600,  13,     13},  // Enter
};
// clang-format on

constexpr uint8_t byte_of(char c) { return static_cast<uint8_t>(c); }

constexpr KeyTranslationRow make_row(KeyCode key, uint8_t scan, uint16_t none, uint16_t shift,
                                     uint16_t ctrl, uint16_t alt)
{
    return {key, scan, {none, shift, ctrl, alt, 0, 0, 0, 0}};
}

constexpr std::array<KeyTranslationRow, KEY_TABLE_ROWS> build_key_translation_table()
{
    std::array<KeyTranslationRow, KEY_TABLE_ROWS> table{};
    for (int i = 0; i < KEY_TABLE_EXTENDED_FIRST; ++i)
        table[static_cast<size_t>(i)].base_key = i;
    for (int scan = 0; scan < KEY_TABLE_KEYPAD_FIRST - KEY_TABLE_EXTENDED_FIRST; ++scan)
        table[static_cast<size_t>(KEY_TABLE_EXTENDED_FIRST + scan)].base_key = scan << 8;

    // Both characters of a key read back as delivered: the toolkit has already applied Shift.
    for (const CharacterKey& key : SYMBOL_KEYS) {
        for (const char c : {key.normal, key.shifted})
            table[byte_of(c)] =
                make_row(byte_of(c), key.scan, byte_of(c), byte_of(c), key.ctrl, key.alt);
    }
    for (const LetterRow& row : LETTER_ROWS) {
        uint8_t scan = row.first_scan;
        for (const char* p = row.letters; *p != '\0'; ++p, ++scan) {
            const uint8_t lower = byte_of(*p);
            const uint8_t upper = static_cast<uint8_t>(lower - 32);
            const auto ctrl = static_cast<uint16_t>(lower - 'a' + 1);
            const auto alt = static_cast<uint16_t>(scan << 8);
            table[lower] = make_row(lower, scan, lower, lower, ctrl, alt);
            table[upper] = make_row(upper, scan, upper, upper, ctrl, alt);
        }
    }
    for (const ControlKey& key : CONTROL_KEYS)
        table[key.character] =
            make_row(key.character, key.scan, key.none, key.shift, key.ctrl, key.alt);

    for (int f = 0; f < 10; ++f) {
        const auto step = static_cast<uint16_t>(f << 8);
        const auto scan = static_cast<uint8_t>(59 + f);
        table[static_cast<size_t>(KEY_TABLE_EXTENDED_FIRST + scan)] =
            make_row(scan << 8, scan, static_cast<uint16_t>(0x3B00 + step),
                     static_cast<uint16_t>(0x5400 + step), static_cast<uint16_t>(0x5E00 + step),
                     static_cast<uint16_t>(0x6800 + step));
    }
    for (const ExtendedKey& key : EXTENDED_KEYS)
        table[static_cast<size_t>(KEY_TABLE_EXTENDED_FIRST + (key.key >> 8))] =
            make_row(key.key, key.scan, key.none, key.shift, key.ctrl, key.alt);

    for (int i = 0; i < KEY_TABLE_ROWS - KEY_TABLE_KEYPAD_FIRST; ++i) {
        const KeypadKey& key = KEYPAD_KEYS[i];
        table[static_cast<size_t>(KEY_TABLE_KEYPAD_FIRST + i)] = {KEY_KEYPAD_0 + i,
                                                                  key.scan,
                                                                  {key.none, key.shift, key.ctrl,
                                                                   key.alt, key.num_lock, key.ctrl,
                                                                   key.alt, key.num_lock_shift}};
    }
    return table;
}

}  // namespace

constinit const std::array<KeyTranslationRow, KEY_TABLE_ROWS> key_translation_table =
    build_key_translation_table();

int key_table_row_index(KeyCode key)
{
    if (key >= 0 && key < KEY_TABLE_EXTENDED_FIRST) return key;
    if (key >= KEY_TABLE_EXTENDED_FIRST && key <= 0xFFFF)
        return KEY_TABLE_EXTENDED_FIRST + (key >> 8);
    if (key >= KEY_KEYPAD_0 && key <= KEY_KEYPAD_ENTER)
        return KEY_TABLE_KEYPAD_FIRST + (key - KEY_KEYPAD_0);
    if (key >= KEY_KEYPAD_INSERT && key <= KEY_KEYPAD_DELETE)
        return KEY_TABLE_KEYPAD_FIRST + (key - KEY_KEYPAD_INSERT);
    return -1;
}

std::optional<KeyBufferEntry> key_buffer_entry_for(KeyCode key, KeyModifiers modifiers)
{
    const int index = key_table_row_index(key);
    if (index < 0) return std::nullopt;
    const KeyTranslationRow& row = key_translation_table[static_cast<size_t>(index)];
    if (row.scan == 0) return KeyBufferEntry{static_cast<uint8_t>(key & 0xFF), 0};

    int column = KEY_COLUMN_NONE;
    if (modifiers.shift) column = KEY_COLUMN_SHIFT;
    // Only the keypad digits and point arrive as "Num Lock on" codes; their Num-Lock-off twins
    // (200000 to 200010) keep the first four columns.
    if (key >= KEY_KEYPAD_0 && key <= KEY_KEYPAD_POINT)
        column = modifiers.shift ? KEY_COLUMN_KEYPAD_SHIFT : KEY_COLUMN_KEYPAD_CHARACTER;
    if (modifiers.ctrl) column = KEY_COLUMN_CTRL;
    if (modifiers.alt) column = KEY_COLUMN_ALT;

    const uint16_t value = row.columns[static_cast<size_t>(column)];
    if (value == 0) return std::nullopt;
    if ((value >> 8) != 0) return KeyBufferEntry{0, static_cast<uint8_t>(value >> 8)};
    return KeyBufferEntry{static_cast<uint8_t>(value), row.scan};
}
