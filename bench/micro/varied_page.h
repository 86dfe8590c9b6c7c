// bench/micro/varied_page.h -- the page frame production is measured on, shared by bench_frames and
// the page's web_shared_cost: a fresh runtime showing a mode-12 page full of varied colours,
// so that no comparison can stop early by luck.
#pragma once

#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/display/display_state.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"

#include <cstddef>
#include <cstdint>
#include <random>

constexpr int VARIED_PAGE_WIDTH = 640;
constexpr int VARIED_PAGE_HEIGHT = 480;
constexpr size_t VARIED_PAGE_PIXELS = size_t{VARIED_PAGE_WIDTH} * VARIED_PAGE_HEIGHT;

inline Image* prepare_varied_page()
{
    reset_control_flags();
    reset_display_flags();
    reset_error_state();
    reset_screen_state();
    prepare_glyph_tables();
    reset_display_state();
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    Image* page = current_pages.display_image.load();
    std::mt19937 random(12);
    for (size_t i = 0; i < VARIED_PAGE_PIXELS; ++i)
        page->pixels[i] = static_cast<uint8_t>(random() & 15);
    return page;
}
