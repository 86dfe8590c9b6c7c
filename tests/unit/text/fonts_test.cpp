/*
 * Checks the expansion of packed font bits into one byte a pixel, and the drawing of the resulting
 * glyphs. prepare_glyph_tables fills both tables and has to run before they are read; glyph_pixels
 * picks a table by font, and draw_glyph puts a glyph at the text cursor as the print mode says, or
 * stores character and attribute on a text page. The table tests compare with the packed data and
 * with listed samples, and the drawing tests then use tables and samples as their reference.
 */
#include "runtime/text/detail/packed_glyphs.h"
#include "runtime/text/fonts.h"
#include "text_fixture.h"

#include <array>

namespace {

// The slow, obvious expansion: bit 7 - i of a packed row is pixel i.
uint8_t reference_pixel(const uint8_t* packed, int rows, int code, int row, int x)
{
    // Row 2 of code 0x41 in the tall font is 0x10, which has only bit 4 set: 7 - 3 = 4, so x 3
    // gives 0xFF and the other seven give 0.
    return ((packed[code * rows + row] >> (7 - x)) & 1) != 0 ? 0xFF : 0x00;
}

struct SampleGlyph {
    int code;
    std::array<uint8_t, 16> rows_8x16;
    std::array<uint8_t, 8> rows_8x8;
};

// clang-format off
// code, 8x16 rows, 8x8 rows, as the fonts' own documentation lists them
const SampleGlyph SAMPLES[] = {
    {0x41, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00},
           {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
    {0x84, {0x00, 0x00, 0xCC, 0x00, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0xCC, 0xCC, 0x76, 0x00, 0x00, 0x00, 0x00},
           {0xCC, 0x00, 0x78, 0x0C, 0x7C, 0xCC, 0x7E, 0x00}},
    {0xF8, {0x00, 0x38, 0x6C, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
           {0x38, 0x6C, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00}},
};
// clang-format on

uint8_t packed_row(const uint8_t* pixels)
{
    // Undoes the expansion: lit pixels 2, 3 and 4 set 0x20, 0x10 and 0x08 and give 0x38. Only 0xFF
    // counts as lit, so a wrong non-zero value shows up as a missing bit.
    uint8_t row = 0;
    for (int x = 0; x < 8; ++x)
        if (pixels[x] == 0xFF) row = static_cast<uint8_t>(row | (0x80 >> x));
    return row;
}

}  // namespace

TEST(GlyphTables, EveryGlyphOfBothFontsEqualsItsPackedRowsBitForBit)
{
    prepare_glyph_tables();
    for (int code = 0; code < 256; ++code) {
        // Glyphs follow each other by code, 16 * 8 = 128 bytes for a tall one and 8 * 8 = 64 for a
        // short one.
        for (int row = 0; row < 16; ++row)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(glyphs_8x16[code * 128 + row * 8 + x],
                          reference_pixel(PACKED_GLYPHS_8X16, 16, code, row, x))
                    << "8x16 code " << code << " row " << row << " x " << x;
        for (int row = 0; row < 8; ++row)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(glyphs_8x8[code * 64 + row * 8 + x],
                          reference_pixel(PACKED_GLYPHS_8X8, 8, code, row, x))
                    << "8x8 code " << code << " row " << row << " x " << x;
    }
}

// Comparing the tables with the packed data cannot reveal an error in that data; these separately
// listed rows can.
TEST(GlyphTables, SampleGlyphsMatchTheFontDocumentation)
{
    prepare_glyph_tables();
    for (const SampleGlyph& sample : SAMPLES) {
        for (int row = 0; row < 16; ++row)
            EXPECT_EQ(packed_row(glyph_pixels(16, sample.code) + row * 8), sample.rows_8x16[row])
                << "code " << sample.code << " 8x16 row " << row;
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(packed_row(glyph_pixels(8, sample.code) + row * 8), sample.rows_8x8[row])
                << "code " << sample.code << " 8x8 row " << row;
    }
}

TEST(GlyphTables, CodesZeroSpaceAndTwoFiftyFiveAreBlankInBothFonts)
{
    prepare_glyph_tables();
    for (const int code : {0, 32, 255}) {
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ(glyphs_8x16[code * 128 + i], 0) << "8x16 code " << code;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(glyphs_8x8[code * 64 + i], 0) << "8x8 code " << code;
    }
}

TEST(GlyphTables, LookupPicksTheTableAndFourteenStartsOneRowIn)
{
    prepare_glyph_tables();
    EXPECT_EQ(glyph_pixels(8, 65), &glyphs_8x8[65 * 64]);
    // 9 and 17 are the fonts of the 40-column text screens and share the glyphs of 8 and 16.
    EXPECT_EQ(glyph_pixels(9, 65), &glyphs_8x8[65 * 64]);
    EXPECT_EQ(glyph_pixels(16, 65), &glyphs_8x16[65 * 128]);
    EXPECT_EQ(glyph_pixels(17, 65), &glyphs_8x16[65 * 128]);
    // A row is 8 bytes, so font 14 starts at row 1 and shows rows 1 to 14 of the 16.
    EXPECT_EQ(glyph_pixels(14, 65), &glyphs_8x16[65 * 128 + 8]);
    EXPECT_EQ(glyph_pixels(15, 65), &glyphs_8x16[65 * 128 + 8]);
    // An unknown font or a code outside 0 to 255 gives null, not a pointer beyond the tables.
    EXPECT_EQ(glyph_pixels(12, 65), nullptr);
    EXPECT_EQ(glyph_pixels(32, 65), nullptr);
    EXPECT_EQ(glyph_pixels(16, 256), nullptr);
    EXPECT_EQ(glyph_pixels(16, -1), nullptr);
}

class DrawGlyph : public TextScreenTest {};

TEST_F(DrawGlyph, DegreeSignInPrintModeThreeSetsExactlyTheSampleBits)
{
    page().foreground = 15;
    page().background = 3;
    place(2, 3);
    draw_glyph(0xF8);
    const std::array<uint8_t, 16>& rows = SAMPLES[2].rows_8x16;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool in_cell = x >= 8 && x < 16 && y >= 32 && y < 48;
            // Row 1 of the sample is 0x38, bits 5 to 3, so at y 33 the ink is x 10 to 12. Checking
            // the whole page also catches pixels written outside the cell.
            const bool ink = in_cell && ((rows[y - 32] >> (7 - (x - 8))) & 1) != 0;
            ASSERT_EQ(pixel(x, y), in_cell ? (ink ? 15 : 3) : 0) << "x " << x << " y " << y;
        }
    }
}

