// Pictures of text pages: cells of (character, attribute) drawn with the built-in glyphs,
// with blinking characters and the blinking text cursor. Only cells whose look changed are
// drawn, on top of a copy of the previous frame. MainLoopThread only; the page's cells, palette
// and cursor are read as shared memory, since the ProgramThread writes them meanwhile.
#include "runtime/display/text_frame.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/shared_bytes.h"
#include "runtime/display/blink.h"
#include "runtime/display/detail/page_frames.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/text/fonts.h"

#include <algorithm>
#include <cstring>

namespace {

struct CellLook {
    const uint8_t* glyph;  // 8 bytes per glyph row, nonzero = ink; null: an empty cell
    int width;             // 8, or 16 when every glyph pixel is drawn twice side by side
    int height;
};

CellLook cell_look(const Image& page, CellSize cell, uint8_t code)
{
    return {glyph_pixels(page.text.font, code), cell.width, cell.height};
}

struct TextCursor {
    int x = -1;  // 0-based cell
    int y = -1;
};

// The cursor of a line that ended exactly at the right edge waits past it and is shown at the
// start of the next row, unless there is no next row.
TextCursor cursor_cell(const Image& page, int rows)
{
    TextCursor cursor{page.text.cursor_column - 1, page.text.cursor_row - 1};
    if (page.text.wrap_state == WRAP_PENDING_SHOWN && page.text.cursor_row < rows) {
        cursor.x = 0;
        cursor.y = page.text.cursor_row;
    }
    return cursor;
}

void draw_cell(uint32_t* frame, int frame_width, int x, int y, const CellLook& look, uint32_t ink,
               uint32_t paper)
{
    uint32_t* row_start = frame + size_t(y) * look.height * frame_width + size_t(x) * look.width;
    for (int row = 0; row < look.height; ++row) {
        uint32_t* target = row_start + size_t(row) * frame_width;
        if (look.glyph == nullptr) {
            std::fill_n(target, look.width, paper);
            continue;
        }
        const uint8_t* bits = look.glyph + row * 8;
        if (look.width == 16) {
            for (int i = 0; i < 8; ++i)
                target[2 * i] = target[2 * i + 1] = bits[i] ? ink : paper;
        } else {
            for (int i = 0; i < 8; ++i)
                target[i] = bits[i] ? ink : paper;
        }
    }
}

void draw_cursor(uint32_t* frame, int frame_width, int x, int y, const CellLook& look,
                 const Image& page, uint32_t colour)
{
    const CursorRows rows =
        cursor_rows(page.text.cursor_first_line, page.text.cursor_last_line, look.height);
    uint32_t* cell_start = frame + size_t(y) * look.height * frame_width + size_t(x) * look.width;
    for (int row = rows.first; row <= rows.last; ++row)
        std::fill_n(cell_start + size_t(row) * frame_width, look.width, colour);
}

}  // namespace

CursorRows cursor_rows(int first_line, int last_line, int cell_height)
{
    const int s = first_line;
    const int e = last_line;
    const int h = cell_height;
    // The bottom rows of a 16-row cell end one row above its edge, as on the old adapters.
    const int bottom = h == 16 ? 14 : h - 1;
    auto bottom_rows = [bottom](int count) { return CursorRows{bottom - count + 1, bottom}; };

    CursorRows rows{0, -1};
    if (e == 0)
        rows = s == 0 ? CursorRows{0, 0} : CursorRows{0, -1};
    else if (e < s)
        rows = {e, h - 1};
    else if (s == e)
        rows = s <= 3 ? CursorRows{s, s} : bottom_rows(1);
    else if (s >= 3)
        rows = e == s + 1   ? bottom_rows(2)
               : e == s + 2 ? bottom_rows(3)
                            : CursorRows{h - h / 2, h - 1};
    else if (s == 2)
        rows = e == 3 ? CursorRows{2, 3} : e == 4 ? bottom_rows(3) : CursorRows{2, h - 1};
    else
        rows = e <= 3 ? CursorRows{s, e} : CursorRows{s, h - 1};

    // Rows past the cell are not drawn.
    rows.last = std::min(rows.last, h - 1);
    if (rows.first >= h) rows = {0, -1};
    return rows;
}

