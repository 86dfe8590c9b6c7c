// runtime/screen/image.h
// The Image record: one drawing surface, a screen page or an off-screen image, and the table
// that holds them. Images change only on the ProgramThread; frame production reads the display
// image's pixels from its own thread, and display_lock guards only the hand-over of pages at a
// mode change. Slots live in fixed chunks, so an Image never moves once made.
#pragma once

#include "runtime/base/shared_bytes.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

constexpr uint32_t OWNS_PALETTE = 1;  // owns bits
constexpr uint32_t SCREEN_PAGE = 2;
constexpr uint32_t OWNS_PIXELS = 4;

constexpr uint8_t WRAP_NONE = 0;
constexpr uint8_t WRAP_PENDING = 1;        // the last string ended exactly at the right edge
constexpr uint8_t WRAP_PENDING_SHOWN = 2;  // as 1, and the cursor is shown on the next row

// How an image's graphics state maps a point: pixels as given, pixels moved by the view port
// or origin, or the world window's scale and offset before that.
enum class CoordinateMode : uint8_t { PIXELS = 0, VIEW_PORT = 1, WORLD_WINDOW = 2 };

// Which pixels of a glyph cell printing on a pixel page writes.
enum class PrintMode : uint8_t { INK_ONLY = 1, PAPER_ONLY = 2, INK_AND_PAPER = 3 };

constexpr uint16_t MODE_32BIT = 32;
constexpr uint16_t MODE_256 = 256;

// Where drawing goes and how world points become pixels. Making the next active page hands it
// this record whole (copy_graphics_state), so a page switch keeps the world window and the
// graphics cursor.
struct GraphicsState {
    int32_t view_left;  // view port, inclusive pixel bounds
    int32_t view_top;
    int32_t view_right;
    int32_t view_bottom;
    int32_t origin_x;  // pixel offset added after mapping
    int32_t origin_y;
    float last_world_x;  // graphics cursor, world coordinates
    float last_world_y;
    CoordinateMode coordinate_mode;
    float scale_x;  // world -> pixel: x = world_x * scale_x + offset_x
    float scale_y;
    float offset_x;
    float offset_y;
    float window_x1;  // world coordinates of the view port's corners
    float window_y1;
    float window_x2;
    float window_y2;
    double draw_angle;  // turtle-graphics state, reset by mode changes and clearing
    double draw_scale;
};

// Where and how text goes: the font, the scrolling region, the text cursor and its look, the
// deferred line end and how glyph cells are drawn. Written by the text layer and set_text_region;
// frame production reads the cursor fields of text pages while they change, so those are
// shared fields.
struct PrintState {
    int32_t font;           // 8, 14, 16 (8 wide), 9, 15, 17 (16 wide)
    int16_t text_view_top;  // rows, 1-based: the text scrolling region
    int16_t text_view_bottom;
    SharedField<int16_t> cursor_column;  // text cell, 1-based
    SharedField<int16_t> cursor_row;     // text cell, 1-based
    SharedField<uint8_t> cursor_visible;
    SharedField<uint8_t> cursor_first_line;  // scan lines of the text cursor block
    SharedField<uint8_t> cursor_last_line;
    SharedField<uint8_t> wrap_state;  // WRAP_NONE, WRAP_PENDING, WRAP_PENDING_SHOWN
    PrintMode print_mode;
};

// Slots come from calloc and are reset with Image{}: every field starts as zero, and the record
// stays plain (no default member initialisers) so that zeroed memory is a valid record.
struct Image {
    uint8_t in_use;
    uint8_t is_text;          // cells of (character, attribute) instead of pixels
    uint8_t is_console;       // text goes to the process's standard streams; never set here
    uint16_t width;           // pixels; columns on a text page
    uint16_t height;          // pixels; rows on a text page
    uint8_t bytes_per_pixel;  // 1 indexed, 2 text cell, 4 for 32-bit images
    uint8_t bits_per_pixel;   // 1, 2, 4 or 8 indexed; 16 text; 32
    uint32_t colour_mask;     // (1 << bits_per_pixel) - 1; all ones from 32 bits
    uint16_t mode;            // screen mode; 32 = 32-bit image, 256 = 256-colour image
    uint32_t foreground;      // colour index, or 0xAARRGGBB on 32-bit images
    uint32_t background;
    uint32_t draw_colour;        // colour of the last drawing operation
    uint8_t* pixels;             // width * height * bytes_per_pixel, rows top first, no padding
    uint32_t owns;               // OWNS_PALETTE | SCREEN_PAGE | OWNS_PIXELS
    uint32_t* palette;           // 256 x 0xAARRGGBB; none on 32-bit images; pages share page 0's
    int32_t transparent_colour;  // -1 = none; carried to images made in its likeness
    uint8_t blend_off;           // 32-bit images: store colours instead of blending
    PrintState text;
    GraphicsState graphics;
};
static_assert(std::is_trivially_copyable_v<Image> && std::is_standard_layout_v<Image>,
              "images are zeroed by calloc and copied as plain records");

// Cell size of a built-in font number: 8, 14, 16 are 8 wide, 9, 15, 17 are 16 wide;
// {0, 0} for any other number.
struct CellSize {
    int width;
    int height;
};
CellSize font_cell_size(int32_t font);

// Text columns and rows of an image: width and height on text pages, else pixels divided by
// the font's cell size (a width of 0 counts as 1).
int image_columns(const Image& image);
int image_rows(const Image& image);

// The current pages, in one record because the text, display and control layers use them too.
// write_image takes all drawing and printing and read_image is the source of page copies and
// pixel reads (ProgramThread); display_image is the page frame production shows (ProgramThread
// -> MainLoopThread); initial_screen_flag is 1 while the start-up text screen is untouched
// (ProgramThread). The screen's reset empties it.
struct CurrentPages {
    Image* write_image = nullptr;
    Image* read_image = nullptr;
    std::atomic<Image*> display_image{nullptr};
    int initial_screen_flag = 0;
};
extern CurrentPages current_pages;  // defined once, in screen/image_table.cpp
