// What the page's shared accesses cost in WebAssembly: the trail's set_pixel and frame
// production on a 640 x 480 page, timed in loops (bench/micro/web_shared_cost.sh builds and runs it
// with node).
#include "bench/micro/varied_page.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/produce_frame.h"
#include "runtime/platform/simulated_platform.h"

#include <chrono>
#include <cstdio>

namespace {
// Only differences between two calls mean anything: the steady clock's zero point is arbitrary,
// but it never runs backwards.
double now_ns()
{
    return std::chrono::duration<double, std::nano>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Image* prepare_page()
{
    // The platform is reset before the page is built on it; prepare_varied_page resets the
    // runtime's own state but not the platform.
    reset_simulated_platform();
    return prepare_varied_page();
}
}  // namespace

int main()
{
    // Each round rebuilds its pages and prints its own line, so the spread between rounds shows
    // how steady the figures are.
    for (int round = 0; round < 3; ++round) {
        prepare_page();
        set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
        float x = 0.0f;
        const int pixels = 4'000'000;
        double start = now_ns();
        for (int i = 0; i < pixels; ++i) {
            set_pixel(x, 100.0f, 0, 0);
            // x sweeps from 0 to just past 500 in about 1,700 steps, then starts again, so the
            // point stays inside the window's -20 to 526.
            x = x < 500.0f ? x + 0.29f : 0.0f;
        }
        const double set_pixel_ns = (now_ns() - start) / pixels;

        // A fresh page drops the world window and the pixels drawn by the first measurement.
        Image* page = prepare_page();
        // The first frame is produced outside the timing, so the loop below does not pay for it.
        produce_frame();
        const int frames = 2000;
        start = now_ns();
        for (int i = 0; i < frames; ++i) {
            produce_frame();
            frame_ring_take_for_presentation();
        }
        const double unchanged_ns = (now_ns() - start) / frames;
        start = now_ns();
        for (int i = 0; i < frames; ++i) {
            // XOR flips the same bit back and forth, so each pass leaves a page different from the
            // one before.
            page->pixels[VARIED_PAGE_PIXELS - 1] ^= 1;
            produce_frame();
            frame_ring_take_for_presentation();
        }
        const double one_pixel_ns = (now_ns() - start) / frames;
        start = now_ns();
        // Runs 500 passes instead of 2,000; the division below must use the same count.
        for (int i = 0; i < frames / 4; ++i) {
            page->palette[3] ^= 0x00010101;
            produce_frame();
            frame_ring_take_for_presentation();
        }
        const double palette_ns = (now_ns() - start) / (frames / 4);
        std::printf("set_pixel %.1f ns  unchanged %.0f ns  one_pixel %.0f ns  palette %.0f ns\n",
                    set_pixel_ns, unchanged_ns, one_pixel_ns, palette_ns);
    }
}
