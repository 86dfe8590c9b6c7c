// Key presses and releases: the system combinations first, then the KeyBuffer. Runs on the
// WindowThread for real keys and on the MainLoopThread for the Caps and Num Lock mirror, which
// never stores into the buffer, so the buffer keeps a single producer.
#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/input/fullscreen_cycle.h"
#include "runtime/input/key_buffer.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/key_down_table.h"
#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"

namespace {

bool is_break(KeyCode key, const KeyModifiers& held)
{
    if (key == KEY_BREAK) return true;
    return held.ctrl && (key == KEY_SCROLL_LOCK || key == KEY_BREAK_ALTERNATIVE);
}

bool is_pause(KeyCode key, const KeyModifiers& held)
{
    return key == KEY_PAUSE || (key == KEY_NUM_LOCK && held.ctrl);
}

void step_fullscreen_cycle()
{
    DisplayFlags& flags = display_flags;
    const FullscreenStep step =
        next_fullscreen_step(flags.fullscreen_state.load(), flags.fullscreen_request.load(),
                             flags.fullscreen_smooth.load());
    flags.fullscreen_smooth = step.smooth;
    flags.fullscreen_request = step.request;
    flags.force_frame = 1;
}

}  // namespace

void process_key_down(KeyCode key)
{
    if (key == 0) key = KEY_ZERO;
    // Auto-repeat sends presses without releases: only a fresh press toggles a state.
    const bool insert_was_down = key_down_table_contains(KEY_INSERT);
    const bool scroll_lock_was_down = key_down_table_contains(KEY_SCROLL_LOCK);
    key_down_table_add(key);
    const KeyModifiers held = key_modifiers_down();

    if (is_break(key, held) || (key == KEY_F4 && held.alt)) {
        request_program_end(EndRequest::STOP);
        return;
    }
    if (is_pause(key, held)) {
        control_flags.paused |= PAUSED_BY_KEY;
        control_flags.event_pending = 1;
        return;
    }
    // The key that ends a pause does nothing else.
    if ((control_flags.paused.fetch_and(static_cast<uint8_t>(~PAUSED_BY_KEY)) & PAUSED_BY_KEY) != 0)
        return;

    if (key == KEY_ENTER && held.alt) {
        step_fullscreen_cycle();
        return;
    }
    if (key == KEY_INSERT && !insert_was_down && !held.shift && !held.ctrl && !held.alt)
        key_down_table_toggle(KEY_INSERT_MODE);

    if (const auto entry = key_buffer_entry_for(key, held)) key_buffer_push(*entry);

    if (key == KEY_SCROLL_LOCK && !scroll_lock_was_down && !held.ctrl)
        key_down_table_toggle(KEY_SCROLL_LOCK_ON);
}

void process_key_up(KeyCode key)
{
    if (key == 0) key = KEY_ZERO;
    key_down_table_remove(key);
}

void release_keys_not_held(const platform::HeldKeys& held, uint64_t seen)
{
    for (size_t i = 0; i < platform::TRACKED_KEY_COUNT; ++i) {
        // A successful removal changes the count, so the next key compares against it.
        if (!held.down[i] && key_down_table_remove_if_unchanged(TRACKED_KEY_CODES[i], seen)) ++seen;
    }
}
