#include "runtime/control/main_loop.h"

#include "runtime/base/clock.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/produce_frame.h"
#include "runtime/input/key_buffer.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

#include <algorithm>
#include <atomic>

namespace {

bool lock_keys_out_of_step(const platform::LockKeys& locks)
{
    return locks.scroll != key_down_table_contains(KEY_SCROLL_LOCK_ON) ||
           locks.caps != key_down_table_contains(KEY_CAPS_LOCK) ||
           locks.num != key_down_table_contains(KEY_NUM_LOCK);
}

FrameOrder newest_frame_order()
{
    const int slot = frame_ring_newest_finished();
    return slot == -1 ? 0 : display_state.frame_ring[slot].order();
}

// What cannot wait for the next period: the program's end, and the ProgramThread waiting,
// yielding the processor, for the display hand-over or for automatic frames to go off. This
// is the one place that decides it; each of these wakes the loop by itself
// (request_program_end, wake_frame_production_now).
bool answer_due()
{
    return end_requested() || display_flags.display_lock.load() == DisplayLock::REQUESTED ||
           display_flags.auto_display.load() == AutoDisplay::SWITCHING_OFF;
}

// Sleeps until earliest_ms; only an answer due ends the sleep sooner, not a write.
void wait_until(int64_t earliest_ms)
{
    std::atomic<uint32_t>& wake = display_flags.frame_production_wake;
    for (int64_t now = clock_ms(); now < earliest_ms && !answer_due(); now = clock_ms()) {
        const uint32_t seen = wake.load();
        if (seen == FRAME_WAKE_NOW) return;
        // A write changes the word without waking us; only an answer due does.
        platform::wait_for_change(wake, seen, earliest_ms - now);
    }
}

}  // namespace

MainLoopState start_main_loop(int64_t now_ms)
{
    MainLoopState state;
    state.started_ms = now_ms;
    state.last_pass_ms = now_ms - FRAME_PERIOD_MS;
    return state;
}

// While the page changes, one wake-up a period; an idle page wakes the loop only when it
// changes.
void wait_for_next_pass(const MainLoopState& state)
{
    std::atomic<uint32_t>& wake = display_flags.frame_production_wake;
    const int64_t earliest = state.last_pass_ms + FRAME_PERIOD_MS;
    // A page that just changed is likely to change on: the period first, so that the writes
    // meanwhile do not wake the loop one by one.
    if (state.frame_made) wait_until(earliest);
    // While a modifier is held, every period asks the WindowThread to compare the keyboard.
    uint32_t clear = FRAME_WAKE_CLEAR;
    if (!state.modifier_held && display_flags.force_frame.load() == 0 && !answer_due() &&
        wake.compare_exchange_strong(clear, FRAME_WAKE_ASLEEP)) {
        int64_t now = clock_ms();
        const int64_t due = next_pass_due(state, now);
        while (now < due && wake.load() == FRAME_WAKE_ASLEEP && !answer_due()) {
            platform::wait_for_change(wake, FRAME_WAKE_ASLEEP, due - now);
            now = clock_ms();
        }
        // Writers within the period below need not wake us again.
        uint32_t asleep = FRAME_WAKE_ASLEEP;
        wake.compare_exchange_strong(asleep, FRAME_WAKE_CLEAR);
    }
    // Never two passes within a period.
    wait_until(earliest);
}

bool mirror_lock_keys()
{
    // A modifier whose release went to another window must not stay down: with Alt stuck,
    // Enter would toggle full screen instead of ending a line. The WindowThread compares, since
    // only there the keyboard's state and the key events come in one ordered stream: compared
    // here, a key pressed and released within a millisecond could be let go before the
    // WindowThread had handled the key typed with it. Asked only while a modifier is down, so
    // an idle window makes no round trip for it.
    bool modifier_held = false;
    for (const KeyCode key : TRACKED_KEY_CODES) {
        if (key_down_table_contains(key)) {
            control_flags.held_keys_check = 1;
            platform::wake_window();
            modifier_held = true;
            break;
        }
    }

    const platform::LockKeys locks = platform::lock_keys();
    if (locks.scroll != key_down_table_contains(KEY_SCROLL_LOCK_ON)) {
        if (locks.scroll)
            key_down_table_add(KEY_SCROLL_LOCK_ON);
        else
            key_down_table_remove(KEY_SCROLL_LOCK_ON);
    }
    if (locks.caps != key_down_table_contains(KEY_CAPS_LOCK)) {
        if (locks.caps)
            process_key_down(KEY_CAPS_LOCK);
        else
            process_key_up(KEY_CAPS_LOCK);
    }
    if (locks.num != key_down_table_contains(KEY_NUM_LOCK)) {
        if (locks.num)
            process_key_down(KEY_NUM_LOCK);
        else
            process_key_up(KEY_NUM_LOCK);
    }
    return modifier_held;
}

