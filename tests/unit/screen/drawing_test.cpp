// Points, lines and circles, pixel by pixel.
#include "screen_fixture.h"

#include "runtime/screen/detail/drawing.h"

#include <cmath>
#include <limits>
#include <set>

// Draws points, lines, boxes and circles on a 640 by 480 page and compares the pixels read back
// with positions worked out from the rules for mapping, rounding, clipping, styles and blending.
// The drawing calls and the checks meet in current_pages.write_image, which holds the coordinate
// mapping, the graphics cursor and the last draw colour. Some tests write those fields directly to
// get an exact mapping. Between cases, clear_screen keeps old pixels out of the next lit_set, and
// reset_error_state does the same for errors.
class Drawing : public ScreenTest {
  protected:
    void SetUp() override
    {
        // GoogleTest calls SetUp virtually, so the base fixture's part runs only because it is
        // called here. The mode is set after it, so each test starts on a mode 12 page.
        ScreenTest::SetUp();
        set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    }
    // A set drops the order in which lit_pixels reports the pixels, so a test states which pixels
    // are lit and not how the page is scanned.
    static std::set<std::pair<int, int>> lit_set()
    {
        const auto lit = lit_pixels();
        return {lit.begin(), lit.end()};
    }
};

TEST_F(Drawing, TheDemonstrationsAxesLightExactlyTheirPixels)
{
    // The window spans 546 by 340 units over 639 by 479 pixel steps, with y growing upwards. World
    // x = 0 lands at 20 * 639 / 546 = 23.4, so column 23; world y = 0 at 320 * 479 / 340 = 450.8,
    // so row 451; and y = 260 at 60 * 479 / 340 = 84.5, so row 85.
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    draw_line(0, 260, 0, 0, 0, LINE_KIND_LINE, 0, LINE_START);
    // Without LINE_START the line begins at the graphics cursor, which the first line left at (0,
    // 0).
    draw_line(0, 0, 526, 0, 0, LINE_KIND_LINE, 0, 0);
    ASSERT_EQ(pending(), ERROR_NONE);
    std::set<std::pair<int, int>> expected;
    for (int y = 85; y <= 451; ++y)
        expected.emplace(23, y);
    for (int x = 23; x <= 639; ++x)
        expected.emplace(x, 451);
    EXPECT_EQ(expected.size(), 367u + 617u - 1u);  // the corner is shared
    EXPECT_EQ(lit_set(), expected);
    for (const auto& [x, y] : expected)
        ASSERT_EQ(pixel(x, y), 15);
    // The cursor is kept in world units, so it reads 526 and not pixel column 639. The colour is
    // the foreground 15, because the 0 passed counts only with LINE_COLOUR.
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 526.0f);
    EXPECT_EQ(current_pages.write_image->draw_colour, 15u);
}

TEST_F(Drawing, TheRadiusOneMarkerLightsTheFourNeighboursOfItsCentre)
{
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    // The last centre maps to the page corner (0, 479), where two of the four neighbours fall
    // outside and must be dropped without being wrapped to another row.
    const std::pair<float, float> centres[] = {{0, 0}, {12.7f, 101.3f}, {300.1f, 2.9f}, {-20, -20}};
    for (const auto& [x, y] : centres) {
        clear_screen(0, 0, 0);
        draw_circle(x, y, 1, 0, 0, 0, 0, 0);
        // The expected centre is computed as draw_circle is required to do it: scale and offset
        // first, then std::round, which takes halves away from zero.
        const auto cx = static_cast<int>(
            std::round(static_cast<double>(x) * current_pages.write_image->graphics.scale_x +
                       current_pages.write_image->graphics.offset_x));
        const auto cy = static_cast<int>(
            std::round(static_cast<double>(y) * current_pages.write_image->graphics.scale_y +
                       current_pages.write_image->graphics.offset_y));
        std::set<std::pair<int, int>> expected;
        // One world unit is about 1.17 pixels across and 1.41 down, so each offset rounds to one
        // pixel and the centre itself stays dark.
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int px = cx + dx, py = cy + dy;
            if (px >= 0 && px < 640 && py >= 0 && py < 480) expected.emplace(px, py);
        }
        EXPECT_EQ(lit_set(), expected) << x << "," << y;
        // The trail point lights the centre afterwards.
        set_pixel(x, y, 0, 0);
        EXPECT_EQ(pixel(cx, cy), 15) << x << "," << y;
    }
}

