// Screen modes, text pages, active and visual pages, and the display-lock hand-over.
#include "screen_fixture.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/detail/screen_state.h"

#include <cstring>

// Puts set_screen_mode and resize_text_screen through mode, page and size changes and reads the
// outcome from current_pages, page_count and the page images. The last mode, the last active page,
// the text geometry and the pending error carry over from call to call, so the order of calls
// inside a test is part of what it checks. Loops over cases reset whatever would leak from one
// case into the next. The last test also plays the frame-producing side and grants the display
// lock from inside the simulated sleep.
class ScreenMode : public ScreenTest {};

TEST_F(ScreenMode, StartUpScreenIsEightBlankTextPagesInTheSharedBuffer)
{
    start_up_screen();
    ASSERT_EQ(page_count(), 8);
    const Image* first = image_at_slot(get_page(0));
    for (int page = 0; page < 8; ++page) {
        const Image& image = *image_at_slot(get_page(page));
        // A page of 80 x 25 cells takes 80 * 25 * 2 = 4000 bytes, but the pages lie 4096 bytes
        // apart, so page 7 begins at byte 28672.
        EXPECT_EQ(image.pixels, first->pixels + page * 4096) << "page " << page;
        EXPECT_EQ(image.owns, SCREEN_PAGE | OWNS_PALETTE) << "page " << page;
        EXPECT_EQ(image.text.font, 16);
    }
    EXPECT_EQ(first->pixels[0], 0x20);
    EXPECT_EQ(first->pixels[3999], 0x07);
    // Text first scrolls in rows 1 to 24, one short of the 25 on the page; mode 12 likewise starts
    // with 29 of its 30 rows.
    EXPECT_EQ(first->text.text_view_bottom, 24);
    EXPECT_EQ(first->foreground, 7u);
    EXPECT_EQ(current_pages.display_image.load(), first);
    EXPECT_EQ(current_pages.initial_screen_flag, 1);
}

TEST_F(ScreenMode, ModeTwelveMakesOneBlackPage)
{
    start_up_screen();
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    EXPECT_EQ(current_pages.initial_screen_flag, 0);
    ASSERT_EQ(page_count(), 1);
    const Image& page = *current_pages.write_image;
    EXPECT_EQ(current_pages.read_image, current_pages.write_image);
    EXPECT_EQ(current_pages.display_image.load(), current_pages.write_image);
    EXPECT_EQ(page.width, 640);
    EXPECT_EQ(page.height, 480);
    EXPECT_EQ(page.owns, SCREEN_PAGE | OWNS_PALETTE | OWNS_PIXELS);
    EXPECT_EQ(page.text.text_view_bottom, 29);
    EXPECT_EQ(image_rows(page), 30);
    EXPECT_EQ(image_columns(page), 80);
    EXPECT_EQ(page.graphics.last_world_x, 320.0f);
    EXPECT_EQ(page.graphics.last_world_y, 240.0f);
    EXPECT_TRUE(lit_pixels().empty());
}

// Asking for the mode already in force must not rebuild anything. A pixel, the world window, the
// cursor and the valid previous frame serve as marks, and each has to survive the second call.
TEST_F(ScreenMode, TheSameModeAgainKeepsThePage)
{
    demonstration_screen();
    set_pixel(0, 0, 9, PIXEL_COLOUR);
    Image* page = current_pages.write_image;
    const float cursor_x = page->graphics.last_world_x;
    display_flags.previous_frame_valid = 1;
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    EXPECT_EQ(current_pages.write_image, page);
    // World (0, 0) lands here: the window's offsets are about 23.41 and 450.82, which round to 23
    // and 451.
    EXPECT_EQ(pixel(23, 451), 9);
    EXPECT_EQ(page->graphics.coordinate_mode, CoordinateMode::WORLD_WINDOW);
    EXPECT_EQ(page->graphics.last_world_x, cursor_x);
    EXPECT_EQ(display_flags.previous_frame_valid.load(), 1);
}

