// Making images: the record of a fresh image for a mode, its pixel memory, its font and its
// default colours.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/screen.h"

#include <cstdlib>

namespace {

struct ModeLayout {
    int32_t mode;
    uint8_t bits_per_pixel;
    int32_t font;
    uint32_t foreground;
};

// clang-format off
// mode, bits per pixel, font, default foreground
constexpr ModeLayout MODE_LAYOUTS[] = {
    {0,   16, 16, 7},
    {1,   2,  8,  3},
    {2,   1,  8,  1},
    {7,   4,  8,  15},
    {8,   4,  8,  15},
    {9,   4,  14, 15},
    {10,  2,  14, 3},
    {11,  1,  16, 1},
    {12,  4,  16, 15},
    {13,  8,  8,  15},
    {256, 8,  16, 15},
    {32,  32, 16, 0xFFFFFFFF},
};
// clang-format on

const ModeLayout* layout_of(int32_t mode)
{
    for (const ModeLayout& layout : MODE_LAYOUTS)
        if (layout.mode == mode) return &layout;
    return nullptr;
}

uint32_t colour_mask_for(uint8_t bits_per_pixel)
{
    return bits_per_pixel >= 32 ? 0xFFFFFFFFu : (1u << bits_per_pixel) - 1u;
}

}  // namespace

bool valid_image_mode(int32_t mode) { return layout_of(mode) != nullptr; }

CellSize font_cell_size(int32_t font)
{
    switch (font) {
    case 8:
    case 14:
    case 16:
        return {8, font};
    case 9:
    case 15:
    case 17:
        return {16, font - 1};
    default:
        return {0, 0};
    }
}

int image_columns(const Image& image)
{
    if (image.is_text) return image.width;
    const int cell_width = font_cell_size(image.font).width;
    return image.width / (cell_width == 0 ? 1 : cell_width);
}

int cell_height(const Image& image)
{
    const int height = font_cell_size(image.font).height;
    return height == 0 ? 1 : height;
}

int image_rows(const Image& image)
{
    if (image.is_text) return image.height;
    return image.height / cell_height(image);
}

int text_view_bottom_for(const Image& image)
{
    const int bottom = image_rows(image) - 1;
    if (bottom > INT16_MAX) return INT16_MAX;  // the record keeps rows in 16 bits
    return bottom < 1 ? 1 : bottom;
}

size_t image_bytes(const Image& image)
{
    return size_t{image.width} * size_t{image.height} * size_t{image.bytes_per_pixel};
}

Image* make_image(uint8_t* memory, int32_t width, int32_t height, int32_t mode)
{
    const ModeLayout* layout = layout_of(mode);
    // The record holds sizes in 16 bits; anything larger could not be addressed.
    if (layout == nullptr || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    const int slot = acquire_slot();
    if (slot == 0) return nullptr;
    Image& image = slot_record(slot);

    image.in_use = 1;
    image.pixels = memory;
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<uint16_t>(height);
    image.mode = static_cast<uint16_t>(mode);
    image.bytes_per_pixel = 1;
    image.bits_per_pixel = layout->bits_per_pixel;
    image.font = layout->font;
    image.foreground = layout->foreground;
    image.print_mode = 3;
    image.draw_angle = 0.0;
    image.draw_scale = 1.0;
    if (mode == 0) {
        image.bytes_per_pixel = 2;
        image.is_text = 1;
        image.cursor_visible = 0;
        image.cursor_first_line = 4;
        image.cursor_last_line = 4;
    } else if (mode == MODE_32BIT) {
        image.bytes_per_pixel = 4;
        image.background = 0xFF000000u;
    }
    image.draw_colour = image.foreground;

    if (mode != MODE_32BIT) {
        image.palette = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
        if (image.palette == nullptr) {
            release_slot(slot);
            return nullptr;
        }
        image.owns |= OWNS_PALETTE;
        default_palette(image);
        image.transparent_colour = -1;
    }
    image.colour_mask = colour_mask_for(image.bits_per_pixel);

    image.cursor_column = 1;
    image.cursor_row = 1;
    image.text_view_top = 1;
    image.text_view_bottom = static_cast<int16_t>(text_view_bottom_for(image));
    if (mode == 0) return &image;

    image.last_x = static_cast<float>(image.width / 2);
    image.last_y = static_cast<float>(image.height / 2);
    image.view_left = 0;
    image.view_top = 0;
    image.view_right = image.width - 1;
    image.view_bottom = image.height - 1;
    clear_world_mapping(image);
    image.coordinate_mode = 0;
    image.origin_x = 0;
    image.origin_y = 0;
    return &image;
}

void clear_world_mapping(Image& image)
{
    image.scale_x = 1.0f;
    image.scale_y = 1.0f;
    image.offset_x = 0.0f;
    image.offset_y = 0.0f;
    image.window_x1 = 0.0f;
    image.window_y1 = 0.0f;
    image.window_x2 = static_cast<float>(image.width - 1);
    image.window_y2 = static_cast<float>(image.height - 1);
}

Image* allocate_image(int32_t width, int32_t height, int32_t mode)
{
    Image* image = make_image(nullptr, width, height, mode);
    if (image == nullptr) return nullptr;
    const size_t bytes = image_bytes(*image);
    image->pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (image->pixels == nullptr) {
        release_image(*image);
        return nullptr;
    }
    image->owns |= OWNS_PIXELS;
    if (image->is_text) {
        // A blank cell is a light-grey space on black.
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            image->pixels[i] = 0x20;
            image->pixels[i + 1] = 0x07;
        }
    }
    return image;
}

void set_image_font(int32_t font, Image& image)
{
    image.font = font;
    image.cursor_column = 1;
    image.cursor_row = 1;
    image.text_view_top = 1;
    image.text_view_bottom = static_cast<int16_t>(text_view_bottom_for(image));
}

void reset_page_colours()
{
    if (error_pending() || write_image == nullptr) return;
    Image& image = *write_image;
    image.foreground = 15;
    image.background = 0;
    switch (image.mode) {
    case 0:
        image.foreground = 7;
        break;
    case 1:
    case 10:
        image.foreground = 3;
        break;
    case 2:
    case 11:
        image.foreground = 1;
        break;
    case MODE_32BIT:
        image.foreground = 0xFFFFFFFFu;
        image.background = 0xFF000000u;
        break;
    default:
        break;
    }
    image.draw_colour = image.foreground;
}
