#include "display_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class GraphicsFrame : public DisplayTest {};

TEST_F(GraphicsFrame, ConvertsEveryPixelThroughThePalette)
{
    auto page = make_indexed_page(640, 480, 13, 8);
    for (size_t i = 0; i < page->bytes.size(); ++i)
        page->bytes[i] = static_cast<uint8_t>(i * 7 + i / 640);

    attempt();

    const DisplayFrame& frame = newest_frame();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(frame_pixel(frame, x, y), page->palette[page->bytes[size_t(y) * 640 + x]])
                << "x=" << x << " y=" << y;
    EXPECT_EQ(display_flags.previous_frame_valid.load(), 1);
}

TEST_F(GraphicsFrame, UnchangedPageIsAbandonedButTheProducedOrderMoves)
{
    auto page = make_indexed_page(640, 480);
    attempt();
    ASSERT_EQ(display_state.last_produced_order.load(), 1u);

    attempt();

    EXPECT_EQ(display_state.last_produced_order.load(), 2u)
        << "the renderer must still see a new attempt";
    EXPECT_EQ(count_slots_in(FRAME_READY), 1);
    EXPECT_EQ(count_slots_in(FRAME_BUILDING), 0);
    EXPECT_EQ(newest_frame().order(), 1u);
    EXPECT_TRUE(simulated_platform.dialogs.empty());
}

TEST_F(GraphicsFrame, AnUnchangedPageKeepsTheNewestFrameItRecycled)
{
    // Given frame 3 ready while the presenter, switching from frame 1 to frame 2, still holds
    // both as shown: it claims the newer frame before it frees the older one.
    auto page = make_indexed_page(64, 8);
    attempt();
    ASSERT_TRUE(frame_ring_take_for_presentation().switched);
    page->bytes[1] = 1;
    attempt();
    const int second = frame_ring_newest_finished();
    FrameStatus ready = display_state.frame_ring[second].status.load();
    ASSERT_TRUE(display_state.frame_ring[second].status.compare_exchange_strong(
        ready, make_frame_status(FRAME_SHOWN, status_order(ready))));
    page->bytes[2] = 2;
    attempt();
    ASSERT_EQ(newest_frame().order(), 3u);

    // When the next attempt finds no free slot, recycles frame 3 and then sees nothing changed:
    attempt();

    // Then frame 3 is still there to be shown, and it shows the page as it is.
    ASSERT_EQ(count_slots_in(FRAME_READY), 1);
    const FrameChoice choice = frame_ring_take_for_presentation();
    ASSERT_TRUE(choice.switched);
    EXPECT_EQ(display_state.frame_ring[choice.slot].order(), 3u);
    EXPECT_EQ(frame_pixel(display_state.frame_ring[choice.slot], 2, 0), page->palette[2]);
    EXPECT_EQ(display_state.last_produced_order.load(), 4u) << "the abandoned attempt still counts";
}

TEST_F(GraphicsFrame, PixelOrPaletteChangeBuildsANewFrame)
{
    struct Case {
        const char* name;
        void (*change)(TestPage&);
        uint32_t expected_first_pixel;
    };
    const Case cases[] = {
        {"one pixel", [](TestPage& p) { p.bytes[0] = 5; }, 0xFF000000u | 5 * 0x010203u},
        {"palette only", [](TestPage& p) { p.palette[0] = 0xFF123456u; }, 0xFF123456u},
        {"last compared palette entry",
         [](TestPage& p) {
             p.palette[15] = 1;
             p.bytes[0] = 15;
         },
         1},
    };
    for (const Case& c : cases) {
        reset_display_state();
        auto page = make_indexed_page(640, 480);
        attempt();
        c.change(*page);

        attempt();

        EXPECT_EQ(newest_frame().order(), 2u) << c.name;
        EXPECT_EQ(frame_pixel(newest_frame(), 0, 0), c.expected_first_pixel) << c.name;
    }
}

TEST_F(GraphicsFrame, PaletteEntriesBeyondTheModesColoursAreNotCompared)
{
    auto page = make_indexed_page(640, 480);  // 4 bits: 16 entries
    attempt();
    page->palette[16] = 0xFFABCDEFu;

    attempt();

    EXPECT_EQ(newest_frame().order(), 1u);
}

TEST_F(GraphicsFrame, FirstAttemptAfterScreenMode12BuildsAWholeFrame)
{
    // Given a mode-12 frame, then a text frame: the pixel copy still holds the first page.
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    attempt();
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    attempt();
    ASSERT_FALSE(error_pending());
    ASSERT_EQ(newest_frame().height, 400);

    // When mode 12 comes back with the very same bytes and palette,
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    attempt();

    // then the attempt still builds a whole new frame.
    const DisplayFrame& frame = newest_frame();
    EXPECT_EQ(frame.order(), 3u);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    const uint32_t black = current_pages.display_image.load()->palette[0];
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(frame_pixel(frame, x, y), black) << "x=" << x << " y=" << y;
}