TEST_F(Drawing, PointsAndLinesRoundHalvesToEvenCircleCentresAwayFromZero)
{
    // 2.5 and 0.5 tell half-to-even from rounding away from zero, which would give 3 and 1. 3.5
    // and 1.5 rule out plain truncation, which would give 3 and 1 as well.
    const std::pair<float, int> cases[] = {
        {2.5f, 2}, {3.5f, 4}, {0.5f, 0}, {1.5f, 2}, {2.4999f, 2}};
    for (const auto& [x, expected] : cases) {
        clear_screen(0, 0, 0);
        set_pixel(x, 10, 0, 0);
        EXPECT_EQ(pixel(expected, 10), 15) << "set_pixel x=" << x;
        draw_line(x, 20, x, 20, 0, LINE_KIND_LINE, 0, LINE_START);
        EXPECT_EQ(pixel(expected, 20), 15) << "draw_line x=" << x;
    }
    // A circle below 1/pi pixels lights only its centre, which rounds away from zero.
    clear_screen(0, 0, 0);
    // Both centre coordinates are halves whose even neighbour is the lower one, so half-to-even
    // would light (2, 30) and not (3, 31).
    draw_circle(2.5, 30.5, 0.3, 0, 0, 0, 0, 0);
    EXPECT_EQ(lit_pixels(), (std::vector<std::pair<int, int>>{{3, 31}}));
    clear_screen(0, 0, 0);
    draw_circle(2.5, 30.5, 0.6, 0, 0, 0, 0, 0);  // offsets of one pixel: a ring of four
    EXPECT_EQ(lit_set(), (std::set<std::pair<int, int>>{{4, 31}, {2, 31}, {3, 30}, {3, 32}}));
}

TEST_F(Drawing, PointsRoundAtExtendedPrecisionLinesThroughAFloat)
{
    // 0.5 + 2^-30 is no float: stored first it becomes 0.5 and rounds to 0; kept at extended
    // precision it lies just above the half and rounds to 1.
    current_pages.write_image->graphics.coordinate_mode = CoordinateMode::WORLD_WINDOW;
    // The mapping is written straight into the image because the test needs a scale of exactly 1
    // and an offset of exactly 2^-30, which a world window would not give reliably.
    current_pages.write_image->graphics.scale_x = 1.0f;
    current_pages.write_image->graphics.scale_y = 1.0f;
    current_pages.write_image->graphics.offset_x = std::ldexp(1.0f, -30);
    current_pages.write_image->graphics.offset_y = 0.0f;
    set_pixel(0.5f, 5, 0, 0);
    draw_line(0.5f, 6, 0.5f, 6, 0, LINE_KIND_LINE, 0, LINE_START);
    // The same world x thus lights column 1 as a point and column 0 as a line. Computing both the
    // same way would fail one of the two checks.
    EXPECT_EQ(pixel(1, 5), 15);
    EXPECT_EQ(pixel(0, 6), 15);
}

