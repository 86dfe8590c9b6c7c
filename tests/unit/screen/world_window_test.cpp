// The world window, clearing and the text scrolling region.
#include "screen_fixture.h"

#include "runtime/screen/detail/drawing.h"

#include <cstring>
#include <tuple>

// Checks how world coordinates become pixels, how clear_screen blanks a page and which rows scroll
// as text. set_world_window turns two corners into a scale and an offset for each axis, and pixel
// = world * scale + offset then serves points and line ends alike. The graphics cursor is kept in
// world units, so its expected values depend on the window set before. Refused calls are compared
// with values saved or marked beforehand, since they must leave the page as it was.
class WorldWindow : public ScreenTest {};

TEST_F(WorldWindow, MapsTheDemonstrationsWindowOntoThePage)
{
    demonstration_screen();
    ASSERT_EQ(pending(), ERROR_NONE);
    const Image& page = *current_pages.write_image;
    EXPECT_EQ(page.graphics.coordinate_mode, CoordinateMode::WORLD_WINDOW);
    // The 546 world units across cover 639 pixel steps, 639 / 546; upward, 340 units cover 479
    // steps with the sign turned.
    EXPECT_FLOAT_EQ(page.graphics.scale_x, 1.1703297f);
    EXPECT_FLOAT_EQ(page.graphics.scale_y, -1.4088235f);
    // World x -20 has to land on pixel 0, so the offset is 20 * 1.1703. World y 320 has to land on
    // row 0, which takes 320 * 1.4088 = 450.82.
    EXPECT_FLOAT_EQ(page.graphics.offset_x, 23.406593f);
    EXPECT_FLOAT_EQ(page.graphics.offset_y, 450.82352f);
    // The corners were given with y -20 first, but the top edge is stored in window_y1.
    EXPECT_EQ(page.graphics.window_y1, 320.0f);
    EXPECT_EQ(page.graphics.window_y2, -20.0f);

    struct Case {
        float world_x, world_y;
        int64_t x, y;
    };
    // Results are rounded, not cut off: (0, 260) gives 450.82 - 366.29 = 84.53 and so row 85. The
    // last two cases are the window's corners, which fall on the outermost pixels.
    const Case cases[] = {
        {0, 0, 23, 451},    {0, 260, 23, 85},   {526, 0, 639, 451},
        {-20, -20, 0, 479}, {526, 320, 639, 0},
    };
    for (const Case& c : cases) {
        int64_t x = 0, y = 0;
        ASSERT_TRUE(point_to_pixel(page, c.world_x, c.world_y, &x, &y));
        EXPECT_EQ(x, c.x) << c.world_x << "," << c.world_y;
        EXPECT_EQ(y, c.y) << c.world_x << "," << c.world_y;
        // Points and line ends go through separate functions. They have to agree, or a line would
        // miss a point plotted at its end.
        ASSERT_TRUE(line_point_to_pixel(page, c.world_x, c.world_y, &x, &y));
        EXPECT_EQ(x, c.x) << c.world_x << "," << c.world_y;
        EXPECT_EQ(y, c.y) << c.world_x << "," << c.world_y;
    }
}

TEST_F(WorldWindow, CornersInEitherOrderGiveTheSameMapping)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_world_window(526, 320, -20, -20, WORLD_COORDINATES);
    // A copy is needed because the next call writes its mapping into the same page.
    const Image swapped = *current_pages.write_image;
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    EXPECT_EQ(swapped.graphics.scale_x, current_pages.write_image->graphics.scale_x);
    EXPECT_EQ(swapped.graphics.scale_y, current_pages.write_image->graphics.scale_y);
    EXPECT_EQ(swapped.graphics.offset_x, current_pages.write_image->graphics.offset_x);
    EXPECT_EQ(swapped.graphics.offset_y, current_pages.write_image->graphics.offset_y);
}

TEST_F(WorldWindow, RefusalsKeepThePreviousMapping)
{
    demonstration_screen();
    const Image before = *current_pages.write_image;
    struct Case {
        float x1, y1, x2, y2;
        uint32_t passed;
    };
    // A window without width, one without height, and zeros passed with 2. The same zeros passed
    // with 0 are the valid request to drop the window, so the flags alone tell those two apart.
    const Case cases[] = {{5, 0, 5, 10, 1}, {0, 7, 10, 7, 1}, {0, 0, 0, 0, 2}};
    for (const Case& c : cases) {
        reset_error_state();
        set_world_window(c.x1, c.y1, c.x2, c.y2, c.passed);
        EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
        EXPECT_EQ(current_pages.write_image->graphics.scale_x, before.graphics.scale_x);
        EXPECT_EQ(current_pages.write_image->graphics.offset_y, before.graphics.offset_y);
        EXPECT_EQ(current_pages.write_image->graphics.last_world_x, before.graphics.last_world_x);
        EXPECT_EQ(current_pages.write_image->graphics.coordinate_mode,
                  CoordinateMode::WORLD_WINDOW);
    }
    reset_screen_state();
    reset_error_state();
    start_up_screen();
    set_world_window(0, 0, 10, 10, WORLD_COORDINATES);  // a text page has no world
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
}

