// runtime/text/detail/cursor_block.h
// The line editor's cursor on graphics pages: a solid cell block on pages of numbered screen
// modes with a built-in font, a blinking one-pixel bar elsewhere. Drawn into the page itself
// by XOR with the foreground, so drawing twice removes it. ProgramThread only.
#pragma once

#include "runtime/screen/image.h"

#include <cstdint>

bool solid_cursor_block(const Image& page);

// Whether the cursor should be seen now: always for the solid block; the bar while bit 9 of
// the clock is 0 (1024 ms period).
bool cursor_block_due(const Image& page, int64_t clock_ms);

// Milliseconds from clock_ms until cursor_block_due next changes (at least 1); INT64_MAX for
// the solid block, which never does.
int64_t cursor_block_change_in(const Image& page, int64_t clock_ms);

// XORs the block at the write_image's text cursor with its foreground (read from the
// read_image, which line input makes the same page); blending stays off meanwhile.
void toggle_cursor_block();
