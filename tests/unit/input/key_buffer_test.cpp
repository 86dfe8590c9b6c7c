/*
 * Types keys through the press and release handlers and checks what the keyboard ring then holds
 * and hands back. Two readers empty it: read_key_text gives text and yields first, while take_key
 * gives the stored byte pair and does not yield. Several tests also look straight at head, tail
 * and bytes in key_state.buffer, so they depend on the layout of two bytes a key with offsets
 * counted from KEY_BUFFER_FIRST. The wait test depends on noting the arrival count before looking
 * at the ring.
 */
#include "keyboard_fixture.h"

#include "runtime/input/key_buffer.h"
#include "runtime/input/key_state.h"
#include "runtime/platform/simulated_platform.h"

#include <algorithm>

using KeyRing = KeyboardTest;

TEST_F(KeyRing, ReadsTypedKeysBackInOrder)
{
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        std::initializer_list<KeyCode> modifiers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"1, 2, Enter", {'1', '2', KEY_ENTER}, {}, {"1", "2", "\r"}},
        {"Up", {KEY_UP}, {}, {extended(72)}},
        {"Ctrl+A", {'a'}, {KEY_LEFT_CTRL}, {"\x01"}},
        {"Ctrl+Shift+A", {'A'}, {KEY_RIGHT_CTRL, KEY_LEFT_SHIFT}, {"\x01"}},
        {"Alt+A", {'a'}, {KEY_LEFT_ALT}, {extended(30)}},
        {"Shift+Tab", {KEY_TAB}, {KEY_RIGHT_SHIFT}, {extended(15)}},
        {"Shift+F1", {KEY_F1}, {KEY_LEFT_SHIFT}, {extended(0x54)}},
        {"Ctrl+2 is the NUL key", {'2'}, {KEY_LEFT_CTRL}, {extended(3)}},
        {"Ctrl+Enter", {KEY_ENTER}, {KEY_LEFT_CTRL}, {"\n"}},
        {"Delete", {KEY_DELETE}, {}, {extended(83)}},
        {"a byte from a dead key", {0xE4}, {}, {"\xE4"}},
        {"Ctrl+1 gives nothing", {'1'}, {KEY_LEFT_CTRL}, {}},
        {"Alt+Esc gives nothing", {KEY_ESCAPE}, {KEY_RIGHT_ALT}, {}},
    };
    for (const Case& c : cases) {
        reset_keyboard();
        for (const KeyCode key : c.keys)
            type(key, c.modifiers);
        EXPECT_EQ(read_all(), c.expected) << c.name;
        EXPECT_TRUE(read_key_text().empty()) << c.name;
    }
}

// Equal offsets mean an empty ring, so one of the sixteen two-byte slots between 30 and 62 has to
// stay open: a full ring would otherwise look empty. That leaves fifteen keys.
TEST_F(KeyRing, DropsSixteenthAndMakesRoomAfterOneRead)
{
    // Given fifteen keys typed before any is read
    for (int i = 0; i < KEY_BUFFER_CAPACITY; ++i)
        type('a' + i);
    // When a sixteenth arrives, it is dropped
    type('z');
    EXPECT_EQ(key_buffer_count(), 15);
    // Then one read makes room for exactly one more
    EXPECT_EQ(read_key_text().str(), "a");
    type('y');
    type('x');
    // After "a" is read, b to o are fourteen keys; y takes the fifteenth place and x is dropped,
    // as z was before it.
    const std::vector<std::string> keys = read_all();
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), "b");
    EXPECT_EQ(keys.back(), "y");
}

// Forty rounds store 80 entries, which is five laps of a sixteen-slot ring.
TEST_F(KeyRing, OffsetsWrapFrom62To30)
{
    // Many rounds of two keys in, two out walk the offsets around the ring several times.
    for (int round = 0; round < 40; ++round) {
        type('0' + round % 10);
        type(KEY_HOME);
        // Checked while both keys still wait, so head and tail are at different places.
        for (const int offset : {key_state.buffer.head.load(), key_state.buffer.tail.load()}) {
            EXPECT_GE(offset, KEY_BUFFER_FIRST);
            EXPECT_LT(offset, KEY_BUFFER_END);
            EXPECT_EQ(offset % 2, 0);
        }
        EXPECT_EQ(read_key_text().str(), std::string(1, static_cast<char>('0' + round % 10)));
        EXPECT_EQ(read_key_text().str(), extended(71));
    }
    EXPECT_EQ(key_state.buffer.head.load(), key_state.buffer.tail.load());
}

