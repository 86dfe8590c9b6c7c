// runtime/screen/screen.h
// Pages, screen modes and the image operations of the screen layer. ProgramThread only,
// except where a comment says otherwise. Every operation returns at once, doing nothing, while
// an error of the running statement is pending. Handles: a negative ImageHandle is minus a
// slot number, zero or positive is a screen page number.
#pragma once

#include "runtime/screen/image.h"

#include <cstdint>

using ImageHandle = int32_t;

// ---- the image table ----------------------------------------------------------------------
constexpr int IMAGE_TABLE_GROWTH = 4096;

// Builds an empty table (4096 slots, slots 0 and 1 never handed out) and forgets every image,
// page and palette: start-up step 2, and the start of every test.
void reset_screen_state();

Image* image_at_slot(int slot);  // null when the slot was never used or is free
int slot_of(const Image* image);

// ---- pages and modes ------------------------------------------------------------------------
// Bits of passed: which arguments were given. colour_switch and the fifth value are ignored.
constexpr uint32_t SCREEN_MODE_GIVEN = 1;
constexpr uint32_t SCREEN_ACTIVE_PAGE = 4;
constexpr uint32_t SCREEN_VISUAL_PAGE = 8;
void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page, int32_t visual_page,
                     int32_t ignored, uint32_t passed);
int page_count();             // length of the page list
int get_page(int32_t page);   // slot of a page, made on demand
Image* page_image(int page);  // an existing page, or null; never makes one

void resize_text_screen(int32_t columns, int32_t rows);
void copy_page(ImageHandle source, ImageHandle destination);
// passed bit IMAGE_FIRST_GIVEN: copy_image's mode (which must match), free_image's handle,
// new_image's mode; without it new_image copies the write image's mode, palette and colours.
constexpr uint32_t IMAGE_FIRST_GIVEN = 1;
ImageHandle copy_image(ImageHandle handle, int32_t mode, uint32_t passed);  // -1 on failure
// copy_image without the picture: the same size, mode, palette and state, every pixel 0.
ImageHandle blank_copy_of_image(ImageHandle handle);
void free_image(ImageHandle handle, uint32_t passed);
ImageHandle new_image(int32_t width, int32_t height, int32_t mode, uint32_t passed);
void set_write_image(ImageHandle handle);
void set_read_image(ImageHandle handle);
ImageHandle get_write_image();
ImageHandle get_read_image();
ImageHandle get_display_image();
// After an operation wrote into image (pixels, cells, cursor, palette): when it is the page on
// screen, frame production, which sleeps while nothing changes, looks within a frame period.
void note_written(const Image& image);
// The same for an operation that wrote only pixel rows first to last (clipped to the image):
// frame production then compares only those rows. The animation's points and circles say so.
void note_written_rows(const Image& image, int64_t first, int64_t last);
void set_image_font(int32_t font, Image& image);
void reset_page_colours();

// ---- colours --------------------------------------------------------------------------------
// 0xFFRRGGBB; reset_screen_state fills them through prepare_colour_tables, and they are only
// read after.
extern uint32_t default_colours_256[256];
extern uint32_t default_colours_64[64];
extern const uint32_t MODE10_COLOURS[2][9];  // [blink phase][index], no alpha
void prepare_colour_tables();                // run by reset_screen_state
void default_palette(Image& image);
constexpr uint32_t COLOR_FOREGROUND = 1;  // bits of set_color's passed
constexpr uint32_t COLOR_BACKGROUND = 2;
constexpr uint32_t COLOR_THIRD = 4;
void set_color(int32_t foreground, int32_t background, int32_t third, uint32_t passed);

// ---- world coordinates and clearing ---------------------------------------------------------
constexpr uint32_t WORLD_COORDINATES = 1;         // bits of set_world_window's passed
constexpr uint32_t WORLD_SCREEN_ORIENTATION = 2;  // y grows downwards
void set_world_window(float world_x1, float world_y1, float world_x2, float world_y2,
                      uint32_t passed);
constexpr uint32_t CLEAR_METHOD = 1;  // bits of clear_screen's passed
constexpr uint32_t CLEAR_COLOUR = 2;
void clear_screen(int32_t method, uint32_t colour, uint32_t passed);
// passed non-zero: rows given.
void set_text_region(int32_t first_row, int32_t last_row, int32_t passed);

// ---- points, lines, circles -----------------------------------------------------------------
constexpr uint32_t PIXEL_RELATIVE = 1;  // bits of set_pixel's passed: to the graphics cursor
constexpr uint32_t PIXEL_COLOUR = 2;
void set_pixel(float world_x, float world_y, uint32_t colour, uint32_t passed);
constexpr int32_t LINE_KIND_LINE = 0;  // draw_line's kind
constexpr int32_t LINE_KIND_BOX = 1;
constexpr int32_t LINE_KIND_FILLED_BOX = 2;
constexpr uint32_t LINE_START = 1;  // bits of draw_line's passed; without it the graphics cursor
constexpr uint32_t LINE_END_RELATIVE = 2;
constexpr uint32_t LINE_START_RELATIVE = 4;
constexpr uint32_t LINE_COLOUR = 8;
constexpr uint32_t LINE_STYLE = 16;
void draw_line(float world_x1, float world_y1, float world_x2, float world_y2, uint32_t colour,
               int32_t kind, uint32_t style, uint32_t passed);
constexpr uint32_t CIRCLE_RELATIVE = 1;  // bits of draw_circle's passed: centre relative
constexpr uint32_t CIRCLE_COLOUR = 2;
constexpr uint32_t CIRCLE_START = 4;  // start angle
constexpr uint32_t CIRCLE_END = 8;    // end angle
constexpr uint32_t CIRCLE_ASPECT = 16;
void draw_circle(double world_x, double world_y, double radius, uint32_t colour, double start_angle,
                 double end_angle, double aspect, uint32_t passed);
void write_pixel(int x, int y, uint32_t colour);  // write_image, no clipping
uint32_t read_pixel(int x, int y);                // read_image, no clipping
