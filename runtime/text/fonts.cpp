/*
 * Expands packed one-bit font rows into tables of one byte per pixel and draws single characters
 * from them. prepare_glyph_tables has to run before glyph_pixels is used, because until then the
 * tables are all zero and every glyph reads as paper. draw_glyph takes position, font and colours
 * from the write image, then either stores a character cell on a text page or plots pixels on a
 * graphics page.
 */
#include "runtime/text/fonts.h"

#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"
#include "runtime/text/detail/packed_glyphs.h"

uint8_t glyphs_8x8[256 * 64];
uint8_t glyphs_8x16[256 * 128];

namespace {

// Writes row_count * 8 bytes, testing the high bit first so the leftmost pixel comes first: a row
// of 0xA0 becomes FF 00 FF and five zeros.
void expand_rows(const uint8_t* packed, int row_count, uint8_t* pixels)
{
    for (int row = 0; row < row_count; ++row)
        for (int bit = 0; bit < 8; ++bit)
            *pixels++ = (packed[row] & (0x80 >> bit)) != 0 ? 0xFF : 0x00;
}

void draw_text_cell(Image& page, int code)
{
    // The cursor counts from 1 and a cell takes two bytes. On an 80-column page, row 2, column 3
    // is cell 82, at byte 164.
    const int index = (page.text.cursor_row - 1) * page.width + (page.text.cursor_column - 1);
    fill_text_cells(page.pixels + index * 2, 1, static_cast<uint8_t>(code),
                    text_attribute(page.foreground, page.background));
}

bool cell_inside(const Image& page, int x0, int y0, CellSize cell)
{
    return x0 >= 0 && y0 >= 0 && x0 + cell.width <= page.width && y0 + cell.height <= page.height;
}

}  // namespace

void prepare_glyph_tables()
{
    for (int code = 0; code < 256; ++code) {
        expand_rows(&PACKED_GLYPHS_8X8[code * 8], 8, &glyphs_8x8[code * 64]);
        expand_rows(&PACKED_GLYPHS_8X16[code * 16], 16, &glyphs_8x16[code * 128]);
    }
}

const uint8_t* glyph_pixels(int32_t font, int code)
{
    if (code < 0 || code > 255) return nullptr;
    switch (font) {
    case 8:
    case 9:
        return &glyphs_8x8[code * 64];
    case 14:
    case 15:
        return &glyphs_8x16[code * 128 + 8];  // one row in: the top row is dropped
    case 16:
    case 17:
        return &glyphs_8x16[code * 128];
    default:
        return nullptr;
    }
}

void draw_glyph(int code)
{
    Image& page = *current_pages.write_image;
    if (page.text.cursor_column < 1 || page.text.cursor_row < 1) return;
    if (page.is_text) {
        if (page.text.cursor_column <= page.width && page.text.cursor_row <= page.height)
            draw_text_cell(page, code);
        return;
    }
    const uint8_t* glyph = glyph_pixels(page.text.font, code);
    const CellSize cell = font_cell_size(page.text.font);
    const int x0 = (page.text.cursor_column - 1) * cell.width;
    const int y0 = (page.text.cursor_row - 1) * cell.height;
    // Leaving here on a null glyph also keeps fonts without a built-in table away from the
    // division by repeat below.
    if (glyph == nullptr || !cell_inside(page, x0, y0, cell)) return;
    // The double-width fonts (9, 15, 17) repeat every pixel once to the right.
    const int repeat = cell.width / 8;
    for (int y = 0; y < cell.height; ++y) {
        for (int x = 0; x < cell.width; ++x) {
            // Glyph rows are 8 bytes wide whatever the cell width. In a 16-pixel cell repeat is 2,
            // so x = 4 and x = 5 both read glyph column 2.
            const bool ink = glyph[y * 8 + x / repeat] != 0;
            if (page.text.print_mode == PrintMode::INK_AND_PAPER)
                write_pixel(x0 + x, y0 + y, ink ? page.foreground : page.background);
            else if (page.text.print_mode == PrintMode::INK_ONLY && ink)
                write_pixel(x0 + x, y0 + y, page.foreground);
            else if (page.text.print_mode == PrintMode::PAPER_ONLY && !ink)
                write_pixel(x0 + x, y0 + y, page.background);
        }
    }
}
