#include "keyboard_fixture.h"

using KeyDown = KeyboardTest;

TEST_F(KeyDown, KeypadKeysCountAsTheirMainKeys)
{
    const std::pair<KeyCode, KeyCode> cases[] = {
        // asked for, held
        {KEY_ENTER, KEY_KEYPAD_ENTER},
        {'*', KEY_KEYPAD_MULTIPLY},
        {'+', KEY_KEYPAD_PLUS},
        {'-', KEY_KEYPAD_MINUS},
        {'.', KEY_KEYPAD_POINT},
        {'/', KEY_KEYPAD_DIVIDE},
        {'0', KEY_KEYPAD_0},
        {'9', KEY_KEYPAD_9},
        {KEY_INSERT, 200000},
        {KEY_END, 200001},
        {KEY_DOWN, 200002},
        {KEY_PAGE_DOWN, 200003},
        {KEY_LEFT, 200004},
        {KEY_CENTRE, 200005},
        {KEY_RIGHT, 200006},
        {KEY_HOME, 200007},
        {KEY_UP, 200008},
        {KEY_PAGE_UP, 200009},
        {KEY_DELETE, 200010},
    };
    for (const auto& [asked, held] : cases) {
        reset_keyboard();
        EXPECT_EQ(is_key_down(asked), 0) << asked;
        key_down_table_add(held);
        EXPECT_EQ(is_key_down(asked), 1) << asked << " with " << held << " held";
    }
}

TEST_F(KeyDown, KeysWithoutATwinAskOnlyForThemselves)
{
    key_down_table_add(KEY_KEYPAD_MINUS);
    key_down_table_add(KEY_KEYPAD_PLUS);
    key_down_table_add(KEY_KEYPAD_0 + 1);
    // Scan 74 and 78 (the keypad minus and plus as extended codes) have no Num-Lock-off twin,
    // and a main-block key never counts as held because of its keypad twin the other way round.
    EXPECT_EQ(is_key_down(74 << 8), 0);
    EXPECT_EQ(is_key_down(78 << 8), 0);
    key_down_table_add('1');
    key_down_table_remove(KEY_KEYPAD_0 + 1);
    EXPECT_EQ(is_key_down(KEY_KEYPAD_0 + 1), 0);
    EXPECT_EQ(is_key_down('a'), 0);
}
