// runtime/display/detail/page_frames.h
// The three ways produce_frame builds a picture, one per page kind. Each runs on the
// MainLoopThread with the slot in FRAME_BUILDING and either fills it or asks to abandon.
// Internal to frame production.
#pragma once

#include "runtime/screen/image.h"

enum class BuildResult { FINISHED, ABANDONED };

// Indexed graphics pages (screen mode 12 and the other numbered modes).
BuildResult build_indexed_frame(Image& page, int slot);
// Pages of 32-bit colour words, copied as they are.
BuildResult build_truecolour_frame(const Image& page, int slot);
// Text pages: only changed cells are drawn, on a copy of the previous frame.
BuildResult build_text_frame(const Image& page, int slot);

// Sizes the slot for the picture; raises the critical "Out of memory" when that fails.
bool prepare_slot(int slot, int width, int height);
