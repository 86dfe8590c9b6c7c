// Shared pieces of the fuzz targets: a fresh runtime per input, a copy of the write image to
// compare against, the checks every target makes, and the loop and the whole input of those
// that make one call after another.
#pragma once

#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// The operation the target called last, named in a failure.
inline const char* fuzz_last_call = "none";

// A broken invariant: says which, and aborts so libFuzzer keeps the input.
[[noreturn]] inline void fuzz_failure(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s (last call: %s)\n", what, fuzz_last_call);
    std::abort();
}

inline void fuzz_check(bool holds, const char* what)
{
    if (!holds) fuzz_failure(what);
}

// The pages of every screen mode, text mode 0 included.
inline int32_t fuzz_mode(FuzzedDataProvider& in)
{
    static const int32_t modes[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13};
    return in.PickValueInArray(modes);
}

// The off-screen image an input made, freed when the next input starts.
inline ImageHandle fuzz_offscreen_image = 0;

// A fresh runtime on a page of the given mode, nothing pending, no key held. The image table
// is built once: building it costs more than most inputs, and every input leaves it as it found
// it (its one off-screen image freed, its pages rebuilt by two mode changes, the second of
// which always changes the mode, so no pixel of an earlier input survives).
inline void fuzz_start(int32_t mode)
{
    static bool table_built = false;
    reset_simulated_platform();
    control_flags.exit_requested = 0;
    control_flags.stop_requested = 0;
    control_flags.paused = 0;
    control_flags.event_pending = 0;
    display_flags.auto_display = AutoDisplay::OFF;
    reset_error_state();
    reset_keyboard();
    if (!table_built) {
        reset_screen_state();
        table_built = true;
    }
    if (fuzz_offscreen_image < 0) free_image(fuzz_offscreen_image, IMAGE_FIRST_GIVEN);
    fuzz_offscreen_image = 0;
    // Modes 0 and 13 live in fixed buffers, so the first change costs no allocation.
    set_screen_mode(mode == 13 ? 0 : 13, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_screen_mode(mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    current_pages.initial_screen_flag = 0;
    fuzz_check(current_pages.write_image != nullptr && !error_pending(),
               "a fresh page of a valid mode");
}

// Now and then an off-screen image of any size and kind becomes the write image.
inline void fuzz_offscreen_write_image(FuzzedDataProvider& in)
{
    if (!in.ConsumeBool()) return;
    static const int32_t image_modes[] = {1, 7, 12, 13, 32, 256};
    const int32_t width = in.ConsumeIntegralInRange<int32_t>(1, 700);
    const int32_t height = in.ConsumeIntegralInRange<int32_t>(1, 500);
    const ImageHandle handle =
        new_image(width, height, in.PickValueInArray(image_modes), IMAGE_FIRST_GIVEN);
    if (!error_pending() && handle < 0) {
        fuzz_offscreen_image = handle;
        set_write_image(handle);
    }
    reset_error_state();
}

// Floats that break arithmetic come often; any bit pattern now and then.
inline float fuzz_float(FuzzedDataProvider& in)
{
    static const float special[] = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    -1.0f,
                                    0.5f,
                                    100.0f,
                                    320.0f,
                                    479.5f,
                                    639.5f,
                                    -20.0f,
                                    526.0f,
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::max(),
                                    -std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::min(),
                                    std::numeric_limits<float>::denorm_min(),
                                    1e30f,
                                    -1e30f,
                                    1e-30f,
                                    2147483648.0f,
                                    -2147483904.0f,
                                    9.2233720e18f,
                                    16777217.0f};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return in.PickValueInArray(special);
    case 1: {
        uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        return static_cast<float>(in.ConsumeIntegralInRange<int>(-1000, 1000)) / 2.0f;
    }
}

inline double fuzz_double(FuzzedDataProvider& in)
{
    if (in.ConsumeBool()) return fuzz_float(in);
    uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The write image as it stands: its record and its pixels. One copy is kept and refilled, so
// that a call costs no allocation of a page's size.
struct ImageCopy {
    Image* image = nullptr;
    alignas(Image) uint8_t record[sizeof(Image)] = {};
    std::vector<uint8_t> pixels;
    size_t pixel_count = 0;

    static size_t pixel_bytes(const Image& image)
    {
        return static_cast<size_t>(image.width) * image.height * image.bytes_per_pixel;
    }
    void take(Image* from)
    {
        image = from;
        if (from == nullptr) return;
        std::memcpy(record, static_cast<const void*>(from), sizeof(Image));
        pixel_count = pixel_bytes(*from);
        if (pixels.size() < pixel_count) pixels.resize(pixel_count);
        std::memcpy(pixels.data(), from->pixels, pixel_count);
    }
    bool same_as(Image* now) const
    {
        if (now != image) return false;
        if (now == nullptr) return true;
        return std::memcmp(record, static_cast<const void*>(now), sizeof(Image)) == 0 &&
               std::memcmp(pixels.data(), now->pixels, pixel_count) == 0;
    }
};

// What must hold of the write image after every call: a cursor and a text view inside the
// page.
inline void check_text_state(const Image& image)
{
    const int columns = image_columns(image);
    const int rows = image_rows(image);
    // An image smaller than one text cell has no text position to keep.
    if (columns >= 1 && rows >= 1) {
        fuzz_check(image.text.cursor_column >= 1 && image.text.cursor_column <= columns,
                   "cursor column");
        fuzz_check(image.text.cursor_row >= 1 && image.text.cursor_row <= rows, "cursor row");
        fuzz_check(image.text.text_view_top >= 1 &&
                       image.text.text_view_top <= image.text.text_view_bottom &&
                       image.text.text_view_bottom <= rows,
                   "text view inside the page");
    }
    fuzz_check(image.text.wrap_state <= WRAP_PENDING_SHOWN, "wrap state");
}

// On an indexed image no pixel may hold more bits than the image has.
inline void check_pixels(const Image& image)
{
    if (image.is_text || image.bytes_per_pixel != 1) return;
    const size_t bytes = ImageCopy::pixel_bytes(image);
    uint8_t all = 0;
    for (size_t i = 0; i < bytes; ++i)
        all |= image.pixels[i];
    fuzz_check((all & ~image.colour_mask) == 0, "a pixel beyond the image's colour bits");
}

// A call of a target's mix that makes the next call meet a pending error, which must then do
// nothing (fuzz_calls checks that it changed nothing).
inline void fuzz_pending_error()
{
    fuzz_last_call = "raise_error";
    raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
}

// Keys and calls tried, printed when libFuzzer ends the run.
struct FuzzCounter {
    const char* what;
    uint64_t count = 0;
    explicit FuzzCounter(const char* counted) : what(counted) {}
    ~FuzzCounter() { std::fprintf(stderr, "%s tried: %llu\n", what, (unsigned long long)count); }
};

// The run of a target that makes one call after another: up to 1000 calls of one_call, which
// takes its arguments from the input. After each, a write image; a call made while an error
// was pending, or refused, left it as it was, and a refusal is error 5; the text state holds.
// The pixels are checked once, at the end.
inline void fuzz_calls(FuzzedDataProvider& in, FuzzCounter& calls,
                       void (*one_call)(FuzzedDataProvider&))
{
    static ImageCopy before;
    for (int call = 0; call < 1000 && in.remaining_bytes() > 0; ++call) {
        const bool was_pending = error_pending();
        before.take(current_pages.write_image);
        one_call(in);
        ++calls.count;
        fuzz_check(current_pages.write_image != nullptr, "a write image");
        if (was_pending || error_pending()) {
            fuzz_check(before.same_as(current_pages.write_image),
                       was_pending ? "a call while an error was pending changed the image"
                                   : "a refused call changed the image");
            if (!was_pending)
                fuzz_check(error_state.pending_error.load() == ERROR_ILLEGAL_FUNCTION_CALL,
                           "a refusal other than error 5");
        }
        if (was_pending) reset_error_state();
        check_text_state(*current_pages.write_image);
    }
    check_pixels(*current_pages.write_image);
    reset_error_state();
}

// The whole of one input of a target that makes one call after another: a fresh page of a mode
// the input picks, now and then an off-screen image to write on instead, then the calls. The
// return value is libFuzzer's.
inline int fuzz_call_run(const uint8_t* data, size_t size, FuzzCounter& calls,
                         void (*one_call)(FuzzedDataProvider&))
{
    FuzzedDataProvider in(data, size);
    fuzz_start(fuzz_mode(in));
    fuzz_offscreen_write_image(in);
    fuzz_calls(in, calls, one_call);
    return 0;
}
