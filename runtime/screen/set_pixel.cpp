// set_pixel: one world point in the foreground or a given colour.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"

// The graphics cursor and draw_colour are updated before the point is clipped, so a point that
// ends up undrawn still moves the cursor. From (10, 10), a relative (5, -20) leaves the cursor at
// (15, -10), and the next relative call starts there.
void set_pixel(float world_x, float world_y, uint32_t colour, uint32_t passed)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    if (image.is_text) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    if (passed & PIXEL_RELATIVE) {
        image.graphics.last_world_x += world_x;
        image.graphics.last_world_y += world_y;
    } else {
        image.graphics.last_world_x = world_x;
        image.graphics.last_world_y = world_y;
    }
    if (!(passed & PIXEL_COLOUR)) colour = image.foreground;
    image.draw_colour = colour;

    int64_t px = 0;
    int64_t py = 0;
    if (!point_to_pixel(image, image.graphics.last_world_x, image.graphics.last_world_y, &px, &py))
        return;
    // remove_window selects PIXELS only for a view port covering the whole image with origin 0, so
    // the image bounds are the only limit. They are tested in 64 bits, before the casts to int
    // could cut a large value.
    if (image.graphics.coordinate_mode == CoordinateMode::PIXELS) {
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return;
        write_pixel(static_cast<int>(px), static_cast<int>(py), colour);
    } else {
        plot_clipped(px, py, colour);
    }
    note_written_rows(image, py, py);
}