int64_t next_pass_due(const MainLoopState& state, int64_t now_ms)
{
    int64_t due = now_ms + MAIN_LOOP_IDLE_BOUND_MS;
    // While a mode change has the display lock (granted or asked for) the page on screen may
    // be half replaced: its kind is not looked at until the change lets go, which wakes us.
    const Image* page = display_flags.display_lock.load() == DisplayLock::FREE
                            ? current_pages.display_image.load()
                            : nullptr;
    if (page != nullptr && display_flags.auto_display.load() != AutoDisplay::OFF) {
        if (page->is_text) {
            // A text page's blinking characters and cursor change with the phase.
            const int64_t phases = (now_ms - state.started_ms) / BLINK_PHASE_MS + 1;
            due = std::min(due, state.started_ms + phases * BLINK_PHASE_MS);
        } else if (palette_blinks(page->mode)) {
            // A blinking palette flashes with bit PALETTE_FLASH_BIT of the clock.
            due = std::min(due, ((now_ms >> PALETTE_FLASH_BIT) + 1) << PALETTE_FLASH_BIT);
        }
    }
    // Once: a pass after that moment gives the memory back, or finds a new picture.
    const int64_t release_at = display_state.last_new_frame_ms + SLOT_RELEASE_AFTER_MS;
    if (!display_state.free_slots_released && release_at > state.last_pass_ms)
        due = std::min(due, release_at);
    return due;
}

bool end_requested()
{
    return control_flags.stop_requested.load() != 0 || control_flags.close_requests.load() != 0;
}

bool main_loop_pass(MainLoopState& state, int64_t now_ms)
{
    if (end_requested()) return false;
    // Cleared before the page is looked at: whatever is written from here on is seen by the
    // next pass. Only the rows written are compared; when nothing was announced (a wake-up
    // for the blink, the idle slots or the safety bound), every row.
    display_flags.frame_production_wake.exchange(FRAME_WAKE_CLEAR);
    uint64_t rows = unite_written_rows(display_flags.written_rows.exchange(WRITTEN_ROWS_NONE),
                                       state.rows_not_looked_at);
    if (rows == WRITTEN_ROWS_NONE) rows = WRITTEN_ROWS_ALL;
    state.rows_not_looked_at = WRITTEN_ROWS_NONE;
    state.last_pass_ms = now_ms;
    // Frame periods since the start, whether the loop slept through them or not:
    // TEXT_BLINK_PERIODS of them make a blink phase of text pages.
    display_state.blink_counter = static_cast<int>((now_ms - state.started_ms) / FRAME_PERIOD_MS);
    const FrameOrder newest = newest_frame_order();
    if (display_flags.auto_display.load() == AutoDisplay::OFF ||
        !produce_frame(written_rows_first(rows), written_rows_last(rows)))
        state.rows_not_looked_at = rows;
    state.frame_made = newest_frame_order() != newest;
    state.modifier_held = mirror_lock_keys();
    return true;
}

void wake_main_loop_for_requests()
{
    // A request for the end wakes the loop by itself; Alt+Enter's forced frame and the lock
    // keys, which only the WindowThread's events change, are woken for here.
    if (display_flags.force_frame.load() != 0 || lock_keys_out_of_step(platform::lock_keys()))
        wake_frame_production_now();
}

void run_exit_sequence()
{
    control_flags.exit_requested = 1;
    platform::wake_waiters(control_flags.exit_requested);
    key_buffer_wake_reader();  // a wait for a key ends at once
    control_flags.event_pending = 1;
    for (int pass = 1;; ++pass) {
        // A mode change waiting for the display hand-over would never reach a point where it
        // parks: grant it, so the ProgramThread can finish the change and park.
        DisplayLock requested = DisplayLock::REQUESTED;
        display_flags.display_lock.compare_exchange_strong(requested, DisplayLock::GRANTED);
        if (all_threads_reported()) break;
        // Looked at every millisecond, so the end follows the last report at once. The
        // ProgramThread may also wait long, for an answer in an error box: a frame every 16
        // passes keeps the window showing the page meanwhile, as before the close.
        if (pass % 16 == 0) exit_sequence_frame();
        platform::sleep_ms(1);
    }
    platform::exit_process(0);
}

void exit_sequence_frame()
{
    if (display_flags.auto_display.load() != AutoDisplay::OFF) produce_frame();
}

void main_loop_thread_main()
{
    MainLoopState state = start_main_loop(clock_ms());
    for (;;) {
        // A request for the end ends the wait at once, and the pass then refuses to run.
        wait_for_next_pass(state);
        if (!main_loop_pass(state, clock_ms())) run_exit_sequence();
    }
}
