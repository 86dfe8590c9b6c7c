// Shared set-up of the display tests: a clean ring, presentation state and screen, and pages
// built by hand so that each test controls every byte the producer reads.
#pragma once

#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/reset.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/presentation.h"
#include "runtime/display/produce_frame.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// A page that owns its memory. Image fields not set here stay zero.
struct TestPage {
    Image image{};
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);

    void attach()
    {
        image.pixels = bytes.data();
        image.palette = palette.data();
        current_pages.display_image = &image;
    }
};

// An indexed graphics page (mode 12: 16 colours, one byte per pixel).
inline std::unique_ptr<TestPage> make_indexed_page(int width, int height, uint16_t mode = 12,
                                                   uint8_t bits_per_pixel = 4)
{
    auto page = std::make_unique<TestPage>();
    page->image.width = static_cast<uint16_t>(width);
    page->image.height = static_cast<uint16_t>(height);
    page->image.mode = mode;
    page->image.bytes_per_pixel = 1;
    page->image.bits_per_pixel = bits_per_pixel;
    page->bytes.assign(size_t(width) * height, 0);
    for (uint32_t i = 0; i < 256; ++i)
        page->palette[i] = 0xFF000000u | (i * 0x010203u);
    page->attach();
    return page;
}

// A text page of (character, attribute) cells.
inline std::unique_ptr<TestPage> make_text_page(int columns, int rows, int32_t font = 16)
{
    auto page = std::make_unique<TestPage>();
    page->image.is_text = 1;
    page->image.width = static_cast<uint16_t>(columns);
    page->image.height = static_cast<uint16_t>(rows);
    page->image.mode = 0;
    page->image.bytes_per_pixel = 2;
    page->image.bits_per_pixel = 16;
    page->image.text.font = font;
    page->image.text.cursor_column = 1;
    page->image.text.cursor_row = 1;
    page->bytes.assign(size_t(columns) * rows * 2, 0);
    for (size_t i = 0; i < page->bytes.size(); i += 2) {
        page->bytes[i] = ' ';
        page->bytes[i + 1] = 0x07;
    }
    for (uint32_t i = 0; i < 256; ++i)
        page->palette[i] = 0xFF000000u | (i * 0x101010u);
    page->attach();
    return page;
}

inline int count_slots_in(int state)
{
    int count = 0;
    for (const DisplayFrame& frame : display_state.frame_ring)
        count += frame.state() == state ? 1 : 0;
    return count;
}

// The frame a renderer would show next: the newest ready or shown one.
inline const DisplayFrame& newest_frame()
{
    const int slot = frame_ring_newest_finished();
    EXPECT_NE(slot, -1) << "no frame was ever finished";
    return display_state.frame_ring[slot == -1 ? 0 : slot];
}

inline uint32_t frame_pixel(const DisplayFrame& frame, int x, int y)
{
    return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
}

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_runtime();
        prepare_glyph_tables();
    }
    void TearDown() override
    {
        current_pages.display_image = nullptr;
        reset_runtime();
    }

    // One pass of the MainLoopThread's frame half: an attempt, then the blink counter.
    static void attempt()
    {
        produce_frame();
        display_state.blink_counter.fetch_add(1);
    }
};
