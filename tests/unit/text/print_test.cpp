#include "runtime/platform/simulated_platform.h"
#include "runtime/text/detail/text_state.h"
#include "runtime/text/print.h"
#include "text_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Paints every text row of the page with its own colour so that moved rows can be recognised.
void paint_rows(Image& page)
{
    for (int row = 0; row < 30; ++row)
        std::memset(page.pixels + row * 16 * 640, row + 1, 16 * 640);
}

uint8_t row_colour(const Image& page, int row) { return page.pixels[(row - 1) * 16 * 640 + 3]; }

}  // namespace

class PrintText : public TextScreenTest {
  protected:
    void TearDown() override { text_state.output = {}; }
};

TEST_F(PrintText, EightyCharactersOnTheBottomRowWaitAtTheEdgeAndTheNextOneScrolls)
{
    // Given the cursor at column 1 of row 29, the last row of the text view
    place(1, 29);
    print_text(ByteString(std::string(80, 'x')), 0);
    // Then it waits in column 80 without a scroll
    EXPECT_EQ(page().text.cursor_column, 80);
    EXPECT_EQ(page().text.cursor_row, 29);
    EXPECT_EQ(page().text.wrap_state, WRAP_PENDING);
    EXPECT_TRUE(cell_shows(80, 29, 'x'));
    EXPECT_EQ(row_text(28), std::string(80, ' '));

    // When one more character is printed, rows 1 to 29 move up by 16 pixel rows first
    paint_rows(page());
    print_text("y", 0);
    for (int row = 1; row <= 27; ++row)
        EXPECT_EQ(row_colour(page(), row), row + 1) << "row " << row;
    EXPECT_EQ(row_colour(page(), 30), 30) << "the last row is outside the view";
    EXPECT_TRUE(cell_shows(1, 29, 'y'));
    for (int x = 8; x < 640; ++x)
        ASSERT_EQ(pixel(x, 28 * 16 + 5), 0) << "row 29 is cleared to the background";
    EXPECT_EQ(page().text.cursor_column, 2);
    EXPECT_EQ(page().text.cursor_row, 29);
    EXPECT_EQ(page().text.wrap_state, WRAP_NONE);
}

TEST_F(PrintText, AFullRowWithLineEndScrollsOnlyOnce)
{
    place(1, 29);
    paint_rows(page());
    print_text(ByteString(std::string(80, 'x')), 1);
    EXPECT_EQ(page().text.cursor_column, 1);
    EXPECT_EQ(page().text.cursor_row, 29);
    EXPECT_EQ(row_colour(page(), 1), 2) << "moved up by exactly one row";
    EXPECT_TRUE(cell_shows(80, 28, 'x'));
    EXPECT_EQ(page().text.wrap_state, WRAP_NONE);
}

TEST_F(PrintText, AnEmptyLineEndOnAPendingWrapEndsOneLine)
{
    place(1, 5);
    print_text(ByteString(std::string(80, 'x')), 0);
    ASSERT_EQ(page().text.wrap_state, WRAP_PENDING);
    print_text("", 0);
    EXPECT_EQ(page().text.wrap_state, WRAP_PENDING) << "an empty text alone leaves it pending";
    print_text("", 1);
    EXPECT_EQ(page().text.cursor_row, 6);
    EXPECT_EQ(page().text.cursor_column, 1);
    EXPECT_EQ(page().text.wrap_state, WRAP_NONE);
}

TEST_F(PrintText, TextAfterAPendingWrapStartsOnTheNextRow)
{
    for (const uint8_t state : {WRAP_PENDING, WRAP_PENDING_SHOWN}) {
        place(80, 5);
        page().text.wrap_state = state;
        print_text("z", 0);
        EXPECT_TRUE(cell_shows(1, 6, 'z'));
        EXPECT_EQ(page().text.cursor_row, 6);
        EXPECT_EQ(page().text.cursor_column, 2);
        EXPECT_EQ(page().text.wrap_state, WRAP_NONE);
    }
}

TEST_F(PrintText, TabWritesSpacesToTheNextColumnOfEightKPlusOne)
{
    const std::pair<int, int> cases[] = {
        // start column, spaces written
        {1, 8}, {2, 7}, {8, 1}, {9, 8}, {16, 1}, {79, 2},
    };
    for (const auto& [column, spaces] : cases) {
        std::fill(page().pixels, page().pixels + 640 * 480, 15);
        place(column, 3);
        print_text("\t", 0);
        for (int c = 1; c <= 80; ++c) {
            const bool blank = c >= column && c < column + spaces;
            ASSERT_EQ(pixel((c - 1) * 8, 2 * 16), blank ? 0 : 15)
                << "start " << column << " cell " << c;
        }
        if (column + spaces <= 80) {
            EXPECT_EQ(page().text.cursor_column, column + spaces) << "start " << column;
        } else {
            EXPECT_EQ(page().text.cursor_column, 80) << "a tab ending the text waits at the edge";
            EXPECT_EQ(page().text.wrap_state, WRAP_PENDING);
        }
    }
}

