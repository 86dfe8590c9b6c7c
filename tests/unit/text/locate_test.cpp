/*
 * Calls locate_cursor on the current write image and reads back the cursor fields, the wrap state
 * and the pending error. The last argument is a set of LOCATE_ bits naming the values that count;
 * the others are passed but must have no effect. LocateCursor runs on the mode 12 screen of its
 * base fixture, LocateOnTextScreen on a mode 0 screen with initial_screen_flag set, which lets one
 * call enlarge the screen. Page and error state are global, so cases that follow a refusal reset
 * them first.
 */
#include "runtime/text/locate.h"
#include "text_fixture.h"

#include <cstring>

class LocateCursor : public TextScreenTest {};

TEST_F(LocateCursor, TheScriptsCallPlacesRowFourColumnTwenty)
{
    page().text.wrap_state = WRAP_PENDING;
    locate_cursor(4, 20, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
    EXPECT_FALSE(error_pending());
    EXPECT_EQ(page().text.cursor_row, 4);
    EXPECT_EQ(page().text.cursor_column, 20);
    EXPECT_EQ(page().text.wrap_state, WRAP_NONE);
}

TEST_F(LocateCursor, AcceptsTheViewAndTheLastRowAndRefusesTheRestWithFive)
{
    struct Case {
        int32_t row, column, visible, first, last;
        uint32_t passed;
        bool accepted;
    };
    // Scan lines run from 0 to 31, so 31 passes while 32 and -1 fail, and visibility takes 0 or 1.
    // A bad value counts only with its bit: column 0 is refused under LOCATE_COLUMN.
    const Case cases[] = {
        {30, 1, 0, 0, 0, LOCATE_ROW, true},  // the last row, below the view
        {29, 80, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN, true},
        {1, 1, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN, true},
        {0, 1, 0, 0, 0, LOCATE_ROW, false},
        {31, 1, 0, 0, 0, LOCATE_ROW, false},
        {-5, 1, 0, 0, 0, LOCATE_ROW, false},
        {5, 81, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN, false},
        {5, 0, 0, 0, 0, LOCATE_COLUMN, false},
        {5, 5, 2, 0, 0, LOCATE_ROW | LOCATE_VISIBLE, false},
        {5, 5, 0, 32, 0, LOCATE_ROW | LOCATE_FIRST_LINE, false},
        {5, 5, 0, 0, -1, LOCATE_ROW | LOCATE_LAST_LINE, false},
        {5, 5, 0, 31, 0, LOCATE_ROW | LOCATE_FIRST_LINE, true},
        {99, 99, 9, 99, 99, 0, true},  // nothing given: nothing checked
    };
    for (const Case& c : cases) {
        reset_error_state();
        // These start values differ from the refused ones, so a partial write shows. In the case
        // with visible 2, row 5 is valid by itself, yet the row must stay 7: all arguments are
        // checked before one is stored.
        page().text.cursor_row = 7;
        page().text.cursor_column = 9;
        page().text.cursor_visible = 0;
        page().text.cursor_first_line = 4;
        locate_cursor(c.row, c.column, c.visible, c.first, c.last, c.passed);
        EXPECT_EQ(!error_pending(), c.accepted) << "row " << c.row << " column " << c.column;
        if (c.accepted) continue;
        EXPECT_EQ(error_state.pending_error.load(), ERROR_ILLEGAL_FUNCTION_CALL);
        EXPECT_EQ(page().text.cursor_row, 7) << "row " << c.row;
        EXPECT_EQ(page().text.cursor_column, 9) << "row " << c.row;
        EXPECT_EQ(page().text.cursor_visible, 0);
        EXPECT_EQ(page().text.cursor_first_line, 4);
    }
}

TEST_F(LocateCursor, VisibilityAloneShowsAPendingWrapOnTheNextRow)
{
    page().text.wrap_state = WRAP_PENDING;
    page().text.cursor_column = 80;
    // Row and column 0 would be illegal if given; without their bits they leave the position and
    // the pending wrap alone.
    locate_cursor(0, 0, 1, 0, 0, LOCATE_VISIBLE);
    EXPECT_EQ(page().text.wrap_state, WRAP_PENDING_SHOWN);
    EXPECT_EQ(page().text.cursor_column, 80);
    EXPECT_EQ(page().text.cursor_visible, 1);

    page().text.wrap_state = WRAP_NONE;
    locate_cursor(0, 0, 0, 0, 0, LOCATE_VISIBLE);
    EXPECT_EQ(page().text.wrap_state, WRAP_NONE);
}

class LocateOnTextScreen : public ::testing::Test {
  protected:
    void SetUp() override
    {
        start_text_runtime(0);
        // Set after start_text_runtime, so that its reset and mode change cannot overwrite the
        // flag.
        current_pages.initial_screen_flag = 1;  // as start-up leaves it
    }
};

TEST_F(LocateOnTextScreen, VisibilityAndScanLinesGoToEveryPage)
{
    locate_cursor(0, 0, 1, 2, 7, LOCATE_VISIBLE | LOCATE_FIRST_LINE | LOCATE_LAST_LINE);
    for (int number = 0; number < 8; ++number) {
        const Image& page = *image_at_slot(get_page(number));
        EXPECT_EQ(page.text.cursor_visible, 1) << "page " << number;
        EXPECT_EQ(page.text.cursor_first_line, 2) << "page " << number;
        EXPECT_EQ(page.text.cursor_last_line, 7) << "page " << number;
    }
    // The first line is passed as 0 without its bit, so page 5 must still hold the 2 from the call
    // before.
    locate_cursor(0, 0, 0, 0, 12, LOCATE_LAST_LINE);
    const Image& other = *image_at_slot(get_page(5));
    EXPECT_EQ(other.text.cursor_first_line, 2) << "the one not given is copied as it is";
    EXPECT_EQ(other.text.cursor_last_line, 12);
}

TEST_F(LocateOnTextScreen, ARowBelowTheStartUpScreenMakesItEightyByFiftyKeepingItsText)
{
    for (const int32_t row : {26, 40, 50}) {
        // Each row needs a fresh start: a successful call leaves 50 rows and a cleared flag, and
        // the next row would then fit without any enlarging.
        SetUp();
        // Given text in every one of the 25 rows and colours of our own
        for (int cell = 0; cell < 80 * 25; ++cell) {
            // A cell is a character byte followed by a colour byte. The two patterns repeat at
            // different lengths, so shifted text is noticed: cell 80, the first of row 2, holds
            // 'C' and 80.
            current_pages.write_image->pixels[cell * 2] = static_cast<uint8_t>('A' + cell % 26);
            current_pages.write_image->pixels[cell * 2 + 1] = static_cast<uint8_t>(cell % 251);
        }
        current_pages.write_image->foreground = 14;
        current_pages.write_image->background = 1;
        // A copy, since the call changes the screen's size. 80 * 25 cells of two bytes make 4000,
        // so byte 4000 is the first character of row 26.
        const std::vector<uint8_t> before(current_pages.write_image->pixels,
                                          current_pages.write_image->pixels + 4000);

        locate_cursor(row, 10, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);

        ASSERT_FALSE(error_pending()) << "row " << row;
        const Image& page = *current_pages.write_image;
        EXPECT_EQ(page.width, 80);
        EXPECT_EQ(page.height, 50);
        EXPECT_EQ(std::vector<uint8_t>(page.pixels, page.pixels + 4000), before);
        EXPECT_EQ(page.pixels[4000], ' ') << "the new rows are blank";
        EXPECT_EQ(page.foreground, 14u);
        EXPECT_EQ(page.background, 1u);
        EXPECT_EQ(page.text.cursor_row, row);
        EXPECT_EQ(page.text.cursor_column, 10);
        EXPECT_EQ(current_pages.initial_screen_flag, 0);
    }
    // The new screen's own rules hold afterwards: 49 ends its view, 50 is its last row.
    locate_cursor(49, 1, 0, 0, 0, LOCATE_ROW);
    // Runs on the 80 by 50 screen left by the loop's last pass.
    locate_cursor(50, 1, 0, 0, 0, LOCATE_ROW);
    EXPECT_FALSE(error_pending());
    locate_cursor(51, 1, 0, 0, 0, LOCATE_ROW);
    EXPECT_TRUE(error_pending());
}

TEST_F(LocateOnTextScreen, RowsBeyondFiftyOrABadColumnAreRefusedAndUseUpTheStartUpScreen)
{
    // Row 51 fails by itself; row 30 alone would enlarge the screen, but column 81 spoils the
    // call.
    const std::pair<int32_t, int32_t> cases[] = {{51, 1}, {30, 81}};
    for (const auto& [row, column] : cases) {
        SetUp();
        locate_cursor(row, column, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
        EXPECT_EQ(error_state.pending_error.load(), ERROR_ILLEGAL_FUNCTION_CALL) << "row " << row;
        EXPECT_EQ(current_pages.write_image->height, 25);
        EXPECT_EQ(current_pages.initial_screen_flag, 0);
        reset_error_state();
        // The same kind of row that succeeds on a fresh screen now fails, because the refused call
        // cleared the flag and the screen still has 25 rows.
        locate_cursor(30, 1, 0, 0, 0, LOCATE_ROW);
        EXPECT_TRUE(error_pending()) << "the start-up screen is no longer untouched";
    }
}