TEST_F(Drawing, LinesOfOnePixelAndOfFortyFiveDegrees)
{
    draw_line(10, 10, 10, 10, 0, LINE_KIND_LINE, 0, LINE_START);
    EXPECT_EQ(lit_pixels(), (std::vector<std::pair<int, int>>{{10, 10}}));
    clear_screen(0, 0, 0);
    // The end lies above the start, so y must step down by one for each step in x.
    draw_line(5, 5, 9, 1, 0, LINE_KIND_LINE, 0, LINE_START);
    EXPECT_EQ(lit_set(), (std::set<std::pair<int, int>>{{5, 5}, {6, 4}, {7, 3}, {8, 2}, {9, 1}}));
    clear_screen(0, 0, 0);
    // Halves between the ends go up here, unlike the end points, which round to even: at x = 1 the
    // row 0.5 becomes 1, where half-to-even would give 0.
    draw_line(0, 0, 4, 2, 0, LINE_KIND_LINE, 0,
              LINE_START);  // x-major: rows 0, 0.5 -> 1, 1, 1.5 -> 2, 2
    EXPECT_EQ(lit_set(), (std::set<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
}

TEST_F(Drawing, StylesStartAfterTheClippedPixels)
{
    // From x = -3 the first visible pixel is the fourth: 0xF0F0 gives it bit 12 (set), then
    // bits 11..8 (clear), 7..4 (set).
    draw_line(-3, 5, 20, 5, 0, LINE_KIND_LINE, 0xF0F0, LINE_START | LINE_STYLE);
    std::string row;
    for (int x = 0; x <= 12; ++x)
        row += pixel(x, 5) ? '#' : '.';
    EXPECT_EQ(row, "#....####....");
    clear_screen(0, 0, 0);
    draw_line(0, 7, 12, 7, 0, LINE_KIND_LINE, 0xF0F0,
              LINE_START | LINE_STYLE);  // unclipped: four on, four off
    row.clear();
    for (int x = 0; x <= 12; ++x)
        row += pixel(x, 7) ? '#' : '.';
    EXPECT_EQ(row, "####....####.");
}

TEST_F(Drawing, ClipsLinesAgainstEachEdge)
{
    // The members first and last are the two visible ends of the line. They are looked up in a
    // set, so their order need not follow the drawing direction.
    struct Case {
        float x1, y1, x2, y2;
        size_t lit;
        std::pair<int, int> first, last;
    };
    // The counts include both ends: from -10 to 9 the visible columns are 0 to 9, so 10. The
    // diagonal leaves through the bottom edge at row 479, which gives 480 pixels although the page
    // is 640 wide.
    const Case cases[] = {
        {-10, 10, 9, 10, 10, {0, 10}, {9, 10}},
        {700, 20, 630, 20, 10, {639, 20}, {630, 20}},
        {50, -100, 50, 4, 5, {50, 0}, {50, 4}},
        {60, 600, 60, 470, 10, {60, 470}, {60, 479}},
        {-100, -100, 2000, 2000, 480, {0, 0}, {479, 479}},
    };
    for (const Case& c : cases) {
        clear_screen(0, 0, 0);
        draw_line(c.x1, c.y1, c.x2, c.y2, 0, LINE_KIND_LINE, 0, LINE_START);
        const auto lit = lit_set();
        EXPECT_EQ(lit.size(), c.lit) << c.x1 << "," << c.y1;
        EXPECT_TRUE(lit.count(c.first)) << c.x1 << "," << c.y1;
        EXPECT_TRUE(lit.count(c.last)) << c.x1 << "," << c.y1;
    }
    clear_screen(0, 0, 0);
    // Here both ends lie beyond the same edge, so clipping must reject the line and not pull it
    // onto the border column.
    draw_line(-5, -5, -1, 400, 0, LINE_KIND_LINE, 0, LINE_START);  // wholly beyond the left edge
    draw_line(700, 0, 900, 50, 0, LINE_KIND_LINE, 0, LINE_START);
    EXPECT_TRUE(lit_pixels().empty());
}

TEST_F(Drawing, ClipPhaseCountsTheLongerAxis)
{
    // The line runs 30 pixels across and 12 down. Reaching x = 0 takes 10 steps, in which y moves
    // 10 * 12 / 30 = 4, from -4 to 0. The phase must be 10, the steps along x, because one style
    // bit is used for each of those.
    PixelLine line{-10, -4, 20, 8, 0};
    ASSERT_TRUE(clip_line(line, ViewPort{0, 0, 639, 479}));
    EXPECT_EQ(line.x1, 0);
    EXPECT_EQ(line.y1, 0);
    EXPECT_EQ(line.phase, 10);
    // The 16-bit style is doubled to 0x80008000 and rotated left by the phase, which gives
    // 0x02000200. The next set bit is then 6 places from the top, so the next lit pixel is the
    // 16th from the start.
    EXPECT_EQ(line_pattern(0x8000, 10), 0x8000u * 0x10001u << 10 | 0x8000u * 0x10001u >> 22);
}

TEST_F(Drawing, FarLineEndsKeepTheLinesDirection)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The points in lit lie on the true line. Those in dark are ones that a bent or shifted line
    // could hit.
    struct Case {
        const char* name;
        float x1, y1, x2, y2;
        std::vector<std::pair<int, int>> lit;
        std::vector<std::pair<int, int>> dark;
    };
    // Limiting each coordinate on its own would turn (1e9, 5e8) into a point with equal x and y,
    // and the line would run through (100, 100). On the true line, x = 639 gives y = 319.5, so row
    // 320. In the third case y = 2x reaches row 479 at x = 239.5, so column 240.
    const Case cases[] = {
        {"far end, y = x / 2",
         0,
         0,
         1e9f,
         5e8f,
         {{0, 0}, {100, 50}, {400, 200}, {639, 320}},
         {{100, 100}, {400, 400}}},
        {"both ends far",
         -1e9f,
         -5e8f,
         1e9f,
         5e8f,
         {{0, 0}, {100, 50}, {639, 320}},
         {{100, 100}, {0, 1}}},
        {"far end, y = 2x, leaving at the bottom",
         0,
         0,
         5e8f,
         1e9f,
         {{0, 0}, {50, 100}, {240, 479}},
         {{100, 100}, {479, 479}}},
        {"far end to the left, y = -x / 4",
         639,
         0,
         -2e9f,
         5e8f,
         {{639, 0}, {239, 100}, {0, 160}},
         {{539, 100}, {0, 479}}},
        {"an infinite end keeps its direction",
         0,
         100,
         inf,
         100,
         {{0, 100}, {639, 100}},
         {{639, 101}, {639, 479}}},
    };
    for (const Case& c : cases) {
        clear_screen(0, 0, 0);
        draw_line(c.x1, c.y1, c.x2, c.y2, 0, LINE_KIND_LINE, 0, LINE_START);
        for (const auto& [x, y] : c.lit)
            EXPECT_EQ(pixel(x, y), 15) << c.name << ": (" << x << ", " << y << ") is dark";
        for (const auto& [x, y] : c.dark)
            EXPECT_EQ(pixel(x, y), 0) << c.name << ": (" << x << ", " << y << ") is lit";
    }
}

TEST_F(Drawing, AFarStartCountsTheStyleFromWhereTheLineTrulyBegins)
{
    // Given an origin of 5 pixels, the line from world (-2^30, -2^29) to (1000, 500) runs on
    // y = (x - 5) / 2 and enters the page at (5, 0), 2^30 pixels along x from its true start.
    current_pages.write_image->graphics.coordinate_mode = CoordinateMode::VIEW_PORT;
    // Only the x origin is shifted, so the line's entry point is not at column 0 and a phase
    // counted from a wrong start shows up as a sideways shift.
    current_pages.write_image->graphics.origin_x = 5;

    // When it is drawn with one pixel in sixteen:
    draw_line(-1073741824.0f, -536870912.0f, 1000, 500, 0, LINE_KIND_LINE, 0x8000,
              LINE_START | LINE_STYLE);

    // Then the pixels 0, 16, 32 ... from the true start are lit, on the true line. A start
    // pulled in to 2^28 pixels would count from there (five pixels off); one pulled in a
    // coordinate at a time would also bend the line.
    std::set<std::pair<int, int>> expected;
    // One style period is 16 pixels along x and 8 along y. Steps 0 to 39 give 40 points, from (5,
    // 0) to (629, 312).
    for (int step = 0; 5 + 16 * step <= 639; ++step)
        expected.emplace(5 + 16 * step, 8 * step);
    EXPECT_EQ(lit_set(), expected);
}

TEST_F(Drawing, BoxesAndFilledBoxes)
{
    // The box covers 5 by 3 pixels, 15 in all, less the 3 inside it, which leaves 12 on the
    // border. Corners must not be counted twice or missed.
    draw_line(2, 3, 6, 5, 4, LINE_KIND_BOX, 0, LINE_START | LINE_COLOUR);
    EXPECT_EQ(lit_pixels().size(), 12u);
    EXPECT_EQ(pixel(4, 4), 0);
    EXPECT_EQ(pixel(6, 5), 4);
    EXPECT_EQ(current_pages.write_image->draw_colour, 4u);
    // A filled box that starts outside the page is cut to its visible part, here the 2 by 2 pixels
    // at the top left corner.
    draw_line(-10, -10, 1, 1, 9, LINE_KIND_FILLED_BOX, 0, LINE_START | LINE_COLOUR);
    EXPECT_EQ(pixel(0, 0), 9);
    EXPECT_EQ(pixel(1, 1), 9);
    EXPECT_EQ(pixel(2, 2), 0);
}

TEST_F(Drawing, RelativePointsFollowTheGraphicsCursor)
{
    set_pixel(10, 10, 0, 0);
    set_pixel(0, 0, 3, PIXEL_RELATIVE | PIXEL_COLOUR);  // relative (0, 0): the cursor's own pixel
    EXPECT_EQ(pixel(10, 10), 3);
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 10.0f);
    // Without PIXEL_COLOUR the point takes the foreground 15, not the 3 used by the call before.
    // The cursor moves from (10, 10) to (15, 8).
    set_pixel(5, -2, 0, PIXEL_RELATIVE);
    EXPECT_EQ(pixel(15, 8), 15);
    // A relative line starts at the cursor plus the start; the end is relative to the start.
    draw_line(1, 1, 3, 0, 0, LINE_KIND_LINE, 0,
              LINE_START | LINE_START_RELATIVE | LINE_END_RELATIVE);
    // From the cursor (15, 8) the start is (16, 9), and the end is 3 to the right of that start,
    // (19, 9). Measuring the end from the cursor would give (18, 8).
    EXPECT_EQ(lit_set().count({16, 9}), 1u);
    EXPECT_EQ(lit_set().count({19, 9}), 1u);
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 19.0f);
}