TEST_F(DrawGlyph, FontFourteenShowsRowsOneToFourteenOfTheTallGlyph)
{
    set_image_font(14, page());
    place(3, 2);  // pixels x 16..23, y 14..27
    draw_glyph('A');
    // Row 2 of the tall 'A' is 0x10, so it appears at y 14 + 1 = 15 with its one pixel at x 16 + 3
    // = 19.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(pixel(16 + x, 14 + y), glyphs_8x16['A' * 128 + (y + 1) * 8 + x] ? 15 : 0)
                << "row " << y << " x " << x;
    for (int x = 0; x < 640; ++x) {
        EXPECT_EQ(pixel(x, 13), 0);
        EXPECT_EQ(pixel(x, 28), 0);
    }
}

TEST_F(DrawGlyph, PrintModesWriteInkPaperBothOrNothing)
{
    struct Case {
        PrintMode print_mode;
        uint8_t expected_ink;
        uint8_t expected_paper;
    };
    const Case cases[] = {
        // mode, ink pixels, paper pixels (the cell starts filled with 9)
        {PrintMode::INK_AND_PAPER, 14, 2},
        {PrintMode::INK_ONLY, 14, 9},
        {PrintMode::PAPER_ONLY, 9, 2},
        {PrintMode{0}, 9, 9},  // values outside the set draw nothing
        {PrintMode{7}, 9, 9},
    };
    for (const Case& c : cases) {
        // Ink 14, paper 2 and the old 9 all differ, so each pixel tells which of the three it
        // holds.
        std::fill(page().pixels, page().pixels + 640 * 480, 9);
        page().foreground = 14;
        page().background = 2;
        page().text.print_mode = c.print_mode;
        place(1, 1);
        draw_glyph('A');
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pixel(x, y),
                          glyphs_8x16['A' * 128 + y * 8 + x] ? c.expected_ink : c.expected_paper)
                    << "print mode " << int(c.print_mode);
    }
}

TEST_F(DrawGlyph, BlankCodesFillTheCellWithPaperOrLeaveItInModeOne)
{
    for (const int code : {0, 32, 255}) {
        std::fill(page().pixels, page().pixels + 640 * 480, 9);
        page().text.print_mode = PrintMode::INK_AND_PAPER;
        place(80, 30);  // the very last cell: x 632..639, y 464..479
        draw_glyph(code);
        for (int y = 464; y < 480; ++y)
            for (int x = 632; x < 640; ++x)
                ASSERT_EQ(pixel(x, y), 0) << "code " << code;
        page().text.print_mode = PrintMode::INK_ONLY;
        std::fill(page().pixels, page().pixels + 640 * 480, 9);
        // The cell is still the last one, because draw_glyph does not move the cursor.
        draw_glyph(code);
        EXPECT_EQ(pixels(), std::vector<uint8_t>(640 * 480, 9)) << "code " << code;
    }
}

TEST_F(DrawGlyph, ForegroundIsMaskedOnSixteenColoursAndSetsBlinkOnText)
{
    page().foreground = 31;
    place(1, 1);
    draw_glyph(219);  // the full block
    // 31 & 15 = 15: the bits above the mode's four are dropped.
    EXPECT_EQ(pixel(0, 0), 15);

    start_text_runtime(0);
    page().foreground = 31;
    page().background = 1;
    place(3, 2);
    draw_glyph('Z');
    // This is cell 82, so the character is at byte 164 and its attribute at 165.
    const int cell = (2 - 1) * 80 + (3 - 1);
    EXPECT_EQ(page().pixels[cell * 2], 'Z');
    // Foreground 31 is split: its low four bits give 0x0F and its 16 the blink bit 0x80.
    // Background 1 adds 0x10, together 0x9F.
    EXPECT_EQ(page().pixels[cell * 2 + 1], 0x1F | 0x80);
}

TEST_F(DrawGlyph, LeavesTheCursorWhereItWasAndNeverDrawsOutsideThePage)
{
    // Column 81 would begin at x 640, which in a buffer stored row by row is the start of the next
    // line; row 31 would begin at y 480, past the end.
    place(81, 1);
    draw_glyph('A');
    place(1, 31);
    draw_glyph('A');
    EXPECT_EQ(pixels(), std::vector<uint8_t>(640 * 480, 0));
    EXPECT_EQ(page().text.cursor_column, 1);
    EXPECT_EQ(page().text.cursor_row, 31);
}