TEST_F(ScreenMode, RefusedModesLeaveTheScreenAsItWas)
{
    start_up_screen();
    const Image* page = current_pages.write_image;
    struct Case {
        int32_t mode, active, visual;
        uint32_t passed;
        ErrorCode error;
    };
    // Modes below 0 are taken as image handles, hence the other error for -1 and -999. The last
    // row pairs a valid active page with a bad visual one: the write image must still be page 0
    // afterwards, so a refused call may not switch half of what it was asked.
    const Case cases[] = {
        {3, 0, 0, 1, ERROR_ILLEGAL_FUNCTION_CALL},   {4, 0, 0, 1, ERROR_ILLEGAL_FUNCTION_CALL},
        {5, 0, 0, 1, ERROR_ILLEGAL_FUNCTION_CALL},   {6, 0, 0, 1, ERROR_ILLEGAL_FUNCTION_CALL},
        {14, 0, 0, 1, ERROR_ILLEGAL_FUNCTION_CALL},  {256, 0, 0, 1, ERROR_ILLEGAL_FUNCTION_CALL},
        {-1, 0, 0, 1, ERROR_INVALID_HANDLE},         {-999, 0, 0, 1, ERROR_INVALID_HANDLE},
        {0, -1, 0, 4, ERROR_ILLEGAL_FUNCTION_CALL},  {0, 0, -2, 8, ERROR_ILLEGAL_FUNCTION_CALL},
        {0, 1, -2, 12, ERROR_ILLEGAL_FUNCTION_CALL},
    };
    for (const Case& c : cases) {
        // Nine of the eleven rows expect the same error, so one left over from the row before
        // could hide a missing refusal.
        reset_error_state();
        set_screen_mode(c.mode, 0, c.active, c.visual, 0, c.passed);
        EXPECT_EQ(pending(), c.error) << "mode " << c.mode;
        EXPECT_EQ(current_pages.write_image, page) << "mode " << c.mode;
        EXPECT_EQ(page_count(), 8) << "mode " << c.mode;
    }
}

// (Each mode's page size, font and circle aspect are the one table of screen_modes_test.cpp.)

