// While an error is pending, the rest of the statement does nothing: every operation the
// script can call returns at once, so that the dialog after the statement reports the first
// error and the screen, the keys and the clock are as that error left them.
#include "runtime/base/delay.h"
#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"
#include "runtime/text/locate.h"
#include "runtime/text/print.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// What a statement operation could change: the page record, its pixels and palette, the
// current images, the key buffer, the sleeps.
struct Observed {
    Image* write = nullptr;
    Image* read = nullptr;
    std::vector<uint8_t> record;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    size_t sleeps = 0;

    static Observed now()
    {
        Observed o;
        o.write = current_pages.write_image;
        o.read = current_pages.read_image;
        const auto* bytes = reinterpret_cast<const uint8_t*>(current_pages.write_image);
        o.record.assign(bytes, bytes + sizeof(Image));
        o.pixels.assign(current_pages.write_image->pixels,
                        current_pages.write_image->pixels +
                            size_t(current_pages.write_image->width) *
                                current_pages.write_image->height);
        o.palette.assign(current_pages.write_image->palette,
                         current_pages.write_image->palette + 256);
        o.sleeps = simulated_platform.sleeps.size();
        return o;
    }
    bool operator==(const Observed&) const = default;
};

struct Operation {
    const char* name;
    std::function<void()> run;
};

TEST(ErrorPending, NoStatementOperationDoesAnything)
{
    const Operation operations[] = {
        {"print_text", [] { print_text("abc", 1); }},
        {"locate_cursor", [] { locate_cursor(4, 20, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN); }},
        {"read_key_text", [] { EXPECT_TRUE(read_key_text().empty()); }},
        {"delay_seconds", [] { delay_seconds(1.0); }},
        {"set_pixel", [] { set_pixel(1, 1, 0, 0); }},
        {"draw_line", [] { draw_line(0, 0, 9, 9, 0, LINE_KIND_LINE, 0, LINE_START); }},
        {"draw_circle", [] { draw_circle(50, 50, 5, 0, 0, 0, 0, 0); }},
        {"write_pixel", [] { write_pixel(3, 3, 9); }},
        {"clear_screen", [] { clear_screen(0, 9, CLEAR_COLOUR); }},
        {"set_color", [] { set_color(12, 0, 0, COLOR_FOREGROUND); }},
        {"set_world_window", [] { set_world_window(0, 0, 10, 10, WORLD_COORDINATES); }},
        {"set_screen_mode", [] { set_screen_mode(13, 0, 0, 0, 0, SCREEN_MODE_GIVEN); }},
    };
    for (const Operation& operation : operations) {
        reset_simulated_platform();
        reset_runtime();
        prepare_glyph_tables();
        set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
        process_key_down('k');
        ASSERT_FALSE(error_pending());
        const Observed before = Observed::now();

        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        operation.run();

        EXPECT_TRUE(Observed::now() == before) << operation.name << " changed something";
        EXPECT_EQ(error_state.pending_error.load(), ERROR_ILLEGAL_FUNCTION_CALL)
            << operation.name << ": the first error stays the one reported";
        // The key waited; no operation threw it away.
        reset_error_state();
        EXPECT_EQ(read_key_text().str(), "k") << operation.name;
    }
}

}  // namespace
