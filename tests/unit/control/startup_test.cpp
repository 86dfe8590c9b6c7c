// Start-up up to the threads, on the simulated platform.
#include "runtime/base/clock.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/control/startup.h"
#include "runtime/display/produce_frame.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

TEST(StartUp, EntersTheExecutablesFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        // executable path, folder made current
        {"/opt/trajectory/bin/trajectory", "/opt/trajectory/bin"},
        {"C:\\demo\\trajectory.exe", "C:\\demo"},
        {"C:trajectory.exe", "C:"},    // a drive colon stays part of the folder
        {"trajectory", "trajectory"},  // no separator: the path is used whole
    };
    for (const auto& [path, folder] : cases) {
        reset_simulated_platform();
        simulated_platform.executable_path = path;
        prepare_runtime();
        ASSERT_EQ(simulated_platform.directories.size(), 1u) << path;
        EXPECT_EQ(simulated_platform.directories[0], folder) << path;
    }
}

TEST(StartUp, MakesTheUntouchedTextScreenAndReadsTheLockKeys)
{
    simulated_platform.lock_keys = {true, true, true};  // caps, num, scroll
    simulated_platform.wall_clock_ms = (3600 * 24 * 10 + 3600 * 13 + 60 * 5 + 7) * 1000 + 250;
    prepare_runtime();

    EXPECT_EQ(page_count(), 8);
    EXPECT_EQ(current_pages.initial_screen_flag, 1);
    ASSERT_NE(current_pages.write_image, nullptr);
    EXPECT_EQ(current_pages.write_image->width, 80);
    EXPECT_EQ(current_pages.write_image->height, 25);
    EXPECT_EQ(current_pages.write_image->pixels[0], 0x20);
    EXPECT_EQ(current_pages.write_image->pixels[1], 0x07);
    EXPECT_EQ(control_flags.display_loop_started.load(), 0) << "threads start later";

    EXPECT_TRUE(key_down_table_contains(100301));  // Caps Lock
    EXPECT_TRUE(key_down_table_contains(100300));  // Num Lock
    EXPECT_TRUE(key_down_table_contains(200011));  // Scroll Lock on
    EXPECT_TRUE(read_key_text().empty()) << "the key buffer starts empty";

    // Aligned to the next whole second: 13:05:08 on the simulated wall clock.
    EXPECT_EQ(clock_state.time_of_day_base_ms.load(), (13 * 3600 + 5 * 60 + 8) * 1000);
    EXPECT_EQ(clock_state.base_ms.load(), simulated_platform.now_ms.load());
    // The time of day runs on from there with the millisecond clock, wrapping at midnight.
    simulated_platform.now_ms += 1500;
    EXPECT_EQ(time_of_day_ms(), (13 * 3600 + 5 * 60 + 9) * 1000 + 500);
    simulated_platform.now_ms += 11 * 3600 * 1000;
    EXPECT_EQ(time_of_day_ms(), (5 * 60 + 9) * 1000 + 500);
}

TEST(StartUp, MakesItsBuiltInPicturesWithoutTheBlendTables)
{
    // 16.8 MB that only a blending write needs; the built-in pictures are plain stores.
    release_blend_tables();
    prepare_runtime();
    EXPECT_FALSE(blend_tables_built());
}

TEST(StartUp, RecordsTheModifiersHeldWhenItStarts)
{
    simulated_platform.held_keys[platform::TrackedKey::LEFT_CTRL] = true;
    simulated_platform.held_keys[platform::TrackedKey::RIGHT_ALT] = true;
    prepare_runtime();
    EXPECT_TRUE(key_down_table_contains(100306));   // left Ctrl
    EXPECT_TRUE(key_down_table_contains(100307));   // right Alt
    EXPECT_FALSE(key_down_table_contains(100304));  // left Shift, not held
    EXPECT_TRUE(read_key_text().empty()) << "modifiers store nothing";
    // Ctrl held from the start makes Scroll Lock a Break.
    process_key_down(100302);
    EXPECT_EQ(control_flags.stop_requested.load(), 1);
}

// The script's first statement: what it sees of the display loop, then its mode change, which
// must finish through the hand-over although the MainLoopThread starts after this thread.
void first_statement_then_report()
{
    const int seen = control_flags.display_loop_started.load();
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    const bool handed_back = display_flags.display_lock.load() == DisplayLock::FREE;
    // A frame finished after the change was made from the new page.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (display_flags.previous_frame_valid.load() == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::fprintf(stderr, "display_loop_started=%d lock_back=%d new_page_shown=%d\n", seen,
                 handed_back ? 1 : 0, display_flags.previous_frame_valid.load());
    std::_Exit(0);
}

TEST(StartUpDeathTest, TheProgramThreadStartsWithTheDisplayLoopAnnounced)
{
    // Real threads that never end: they run in a child process of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare_runtime();
            start_program_threads(first_statement_then_report);
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        },
        ::testing::ExitedWithCode(0), "display_loop_started=1 lock_back=1 new_page_shown=1");
}

}  // namespace
