// clear_screen, set_text_region and the key label line's redraw state.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"

#include <algorithm>

namespace {

// Fills text rows first_row .. last_row (1-based, clamped to the page) with one cell.
void fill_text_rows(Image& image, int first_row, int last_row, uint8_t attribute)
{
    // Clamping makes a view that reaches past the page harmless; if nothing is left, first_row
    // exceeds last_row and the loop does not run.
    first_row = std::max(first_row, 1);
    last_row = std::min(last_row, int{image.height});
    for (int row = first_row; row <= last_row; ++row)
        fill_text_cells(image.pixels + size_t(row - 1) * image.width * 2, image.width,
                        BLANK_CELL_CODE, attribute);
}

// Fills pixel rows first_y .. last_world_y (clamped to the image) across the whole width.
void fill_pixel_rows(Image& image, int64_t first_y, int64_t last_world_y, uint32_t colour)
{
    first_y = std::max<int64_t>(first_y, 0);
    last_world_y = std::min<int64_t>(last_world_y, image.height - 1);
    // Must come before the size_t casts: an empty range gives a negative row count, which would
    // turn into a huge unsigned one. On an image 200 high, first_y 208 leaves last_world_y at 199,
    // a count of -8.
    if (first_y > last_world_y) return;
    const size_t first = size_t(first_y) * image.width;
    const size_t count = size_t(last_world_y - first_y + 1) * image.width;
    store_colour(image, first, count, colour, ColourStore::REPLACE);
}

// Without a method the text view and the last row are cleared; 0 clears the whole page, 2 the view
// alone, and 1 leaves every cell as it is.
void clear_text_page(Image& image, bool method_given, int32_t method, uint32_t fill)
{
    const uint8_t attribute = text_attribute(image.foreground, fill);
    if (method_given && method == 1) return;
    if (method_given && method == 2) {
        fill_text_rows(image, image.text.text_view_top, image.text.text_view_bottom, attribute);
        return;
    }
    if (method_given && method == 0) {
        fill_text_rows(image, 1, image.height, attribute);
    } else {
        fill_text_rows(image, image.text.text_view_top, image.text.text_view_bottom, attribute);
        // The last row may lie below the text view, so it is filled on its own; if the view
        // already includes it, the same cells are just written twice.
        fill_text_rows(image, image.height, image.height, attribute);
    }
}

}  // namespace

void clear_screen(int32_t method, uint32_t colour, uint32_t passed)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    const bool method_given = passed & CLEAR_METHOD;
    const bool colour_given = passed & CLEAR_COLOUR;
    // Arguments are checked before anything changes, so a refused call leaves the cursor, the draw
    // state and the picture alone. A 32-bit image has no upper limit on its colour.
    if ((colour_given && image.mode != MODE_32BIT && colour > image.colour_mask) ||
        (method_given && (method < 0 || method > 2))) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    const uint32_t fill = colour_given ? colour : image.background;
    // The text cursor goes home and the draw angle and scale are reset for every accepted method,
    // even on a text page where method 1 clears nothing.
    image.text.cursor_row = image.text.text_view_top;
    image.text.cursor_column = 1;
    image.graphics.draw_angle = 0.0;
    image.graphics.draw_scale = 1.0;
    if (image.is_text) {
        clear_text_page(image, method_given, method, fill);
        note_written(image);
        return;
    }

    // Text rows become pixel rows: with cells 16 high, a view of rows 2 to 4 covers pixel rows 16
    // to 63. This branch returns early, so the graphics cursor stays where it was.
    if (method_given && method == 2) {
        const int height = font_cell_height(image);
        fill_pixel_rows(image, int64_t{image.text.text_view_top - 1} * height,
                        int64_t{image.text.text_view_bottom} * height - 1, fill);
        note_written(image);
        return;
    }
    // Method 0 ignores the view port. Otherwise fill_box maps the window corners and clips to the
    // port; its final true stores a 32-bit colour as it is instead of blending it.
    if ((method_given && method == 0) || image.graphics.coordinate_mode == CoordinateMode::PIXELS)
        fill_pixel_rows(image, 0, image.height - 1, fill);
    else
        fill_box(image.graphics.window_x1, image.graphics.window_y1, image.graphics.window_x2,
                 image.graphics.window_y2, fill, true);

    // The graphics cursor goes to the centre of the view port.
    const int centre_x = (image.graphics.view_right - image.graphics.view_left + 1) / 2;
    // Measured from the port's own top edge: a port from 50 to 149 gives 50, not 100.
    const int centre_y = (image.graphics.view_bottom - image.graphics.view_top + 1) / 2;
    // The cursor is kept in world units, so this inverts the scale and offset of point_to_pixel:
    // pixel 100 with offset 10 and scale 2 gives 45. The origin is left out because that mapping
    // adds it after scaling.
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        image.graphics.last_world_x =
            static_cast<float>((static_cast<long double>(centre_x) - image.graphics.offset_x) /
                               image.graphics.scale_x);
        image.graphics.last_world_y =
            static_cast<float>((static_cast<long double>(centre_y) - image.graphics.offset_y) /
                               image.graphics.scale_y);
    } else {
        image.graphics.last_world_x = static_cast<float>(centre_x);
        image.graphics.last_world_y = static_cast<float>(centre_y);
    }
    note_written(image);
}

void set_text_region(int32_t first_row, int32_t last_row, int32_t passed)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    const int rows = std::min(image_rows(image), int{INT16_MAX});  // rows are 16-bit fields
    // Any set bit makes both rows count, and both are checked before a field changes. A region of
    // a single row is accepted.
    if (passed != 0) {
        if (first_row < 1 || first_row > rows || last_row < first_row || last_row > rows) {
            raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
            return;
        }
        image.text.text_view_top = static_cast<int16_t>(first_row);
        image.text.text_view_bottom = static_cast<int16_t>(last_row);
        image.text.cursor_row = static_cast<int16_t>(first_row);
    } else {
        image.text.text_view_top = 1;
        image.text.text_view_bottom = static_cast<int16_t>(rows);
        image.text.cursor_row = 1;
    }
    image.text.cursor_column = 1;
    image.text.wrap_state = WRAP_NONE;
    if (image.is_text) note_written(image);  // a text page shows its cursor
}
