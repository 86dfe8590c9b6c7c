// The colour tables prepared at start-up and the default palette of each mode.
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

uint32_t default_colours_256[256];
uint32_t default_colours_64[64];

// clang-format off
const uint32_t MODE10_COLOURS[2][9] = {
    {0x000000, 0x000000, 0x000000, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF},
};
// clang-format on

namespace {

constexpr uint32_t OPAQUE = 0xFF000000u;

// The 256-colour table is given in 6-bit levels; each becomes round(v * 255 / 63). The
// fraction 85v/21 is never exactly one half, so adding half the divisor rounds correctly.
uint32_t component(int level) { return static_cast<uint32_t>((level * 255 + 31) / 63); }

uint32_t rgb_levels(int red, int green, int blue)
{
    return OPAQUE | component(red) << 16 | component(green) << 8 | component(blue);
}

// The sixteen standard colours: bit 2 red, bit 1 green, bit 0 blue at level 42, bit 3 adds 21
// to all three; colour 6 is brown, its green halved.
uint32_t standard_colour(int index)
{
    const int bright = (index & 8) ? 21 : 0;
    const int red = ((index & 4) ? 42 : 0) + bright;
    int green = ((index & 2) ? 42 : 0) + bright;
    const int blue = ((index & 1) ? 42 : 0) + bright;
    if (index == 6) green = 21;
    return rgb_levels(red, green, blue);
}

constexpr int GREY_LEVELS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Each ring runs once round the hues, from blue through magenta, red, yellow, green and cyan.
constexpr int RING_LEVELS[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// clang-format off
// level index of (red, green, blue) for the 24 hues of a ring
constexpr int RING_STEPS[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
// clang-format on

void fill(Image& image, int count, const uint32_t* source)
{
    for (int i = 0; i < count; ++i)
        store_palette_entry(image.palette, i, source[i]);
}

}  // namespace

void prepare_colour_tables()
{
    for (int i = 0; i < 16; ++i)
        default_colours_256[i] = standard_colour(i);
    for (int i = 0; i < 16; ++i)
        default_colours_256[16 + i] = rgb_levels(GREY_LEVELS[i], GREY_LEVELS[i], GREY_LEVELS[i]);
    for (int ring = 0; ring < 9; ++ring) {
        const int* levels = RING_LEVELS[ring];
        for (int hue = 0; hue < 24; ++hue) {
            const int* step = RING_STEPS[hue];
            default_colours_256[32 + ring * 24 + hue] =
                rgb_levels(levels[step[0]], levels[step[1]], levels[step[2]]);
        }
    }
    for (int i = 248; i < 256; ++i)
        default_colours_256[i] = OPAQUE;

    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t red = ((i & 4) ? 0xAAu : 0u) + ((i & 32) ? 0x55u : 0u);
        const uint32_t green = ((i & 2) ? 0xAAu : 0u) + ((i & 16) ? 0x55u : 0u);
        const uint32_t blue = ((i & 1) ? 0xAAu : 0u) + ((i & 8) ? 0x55u : 0u);
        default_colours_64[i] = OPAQUE | red << 16 | green << 8 | blue;
    }
}

void default_palette(Image& image)
{
    if (image.palette == nullptr) return;  // 32-bit images have none
    const ScreenMode* mode = screen_mode_info(image.mode);
    if (mode == nullptr) return;
    switch (mode->palette) {
    case PaletteKind::STANDARD_16:
        fill(image, 16, default_colours_256);
        break;
    case PaletteKind::STANDARD_256:
        fill(image, 256, default_colours_256);
        break;
    case PaletteKind::FOUR_COLOURS: {
        constexpr int ENTRIES[4] = {0, 3, 5, 7};
        for (int i = 0; i < 4; ++i)
            store_palette_entry(image.palette, i, default_colours_256[ENTRIES[i]]);
        break;
    }
    case PaletteKind::TWO_COLOURS:
        // Stored without alpha, as the two-colour modes always had them.
        store_palette_entry(image.palette, 0, 0x00000000u);
        store_palette_entry(image.palette, 1, 0x00FFFFFFu);
        break;
    case PaletteKind::SIXTEEN_OF_64: {
        constexpr int ENTRIES[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
        for (int i = 0; i < 16; ++i)
            store_palette_entry(image.palette, i, default_colours_64[ENTRIES[i]]);
        break;
    }
    case PaletteKind::MODE10_BLINK:
        // Indices into MODE10_COLOURS, which frame production blinks between.
        store_palette_entry(image.palette, 4, 0);
        store_palette_entry(image.palette, 5, 4);
        store_palette_entry(image.palette, 6, 6);
        store_palette_entry(image.palette, 7, 8);
        break;
    case PaletteKind::NONE:
        break;
    }
}
