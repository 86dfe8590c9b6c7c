// runtime/screen/detail/drawing.h
// Pixel rounding, line clipping and the pixel-level plotting shared by the drawing operations
// of runtime/screen/. ProgramThread only.
#pragma once

#include "runtime/screen/image.h"

#include <cstdint>

// Box corners further out than this are pulled in to it: far outside any page, yet small
// enough that differences and products of coordinates stay exact in double precision. Line
// ends up to here are clipped in integers and double precision; a line with an end beyond it
// is clipped from where its ends truly are, at extended precision.
constexpr int64_t LINE_COORDINATE_LIMIT = int64_t{1} << 28;

// A world point as set_pixel maps it: product-plus-offset at extended precision, halves to
// even, origins added. False when the result is no number or beyond any page.
bool point_to_pixel(const Image& image, float world_x, float world_y, int64_t* x, int64_t* y);
// A world point as lines and boxes map it: product-plus-offset stored as a float first, then
// rounded halves to even, origins added; huge values are pulled in to LINE_COORDINATE_LIMIT.
// False when a coordinate is no number.
bool line_point_to_pixel(const Image& image, float world_x, float world_y, int64_t* x, int64_t* y);
// The same mapping without pulling anything in: every float is a whole number of pixels once
// rounded, and a long double holds it exactly. An infinity becomes the largest float, so a
// line towards it keeps a direction. False when a coordinate is no number.
bool line_point_exact(const Image& image, float world_x, float world_y, long double* x,
                      long double* y);
// A float rounded halves to even and pulled in to LINE_COORDINATE_LIMIT; false for NaN.
bool round_line_coordinate(float value, int64_t* rounded);
// Halves away from zero, as line accumulators and circle centres round. The caller keeps the
// value within a page's reach (clipped lines, circles that touch the view port).
int64_t round_half_away(double value);

struct PixelLine {
    int64_t x1, y1, x2, y2;
    int64_t phase;  // pixels cut off at the start
};
struct ViewPort {
    int64_t left, top, right, bottom;  // inclusive
};
ViewPort view_port_of(const Image& image);
// Clips a line of integer end points to the view port; false when nothing is visible.
bool clip_line(PixelLine& line, const ViewPort& port);
// Clips a line between mapped end points of any size (as line_point_exact gives them). Ends
// within LINE_COORDINATE_LIMIT take the integer road of clip_line; a line with a farther end
// is clipped at extended precision from its true ends, so it keeps its direction, and its
// phase is counted from its true start (only the phase modulo 16 is kept then).
bool clip_exact_line(long double x1, long double y1, long double x2, long double y2,
                     const ViewPort& port, PixelLine* line);
// Draws a clipped line: pattern is rotated left once before every pixel, and the pixel is
// written when its lowest bit is set.
void draw_clipped_line(const PixelLine& line, uint32_t pattern, uint32_t colour);

// The style doubled to 32 bits and rotated left by the clip phase (taken modulo 16).
uint32_t line_pattern(uint32_t style, int64_t phase);

void plot_clipped(int64_t x, int64_t y, uint32_t colour);  // dropped outside the view port
void pixel_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour);
// Fills the box between two world corners, clipped to the view port. store: 32-bit colours are
// stored as they are instead of being blended.
void fill_box(float world_x1, float world_y1, float world_x2, float world_y2, uint32_t colour,
              bool store);
