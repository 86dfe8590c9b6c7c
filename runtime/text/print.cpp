#include "runtime/text/print.h"

#include "runtime/base/errors.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"
#include "runtime/text/control_bytes.h"
#include "runtime/text/detail/text_state.h"
#include "runtime/text/fonts.h"

#include <algorithm>
#include <climits>

// Not handled: console images and loaded proportional fonts; no page of this
// program is either.

namespace {

constexpr int BELL_MS = 250;

// A font without a fixed cell width never occurs here; counting it as 1 keeps the right-edge
// test meaningful instead of letting the column run away.
int cell_width(const Image& page)
{
    return page.is_text ? 1 : std::max(1, font_cell_size(page.text.font).width);
}

// Rows of the page per text row: pixels on a graphics page, one row of cells on a text page.
int text_row_height(const Image& page)
{
    return page.is_text ? 1 : std::max(1, font_cell_size(page.text.font).height);
}

int last_column(const Image& page) { return page.width / cell_width(page); }

bool past_right_edge(const Image& page)
{
    if (page.is_text) return page.text.cursor_column > page.width;
    const int width = cell_width(page);
    return (page.text.cursor_column - 1) * width > page.width - width;
}

// Blanks count pixels (cells on text pages) from pixel index first in the background.
void fill_bottom_row(Image& page, size_t first, size_t count)
{
    if (page.is_text)
        fill_text_cells(page.pixels + first * 2, count, BLANK_CELL_CODE,
                        text_attribute(page.foreground, page.background));
    else
        store_colour(page, first, count, page.background, ColourStore::REPLACE);
}

// Moves the rows of the text view up by one text row over the whole width of the page,
// whatever the view port says, and blanks the view's bottom row.
void scroll_text_view(Image& page)
{
    const size_t row_bytes = static_cast<size_t>(page.bytes_per_pixel) * page.width *
                             static_cast<size_t>(text_row_height(page));
    const int rows = page.height / text_row_height(page);
    const int top = std::max<int>(page.text.text_view_top, 1);
    const int bottom = std::min<int>(page.text.text_view_bottom, rows);
    if (bottom < top) return;  // a view outside the page: nothing to move
    uint8_t* top_row = page.pixels + static_cast<size_t>(top - 1) * row_bytes;
    copy_to_shared(top_row, top_row + row_bytes, static_cast<size_t>(bottom - top) * row_bytes);
    const size_t row_pixels = row_bytes / page.bytes_per_pixel;
    fill_bottom_row(page, static_cast<size_t>(bottom - 1) * row_pixels, row_pixels);
}

bool is_control_byte(uint8_t byte)
{
    switch (byte) {
    case CONTROL_BELL:
    case CONTROL_TAB:
    case CONTROL_LINE_FEED:
    case CONTROL_HOME:
    case CONTROL_FORM_FEED:
    case CONTROL_RETURN:
    case CONTROL_CURSOR_RIGHT:
    case CONTROL_CURSOR_LEFT:
    case CONTROL_CURSOR_UP:
    case CONTROL_CURSOR_DOWN:
        return true;
    default:
        return false;
    }
}

struct PrintRun {
    Image& page;
    bool park_at_edge;  // the byte is the last one and no line end follows
    bool just_wrapped;
};

void put_character(PrintRun& run, uint8_t byte)
{
    Image& page = run.page;
    draw_glyph(byte);
    ++page.text.cursor_column;
    if (!past_right_edge(page)) return;
    if (run.park_at_edge) {
        page.text.cursor_column = static_cast<int16_t>(last_column(page));
        page.text.wrap_state = WRAP_PENDING;
    } else {
        new_line();
        run.just_wrapped = true;
    }
}

// Spaces up to the next column of the form 8k + 1, at least one. A space that parks the cursor
// at the right edge ends the tab: on a page whose column count is not a multiple of 8 the
// parked column would otherwise ask for another space for ever. On an image narrower than 8
// columns no column 8k + 1 lies beyond column 1, so a space that wraps ends the tab there
// instead of filling row after row for ever.
void put_tab(PrintRun& run)
{
    for (;;) {
        run.just_wrapped = false;
        const int before = run.page.text.cursor_column;
        put_character(run, ' ');
        if ((before & 7) == 0 || run.page.text.wrap_state != WRAP_NONE) return;
        if (run.just_wrapped && last_column(run.page) < 8) return;
    }
}

void cursor_right(Image& page)
{
    const int last = last_column(page);
    if (page.text.cursor_row >= page.text.text_view_bottom && page.text.cursor_column >= last)
        return;
    ++page.text.cursor_column;
    if (page.text.cursor_column > last) {
        ++page.text.cursor_row;
        page.text.cursor_column = 1;
    }
}

void cursor_left(Image& page)
{
    if (page.text.cursor_column > 1) {
        --page.text.cursor_column;
    } else if (page.text.cursor_row != page.text.text_view_top &&
               page.text.cursor_row <= page.text.text_view_bottom) {
        --page.text.cursor_row;
        page.text.cursor_column = static_cast<int16_t>(last_column(page));
    }
}

void control_byte(PrintRun& run, uint8_t byte)
{
    Image& page = run.page;
    switch (byte) {
    case CONTROL_CURSOR_RIGHT:
        cursor_right(page);
        break;
    case CONTROL_CURSOR_LEFT:
        cursor_left(page);
        break;
    case CONTROL_CURSOR_UP:
        if (page.text.text_view_top < page.text.cursor_row &&
            page.text.cursor_row <= page.text.text_view_bottom)
            --page.text.cursor_row;
        break;
    case CONTROL_CURSOR_DOWN:
        if (page.text.text_view_top <= page.text.cursor_row &&
            page.text.cursor_row < page.text.text_view_bottom)
            ++page.text.cursor_row;
        break;
    case CONTROL_FORM_FEED:
        clear_screen(0, 0, 0);
        break;
    case CONTROL_HOME:
        page.text.cursor_column = 1;
        page.text.cursor_row = page.text.text_view_top;
        break;
    case CONTROL_TAB:
        put_tab(run);
        break;
    case CONTROL_BELL:
        platform::sleep_ms(BELL_MS);
        break;
    default:  // line feed and carriage return
        new_line();
        break;
    }
}

}  // namespace

