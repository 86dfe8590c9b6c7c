// app/recording.h
// A video of the demonstration without a display: the script runs on the simulated platform,
// whose clock moves only when the program sleeps, so the run keeps the ideal pace and takes a
// fraction of its length. At every moment of a fixed frame rate the main loop's own pass
// (main_loop_pass) makes the frame, cursor and blink included, and the picture is taken from the
// frame ring as the window takes it, and goes to the caller. Keys are pressed at moments of the
// same clock. Everything runs on the calling thread: the script's sleeps call back into the
// recording.
#pragma once

#include "runtime/input/keyboard.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int DEFAULT_FRAME_RATE = 30;
constexpr int MAX_FRAME_RATE = 240;
// The picture of the demonstration (screen mode 12); every frame of a video has this size.
constexpr int RECORDING_WIDTH = 640;
constexpr int RECORDING_HEIGHT = 480;

// What scripts/record typed into the filmed window: Enter a second after the title prompt
// appears, and a key two seconds after the final prompt.
constexpr const char* DEFAULT_KEYS = "+1:<Enter> +2:<Space>";

// One entry of the key timeline: the keys pressed one after another at one moment.
struct KeyPress {
    // Absolute: at_ms after the start of the run. Relative: at_ms after the program next
    // waits for a key, once the entry before has been pressed.
    bool relative = false;
    int64_t at_ms = 0;
    std::vector<KeyCode> keys;
    std::string text;  // as written, for messages
};

// Parses a timeline: entries separated by white space, each WHEN:KEYS. WHEN is seconds (up to
// three decimals) after the start of the run, or +seconds after the program next waits for a
// key. KEYS are typed in turn at that moment: printable characters stand for themselves, and a
// key by name goes in angle brackets (<Enter>, <Space>, <Tab>, <Backspace>, <Escape>, <Up>,
// <Down>, <Left>, <Right>, <Home>, <End>, <Insert>, <Delete>, <F1> to <F12>, <lt> for "<";
// any case). At most KEY_BUFFER_CAPACITY keys at one moment: the key buffer's room. False, with
// one line in *error, for an unknown key name, a malformed time, or an absolute time before the
// absolute one ahead of it.
bool parse_key_timeline(const std::string& text, std::vector<KeyPress>* timeline,
                        std::string* error);

// Parses a frame rate: a whole number from 1 to MAX_FRAME_RATE. False, with *error, otherwise.
bool parse_frame_rate(const std::string& text, int* rate, std::string* error);

// Parses seconds with up to three decimals into milliseconds (> 0). False, with *error.
bool parse_seconds(const std::string& text, int64_t* ms, std::string* error);

// The frames of a recording of length_ms at rate: one at each moment k / rate strictly before
// the end, so length_ms x rate / 1000, rounded up.
int64_t frames_in(int64_t length_ms, int rate);

struct RecordingOptions {
    int rate = DEFAULT_FRAME_RATE;
    std::vector<KeyPress> keys;
    int64_t length_ms = -1;  // the recording stops there; -1: at the end of the run
    // Takes each frame in order: RECORDING_WIDTH x RECORDING_HEIGHT words 0xAARRGGBB (the
    // bytes B, G, R, A in memory). False stops the recording (the caller says why).
    std::function<bool(const uint32_t* pixels)> write_frame;
    // Called as entry `index` (0-based) of the timeline is pressed, with the picture shown
    // until then (as write_frame's); may be empty. False stops the recording.
    std::function<bool(size_t index, const uint32_t* pixels)> key_pressed;
};

struct RecordingResult {
    bool ok = false;
    std::string error;                  // one line when !ok (empty when write_frame refused)
    int64_t frames = 0;                 // frames written
    int64_t length_ms = 0;              // the recording's length on the test clock
    bool run_ended = false;             // the program ended (not cut off by length_ms)
    std::vector<int64_t> key_times_ms;  // when each entry was pressed, from the start
};

// Runs the demonstration from a fresh runtime on the simulated platform, on the calling thread. The
// script never returns from its end: the recording leaves it by an exception of its own from the
// sleep it parks in.
RecordingResult record_demonstration(const RecordingOptions& options);
