// What changed from frame to frame: the area frame production finds, converts and hands on,
// and the pictures built from it, in the slots, in a texture and in a window that take only the
// changed areas, staying equal to the page.
#include "display_fixture.h"

#include "runtime/display/detail/page_frames.h"

#include <random>
#include <string>
#include <vector>

namespace {

class FrameChanges : public DisplayTest {
  protected:
    // The frame the page gives when converted whole: what every picture must equal.
    static std::vector<uint32_t> converted(const TestPage& page)
    {
        std::vector<uint32_t> picture(page.bytes.size());
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = page.palette[page.bytes[i]];
        return picture;
    }

    static bool equals_page(const DisplayFrame& frame, const TestPage& page)
    {
        const std::vector<uint32_t> expected = converted(page);
        return frame.width == page.image.width && frame.height == page.image.height &&
               std::equal(expected.begin(), expected.end(), frame.pixels.get());
    }

    // Frame 1 made and taken by the presenter, as the window shows it.
    static void first_frame_shown()
    {
        DisplayTest::attempt();
        ASSERT_TRUE(frame_ring_take_for_presentation().switched);
    }
};

TEST(ChangedArea, FoundBetweenTwoPictures)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed;  // x, y of each changed byte
        FrameArea expected;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",                     {},                         {}},
        {"one byte",                    {{5, 3}},                   {5, 3, 5, 3}},
        {"the first and the last byte", {{0, 0}, {39, 9}},          {0, 0, 39, 9}},
        {"two rows apart",              {{20, 2}, {9, 7}},          {9, 2, 20, 7}},
        {"a whole row",                 {{0, 4}, {17, 4}, {39, 4}}, {0, 4, 39, 4}},
        {"inside one eight-byte word",  {{10, 5}, {13, 5}},         {10, 5, 13, 5}},
    };
    // clang-format on
    constexpr int width = 40;
    constexpr int height = 10;
    for (const Case& c : cases) {
        std::vector<uint8_t> before(width * height, 7);
        std::vector<uint8_t> after = before;
        for (const auto& [x, y] : c.changed)
            after[size_t(y) * width + size_t(x)] ^= 0x5A;
        EXPECT_EQ(find_changed_area(before.data(), after.data(), width, height), c.expected)
            << c.name;
    }
}

TEST(ChangedArea, LookedForOnlyInTheRowsGiven)
{
    constexpr int width = 40;
    constexpr int height = 10;
    std::vector<uint8_t> before(width * height, 7);
    std::vector<uint8_t> after = before;
    after[2 * width + 3] = 1;
    after[8 * width + 30] = 1;
    EXPECT_EQ(find_changed_area(before.data(), after.data(), width, height, 0, 4),
              (FrameArea{3, 2, 3, 2}));
    EXPECT_EQ(find_changed_area(before.data(), after.data(), width, height, 5, 9),
              (FrameArea{30, 8, 30, 8}));
    EXPECT_TRUE(find_changed_area(before.data(), after.data(), width, height, 3, 7).empty());
    EXPECT_EQ(find_changed_area(before.data(), after.data(), width, height, 6, 4000000000u),
              (FrameArea{30, 8, 30, 8}))
        << "rows past the picture are not there to look at";
}

TEST(ChangedArea, HistoryUnitesTheChangesSinceAFrameUntilItForgetsThem)
{
    ChangeHistory history;
    record_change(history, 2, {1, 1, 1, 1});
    record_change(history, 4, {8, 2, 9, 3});  // frame 3 was abandoned: nothing changed
    record_change(history, 5, {});            // a text frame that drew nothing
    FrameArea area;
    ASSERT_TRUE(changes_since(history, 1, &area));
    EXPECT_EQ(area, (FrameArea{1, 1, 9, 3}));
    ASSERT_TRUE(changes_since(history, 3, &area));
    EXPECT_EQ(area, (FrameArea{8, 2, 9, 3}));
    ASSERT_TRUE(changes_since(history, 5, &area));
    EXPECT_TRUE(area.empty()) << "nothing changed after the newest frame";

    for (FrameOrder order = 6; order < 6 + CHANGE_HISTORY_SIZE; ++order)
        record_change(history, order, {0, 0, 0, 0});
    EXPECT_FALSE(changes_since(history, 4, &area)) << "frame 5's change has dropped out";
    EXPECT_TRUE(changes_since(history, 5, &area));
}

