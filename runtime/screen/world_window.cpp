// set_world_window: the world rectangle that the view port shows.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/screen.h"

#include <utility>

namespace {

// Drops the world mapping and falls back to plain view port coordinates. The caller passes the
// cursor in view-relative pixels, because clearing the mapping leaves nothing to convert the old
// world position with.
void remove_window(Image& image, float cursor_x, float cursor_y)
{
    image.graphics.coordinate_mode = CoordinateMode::VIEW_PORT;
    clear_world_mapping(image);
    const bool whole_image = image.graphics.view_left == 0 && image.graphics.view_top == 0 &&
                             image.graphics.view_right == image.width - 1 &&
                             image.graphics.view_bottom == image.height - 1;
    // PIXELS is the special case in which world and image pixels coincide. On a 320 x 200 image it
    // needs a view port of 0, 0 to 319, 199 and a zero origin; otherwise VIEW_PORT stays.
    if (whole_image && image.graphics.origin_x == 0 && image.graphics.origin_y == 0)
        image.graphics.coordinate_mode = CoordinateMode::PIXELS;
    image.graphics.last_world_x = cursor_x;
    image.graphics.last_world_y = cursor_y;
}

}  // namespace

// Each axis is mapped as pixel = world * scale + offset, with pixels counted from the view port's
// corner. The cursor is converted to pixels with the old mapping, the new mapping is stored, and
// the cursor is converted back with the new one.
void set_world_window(float world_x1, float world_y1, float world_x2, float world_y2,
                      uint32_t passed)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    const bool coordinates = passed & WORLD_COORDINATES;
    const bool screen_orientation = passed & WORLD_SCREEN_ORIENTATION;
    // Equal x or y corners are refused because their difference is the divisor of the scale below.
    // The orientation flag means nothing without a rectangle, so it is refused on its own.
    if (image.is_text || (screen_orientation && !coordinates) ||
        (coordinates && (world_x1 == world_x2 || world_y1 == world_y2))) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    // The graphics cursor stays on its pixel: note it in view-relative pixels first.
    float cursor_x = image.graphics.last_world_x;
    float cursor_y = image.graphics.last_world_y;
    // This has to run before scale and offset are overwritten or cleared. In the other modes
    // last_world_x and last_world_y are already in pixels and are taken as they are.
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        cursor_x = static_cast<float>(static_cast<long double>(image.graphics.last_world_x) *
                                          image.graphics.scale_x +
                                      image.graphics.offset_x);
        cursor_y = static_cast<float>(static_cast<long double>(image.graphics.last_world_y) *
                                          image.graphics.scale_y +
                                      image.graphics.offset_y);
    }
    if (!coordinates) {
        remove_window(image, cursor_x, cursor_y);
        return;
    }

    // The corners may come in either order; sorting them makes scale_x positive.
    if (world_x1 > world_x2) std::swap(world_x1, world_x2);
    if (world_y1 > world_y2) std::swap(world_y1, world_y2);
    // After this swap world_y1 is the larger value, so world_y2 - world_y1, and with it scale_y,
    // is negative.
    if (!screen_orientation)
        std::swap(world_y1, world_y2);  // world_y1 is the top: the y axis points up
    // These are distances between the first and last pixel, one less than the pixel counts, so
    // that the far world edge lands on the last pixel. For a view port of 0 to 319 and world x
    // from 0 to 100, scale_x is 3.19 and x = 100 maps to 319.
    const long double view_width = image.graphics.view_right - image.graphics.view_left;
    const long double view_height = image.graphics.view_bottom - image.graphics.view_top;
    image.graphics.coordinate_mode = CoordinateMode::WORLD_WINDOW;
    image.graphics.scale_x =
        static_cast<float>(view_width / (static_cast<long double>(world_x2) - world_x1));
    image.graphics.scale_y =
        static_cast<float>(view_height / (static_cast<long double>(world_y2) - world_y1));
    image.graphics.offset_x =
        static_cast<float>(-static_cast<long double>(world_x1) * image.graphics.scale_x);
    // Both forms send world_y1 to pixel 0 and world_y2 to view_height. With the y axis up, world y
    // from 0 to 100 and a view_height of 199, scale_y is -1.99 and offset_y is 199, so y = 100
    // maps to 0 and y = 0 maps to 199.
    image.graphics.offset_y =
        screen_orientation
            ? static_cast<float>(-static_cast<long double>(world_y1) * image.graphics.scale_y)
            : static_cast<float>(-static_cast<long double>(world_y2) * image.graphics.scale_y +
                                 view_height);
    image.graphics.window_x1 = world_x1;
    image.graphics.window_y1 = world_y1;
    image.graphics.window_x2 = world_x2;
    image.graphics.window_y2 = world_y2;

    // A window equal to the pixel grid, such as 0, 0 to 319, 199 on a 320 x 200 image, needs no
    // mapping if scale and offset also came out as identity. Only screen orientation can get here,
    // since otherwise world_y1 is larger than world_y2.
    const bool full_grid = world_x1 == 0.0f && world_y1 == 0.0f &&
                           world_x2 == static_cast<float>(image.width - 1) &&
                           world_y2 == static_cast<float>(image.height - 1);
    const bool identity = image.graphics.scale_x == 1.0f && image.graphics.scale_y == 1.0f &&
                          image.graphics.offset_x == 0.0f && image.graphics.offset_y == 0.0f;
    if (full_grid && identity) {
        remove_window(image, cursor_x, cursor_y);
        return;
    }
    // This inverts the new mapping so the cursor keeps its pixel: with scale_x 3.19 and offset_x
    // 0, pixel 319 becomes world x 100.
    image.graphics.last_world_x = static_cast<float>(
        (static_cast<long double>(cursor_x) - image.graphics.offset_x) / image.graphics.scale_x);
    image.graphics.last_world_y = static_cast<float>(
        (static_cast<long double>(cursor_y) - image.graphics.offset_y) / image.graphics.scale_y);
}
