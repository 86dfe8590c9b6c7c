// The recorder (app/recording.h, app/main_record.cpp): its key timeline and frame rates, and a
// short lossless recording compared frame by frame with the headless run's page at the same
// moment of the test clock. Needs ffmpeg.
#include "app/recording.h"
#include "app/script.h"
#include "runtime/base/flags.h"
#include "runtime/control/startup.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/fake_platform.h"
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

// ---- a short recording against the headless run ---------------------------------------------

constexpr int RATE = 30;
constexpr int64_t LENGTH_MS = 2000;  // the title prompt, Enter at 0.5 s, the first flight
constexpr int64_t ENTER_AT_MS = 500;
constexpr size_t FRAME_BYTES = size_t{RECORDING_WIDTH} * RECORDING_HEIGHT * 3;

struct Finished {};

// The headless run's page as RGB at every frame moment, with Enter pressed as the recorder
// presses a key due at ENTER_AT_MS: as the first sleep that reaches that moment ends.
struct Reference {
    int64_t start_ms = 0;
    std::vector<std::string> frames;
    bool enter_pressed = false;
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

void reference_sleep(int64_t)
{
    Reference& r = *reference;
    const int64_t now_ms = fake_platform.now_ms.load() - r.start_ms;
    // The page did not change while the program slept: every moment in [now - slept, now).
    const size_t wanted = static_cast<size_t>(frames_in(std::min(now_ms, LENGTH_MS), RATE));
    while (r.frames.size() < wanted)
        r.frames.push_back(page_as_rgb());
    if (now_ms >= LENGTH_MS || (control_flags.threads_ended & 1)) throw Finished{};
    if (!r.enter_pressed && now_ms >= ENTER_AT_MS) {
        process_key_down(KEY_ENTER);
        process_key_up(KEY_ENTER);
        r.enter_pressed = true;
    }
}

std::vector<std::string> decode(const std::string& video)
{
    const std::string command =
        "ffmpeg -loglevel error -nostdin -i '" + video + "' -f rawvideo -pix_fmt rgb24 pipe:1";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> frames;
    if (pipe == nullptr) return frames;
    std::string frame(FRAME_BYTES, '\0');
    while (std::fread(frame.data(), 1, FRAME_BYTES, pipe) == FRAME_BYTES)
        frames.push_back(frame);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return frames;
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

TEST(Recording, EveryFrameIsTheHeadlessPageOfItsMoment)
{
    // Given a short lossless recording: the title prompt, Enter, the first flight
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("record_test." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string video = (folder / "short.mov").string();
    const std::string command = std::string(RECORDER_PATH) + " --rate " + std::to_string(RATE) +
                                " --length " + std::to_string(LENGTH_MS / 1000) +
                                " --keys 0.5:\\<Enter\\> --lossless '" + video + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> recorded = decode(video);

    // When the same run goes on headless, its page taken at every frame moment
    Reference the_reference;
    reference = &the_reference;
    reset_fake_platform();
    prepare_runtime();
    the_reference.start_ms = fake_platform.now_ms.load();
    fake_platform.on_sleep = reference_sleep;
    try {
        run_trajectory_script();
    } catch (const Finished&) {
    }
    fake_platform.on_sleep = nullptr;

    // Then the recording has a frame for every moment, each equal to the page, pixel for pixel
    EXPECT_EQ(recorded.size(), static_cast<size_t>(LENGTH_MS * RATE / 1000));
    EXPECT_NEAR(probed_duration(video), LENGTH_MS / 1000.0, 1.0 / RATE);
    ASSERT_EQ(the_reference.frames.size(), static_cast<size_t>(LENGTH_MS * RATE / 1000));
    ASSERT_TRUE(the_reference.enter_pressed);
    int frames_differing = 0;
    for (size_t k = 0; k < std::min(recorded.size(), the_reference.frames.size()); ++k) {
        int pixels_differing = 0;
        for (size_t i = 0; i < FRAME_BYTES; i += 3)
            pixels_differing += recorded[k].compare(i, 3, the_reference.frames[k], i, 3) != 0;
        if (pixels_differing != 0 && ++frames_differing <= 5)
            ADD_FAILURE() << "frame " << k << " (" << static_cast<double>(k) * 1000.0 / RATE
                          << " ms): " << pixels_differing << " pixels differ";
    }
    EXPECT_EQ(frames_differing, 0);
    // The run moved on within the recording: the title, then the cleared screen of the flights
    EXPECT_NE(the_reference.frames.front(), the_reference.frames.back());
    std::filesystem::remove_all(folder);
}

}  // namespace
