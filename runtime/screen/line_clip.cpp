// Clipping and stepping of lines between integer pixels.
// Limit: a line with an end beyond LINE_COORDINATE_LIMIT is clipped at long double precision
// (64-bit mantissa); while its ends stay within about 2^60 pixels the clipped ends are within
// a small fraction of a pixel of the true line, farther out they may drift by whole pixels.
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The clipping below runs on two kinds of coordinates: int64_t ends with double-precision
// gradients for every line whose ends lie within LINE_COORDINATE_LIMIT (the ordinary road),
// and long double ends and gradients for a line with a farther end. Both are whole numbers.

template <typename Coord> bool inside(const ViewPort& port, Coord x, Coord y)
{
    return x >= port.left && x <= port.right && y >= port.top && y <= port.bottom;
}

// numerator / |denominator|; a zero divisor gives an infinity of the numerator's sign (the
// numerator is never zero then, as the two points differ).
template <typename Real, typename Coord> Real gradient(Coord numerator, Coord denominator)
{
    const Real divisor = std::fabs(static_cast<Real>(denominator));
    if (divisor == 0) {
        const Real infinity = std::numeric_limits<Real>::infinity();
        return numerator < 0 ? -infinity : infinity;
    }
    return static_cast<Real>(numerator) / divisor;
}

template <typename Real> int64_t round_clipped(Real value)
{
    int64_t rounded = 0;
    round_line_coordinate(static_cast<float>(value), &rounded);
    return rounded;
}

// Moves (x, y) along the line towards (to_x, to_y) onto the view port's edge: the first test
// whose conditions hold, its range check included, wins. False when none does.
template <typename Real, typename Coord>
bool move_onto_port(Coord& x, Coord& y, Coord to_x, Coord to_y, const ViewPort& port)
{
    const Real gx = gradient<Real>(to_x - x, to_y - y);
    const Real gy = gradient<Real>(to_y - y, to_x - x);
    const auto top = static_cast<Real>(port.top);
    const auto bottom = static_cast<Real>(port.bottom);
    const auto left = static_cast<Real>(port.left);
    const auto right = static_cast<Real>(port.right);
    if (x > port.right && gx < 0) {
        const Real new_y =
            static_cast<Real>(y) + static_cast<Real>(x - static_cast<Coord>(port.right)) * gy;
        if (top <= new_y && new_y <= bottom) {
            x = static_cast<Coord>(port.right);
            y = static_cast<Coord>(round_clipped(new_y));
            return true;
        }
    }
    if (x < port.left && gx > 0) {
        const Real new_y =
            static_cast<Real>(y) + static_cast<Real>(static_cast<Coord>(port.left) - x) * gy;
        if (top <= new_y && new_y <= bottom) {
            x = static_cast<Coord>(port.left);
            y = static_cast<Coord>(round_clipped(new_y));
            return true;
        }
    }
    if (y < port.top && gy > 0) {
        const Real new_x =
            static_cast<Real>(x) + static_cast<Real>(static_cast<Coord>(port.top) - y) * gx;
        if (left <= new_x && new_x <= right) {
            x = static_cast<Coord>(round_clipped(new_x));
            y = static_cast<Coord>(port.top);
            return true;
        }
    }
    if (y > port.bottom && gy < 0) {
        const Real new_x =
            static_cast<Real>(x) + static_cast<Real>(y - static_cast<Coord>(port.bottom)) * gx;
        if (left <= new_x && new_x <= right) {
            x = static_cast<Coord>(round_clipped(new_x));
            y = static_cast<Coord>(port.bottom);
            return true;
        }
    }
    return false;
}

// Both ends onto the view port; false when nothing is visible.
template <typename Real, typename Coord>
bool clip_ends(Coord& x1, Coord& y1, Coord& x2, Coord& y2, const ViewPort& port)
{
    if (inside(port, x1, y1)) {
        if (x1 == x2 && y1 == y2) return true;
    } else {
        if (x1 == x2 && y1 == y2) return false;
        const bool same_side =
            (x1 < port.left && x2 < port.left) || (x1 > port.right && x2 > port.right) ||
            (y1 < port.top && y2 < port.top) || (y1 > port.bottom && y2 > port.bottom);
        if (same_side) return false;
        if (!move_onto_port<Real>(x1, y1, x2, y2, port)) return false;
    }
    return inside(port, x2, y2) || move_onto_port<Real>(x2, y2, x1, y1, port);
}

