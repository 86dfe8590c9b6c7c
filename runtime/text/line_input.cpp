#include "runtime/text/line_input.h"

#include "runtime/base/clock.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/detail/cursor_block.h"
#include "runtime/text/detail/line_editor.h"
#include "runtime/text/detail/text_state.h"
#include "runtime/text/print.h"

#include <algorithm>
#include <cstdint>

// Not handled: console images, which would read standard input instead.

namespace {

constexpr int DISPLAY_HANDBACK_POLL_MS = 1;

struct InputCall {
    const InputTarget* targets;
    int count;
    ImageHandle snapshot_a;  // the page as it was when the call began
    ImageHandle snapshot_b;  // scratch page of a redraw
    AutoDisplay saved_auto_display;
    ImageHandle saved_read_image;
    int16_t start_column;
    int16_t start_row;
    uint8_t start_wrap_state;
    uint8_t saved_cursor_visible;
};

bool valid_arguments(const InputTarget* targets, int count)
{
    if (targets == nullptr || count < 1 || count > INPUT_MAX_TARGETS) return false;
    for (int index = 0; index < count; ++index)
        if (!valid_target(targets[index])) return false;
    return true;
}

// B's pixels are always overwritten from A before they are read, so B starts blank: copying
// the page into it too would only spend the time and the memory of a page for nothing.
ImageHandle make_snapshot(ErrorCode failure, bool with_picture)
{
    const ImageHandle page = get_write_image();
    const ImageHandle snapshot = with_picture ? copy_image(page, 0, 0) : blank_copy_of_image(page);
    if (snapshot > -2) raise_error(failure);  // -1 or no image: critical, ends the program
    return snapshot;
}

void set_cursor(Image& page, int16_t column, int16_t row, uint8_t wrap_state)
{
    page.text.cursor_column = column;
    page.text.cursor_row = row;
    page.text.wrap_state = wrap_state;
}

// The screen shows exactly what it showed when the call began plus the candidate: the
// candidate is printed again from the saved start position into B over a copy of A, which
// also undoes any scroll the echo made.
void redraw(const InputCall& call, const ByteString& candidate)
{
    const ImageHandle page_handle = get_write_image();
    copy_page(call.snapshot_a, call.snapshot_b);
    set_write_image(call.snapshot_b);
    set_cursor(*current_pages.write_image, call.start_column, call.start_row,
               call.start_wrap_state);
    for (uint32_t index = 0; index < candidate.length(); ++index)
        print_text(candidate.substr(index, 1), 0);
    const Image& scratch = *current_pages.write_image;
    set_write_image(page_handle);
    copy_page(call.snapshot_b, page_handle);
    set_cursor(*current_pages.write_image, scratch.text.cursor_column, scratch.text.cursor_row,
               scratch.text.wrap_state);
}

// Tests the candidate and, while it is invalid, takes its last byte back; an empty candidate
// is always valid. The last field goes to its variable at once.
void test_candidate(const InputCall& call, ByteString candidate)
{
    for (;;) {
        const CandidateCheck check =
            check_candidate(candidate, call.targets, call.count, text_state.editor.whole_line);
        if (check.valid) {
            assign_field(call.targets[check.field_count - 1], check);
            text_state.editor.accepted = std::move(candidate);
            return;
        }
        if (candidate.empty()) return;  // cannot happen: an empty line suits every list
        candidate.pop_back();
        redraw(call, candidate);
    }
}

void update_cursor_block()
{
    if (current_pages.write_image->is_text) return;
    if (cursor_block_due(*current_pages.write_image, clock_ms()) !=
        text_state.editor.cursor_shown) {
        toggle_cursor_block();
        text_state.editor.cursor_shown = !text_state.editor.cursor_shown;
    }
}

// Sleeps until there may be a key to read: a key arrives, the program is asked to end (the
// exit sequence wakes key readers) or the cursor bar is due to blink. The editor used to look
// every 10 ms; waking only when something happens makes an idle prompt cost nothing, and a
// key is seen at once instead of up to 10 ms later.
void sleep_until_key()
{
    const uint32_t seen = key_arrivals();
    // With an error pending no key is read: waiting then keeps the loop from spinning.
    if ((keys_waiting() > 0 && !error_pending()) || control_flags.exit_requested) return;
    int64_t timeout = KEY_WAIT_SAFETY_MS;
    if (!current_pages.write_image->is_text)
        timeout = std::min(timeout, cursor_block_change_in(*current_pages.write_image, clock_ms()));
    wait_for_key_arrival(seen, timeout);
}

// The next character key, the cursor block shown while waiting; false when the program is
// asked to end (the block is then left as it is). A line holds no extended keys (arrows,
// function keys): they are taken and dropped.
bool wait_for_key(uint8_t* key)
{
    for (;;) {
        update_cursor_block();
        bool typed = false;
        if (text_state.editor.pending_spaces > 0) {
            --text_state.editor.pending_spaces;
            *key = ' ';
            typed = true;
        } else {
            sleep_until_key();
            KeyBufferEntry entry{};
            if (take_key(&entry) && !is_extended_key(entry)) {
                *key = entry.character;
                typed = true;
            }
        }
        if (control_flags.exit_requested) return false;
        if (typed) break;
    }
    if (text_state.editor.cursor_shown) {
        toggle_cursor_block();
        text_state.editor.cursor_shown = false;
    }
    return true;
}

// Frame production answers -1 with 0 after one more frame; without a running display nobody
// would answer, and a program asked to end must not wait for it.
void hand_display_back()
{
    display_flags.auto_display = AutoDisplay::SWITCHING_OFF;
    wake_frame_production_now();
    while (display_flags.auto_display.load() != AutoDisplay::OFF) {
        if (control_flags.exit_requested || !control_flags.display_loop_started) {
            display_flags.auto_display = AutoDisplay::OFF;
            return;
        }
        platform::sleep_ms(DISPLAY_HANDBACK_POLL_MS);
    }
}

void finish(const InputCall& call, int end_line)
{
    if (end_line != 0) print_text("", 1);
    current_pages.write_image->text.cursor_visible = call.saved_cursor_visible;
    note_written(*current_pages.write_image);
    free_image(call.snapshot_a, IMAGE_FIRST_GIVEN);
    free_image(call.snapshot_b, IMAGE_FIRST_GIVEN);
    if (call.saved_auto_display == AutoDisplay::OFF) hand_display_back();
    set_read_image(call.saved_read_image);
}

void handle_key(const InputCall& call, uint8_t key)
{
    switch (classify_key(key)) {
    case EditorKey::BACKSPACE: {
        ByteString candidate = text_state.editor.accepted;
        candidate.pop_back();
        redraw(call, candidate);
        test_candidate(call, std::move(candidate));
        return;
    }
    case EditorKey::TAB:
        text_state.editor.pending_spaces = tab_spaces(text_state.editor.accepted.length());
        return;
    case EditorKey::BELL:
        print_text(ByteString(&key, 1), 0);  // a pause; nothing is drawn or added
        return;
    case EditorKey::CHARACTER:
        if (text_state.editor.accepted.length() >= INPUT_MAX_LINE_BYTES) return;
        print_text(ByteString(&key, 1), 0);
        test_candidate(call, text_state.editor.accepted + ByteString(&key, 1));
        return;
    default:  // ignored keys; Enter never gets here
        return;
    }
}

}  // namespace

