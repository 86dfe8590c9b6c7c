// The recorder (app/recording.h, app/main_record.cpp): its key timeline and frame rates, and a
// short lossless recording compared frame by frame with the headless run's page at the same
// moment of the test clock. Needs ffmpeg.
#include "app/recording.h"
#include "app/script.h"
#include "runtime/base/flags.h"
#include "runtime/control/startup.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(KeyTimeline, ReadsTimesAndKeys)
{
    struct Case {
        const char* text;
        std::vector<KeyPress> expected;  // text fields left out
    };
    const Case cases[] = {
        {"+1:<Enter> +2:<Space>", {{true, 1000, {KEY_ENTER}, ""}, {true, 2000, {' '}, ""}}},
        {"1:abc 1.5:<enter>", {{false, 1000, {'a', 'b', 'c'}, ""}, {false, 1500, {KEY_ENTER}, ""}}},
        {"  0.25:x<lt>y<F10>  ", {{false, 250, {'x', '<', 'y', KEY_F10}, ""}}},
        {"+0.125:<Backspace><ESCAPE><up>", {{true, 125, {KEY_BACKSPACE, KEY_ESCAPE, KEY_UP}, ""}}},
        {"2:a +1:b 2:c",
         {{false, 2000, {'a'}, ""}, {true, 1000, {'b'}, ""}, {false, 2000, {'c'}, ""}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<KeyPress> timeline;
        std::string error;
        ASSERT_TRUE(parse_key_timeline(c.text, &timeline, &error)) << c.text << ": " << error;
        ASSERT_EQ(timeline.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < timeline.size(); ++i) {
            EXPECT_EQ(timeline[i].relative, c.expected[i].relative) << c.text << " entry " << i;
            EXPECT_EQ(timeline[i].at_ms, c.expected[i].at_ms) << c.text << " entry " << i;
            EXPECT_EQ(timeline[i].keys, c.expected[i].keys) << c.text << " entry " << i;
        }
    }
}

TEST(KeyTimeline, RefusesBadEntriesWithOneLine)
{
    const std::pair<const char*, const char*> cases[] = {
        // timeline, part of the message
        {"1:<Entr>", "unknown key name <Entr>"},
        {"1:<Enter", "unknown key name <Enter"},
        {"2:a 1:b", "1 s is in the past: an earlier entry is at 2 s"},
        {"1.5:a 1.25:b", "1.25 s is in the past"},
        {"-1:a", "not a number of seconds"},
        {"1.2345:a", "not a number of seconds"},
        {"x:a", "not a number of seconds"},
        {"1:", "no key after the time"},
        {"Enter", "not WHEN:KEYS"},
        {"1:\xe4", "printable ASCII"},
        {"1:0123456789abcdef", "more than 15 keys at one moment"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<KeyPress> timeline;
        std::string error;
        EXPECT_FALSE(parse_key_timeline(text, &timeline, &error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << text << ": " << error;
    }
}

TEST(FrameRate, TakesWholeNumbersFromOneTo240)
{
    const std::pair<const char*, int> cases[] = {
        // text, rate (0: refused)
        {"30", 30}, {"60", 60},   {"1", 1}, {"240", 240}, {"0", 0},
        {"241", 0}, {"29.97", 0}, {"", 0},  {"-5", 0},    {"1e3", 0},
    };
    for (const auto& [text, rate] : cases) {
        int parsed = -1;
        std::string error;
        EXPECT_EQ(parse_frame_rate(text, &parsed, &error), rate != 0) << text;
        if (rate != 0) {
            EXPECT_EQ(parsed, rate) << text;
        } else {
            EXPECT_NE(error.find("from 1 to 240"), std::string::npos) << error;
        }
    }
}

TEST(FrameRate, AFrameAtEveryMomentBeforeTheEnd)
{
    const std::tuple<int64_t, int, int64_t> cases[] = {
        // length ms, rate, frames
        {2000, 30, 60}, {1000, 60, 60}, {45297, 30, 1359}, {1, 30, 1}, {34, 30, 2}, {33, 30, 1},
    };
    for (const auto& [length_ms, rate, frames] : cases)
        EXPECT_EQ(frames_in(length_ms, rate), frames) << length_ms << " ms at " << rate;
}

// ---- a recording against the headless run ---------------------------------------------------

constexpr size_t FRAME_BYTES = size_t{RECORDING_WIDTH} * RECORDING_HEIGHT * 3;

struct Finished {};

// What is recorded and compared. The test takes a short run; bench/record_video.py sets
// RECORD_TEST_WHOLE_RUN to compare every frame of a whole run.
struct Comparison {
    int rate = 30;
    int64_t length_ms = 2000;  // -1: to the program's end
    // Absolute moments, so that the reference presses each as simply as the recorder: as
    // the first sleep that reaches it ends.
    std::vector<std::pair<int64_t, KeyCode>> keys;
};

// The headless run's page at every frame moment, compared as it goes with the recording's
// next frame, read from ffmpeg's decoding of the lossless file.
struct Reference {
    Comparison comparison;
    int64_t start_ms = 0;
    FILE* recorded = nullptr;
    int64_t frames = 0;
    int64_t frames_missing = 0;
    int64_t frames_differing = 0;
    size_t keys_pressed = 0;
    std::string first_frame, last_frame;
    int64_t end_ms = -1;
};
Reference* reference = nullptr;

std::string page_as_rgb()
{
    const Image* page = current_pages.display_image.load();
    EXPECT_FALSE(page->is_text);
    EXPECT_EQ(page->width, RECORDING_WIDTH);
    EXPECT_EQ(page->height, RECORDING_HEIGHT);
    std::string rgb;
    rgb.reserve(FRAME_BYTES);
    for (int i = 0; i < page->width * page->height; ++i) {
        const uint32_t colour = page->palette[page->pixels[i]];
        rgb += static_cast<char>(colour >> 16);
        rgb += static_cast<char>(colour >> 8);
        rgb += static_cast<char>(colour);
    }
    return rgb;
}

void compare_frame()
{
    Reference& r = *reference;
    const std::string page = page_as_rgb();
    std::string frame(FRAME_BYTES, '\0');
    if (std::fread(frame.data(), 1, FRAME_BYTES, r.recorded) != FRAME_BYTES) {
        ++r.frames_missing;
    } else {
        int pixels_differing = 0;
        for (size_t i = 0; i < FRAME_BYTES; i += 3)
            pixels_differing += frame.compare(i, 3, page, i, 3) != 0;
        if (pixels_differing != 0 && ++r.frames_differing <= 5)
            ADD_FAILURE() << "frame " << r.frames << " ("
                          << static_cast<double>(r.frames) * 1000.0 / r.comparison.rate
                          << " ms): " << pixels_differing << " pixels differ";
    }
    if (r.frames == 0) r.first_frame = page;
    r.last_frame = page;
    ++r.frames;
}

void reference_sleep(int64_t slept_ms)
{
    Reference& r = *reference;
    const Comparison& c = r.comparison;
    const int64_t now_ms = simulated_platform.now_ms.load() - r.start_ms;
    const bool ended = thread_reported(ThreadReport::PROGRAM_THREAD);
    // The page did not change while the program slept: every moment in [now - slept, now),
    // or up to the moment it parked when it has ended.
    int64_t until_ms = ended ? now_ms - slept_ms : now_ms;
    if (c.length_ms >= 0) until_ms = std::min(until_ms, c.length_ms);
    while (r.frames < frames_in(until_ms, c.rate))
        compare_frame();
    if (ended || (c.length_ms >= 0 && now_ms >= c.length_ms)) {
        r.end_ms = until_ms;
        throw Finished{};
    }
    while (r.keys_pressed < c.keys.size() && now_ms >= c.keys[r.keys_pressed].first) {
        process_key_down(c.keys[r.keys_pressed].second);
        process_key_up(c.keys[r.keys_pressed].second);
        ++r.keys_pressed;
    }
}

double probed_duration(const std::string& video)
{
    const std::string command =
        "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video + "'";
    FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1;
    if (pipe != nullptr) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        pclose(pipe);
    }
    return seconds;
}

// "1.5" for 1500 ms, as the recorder reads seconds.
std::string seconds(int64_t ms)
{
    return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
}

std::string key_name(KeyCode key) { return key == KEY_ENTER ? "\\<Enter\\>" : "\\<Space\\>"; }

TEST(Recording, EveryFrameIsTheHeadlessPageOfItsMoment)
{
    // Given a lossless recording: by default the title prompt, Enter, the first flight
    Comparison comparison;
    if (std::getenv("RECORD_TEST_WHOLE_RUN") != nullptr) {
        // The final prompt appears about 43 s into the run.
        comparison.length_ms = -1;
        comparison.keys.emplace_back(1000, KEY_ENTER);
        comparison.keys.emplace_back(46000, ' ');
    } else {
        comparison.keys.emplace_back(500, KEY_ENTER);
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("record_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string video = (folder / "run.mov").string();
    std::string keys;
    for (const auto& [at_ms, key] : comparison.keys)
        keys += (keys.empty() ? "" : "\\ ") + seconds(at_ms) + ":" + key_name(key);
    std::string command = std::string(RECORDER_PATH) + " --rate " +
                          std::to_string(comparison.rate) + " --keys " + keys + " --lossless '" +
                          video + "' >/dev/null";
    if (comparison.length_ms >= 0) command += " --length " + seconds(comparison.length_ms);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // When the same run goes on headless, its page taken at every frame moment and compared
    // with the recording's frame
    const std::string decode =
        "ffmpeg -loglevel error -nostdin -i '" + video + "' -f rawvideo -pix_fmt rgb24 pipe:1";
    Reference the_reference;
    the_reference.comparison = comparison;
    the_reference.recorded = popen(decode.c_str(), "r");
    ASSERT_NE(the_reference.recorded, nullptr) << decode;
    reference = &the_reference;
    reset_simulated_platform();
    prepare_runtime();
    the_reference.start_ms = simulated_platform.now_ms.load();
    simulated_platform.on_sleep = reference_sleep;
    try {
        run_trajectory_script();
    } catch (const Finished&) {
    }
    simulated_platform.on_sleep = nullptr;
    char extra = 0;
    const bool frames_left = std::fread(&extra, 1, 1, the_reference.recorded) == 1;
    EXPECT_EQ(pclose(the_reference.recorded), 0) << decode;

    // Then the recording has one frame for every moment, each equal to the page, pixel for pixel
    const int64_t frames = frames_in(the_reference.end_ms, comparison.rate);
    EXPECT_EQ(the_reference.frames, frames);
    EXPECT_EQ(the_reference.frames_missing, 0);
    EXPECT_FALSE(frames_left) << "the recording has more frames than the run's moments";
    EXPECT_EQ(the_reference.frames_differing, 0);
    EXPECT_EQ(the_reference.keys_pressed, comparison.keys.size());
    if (comparison.length_ms >= 0) {
        EXPECT_EQ(frames, comparison.length_ms * comparison.rate / 1000);
    }
    EXPECT_NEAR(probed_duration(video), static_cast<double>(frames) / comparison.rate,
                0.5 / comparison.rate);
    // The run moved on within the recording: the title, then the flights
    EXPECT_NE(the_reference.first_frame, the_reference.last_frame);
    std::printf("%lld frames compared, %lld differing, run of %lld ms on the test clock\n",
                static_cast<long long>(the_reference.frames),
                static_cast<long long>(the_reference.frames_differing),
                static_cast<long long>(the_reference.end_ms));
    std::filesystem::remove_all(folder);
}

}  // namespace