TEST_F(Drawing, AnArcFromThreeToOnePassesThroughAngleZero)
{
    // Arcs run anticlockwise on the screen, so an end angle below the start means going on through
    // 2 pi. From 3.0 this covers pi, 3 pi / 2 and 0, then stops at 1.0 before reaching pi / 2.
    draw_circle(100, 100, 20, 0, 3.0, 1.0, 0, CIRCLE_START | CIRCLE_END);
    EXPECT_EQ(pixel(120, 100), 15);  // angle 0
    EXPECT_EQ(pixel(100, 80), 0);    // angle pi/2 lies outside
    EXPECT_EQ(pixel(80, 100), 15);   // angle pi is beyond 3.0
    EXPECT_EQ(pixel(100, 120), 15);  // angle 3pi/2
    clear_screen(0, 0, 0);
    // Swapping the angles leaves the other part of the circle, and of the four axis points only pi
    // / 2 = 1.57 lies between 1.0 and 3.0.
    draw_circle(100, 100, 20, 0, 1.0, 3.0, 0, CIRCLE_START | CIRCLE_END);
    EXPECT_EQ(pixel(120, 100), 0);
    EXPECT_EQ(pixel(100, 80), 15);
    EXPECT_EQ(pixel(80, 100), 0);
    EXPECT_EQ(pixel(100, 120), 0);
}

