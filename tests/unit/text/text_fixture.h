// Shared set-up of the text tests: a fresh runtime with the glyph tables ready and a screen of
// the wanted mode, plus small readers of pages and cells.
#pragma once

#include "../../support/page_text.h"
#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/input/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline void start_text_runtime(int32_t mode)
{
    reset_runtime();  // the palettes come with the screen's reset
    prepare_glyph_tables();
    set_screen_mode(mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    ASSERT_NE(current_pages.write_image, nullptr);
    ASSERT_FALSE(error_pending());
}

class TextScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { start_text_runtime(12); }
    Image& page() { return *current_pages.write_image; }
    uint8_t pixel(int x, int y) { return page().pixels[y * page().width + x]; }
    std::vector<uint8_t> pixels() { return {page().pixels, page().pixels + 640 * 480}; }
    void place(int column, int row)
    {
        page().text.cursor_column = static_cast<int16_t>(column);
        page().text.cursor_row = static_cast<int16_t>(row);
    }
    // Whether the 8x16 cell at (column, row) shows exactly the glyph of code, ink 15 on 0.
    bool cell_shows(int column, int row, int code)
    {
        const uint8_t* glyph = glyph_pixels(16, code);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (pixel((column - 1) * 8 + x, (row - 1) * 16 + y) !=
                    (glyph[y * 8 + x] != 0 ? 15 : 0))
                    return false;
        return true;
    }
    // The text of a row read back from its glyphs (spaces for blank cells, '?' if unknown).
    std::string row_text(int row, int columns = 80)
    {
        return read_text_row(page().pixels, page().width, row, 1, columns);
    }
};