TEST_F(WorldWindow, TheFullPixelGridInScreenOrientationIsNoWindow)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // With y downward these corners give scale 1 and offset 0 on both axes, which is the same as
    // no window, so the page stays in PIXELS mode.
    set_world_window(0, 0, 639, 479, WORLD_COORDINATES | WORLD_SCREEN_ORIENTATION);
    EXPECT_EQ(current_pages.write_image->graphics.coordinate_mode, CoordinateMode::PIXELS);
    EXPECT_EQ(current_pages.write_image->graphics.scale_x, 1.0f);
    set_world_window(0, 0, 639, 479, WORLD_COORDINATES);  // y up: a real window
    EXPECT_EQ(current_pages.write_image->graphics.coordinate_mode, CoordinateMode::WORLD_WINDOW);
    set_world_window(0, 0, 0, 0, 0);  // no coordinates: the window goes
    EXPECT_EQ(current_pages.write_image->graphics.coordinate_mode, CoordinateMode::PIXELS);
    EXPECT_EQ(current_pages.write_image->graphics.window_x2, 639.0f);
}

TEST_F(WorldWindow, KeepsTheGraphicsCursorOnItsPixel)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_pixel(100, 200, 0, 0);
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    int64_t x = 0, y = 0;
    // The stored cursor must change for its pixel to stay: it becomes about (65.45, 178.04), and
    // 65.45 * 1.1703 + 23.41 leads back to 100.
    ASSERT_TRUE(point_to_pixel(*current_pages.write_image,
                               current_pages.write_image->graphics.last_world_x,
                               current_pages.write_image->graphics.last_world_y, &x, &y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    set_world_window(0, 0, 0, 0, 0);
    // Converting there and back in single precision may leave a small error, hence the tolerance.
    EXPECT_NEAR(current_pages.write_image->graphics.last_world_x, 100.0f, 1e-3);
    EXPECT_NEAR(current_pages.write_image->graphics.last_world_y, 200.0f, 1e-3);
}

class ClearScreen : public ScreenTest {};

TEST_F(ClearScreen, BlanksTheDemonstrationPageAndCentresTheCursor)
{
    demonstration_screen();
    set_pixel(0, 0, 15, PIXEL_COLOUR);
    draw_line(0, 0, 526, 320, 7, LINE_KIND_LINE, 0, LINE_START | LINE_COLOUR);
    current_pages.write_image->text.cursor_row = 12;
    clear_screen(0, 0, 0);
    EXPECT_TRUE(lit_pixels().empty());
    EXPECT_EQ(current_pages.write_image->graphics.coordinate_mode, CoordinateMode::WORLD_WINDOW);
    // This is the middle pixel (320, 240) in world units: (320 - 23.41) / 1.1703 = 253.43 and (240
    // - 450.82) / -1.4088 = 149.65.
    EXPECT_NEAR(current_pages.write_image->graphics.last_world_x, 253.43, 0.01);
    EXPECT_NEAR(current_pages.write_image->graphics.last_world_y, 149.65, 0.01);
    EXPECT_EQ(current_pages.write_image->text.cursor_row, 1);
    EXPECT_EQ(current_pages.write_image->text.cursor_column, 1);
}

TEST_F(ClearScreen, FillsTheStartUpTextScreenWithGreySpaces)
{
    start_up_screen();
    // 4000 bytes are 80 x 25 cells of two bytes. Characters and attributes are both overwritten,
    // so a clear that missed either would show.
    for (int i = 0; i < 4000; ++i)
        current_pages.write_image->pixels[i] = 0x41;
    current_pages.write_image->text.cursor_row = 9;
    current_pages.write_image->text.cursor_column = 30;
    clear_screen(0, 0, 0);
    for (int i = 0; i < 4000; i += 2) {
        ASSERT_EQ(current_pages.write_image->pixels[i], 0x20) << i;
        ASSERT_EQ(current_pages.write_image->pixels[i + 1], 0x07) << i;
    }
    EXPECT_EQ(current_pages.write_image->text.cursor_row, 1);
    EXPECT_EQ(current_pages.write_image->text.cursor_column, 1);
}

TEST_F(ClearScreen, TextAttributeAndMethods)
{
    start_up_screen();
    set_color(18, 5, 0, COLOR_FOREGROUND | COLOR_BACKGROUND);  // blinking green on magenta
    set_text_region(3, 4, 1);
    current_pages.write_image->pixels[0] = 'x';
    clear_screen(2, 0, CLEAR_METHOD);  // method 2: only the scrolling region
    EXPECT_EQ(current_pages.write_image->pixels[0], 'x');
    // Row 3 begins after two rows of 160 bytes. Colour 18 is 16 + 2: the 16 becomes the blink bit
    // 0x80, the 2 stays as foreground, and background 5 adds 0x50.
    EXPECT_EQ(current_pages.write_image->pixels[2 * 160 + 1], 0x80 + 0x50 + 2);
    EXPECT_EQ(current_pages.write_image->text.cursor_row, 3);
    clear_screen(1, 0, CLEAR_METHOD);  // method 1 leaves text alone
    EXPECT_EQ(current_pages.write_image->pixels[0], 'x');
    clear_screen(0, 1, CLEAR_METHOD | CLEAR_COLOUR);
    // The colour passed replaces only the background, here 1 as 0x10. This cell is outside the
    // scrolling region, so method 0 clears beyond it.
    EXPECT_EQ(current_pages.write_image->pixels[1], 0x80 + 0x10 + 2);
}

TEST_F(ClearScreen, RefusalsChangeNothing)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_pixel(3, 3, 0, 0);
    // Colour 16 is one past the highest of this 16-colour mode; 3 and -1 lie outside the methods 0
    // to 2.
    const std::tuple<int32_t, uint32_t, uint32_t> cases[] = {{0, 16, 2}, {3, 0, 1}, {-1, 0, 1}};
    for (const auto& [method, colour, passed] : cases) {
        reset_error_state();
        clear_screen(method, colour, passed);
        EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL) << method << "," << colour;
        EXPECT_EQ(pixel(3, 3), 15);
        EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 3.0f);
    }
}

