// set_world_window: the world rectangle that the view port shows.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/screen.h"

#include <utility>

namespace {

void remove_window(Image& image, float cursor_x, float cursor_y)
{
    image.graphics.coordinate_mode = CoordinateMode::VIEW_PORT;
    clear_world_mapping(image);
    const bool whole_image = image.graphics.view_left == 0 && image.graphics.view_top == 0 &&
                             image.graphics.view_right == image.width - 1 &&
                             image.graphics.view_bottom == image.height - 1;
    if (whole_image && image.graphics.origin_x == 0 && image.graphics.origin_y == 0)
        image.graphics.coordinate_mode = CoordinateMode::PIXELS;
    image.graphics.last_x = cursor_x;
    image.graphics.last_y = cursor_y;
}

}  // namespace

void set_world_window(float x1, float y1, float x2, float y2, uint32_t passed)
{
    if (error_pending() || write_image == nullptr) return;
    Image& image = *write_image;
    const bool coordinates = passed & WORLD_COORDINATES;
    const bool screen_orientation = passed & WORLD_SCREEN_ORIENTATION;
    if (image.is_text || (screen_orientation && !coordinates) ||
        (coordinates && (x1 == x2 || y1 == y2))) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    // The graphics cursor stays on its pixel: note it in view-relative pixels first.
    float cursor_x = image.graphics.last_x;
    float cursor_y = image.graphics.last_y;
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        cursor_x = static_cast<float>(static_cast<long double>(image.graphics.last_x) *
                                          image.graphics.scale_x +
                                      image.graphics.offset_x);
        cursor_y = static_cast<float>(static_cast<long double>(image.graphics.last_y) *
                                          image.graphics.scale_y +
                                      image.graphics.offset_y);
    }
    if (!coordinates) {
        remove_window(image, cursor_x, cursor_y);
        return;
    }

    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!screen_orientation) std::swap(y1, y2);  // y1 is the top: the y axis points up
    const long double view_width = image.graphics.view_right - image.graphics.view_left;
    const long double view_height = image.graphics.view_bottom - image.graphics.view_top;
    image.graphics.coordinate_mode = CoordinateMode::WORLD_WINDOW;
    image.graphics.scale_x = static_cast<float>(view_width / (static_cast<long double>(x2) - x1));
    image.graphics.scale_y = static_cast<float>(view_height / (static_cast<long double>(y2) - y1));
    image.graphics.offset_x =
        static_cast<float>(-static_cast<long double>(x1) * image.graphics.scale_x);
    image.graphics.offset_y =
        screen_orientation
            ? static_cast<float>(-static_cast<long double>(y1) * image.graphics.scale_y)
            : static_cast<float>(-static_cast<long double>(y2) * image.graphics.scale_y +
                                 view_height);
    image.graphics.window_x1 = x1;
    image.graphics.window_y1 = y1;
    image.graphics.window_x2 = x2;
    image.graphics.window_y2 = y2;

    const bool full_grid = x1 == 0.0f && y1 == 0.0f && x2 == static_cast<float>(image.width - 1) &&
                           y2 == static_cast<float>(image.height - 1);
    const bool identity = image.graphics.scale_x == 1.0f && image.graphics.scale_y == 1.0f &&
                          image.graphics.offset_x == 0.0f && image.graphics.offset_y == 0.0f;
    if (full_grid && identity) {
        remove_window(image, cursor_x, cursor_y);
        return;
    }
    image.graphics.last_x = static_cast<float>(
        (static_cast<long double>(cursor_x) - image.graphics.offset_x) / image.graphics.scale_x);
    image.graphics.last_y = static_cast<float>(
        (static_cast<long double>(cursor_y) - image.graphics.offset_y) / image.graphics.scale_y);
}
