/*
 * Checks the arithmetic that places a frame in a window, with tables of worked sizes and no window
 * or driver. compute_screen_mapping() turns frame size, window size and full-screen state into a
 * ScreenMapping; map_frame_rectangle() and window_area_of() then carry frame pixels through it to
 * window pixels. Rectangles have inclusive corners throughout, so a width is x2 - x1 + 1. The
 * padding test is separate and covers growing a picture to power-of-two sizes with its edges
 * repeated.
 */
#include "runtime/display/screen_mapping.h"
#include "runtime/display/texture_padding.h"

#include <gtest/gtest.h>

namespace {

// Short names for the tables below.
constexpr FullscreenMode WINDOWED = FULLSCREEN_WINDOWED;
constexpr FullscreenMode STRETCHED = FULLSCREEN_STRETCHED;
constexpr FullscreenMode SQUARE = FULLSCREEN_SQUARE;

TEST(ScreenMapping, PlacesTheFrameByWindowSizeAndFullScreenState)
{
    // Square pixels use the smaller of the two scales and centre the rest. For 640x480 in
    // 1280x1024 that is 2 rather than 2.13: 960 rows, (1024 - 960) / 2 = 32 rows of bars above,
    // last row 32 + 960 - 1 = 991. In the table letterbox is 1 for bars at the sides, 2 for bars
    // above and below, and 0 for none.
    struct Case {
        const char* name;
        int frame_width, frame_height, window_width, window_height;
        FullscreenMode fullscreen_state;
        bool smooth;
        int x1, y1, x2, y2, letterbox;
        float scale_x, scale_y;
        // Differs from the smooth input where nothing is scaled: equal sizes and windowed mode
        // expect false even when smoothing is asked for. A 0x0 window also falls back to scale 1
        // instead of a scale of zero.
        bool expect_smooth;
    };
    // clang-format off
    const Case cases[] = {
        {"window equals frame",         640, 480, 640, 480, WINDOWED, false, 0, 0, 639, 479, 0, 1.0f, 1.0f, false},
        {"equal sizes never smooth",    640, 480, 640, 480, SQUARE, true,  0, 0, 639, 479, 0, 1.0f, 1.0f, false},
        {"window not yet followed",     640, 480, 640, 400, WINDOWED, false, 0, 0, 639, 479, 0, 1.0f, 1.0f, false},
        {"user-sized window, unscaled", 640, 400, 1000, 900, WINDOWED, true, 0, 0, 639, 399, 0, 1.0f, 1.0f, false},
        {"square pixels, wide display", 640, 480, 1920, 1080, SQUARE, false, 240, 0, 1679, 1079, 1, 2.25f, 2.25f, false},
        {"square pixels, smooth",       640, 480, 1920, 1200, SQUARE, true, 160, 0, 1759, 1199, 1, 2.5f, 2.5f, true},
        {"square pixels, tall display", 640, 480, 1280, 1024, SQUARE, false, 0, 32, 1279, 991, 2, 2.0f, 2.0f, false},
        {"square pixels, same aspect",  640, 480, 1280, 960, SQUARE, false, 0, 0, 1279, 959, 0, 2.0f, 2.0f, false},
        {"stretched",                   640, 480, 1920, 1080, STRETCHED, false, 0, 0, 1919, 1079, 0, 3.0f, 2.25f, false},
        {"stretched and smooth",        640, 480, 1920, 1080, STRETCHED, true, 0, 0, 1919, 1079, 0, 3.0f, 2.25f, true},
        {"minimised window",            640, 480, 0, 0, SQUARE, false, 0, 0, 639, 479, 0, 1.0f, 1.0f, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ScreenMapping m =
            compute_screen_mapping(c.frame_width, c.frame_height, c.window_width, c.window_height,
                                   c.fullscreen_state, c.smooth);
        EXPECT_EQ(m.x1, c.x1) << c.name;
        EXPECT_EQ(m.y1, c.y1) << c.name;
        EXPECT_EQ(m.x2, c.x2) << c.name;
        EXPECT_EQ(m.y2, c.y2) << c.name;
        // Derived from the expected corners, so the table cannot disagree with itself: 1679 - 240
        // + 1 = 1440 columns for the wide display.
        EXPECT_EQ(m.width, c.x2 - c.x1 + 1) << c.name;
        EXPECT_EQ(m.height, c.y2 - c.y1 + 1) << c.name;
        EXPECT_EQ(m.letterbox, c.letterbox) << c.name;
        EXPECT_FLOAT_EQ(m.scale_x, c.scale_x) << c.name;
        EXPECT_FLOAT_EQ(m.scale_y, c.scale_y) << c.name;
        EXPECT_EQ(m.smooth, c.expect_smooth) << c.name;
    }
}

TEST(ScreenMapping, FrameRectanglesLandOnWholeWindowPixels)
{
    struct Case {
        const char* name;
        ScreenMapping mapping;
        int x1, y1, x2, y2;      // frame pixels
        WindowRectangle window;  // expected
    };
    const ScreenMapping unscaled =
        compute_screen_mapping(640, 480, 640, 480, FULLSCREEN_WINDOWED, false);
    // Scale 2.25 with 240 columns of bars. Frame pixel 1 starts at 240 + 2.25, rounded to 242, and
    // its size of 2.25 goes up to 3, so it covers 242 to 244.
    const ScreenMapping letterboxed =
        compute_screen_mapping(640, 480, 1920, 1080, FULLSCREEN_SQUARE, false);
    // The scales differ by axis, 1000 / 640 = 1.5625 and 700 / 400 = 1.75. Both put pixel 1 at 2
    // after rounding, and both sizes go up to 2, which gives 2 to 3.
    const ScreenMapping stretched =
        compute_screen_mapping(640, 400, 1000, 700, FULLSCREEN_STRETCHED, false);
    const Case cases[] = {
        {"1:1", unscaled, 0, 0, 639, 479, {0, 0, 639, 479}},
        {"whole frame, square pixels", letterboxed, 0, 0, 639, 479, {240, 0, 1679, 1079}},
        {"one pixel, square pixels", letterboxed, 1, 1, 1, 1, {242, 2, 244, 4}},
        // 1.5625 x 1.75: corners round to nearest, sizes go up
        {"one pixel, stretched", stretched, 1, 1, 1, 1, {2, 2, 3, 3}},
        {"whole frame, stretched", stretched, 0, 0, 639, 399, {0, 0, 999, 699}},
    };
    for (const Case& c : cases) {
        const WindowRectangle w = map_frame_rectangle(c.mapping, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(w.x1, c.window.x1) << c.name;
        EXPECT_EQ(w.y1, c.window.y1) << c.name;
        EXPECT_EQ(w.x2, c.window.x2) << c.name;
        EXPECT_EQ(w.y2, c.window.y2) << c.name;
    }
}

TEST(TexturePadding, RepeatsTheLastColumnAndRowOnce)
{
    // A 3x3 picture becomes 4x4: the fourth column repeats the third, the fourth row the third.
    const uint32_t picture[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The filler value occurs nowhere in the picture, so a cell that padding fails to write shows
    // up in the comparison.
    std::vector<uint32_t> scratch(16, 0xEEEEEEEEu);

    const PaddedSize padded = pad_picture(picture, 3, 3, scratch);

    EXPECT_EQ(padded.width, 4);
    EXPECT_EQ(padded.height, 4);
    const std::vector<uint32_t> expected = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 7, 8, 9, 9};
    EXPECT_EQ(std::vector<uint32_t>(scratch.begin(), scratch.begin() + 16), expected);

    // Only the height grows: the repeated row stays inside its padded width.
    const uint32_t wide[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Starts empty, so the size check below also proves that pad_picture() grows the buffer itself
    // to 4 * 4 pixels.
    std::vector<uint32_t> small;
    const PaddedSize tall = pad_picture(wide, 4, 3, small);
    EXPECT_EQ(tall.width, 4);
    EXPECT_EQ(tall.height, 4);
    ASSERT_EQ(small.size(), 16u);
    // Index 12 is row 3, column 0 of a picture 4 wide. It repeats the 9 that starts row 2, and
    // index 15 repeats that row's final 12.
    EXPECT_EQ(small[12], 9u);
    EXPECT_EQ(small[15], 12u);

    // Each side goes up to the next power of two on its own: 640 to 1024, 480 to 512. A side that
    // is one already, such as 512, stays as it is.
    EXPECT_EQ(padded_texture_size(640, 480).width, 1024);
    EXPECT_EQ(padded_texture_size(640, 480).height, 512);
    EXPECT_EQ(padded_texture_size(512, 1).width, 512);
}

TEST(ScreenMapping, AChangedAreaReachesTheWindowPixelsThatShowIt)
{
    // An area with no visible pixel is expected as {0, 0, -1, -1}, which is empty under inclusive
    // corners: -1 - 0 + 1 = 0. For the top row at scale 2, the margins would reach x -3 and y 29,
    // and clipping to the picture brings them to 0 and 32, while the far corner stays at 4 and 36.
    struct Case {
        const char* name;
        int window_width, window_height;
        FullscreenMode fullscreen_state;
        bool smooth;
        FrameArea area;
        WindowRectangle expected;
    };
    // clang-format off
    const Case cases[] = {
        // Unscaled, the same pixels; a smaller window (a tile) cuts them off.
        {"window equals frame",   640, 480, WINDOWED, false, {10, 20, 12, 25},    {10, 20, 12, 25}},
        {"smaller window",        300, 200, WINDOWED, false, {290, 190, 310, 210}, {290, 190, 299, 199}},
        {"outside a small window", 300, 200, WINDOWED, false, {400, 300, 410, 310}, {0, 0, -1, -1}},
        // Doubled: a texel more on each side (texels 9 to 11 are window pixels 18 to 23),
        // and a pixel more for the corners' rounding.
        {"stretched twice",       1280, 960, STRETCHED, false, {10, 20, 10, 20},    {17, 37, 24, 44}},
        {"stretched and smooth",  1280, 960, STRETCHED, true,  {10, 20, 10, 20},    {17, 37, 24, 44}},
        // Square pixels leave 32 rows of bars above: the area stays off them.
        {"top row, square pixels", 1280, 1024, SQUARE, false, {0, 0, 0, 0},      {0, 32, 4, 36}},
        {"the whole frame",       1280, 1024, SQUARE, true,  {0, 0, 639, 479},   {0, 32, 1279, 991}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ScreenMapping mapping = compute_screen_mapping(
            640, 480, c.window_width, c.window_height, c.fullscreen_state, c.smooth);
        // The window size is passed again beside the mapping because an unscaled mapping keeps the
        // full frame size. In a 300x200 window the picture still ends at 639, and only the
        // window's own size cuts the area at 299 and 199.
        const WindowRectangle area =
            window_area_of(mapping, c.area, 640, 480, c.window_width, c.window_height);
        EXPECT_EQ(area.x1, c.expected.x1) << c.name;
        EXPECT_EQ(area.y1, c.expected.y1) << c.name;
        EXPECT_EQ(area.x2, c.expected.x2) << c.name;
        EXPECT_EQ(area.y2, c.expected.y2) << c.name;
    }
}

}  // namespace