BuildResult build_text_frame(const Image& page, int slot, FrameArea* changed_area)
{
    ComparisonCopies& copies = display_state.comparison_copies;
    const CellSize cell = font_cell_size(page.text.font);
    const int columns = page.width;
    const int rows = page.height;
    if (cell.width <= 0 || cell.height <= 0 || columns == 0 || rows == 0 || page.palette == nullptr)
        return BuildResult::ABANDONED;
    const int frame_width = columns * cell.width;
    const int frame_height = rows * cell.height;
    const size_t cells_size = size_t(columns) * rows * 2;

    bool valid = display_flags.previous_frame_valid.load() != 0;
    if (static_cast<int64_t>(cells_size) != copies.cells_size) {
        copies.cells.assign(cells_size, 0);
        copies.cells_size = static_cast<int64_t>(cells_size);
        copies.cells_frame_order = 0;
        valid = false;
    }
    if (display_state.software_layer.load() == 0 && valid) return BuildResult::ABANDONED;

    // From here on the copies change; they describe a frame again only once this one is made.
    if (!valid) {
        copy_from_shared(copies.palette, page.palette, sizeof copies.palette);
        copies.cells_frame_order = 0;
    } else if (!equal_to_shared(copies.palette, page.palette, sizeof copies.palette)) {
        copy_from_shared(copies.palette, page.palette, sizeof copies.palette);
        copies.cells_frame_order = 0;
        valid = false;
    }
    bool changed = valid && !equal_to_shared(copies.cells.data(), page.pixels, cells_size);

    // Blinking characters and the cursor change with the one blink phase.
    const int blink_phase = text_blink_phase(display_state.blink_counter.load());
    const bool blink_changed = blink_phase != copies.blink_phase;
    const TextCursor cursor = cursor_cell(page, rows);
    const bool cursor_moved = cursor.x != copies.cursor_x || cursor.y != copies.cursor_y;
    if (valid)
        changed = changed || blink_changed || cursor_moved;
    else
        changed = true;
    // The full-screen toggle asks for a new frame even when the page stands still.
    if (display_flags.force_frame.load()) changed = true;
    if (!changed) return BuildResult::ABANDONED;

    const uint64_t base_order = copies.cells_frame_order;
    copies.cells_frame_order = 0;
    if (!prepare_slot(slot, frame_width, frame_height)) return BuildResult::ABANDONED;
    uint32_t* frame = display_state.frame_ring[slot].pixels.get();
    if (valid) {
        const int previous = frame_ring_newest_finished();
        if (previous == -1) {
            show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            valid = false;
        } else if (display_state.frame_ring[previous].order() != base_order) {
            // The newest finished frame is not the one the cell copies were drawn into, so
            // "unchanged" cells may look different in it: draw everything.
            valid = false;
        } else if (display_state.frame_ring[previous].width != frame_width ||
                   display_state.frame_ring[previous].height != frame_height) {
            // A font change keeps the cell count but not the picture size: draw everything.
            valid = false;
        } else {
            std::memcpy(frame, display_state.frame_ring[previous].pixels.get(),
                        size_t(frame_width) * frame_height * 4);
        }
    }

    // What is drawn is what changed: the copied frame is the one finished before this.
    FrameArea drawn = valid ? FrameArea{} : whole_frame(frame_width, frame_height);
    const bool blinking_on = display_state.text_blink_enabled.load() != 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const size_t index = (size_t(y) * columns + x) * 2;
            const uint8_t code = load_shared(page.pixels + index);
            const uint8_t attribute = load_shared(page.pixels + index + 1);
            const bool is_cursor = x == cursor.x && y == cursor.y;
            const bool was_cursor = x == copies.cursor_x && y == copies.cursor_y;
            if (valid && code == copies.cells[index] && attribute == copies.cells[index + 1] &&
                (attribute < 128 || !blink_changed) && (!is_cursor || !blink_changed) &&
                (!was_cursor || !cursor_moved))
                continue;
            copies.cells[index] = code;
            copies.cells[index + 1] = attribute;

            int ink = attribute & 15;
            const int paper = blinking_on ? (attribute >> 4) & 7 : attribute >> 4;
            if (blinking_on && (attribute & 128) && blink_phase == 1) ink = paper;
            const CellLook look = cell_look(page, cell, code);
            draw_cell(frame, frame_width, x, y, look, copies.palette[ink], copies.palette[paper]);
            drawn = unite(drawn, {x * cell.width, y * cell.height, (x + 1) * cell.width - 1,
                                  (y + 1) * cell.height - 1});
            if (page.text.cursor_visible && blink_phase == 1 && is_cursor)
                draw_cursor(frame, frame_width, x, y, look, page, copies.palette[attribute & 15]);
        }
    }

    copies.blink_phase = blink_phase;
    copies.cursor_x = cursor.x;
    copies.cursor_y = cursor.y;
    copies.cells_frame_order = display_state.frame_ring[slot].order();
    *changed_area = drawn;
    return BuildResult::FINISHED;
}
