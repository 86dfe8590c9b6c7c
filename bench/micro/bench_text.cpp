// Text output and number conversion: one 80-character line on the mode-12 page (80 glyphs of
// 8 x 16 pixels through write_pixel), and the display text of a single-precision number.
#include "runtime/base/errors.h"
#include "runtime/input/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"
#include "runtime/text/number_text.h"
#include "runtime/text/print.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

namespace {

// Starts each text benchmark from the same state. The resets come first because set_screen_mode
// changes what they would wipe.
void start_mode_12()
{
    reset_error_state();
    reset_screen_state();
    prepare_glyph_tables();
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
}

void PrintOneFullLineInMode12(benchmark::State& state)
{
    start_mode_12();
    const ByteString line(std::string(80, 'W'));
    for (auto _ : state) {
        // The cursor goes back to the same cell each pass, so the work stays one full row and
        // never drifts down the page into scrolling.
        current_pages.write_image->text.cursor_column = 1;
        current_pages.write_image->text.cursor_row = 5;
        current_pages.write_image->text.wrap_state = WRAP_NONE;
        print_text(line, 0);
        // Text row 5 is 1-based, so four rows of 16 scan lines of 640 pixels lie above it: index
        // 40960 is the row's first pixel.
        benchmark::DoNotOptimize(current_pages.write_image->pixels[4 * 16 * 640]);
    }
    // Items are characters, so the reported rate is glyphs per second.
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(PrintOneFullLineInMode12);

void PrintALineThatScrollsInMode12(benchmark::State& state)
{
    start_mode_12();
    const ByteString line(std::string(40, 'W'));
    for (auto _ : state) {
        current_pages.write_image->text.cursor_column = 1;
        // Printing moves the cursor, so it is put back on row 29 each pass; otherwise the line end
        // would not meet the same scroll.
        current_pages.write_image->text.cursor_row = 29;
        print_text(line, 1);  // the line end scrolls rows 1-29
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PrintALineThatScrollsInMode12);

void NumberToTextOfAnAngle(benchmark::State& state)
{
    float angle = 5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number_to_text(angle));
        // Cycles through the 18 values 5, 10, ... 90, all exact in a float.
        angle = angle >= 90 ? 5 : angle + 5;
    }
}
BENCHMARK(NumberToTextOfAnAngle);

void NumberToTextOfMixedValues(benchmark::State& state)
{
    // Covers a repeating fraction, a very small value, 2^24, a negative and a value near the
    // largest float, so no single form dominates the average.
    const float values[] = {1.0f / 3.0f, 123.456f, 0.0000001f, 16777216.0f, -0.25f, 3.4e38f};
    size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number_to_text(values[index]));
        index = (index + 1) % std::size(values);
    }
}
BENCHMARK(NumberToTextOfMixedValues);

}  // namespace

BENCHMARK_MAIN();
