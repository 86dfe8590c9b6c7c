// runtime/text/detail/packed_glyphs.h
// The two ROM fonts as compiled in by tools/make_glyphs.py: one byte per glyph row, high bit
// leftmost, glyph k at k * rows. Only fonts.cpp expands them; read-only from every thread.
#pragma once

#include <cstdint>

extern const uint8_t PACKED_GLYPHS_8X8[256 * 8];
extern const uint8_t PACKED_GLYPHS_8X16[256 * 16];
