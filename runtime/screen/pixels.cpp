// Single pixels: write_pixel, read_pixel and plot_clipped, the stores every drawing operation
// ends in.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"

#include <cstring>

namespace {

bool inside_image(const Image& image, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// Text cells are written by the text layer, never as pixels: store_pixel leaves them alone.
size_t pixel_index(const Image& image, int64_t x, int64_t y)
{
    return size_t(y) * image.width + size_t(x);
}

}  // namespace

// Callers clip; the bounds test only keeps a caller's slip from writing outside the page.
void write_pixel(int x, int y, uint32_t colour)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    if (!inside_image(*current_pages.write_image, x, y)) return;
    store_pixel(*current_pages.write_image, pixel_index(*current_pages.write_image, x, y), colour);
}

uint32_t read_pixel(int x, int y)
{
    const Image* image = current_pages.read_image;
    if (image == nullptr || !inside_image(*image, x, y)) return 0;
    const size_t index = size_t(y) * image->width + size_t(x);
    switch (image->bytes_per_pixel) {
    case 1:
        return image->pixels[index] & image->colour_mask;
    case 2:  // character byte, then attribute byte
        return uint32_t{image->pixels[index * 2]} | uint32_t{image->pixels[index * 2 + 1]} << 8;
    case 4: {
        uint32_t value = 0;
        std::memcpy(&value, image->pixels + index * 4, 4);
        return value;
    }
    default:
        return 0;
    }
}

void plot_clipped(int64_t x, int64_t y, uint32_t colour)
{
    Image* image = current_pages.write_image;
    if (image == nullptr) return;
    if (x < image->graphics.view_left || x > image->graphics.view_right ||
        y < image->graphics.view_top || y > image->graphics.view_bottom ||
        !inside_image(*image, x, y))
        return;
    store_pixel(*image, pixel_index(*image, x, y), colour);
}
