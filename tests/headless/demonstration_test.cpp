// The whole demonstration on the simulated platform: keys are fed into the key buffer when the
// script waits for them, every sleep advances the simulated clock, and the pages are read directly.
// A run takes well under a second, so the checks can follow it statement by statement.
#include "../support/page_digest.h"
#include "../support/page_text.h"
#include "app/script.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/control/startup.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Finished {};  // thrown from the simulated sleep once the program thread has parked

using Page = std::vector<uint8_t>;

Page copy_of_page()
{
    const Image* page = current_pages.display_image.load();
    return Page(page->pixels, page->pixels + page->width * page->height);
}

// Reads one text row of a mode-12 page back into code page 437 by matching every 8 x 16 cell
// against the glyph table (ink = any non-zero pixel). Cells that match no glyph read as '?';
// blank cells read as ' '.
std::string read_row(const Page& page, int row, int first_column, int count)
{
    return read_text_row(page.data(), 640, row, first_column, count);
}

struct RunRecord {
    std::vector<int> steps_per_flight;
    int current_line = 0;
    int steps = 0;
    bool reply_typed = false;
    bool prompt_answered = false;
    Page title_page;
    Page before_last_flight;
    Page after_last_flight;
    std::vector<std::string> announcements;
    std::string prompt_row;
    Page final_page;
    bool stopped = false;  // stop_requested when the program thread parked
};
RunRecord* run = nullptr;

void on_statement(int source_line)
{
    run->current_line = source_line;
    switch (source_line) {
    case STATEMENT_CLEAR_FOR_FLIGHTS:
        if (run->title_page.empty()) run->title_page = copy_of_page();
        break;
    case STATEMENT_NEXT_STEP:
        ++run->steps;
        // A key typed during the animation: the final prompt must not take it.
        if (run->steps_per_flight.size() == 2 && run->steps == 1) process_key_down('q');
        break;
    case STATEMENT_NEXT_ANGLE:
        if (run->steps_per_flight.size() == 17) run->before_last_flight = copy_of_page();
        break;
    case STATEMENT_FLIGHT_OVER:
        run->steps_per_flight.push_back(run->steps);
        run->steps = 0;
        if (run->steps_per_flight.size() == 18) run->after_last_flight = copy_of_page();
        break;
    case STATEMENT_ANGLE_PRINTED:
        run->announcements.push_back(read_row(copy_of_page(), 4, 20, 34));
        break;
    default:
        break;
    }
}

void on_sleep(int64_t ms)
{
    if (thread_reported(ThreadReport::PROGRAM_THREAD)) {
        run->final_page = copy_of_page();
        run->stopped = control_flags.stop_requested != 0;
        throw Finished{};
    }
    if (run->current_line == STATEMENT_READ_REPLY && !run->reply_typed) {
        for (KeyCode key : {KeyCode{'a'}, KeyCode{'b'}, KeyCode{'c'}, KeyCode{13}})
            process_key_down(key);
        run->reply_typed = true;
    }
    if (run->current_line == STATEMENT_PROGRAM_END && ms == 100 && !run->prompt_answered) {
        run->prompt_row = read_row(copy_of_page(), 30, 1, 80);
        process_key_down('z');
        run->prompt_answered = true;
    }
}

class Demonstration : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        reset_simulated_platform();
        prepare_runtime();  // resets the whole runtime first
        static RunRecord the_run;
        run = &the_run;
        script_statement_hook = on_statement;
        simulated_platform.on_sleep = on_sleep;
        try {
            run_trajectory_script();
        } catch (const Finished&) {
        }
        script_statement_hook = nullptr;
        simulated_platform.on_sleep = nullptr;
        write_final_page_if_asked();
    }

    // The window tests compare the real program's last picture with this run's: they ask for
    // the final page, converted through the palette, as raw RGB bytes.
    static void write_final_page_if_asked()
    {
        const char* path = std::getenv("TRAJECTORY_FINAL_PAGE");
        if (path == nullptr || run->final_page.empty()) return;
        const uint32_t* palette = current_pages.display_image.load()->palette;
        std::string rgb;
        for (uint8_t pixel : run->final_page) {
            rgb += static_cast<char>(palette[pixel] >> 16);
            rgb += static_cast<char>(palette[pixel] >> 8);
            rgb += static_cast<char>(palette[pixel]);
        }
        std::ofstream(path, std::ios::binary) << rgb;
    }
};

