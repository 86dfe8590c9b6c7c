// Frame production against the plain loops it must stay close to, measured in one run:
// - an unchanged 640x480 page should cost little more than a memcmp of the page (goal <= 2x);
// - a page with one pixel changed, found by reading the whole page and converted alone, the
//   same;
// - a page changed everywhere (its palette) little more than the fastest plain palette
//   conversion (goal <= 1.5x).
#include "bench/micro/varied_page.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/produce_frame.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t PIXELS = VARIED_PAGE_PIXELS;

// The other side of the ring: frees finished frames as a presenter would.
void present_everything() { frame_ring_take_for_presentation(); }

void unchanged_page_produce_frame(benchmark::State& state)
{
    prepare_varied_page();
    produce_frame();
    for (auto _ : state) {
        produce_frame();
        present_everything();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PIXELS));
}
BENCHMARK(unchanged_page_produce_frame);

void unchanged_page_memcmp(benchmark::State& state)
{
    const Image* page = prepare_varied_page();
    const std::vector<uint8_t> copy(page->pixels, page->pixels + PIXELS);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(copy.data(), page->pixels, PIXELS));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PIXELS));
}
BENCHMARK(unchanged_page_memcmp);

void one_pixel_changed_produce_frame(benchmark::State& state)
{
    Image* page = prepare_varied_page();
    produce_frame();
    for (auto _ : state) {
        // The last pixel changes: the comparison has to read the whole page first.
        page->pixels[PIXELS - 1] ^= 1;
        produce_frame();
        present_everything();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PIXELS));
}
BENCHMARK(one_pixel_changed_produce_frame);

void palette_changed_produce_frame(benchmark::State& state)
{
    Image* page = prepare_varied_page();
    produce_frame();
    for (auto _ : state) {
        // Another colour for every pixel of colour 3: the whole page is converted.
        page->palette[3] ^= 0x00010101;
        produce_frame();
        present_everything();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PIXELS));
}
BENCHMARK(palette_changed_produce_frame);

// The plain conversion loop: on the machines we measured, the fastest we could write.
void changed_page_plain_conversion(benchmark::State& state)
{
    const Image* page = prepare_varied_page();
    std::vector<uint32_t> frame(PIXELS);
    for (auto _ : state) {
        const uint8_t* source = page->pixels;
        const uint32_t* palette = page->palette;
        uint32_t* target = frame.data();
        for (size_t i = 0; i < PIXELS; ++i)
            target[i] = palette[source[i]];
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PIXELS));
}
BENCHMARK(changed_page_plain_conversion);

// Eight pixels per step from one 64-bit load: it looks faster, but the compiler already
// schedules the plain loop well, and which of the two wins has changed between machines and
// compilers (bench/README.md keeps the figures). Kept so the choice stays checkable.
void changed_page_wide_load_conversion(benchmark::State& state)
{
    const Image* page = prepare_varied_page();
    std::vector<uint32_t> frame(PIXELS);
    uint32_t palette[256];
    std::memcpy(palette, page->palette, sizeof palette);
    for (auto _ : state) {
        const uint8_t* source = page->pixels;
        uint32_t* target = frame.data();
        for (size_t i = 0; i < PIXELS; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, source + i, 8);
            for (int k = 0; k < 8; ++k)
                target[i + size_t(k)] = palette[(eight >> (8 * k)) & 0xFF];
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PIXELS));
}
BENCHMARK(changed_page_wide_load_conversion);

}  // namespace

BENCHMARK_MAIN();
