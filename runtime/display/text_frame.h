// runtime/display/text_frame.h
// Pictures of text pages (text_frame.cpp): what of them is worth a name outside frame
// production. The builder itself, build_text_frame, is one of the per-page-kind builders of
// detail/page_frames.h.
#pragma once

// Which pixel rows of a text cell the cursor fills, from the page's cursor_first_line and
// cursor_last_line and the cell height. Inclusive; empty when first > last.
struct CursorRows {
    int first;
    int last;
};
CursorRows cursor_rows(int first_line, int last_line, int cell_height);
