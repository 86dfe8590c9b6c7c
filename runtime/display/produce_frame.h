// runtime/display/produce_frame.h
// Frame production: turns the display page into a 32-bit picture in the frame ring, skipping
// pages that did not change since the last frame. Runs on the MainLoopThread about every 32 ms;
// the ProgramThread meets it only through the display_lock hand-over at a mode change.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// One production attempt: grants a requested display_lock, builds a frame from the display page
// into a slot, or abandons the attempt when nothing changed.
void produce_frame();

// What the last frame was made from. Owned by the MainLoopThread; tests read it.
struct ComparisonCopies {
    std::vector<uint8_t> pixels;  // the last converted indexed page
    int64_t pixels_size = -1;     // bytes; -1: no page has this size, so the first converts
    uint32_t palette[256] = {};   // 0xAARRGGBB
    std::vector<uint8_t> cells;   // the last rendered text cells, (character, attribute)
    int64_t cells_size = -1;      // bytes; -1 as above
    int blink_phase = -1;         // 0 or 1 once a text frame was made
    int cursor_phase = -1;
    int cursor_x = -1;  // cursor cell, 0-based column and row
    int cursor_y = -1;
    // The order of the frame the cell copies were drawn into, 0 = none. A text frame starts
    // from a copy of the newest finished frame; when that is another frame (the presenter can
    // briefly hold two slots as shown, and the producer may then recycle the frame it made
    // last), the cell copies do not describe the picture copied, and every cell is drawn.
    uint64_t cells_frame_order = 0;
    // Attempts in a row that showed nothing new; at IDLE_ATTEMPTS the free slots are emptied.
    int unchanged_attempts = 0;
};
extern ComparisonCopies comparison_copies;

// Forgets every copy (part of reset_display_state).
void reset_comparison_copies();

// Counts finished production attempts (built, abandoned or skipped): a caller that needs the
// screen shown waits until it moves. MainLoopThread -> any thread.
extern std::atomic<uint64_t> frame_attempts_done;

// Text attribute bit 7 blinks while this is set (the start value); otherwise it selects the
// bright backgrounds 8 to 15. Nothing in this program clears it. ProgramThread -> producer.
extern std::atomic<int> text_blink_enabled;

// Which pixel rows of a text cell the cursor fills, from the page's cursor_first_line and
// cursor_last_line and the cell height. Inclusive; empty when first > last.
struct CursorRows {
    int first;
    int last;
};
CursorRows cursor_rows(int first_line, int last_line, int cell_height);