TEST_F(Drawing, NegativeAnglesAddRadiusLines)
{
    // The sign only asks for a radius line; the arc uses the magnitude. Minus zero does not
    // compare as less than zero, so a radius at angle 0 is asked for with a tiny negative angle.
    draw_circle(100, 100, 20, 0, -0.0001, -1.5707963267948966, 0, CIRCLE_START | CIRCLE_END);
    for (int x = 100; x <= 119; ++x)
        EXPECT_EQ(pixel(x, 100), 15) << x;  // radius to angle 0
    for (int y = 81; y <= 100; ++y)
        EXPECT_EQ(pixel(100, y), 15) << y;  // radius to pi/2
    EXPECT_EQ(pixel(90, 110), 0);
}

TEST_F(Drawing, AspectSquashesOrNarrowsTheCircle)
{
    // An aspect below 1 shrinks the vertical radius to 20 * 0.5 = 10. One above 1 shrinks the
    // horizontal radius to 20 / 2.0 = 10, so the longer radius is always the one passed.
    draw_circle(100, 100, 20, 0, 0, 0, 0.5, CIRCLE_ASPECT);
    EXPECT_EQ(pixel(120, 100), 15);
    EXPECT_EQ(pixel(100, 90), 15);  // ry = 10
    clear_screen(0, 0, 0);
    draw_circle(100, 100, 20, 0, 0, 0, 2.0, CIRCLE_ASPECT);
    EXPECT_EQ(pixel(110, 100), 15);  // rx = 10
    EXPECT_EQ(pixel(100, 80), 15);
    set_screen_mode(13, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // The default aspect is 4/3 * 200/320 = 5/6 on the 320 by 200 page, so the vertical radius is
    // 12 * 5 / 6 = 10 and the top is at row 90.
    draw_circle(100, 100, 12, 0, 0, 0, 0, 0);  // mode 13: 5/6 by default
    EXPECT_EQ(pixel(100, 90), 15);
}

TEST_F(Drawing, ACircleOutsideDrawsNothingButMovesTheCursor)
{
    // The circle spans -60 to -40 on both axes, so no pixel of it is on the page, yet the call
    // succeeds and its centre becomes the cursor.
    draw_circle(-50, -50, 10, 4, 0, 0, 0, CIRCLE_COLOUR);
    EXPECT_TRUE(lit_pixels().empty());
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, -50.0f);
    EXPECT_EQ(current_pages.write_image->draw_colour, 15u);  // the colour is not recorded
}

