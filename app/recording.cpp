#include "app/recording.h"

#include "app/script.h"
#include "runtime/base/flags.h"
#include "runtime/control/main_loop.h"
#include "runtime/control/startup.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/input/key_buffer.h"
#include "runtime/input/key_codes.h"
#include "runtime/platform/simulated_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// clang-format off
// name (lower case), KeyCode
const std::pair<const char*, KeyCode> KEY_NAMES[] = {
    {"enter", KEY_ENTER},       {"space", ' '},           {"tab", KEY_TAB},
    {"backspace", KEY_BACKSPACE}, {"escape", KEY_ESCAPE}, {"up", KEY_UP},
    {"down", KEY_DOWN},         {"left", KEY_LEFT},       {"right", KEY_RIGHT},
    {"home", KEY_HOME},         {"end", KEY_END},         {"insert", KEY_INSERT},
    {"delete", KEY_DELETE},     {"lt", '<'},
    {"f1", KEY_F1},             {"f2", KEY_F1 + 0x100},   {"f3", KEY_F1 + 0x200},
    {"f4", KEY_F1 + 0x300},     {"f5", KEY_F1 + 0x400},   {"f6", KEY_F1 + 0x500},
    {"f7", KEY_F1 + 0x600},     {"f8", KEY_F1 + 0x700},   {"f9", KEY_F1 + 0x800},
    {"f10", KEY_F10},           {"f11", KEY_F11},         {"f12", KEY_F12},
};
// clang-format on

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string seconds_text(int64_t ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string decimals = std::to_string(1000 + ms % 1000).substr(1);
        while (decimals.back() == '0')
            decimals.pop_back();
        text += "." + decimals;
    }
    return text + " s";
}

// Whole milliseconds from "S", "S.d", "S.dd" or "S.ddd"; false for anything else.
bool read_ms(const std::string& text, int64_t* ms)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
    auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    };
    if (whole.empty() || whole.size() > 9 || !digits(whole) || !digits(decimals) ||
        decimals.size() > 3 || (point != std::string::npos && decimals.empty()))
        return false;
    int64_t value = std::stoll(whole) * 1000;
    int64_t scale = 100;
    for (const char c : decimals) {
        value += (c - '0') * scale;
        scale /= 10;
    }
    *ms = value;
    return true;
}

bool read_keys(const std::string& text, std::vector<KeyCode>* keys, std::string* error)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '<') {
            const size_t close = text.find('>', i);
            const std::string name =
                text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            const auto* known =
                std::find_if(std::begin(KEY_NAMES), std::end(KEY_NAMES),
                             [&](const auto& entry) { return lower(name) == entry.first; });
            if (close == std::string::npos || known == std::end(KEY_NAMES)) {
                *error = "unknown key name <" + name + (close == std::string::npos ? "" : ">") +
                         " (known: Enter, Space, Tab, Backspace, Escape, Up, Down, Left, "
                         "Right, Home, End, Insert, Delete, F1 to F12, lt)";
                return false;
            }
            keys->push_back(known->second);
            i = close;
        } else if (c > ' ' && c < 127) {
            keys->push_back(c);
        } else {
            *error = "keys must be printable ASCII characters or <names>";
            return false;
        }
    }
    if (keys->empty()) {
        *error = "no key after the time";
        return false;
    }
    if (keys->size() > static_cast<size_t>(KEY_BUFFER_CAPACITY)) {
        *error = "more than " + std::to_string(KEY_BUFFER_CAPACITY) +
                 " keys at one moment (the key buffer holds no more)";
        return false;
    }
    return true;
}

}  // namespace

