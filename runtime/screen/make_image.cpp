// Making images: the record of a fresh image for a mode, its pixel memory, its font and its
// default colours.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

#include <cstdlib>

namespace {

// Shifting a 32-bit value by 32 is undefined, so full-width pixels take their own branch. 4 bits
// give 15, 8 bits give 255.
uint32_t colour_mask_for(uint8_t bits_per_pixel)
{
    return bits_per_pixel >= 32 ? 0xFFFFFFFFu : (1u << bits_per_pixel) - 1u;
}

}  // namespace

bool valid_image_mode(int32_t mode) { return screen_mode_info(mode) != nullptr; }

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
        // The 16-wide fonts are numbered one above their height: 9 is 8 high, 15 is 14 and 17 is
        // 16.
        return {16, font - 1};
    default:
        return {0, 0};
    }
}

int image_columns(const Image& image)
{
    if (image.is_text) return image.width;
    const int cell_width = font_cell_size(image.text.font).width;
    // Partial cells at the right edge don't count: 325 pixels in an 8-wide font are 40 columns.
    return image.width / (cell_width == 0 ? 1 : cell_width);
}

// Gives 1 for an unknown font number, so image_rows can divide by it.
int font_cell_height(const Image& image)
{
    const int height = font_cell_size(image.text.font).height;
    return height == 0 ? 1 : height;
}

int image_rows(const Image& image)
{
    if (image.is_text) return image.height;
    return image.height / font_cell_height(image);
}

// Leaves the last text row out of the scrolling region: 200 pixels in an 8-high font are 25 rows,
// so the region ends at row 24. An image of one row or less still gets row 1.
int text_view_bottom_for(const Image& image)
{
    const int bottom = image_rows(image) - 1;
    if (bottom > INT16_MAX) return INT16_MAX;  // the record keeps rows in 16 bits
    return bottom < 1 ? 1 : bottom;
}

// Widened before multiplying, since 65535 x 65535 pixels of 4 bytes don't fit in 32 bits.
size_t image_bytes(const Image& image)
{
    return size_t{image.width} * size_t{image.height} * size_t{image.bytes_per_pixel};
}

// Fills a zeroed slot from the mode's table row. The given memory is stored without setting
// OWNS_PIXELS, so releasing the image leaves it alone unless the caller sets that bit, as
// allocate_image does.
Image* make_image(uint8_t* memory, int32_t width, int32_t height, int32_t mode)
{
    const ScreenMode* row = screen_mode_info(mode);
    // The record holds sizes in 16 bits; anything larger could not be addressed.
    if (row == nullptr || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    const int slot = acquire_slot();
    if (slot == 0) return nullptr;
    Image& image = slot_record(slot);

    image.in_use = 1;
    image.pixels = memory;
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<uint16_t>(height);
    image.mode = static_cast<uint16_t>(mode);
    image.bytes_per_pixel = row->bytes_per_pixel;
    image.bits_per_pixel = row->bits_per_pixel;
    image.text.font = row->font;
    image.foreground = row->foreground;
    image.background = row->background;
    image.text.print_mode = PrintMode::INK_AND_PAPER;
    image.graphics.draw_angle = 0.0;
    image.graphics.draw_scale = 1.0;
    if (row->bytes_per_pixel == TEXT_CELL_BYTES) {
        image.is_text = 1;
        image.text.cursor_visible = 0;
        image.text.cursor_first_line = 4;
        image.text.cursor_last_line = 4;
    }
    image.draw_colour = image.foreground;

    if (row->palette != PaletteKind::NONE) {
        image.palette = static_cast<uint32_t*>(std::calloc(PALETTE_ENTRIES, sizeof(uint32_t)));
        if (image.palette == nullptr) {
            // Only the slot is given back: the palette was not allocated, and the pixel memory
            // still belongs to the caller.
            release_slot(slot);
            return nullptr;
        }
        image.owns |= OWNS_PALETTE;
        default_palette(image);
        image.transparent_colour = -1;
    }
    image.colour_mask = colour_mask_for(image.bits_per_pixel);

    image.text.cursor_column = 1;
    image.text.cursor_row = 1;
    image.text.text_view_top = 1;
    // Reads is_text, the height and the font, so these must be set by now.
    image.text.text_view_bottom = static_cast<int16_t>(text_view_bottom_for(image));
    // Text pages stop here, and their graphics mapping keeps the slot's zeros.
    if (image.is_text) return &image;

    // The graphics cursor starts in the centre, (160, 100) on a 320 x 200 image.
    image.graphics.last_world_x = static_cast<float>(image.width / 2);
    image.graphics.last_world_y = static_cast<float>(image.height / 2);
    image.graphics.view_left = 0;
    image.graphics.view_top = 0;
    image.graphics.view_right = image.width - 1;
    image.graphics.view_bottom = image.height - 1;
    clear_world_mapping(image);
    image.graphics.coordinate_mode = CoordinateMode::PIXELS;
    image.graphics.origin_x = 0;
    image.graphics.origin_y = 0;
    return &image;
}

// Makes world and pixel coordinates the same, with the window spanning 0 to width - 1 and 0 to
// height - 1. The image's size must already be set; the origin and coordinate mode are left to the
// caller.
void clear_world_mapping(Image& image)
{
    image.graphics.scale_x = 1.0f;
    image.graphics.scale_y = 1.0f;
    image.graphics.offset_x = 0.0f;
    image.graphics.offset_y = 0.0f;
    image.graphics.window_x1 = 0.0f;
    image.graphics.window_y1 = 0.0f;
    image.graphics.window_x2 = static_cast<float>(image.width - 1);
    image.graphics.window_y2 = static_cast<float>(image.height - 1);
}

Image* allocate_image(int32_t width, int32_t height, int32_t mode)
{
    Image* image = make_image(nullptr, width, height, mode);
    if (image == nullptr) return nullptr;
    const size_t bytes = image_bytes(*image);
    image->pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (image->pixels == nullptr) {
        // Frees the palette too, if make_image gave the image one; the pixel bit is not set yet,
        // so the null pixels are left out.
        release_image(*image);
        return nullptr;
    }
    image->owns |= OWNS_PIXELS;
    if (image->is_text) {
        // A text cell is two bytes, so an 80 x 25 page has 4000 bytes and 2000 cells.
        fill_text_cells(image->pixels, bytes / 2, BLANK_CELL_CODE, BLANK_CELL_ATTRIBUTE);
    }
    return image;
}

// Cursor and scrolling region count in cells of the font, so a change of font starts both afresh.
// The font is stored first because text_view_bottom_for reads it.
void set_image_font(int32_t font, Image& image)
{
    image.text.font = font;
    image.text.cursor_column = 1;
    image.text.cursor_row = 1;
    image.text.text_view_top = 1;
    image.text.text_view_bottom = static_cast<int16_t>(text_view_bottom_for(image));
}

void reset_page_colours()
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    const ScreenMode* mode = screen_mode_info(image.mode);
    // Every image was made for a mode of the table.
    image.foreground = mode != nullptr ? mode->foreground : 15;
    image.background = mode != nullptr ? mode->background : 0;
    // Set last so that it follows the foreground just restored.
    image.draw_colour = image.foreground;
}
