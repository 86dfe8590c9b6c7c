// runtime/input/key_buffer.h
// The KeyBuffer: a ring of two-byte entries (character, scan code) laid out like the PC BIOS
// keyboard buffer. One producer (process_key_down on the WindowThread) moves the tail, one
// consumer (read_key_text on the ProgramThread) moves the head; no lock is taken.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Byte offsets, as in the BIOS data area: slots start at 30, and an offset reaching 62 wraps.
constexpr int KEY_BUFFER_FIRST = 30;
constexpr int KEY_BUFFER_END = 62;
constexpr int KEY_BUFFER_SLOTS = (KEY_BUFFER_END - KEY_BUFFER_FIRST) / 2;  // 16
constexpr int KEY_BUFFER_CAPACITY = KEY_BUFFER_SLOTS - 1;                  // 15 keys

struct KeyBufferEntry {
    uint8_t character;  // 0 for an extended key
    uint8_t scan;       // PC scan code; 0 for a key the table does not translate
    friend bool operator==(const KeyBufferEntry&, const KeyBufferEntry&) = default;
};

// An extended key (an arrow, a function key) stores only its scan code. An entry with neither
// byte is no extended key: it reads as the character 0.
inline bool is_extended_key(const KeyBufferEntry& entry)
{
    return entry.character == 0 && entry.scan != 0;
}

struct KeyBuffer {
    std::array<uint8_t, KEY_BUFFER_END - KEY_BUFFER_FIRST> bytes{};  // offset 30 is bytes[0]
    std::atomic<int> head{KEY_BUFFER_FIRST};  // next entry to read; moved by the consumer only
    std::atomic<int> tail{KEY_BUFFER_FIRST};  // next free slot; moved by the producer only
    // Moves on every push and every key_buffer_wake_reader: the consumer sleeps on it while it
    // waits for a key, so a key wakes it at once and an idle wait costs no polling.
    std::atomic<uint32_t> signals{0};
};

// Producer side. False (and nothing written) when the ring already holds 15 keys.
bool key_buffer_push(KeyBufferEntry entry);
// Consumer side. False when the ring is empty.
bool key_buffer_pop(KeyBufferEntry* entry);
// Consumer side: sleeps until a push or a key_buffer_wake_reader after signals held seen, or
// for about timeout_ms; may return early. Read seen before looking at the ring.
void key_buffer_wait(uint32_t seen, int64_t timeout_ms);
// Ends the consumer's key_buffer_wait: the program is asked to end, say.
void key_buffer_wake_reader();
// Keys waiting, 0 to 15.
int key_buffer_count();
// Both offsets back to 30. Must not run while keys arrive.
void key_buffer_clear();
