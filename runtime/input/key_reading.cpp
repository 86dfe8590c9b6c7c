// The ProgramThread's side of the keyboard: taking keys out of the KeyBuffer.
#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/input/key_buffer.h"
#include "runtime/input/key_down_table.h"
#include "runtime/input/key_state.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

ByteString read_key_text()
{
    if (error_pending()) return {};
    // Callers poll in tight loops; yielding first lets the WindowThread deliver the key.
    platform::sleep_ms(0);
    KeyBufferEntry entry{};
    if (!key_buffer_pop(&entry)) return {};
    ByteString text;
    if (is_extended_key(entry)) {
        text.append(0);
        text.append(entry.scan);
    } else {
        text.append(entry.character);
    }
    return text;
}

uint32_t key_arrivals() { return key_state.buffer.signals.load(); }

int keys_waiting() { return key_buffer_count(); }

void wait_for_key_arrival(uint32_t seen, int64_t timeout_ms) { key_buffer_wait(seen, timeout_ms); }

bool take_key(KeyBufferEntry* entry) { return !error_pending() && key_buffer_pop(entry); }

void clear_key_buffer() { key_buffer_clear(); }

void reset_keyboard() { rebuild_in_place(key_state); }
