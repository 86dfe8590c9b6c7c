// The three primitives of one animation step on the demonstration's page: the trail point,
// the radius-1 marker circle, and the horizontal axis as the longest line it draws.
#include "runtime/base/errors.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"

#include <benchmark/benchmark.h>

namespace {

void demonstration_page()
{
    reset_simulated_platform();
    reset_error_state();
    reset_screen_state();
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
}

void set_pixel_on_the_trail(benchmark::State& state)
{
    demonstration_page();
    float x = 0.0f;
    for (auto _ : state) {
        set_pixel(x, 100.0f, 0, 0);
        x = x < 500.0f ? x + 0.29f : 0.0f;
    }
    benchmark::DoNotOptimize(current_pages.write_image->pixels[0]);
}
BENCHMARK(set_pixel_on_the_trail);

void marker_circle_of_radius_one(benchmark::State& state)
{
    demonstration_page();
    float x = 0.0f;
    for (auto _ : state) {
        draw_circle(x, 100.0, 1.0, 0, 0, 0, 0, 0);
        x = x < 500.0f ? x + 0.29f : 0.0f;
    }
    benchmark::DoNotOptimize(current_pages.write_image->pixels[0]);
}
BENCHMARK(marker_circle_of_radius_one);

void horizontal_axis_line(benchmark::State& state)
{
    demonstration_page();
    for (auto _ : state)
        draw_line(0, 0, 526, 0, 0, LINE_KIND_LINE, 0, LINE_START);
    benchmark::DoNotOptimize(current_pages.write_image->pixels[0]);
}
BENCHMARK(horizontal_axis_line);

}  // namespace

BENCHMARK_MAIN();
