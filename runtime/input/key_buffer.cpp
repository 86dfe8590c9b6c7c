/*
 * Passes keys from one writer to one reader through a ring of two-byte slots, without a lock. Push
 * moves only the tail and pop only the head, each publishing its move once it has finished with
 * the slot's bytes. A successful push also raises a signal counter, on which the reader can wait.
 */
#include "runtime/input/key_buffer.h"
#include "runtime/input/key_state.h"

#include "runtime/platform/platform.h"

namespace {

int next_offset(int offset)
{
    offset += 2;
    return offset == KEY_BUFFER_END ? KEY_BUFFER_FIRST : offset;
}

}  // namespace

bool key_buffer_push(KeyBufferEntry entry)
{
    const int tail = key_state.buffer.tail.load(std::memory_order_relaxed);
    const int next = next_offset(tail);
    // One slot always stays empty so that head == tail can only mean "empty"; sixteen slots
    // therefore hold fifteen keys. The newest key is the one dropped: the reader owns the head.
    if (next == key_state.buffer.head.load(std::memory_order_acquire)) return false;
    key_state.buffer.bytes[static_cast<size_t>(tail - KEY_BUFFER_FIRST)] = entry.character;
    key_state.buffer.bytes[static_cast<size_t>(tail - KEY_BUFFER_FIRST + 1)] = entry.scan;
    // Release order makes both bytes visible to a pop that sees the new tail.
    key_state.buffer.tail.store(next, std::memory_order_release);
    key_buffer_wake_reader();
    return true;
}

void key_buffer_wait(uint32_t seen, int64_t timeout_ms)
{
    platform::wait_for_change(key_state.buffer.signals, seen, timeout_ms);
}

void key_buffer_wake_reader()
{
    // The count changes before the wake, so a woken reader finds a value different from the one it
    // saw.
    key_state.buffer.signals.fetch_add(1);
    platform::wake_waiters(key_state.buffer.signals);
}

bool key_buffer_pop(KeyBufferEntry* entry)
{
    const int head = key_state.buffer.head.load(std::memory_order_relaxed);
    if (head == key_state.buffer.tail.load(std::memory_order_acquire)) return false;
    entry->character = key_state.buffer.bytes[static_cast<size_t>(head - KEY_BUFFER_FIRST)];
    entry->scan = key_state.buffer.bytes[static_cast<size_t>(head - KEY_BUFFER_FIRST + 1)];
    // Moved only after both bytes are copied out, since push may then refill the slot.
    key_state.buffer.head.store(next_offset(head), std::memory_order_release);
    return true;
}

int key_buffer_count()
{
    const int head = key_state.buffer.head.load(std::memory_order_acquire);
    const int tail = key_state.buffer.tail.load(std::memory_order_acquire);
    // Once the tail has wrapped, the ring size is added: head at byte 28 and tail at 2 of 32 give
    // 6 bytes, three keys.
    const int bytes =
        tail >= head ? tail - head : tail - head + (KEY_BUFFER_END - KEY_BUFFER_FIRST);
    return bytes / 2;
}

void key_buffer_clear()
{
    key_state.buffer.head.store(KEY_BUFFER_FIRST);
    key_state.buffer.tail.store(KEY_BUFFER_FIRST);
}
