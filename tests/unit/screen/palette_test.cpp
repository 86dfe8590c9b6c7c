// The colour tables, the default palettes and set_color.
#include "screen_fixture.h"

#include <algorithm>
#include <cmath>

// Checks the built-in colour tables, the palette that each mode starts with, and how set_color
// treats its arguments in each mode. The tables are the reference: the first tests compare them
// with known entries and a computed rule, and the later ones compare image palettes with the
// tables. The meaning of a colour depends on the mode, since set_color changes the foreground and
// background numbers in some modes and rewrites palette entries in others.
class Palette : public ScreenTest {};

TEST_F(Palette, TellingEntriesOfTheDefaultTables)
{
    // The entries sample each part of the table: the 16 base colours, the greys from 16 to 31, the
    // corners of the first hue ring at steps of 4, the first entries of two darker rings, the last
    // hue at 247, and the black tail.
    const std::pair<int, uint32_t> colours_256[] = {
        {0, 0xFF000000},   {6, 0xFFAA5500},   {12, 0xFFFF5555},  {15, 0xFFFFFFFF},
        {17, 0xFF141414},  {19, 0xFF2D2D2D},  {30, 0xFFE3E3E3},  {31, 0xFFFFFFFF},
        {32, 0xFF0000FF},  {36, 0xFFFF00FF},  {40, 0xFFFF0000},  {44, 0xFFFFFF00},
        {48, 0xFF00FF00},  {52, 0xFF00FFFF},  {104, 0xFF000071}, {176, 0xFF000041},
        {247, 0xFF2D3141}, {248, 0xFF000000}, {255, 0xFF000000},
    };
    for (const auto& [index, colour] : colours_256)
        EXPECT_EQ(default_colours_256[index], colour) << "entry " << index;
    // The index has six bits: the low three add 0xAA to blue, green and red, the high three add
    // 0x55 in the same order. So 20 is binary 010100, red 0xAA with green 0x55, and 57 is 111001,
    // with blue at 0xFF and the others at 0x55.
    EXPECT_EQ(default_colours_64[20], 0xFFAA5500u);
    EXPECT_EQ(default_colours_64[63], 0xFFFFFFFFu);
    EXPECT_EQ(default_colours_64[0], 0xFF000000u);
    EXPECT_EQ(default_colours_64[57], 0xFF5555FFu);
    EXPECT_EQ(default_colours_64[9], 0xFF0000FFu);
}