TEST_F(Drawing, RefusalsMoveNothing)
{
    set_pixel(7, 7, 0, 0);
    // Angles are limited to 2 pi = 6.283 in magnitude, so 7.0 and -6.3 are both refused. The point
    // drawn first puts the cursor at a known place, which shows that a refused call leaves it
    // alone.
    draw_circle(100, 100, 5, 0, 7.0, 0, 0, CIRCLE_START);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    reset_error_state();
    draw_circle(100, 100, 5, 0, 0, -6.3, 0, CIRCLE_END);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    reset_error_state();
    draw_line(0, 0, 5, 5, 0, 3, 0, LINE_START);  // no such kind
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 7.0f);
    EXPECT_EQ(lit_pixels().size(), 1u);

    reset_screen_state();
    reset_error_state();
    // The start-up screen is a text page, on which a point, a line and a circle are each refused.
    // The error is reset between the calls so that each check sees its own.
    start_up_screen();
    const Image before = *current_pages.write_image;
    set_pixel(1, 1, 0, 0);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    reset_error_state();
    draw_line(1, 1, 2, 2, 0, LINE_KIND_LINE, 0, LINE_START);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    reset_error_state();
    draw_circle(1, 1, 2, 0, 0, 0, 0, 0);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(current_pages.write_image->pixels[0], before.pixels[0]);
}