// The pixels cut off between a far true start and its clipped start, modulo 16: counted along
// the axis where more was cut, as for ordinary lines. The far coordinate may lie beyond any
// integer type, but it is a whole number, and its remainder by 16 is exact.
int64_t far_phase(long double old_x, long double old_y, int64_t new_x, int64_t new_y)
{
    const bool along_x = std::fabs(old_x - static_cast<long double>(new_x)) >=
                         std::fabs(old_y - static_cast<long double>(new_y));
    const long double old = along_x ? old_x : old_y;
    const int64_t now = along_x ? new_x : new_y;
    const auto rest = static_cast<int64_t>(std::fmod(old, 16.0L));  // -15 ... 15
    const int64_t cut = old >= static_cast<long double>(now) ? rest - now : now - rest;
    return ((cut % 16) + 16) % 16;
}

uint32_t rotate_left(uint32_t value, unsigned count)
{
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

}  // namespace

bool clip_line(PixelLine& line, const ViewPort& port)
{
    const int64_t old_x = line.x1;
    const int64_t old_y = line.y1;
    if (!clip_ends<double>(line.x1, line.y1, line.x2, line.y2, port)) return false;
    line.phase = std::max(std::abs(old_x - line.x1), std::abs(old_y - line.y1));
    return true;
}

bool clip_exact_line(long double x1, long double y1, long double x2, long double y2,
                     const ViewPort& port, PixelLine* line)
{
    const auto limit = static_cast<long double>(LINE_COORDINATE_LIMIT);
    const bool near = std::fabs(x1) <= limit && std::fabs(y1) <= limit && std::fabs(x2) <= limit &&
                      std::fabs(y2) <= limit;
    if (near) {
        *line = {static_cast<int64_t>(x1), static_cast<int64_t>(y1), static_cast<int64_t>(x2),
                 static_cast<int64_t>(y2), 0};
        return clip_line(*line, port);
    }
    // Pulling each coordinate in on its own would bend the line; clip it where it truly runs.
    // Once clipped, both ends lie on the view port and fit the integer line again.
    long double start_x = x1, start_y = y1, end_x = x2, end_y = y2;
    if (!clip_ends<long double>(start_x, start_y, end_x, end_y, port)) return false;
    *line = {static_cast<int64_t>(start_x), static_cast<int64_t>(start_y),
             static_cast<int64_t>(end_x), static_cast<int64_t>(end_y), 0};
    line->phase = far_phase(x1, y1, line->x1, line->y1);
    return true;
}

void draw_clipped_line(const PixelLine& line, uint32_t pattern, uint32_t colour)
{
    const int64_t dx = std::abs(line.x2 - line.x1);
    const int64_t dy = std::abs(line.y2 - line.y1);
    if (dx > dy) {
        const float step = static_cast<float>(line.y2 - line.y1) / static_cast<float>(dx);
        const int64_t direction = line.x2 >= line.x1 ? 1 : -1;
        float y = static_cast<float>(line.y1);
        int64_t x = line.x1;
        for (int64_t i = 0; i <= dx; ++i) {
            pattern = rotate_left(pattern, 1);
            if (pattern & 1) plot_clipped(x, round_half_away(y), colour);
            x += direction;
            y += step;
        }
    } else {
        const float step =
            dy == 0 ? 0.0f : static_cast<float>(line.x2 - line.x1) / static_cast<float>(dy);
        const int64_t direction = line.y2 >= line.y1 ? 1 : -1;
        float x = static_cast<float>(line.x1);
        int64_t y = line.y1;
        for (int64_t i = 0; i <= dy; ++i) {
            pattern = rotate_left(pattern, 1);
            if (pattern & 1) plot_clipped(round_half_away(x), y, colour);
            y += direction;
            x += step;
        }
    }
}

void pixel_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour)
{
    if (current_pages.write_image == nullptr) return;
    PixelLine line{x1, y1, x2, y2, 0};
    if (clip_line(line, view_port_of(*current_pages.write_image)))
        draw_clipped_line(line, 0xFFFFFFFFu, colour);
}

uint32_t line_pattern(uint32_t style, int64_t phase)
{
    const uint32_t doubled = (style & 0xFFFFu) * 0x10001u;
    return rotate_left(doubled, static_cast<unsigned>(phase % 16));
}
