// set_screen_mode: replacing the pages with those of a numbered mode, and choosing the active
// and visual pages. Also the text-screen geometry that mode 0 derives from the old screen.
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr int TEXT_PAGES = 8;

struct TextGeometry {
    int columns;
    int rows;
};

struct TextScreen {
    int columns;
    int rows;
    int32_t font;
};

TextGeometry noted_geometry()
{
    const Image* first = page_image(0);
    if (first == nullptr) return {0, 0};
    return {image_columns(*first), image_rows(*first)};
}

int32_t font_for_text_size(int columns, int rows)
{
    const int32_t font = rows >= 50 ? 8 : rows >= 43 ? 14 : 16;
    return columns <= 40 ? font + 1 : font;
}

TextScreen text_screen_for(TextGeometry noted)
{
    const int32_t columns = screen_state.pending_text_columns;
    const int32_t rows = screen_state.pending_text_rows;
    const int32_t font = screen_state.pending_text_font;
    const ScreenMode& text_mode = *screen_mode_info(0);
    TextScreen screen{text_mode.width, text_mode.height, text_mode.font};
    if (columns == -1 && rows == -1 && font == -1) {
        // clang-format off
        // noted columns, rows -> columns, rows, font
        if      (noted.columns == 80 && noted.rows == 50) screen = {80, 50, 8};
        else if (noted.columns == 40 && noted.rows == 50) screen = {40, 50, 9};
        else if (noted.columns == 80 && noted.rows == 43) screen = {80, 43, 8};
        else if (noted.columns == 40 && noted.rows == 43) screen = {40, 43, 9};
        else if (noted.columns == 40 && noted.rows == 25) screen = {40, 25, 17};
        // clang-format on
    } else {
        // resize_text_screen always sets all three; should one be missing, it is derived as
        // resize_text_screen would.
        screen.columns = columns != -1 ? columns : noted.columns > 0 ? noted.columns : 80;
        screen.rows = rows != -1 ? rows : noted.rows > 0 ? noted.rows : 25;
        screen.font = font != -1 ? font : font_for_text_size(screen.columns, screen.rows);
    }
    screen_state.pending_text_columns = -1;
    screen_state.pending_text_rows = -1;
    screen_state.pending_text_font = -1;
    return screen;
}

// Eight text pages; those that fit go over the shared fixed buffer, one after the other.
Image* build_text_pages(TextGeometry noted)
{
    const TextScreen screen = text_screen_for(noted);
    size_t page_bytes = size_t(screen.columns) * size_t(screen.rows) * 2;
    if (screen.columns == 40 && screen.rows == 25) page_bytes = 2048;
    if (screen.columns == 80 && screen.rows == 25) page_bytes = 4096;
    const size_t fitting = std::min<size_t>(TEXT_PAGES, TEXT_BUFFER_BYTES / page_bytes);

    screen_state.pages.resize(TEXT_PAGES, 0);
    for (size_t page = 0; page < TEXT_PAGES; ++page) {
        Image* image = page < fitting
                           ? make_image(screen_state.text_page_buffer + page * page_bytes,
                                        screen.columns, screen.rows, 0)
                           : allocate_image(screen.columns, screen.rows, 0);
        if (image == nullptr) return nullptr;
        set_image_font(screen.font, *image);
        image->owns |= SCREEN_PAGE;
        screen_state.pages[page] = slot_of(image);
    }
    fill_text_cells(screen_state.text_page_buffer, TEXT_BUFFER_BYTES / 2, BLANK_CELL_CODE,
                    BLANK_CELL_ATTRIBUTE);
    return page_image(0);
}

Image* build_graphics_page(int32_t mode, TextGeometry noted)
{
    const ScreenMode& row = *screen_mode_info(mode);
    if (row.fixed_page_buffer) {
        assert(size_t{row.width} * row.height * row.bytes_per_pixel <= FIXED_PAGE_BUFFER_BYTES &&
               "a mode whose page lives in the fixed buffer must fit it");
        Image* image = make_image(screen_state.fixed_page_buffer, row.width, row.height, mode);
        if (image != nullptr)
            std::memset(screen_state.fixed_page_buffer, 0, FIXED_PAGE_BUFFER_BYTES);
        return image;
    }
    Image* image = allocate_image(row.width, row.height, mode);
    if (image == nullptr) return nullptr;
    // A tall text screen keeps its row count where the new mode's font allows it.
    if (row.tall_text_rows != 0 && noted.columns == 80 && noted.rows == row.tall_text_rows)
        set_image_font(8, *image);
    return image;
}

// The image a negative mode names must survive the release of the old pages: it leaves the
// page list first, and a page that borrowed page 0's palette gets its own copy of it.
bool detach_from_pages(Image& image)
{
    for (size_t page = 1; page < screen_state.pages.size(); ++page)
        if (screen_state.pages[page] == slot_of(&image)) screen_state.pages[page] = 0;
    if (image.palette != nullptr && !(image.owns & OWNS_PALETTE)) {
        uint32_t* own = duplicate_palette(image.palette);
        if (own == nullptr) return false;
        image.palette = own;
        image.owns |= OWNS_PALETTE;
    }
    return true;
}

