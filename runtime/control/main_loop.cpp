#include "runtime/control/main_loop.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/display/display_state.h"
#include "runtime/display/produce_frame.h"
#include "runtime/input/key_buffer.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

void mirror_lock_keys()
{
    // A modifier whose release went to another window must not stay down: with Alt stuck,
    // Enter would toggle full screen instead of ending a line. The WindowThread compares, since
    // only there the keyboard's state and the key events come in one ordered stream: compared
    // here, a key pressed and released within a millisecond could be let go before the
    // WindowThread had handled the key typed with it. Asked only while a modifier is down, so
    // an idle window makes no round trip for it.
    for (const KeyCode key : {KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_LEFT_CTRL, KEY_RIGHT_CTRL,
                              KEY_LEFT_ALT, KEY_RIGHT_ALT, KEY_SCROLL_LOCK}) {
        if (key_down_table_contains(key)) {
            control_flags.held_keys_check = 1;
            platform::wake_window();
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
}

bool main_loop_pass(int& toggle)
{
    if (control_flags.stop_requested) return false;
    toggle ^= 1;
    if (toggle == 1) {
        if (display_flags.auto_display != 0) produce_frame();
        display_state.blink_counter.fetch_add(1);
    } else {
        mirror_lock_keys();
    }
    return true;
}

void run_exit_sequence()
{
    control_flags.exit_requested = 1;
    control_flags.exit_requested.notify_all();
    key_buffer_wake_reader();  // a wait for a key ends at once
    control_flags.event_pending = 1;
    for (int pass = 1;; ++pass) {
        // A mode change waiting for the display hand-over would never reach a point where it
        // parks: grant it, so the ProgramThread can finish the change and park.
        int requested = 1;
        display_flags.display_lock.compare_exchange_strong(requested, 2);
        if (control_flags.threads_ended == 3) break;
        // Looked at every millisecond, so the end follows the last report at once. The
        // ProgramThread may also wait long, for an answer in an error box: a frame every 16
        // passes keeps the window showing the page meanwhile, as before the close.
        if (pass % 16 == 0 && display_flags.auto_display != 0) produce_frame();
        platform::sleep_ms(1);
    }
    platform::exit_process(0);
}

void main_loop_thread_main()
{
    platform::prepare_sleeping_thread();
    int toggle = 0;
    for (;;) {
        if (control_flags.close_requests != 0) run_exit_sequence();
        // One sleep of the cycle's 16 ms: waited as 15 and 1, the same cycle took two
        // wake-ups, which is most of what the thread costs while nothing changes.
        platform::sleep_ms(16);
        if (!main_loop_pass(toggle)) run_exit_sequence();
    }
}