void read_input(const InputTarget* targets, int count, int end_line)
{
    if (error_pending()) return;
    if (!valid_arguments(targets, count)) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    InputCall call{};
    call.targets = targets;
    call.count = count;
    call.saved_auto_display = display_flags.auto_display.exchange(AutoDisplay::ON);
    call.saved_read_image = get_read_image();
    set_read_image(get_write_image());  // the cursor block reads the pixels it inverts
    call.snapshot_a = make_snapshot(ERROR_SNAPSHOT_A, true);
    call.snapshot_b = make_snapshot(ERROR_SNAPSHOT_B, false);

    Image& page = *current_pages.write_image;
    call.start_column = page.text.cursor_column;
    call.start_row = page.text.cursor_row;
    call.start_wrap_state = page.text.wrap_state;
    text_state.editor = LineEditor{};
    text_state.editor.whole_line = whole_line_mode(targets[0]);
    call.saved_cursor_visible = page.text.cursor_visible;
    page.text.cursor_visible = 1;  // text pages: frame production shows the blinking cursor
    note_written(page);
    for (int index = 0; index < count; ++index)
        clear_target(targets[index]);
    test_candidate(call, ByteString());

    for (;;) {
        uint8_t key = 0;
        if (!wait_for_key(&key)) {
            // Ending: nothing more is assigned or restored; only the snapshots go.
            free_image(call.snapshot_a, IMAGE_FIRST_GIVEN);
            free_image(call.snapshot_b, IMAGE_FIRST_GIVEN);
            return;
        }
        if (classify_key(key) == EditorKey::FINISH) break;
        if (classify_key(key) == EditorKey::BACKSPACE && text_state.editor.accepted.empty())
            continue;
        handle_key(call, key);
    }
    finish(call, end_line);
}