bool parse_key_timeline(const std::string& text, std::vector<KeyPress>* timeline,
                        std::string* error)
{
    timeline->clear();
    int64_t last_absolute_ms = 0;
    size_t start = 0;
    while ((start = text.find_first_not_of(" \t\n", start)) != std::string::npos) {
        const size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
        const std::string entry = text.substr(start, end - start);
        start = end;
        const size_t colon = entry.find(':');
        std::string why;
        KeyPress press;
        press.text = entry;
        press.relative = entry[0] == '+';
        const std::string when =
            entry.substr(press.relative ? 1 : 0, colon - (press.relative ? 1 : 0));
        if (colon == std::string::npos) {
            why = "not WHEN:KEYS";
        } else if (!read_ms(when, &press.at_ms)) {
            why = "the time is not a number of seconds (like 1.5 or +2)";
        } else if (!press.relative && press.at_ms < last_absolute_ms) {
            why = seconds_text(press.at_ms) + " is in the past: an earlier entry is at " +
                  seconds_text(last_absolute_ms);
        } else {
            read_keys(entry.substr(colon + 1), &press.keys, &why);
        }
        if (!why.empty()) {
            *error = "key entry \"" + entry + "\": " + why;
            return false;
        }
        if (!press.relative) last_absolute_ms = press.at_ms;
        timeline->push_back(std::move(press));
    }
    return true;
}

bool parse_frame_rate(const std::string& text, int* rate, std::string* error)
{
    int64_t ms = 0;
    if (text.find('.') != std::string::npos || !read_ms(text, &ms) || ms == 0 ||
        ms > int64_t{MAX_FRAME_RATE} * 1000) {
        *error = "frame rate \"" + text + "\": a whole number from 1 to " +
                 std::to_string(MAX_FRAME_RATE) + " frames a second";
        return false;
    }
    *rate = static_cast<int>(ms / 1000);
    return true;
}

bool parse_seconds(const std::string& text, int64_t* ms, std::string* error)
{
    if (!read_ms(text, ms) || *ms == 0) {
        *error = "length \"" + text + "\": seconds above 0, with up to three decimals";
        return false;
    }
    return true;
}

int64_t frames_in(int64_t length_ms, int rate) { return (length_ms * rate + 999) / 1000; }

