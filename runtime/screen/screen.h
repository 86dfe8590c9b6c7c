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
// passed: bit 0 mode, bit 2 active page, bit 3 visual page. colour_switch and the fifth value
// are ignored.
void set_screen_mode(int32_t mode, int32_t colour_switch, int32_t active_page, int32_t visual_page,
                     int32_t ignored, uint32_t passed);
extern int initial_screen_flag;  // 1 while the start-up text screen is untouched
int page_count();                // length of the page list
int get_page(int32_t page);      // slot of a page, made on demand
Image* page_image(int page);     // an existing page, or null; never makes one

void resize_text_screen(int32_t columns, int32_t rows);
void copy_page(ImageHandle source, ImageHandle destination);
ImageHandle copy_image(ImageHandle handle, int32_t mode, uint32_t passed);  // -1 on failure
// copy_image without the picture: the same size, mode, palette and state, every pixel 0.
ImageHandle blank_copy_of_image(ImageHandle handle);
void free_image(ImageHandle handle, uint32_t passed);  // passed bit 0: handle given
ImageHandle new_image(int32_t width, int32_t height, int32_t mode, uint32_t passed);
void set_write_image(ImageHandle handle);
void set_read_image(ImageHandle handle);
ImageHandle get_write_image();
ImageHandle get_read_image();
ImageHandle get_display_image();
void set_image_font(int32_t font, Image& image);
void reset_page_colours();

// ---- colours --------------------------------------------------------------------------------
extern uint32_t DEFAULT_COLOURS_256[256];  // 0xFFRRGGBB, prepared at start-up
extern uint32_t DEFAULT_COLOURS_64[64];
extern const uint32_t MODE10_COLOURS[2][9];  // [blink phase][index], no alpha
void prepare_colour_tables();                // start-up step 7
void default_palette(Image& image);
// passed: bit 0 foreground, bit 1 background, bit 2 third colour.
void set_color(int32_t foreground, int32_t background, int32_t third, uint32_t passed);

// ---- world coordinates and clearing ---------------------------------------------------------
// passed: bit 0 coordinates given, bit 1 screen orientation (y grows downwards).
void set_world_window(float x1, float y1, float x2, float y2, uint32_t passed);
// passed: bit 0 method given, bit 1 colour given.
void clear_screen(int32_t method, uint32_t colour, uint32_t passed);
// passed non-zero: rows given.
void set_text_region(int32_t first_row, int32_t last_row, int32_t passed);
void refresh_key_label_line();

// ---- points, lines, circles -----------------------------------------------------------------
// passed: bit 0 relative to the graphics cursor, bit 1 colour given.
void set_pixel(float x, float y, uint32_t colour, uint32_t passed);
// kind 0 line, 1 box, 2 filled box. passed: bit 0 start given, bit 1 end relative, bit 2 start
// relative, bit 3 colour given, bit 4 style given.
void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind,
               uint32_t style, uint32_t passed);
// passed: bit 0 centre relative, bit 1 colour, bit 2 start angle, bit 3 end angle, bit 4 aspect.
void draw_circle(double x, double y, double radius, uint32_t colour, double start_angle,
                 double end_angle, double aspect, uint32_t passed);
void write_pixel(int x, int y, uint32_t colour);  // write_image, no clipping
uint32_t read_pixel(int x, int y);                // read_image, no clipping
