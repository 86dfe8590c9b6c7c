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
    if (entry.character != 0 || entry.scan == 0) {
        text.append(entry.character);
    } else {
        text.append(0);
        text.append(entry.scan);
    }
    return text;
}

void clear_key_buffer() { key_buffer_clear(); }

void reset_keyboard() { rebuild_in_place(key_state); }
