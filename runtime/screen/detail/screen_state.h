// runtime/screen/detail/screen_state.h
// The screen layer's own state: the image table, the page list, the pending text geometry, the
// key label line, the blending tables and the two fixed page buffers. ProgramThread only. Other
// subsystems use screen.h; these helpers are shared by the files of runtime/screen/ alone.
#pragma once

#include "runtime/screen/image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

constexpr int FIRST_USABLE_SLOT = 2;  // slots 0 and 1 are never handed out
constexpr int32_t MAX_PAGE_NUMBER = 65535;
constexpr size_t FIXED_PAGE_BUFFER_BYTES = 64000;
constexpr size_t TEXT_BUFFER_BYTES = 65536;

// Chunks of the image table come from calloc (see add_chunk) and go back with free.
struct FreeImageChunk {
    void operator()(Image* chunk) const { std::free(chunk); }
};

// The blending lookup tables of 32-bit images (blend.cpp). Once built they are constants, so a
// reset of the screen keeps them; release_blend_tables forgets them.
struct BlendTables {
    std::unique_ptr<uint8_t[]> channels;  // [alpha][source][destination]
    std::unique_ptr<uint8_t[]> alphas;    // [alpha][destination alpha]
    // Set once the tables were asked for: when they could not be had, blend_pixel computes each
    // value instead of trying the allocation again for every pixel.
    bool tried = false;
};

// Every field is written and read on the ProgramThread (start-up runs before it exists).
struct ScreenState {
    // Slots live in chunks of IMAGE_TABLE_GROWTH records that are never moved or freed before
    // the next reset, so an Image* stays valid for as long as its slot is in use.
    // image_table.cpp hands slots out and takes them back.
    std::vector<std::unique_ptr<Image[], FreeImageChunk>> chunks;
    int slots_used = FIRST_USABLE_SLOT;  // slots below this were handed out at least once
    std::vector<int> free_slots;         // last released, first reused

    // The page list: get_page fills it on demand, release_all_pages empties it, and
    // set_screen_mode reads and changes it.
    std::vector<int> pages{0};    // slot by page number, 0 = not made yet
    int last_active_page = 0;     // select_active_page: whose graphics state a new page takes
    bool page0_borrowed = false;  // page 0 is an image that a negative mode named

    // Text geometry for the next mode-0 screen: resize_text_screen sets it, set_screen_mode
    // uses it up (-1 = derive it from the old screen).
    int32_t pending_text_columns = -1;
    int32_t pending_text_rows = -1;
    int32_t pending_text_font = -1;

    // Kept because the runtime's operation names it, for a later program that switches on the
    // function-key label line (the last text row); nothing in this one does, so nothing reads it
    // and the line is never drawn. Such a program would redraw the line at the end of every
    // set_screen_mode and clear_screen, printing each of its bytes as a glyph.
    bool key_label_on = false;

    BlendTables blend;  // blend_pixel builds them on the first true blend

    // The fixed page memory of set_screen_mode: the one page of the modes whose table row says
    // fixed_page_buffer (mode 13), and the text pages that fit (frame production reads them as
    // the display image's pixels).
    uint8_t fixed_page_buffer[FIXED_PAGE_BUFFER_BYTES] = {};
    uint8_t text_page_buffer[TEXT_BUFFER_BYTES] = {};
};
// Never destroyed: images still alive when the process ends stay reachable, so the leak
// checker does not report the screen the program ended with.
extern ScreenState& screen_state;

// ---- slots and handles ----------------------------------------------------------------------
int acquire_slot();                // a zeroed slot, or 0 after raising 502/503
Image& slot_record(int slot);      // the record of a handed-out slot, in use or not
void release_slot(int slot);       // zeroes the record and makes the slot reusable
void release_image(Image& image);  // frees owned pixels and palette, then the slot
// A handle as the operations resolve it: a live image for a negative handle (else 258 is
// raised), get_page for the rest. Null when an error was raised.
Image* resolve_handle(int32_t handle);
Image* live_image(int32_t handle);  // negative handles only, no error raised; else null

// ---- making images --------------------------------------------------------------------------
// No world window: scales 1, offsets 0, the window corners on the image's corners.
void clear_world_mapping(Image& image);
bool valid_image_mode(int32_t mode);
// make_image over given memory (not owned); null when the size or mode is refused or a slot
// or palette cannot be had.
Image* make_image(uint8_t* memory, int32_t width, int32_t height, int32_t mode);
// make_image plus its own zeroed (text: blank-cell) memory; null on failure.
Image* allocate_image(int32_t width, int32_t height, int32_t mode);
size_t image_bytes(const Image& image);
int text_view_bottom_for(const Image& image);  // rows - 1, at least 1
int font_cell_height(const Image& image);      // pixels; the font's, 0 counted as 1

// ---- pages ----------------------------------------------------------------------------------
void release_all_pages();
void copy_graphics_state(const Image& from, Image& to);

// ---- blending of 32-bit images --------------------------------------------------------------
// blend_pixel (pixel_store.h) builds the lookup tables on its first true blend.
bool blend_tables_built();
void release_blend_tables();  // tests: back to a fresh process, no tables
