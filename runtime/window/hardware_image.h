// runtime/window/hardware_image.h
// Textures ("hardware images") and the batched drawing of textured rectangles into the
// window. Everything here makes OpenGL calls: WindowThread only. Handles are positive; 0 is
// none. The implementation is hardware_image.cpp.
#pragma once

#include <cstdint>

// Uploads width x height pixels (0xAARRGGBB, rows top first) into a new texture. Falls back to
// a power-of-two padded texture, then to mipmaps, when the direct upload is refused.
int create_hardware_image(int width, int height, const uint32_t* pixels);
// Copies width x height pixels into the existing texture in place. False, changing nothing,
// when the image has another size or a padded or mipmapped texture, or the driver refuses.
bool update_hardware_image(int handle, int width, int height, const uint32_t* pixels);
// The same for the rectangle (x1, y1)-(x2, y2) of the picture alone (inclusive, inside it).
bool update_hardware_image_area(int handle, int width, int height, const uint32_t* pixels, int x1,
                                int y1, int x2, int y2);
// Deletes the texture and its record; an unknown handle shows an alert.
void free_hardware_image(int handle);
bool hardware_image_exists(int handle);

// Queues the source rectangle (inclusive texture pixels) onto the destination rectangle,
// given in frame pixels and mapped into the window through the presentation mapping.
void draw_hardware_image(int dx1, int dy1, int dx2, int dy2, int handle, int sx1, int sy1, int sx2,
                         int sy2, bool blend, bool smooth);
// As draw_hardware_image, with the destination given in window pixels, unmapped.
void draw_hardware_image_in_window(int x1, int y1, int x2, int y2, int handle, int sx1, int sy1,
                                   int sx2, int sy2, bool blend, bool smooth);
// Draws every queued rectangle with one draw call and empties the queue.
void flush_quads();

// Makes the window the drawing target with a 2D projection, y growing downwards from its
// top-left corner. The fixed set-up runs again only when the window's size changed.
void begin_2d_drawing(int window_width, int window_height);
// Paints the margins outside the mapped picture black (full screen with square pixels).
void draw_letterbox_bars(int window_width, int window_height);

// Drawing (clearing included) reaches only the window pixels (x1, y1)-(x2, y2), inclusive, y
// downwards, until draw_everywhere.
void limit_drawing_to(int x1, int y1, int x2, int y2, int window_height);
void draw_everywhere();