TEST_F(KeyRing, StoresTheCharacterThenTheScanByte)
{
    type('q');
    type(KEY_F12);
    // Turns the head offset into an index into bytes. The additions below do not wrap, so head
    // must lie at least four bytes before the end of the ring.
    const int first = key_state.buffer.head.load() - KEY_BUFFER_FIRST;
    EXPECT_EQ(key_state.buffer.bytes[static_cast<size_t>(first)], 'q');
    EXPECT_EQ(key_state.buffer.bytes[static_cast<size_t>(first + 1)], 16);
    EXPECT_EQ(key_state.buffer.bytes[static_cast<size_t>(first + 2)], 0);
    EXPECT_EQ(key_state.buffer.bytes[static_cast<size_t>(first + 3)], 0x86);
}

TEST_F(KeyRing, YieldsBeforeLookingAtTheRing)
{
    read_key_text();
    EXPECT_EQ(simulated_platform.sleeps, std::vector<int64_t>{0});
}

// A zero character with a nonzero scan byte marks an extended key, so F12 is stored as (0, 0x86).
TEST_F(KeyRing, TakeKeyGivesEntriesAsStoredWithoutYielding)
{
    type('q');
    type(KEY_F12);
    KeyBufferEntry entry{};
    ASSERT_TRUE(take_key(&entry));
    EXPECT_EQ(entry, (KeyBufferEntry{'q', 16}));
    EXPECT_FALSE(is_extended_key(entry));
    ASSERT_TRUE(take_key(&entry));
    EXPECT_EQ(entry, (KeyBufferEntry{0, 0x86}));
    EXPECT_TRUE(is_extended_key(entry));
    EXPECT_FALSE(take_key(&entry));
    EXPECT_FALSE(is_extended_key(KeyBufferEntry{0, 0})) << "an empty entry is the character 0";
    EXPECT_TRUE(simulated_platform.sleeps.empty());
}

// The refused call must leave the key in the ring, so that the same key comes out once the error
// is cleared.
TEST_F(KeyRing, TakeKeyLeavesKeysWaitingWhileAnErrorIsPending)
{
    type('a');
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    KeyBufferEntry entry{};
    EXPECT_FALSE(take_key(&entry));
    EXPECT_EQ(keys_waiting(), 1);
    reset_error_state();
    ASSERT_TRUE(take_key(&entry));
    EXPECT_EQ(entry.character, 'a');
}

// The count is noted before the ring is examined. In the other order, a key arriving between the
// two steps would already be in the count and the reader would sleep although a key was waiting.
TEST_F(KeyRing, AKeyTypedAfterTheReaderLookedEndsItsWaitAtOnce)
{
    // Given a reader that noted the arrivals and found the buffer empty
    const uint32_t seen = key_arrivals();
    ASSERT_EQ(keys_waiting(), 0);
    // When a key arrives before it goes to sleep
    type('k');
    // Then the wait returns without sleeping at all
    wait_for_key_arrival(seen, 1000);
    EXPECT_TRUE(simulated_platform.sleeps.empty());
    EXPECT_EQ(keys_waiting(), 1);
}

TEST_F(KeyRing, ClearDiscardsWaitingKeys)
{
    type('1');
    type('2');
    clear_key_buffer();
    EXPECT_TRUE(read_key_text().empty());
    // Clearing puts both offsets back to the start; it does not just move head up to tail, which
    // two typed keys had advanced.
    EXPECT_EQ(key_state.buffer.head.load(), KEY_BUFFER_FIRST);
    EXPECT_EQ(key_state.buffer.tail.load(), KEY_BUFFER_FIRST);
}

TEST_F(KeyRing, HeldKeyStoresOneEntryPerRepeatedPress)
{
    // Presses without releases between them are how a held key repeats. The single release adds no
    // entry.
    for (int repeat = 0; repeat < 4; ++repeat)
        process_key_down('w');
    process_key_up('w');
    EXPECT_EQ(read_all(), (std::vector<std::string>(4, "w")));
}
