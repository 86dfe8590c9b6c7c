// runtime/text/fonts.h
// The two built-in glyph tables (one byte per pixel: 0x00 paper, 0xFF ink), the lookup of one
// glyph and the drawing of one character cell at the text cursor of the write_image.
// prepare_glyph_tables runs once at start-up; afterwards the tables are read-only, so frame
// production reads them from its own thread without a lock. draw_glyph: ProgramThread only.
#pragma once

#include <cstdint>

extern uint8_t glyphs_8x8[256 * 64];    // glyph k at k * 64: 8 rows x 8 pixels, top row first
extern uint8_t glyphs_8x16[256 * 128];  // glyph k at k * 128: 16 rows x 8 pixels

// Expands the compiled-in packed rows; idempotent.
void prepare_glyph_tables();

// The cell-height x 8 pixel bytes of code's glyph in font 8, 14 or 16 (9, 15, 17: the same
// bytes as 8, 14, 16). Font 14 is rows 1 to 14 of the 8x16 glyph. Null for any other font
// number or a code outside 0..255.
const uint8_t* glyph_pixels(int32_t font, int code);

// Draws code into the cell under the write_image's text cursor, by its print_mode; changes no
// field. A cell that would not lie wholly inside the page is not drawn.
void draw_glyph(int code);