TEST_F(PrintText, ATabEndsOnNarrowImagesWhoseColumnsAreNoMultipleOfEight)
{
    struct Case {
        int width;  // pixels of a mode-12 image, 8 per column
        int start_column;
        const char* text;
        int column;  // where the cursor ends
        uint8_t wrap_state;
    };
    const Case cases[] = {
        // 12 columns: the tab parks in column 12 and must not go on.
        {100, 10, "\t", 12, WRAP_PENDING},
        // 5 columns: no column 9 exists, so the wrapped tab ends in column 1 of the next row.
        {40, 3, "\tx", 2, WRAP_NONE},
        // Narrower than one cell: every space wraps, yet the tab ends; the last byte then
        // waits at the edge, which on an image without a whole column is column 0.
        {4, 1, "\tx", 0, WRAP_PENDING},
    };
    for (const Case& c : cases) {
        start_text_runtime(12);
        const ImageHandle narrow = new_image(c.width, 32, 12, IMAGE_FIRST_GIVEN);
        set_write_image(narrow);
        place(c.start_column, 1);
        print_text(c.text, 0);
        EXPECT_EQ(page().text.cursor_column, c.column) << "width " << c.width;
        EXPECT_EQ(page().text.wrap_state, c.wrap_state) << "width " << c.width;
    }
}

TEST_F(PrintText, CarriageReturnAndLineFeedEachEndALine)
{
    place(4, 2);
    print_text(ByteString("A\r\nB"), 0);
    EXPECT_TRUE(cell_shows(4, 2, 'A'));
    EXPECT_TRUE(cell_shows(1, 4, 'B'));
    EXPECT_EQ(page().text.cursor_row, 4);
    EXPECT_EQ(page().text.cursor_column, 2);
}

TEST_F(PrintText, ANewLineOnTheLastRowScrollsTheViewOnly)
{
    place(1, 30);
    paint_rows(page());
    new_line();
    EXPECT_EQ(page().text.cursor_row, 29);
    EXPECT_EQ(page().text.cursor_column, 1);
    EXPECT_EQ(row_colour(page(), 28), 30 - 1) << "row 29 moved up";
    EXPECT_EQ(row_colour(page(), 29), 0) << "the view's bottom row is cleared";
    EXPECT_EQ(row_colour(page(), 30), 30) << "the last row stays";
}

TEST_F(PrintText, OtherLowBytesDrawTheirGlyphs)
{
    for (const int code : {0, 1, 6, 8, 14, 27, 127}) {
        place(5, 5);
        print_text(ByteString(std::string(1, static_cast<char>(code))), 0);
        EXPECT_TRUE(cell_shows(5, 5, code)) << "code " << code;
        EXPECT_EQ(page().text.cursor_column, 6) << "code " << code;
    }
}

TEST_F(PrintText, CursorControlBytesMoveWithinTheView)
{
    struct Case {
        int column, row;
        char byte;
        int expected_column, expected_row;
    };
    const Case cases[] = {
        // start, byte, end
        {5, 5, 28, 6, 5},      // right
        {80, 5, 28, 1, 6},     // right past the last column: next row
        {80, 29, 28, 80, 29},  // right at the end of the view's bottom row: nothing
        {5, 5, 29, 4, 5},      // left
        {1, 5, 29, 80, 4},     // left from column 1: end of the row above
        {1, 1, 29, 1, 1},      // left at the top of the view: nothing
        {5, 5, 30, 5, 4},      // up
        {5, 1, 30, 5, 1},      // up at the top: nothing
        {5, 30, 30, 5, 30},    // up below the view: nothing
        {5, 5, 31, 5, 6},      // down
        {5, 29, 31, 5, 29},    // down at the bottom: nothing
        {5, 5, 11, 1, 1},      // home
    };
    for (const Case& c : cases) {
        place(c.column, c.row);
        print_text(ByteString(std::string(1, c.byte)), 0);
        EXPECT_EQ(page().text.cursor_column, c.expected_column) << "byte " << int(c.byte);
        EXPECT_EQ(page().text.cursor_row, c.expected_row) << "byte " << int(c.byte);
    }
    EXPECT_EQ(pixels(), std::vector<uint8_t>(640 * 480, 0)) << "nothing is drawn";
}