// Whatever the numbers, nothing is written outside the page (run under AddressSanitizer).
TEST_F(Drawing, SurvivesAnyNumbers)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e9 does not fit a 32-bit integer and 1e30 does not fit a 64-bit one, so converting before
    // limiting would be undefined. 639.5 and 479.5 round to even as 640 and 480, just off the
    // page, while -0.5 rounds to 0, just on it.
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f, 639.5f, 479.5f, -0.5f};
    // The first pass uses plain pixel coordinates and the second a world window, so the values
    // also go through scaling and the flipped y axis.
    for (int window = 0; window < 2; ++window) {
        if (window) set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
        for (float a : values) {
            for (float b : values) {
                set_pixel(a, b, 0, 0);
                set_pixel(a, b, 0, PIXEL_RELATIVE);
                draw_line(a, 10, 300, b, 0, LINE_KIND_LINE, 0, LINE_START);
                draw_line(b, a, a, b, 0, LINE_KIND_BOX, 0, LINE_START);
                draw_line(a, b, 5, 5, 0, LINE_KIND_FILLED_BOX, 0, LINE_START);
                draw_circle(a, b, 10, 0, 0, 0, 0, 0);
                draw_circle(100, 100, a, 0, 0, 0, b, CIRCLE_ASPECT);
                draw_circle(100, 100, 50, 0, a, b, 0, CIRCLE_START | CIRCLE_END);
                reset_error_state();
                // The cursor is put back to a finite place so that each pair of values starts
                // alike, whatever the last pair left there.
                current_pages.write_image->graphics.last_world_x = 0;
                current_pages.write_image->graphics.last_world_y = 0;
            }
        }
    }
    // No result is checked for a window with a NaN corner; the drawing after it only has to stay
    // inside the page.
    set_world_window(nan, 0, 1, 1, WORLD_COORDINATES);
    draw_line(0, 0, 5, 5, 0, LINE_KIND_LINE, 0, LINE_START);
    draw_circle(0, 0, 5, 0, 0, 0, 0, 0);
    clear_screen(0, 0, 0);
    // In a row-by-row buffer (-1, 0) is the byte before the page and (640, 479) the byte after it,
    // so both need the bounds check. Reading off the page gives 0.
    write_pixel(-1, 0, 1);
    write_pixel(640, 479, 1);
    EXPECT_EQ(read_pixel(0, 480), 0u);
}

TEST_F(Drawing, ThirtyTwoBitPixelsBlendByAlpha)
{
    set_write_image(new_image(2, 1, 32, IMAGE_FIRST_GIVEN));
    // The new image must be the read image as well, or read_pixel would look at the page and not
    // at what write_pixel blended.
    set_read_image(get_write_image());
    struct Case {
        uint32_t destination, colour, expected;
    };
    // In the half case each channel is the mean of the two: red 0x10 and 0x30 give 0x20, green
    // 0x20 and 0x50 give 0x38, blue 0x30 and 0x70 give 0x50. An opaque destination stays at alpha
    // 0xFF.
    const Case cases[] = {
        {0xFF102030, 0x00FFFFFF, 0xFF102030},  // alpha 0 keeps the pixel
        {0xFF102030, 0xFF405060, 0xFF405060},  // alpha 255 stores
        {0xFF102030, 0x80305070, 0xFF203850},  // half: average without carries
        {0x00000000, 0x40FF0000, 0x40400000},  // a = 64/255: round(64.0) red, alpha 64
        {0xFF000000, 0x33FFFFFF, 0xFF333333},  // 0.2 x 255 = 51
    };
    for (const Case& c : cases) {
        // Blending is off while the destination is stored, because a destination with alpha 0
        // would otherwise leave the previous case's pixel in place.
        current_pages.write_image->blend_off = 1;
        write_pixel(0, 0, c.destination);
        current_pages.write_image->blend_off = 0;
        write_pixel(0, 0, c.colour);
        EXPECT_EQ(read_pixel(0, 0), c.expected) << std::hex << c.colour;
    }
}