TEST_F(GraphicsFrame, ControlFlagsDecideWhetherAnAttemptBuilds)
{
    struct Case {
        const char* name;
        void (*set_up)();
        bool page_changed;
        bool expect_new_frame;
        bool expect_order_moves;
    };
    // clang-format off
    const Case cases[] = {
        {"force_frame rebuilds an unchanged page", [] { display_flags.force_frame = 1; }, false, true, true},
        {"software layer off skips a changed page", [] { display_state.software_layer = 0; }, true, false, true},
        {"hidden screen does nothing",            [] { display_state.screen_hidden = 1; }, true, false, false},
        {"a held display_lock takes no slot",     [] { display_flags.display_lock = DisplayLock::GRANTED; }, true, false, false},
        {"previous frame invalid rebuilds",       [] { display_flags.previous_frame_valid = 0; }, false, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        reset_runtime();
        auto page = make_indexed_page(64, 48);
        attempt();
        ASSERT_EQ(newest_frame().order(), 1u) << c.name;
        if (c.page_changed) page->bytes[100] = 9;
        c.set_up();
        const uint64_t attempts_before = display_state.frame_attempts_done.load();

        attempt();

        EXPECT_EQ(newest_frame().order() == 2u, c.expect_new_frame) << c.name;
        EXPECT_EQ(display_state.last_produced_order.load() == 2u, c.expect_order_moves) << c.name;
        EXPECT_EQ(display_state.frame_attempts_done.load(), attempts_before + 1) << c.name;
        if (c.expect_new_frame) {
            EXPECT_EQ(display_flags.force_frame.load(), 0) << c.name;
        }
    }
}

TEST_F(GraphicsFrame, GrantsTheDisplayLockAndFinishesSwitchingAutoDisplayOff)
{
    auto page = make_indexed_page(64, 48);
    display_flags.display_lock = DisplayLock::REQUESTED;
    display_flags.auto_display = AutoDisplay::SWITCHING_OFF;

    attempt();

    EXPECT_EQ(display_flags.display_lock.load(), DisplayLock::GRANTED)
        << "granted at the start of the attempt";
    EXPECT_EQ(count_slots_in(FRAME_FREE), FRAME_RING_SIZE) << "no slot while the lock is held";
    EXPECT_EQ(display_flags.auto_display.load(), AutoDisplay::OFF);

    // The ProgramThread asks again while an attempt runs: the grant at the end answers it.
    display_flags.display_lock = DisplayLock::FREE;
    attempt();
    EXPECT_EQ(newest_frame().order(), 1u);
}

TEST_F(GraphicsFrame, NoSlotAvailableShowsTheAlertAndTouchesNothing)
{
    auto page = make_indexed_page(64, 48);
    display_state.frame_ring[0].status = make_frame_status(FRAME_SHOWN, 1);
    display_state.frame_ring[1].status = make_frame_status(FRAME_BUILDING, 2);
    display_state.frame_ring[2].status = make_frame_status(FRAME_SHOWN, 3);
    display_state.next_frame_order = 4;

    attempt();

    ASSERT_EQ(simulated_platform.dialogs.size(), 1u);
    EXPECT_EQ(simulated_platform.dialogs[0].text,
              "Software frame buffer: Failed to find available frame");
    EXPECT_EQ(simulated_platform.dialogs[0].caption, "Alert");
    EXPECT_EQ(display_state.next_frame_order.load(), 4u);
    EXPECT_EQ(display_state.last_produced_order.load(), 0u);
}

TEST_F(GraphicsFrame, Mode10FlashesPaletteEntriesZeroToThreeEvery512MsInTheFrameOnly)
{
    auto page = make_indexed_page(64, 48, 10, 2);
    for (int i = 0; i < 4; ++i)
        page->palette[4 + i] = static_cast<uint32_t>(2 * i + 1);  // 1, 3, 5, 7
    page->bytes[0] = 0;
    page->bytes[1] = 3;
    const std::vector<uint32_t> written = page->palette;

    simulated_platform.now_ms = 1024;  // bit 9 clear: phase 0
    attempt();
    EXPECT_EQ(frame_pixel(newest_frame(), 0, 0), MODE10_COLOURS[0][1]);
    EXPECT_EQ(frame_pixel(newest_frame(), 1, 0), MODE10_COLOURS[0][7]);

    simulated_platform.now_ms = 1024 + 512;  // phase 1
    attempt();
    EXPECT_EQ(newest_frame().order(), 2u) << "the phase change alone builds a frame";
    EXPECT_EQ(frame_pixel(newest_frame(), 0, 0), MODE10_COLOURS[1][1]);
    EXPECT_EQ(frame_pixel(newest_frame(), 1, 0), MODE10_COLOURS[1][7]);

    // The page's palette is the screen layer's, which set_color writes meanwhile from the
    // ProgramThread: frame production only reads it.
    EXPECT_EQ(page->palette, written);
}

TEST_F(GraphicsFrame, TrueColourPagesAreCopiedAndUnchangedOnesAbandoned)
{
    TestPage page;
    page.image.width = 32;
    page.image.height = 8;
    page.image.mode = MODE_32BIT;
    page.image.bits_per_pixel = 32;
    page.image.bytes_per_pixel = 4;
    page.bytes.resize(32 * 8 * 4);
    for (size_t i = 0; i < page.bytes.size(); ++i)
        page.bytes[i] = static_cast<uint8_t>(i);
    page.attach();

    attempt();
    ASSERT_EQ(newest_frame().width, 32);
    EXPECT_EQ(std::memcmp(newest_frame().pixels.get(), page.bytes.data(), page.bytes.size()), 0);

    attempt();
    EXPECT_EQ(newest_frame().order(), 1u);
    EXPECT_EQ(display_state.last_produced_order.load(), 2u);

    page.bytes[4 * 40] ^= 0xFF;
    attempt();
    EXPECT_EQ(newest_frame().order(), 3u);
    EXPECT_EQ(std::memcmp(newest_frame().pixels.get(), page.bytes.data(), page.bytes.size()), 0);
}

// A second without a new picture: the screen waits for a key, and the slots that are not shown
// give their memory back. The next picture in such a slot must still be exact, though it is
// built from the changes since the picture the slot held.
TEST_F(GraphicsFrame, AnIdleScreenGivesBackTheSlotsNotShownAndLaterFramesStayExact)
{
    struct Case {
        const char* name;
        std::unique_ptr<TestPage> (*make)();
        size_t changed_byte;  // a pixel, or a cell's character
    };
    const Case cases[] = {
        {"indexed", [] { return make_indexed_page(64, 8); }, 5},
        {"32-bit",
         [] {
             auto page = std::make_unique<TestPage>();
             page->image.width = 16;
             page->image.height = 4;
             page->image.mode = MODE_32BIT;
             page->image.bits_per_pixel = 32;
             page->image.bytes_per_pixel = 4;
             page->bytes.assign(16 * 4 * 4, 0x40);
             page->attach();
             return page;
         },
         9},
    };
    // (A text page makes a frame at every blink of its attributes and cursor: never idle.)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_display_state();
        auto page = c.make();
        const auto change = [&] { page->bytes[c.changed_byte] ^= 0x21; };
        // Frame 1 shown; frames 2 and 3 made; showing 3 frees the slots of 1 and 2.
        attempt();
        ASSERT_TRUE(frame_ring_take_for_presentation().switched);
        change();
        attempt();
        change();
        attempt();
        ASSERT_TRUE(frame_ring_take_for_presentation().switched);
        for (const DisplayFrame& frame : display_state.frame_ring)
            ASSERT_TRUE(frame.pixels) << "every slot should hold a picture's memory by now";

        // Attempts a frame period apart; a change within the second starts the wait again.
        const auto attempts = [](int count) {
            for (int i = 0; i < count; ++i) {
                simulated_platform.now_ms += 32;
                attempt();
            }
        };
        const int releases = simulated_platform.memory_releases.load();
        attempts(20);
        change();
        attempt();
        const FrameChoice changed = frame_ring_take_for_presentation();
        ASSERT_TRUE(changed.switched);
        const DisplayFrame& before = display_state.frame_ring[changed.slot];
        const std::vector<uint32_t> picture(
            before.pixels.get(), before.pixels.get() + size_t(before.width) * before.height);
        change();
        attempt();
        const FrameChoice newest = frame_ring_take_for_presentation();
        ASSERT_TRUE(newest.switched);
        attempts(31);
        EXPECT_EQ(simulated_platform.memory_releases.load(), releases)
            << "not idle for long enough: 992 ms";

        attempts(1);
        EXPECT_EQ(simulated_platform.memory_releases.load(), releases + FRAME_RING_SIZE - 1)
            << "every slot but the shown one";
        attempts(40);
        EXPECT_EQ(simulated_platform.memory_releases.load(), releases + FRAME_RING_SIZE - 1)
            << "once per idle spell";
        EXPECT_EQ(display_state.frame_ring[newest.slot].state(), FRAME_SHOWN);
        EXPECT_NE(frame_pixel(display_state.frame_ring[newest.slot], 0, 0), 0xA5A5A5A5u)
            << "the shown picture keeps its memory";

        // Back to the picture before the last: the new frame, built in a slot whose memory was
        // given back, equals that picture pixel for pixel.
        change();
        attempt();
        const DisplayFrame& rebuilt = newest_frame();
        ASSERT_NE(rebuilt.order(), display_state.frame_ring[newest.slot].order());
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), rebuilt.pixels.get()));
    }
}

}  // namespace
