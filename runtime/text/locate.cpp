/*
 * Moves the text cursor and changes its look in two phases: the arguments marked in the passed
 * bits are checked, then written to the text state of the write image. The row check can do work
 * of its own, since a row below the start-up screen makes it enlarge that screen and carry the old
 * cells over. Position belongs to the one page, while visibility and scan lines are spread to all
 * pages of the screen.
 */
#include "runtime/text/locate.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/shared_bytes.h"
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int TALL_SCREEN_ROWS = 50;
constexpr size_t START_UP_TEXT_BYTES = 80 * 25 * 2;
constexpr int32_t LAST_SCAN_LINE = 31;

bool given(uint32_t passed, uint32_t bit) { return (passed & bit) != 0; }

// The untouched start-up screen grows to 80 x 50 when a row below its 25 is asked for; the
// rebuild blanks every cell, so the old text and colours are carried across by hand.
void grow_start_up_screen()
{
    uint8_t cells[START_UP_TEXT_BYTES];
    // Bounded by both sizes: the buffer holds 80 x 25 cells of two bytes, 4000 in all, and a
    // smaller page is not read past its end.
    const size_t kept = std::min<size_t>(START_UP_TEXT_BYTES,
                                         static_cast<size_t>(current_pages.write_image->width) *
                                             current_pages.write_image->height * 2);
    std::memcpy(cells, current_pages.write_image->pixels, kept);
    const uint32_t foreground = current_pages.write_image->foreground;
    const uint32_t background = current_pages.write_image->background;

    resize_text_screen(80, TALL_SCREEN_ROWS);
    if (error_pending()) return;

    Image& page = *current_pages.write_image;
    // With 80 columns before and after, row 2 starts at byte 160 in both layouts, so one straight
    // copy keeps each row in place.
    copy_to_shared(page.pixels, cells,
                   std::min<size_t>(kept, static_cast<size_t>(page.width) * page.height * 2));
    page.foreground = foreground;
    page.background = background;
}

bool row_acceptable(int32_t row, int32_t rows, int32_t columns, int32_t column, uint32_t passed)
{
    const Image& page = *current_pages.write_image;
    if (row < page.text.text_view_top) return false;
    // The last row passes even when the text view ends above it: with 25 rows and a view down to
    // 24, row 25 is accepted and row 26 goes on to the growth tests.
    if (row == rows || row <= page.text.text_view_bottom) return true;
    if (current_pages.initial_screen_flag == 0 || !page.is_text) return false;
    current_pages.initial_screen_flag = 0;
    if (row > TALL_SCREEN_ROWS) return false;
    // Tested here as well as in the caller because the rebuild cannot be taken back: row 40 with
    // column 81 is refused before the screen grows.
    if (given(passed, LOCATE_COLUMN) && (column < 1 || column > columns)) return false;
    grow_start_up_screen();
    return !error_pending();
}

template <typename Apply> void apply_to_pages(Image& image, Apply apply)
{
    apply(image);
    // The loop may reach the same image again, so apply must give the same result when repeated.
    if ((image.owns & SCREEN_PAGE) == 0) return;
    for (int page = 0; page < page_count(); ++page)
        if (Image* other = page_image(page)) apply(*other);
}

}  // namespace

void locate_cursor(int32_t row, int32_t column, int32_t visible, int32_t first_line,
                   int32_t last_line, uint32_t passed)
{
    if (error_pending()) return;
    // Both sizes are read before the row check, so after a growth rows still holds the old count;
    // only columns is used again.
    const int32_t rows = image_rows(*current_pages.write_image);
    const int32_t columns = image_columns(*current_pages.write_image);
    if (given(passed, LOCATE_ROW) && !row_acceptable(row, rows, columns, column, passed)) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    const bool bad_column = given(passed, LOCATE_COLUMN) && (column < 1 || column > columns);
    const bool bad_visible = given(passed, LOCATE_VISIBLE) && visible != 0 && visible != 1;
    const auto bad_line = [](int32_t line) { return line < 0 || line > LAST_SCAN_LINE; };
    if (bad_column || bad_visible || (given(passed, LOCATE_FIRST_LINE) && bad_line(first_line)) ||
        (given(passed, LOCATE_LAST_LINE) && bad_line(last_line))) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }

    Image& page = *current_pages.write_image;  // the start-up screen may just have been rebuilt
    if (given(passed, LOCATE_ROW)) {
        page.text.cursor_row = static_cast<int16_t>(row);
        page.text.wrap_state = WRAP_NONE;
    }
    if (given(passed, LOCATE_COLUMN)) {
        page.text.cursor_column = static_cast<int16_t>(column);
        page.text.wrap_state = WRAP_NONE;
    }
    if (!given(passed, LOCATE_ROW | LOCATE_COLUMN) && page.text.wrap_state != WRAP_NONE)
        page.text.wrap_state = WRAP_PENDING_SHOWN;  // the deferred line end stays pending
    if (given(passed, LOCATE_VISIBLE)) {
        const auto shown = static_cast<uint8_t>(visible != 0 ? 1 : 0);
        apply_to_pages(page, [shown](Image& image) { image.text.cursor_visible = shown; });
    }
    if (given(passed, LOCATE_FIRST_LINE | LOCATE_LAST_LINE)) {
        if (given(passed, LOCATE_FIRST_LINE))
            page.text.cursor_first_line = static_cast<uint8_t>(first_line);
        if (given(passed, LOCATE_LAST_LINE))
            page.text.cursor_last_line = static_cast<uint8_t>(last_line);
        // Read back after the writes so that a call giving one line also spreads the page's other
        // one: with 6 and 7 stored, a first line of 0 sets 0 and 7 everywhere.
        const uint8_t first = page.text.cursor_first_line;
        const uint8_t last = page.text.cursor_last_line;
        apply_to_pages(page, [first, last](Image& image) {
            image.text.cursor_first_line = first;
            image.text.cursor_last_line = last;
        });
    }
    // A text page shows its cursor, and the settings above reach the other pages of its screen
    // too; a graphics page shows no text cursor (the animation moves it at every step).
    if (page.is_text) note_display_change();
}
