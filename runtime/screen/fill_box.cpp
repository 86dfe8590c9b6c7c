// The filled box between two world corners, used by draw_line and clear_screen.
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"

#include <algorithm>
#include <utility>

// Maps both corners to pixels, puts them in order, clips them to the view port and writes what is
// left row by row. Both corners are inclusive, so equal corners fill one pixel.
void fill_box(float world_x1, float world_y1, float world_x2, float world_y2, uint32_t colour,
              bool store)
{
    Image* target = current_pages.write_image;
    if (target == nullptr) return;
    Image& image = *target;
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!line_point_to_pixel(image, world_x1, world_y1, &x1, &y1) ||
        !line_point_to_pixel(image, world_x2, world_y2, &x2, &y2))
        return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const ViewPort port = view_port_of(image);
    // Must precede the clamping: with port.right 319, a box from 400 to 500 would clamp to
    // 400..319, and its width of -80 would wrap to a huge size_t.
    if (x2 < port.left || x1 > port.right || y2 < port.top || y1 > port.bottom) return;
    x1 = std::max(x1, port.left);
    y1 = std::max(y1, port.top);
    x2 = std::min(x2, port.right);
    y2 = std::min(y2, port.bottom);

    const size_t width = size_t(x2 - x1 + 1);
    for (int64_t y = y1; y <= y2; ++y) {
        const size_t first = size_t(y) * image.width + size_t(x1);
        store_colour(image, first, width, colour,
                     store ? ColourStore::REPLACE : ColourStore::BLEND);
    }
}
