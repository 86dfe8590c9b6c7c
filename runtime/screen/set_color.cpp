// set_color: the foreground and background of the write image, with each mode's own ranges
// and palette side effects.
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

#include <cassert>

namespace {

void apply_background(Image& image, ColourRule rule, uint32_t value)
{
    switch (rule) {
    case ColourRule::BLINK_ENTRY:
        store_palette_entry(image.palette, 4, value);
        break;
    case ColourRule::BORDER_FROM_64:
        store_palette_entry(image.palette, 0, default_colours_64[value]);
        break;
    case ColourRule::BORDER_FROM_256:
        store_palette_entry(image.palette, 0, default_colours_256[value]);
        break;
    case ColourRule::FOUR_COLOUR_SETS: {
        const int entries[3] = {(value & 1) ? 3 : 2, (value & 1) ? 5 : 4, (value & 1) ? 7 : 6};
        for (int i = 0; i < 3; ++i)
            store_palette_entry(image.palette, 1 + i, default_colours_256[entries[i]]);
        break;
    }
    case ColourRule::TEXT_CELLS:
        image.background = value & 7;
        break;
    case ColourRule::STORE:
        image.background = value;
        break;
    }
}

}  // namespace

void set_color(int32_t foreground, int32_t background, int32_t third, uint32_t passed)
{
    (void)third;  // only whether it was given matters
    if (error_pending() || (passed & 7) == 0) return;
    assert(current_pages.write_image != nullptr &&
           "set_screen_mode must run before colours are set");
    if (current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    const ScreenMode* row = screen_mode_info(image.mode);
    // Unsigned comparisons: a negative number counts as too large.
    const auto fore = static_cast<uint32_t>(foreground);
    const auto back = static_cast<uint32_t>(background);
    const bool refused = row == nullptr || ((passed & COLOR_THIRD) && !row->third_colour_allowed) ||
                         ((passed & COLOR_FOREGROUND) && fore > row->foreground_max) ||
                         ((passed & COLOR_BACKGROUND) && back > row->background_max);
    if (refused) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    if (passed & COLOR_FOREGROUND) {
        if (row->colour_rule == ColourRule::FOUR_COLOUR_SETS)
            store_palette_entry(image.palette, 0, default_colours_256[fore]);
        else
            image.foreground = fore;
    }
    if (passed & COLOR_BACKGROUND) apply_background(image, row->colour_rule, back);
    // A palette entry changed: the pages of a screen share one palette, so the page on screen
    // may show it. The other rules change only what later drawing uses (the animation sets its
    // colour three times a step), which nobody sees until it draws.
    const bool palette_changed =
        row->colour_rule == ColourRule::FOUR_COLOUR_SETS ||
        ((passed & COLOR_BACKGROUND) && (row->colour_rule == ColourRule::BLINK_ENTRY ||
                                         row->colour_rule == ColourRule::BORDER_FROM_64 ||
                                         row->colour_rule == ColourRule::BORDER_FROM_256));
    if (palette_changed) note_display_change();
}