TEST_F(ClearScreen, MethodTwoClearsTheTextRowsOfAGraphicsPage)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    clear_screen(0, 9, CLEAR_COLOUR);
    set_text_region(2, 3, 1);
    // This has to follow the full clear, which centres the cursor. At 7 a cursor that stayed can
    // be told from one that was centred.
    set_pixel(7, 7, 0, 0);
    clear_screen(2, 0, CLEAR_METHOD);
    // Text rows 2 and 3 of 16 pixels each cover y 16 to 47, so y 15 and 48 are the nearest lines
    // that must keep colour 9.
    EXPECT_EQ(pixel(0, 15), 9);
    EXPECT_EQ(pixel(0, 16), 0);
    EXPECT_EQ(pixel(639, 47), 0);
    EXPECT_EQ(pixel(0, 48), 9);
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 7.0f);  // the graphics cursor stays
}

TEST_F(ClearScreen, ThirtyTwoBitImagesAreFilledWithoutBlending)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_write_image(new_image(4, 4, 32, IMAGE_FIRST_GIVEN));
    clear_screen(0, 0x80102030u, CLEAR_COLOUR);
    uint32_t value = 0;
    // Pixel 5 of an image 4 wide is (1, 1), at four bytes a pixel. Blending with alpha 0x80 would
    // not store the colour unchanged.
    std::memcpy(&value, current_pages.write_image->pixels + 5 * 4, 4);
    EXPECT_EQ(value, 0x80102030u);
}

class TextRegion : public ScreenTest {};

TEST_F(TextRegion, SetsTheScrollingRows)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    EXPECT_EQ(current_pages.write_image->text.text_view_bottom, 29);
    // With no rows given the region becomes the whole page, including row 30, which a fresh page
    // leaves out.
    set_text_region(0, 0, 0);
    EXPECT_EQ(current_pages.write_image->text.text_view_top, 1);
    EXPECT_EQ(current_pages.write_image->text.text_view_bottom, 30);
    // A pending wrap belongs to the old cursor position, so setting a region, which moves the
    // cursor, must drop it.
    current_pages.write_image->text.wrap_state = WRAP_PENDING;
    set_text_region(30, 30, 1);
    EXPECT_EQ(current_pages.write_image->text.text_view_top, 30);
    EXPECT_EQ(current_pages.write_image->text.cursor_row, 30);
    EXPECT_EQ(current_pages.write_image->text.cursor_column, 1);
    EXPECT_EQ(current_pages.write_image->text.wrap_state, WRAP_NONE);

    // In turn: first row 0, both rows past 30, last before first, last past 30, first negative. A
    // region of a single row, as in 30..30 above, is allowed.
    const std::pair<int32_t, int32_t> refused[] = {{0, 5}, {31, 31}, {5, 4}, {1, 31}, {-3, 2}};
    for (const auto& [first, last] : refused) {
        reset_error_state();
        set_text_region(first, last, 1);
        EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL) << first << ".." << last;
        EXPECT_EQ(current_pages.write_image->text.text_view_top, 30);
    }
}
