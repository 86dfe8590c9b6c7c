// runtime/display/produce_frame.h
// Frame production: turns the display page into a 32-bit picture in the frame ring, skipping
// pages that did not change since the last frame. Runs on the MainLoopThread about every 32 ms;
// the ProgramThread meets it only through the display_lock hand-over at a mode change.
#pragma once

// One production attempt: grants a requested display_lock, builds a frame from the display page
// into a slot, or abandons the attempt when nothing changed.
void produce_frame();

// Its state (the comparison copies, the attempt counters, the blink switches) is part of
// DisplayState (display_state.h).

// Which pixel rows of a text cell the cursor fills, from the page's cursor_first_line and
// cursor_last_line and the cell height. Inclusive; empty when first > last.
struct CursorRows {
    int first;
    int last;
};
CursorRows cursor_rows(int first_line, int last_line, int cell_height);
