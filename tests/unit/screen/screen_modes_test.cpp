// What each mode is, one row per mode: the table lookup, the images a mode makes, its screen
// page and its circles.
#include "screen_fixture.h"

#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_modes.h"

#include <cstdint>
#include <cstring>

namespace {

struct ModeExpectation {
    int32_t mode;
    // Every image of the mode.
    uint8_t bytes, bits;
    int32_t font;
    uint32_t foreground, background, colour_mask;
    // Its screen page; 0 x 0 for the image kinds set_screen_mode refuses.
    int page_width, page_height, columns, rows, pages;
    bool page_owns_pixels;  // false: the page lies in a buffer of the screen's own
    double aspect;          // circles drawn without one; 0: no circles (text cells)
};

// clang-format off
const ModeExpectation MODES[] = {
    // mode, bytes, bits, font, foreground, background, colour mask,
    //   page width, height, columns, rows, pages, page owns pixels, aspect
    {0,          2, 16, 16, 7,           0,           0xFFFF,
        80,  25,  80, 25, 8, false, 0.0},
    {1,          1, 2,  8,  3,           0,           3,
        320, 200, 40, 25, 1, true,  5.0 / 6.0},
    {2,          1, 1,  8,  1,           0,           1,
        640, 200, 80, 25, 1, true,  5.0 / 12.0},
    {7,          1, 4,  8,  15,          0,           15,
        320, 200, 40, 25, 1, true,  5.0 / 6.0},
    {8,          1, 4,  8,  15,          0,           15,
        640, 200, 80, 25, 1, true,  5.0 / 12.0},
    {9,          1, 4,  14, 15,          0,           15,
        640, 350, 80, 25, 1, true,  35.0 / 48.0},
    {10,         1, 2,  14, 3,           0,           3,
        640, 350, 80, 25, 1, true,  35.0 / 48.0},
    {11,         1, 1,  16, 1,           0,           1,
        640, 480, 80, 30, 1, true,  1.0},
    {12,         1, 4,  16, 15,          0,           15,
        640, 480, 80, 30, 1, true,  1.0},
    {13,         1, 8,  8,  15,          0,           255,
        320, 200, 40, 25, 1, false, 5.0 / 6.0},
    {MODE_256,   1, 8,  16, 15,          0,           255,
        0,   0,   0,  0,  0, false, 1.0},
    {MODE_32BIT, 4, 32, 16, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu,
        0,   0,   0,  0,  0, false, 1.0},
};
// clang-format on

class ModeTable : public ScreenTest {};

// Every number finds its own row, and only the numbers that name a mode find one.
TEST_F(ModeTable, EachNumberFindsItsOwnRowAndNoOther)
{
    for (const ModeExpectation& c : MODES) {
        const ScreenMode* row = screen_mode_info(c.mode);
        ASSERT_NE(row, nullptr) << c.mode;
        EXPECT_EQ(row->mode, c.mode);
        EXPECT_EQ(row->selectable, c.page_width != 0) << "mode " << c.mode;
    }
    for (const int32_t mode : {-1, 3, 4, 5, 6, 14, 31, 33, 255, 257, 65536})
        EXPECT_EQ(screen_mode_info(mode), nullptr) << mode;
}

TEST_F(ModeTable, ImagesOfEachModeHaveItsLayoutAndColours)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    for (const ModeExpectation& c : MODES) {
        const Image& image = *image_at_slot(-new_image(40, 30, c.mode, IMAGE_FIRST_GIVEN));
        EXPECT_EQ(image.bytes_per_pixel, c.bytes) << "mode " << c.mode;
        EXPECT_EQ(image.bits_per_pixel, c.bits) << "mode " << c.mode;
        EXPECT_EQ(image.text.font, c.font) << "mode " << c.mode;
        EXPECT_EQ(image.foreground, c.foreground) << "mode " << c.mode;
        EXPECT_EQ(image.draw_colour, c.foreground) << "mode " << c.mode;
        EXPECT_EQ(image.background, c.background) << "mode " << c.mode;
        EXPECT_EQ(image.colour_mask, c.colour_mask) << "mode " << c.mode;
        EXPECT_EQ(image.palette == nullptr, c.mode == MODE_32BIT) << "mode " << c.mode;
    }
}

TEST_F(ModeTable, EachScreenModeGivesItsPageSizeFontAndPlace)
{
    for (const ModeExpectation& c : MODES) {
        if (c.page_width == 0) continue;
        set_screen_mode(c.mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        ASSERT_EQ(pending(), ERROR_NONE) << "mode " << c.mode;
        EXPECT_EQ(current_pages.write_image->width, c.page_width) << "mode " << c.mode;
        EXPECT_EQ(current_pages.write_image->height, c.page_height) << "mode " << c.mode;
        EXPECT_EQ(current_pages.write_image->text.font, c.font) << "mode " << c.mode;
        EXPECT_EQ(image_columns(*current_pages.write_image), c.columns) << "mode " << c.mode;
        EXPECT_EQ(image_rows(*current_pages.write_image), c.rows) << "mode " << c.mode;
        EXPECT_EQ(page_count(), c.pages) << "mode " << c.mode;
        EXPECT_EQ((current_pages.write_image->owns & OWNS_PIXELS) != 0, c.page_owns_pixels)
            << "mode " << c.mode;
    }
}

// Circles drawn without an aspect take their mode's: the same picture as one drawn with the
// aspect given.
TEST_F(ModeTable, EachModesCirclesTakeItsDefaultAspect)
{
    for (const ModeExpectation& c : MODES) {
        if (c.aspect == 0.0) continue;
        const ImageHandle handle = new_image(64, 64, c.mode, IMAGE_FIRST_GIVEN);
        const ImageHandle given = new_image(64, 64, c.mode, IMAGE_FIRST_GIVEN);
        ASSERT_LT(handle, 0) << "mode " << c.mode;
        ASSERT_LT(given, 0) << "mode " << c.mode;
        set_write_image(handle);
        draw_circle(32, 32, 24, 0, 0, 0, 0, 0);
        set_write_image(given);
        draw_circle(32, 32, 24, 0, 0, 0, c.aspect, CIRCLE_ASPECT);
        ASSERT_EQ(pending(), ERROR_NONE) << "mode " << c.mode;
        const Image& image = *image_at_slot(-handle);
        const Image& other = *image_at_slot(-given);
        EXPECT_EQ(std::memcmp(image.pixels, other.pixels, image_bytes(image)), 0)
            << "mode " << c.mode;
    }
}

}  // namespace