TEST_F(Demonstration, EveryFlightTakesItsNumberOfSteps)
{
    const std::vector<int> expected = {308,  614,  914,  1208, 1493, 1766, 2026, 2270, 2497,
                                       2705, 2893, 3058, 3200, 3318, 3411, 3477, 3518, 3531};
    EXPECT_EQ(run->steps_per_flight, expected);
}

TEST_F(Demonstration, TitleScreenShowsTheTextAndTheReply)
{
    ASSERT_FALSE(run->title_page.empty());
    const std::vector<std::string> rows = {
        " Verschiedene Abschusswinkel bei konstanter Abschussgeschwindigkeit",
        " Winkel von 5\xF8 bis 90\xF8 in Schritten zu 5\xF8, Abschussgeschw.: 71 m/s",
        " Symmetrie zum 45\xF8-Winkel beachten ! Echtzeitdarstellung",
        " x-Achse 526m, y-Achse 320m",
    };
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(
            read_row(run->title_page, static_cast<int>(i) + 1, 1, static_cast<int>(rows[i].size())),
            rows[i]);
    EXPECT_EQ(read_row(run->title_page, 6, 1, 29), " startbereit ? <Eingabetaste>");
    EXPECT_EQ(read_row(run->title_page, 7, 1, 8), "? abc   ") << "reply echoed, cursor removed";
}

TEST_F(Demonstration, AnnouncesTheNextAngleBetweenFlights)
{
    ASSERT_EQ(run->announcements.size(), 18u);
    for (int flight = 0; flight < 17; ++flight) {
        const int angle = 10 + 5 * flight;
        // The label, the number text with its sign blank, the appended blank, the degree sign.
        EXPECT_EQ(run->announcements[flight],
                  "Gegenw\x84rtiger Abschusswinkel: " + std::to_string(angle) + " \xF8")
            << "after flight " << flight + 1;
    }
    // Nothing is printed after the 90 degree flight: the last announcement still stands.
    EXPECT_EQ(run->announcements[17], run->announcements[16]);
}

TEST_F(Demonstration, EndsOnThePromptAfterAFreshKey)
{
    EXPECT_TRUE(run->prompt_answered) << "the key typed during the flights ended the program";
    EXPECT_EQ(run->prompt_row, "Press any key to continue" + std::string(55, ' '));
    EXPECT_TRUE(run->stopped);
    // The bottom text row (pixel rows 464 to 479) holds only the prompt, white on black.
    ASSERT_FALSE(run->final_page.empty());
    for (int y = 464; y < 480; ++y)
        for (int x = 25 * 8; x < 640; ++x)
            ASSERT_EQ(run->final_page[y * 640 + x], 0) << x << "," << y;
}

TEST_F(Demonstration, TheLastFlightRunsUpAndDownTheVerticalAxis)
{
    ASSERT_FALSE(run->before_last_flight.empty());
    int lit = 0;
    for (int i = 0; i < 640 * 480; ++i) {
        if (run->after_last_flight[i] != 0 &&
            run->after_last_flight[i] != run->before_last_flight[i]) {
            EXPECT_EQ(i % 640, 23) << "pixel lit off the axis at row " << i / 640;
            ++lit;
        }
    }
    EXPECT_GT(lit, 0);
    // The axes themselves stay white where no marker erased them.
    EXPECT_EQ(run->after_last_flight[451 * 640 + 639], 15);
}

// The four pages the run keeps, byte for byte, as digests taken from the program whose pictures
// were checked against the real window. A change that moves any pixel of the title, of the
// screen before or after the last flight, or of the final prompt fails here; if the change is
// meant to, the new digests are printed below.
TEST_F(Demonstration, EveryKeptPageIsTheRecordedOneByteForByte)
{
    struct Kept {
        const char* name;
        const Page& page;
        uint64_t expected;
    };
    const Kept pages[] = {
        {"title", run->title_page, 0xa47d444c00bbb93eu},
        {"before the last flight", run->before_last_flight, 0x8e752d5b14be512fu},
        {"after the last flight", run->after_last_flight, 0xd749ae5750739013u},
        {"final prompt", run->final_page, 0xcfed4b32c23f87d2u},
    };
    for (const Kept& kept : pages) {
        ASSERT_EQ(kept.page.size(), 640u * 480u) << kept.name;
        EXPECT_EQ(page_digest(kept.page), kept.expected)
            << kept.name << ": 0x" << std::hex << page_digest(kept.page);
    }
}

}  // namespace
