// end_program on a mode-12 page: the prompt on the bottom row, old keys discarded, lone
// modifiers ignored, and only a fresh key ending the program.
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/reset.h"
#include "runtime/control/program_end.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"
#include "runtime/text/print.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Parked {};

class ProgramEnd : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_runtime();
        prepare_glyph_tables();
        set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    }

    // Runs end_program; on each 100 ms poll the next entry of polls is pressed (0: nothing).
    // Returns how many polls it took to end.
    int run_until_parked(const std::vector<KeyCode>& polls)
    {
        int poll = 0;
        simulated_platform.on_sleep = [&](int64_t ms) {
            if (thread_reported(ThreadReport::PROGRAM_THREAD)) throw Parked{};
            if (ms != 100) return;
            if (poll < static_cast<int>(polls.size()) && polls[poll] != 0)
                process_key_down(polls[poll]);
            ++poll;
        };
        EXPECT_THROW(end_program(), Parked);
        simulated_platform.on_sleep = nullptr;
        return poll;
    }
};

TEST_F(ProgramEnd, ShowsThePromptOnACleanedBottomRow)
{
    // Something on the bottom row before: it must be blank afterwards but for the prompt.
    std::fill(current_pages.write_image->pixels + 463 * 640,
              current_pages.write_image->pixels + 480 * 640, uint8_t{9});
    display_flags.auto_display = AutoDisplay::OFF;
    run_until_parked({'x'});
    EXPECT_EQ(display_flags.auto_display.load(), AutoDisplay::ON);
    EXPECT_EQ(control_flags.stop_requested.load(), 1);
    const uint8_t* page = current_pages.write_image->pixels;
    // "P" in white at column 1, nothing after column 25.
    const uint8_t* glyph = glyph_pixels(16, 'P');
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(page[(464 + y) * 640 + x], glyph[y * 8 + x] ? 15 : 0);
    for (int y = 464; y < 480; ++y)
        for (int x = 25 * 8; x < 640; ++x)
            ASSERT_EQ(page[y * 640 + x], 0) << x << "," << y;
    // The row above the prompt's row is untouched.
    EXPECT_EQ(page[463 * 640 + 300], 9);
}

TEST_F(ProgramEnd, OnlyAFreshKeyEndsTheProgram)
{
    struct Case {
        const char* name;
        std::vector<KeyCode> typed_before;
        std::vector<KeyCode> polls;
        int polls_to_end;
    };
    const Case cases[] = {
        {"a key at the first poll", {}, {'a'}, 1},
        {"keys typed earlier are discarded", {'q', 'r', 13}, {0, 0, 'a'}, 3},
        {"lone Shift, Ctrl and Alt store nothing", {}, {100304, 100306, 100308, 0, 'a'}, 5},
        {"an extended key counts", {}, {0, 0x4800}, 2},
    };
    for (const Case& c : cases) {
        reset_keyboard();
        control_flags.threads_ended = 0;
        control_flags.stop_requested = 0;
        for (KeyCode key : c.typed_before)
            process_key_down(key);
        for (KeyCode key : {100304, 100306, 100308})
            process_key_up(key);
        EXPECT_EQ(run_until_parked(c.polls), c.polls_to_end) << c.name;
        EXPECT_EQ(control_flags.stop_requested.load(), 1) << c.name;
    }
}

TEST_F(ProgramEnd, ParksWithoutAKeyWhenTheExitBegins)
{
    simulated_platform.on_sleep = [](int64_t ms) {
        if (thread_reported(ThreadReport::PROGRAM_THREAD)) throw Parked{};
        if (ms == 100) control_flags.exit_requested = 1;
    };
    EXPECT_THROW(end_program(), Parked);
    EXPECT_EQ(control_flags.stop_requested.load(), 0);
}

}  // namespace
