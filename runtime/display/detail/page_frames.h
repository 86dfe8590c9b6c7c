// runtime/display/detail/page_frames.h
// The three ways produce_frame builds a picture, one per page kind. Each runs on the
// MainLoopThread with the slot in FRAME_BUILDING and either fills it or asks to abandon; a
// finished picture comes with the area in which it differs from the frame finished before it.
// Internal to frame production: produce_frame.cpp builds graphics pages and calls the text
// builder of text_frame.cpp, which needs nothing of produce_frame.cpp but what is here.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/display/frame_area.h"
#include "runtime/display/frame_ring.h"
#include "runtime/screen/image.h"

#include <cstddef>
#include <cstdint>

// SKIPPED: abandoned without looking at the page (nothing is shown of it, or it has no
// palette), so what was written there is still to be looked at.
enum class BuildResult { FINISHED, ABANDONED, SKIPPED };

// Indexed graphics pages (screen mode 12 and the other numbered modes): only the changed area,
// looked for between first_row and last_row, is converted on top of the picture the slot held.
BuildResult build_indexed_frame(const Image& page, int slot, FrameArea* changed, uint32_t first_row,
                                uint32_t last_row);
// Pages of 32-bit colour words, copied as they are.
BuildResult build_truecolour_frame(const Image& page, int slot, FrameArea* changed);
// Text pages: only changed cells are drawn, on a copy of the previous frame.
BuildResult build_text_frame(const Image& page, int slot, FrameArea* changed);

// Sizes the slot for the picture; raises the critical "Out of memory" when that fails.
inline bool prepare_slot(int slot, int width, int height)
{
    if (frame_ring_size_slot(slot, width, height)) return true;
    raise_error(ERROR_CRITICAL_OUT_OF_MEMORY);
    return false;
}

// Where two pictures of width x height bytes differ (rows of stride width), looking only at
// rows first_row to last_row: the first and last differing rows and, between them, the
// leftmost and rightmost differing columns. Empty when they are equal there.
FrameArea find_changed_area(const uint8_t* before, const uint8_t* after, int width, int height,
                            uint32_t first_row = 0, uint32_t last_row = UINT32_MAX);
