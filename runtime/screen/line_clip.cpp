// Clipping and stepping of lines between integer pixels.
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool inside(const ViewPort& port, int64_t x, int64_t y)
{
    return x >= port.left && x <= port.right && y >= port.top && y <= port.bottom;
}

// numerator / |denominator|; a zero divisor gives an infinity of the numerator's sign (the
// numerator is never zero then, as the two points differ).
double gradient(int64_t numerator, int64_t denominator)
{
    const double divisor = std::fabs(static_cast<double>(denominator));
    if (divisor == 0.0)
        return std::copysign(std::numeric_limits<double>::infinity(),
                             static_cast<double>(numerator));
    return static_cast<double>(numerator) / divisor;
}

int64_t round_clipped(double value)
{
    int64_t rounded = 0;
    round_line_coordinate(static_cast<float>(value), &rounded);
    return rounded;
}

// Moves (x, y) along the line towards (to_x, to_y) onto the view port's edge: the first test
// whose conditions hold, its range check included, wins. False when none does.
bool move_onto_port(int64_t& x, int64_t& y, int64_t to_x, int64_t to_y, const ViewPort& port)
{
    const double gx = gradient(to_x - x, to_y - y);
    const double gy = gradient(to_y - y, to_x - x);
    const auto top = static_cast<double>(port.top);
    const auto bottom = static_cast<double>(port.bottom);
    const auto left = static_cast<double>(port.left);
    const auto right = static_cast<double>(port.right);
    if (x > port.right && gx < 0) {
        const double new_y = static_cast<double>(y) + static_cast<double>(x - port.right) * gy;
        if (top <= new_y && new_y <= bottom) {
            x = port.right;
            y = round_clipped(new_y);
            return true;
        }
    }
    if (x < port.left && gx > 0) {
        const double new_y = static_cast<double>(y) + static_cast<double>(port.left - x) * gy;
        if (top <= new_y && new_y <= bottom) {
            x = port.left;
            y = round_clipped(new_y);
            return true;
        }
    }
    if (y < port.top && gy > 0) {
        const double new_x = static_cast<double>(x) + static_cast<double>(port.top - y) * gx;
        if (left <= new_x && new_x <= right) {
            x = round_clipped(new_x);
            y = port.top;
            return true;
        }
    }
    if (y > port.bottom && gy < 0) {
        const double new_x = static_cast<double>(x) + static_cast<double>(y - port.bottom) * gx;
        if (left <= new_x && new_x <= right) {
            x = round_clipped(new_x);
            y = port.bottom;
            return true;
        }
    }
    return false;
}

uint32_t rotate_left(uint32_t value, unsigned count)
{
    count &= 31;
    return count == 0 ? value : (value << count) | (value >> (32 - count));
}

}  // namespace

bool clip_line(PixelLine& line, const ViewPort& port)
{
    line.phase = 0;
    if (inside(port, line.x1, line.y1)) {
        if (line.x1 == line.x2 && line.y1 == line.y2) return true;
    } else {
        if (line.x1 == line.x2 && line.y1 == line.y2) return false;
        const bool same_side = (line.x1 < port.left && line.x2 < port.left) ||
                               (line.x1 > port.right && line.x2 > port.right) ||
                               (line.y1 < port.top && line.y2 < port.top) ||
                               (line.y1 > port.bottom && line.y2 > port.bottom);
        if (same_side) return false;
        const int64_t old_x = line.x1;
        const int64_t old_y = line.y1;
        if (!move_onto_port(line.x1, line.y1, line.x2, line.y2, port)) return false;
        line.phase = std::max(std::abs(old_x - line.x1), std::abs(old_y - line.y1));
    }
    if (!inside(port, line.x2, line.y2) &&
        !move_onto_port(line.x2, line.y2, line.x1, line.y1, port))
        return false;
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
    if (write_image == nullptr) return;
    PixelLine line{x1, y1, x2, y2, 0};
    if (clip_line(line, view_port_of(*write_image))) draw_clipped_line(line, 0xFFFFFFFFu, colour);
}

uint32_t line_pattern(uint32_t style, int64_t phase)
{
    const uint32_t doubled = (style & 0xFFFFu) * 0x10001u;
    return rotate_left(doubled, static_cast<unsigned>(phase % 16));
}