bool change_mode(int32_t mode, Image* named)
{
    const TextGeometry noted = noted_geometry();
    if (named != nullptr && !detach_from_pages(*named)) return false;
    release_all_pages();
    current_pages.write_image = nullptr;
    current_pages.read_image = nullptr;
    current_pages.display_image.store(nullptr);

    Image* first = nullptr;
    if (named != nullptr) {
        first = named;
        screen_state.page0_borrowed = true;
    } else if (screen_mode_info(mode)->bytes_per_pixel == TEXT_CELL_BYTES) {
        first = build_text_pages(noted);
    } else {
        first = build_graphics_page(mode, noted);
    }
    if (first == nullptr) return false;
    screen_state.pages[0] = slot_of(first);

    first->owns |= SCREEN_PAGE;
    current_pages.write_image = first;
    current_pages.read_image = first;
    current_pages.display_image.store(first);
    first->graphics.draw_angle = 0.0;
    first->graphics.draw_scale = 1.0;
    screen_state.last_active_page = 0;
    return true;
}

void select_active_page(int32_t page)
{
    Image* image = image_at_slot(get_page(page));
    if (image == nullptr) return;
    if (current_pages.write_image != image || current_pages.read_image != image) {
        current_pages.write_image = image;
        current_pages.read_image = image;
        reset_page_colours();
        image->text.text_view_top = 1;
        if (image->text.cursor_row > image_rows(*image)) image->text.cursor_row = 1;
        image->text.text_view_bottom = static_cast<int16_t>(text_view_bottom_for(*image));
    }
    // Also when the page already is the write and read image (made so by set_write_image and
    // set_read_image, which leave the graphics state alone): naming it as the active page is
    // what hands it the previous active page's world window and graphics cursor.
    if (page != screen_state.last_active_page) {
        const Image* previous = page_image(screen_state.last_active_page);
        if (!image->is_text && previous != nullptr && !previous->is_text)
            copy_graphics_state(*previous, *image);
        screen_state.last_active_page = page;
    }
}

bool display_running()
{
    return control_flags.display_loop_started.load() != 0 &&
           display_flags.auto_display.load() != AutoDisplay::OFF;
}

// Frame production reads the pages being replaced, so the change waits until it has let go.
void take_display_lock()
{
    DisplayLock expected = DisplayLock::FREE;
    display_flags.display_lock.compare_exchange_strong(expected, DisplayLock::REQUESTED);
    wake_frame_production_now();
    while (display_flags.display_lock.load() != DisplayLock::GRANTED)
        platform::sleep_ms(0);
}

}  // namespace

void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page, int32_t visual_page,
                     int32_t ignored, uint32_t passed)
{
    (void)colour_switch;
    (void)ignored;
    if (error_pending()) return;
    const bool mode_given = passed & SCREEN_MODE_GIVEN;
    bool active_given = passed & SCREEN_ACTIVE_PAGE;
    bool visual_given = passed & SCREEN_VISUAL_PAGE;
    if (current_pages.initial_screen_flag &&
        !(mode_given && mode == 0 && !active_given && !visual_given))
        current_pages.initial_screen_flag = 0;

    bool mode_change = false;
    Image* named = nullptr;
    if (mode_given) {
        const Image* first = page_image(0);
        if (mode < 0) {
            named = live_image(mode);
            if (named == nullptr) {
                raise_error(ERROR_INVALID_HANDLE);
                return;
            }
            mode_change = named != first;
        } else if (const ScreenMode* row = screen_mode_info(mode); !row || !row->selectable) {
            raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
            return;
        } else {
            mode_change = first == nullptr || first->mode != mode ||
                          screen_state.pending_text_columns != -1 ||
                          screen_state.pending_text_rows != -1 ||
                          screen_state.pending_text_font != -1;
        }
    }
    // All refusals come before get_page, which may make pages.
    if ((active_given && (active_page < 0 || active_page > MAX_PAGE_NUMBER)) ||
        (visual_given && (visual_page < 0 || visual_page > MAX_PAGE_NUMBER))) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    if (active_given && !visual_given) {
        visual_page = active_page;
        visual_given = true;
    }
    bool page_change = false;
    if (!mode_change && active_given) {
        const Image* image = image_at_slot(get_page(active_page));
        if (image == nullptr) return;
        page_change =
            page_change || image != current_pages.write_image || image != current_pages.read_image;
    }
    if (!mode_change && visual_given) {
        const Image* image = image_at_slot(get_page(visual_page));
        if (image == nullptr) return;
        page_change = page_change || image != current_pages.display_image.load();
    }
    if (!mode_change && !page_change) return;

    const bool locked = mode_change && display_running();
    if (locked) take_display_lock();
    display_flags.previous_frame_valid.store(0);

    bool built = true;
    if (mode_change) built = change_mode(mode, named);
    if (built && active_given) select_active_page(active_page);
    if (built && visual_given) {
        Image* image = image_at_slot(get_page(visual_page));
        if (image != nullptr && image != current_pages.display_image.load())
            current_pages.display_image.store(image);
    }
    if (locked) display_flags.display_lock.store(DisplayLock::FREE);
    note_display_change();  // another page, or the same page anew
    // Without a page 0 nothing could be drawn any more: out of memory ends the program.
    if (!built) raise_error(ERROR_CRITICAL_OUT_OF_MEMORY);
}

void resize_text_screen(int32_t columns, int32_t rows)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    current_pages.initial_screen_flag = 0;
    if (columns < 1 || rows < 1 || columns > 0xFFFF || rows > 0xFFFF) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    const Image& image = *current_pages.write_image;
    if (!image.is_text) return;  // graphics screens keep their size
    const int32_t font = font_for_text_size(columns, rows);
    if (image.text.font == font && image.width == columns && image.height == rows) return;
    screen_state.pending_text_columns = columns;
    screen_state.pending_text_rows = rows;
    screen_state.pending_text_font = font;
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
}