namespace {

struct Unwind {};  // leaves the script from the sleep hook: the recording is over

struct Session {
    const RecordingOptions* options = nullptr;
    RecordingResult result;
    int64_t start_ms = 0;      // the simulated clock when the script started
    int64_t frame_limit = -1;  // from options.length_ms; -1: none
    int line = 0;              // the statement the script is in
    size_t next_key = 0;       // the timeline's next entry
    int64_t key_due_ms = -1;   // when it is due, from the start; -1: not known yet
    int64_t last_press_ms = 0;
    // The main loop's own state: the recording makes its passes at the frame moments.
    MainLoopState main_loop;
    // The picture as the window shows it: the newest frame taken from the ring.
    std::unique_ptr<uint32_t[]> picture;
};
Session* session = nullptr;

[[noreturn]] void stop(int64_t length_ms)
{
    session->result.length_ms = length_ms;
    throw Unwind{};
}

[[noreturn]] void fail(std::string error)
{
    session->result.ok = false;
    session->result.error = std::move(error);
    throw Unwind{};
}

// The main loop's pass at moment_ms (from the start), as the MainLoopThread makes it (once the
// end was asked for, the exit sequence's frame instead), then the newest frame taken as the
// window's presenter takes it: a new frame replaces the picture, an attempt that found nothing
// changed leaves it.
void update_picture(int64_t moment_ms)
{
    if (!main_loop_pass(session->main_loop, session->start_ms + moment_ms)) exit_sequence_frame();
    const FrameChoice choice = frame_ring_take_for_presentation();
    if (!choice.switched) return;
    const DisplayFrame& frame = display_state.frame_ring[choice.slot];
    // Another size (the text screen before the script's first mode change) is shown from the
    // top left corner, on black.
    const int width = std::min(frame.width, RECORDING_WIDTH);
    const int height = std::min(frame.height, RECORDING_HEIGHT);
    if (width != RECORDING_WIDTH || height != RECORDING_HEIGHT)
        std::fill_n(session->picture.get(), RECORDING_WIDTH * RECORDING_HEIGHT, 0xFF000000u);
    for (int y = 0; y < height; ++y)
        std::memcpy(session->picture.get() + y * RECORDING_WIDTH,
                    frame.pixels.get() + y * frame.width, size_t(width) * 4);
}

// Every frame whose moment lies before end_ms: the page has not changed since the last one's
// moment, so they all show it as it is now.
void write_frames_before(int64_t end_ms)
{
    Session& s = *session;
    const int rate = s.options->rate;
    while (s.result.frames * 1000 < end_ms * rate) {
        if (s.result.frames == s.frame_limit) stop(s.options->length_ms);
        update_picture(s.result.frames * 1000 / rate);
        if (!s.options->write_frame(s.picture.get())) fail("");
        ++s.result.frames;
    }
}

// The line editor at the title prompt and the final prompt wait for keys, and nothing else.
bool waiting_for_key(int64_t slept_ms)
{
    return (session->line == STATEMENT_READ_REPLY || session->line == STATEMENT_PROGRAM_END) &&
           slept_ms > 0 && key_buffer_count() == 0;
}

void press_due_keys(int64_t began_ms, int64_t now_ms, int64_t slept_ms)
{
    Session& s = *session;
    const std::vector<KeyPress>& keys = s.options->keys;
    for (;;) {
        if (s.next_key == keys.size()) {
            if (waiting_for_key(slept_ms) && s.frame_limit == -1)
                fail("the program waits for a key at " + seconds_text(began_ms) +
                     " and the key timeline has none left");
            return;
        }
        const KeyPress& press = keys[s.next_key];
        if (s.key_due_ms == -1) {
            if (!press.relative) {
                if (press.at_ms < s.last_press_ms)
                    fail("key entry \"" + press.text + "\": " + seconds_text(press.at_ms) +
                         " is in the past: the entry before was pressed at " +
                         seconds_text(s.last_press_ms));
                s.key_due_ms = press.at_ms;
            } else if (waiting_for_key(slept_ms)) {
                s.key_due_ms = began_ms + press.at_ms;
            } else {
                return;
            }
        }
        if (now_ms < s.key_due_ms) return;
        // The picture shown up to the press, made now: no frame moment need have come since the
        // page last changed.
        update_picture(now_ms);
        if (s.options->key_pressed && !s.options->key_pressed(s.next_key, s.picture.get()))
            fail("");
        for (const KeyCode key : press.keys) {
            process_key_down(key);
            process_key_up(key);
        }
        s.result.key_times_ms.push_back(now_ms);
        s.last_press_ms = now_ms;
        s.key_due_ms = -1;
        ++s.next_key;
    }
}

void on_statement(int source_line) { session->line = source_line; }

void on_sleep(int64_t slept_ms)
{
    const int64_t now_ms = simulated_platform.now_ms.load() - session->start_ms;
    const int64_t began_ms = now_ms - slept_ms;
    // The program parked as this sleep began: the run ended there.
    if (thread_reported(ThreadReport::PROGRAM_THREAD)) {
        write_frames_before(began_ms);
        session->result.run_ended = true;
        stop(began_ms);
    }
    write_frames_before(now_ms);
    press_due_keys(began_ms, now_ms, slept_ms);
}

}  // namespace

RecordingResult record_demonstration(const RecordingOptions& options)
{
    Session s;
    s.options = &options;
    s.result.ok = true;
    if (options.length_ms >= 0) s.frame_limit = frames_in(options.length_ms, options.rate);
    s.picture = std::make_unique<uint32_t[]>(size_t{RECORDING_WIDTH} * RECORDING_HEIGHT);
    std::fill_n(s.picture.get(), RECORDING_WIDTH * RECORDING_HEIGHT, 0xFF000000u);
    session = &s;

    reset_simulated_platform();
    prepare_runtime();
    s.start_ms = simulated_platform.now_ms.load();
    s.main_loop = start_main_loop(s.start_ms);
    script_statement_hook = on_statement;
    simulated_platform.on_sleep = on_sleep;
    try {
        run_trajectory_script();
    } catch (const Unwind&) {
    } catch (const SimulatedExit& exit) {
        s.result.ok = false;
        s.result.error = "the program ended with exit code " + std::to_string(exit.code);
    }
    script_statement_hook = nullptr;
    simulated_platform.on_sleep = nullptr;
    session = nullptr;
    return std::move(s.result);
}
