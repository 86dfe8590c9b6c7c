/*
 * Drives the bookkeeping that decides when a window needs drawing and how much of it, with plain
 * calls standing in for window events and the driver. A drawing is a round trip:
 * plan_presentation() says what to do, presentation_texture_filled() may report the upload, and
 * presentation_drawn() reports whether the picture was shown. Between rounds the tests change the
 * page, the flags or the window, then check presentation_wanted() and the next plan. This state is
 * global, so the order of calls matters: an event before a plan and the same event after it give
 * different results.
 */
#include "display_fixture.h"

#include "runtime/input/fullscreen_cycle.h"

namespace {

// Gives the tests a frame and a reported window size, the two inputs they start from. They call
// produce() before window_reports() so that a plan has a frame to place in the window.
class Presentation : public DisplayTest {
  protected:
    // A page of the given size produced into the ring.
    std::unique_ptr<TestPage> produce(int width, int height)
    {
        // The caller holds on to the page, because later writes to its bytes or palette are what
        // the next produce_frame() picks up as a change.
        auto page = make_indexed_page(width, height);
        produce_frame();
        return page;
    }

    // What the reshape callback records when the window reports its new size.
    static void window_reports(int width, int height)
    {
        presentation_window_resized(width, height);
    }
};

TEST_F(Presentation, OnlySomethingNewAsksForADrawing)
{
    auto page = produce(640, 400);
    window_reports(640, 400);
    EXPECT_TRUE(presentation_wanted()) << "the first frame, and the reshape";
    // Planning alone settles nothing in this sequence; the wish to draw is checked as gone after
    // presentation_drawn(true).
    ASSERT_TRUE(plan_presentation().draw);
    presentation_drawn(true);
    EXPECT_FALSE(presentation_wanted());

    produce_frame();  // the page did not change: the attempt is abandoned
    EXPECT_FALSE(presentation_wanted()) << "an unchanged picture is not drawn again";

    // One changed byte is enough to make a new frame, in contrast to the unchanged page just
    // before.
    page->bytes[0] = 3;
    produce_frame();
    EXPECT_TRUE(presentation_wanted()) << "a new frame";
    const PresentPlan plan = plan_presentation();
    EXPECT_TRUE(plan.new_frame);
    presentation_drawn(true);
    EXPECT_FALSE(presentation_wanted());

    display_flags.fullscreen_request = FULLSCREEN_STRETCHED;
    EXPECT_TRUE(presentation_wanted()) << "a full-screen request";
    // No plan ran since the request was set, so nothing has taken it up. Withdrawing it by hand
    // leaves the reshape below as the one reason to draw.
    display_flags.fullscreen_request = FULLSCREEN_NO_REQUEST;

    // The size is the one already known: a reshape asks for a drawing even when width and height
    // stay the same.
    window_reports(640, 400);
    EXPECT_TRUE(presentation_wanted()) << "a reshape";
}

TEST_F(Presentation, ACallUnaskedStillDraws)
{
    // The toolkit calls the display callback itself when the window is uncovered, which the
    // window's events report first: the same frame is drawn again, whole.
    auto page = produce(640, 400);
    window_reports(640, 400);
    // With areas allowed, the whole-window update expected below comes from the exposure and not
    // from a limit of the driver.
    presentation_can_show_areas(true);
    plan_presentation();
    presentation_texture_filled(1);
    presentation_drawn(true);
    presentation_window_exposed();
    const PresentPlan plan = plan_presentation();
    EXPECT_TRUE(plan.draw);
    EXPECT_FALSE(plan.new_frame);
    EXPECT_EQ(plan.texture, TextureUpdate::NONE) << "the texture holds the frame";
    EXPECT_EQ(plan.window, WindowUpdate::WHOLE);
    // This drawing covers the exposure, which came before its plan. The next plan therefore finds
    // both texture and window up to date and expects NONE.
    presentation_drawn(true);
    EXPECT_EQ(plan_presentation().window, WindowUpdate::NONE)
        << "without damage, the window already shows the frame";
}

// Frame 1 is shown whole; one pixel changes and frame 2 is made. What the texture and the window
// take of frame 2 depends on what happened meanwhile.
TEST_F(Presentation, OnlyTheChangedAreaWhileTheWindowIsIntact)
{
    // Each row's action runs after frame 2 is made and before it is planned. Texture and window
    // are expected separately, since damage to the window leaves the texture's contents usable and
    // a refused upload leaves the window's picture intact.
    struct Case {
        const char* name;
        void (*meanwhile)(TestPage&);
        TextureUpdate texture;
        WindowUpdate window;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",                         [](TestPage&) {},                                 TextureUpdate::AREA,  WindowUpdate::AREA},
        {"the window uncovered",            [](TestPage&) { presentation_window_exposed(); }, TextureUpdate::AREA,  WindowUpdate::WHOLE},
        {"the window resized",              [](TestPage&) { window_reports(640, 480); },      TextureUpdate::AREA,  WindowUpdate::WHOLE},
        {"paused",                          [](TestPage&) { control_flags.paused = 1; },      TextureUpdate::AREA,  WindowUpdate::WHOLE},
        {"a driver that shows no areas",    [](TestPage&) { presentation_can_show_areas(false); }, TextureUpdate::AREA, WindowUpdate::WHOLE},
        {"full screen asked for",           [](TestPage&) { display_flags.fullscreen_request = FULLSCREEN_STRETCHED; }, TextureUpdate::AREA, WindowUpdate::WHOLE},
        {"the last drawing not shown",      [](TestPage&) { presentation_drawn(false); },     TextureUpdate::AREA,  WindowUpdate::WHOLE},
        {"the texture refused an update",   [](TestPage&) { presentation_texture_filled(0); }, TextureUpdate::WHOLE, WindowUpdate::AREA},
        {"a palette change as well",
         [](TestPage& page) {
             // A palette entry can colour pixels anywhere in the picture, so no small area
             // describes this change. The extra frame also means that frame 2 is replaced before
             // it was ever planned.
             page.palette[0] = 0xFF203040;
             produce_frame();
         },
         TextureUpdate::WHOLE, WindowUpdate::WHOLE},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Rows leave flags behind, such as the pause or the full-screen request. Without the reset
        // they would force whole-window updates in later rows that expect an area.
        reset_runtime();
        auto page = produce(640, 480);
        window_reports(640, 480);
        presentation_can_show_areas(true);
        // The plan inside this check is also the one that the two reports below answer, so the
        // line does more than verify.
        ASSERT_EQ(plan_presentation().window, WindowUpdate::WHOLE) << "the first drawing";
        presentation_texture_filled(1);
        presentation_drawn(true);
        // The offset is row times width plus column: 20 * 640 + 10 is the pixel at x 10, y 20.
        // That is the area {10, 20, 10, 20} checked below, whose corners are inclusive.
        page->bytes[20 * 640 + 10] = 9;
        produce_frame();
        c.meanwhile(*page);

        const PresentPlan plan = plan_presentation();

        EXPECT_EQ(plan.texture, c.texture) << c.name;
        EXPECT_EQ(plan.window, c.window) << c.name;
        if (plan.texture == TextureUpdate::AREA) {
            EXPECT_EQ(plan.texture_area, (FrameArea{10, 20, 10, 20})) << c.name;
        }
        // Window and frame are both 640x480, so the mapping is 1:1 and the changed pixel keeps its
        // frame coordinates in the window.
        if (plan.window == WindowUpdate::AREA) {
            const WindowRectangle& area = plan.window_area;
            EXPECT_EQ(area.x1, 10) << c.name;
            EXPECT_EQ(area.y1, 20) << c.name;
            EXPECT_EQ(area.x2, 10) << c.name;
            EXPECT_EQ(area.y2, 20) << c.name;
        }
    }
}

TEST_F(Presentation, DamageWhileDrawingMakesTheNextDrawingWhole)
{
    // The window's events can arrive while a drawing is under way (Xlib reads them during the
    // driver's requests): that drawing does not leave the whole picture on screen.
    auto page = produce(640, 480);
    window_reports(640, 480);
    presentation_can_show_areas(true);
    plan_presentation();
    presentation_texture_filled(1);
    presentation_drawn(true);
    page->bytes[5] = 3;
    produce_frame();
    // This plan was made before the damage and covers one changed pixel only, so carrying it out
    // cannot repair an uncovered window.
    ASSERT_EQ(plan_presentation().window, WindowUpdate::AREA);
    presentation_window_exposed();  // meanwhile
    presentation_texture_filled(2);
    // Reporting success must not wipe out damage that arrived after the plan. If it did, the next
    // plan would trust a window that is partly blank.
    presentation_drawn(true);

    EXPECT_EQ(plan_presentation().window, WindowUpdate::WHOLE);
}

TEST_F(Presentation, APictureDrawnWhilePausedIsShownOnResuming)
{
    auto page = produce(640, 400);
    window_reports(640, 400);
    plan_presentation();
    control_flags.paused = 1;
    // The drawing was planned before the pause but not shown, so the frame stays owed to the
    // window.
    presentation_drawn(false);
    EXPECT_FALSE(presentation_wanted()) << "paused: the window keeps its picture";
    // Clearing the flag is the only change here, with no new frame and no reshape. The drawing
    // wanted next is the one left over from before the pause.
    control_flags.paused = 0;
    EXPECT_TRUE(presentation_wanted());
    plan_presentation();
    presentation_drawn(true);
    EXPECT_FALSE(presentation_wanted());
}

TEST_F(Presentation, WindowFollowsTheFrameSizeAndIsDrawnUnscaledMeanwhile)
{
    // The frame is 80 rows taller than the window reported next, which makes the plan ask for a
    // window of the frame's size.
    auto page = produce(640, 480);
    window_reports(640, 400);

    const PresentPlan plan = plan_presentation();

    EXPECT_TRUE(plan.draw);
    EXPECT_TRUE(plan.new_frame);
    EXPECT_TRUE(plan.reshape_window);
    EXPECT_EQ(plan.reshape_width, 640);
    EXPECT_EQ(plan.reshape_height, 480);
    EXPECT_TRUE(display_state.presentation.window_size_request_pending);
    // The corners are inclusive, so 640x480 ends at 639 and 479. The last rows fall outside the
    // 400-row window rather than being squeezed in at a scale of 400 / 480.
    EXPECT_EQ(display_state.presentation.mapping.x2, 639);
    EXPECT_EQ(display_state.presentation.mapping.y2, 479);
    EXPECT_FLOAT_EQ(display_state.presentation.mapping.scale_y, 1.0f);

    presentation_drawn(true);
    // The window now reports the size that was asked for, so the next plan has a redraw to do but
    // no further size to request.
    window_reports(640, 480);
    const PresentPlan after = plan_presentation();
    EXPECT_TRUE(after.draw) << "a reshape forces a redraw";
    EXPECT_FALSE(after.reshape_window);
}

TEST_F(Presentation, UserResizeIsUndoneOnTheNextDraw)
{
    auto page = produce(640, 480);
    window_reports(640, 480);
    plan_presentation();
    presentation_drawn(true);

    // The window had already settled at the frame size. A reported size that differs from it
    // starts a new request for 640x480, whoever caused the change.
    window_reports(800, 600);
    const PresentPlan plan = plan_presentation();

    EXPECT_TRUE(plan.reshape_window);
    EXPECT_EQ(plan.reshape_width, 640);
    EXPECT_EQ(plan.reshape_height, 480);
}

TEST_F(Presentation, FullScreenRequestsWaitForThePendingWindowSize)
{
    // No window size is reported yet, on purpose: the frame is 480 rows high while the window
    // still counts as 400, so a size change is outstanding.
    auto page = produce(640, 480);
    display_flags.fullscreen_request = FULLSCREEN_SQUARE;

    // Still 640x400 and the first reshape not yet seen: the request waits.
    PresentPlan plan = plan_presentation();
    EXPECT_FALSE(plan.enter_full_screen);
    EXPECT_EQ(display_flags.fullscreen_request.load(), FULLSCREEN_SQUARE);

    window_reports(640, 480);
    // This plan takes up the request: it moves the mode into fullscreen_state and clears
    // fullscreen_request, so that the same request is not carried out twice.
    plan = plan_presentation();
    EXPECT_TRUE(plan.enter_full_screen);
    EXPECT_EQ(display_flags.fullscreen_state.load(), FULLSCREEN_SQUARE);
    EXPECT_EQ(display_flags.fullscreen_request.load(), FULLSCREEN_NO_REQUEST);
    presentation_drawn(true);

    // Full screen reported, then the way back: leaving is a resize to the frame size.
    window_reports(1920, 1080);
    plan = plan_presentation();
    EXPECT_FALSE(plan.reshape_window) << "no window following in full screen";
    EXPECT_EQ(display_state.presentation.mapping.letterbox, LETTERBOX_LEFT_RIGHT);
    // The smaller scale wins, 1080 / 480 = 2.25 against 1920 / 640 = 3. The picture is 640 * 2.25
    // = 1440 wide, which leaves (1920 - 1440) / 2 = 240 columns on each side.
    EXPECT_EQ(display_state.presentation.mapping.x1, 240);

    // The last reported size is still 1920x1080, so going back to a window leaves a size request
    // pending until the window answers.
    display_flags.fullscreen_request = FULLSCREEN_WINDOWED;
    plan = plan_presentation();
    EXPECT_TRUE(plan.draw);
    EXPECT_TRUE(plan.reshape_window);
    EXPECT_EQ(plan.reshape_width, 640);
    EXPECT_EQ(plan.reshape_height, 480);
    EXPECT_FALSE(plan.enter_full_screen);
    EXPECT_EQ(display_flags.fullscreen_state.load(), FULLSCREEN_WINDOWED);
    EXPECT_TRUE(display_state.presentation.window_size_request_pending);
}

TEST_F(Presentation, AWindowManagerThatRefusesTheSizeIsAskedOncePerSize)
{
    // A tiling window manager keeps the window at its tile and answers each request with a
    // configure notice of the same size, which brings no reshape.
    auto text_page = produce(640, 400);
    // The tile differs from the 640x400 frame in both directions, so the first plan asks for the
    // frame size once.
    window_reports(1276, 980);
    PresentPlan plan = plan_presentation();
    EXPECT_TRUE(plan.reshape_window);
    presentation_drawn(true);

    int asked = 0;
    for (int answer = 0; answer < 5; ++answer) {
        // Only the configure notice arrives, without a reshape. It must count as an answer, or the
        // request would stay pending and hold back full-screen requests.
        presentation_window_configured();
        EXPECT_FALSE(presentation_wanted()) << "a refusal is nothing new to draw";
        plan = plan_presentation();  // the toolkit's own redraw (the window uncovered)
        ASSERT_TRUE(plan.draw);
        // Any repeated request in the five rounds is counted, so one check after the loop covers
        // them all.
        asked += plan.reshape_window ? 1 : 0;
        presentation_drawn(true);
    }
    EXPECT_EQ(asked, 0) << "the size was asked for already";
    EXPECT_FALSE(display_state.presentation.window_size_request_pending);
    const ScreenMapping& mapping = display_state.presentation.mapping;
    EXPECT_EQ(mapping.x1, 0);
    EXPECT_EQ(mapping.y1, 0);
    EXPECT_EQ(mapping.x2, 639);
    EXPECT_EQ(mapping.y2, 399);
    EXPECT_FLOAT_EQ(mapping.scale_x, 1.0f) << "unscaled at the top-left corner";

    // A new frame size is asked for once, and so is the old one after the window manager
    // changed the tile.
    auto graphics_page = produce(640, 480);
    EXPECT_TRUE(plan_presentation().reshape_window);
    presentation_window_configured();
    presentation_drawn(true);
    EXPECT_FALSE(plan_presentation().reshape_window);
    presentation_drawn(true);
    // The tile changes from 980 to 490 rows. A new size from the window manager allows one more
    // request, although the frame is unchanged and its size was refused before.
    window_reports(1276, 490);
    EXPECT_TRUE(plan_presentation().reshape_window);
    presentation_window_configured();
    presentation_drawn(true);
    EXPECT_FALSE(plan_presentation().reshape_window);
    presentation_drawn(true);

    // Full screen goes ahead in the tile, and comes back to it.
    display_flags.fullscreen_request = FULLSCREEN_STRETCHED;
    EXPECT_TRUE(presentation_wanted());
    plan = plan_presentation();
    // The window is still 1276x490 and not the frame's size. Entering depends on no size request
    // being pending, not on the sizes being equal.
    EXPECT_TRUE(plan.enter_full_screen);
    presentation_drawn(true);
    window_reports(1280, 1024);
    plan_presentation();
    presentation_drawn(true);
    display_flags.fullscreen_request = FULLSCREEN_WINDOWED;
    plan = plan_presentation();
    EXPECT_TRUE(plan.reshape_window) << "leaving full screen asks for the frame size";
    presentation_drawn(true);
    // Leaving full screen asked for 640x480, and the answer is the old tile. Since the size
    // differs from the 1280x1024 of full screen, it arrives as a reshape followed by the configure
    // notice.
    window_reports(1276, 490);
    presentation_window_configured();
    EXPECT_EQ(display_flags.fullscreen_state.load(), FULLSCREEN_WINDOWED);
    EXPECT_TRUE(presentation_wanted()) << "the reshape back into the tile";
    plan = plan_presentation();
    EXPECT_TRUE(plan.reshape_window) << "the tile changed the size: asked once more";
    presentation_drawn(true);
    presentation_window_configured();
    EXPECT_FALSE(plan_presentation().reshape_window);
}

TEST_F(Presentation, NothingIsDrawnIntoADestroyedWindow)
{
    auto page = produce(640, 400);
    window_reports(640, 400);
    // A new frame and a reshape are both waiting to be drawn at this point, and the destruction
    // has to override them.
    presentation_window_destroyed();
    EXPECT_FALSE(presentation_wanted());
    EXPECT_FALSE(plan_presentation().draw);
}

TEST_F(Presentation, SwitchingBetweenFullScreenKindsNeedsNoToolkitCall)
{
    auto page = produce(640, 480);
    window_reports(640, 480);
    // Setting the state directly puts the window in full screen without a round of planning, so
    // the plan below sees nothing but a change from one kind to the other.
    display_flags.fullscreen_state = FULLSCREEN_STRETCHED;
    display_flags.fullscreen_request = FULLSCREEN_SQUARE;

    const PresentPlan plan = plan_presentation();

    EXPECT_FALSE(plan.enter_full_screen);
    EXPECT_FALSE(plan.reshape_window);
    EXPECT_EQ(display_flags.fullscreen_state.load(), FULLSCREEN_SQUARE);
}

// The page's window can leave full screen without the program asking (Escape), or never enter
// it (the browser refused): the flags then follow the window, and the picture is drawn anew.
TEST_F(Presentation, AWindowThatLeftFullScreenByItselfIsWindowedAgain)
{
    // The flags are put in place by hand for each row. was_full_screen also covers a request that
    // was never fulfilled, since both cases need the flags cleared and a redraw.
    struct Case {
        const char* name;
        FullscreenMode state;
        FullscreenMode request;
        int smooth;
        bool was_full_screen;  // or asked to be
    };
    // clang-format off
    const Case cases[] = {
        {"left stretched and smooth", FULLSCREEN_STRETCHED, FULLSCREEN_NO_REQUEST, 1, true},
        {"left square pixels",        FULLSCREEN_SQUARE,    FULLSCREEN_NO_REQUEST, 0, true},
        {"asked for, never entered",  FULLSCREEN_WINDOWED,  FULLSCREEN_STRETCHED,  0, true},
        {"windowed all along",        FULLSCREEN_WINDOWED,  FULLSCREEN_NO_REQUEST, 0, false},
    };
    // clang-format on
    const FullscreenMode first_step =
        next_fullscreen_step(FULLSCREEN_WINDOWED, FULLSCREEN_NO_REQUEST, 0).request;
    for (const Case& c : cases) {
        reset_runtime();
        auto page = produce(640, 480);
        window_reports(640, 480);
        plan_presentation();
        presentation_drawn(true);
        display_flags.fullscreen_state = c.state;
        display_flags.fullscreen_request = c.request;
        display_flags.fullscreen_smooth = c.smooth;
        // Cleared so that a 1 found afterwards can only come from the call below. The row that was
        // windowed all along must keep the 0.
        display_flags.force_frame = 0;

        presentation_full_screen_left();

        EXPECT_EQ(display_flags.fullscreen_state.load(), FULLSCREEN_WINDOWED) << c.name;
        EXPECT_EQ(display_flags.fullscreen_request.load(), FULLSCREEN_NO_REQUEST) << c.name;
        EXPECT_EQ(display_flags.fullscreen_smooth.load(), 0) << c.name;
        // Comparing with the step from a fresh windowed state catches a leftover in any of the
        // three flags that would make the key resume in the middle of the cycle.
        EXPECT_EQ(next_fullscreen_step(display_flags.fullscreen_state.load(),
                                       display_flags.fullscreen_request.load(),
                                       display_flags.fullscreen_smooth.load())
                      .request,
                  first_step)
            << c.name << ": the next Alt+Enter starts the cycle from the beginning";
        EXPECT_EQ(display_flags.force_frame.load(), c.was_full_screen ? 1 : 0) << c.name;
        EXPECT_EQ(presentation_wanted(), c.was_full_screen) << c.name;
        if (c.was_full_screen) {
            const PresentPlan plan = plan_presentation();
            EXPECT_EQ(plan.window, WindowUpdate::WHOLE) << c.name;
            // A request still standing would send the window straight back to full screen, which
            // matters for the row where entering was refused.
            EXPECT_FALSE(plan.enter_full_screen) << c.name;
        }
    }
}

}  // namespace