TEST_F(FrameChanges, EachFrameCarriesWhatChangedSinceTheFrameShown)
{
    struct Case {
        const char* name;
        void (*change)(TestPage&);
        FrameArea expected;  // on a 640 x 480 page, since frame 1 (the frame shown)
        FrameOrder expected_order;
    };
    const FrameArea whole = whole_frame(640, 480);
    // clang-format off
    const Case cases[] = {
        {"one pixel", [](TestPage& p) { p.bytes[200 * 640 + 100] = 15; }, {100, 200, 100, 200}, 2},
        {"one text row",
         [](TestPage& p) {
             // An 8 x 16 cell row from column 2 to 79: the second text row of mode 12.
             for (int y = 16; y < 32; ++y)
                 for (int x = 8; x < 640; x += 3)
                     p.bytes[size_t(y) * 640 + size_t(x)] = 15;
         },
         {8, 16, 638, 31}, 2},
        {"a palette change", [](TestPage& p) { p.palette[3] = 0xFF102030; }, whole, 2},
        {"a mode change (the page replaced)",
         [](TestPage&) { display_flags.previous_frame_valid = 0; }, whole, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        reset_display_state();
        display_flags.previous_frame_valid = 0;
        auto page = make_indexed_page(640, 480);
        first_frame_shown();
        c.change(*page);

        attempt();

        const DisplayFrame& frame = newest_frame();
        EXPECT_EQ(frame.order(), c.expected_order) << c.name;
        EXPECT_EQ(frame.changed, c.expected) << c.name;
        EXPECT_EQ(frame.changed_since, 1u) << c.name;
        EXPECT_TRUE(equals_page(frame, *page)) << c.name;
    }
}

TEST_F(FrameChanges, FramesSkippedByThePresenterUniteInTheNextOne)
{
    // Given frame 1 shown, the marker moves three times and the presenter takes none of the
    // frames in between.
    auto page = make_indexed_page(640, 480);
    first_frame_shown();
    const std::pair<int, int> steps[] = {{50, 400}, {58, 392}, {66, 385}};
    for (const auto& [x, y] : steps) {
        page->bytes[size_t(y) * 640 + size_t(x)] = 12;
        attempt();
    }

    // Then the newest frame says what changed since frame 1: all three.
    const DisplayFrame& frame = newest_frame();
    EXPECT_EQ(frame.changed, (FrameArea{50, 385, 66, 400}));
    EXPECT_EQ(frame.changed_since, 1u);
    EXPECT_TRUE(equals_page(frame, *page));

    // And another size starts over with the whole picture.
    auto larger = make_indexed_page(800, 600);
    attempt();
    EXPECT_EQ(newest_frame().changed, whole_frame(800, 600));
    EXPECT_TRUE(equals_page(newest_frame(), *larger));
}

// What present_frame does with a plan, on pictures held in memory: the texture takes the planned
// area or all of the frame; the window takes the planned area of the texture, or all of it
// (nothing of the frame without the software screen, nothing shown while paused).
struct PresenterModel {
    std::vector<uint32_t> texture;
    std::vector<uint32_t> window;
    int areas_drawn = 0;

    void present(int width)
    {
        const PresentPlan plan = plan_presentation();
        ASSERT_TRUE(plan.draw);
        const DisplayFrame& frame = display_state.frame_ring[plan.slot];
        const uint32_t* pixels = frame.pixels.get();
        const auto index = [width](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
        const bool layer_on = display_state.software_layer.load() == 1;
        if (layer_on) {
            if (plan.texture == TextureUpdate::WHOLE) {
                texture.assign(pixels, pixels + texture.size());
            } else if (plan.texture == TextureUpdate::AREA) {
                const FrameArea& a = plan.texture_area;
                for (int y = a.y1; y <= a.y2; ++y)
                    for (int x = a.x1; x <= a.x2; ++x)
                        texture[index(x, y)] = pixels[index(x, y)];
            }
            presentation_texture_filled(frame.order());
            ASSERT_TRUE(std::equal(texture.begin(), texture.end(), pixels)) << "the texture";
        }
        const bool paused = is_paused();
        if (plan.window == WindowUpdate::AREA) {
            ++areas_drawn;
            const WindowRectangle& a = plan.window_area;
            for (int y = a.y1; y <= a.y2; ++y)
                for (int x = a.x1; x <= a.x2; ++x)
                    window[index(x, y)] = texture[index(x, y)];
        } else if (plan.window == WindowUpdate::WHOLE && !paused) {
            if (layer_on)
                window = texture;
            else
                std::fill(window.begin(), window.end(), 0xFF000000);
        }
        presentation_drawn(!paused);
        if (layer_on && !paused) {
            ASSERT_TRUE(std::equal(window.begin(), window.end(), pixels)) << "the window";
        }
    }
};

// A marker and its trail, a text row now and then, palette and mode changes, frames the
// presenter takes or skips, idle slots emptied, the window uncovered or resized, pauses, a
// drawing without the software screen: after every attempt each finished frame equals the
// page, and a texture and a window that take only the planned areas equal the frame shown.
TEST_F(FrameChanges, PicturesBuiltFromChangedAreasStayEqualToThePage)
{
    constexpr int width = 96;
    constexpr int height = 64;
    std::mt19937 random(21);
    const auto pick = [&](int below) {
        return static_cast<int>(random() % static_cast<unsigned>(below));
    };
    auto page = make_indexed_page(width, height);
    presentation_can_show_areas(true);
    presentation_window_resized(width, height);
    PresenterModel presenter;
    presenter.texture.assign(size_t(width) * height, 0xDEADBEEF);
    presenter.window.assign(size_t(width) * height, 0xDEADBEEF);
    int marker_x = 10;
    int marker_y = 30;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int what = pick(100);
        if (what < 60) {  // the marker moves and leaves a trail point
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    page->bytes[size_t(marker_y + dy) * width + size_t(marker_x + dx)] = 0;
            page->bytes[size_t(marker_y) * width + size_t(marker_x)] = 15;
            marker_x = 1 + pick(width - 2);
            marker_y = 1 + pick(height - 2);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    page->bytes[size_t(marker_y + dy) * width + size_t(marker_x + dx)] = 12;
        } else if (what < 65) {  // a text row
            const int row = pick(height / 16) * 16;
            for (int y = row; y < row + 16; ++y)
                for (int x = 0; x < width; ++x)
                    page->bytes[size_t(y) * width + size_t(x)] = static_cast<uint8_t>(pick(16));
        } else if (what < 67) {
            page->palette[static_cast<size_t>(pick(16))] =
                0xFF000000u | static_cast<uint32_t>(random());
        } else if (what < 68) {
            display_flags.previous_frame_valid = 0;  // the page replaced
        } else if (what < 70) {
            simulated_platform.now_ms += SLOT_RELEASE_AFTER_MS;  // idle: free slots emptied
        } else if (what < 72) {
            // Uncovered, or resized and back: what the window showed is lost.
            std::fill(presenter.window.begin(), presenter.window.end(), 0x12345678);
            if (pick(2) == 0)
                presentation_window_exposed();
            else
                presentation_window_resized(width, height);
        }
        // (otherwise nothing changes)
        simulated_platform.now_ms += 32;
        attempt();
        const int newest = frame_ring_newest_finished();
        ASSERT_NE(newest, -1);
        ASSERT_TRUE(equals_page(display_state.frame_ring[newest], *page));
        for (const DisplayFrame& frame : display_state.frame_ring) {
            const int state = frame.state();
            if ((state == FRAME_READY || state == FRAME_SHOWN) && frame.pixels_order != 0) {
                ASSERT_EQ(frame.pixels_order, frame.order());
            }
        }

        const int presenter_does = pick(100);
        if (presenter_does < 30) continue;  // late: frames are skipped
        if (presenter_does < 33) control_flags.paused = 1;
        if (presenter_does >= 33 && presenter_does < 35) display_state.software_layer = 0;
        presenter.present(width);
        ASSERT_FALSE(HasFatalFailure());
        control_flags.paused = 0;
        display_state.software_layer = 1;
    }
    EXPECT_GT(presenter.areas_drawn, 1000) << "most drawings should have been of areas";
}

}  // namespace
