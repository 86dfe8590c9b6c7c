#include "keyboard_fixture.h"

#include "runtime/base/flags.h"
#include "runtime/input/key_buffer.h"

#include <random>
#include <thread>

using KeyThreads = KeyboardTest;

// The WindowThread presses keys while the ProgramThread reads them: every key arrives once, in
// order. The producer waits while the ring is full, as a typist faster than the reader would
// otherwise only lose keys. Built with the thread sanitizer, this also checks the ring's fences.
TEST_F(KeyThreads, OneProducerAndOneConsumerPassEveryKeyInOrder)
{
    constexpr int KEYS = 20000;
    std::thread producer([] {
        for (int i = 0; i < KEYS; ++i) {
            while (key_buffer_count() == KEY_BUFFER_CAPACITY)
                std::this_thread::yield();
            const KeyCode key = 'a' + i % 26;
            process_key_down(key);
            process_key_up(key);
        }
    });
    // Meanwhile the lock-key mirror changes the key-down table from a third thread.
    std::thread mirror([] {
        for (int i = 0; i < 2000; ++i) {
            key_down_table_add(KEY_SCROLL_LOCK_ON);
            key_down_table_remove(KEY_SCROLL_LOCK_ON);
        }
    });

    int received = 0;
    bool in_order = true;
    while (received < KEYS) {
        const ByteString text = read_key_text();
        if (text.empty()) continue;
        in_order = in_order && text.length() == 1 && text[0] == 'a' + received % 26;
        ++received;
    }
    producer.join();
    mirror.join();
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(read_key_text().empty());
}

// A storm of everything the toolkit can send: any code, any modifiers held and let go in any
// order, releases without presses. Nothing breaks; the ring drops only what it cannot hold.
TEST_F(KeyThreads, StormOfArbitraryKeysNeverOverfillsTheRing)
{
    std::mt19937 random(1234);
    const KeyCode modifiers[] = {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL,
                                 KEY_RIGHT_CTRL, KEY_LEFT_ALT,    KEY_RIGHT_ALT};
    const KeyCode specials[] = {KEY_PAUSE,  KEY_BREAK, KEY_NUM_LOCK, KEY_SCROLL_LOCK,
                                KEY_INSERT, KEY_F4,    KEY_ENTER,    KEY_KEYPAD_ENTER,
                                200005,     0,         -1,           0x7FFFFFFF};
    for (int i = 0; i < 50000; ++i) {
        KeyCode key;
        switch (random() % 4) {
        case 0:
            key = static_cast<KeyCode>(random() % 256);
            break;
        case 1:
            key = static_cast<KeyCode>(random() % 256) << 8;
            break;
        case 2:
            key = modifiers[random() % 6];
            break;
        default:
            key = specials[random() % 12];
            break;
        }
        if (random() % 3 == 0)
            process_key_up(key);
        else
            process_key_down(key);
        ASSERT_LE(key_buffer_count(), KEY_BUFFER_CAPACITY);
        if (random() % 50 == 0) read_key_text();
    }
    // The ring still works afterwards.
    control_flags.paused = 0;
    while (!read_key_text().empty()) {
    }
    for (const KeyCode modifier : modifiers)
        process_key_up(modifier);
    type('q');
    EXPECT_EQ(read_all(), std::vector<std::string>{"q"});
}
