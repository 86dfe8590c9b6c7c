// Shared set-up of the screen tests: a fresh image table, no pending error, and helpers to
// look at pages pixel by pixel.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/screen/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

class ScreenTest : public ::testing::Test {
  protected:
    // Every test starts from a fresh runtime: the test program's listener resets it.

    // The start-up text screen: mode 0 with only the mode, then the untouched-screen flag.
    static void start_up_screen()
    {
        set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        current_pages.initial_screen_flag = 1;
    }

    // The demonstration's page and world window.
    static void demonstration_screen()
    {
        start_up_screen();
        set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
    }

    static uint8_t pixel(int x, int y)
    {
        return current_pages.write_image->pixels[y * current_pages.write_image->width + x];
    }

    // Every (x, y) whose pixel is not 0.
    static std::vector<std::pair<int, int>> lit_pixels()
    {
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < current_pages.write_image->height; ++y)
            for (int x = 0; x < current_pages.write_image->width; ++x)
                if (pixel(x, y) != 0) lit.emplace_back(x, y);
        return lit;
    }

    static ErrorCode pending() { return error_state.pending_error.load(); }
};