TEST_F(PrintText, FormFeedClearsAndBellOnlyWaits)
{
    std::fill(page().pixels, page().pixels + 640 * 480, 7);
    place(9, 9);
    print_text("\a", 0);
    EXPECT_EQ(simulated_platform.sleeps, std::vector<int64_t>{250});
    EXPECT_EQ(page().text.cursor_column, 9);
    EXPECT_EQ(pixel(0, 0), 7);
    print_text("\f", 0);
    EXPECT_EQ(pixels(), std::vector<uint8_t>(640 * 480, 0));
    EXPECT_EQ(page().text.cursor_column, 1);
    EXPECT_EQ(page().text.cursor_row, 1);
}

TEST_F(PrintText, WithControlBytesShownEveryByteIsAGlyph)
{
    text_state.output.show_control_bytes = true;
    place(1, 1);
    print_text(ByteString("\t\r\n"), 0);
    EXPECT_TRUE(cell_shows(1, 1, 9));
    EXPECT_TRUE(cell_shows(2, 1, 13));
    EXPECT_TRUE(cell_shows(3, 1, 10));
    EXPECT_EQ(page().text.cursor_column, 4);
}

TEST_F(PrintText, FitTextEndsTheLineOnlyWhenTheTextWouldNotFit)
{
    const ByteString text(std::string(29, 'a'));
    const std::pair<int, int> cases[] = {
        // column, row afterwards
        {20, 4}, {52, 4}, {53, 5}, {60, 5}, {1, 4},
    };
    for (const auto& [column, row] : cases) {
        place(column, 4);
        fit_text(text);
        EXPECT_EQ(page().text.cursor_row, row) << "column " << column;
    }
    place(60, 4);
    page().text.wrap_state = WRAP_PENDING;
    fit_text(text);
    EXPECT_EQ(page().text.cursor_row, 4) << "a pending wrap already ends the line";
    EXPECT_EQ(text_pixel_width(text), 29 * 8);
    EXPECT_EQ(text_pixel_width(""), 0);
}

TEST(PrintOnTextPage, WrapsAtTheWidthAndScrollsWithBlankCells)
{
    start_text_runtime(0);
    Image& page = *current_pages.write_image;
    page.foreground = 0x1E;  // yellow, blinking
    page.background = 1;
    page.text.cursor_row = 24;  // the view's bottom row (25 is the last row)
    page.text.cursor_column = 1;
    print_text(ByteString(std::string(80, 'q')), 0);
    EXPECT_EQ(page.text.cursor_column, 80);
    EXPECT_EQ(page.text.wrap_state, WRAP_PENDING);
    EXPECT_EQ(page.pixels[(23 * 80 + 79) * 2], 'q');

    page.pixels[(24 * 80) * 2] = 'L';  // a cell of the last row, which must stay
    print_text("r", 0);
    EXPECT_EQ(page.pixels[(22 * 80 + 79) * 2], 'q') << "row 24 moved up";
    EXPECT_EQ(page.pixels[(23 * 80) * 2], 'r');
    EXPECT_EQ(page.pixels[(23 * 80 + 1) * 2], ' ');
    EXPECT_EQ(page.pixels[(23 * 80 + 1) * 2 + 1], 0x10 + 0x0E + 0x80);
    EXPECT_EQ(page.pixels[(24 * 80) * 2], 'L');
    EXPECT_EQ(text_pixel_width("abc"), 3);
}

TEST(PrintOnTrueColourImage, ScrollsTheViewAndFillsWithTheBackground)
{
    start_text_runtime(12);
    const ImageHandle image =
        new_image(64, 48, 32, IMAGE_FIRST_GIVEN);  // 8 columns, 3 rows, view rows 1-2
    set_write_image(image);
    Image& page = *current_pages.write_image;
    page.background = 0xFF102030;
    page.text.cursor_row = 2;
    page.text.cursor_column = 1;
    print_text("ab", 1);
    EXPECT_EQ(page.text.cursor_row, 2);
    uint32_t bottom_of_view;
    std::memcpy(&bottom_of_view, page.pixels + (16 * 64 + 5) * 4, 4);
    EXPECT_EQ(bottom_of_view, 0xFF102030u);
    uint32_t last_row;
    std::memcpy(&last_row, page.pixels + (32 * 64 + 5) * 4, 4);
    EXPECT_EQ(last_row, 0u) << "the row below the view stays";
}