TEST_F(ScreenMode, TallTextScreensKeepTheirRowsInGraphicsModes)
{
    start_up_screen();
    resize_text_screen(80, 43);
    EXPECT_EQ(current_pages.write_image->text.font, 14);
    EXPECT_EQ(current_pages.write_image->height, 43);
    set_screen_mode(9, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // 350 / 8 leaves 43 whole rows, where the mode's usual font 14 would give 25: the font changes
    // so that the row count can stay.
    EXPECT_EQ(image_rows(*current_pages.write_image), 43);  // font 8 on 350 pixels

    // The second sequence must not inherit the 43 rows, since the previous screen's row count
    // decides the next font.
    reset_screen_state();
    start_up_screen();
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_image_font(8, *current_pages.write_image);  // 80 x 60
    set_screen_mode(11, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // Mode 11 normally has font 16 and 30 rows. Here the 480 / 8 = 60 rows of the screen before
    // are kept instead.
    EXPECT_EQ(current_pages.write_image->text.font, 8);
    EXPECT_EQ(image_rows(*current_pages.write_image), 60);
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    EXPECT_EQ(image_rows(*current_pages.write_image), 60);
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);  // no 80 x 60 text screen: 80 x 25
    EXPECT_EQ(current_pages.write_image->height, 25);
}

TEST_F(ScreenMode, TextGeometryFollowsThePreviousScreen)
{
    struct Case {
        int32_t columns, rows;
        int width, height, font;
    };
    const Case cases[] = {
        {80, 50, 80, 50, 8},  {40, 50, 40, 50, 9},  {80, 43, 80, 43, 14},
        {40, 25, 40, 25, 17}, {80, 25, 80, 25, 16},
    };
    for (const Case& c : cases) {
        reset_screen_state();
        start_up_screen();
        resize_text_screen(c.columns, c.rows);
        EXPECT_EQ(current_pages.write_image->width, c.width);
        EXPECT_EQ(current_pages.write_image->height, c.height);
        EXPECT_EQ(current_pages.write_image->text.font, c.font) << c.columns << "x" << c.rows;
        EXPECT_EQ(page_count(), 8);
        // A mode change to text again notes this geometry and keeps it.
        set_color(1, 0, 0, COLOR_FOREGROUND);
        set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        EXPECT_EQ(current_pages.write_image->foreground, 1u);  // the same mode: nothing was rebuilt
    }
    // Mode 1 has 40 x 25 cells of 8 pixels: text comes back 40 x 25 in the wide font.
    set_screen_mode(1, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    EXPECT_EQ(current_pages.write_image->width, 40);
    EXPECT_EQ(current_pages.write_image->height, 25);
    EXPECT_EQ(current_pages.write_image->text.font, 17);
    // 2048 bytes a page, counted as such.
    EXPECT_EQ(image_at_slot(get_page(1))->pixels, current_pages.write_image->pixels + 2048);
}

TEST_F(ScreenMode, ResizingTheStartUpScreenClearsItsFlag)
{
    start_up_screen();
    Image* page = current_pages.write_image;
    resize_text_screen(80, 25);  // already that size: nothing happens
    EXPECT_EQ(current_pages.write_image, page);
    // The flag is cleared even though the size was already right: the request alone counts as
    // touching the start-up screen.
    EXPECT_EQ(current_pages.initial_screen_flag, 0);
    resize_text_screen(0, 25);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    reset_error_state();
    resize_text_screen(80, 50);
    EXPECT_EQ(current_pages.write_image->height, 50);
    EXPECT_EQ(current_pages.write_image->text.font, 8);
    EXPECT_EQ(current_pages.write_image->text.text_view_bottom, 49);
    // 8000 bytes a page: eight still fit the shared 65536 bytes.
    EXPECT_EQ(image_at_slot(get_page(7))->pixels, current_pages.write_image->pixels + 7 * 8000);
}

TEST_F(ScreenMode, ActiveAndVisualPagesAreChosenSeparately)
{
    start_up_screen();
    Image* page0 = current_pages.write_image;
    set_color(14, 1, 0, COLOR_FOREGROUND | COLOR_BACKGROUND);
    // The visual argument 0 is ignored because its flag is not passed; the display follows the
    // active page to page 2.
    set_screen_mode(0, 0, 2, 0, 0,
                    SCREEN_ACTIVE_PAGE);  // the active page alone: it is also the visual page
    Image* page2 = image_at_slot(get_page(2));
    EXPECT_EQ(current_pages.write_image, page2);
    EXPECT_EQ(current_pages.read_image, page2);
    EXPECT_EQ(current_pages.display_image.load(), page2);
    EXPECT_EQ(page2->foreground, 7u);  // colours reset on the new active page

    // Only the visual page is flagged here, so the active argument 0 does not move the write image
    // off page 2.
    set_screen_mode(0, 0, 0, 1, 0, SCREEN_VISUAL_PAGE);
    EXPECT_EQ(current_pages.write_image, page2);
    EXPECT_EQ(current_pages.display_image.load(), image_at_slot(get_page(1)));
    EXPECT_EQ(page_count(), 8);
    EXPECT_NE(page0, page2);
}

TEST_F(ScreenMode, ANewActivePageInheritsTheGraphicsState)
{
    demonstration_screen();
    // What matters is the cursor, which moves to world (100, 100) and gives the new page a value
    // to take over.
    set_pixel(100, 100, 0, 0);
    set_screen_mode(0, 0, 1, 0, 0, SCREEN_ACTIVE_PAGE);
    ASSERT_EQ(pending(), ERROR_NONE);
    // Mode 12 begins with one page; page 1 is made when it is first selected.
    EXPECT_EQ(page_count(), 2);
    EXPECT_EQ(current_pages.write_image->graphics.coordinate_mode, CoordinateMode::WORLD_WINDOW);
    EXPECT_EQ(current_pages.write_image->graphics.last_world_x, 100.0f);
    // World y grows upward, so the scale is negative: 479 pixel steps over 340 world units, -479 /
    // 340.
    EXPECT_FLOAT_EQ(current_pages.write_image->graphics.scale_y, -1.4088235f);
    EXPECT_EQ(current_pages.write_image->palette, image_at_slot(get_page(0))->palette);
}

TEST_F(ScreenMode, SelectingTheCurrentActivePageWithAnotherVisualPageCarriesTheGraphicsState)
{
    // Given page 1 made the write and read image directly, while the last active page
    // set_screen_mode knows of is still page 0, which has the demonstration's world window:
    demonstration_screen();
    Image* page0 = current_pages.write_image;
    set_write_image(1);
    set_read_image(1);
    Image* page1 = current_pages.write_image;
    ASSERT_NE(page1, page0);
    // Page 1 still maps pixels directly, so a world window found on it later can only have come
    // from page 0.
    ASSERT_EQ(page1->graphics.coordinate_mode, CoordinateMode::PIXELS);

    // When page 1 is chosen as the active page, to be drawn while page 2 is shown:
    set_screen_mode(0, 0, 1, 2, 0, SCREEN_ACTIVE_PAGE | SCREEN_VISUAL_PAGE);

    // Then it takes over page 0's graphics state and draws through the same world window.
    ASSERT_EQ(pending(), ERROR_NONE);
    EXPECT_EQ(current_pages.write_image, page1);
    EXPECT_EQ(current_pages.display_image.load(), image_at_slot(get_page(2)));
    EXPECT_EQ(page1->graphics.coordinate_mode, CoordinateMode::WORLD_WINDOW);
    EXPECT_FLOAT_EQ(page1->graphics.scale_y, -1.4088235f);
    set_pixel(0, 0, 0, 0);
    // The place of this pixel proves that drawing really uses the carried window, not just that
    // its fields were copied.
    EXPECT_EQ(pixel(23, 451), 15);
    // And page 1 is now the last active page: going back to page 0 hands it page 1's state.
    set_world_window(0, 0, 0, 0, 0);  // page 1 drops its world window
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_ACTIVE_PAGE);
    EXPECT_EQ(current_pages.write_image, page0);
    EXPECT_EQ(page0->graphics.coordinate_mode, page1->graphics.coordinate_mode);
    // Scale 1 is the plain pixel mapping: page 0 has given up its own window for page 1's state.
    EXPECT_FLOAT_EQ(page0->graphics.scale_y, 1.0f);
    EXPECT_EQ(page0->graphics.last_world_x, page1->graphics.last_world_x);
}

TEST_F(ScreenMode, ANegativeModeMakesAnImageThePageAndKeepsIt)
{
    set_screen_mode(13, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // Handles are negative, which is how set_screen_mode tells an image from a mode number; the
    // slot is the handle negated.
    const ImageHandle handle = new_image(100, 50, 13, IMAGE_FIRST_GIVEN);
    set_screen_mode(handle, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    ASSERT_EQ(pending(), ERROR_NONE);
    EXPECT_EQ(get_display_image(), handle);
    EXPECT_TRUE(current_pages.write_image->owns & SCREEN_PAGE);
    // Leaving for another mode takes only the SCREEN_PAGE mark away. The image stays in its slot,
    // and its handle can still be freed.
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    const Image* kept = image_at_slot(-handle);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->owns & SCREEN_PAGE);
    free_image(handle, IMAGE_FIRST_GIVEN);
    EXPECT_EQ(pending(), ERROR_NONE);
}

TEST_F(ScreenMode, HandsOverTheDisplayWhileFramesAreProduced)
{
    start_up_screen();
    control_flags.display_loop_started = 1;
    display_flags.previous_frame_valid = 1;
    DisplayLock lock_seen = DisplayLock::FREE;
    // Frame production grants the lock on its next turn.
    simulated_platform.on_sleep = [&](int64_t) {
        lock_seen = display_flags.display_lock.load();
        if (lock_seen == DisplayLock::REQUESTED) display_flags.display_lock = DisplayLock::GRANTED;
    };
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // lock_seen holds the value at the last sleep. Another sleep after the grant would have
    // recorded GRANTED, so the waiting ended as soon as the lock was handed over.
    EXPECT_EQ(lock_seen, DisplayLock::REQUESTED);
    EXPECT_EQ(simulated_platform.sleeps.front(), 0);
    EXPECT_EQ(display_flags.display_lock.load(), DisplayLock::FREE);
    // The page was replaced, so the previous frame no longer counts; repeating the current mode
    // leaves this flag at 1.
    EXPECT_EQ(display_flags.previous_frame_valid.load(), 0);

    simulated_platform.sleeps.clear();
    display_flags.auto_display = AutoDisplay::OFF;  // without automatic frames nobody grants it
    set_screen_mode(13, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // The hook is still in place and would grant a request, so an empty list shows that the call
    // did not wait at all.
    EXPECT_TRUE(simulated_platform.sleeps.empty());
    EXPECT_EQ(current_pages.write_image->mode, 13);
}
