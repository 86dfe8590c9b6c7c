// Reads text back from a page of one byte a pixel (8 x 16 cells) through the program's own
// glyph table: a cell reads as the code whose glyph matches its ink, any non-zero pixel being
// ink. Blank cells read as ' ', cells that match no glyph as '?'. Rows and columns are 1-based.
#pragma once

#include "runtime/text/fonts.h"

#include <cstdint>
#include <string>

inline std::string read_text_row(const uint8_t* pixels, int width, int row, int first_column,
                                 int count)
{
    std::string text;
    for (int column = first_column; column < first_column + count; ++column) {
        const int x0 = (column - 1) * 8;
        const int y0 = (row - 1) * 16;
        char found = '?';
        for (int code = 0; code < 256 && found == '?'; ++code) {
            const uint8_t* glyph = glyphs_8x16 + code * 128;
            bool same = true;
            for (int i = 0; i < 128 && same; ++i)
                same = (pixels[(y0 + i / 8) * width + x0 + i % 8] != 0) == (glyph[i] != 0);
            if (same) found = static_cast<char>(code == 0 || code == 255 ? ' ' : code);
        }
        text += found;
    }
    return text;
}