void new_line()
{
    Image& page = *current_pages.write_image;
    ++page.text.cursor_row;
    page.text.cursor_column = 1;
    if (page.text.cursor_row <= page.text.text_view_bottom) return;
    scroll_text_view(page);
    page.text.cursor_row = page.text.text_view_bottom;
}

void print_text(const ByteString& text, int end_line)
{
    if (error_pending()) return;
    Image& page = *current_pages.write_image;
    if (page.text.wrap_state != WRAP_NONE) {
        if (!text.empty()) {
            page.text.wrap_state = WRAP_NONE;
            new_line();
        } else if (end_line != 0) {
            page.text.wrap_state = WRAP_NONE;  // the line end below is the deferred one
        }
    }
    const bool interpret = !text_state.output.show_control_bytes;
    PrintRun run{page, false, false};
    for (uint32_t index = 0; index < text.length(); ++index) {
        const uint8_t byte = text[index];
        run.just_wrapped = false;
        run.park_at_edge = end_line == 0 && index + 1 == text.length();
        if (interpret && is_control_byte(byte))
            control_byte(run, byte);
        else
            put_character(run, byte);
    }
    // A row filled exactly has already wrapped: the requested line end is that wrap.
    if (end_line != 0 && !run.just_wrapped) new_line();
    note_written(page);
}

int text_pixel_width(const ByteString& text)
{
    if (text.empty()) return 0;
    const int64_t width =
        static_cast<int64_t>(text.length()) * cell_width(*current_pages.write_image);
    return static_cast<int>(std::min<int64_t>(width, INT_MAX));
}

void fit_text(const ByteString& text)
{
    const Image& page = *current_pages.write_image;
    if (page.text.wrap_state != WRAP_NONE || page.text.cursor_column == 1) return;
    const int64_t used = static_cast<int64_t>(page.text.cursor_column - 1) * cell_width(page);
    if (used + text_pixel_width(text) > page.width) {
        new_line();
        note_written(page);
    }
}
