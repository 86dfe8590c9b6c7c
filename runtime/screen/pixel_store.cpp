// Colours, text cells and palettes stored by format.
#include "runtime/screen/pixel_store.h"

#include "runtime/screen/detail/screen_state.h"

#include <cstdlib>
#include <cstring>

// Pixel fills choose their path by bytes_per_pixel, and only 32-bit pixels can depend on what was
// there before. Cells and palettes are overwritten without a look at the old contents. Nothing
// here checks a range, so callers keep first + count, and the cell count, inside the buffer.
void store_colour(Image& image, size_t first, size_t count, uint32_t colour, ColourStore how)
{
    if (image.bytes_per_pixel == 1) {
        fill_shared(image.pixels + first, static_cast<uint8_t>(colour & image.colour_mask), count);
        return;
    }
    if (image.bytes_per_pixel != 4) return;
    // An opaque colour blends to itself: it is stored without looking at the pixel.
    const bool as_is = how == ColourStore::REPLACE || image.blend_off || (colour >> 24) == 0xFF;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* at = image.pixels + (first + i) * 4;
        uint32_t value = colour;
        if (!as_is) {
            uint32_t old = 0;
            std::memcpy(&old, at, 4);
            value = blend_pixel(old, colour);
        }
        store_shared(reinterpret_cast<uint32_t*>(at), value);
    }
}

uint8_t text_attribute(uint32_t foreground, uint32_t background)
{
    // Foreground 30 on background 1 gives 16 + 128 + 14 = 158: the blink bit, 16, times 8 lands on
    // bit 7.
    return static_cast<uint8_t>((background & 7) * 16 + (foreground & 0x10) * 8 +
                                (foreground & 0x0F));
}

void fill_text_cells(uint8_t* cells, size_t count, uint8_t code, uint8_t attribute)
{
    for (size_t i = 0; i < count; ++i) {
        store_shared(cells + i * 2, code);
        store_shared(cells + i * 2 + 1, attribute);
    }
}

void copy_palette(const uint32_t* from, uint32_t* to)
{
    for (size_t i = 0; i < PALETTE_ENTRIES; ++i)
        store_palette_entry(to, i, from[i]);
}

uint32_t* duplicate_palette(const uint32_t* from)
{
    // Whoever takes the copy must free it with std::free; detach_from_pages sets OWNS_PALETTE to
    // record that.
    auto* copy = static_cast<uint32_t*>(std::malloc(PALETTE_ENTRIES * sizeof(uint32_t)));
    if (copy != nullptr) copy_palette(from, copy);
    return copy;
}
