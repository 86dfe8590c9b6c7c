// runtime/screen/pixel_store.h
// Writing into an image's memory by its format: colours into pixels, cells into text pages,
// palettes into palettes. The screen's drawing and clearing and the text layer's output and
// scrolling all store through these, so each format is written one way. ProgramThread only.
// Frame production reads the page on screen while they write, so every store into an image's
// pixels or palette is a shared one (runtime/base/shared_bytes.h).
#pragma once

#include "runtime/base/shared_bytes.h"
#include "runtime/screen/image.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t PALETTE_ENTRIES = 256;
constexpr uint8_t BLANK_CELL_CODE = 0x20;       // a space
constexpr uint8_t BLANK_CELL_ATTRIBUTE = 0x07;  // light grey on black

enum class ColourStore {
    BLEND,    // 32-bit images blend the colour over the pixel, unless the image has blend_off
    REPLACE,  // 32-bit images take the colour as it is
};
// A colour over a 32-bit pixel by its alpha: 0 keeps the pixel, 255 replaces it. Builds the
// lookup tables on the first call that truly blends.
uint32_t blend_pixel(uint32_t destination, uint32_t colour);

// One pixel, as store_colour(image, index, 1, colour, ColourStore::BLEND) stores it. Inline,
// because every point, line and circle ends here once per pixel.
inline void store_pixel(Image& image, size_t index, uint32_t colour)
{
    if (image.bytes_per_pixel == 1) {
        store_shared(image.pixels + index, static_cast<uint8_t>(colour & image.colour_mask));
        return;
    }
    if (image.bytes_per_pixel != 4) return;
    uint8_t* at = image.pixels + index * 4;
    uint32_t value = colour;
    if (!image.blend_off && (colour >> 24) != 0xFF) {
        uint32_t old = 0;
        std::memcpy(&old, at, 4);
        value = blend_pixel(old, colour);
    }
    store_shared(reinterpret_cast<uint32_t*>(at), value);
}

// Stores colour into count pixels from pixel index first. Indexed images keep colour &
// colour_mask; text pages are left alone (their cells go through fill_text_cells).
void store_colour(Image& image, size_t first, size_t count, uint32_t colour, ColourStore how);

// Attribute byte of a text cell: the ink (foreground bits 0-3) in bits 0-3, the paper
// (background bits 0-2) in bits 4-6, and bit 7 from the blink bit (16) of the foreground.
uint8_t text_attribute(uint32_t foreground, uint32_t background);
// Writes count cells of (code, attribute) from cells on.
void fill_text_cells(uint8_t* cells, size_t count, uint8_t code, uint8_t attribute);

// One palette entry; the palette may be the one on screen.
inline void store_palette_entry(uint32_t* palette, size_t index, uint32_t colour)
{
    store_shared(palette + index, colour);
}
void copy_palette(const uint32_t* from, uint32_t* to);  // all PALETTE_ENTRIES entries
uint32_t* duplicate_palette(const uint32_t* from);      // a malloc'd copy; null when out of memory
