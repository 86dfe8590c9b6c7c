/*
 * Draws and erases the line editor's cursor by inverting pixels in the page, and tells from the
 * clock when the blinking form should show. The timing and drawing functions both ask
 * solid_cursor_block which form applies, so they agree. Nothing here records whether the cursor is
 * drawn, so the caller must pair the toggles.
 */
#include "runtime/text/detail/cursor_block.h"

#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

namespace {
constexpr int32_t FIRST_LOADED_FONT = 32;
constexpr int64_t BLINK_BIT = 1 << 9;
}  // namespace

bool solid_cursor_block(const Image& page)
{
    const ScreenMode* mode = screen_mode_info(page.mode);
    return mode != nullptr && mode->cursor != CursorKind::BAR &&
           page.text.font < FIRST_LOADED_FONT && font_cell_size(page.text.font).width > 0;
}

bool cursor_block_due(const Image& page, int64_t clock_ms)
{
    return solid_cursor_block(page) || (clock_ms & BLINK_BIT) == 0;
}

int64_t cursor_block_change_in(const Image& page, int64_t clock_ms)
{
    if (solid_cursor_block(page)) return INT64_MAX;
    // At clock_ms 700 the low nine bits hold 188, so 324 ms remain until the bit flips at 1024.
    return BLINK_BIT - (clock_ms & (BLINK_BIT - 1));
}

void toggle_cursor_block()
{
    Image& page = *current_pages.write_image;
    if (page.is_text) return;
    const CellSize cell = font_cell_size(page.text.font);
    const int width = solid_cursor_block(page) ? cell.width : 1;
    const int x0 = (page.text.cursor_column - 1) * cell.width;
    const int y0 = (page.text.cursor_row - 1) * cell.height;
    if (cell.height <= 0 || x0 < 0 || y0 < 0 || x0 + width > page.width ||
        y0 + cell.height > page.height)
        return;
    const uint8_t blend_off = page.blend_off;
    // Blending could mix the XORed value with the old pixel, and a second toggle would then not
    // restore it.
    page.blend_off = 1;
    for (int y = y0; y < y0 + cell.height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            write_pixel(x, y, read_pixel(x, y) ^ page.foreground);
    page.blend_off = blend_off;
    note_written(page);
}
