// runtime/text/print.h
// Text output at the text cursor of the write_image: control bytes, wrapping at the right edge
// with the deferred line end (WRAP_PENDING), and scrolling of the text view. ProgramThread only.
#pragma once

#include "runtime/base/byte_string.h"

// While the switch is on, every byte is drawn as a glyph and none is a control byte; nothing in
// this program sets it. It lives in text_state (detail/text_state.h).
struct TextOutputSwitches {
    bool show_control_bytes = false;
};

// Writes every byte of text, then ends the line when end_line is non-zero. Nothing while an
// error is pending.
void print_text(const ByteString& text, int end_line);

// Column 1 of the next row; scrolls the text view when that row lies below it.
void new_line();

// Ends the line first when text would not fit into the rest of the current row.
void fit_text(const ByteString& text);

// Width of text on the write_image: its length on text pages, else length x cell width.
int text_pixel_width(const ByteString& text);