// Every hue entry against the ring description, with levels rounded from 6 bits.
TEST_F(Palette, HueRingsFollowTheirLevels)
{
    // Each row holds a ring's five channel levels from lowest to highest. The peaks are 63, 28 and
    // 16, and within each group of three a higher floor gives paler colours.
    const int rings[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                             {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                             {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // A 6-bit level is scaled to 8 bits and rounded: 28 gives 113.3, so 0x71.
    auto level = [](int v) { return static_cast<uint32_t>(std::lround(v * 255.0 / 63.0)); };
    for (int ring = 0; ring < 9; ++ring) {
        const int* l = rings[ring];
        for (int hue = 0; hue < 24; ++hue) {
            // Red falls on the second side, green rises on the third, blue is full on the first.
            const int side = hue / 4;
            const int k = hue % 4;
            // A ring has six sides of four hues, and on each side one channel moves while the
            // others rest at l[0] or l[4]. Ring 0, hue 5 is side 1 with k = 1: red 63, green 0 and
            // blue l[3] = 47, which makes entry 37 0xFFFF00BE.
            const int red[6] = {l[k], l[4], l[4], l[4 - k], l[0], l[0]};
            const int green[6] = {l[0], l[0], l[k], l[4], l[4], l[4 - k]};
            const int blue[6] = {l[4], l[4 - k], l[0], l[0], l[k], l[4]};
            const uint32_t expected =
                0xFF000000u | level(red[side]) << 16 | level(green[side]) << 8 | level(blue[side]);
            // The rings follow each other 24 entries apart from 32 on, so ring 8, hue 23 is entry
            // 247.
            EXPECT_EQ(default_colours_256[32 + ring * 24 + hue], expected)
                << "ring " << ring << " hue " << hue;
        }
    }
}

TEST_F(Palette, EachModeGetsItsDefaultEntries)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(current_pages.write_image->palette[i], default_colours_256[i]) << i;
    // Mode 12 has 16 colours, and the entries after them stay 0 without even an alpha.
    EXPECT_EQ(current_pages.write_image->palette[16], 0u);

    // The image made here is not freed, so the returned palette pointer stays valid for the
    // checks.
    auto palette_of = [](int32_t mode) {
        return image_at_slot(-new_image(2, 2, mode, IMAGE_FIRST_GIVEN))->palette;
    };
    const uint32_t* mode1 = palette_of(1);
    EXPECT_EQ(mode1[3], default_colours_256[7]);
    const uint32_t* mode11 = palette_of(11);
    EXPECT_EQ(mode11[0], 0x00000000u);
    EXPECT_EQ(mode11[1], 0x00FFFFFFu);
    const uint32_t* mode9 = palette_of(9);
    EXPECT_EQ(mode9[6], 0xFFAA5500u);
    // Index 56 sets just the three high bits, which makes the dark grey 0x555555.
    EXPECT_EQ(mode9[8], default_colours_64[56]);
    const uint32_t* mode10 = palette_of(10);
    // Mode 10 keeps small display numbers in its palette and not colour values.
    EXPECT_EQ(mode10[5], 4u);
    EXPECT_EQ(mode10[7], 8u);
    EXPECT_EQ(mode10[0], 0u);
    const uint32_t* mode13 = palette_of(13);
    // This is the last entry of the hue rings, so the whole 256-colour table must have been
    // copied.
    EXPECT_EQ(mode13[247], 0xFF2D3141u);
}

TEST_F(Palette, SetColorChecksEachModesRanges)
{
    // In passed, bit 0 marks the foreground, bit 1 the background and bit 2 the third argument as
    // given. An argument that is not marked is not judged.
    struct Case {
        int32_t mode;
        int32_t foreground, background, third;
        uint32_t passed;
        bool accepted;
    };
    // clang-format off
    const Case cases[] = {
        // mode, foreground, background, third, passed, accepted
        {12, 15, 0,  0, 1, true},  {12, 16, 0,  0, 1, false}, {12, -1, 0, 0, 1, false},
        {12, 12, 0,  0, 5, false}, {12, 0,  15, 0, 2, true},  {12, 0, 16, 0, 2, false},
        {11, 1,  1,  0, 3, true},  {11, 2,  0,  0, 1, false}, {13, 255, 255, 0, 3, true},
        {13, 256, 0, 0, 1, false}, {10, 3,  8,  0, 3, true},  {10, 4,  0,  0, 1, false},
        {10, 0,  9,  0, 2, false}, {9,  15, 63, 0, 3, true},  {9,  0,  64, 0, 2, false},
        {2,  1,  15, 0, 3, true},  {2,  2,  0,  0, 1, false}, {1,  15, -7, 0, 3, true},
        {1,  16, 0,  0, 1, false}, {0,  31, 15, 9, 7, true},  {0,  32, 0,  0, 1, false},
        {0,  0,  16, 0, 2, false}, {7,  15, 15, 0, 3, true},  {8,  0,  16, 0, 2, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case starts from a fresh screen, so colours set by an accepted case cannot show up
        // in the next one.
        reset_screen_state();
        reset_error_state();
        set_screen_mode(c.mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        const Image before = *current_pages.write_image;
        // The entries are copied out because an image reaches its palette through a pointer, and
        // in some modes set_color writes there.
        uint32_t palette_before[256];
        std::copy(current_pages.write_image->palette, current_pages.write_image->palette + 256,
                  palette_before);
        set_color(c.foreground, c.background, c.third, c.passed);
        EXPECT_EQ(pending() == ERROR_NONE, c.accepted)
            << "mode " << c.mode << " colours " << c.foreground << "," << c.background;
        if (!c.accepted) {
            EXPECT_EQ(current_pages.write_image->foreground, before.foreground)
                << "mode " << c.mode;
            EXPECT_EQ(current_pages.write_image->background, before.background)
                << "mode " << c.mode;
            EXPECT_TRUE(std::equal(palette_before, palette_before + 256,
                                   current_pages.write_image->palette));
        }
    }
}

TEST_F(Palette, SetColorEffectsPerMode)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_color(0, 0, 0, 0);  // nothing given: nothing happens
    EXPECT_EQ(pending(), ERROR_NONE);
    // In mode 12 both numbers are plain palette indexes, so the palette is left alone, and the
    // background appears only when the screen is next cleared.
    set_color(12, 4, 0, COLOR_FOREGROUND | COLOR_BACKGROUND);
    EXPECT_EQ(current_pages.write_image->foreground, 12u);
    EXPECT_EQ(current_pages.write_image->background, 4u);
    EXPECT_EQ(current_pages.write_image->draw_colour, 15u);  // only drawing records a colour
    EXPECT_EQ(current_pages.write_image->palette[0], default_colours_256[0]);
    clear_screen(0, 0, 0);
    EXPECT_EQ(pixel(639, 479), 4);

    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_color(20, 13, 0, COLOR_FOREGROUND | COLOR_BACKGROUND);
    EXPECT_EQ(current_pages.write_image->foreground, 20u);
    // A text background keeps three bits, so 13 becomes 13 - 8 = 5, while the foreground 20 is
    // kept whole.
    EXPECT_EQ(current_pages.write_image->background, 5u);

    set_screen_mode(1, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_color(9, 3, 0, COLOR_FOREGROUND | COLOR_BACKGROUND);
    EXPECT_EQ(current_pages.write_image->foreground,
              3u);  // mode 1's foreground sets the backdrop instead
    EXPECT_EQ(current_pages.write_image->palette[0], default_colours_256[9]);
    EXPECT_EQ(current_pages.write_image->palette[1], default_colours_256[3]);
    // Mode 1's background number picks a set of colours for the entries after 0: 3 gave entry 1
    // colour 3, and 2 gives entry 3 colour 6. The backdrop in entry 0 is not passed here.
    set_color(0, 2, 0, COLOR_BACKGROUND);
    EXPECT_EQ(current_pages.write_image->palette[3], default_colours_256[6]);

    set_screen_mode(9, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // Mode 9 looks the number up in the 64-colour table and stores the result in entry 0, so the
    // background index itself remains 0.
    set_color(0, 20, 0, COLOR_BACKGROUND);
    EXPECT_EQ(current_pages.write_image->palette[0], 0xFFAA5500u);
    EXPECT_EQ(current_pages.write_image->background, 0u);

    set_screen_mode(10, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // Mode 10 writes the number itself into entry 4, without looking up a colour.
    set_color(0, 7, 0, COLOR_BACKGROUND);
    EXPECT_EQ(current_pages.write_image->palette[4], 7u);
    EXPECT_EQ(pending(), ERROR_NONE);
}
