// draw_circle: circles, ellipses and arcs, generated a quarter at a time by rotating a unit
// vector and mirrored into the four quadrants.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
// A larger circle would take millions of steps and offsets beyond any page: it is not drawn.
constexpr double MAX_RADIUS_PX = 4194304.0;

struct Arc {
    double start;
    double end;
    bool through_zero;  // covers t <= start or t >= end

    bool contains(double t) const
    {
        return through_zero ? (t <= start || t >= end) : (start <= t && t <= end);
    }
};

struct Offset {
    int64_t x;
    int64_t y;
};

float to_float(double value)
{
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value));
    return static_cast<float>(value);
}

// The offset of a point at angle (cos, sin) on the ellipse; py counts upwards.
Offset offset_at(double u, double v, double rx, double ry)
{
    return {static_cast<int64_t>(u * rx + 0.5), static_cast<int64_t>(v * ry - 0.5)};
}

void radius_line(int64_t cx, int64_t cy, double angle, double rx, double ry, uint32_t colour)
{
    const Offset p = offset_at(std::cos(angle), std::sin(angle), rx, ry);
    pixel_line(cx, cy, cx + p.x, cy - p.y, colour);
}

struct Angles {
    double t0 = 0.0;
    double t1 = PI;
    double t2 = PI;
    double t3 = TWO_PI;
};

void plot_quadrants(int64_t cx, int64_t cy, Offset q, const Angles& t, const Arc& arc,
                    uint32_t colour)
{
    if (arc.contains(t.t0)) plot_clipped(cx + q.x, cy + q.y, colour);
    if (arc.contains(t.t1)) plot_clipped(cx - q.x, cy + q.y, colour);
    if (arc.contains(t.t2)) plot_clipped(cx - q.x, cy - q.y, colour);
    if (arc.contains(t.t3)) plot_clipped(cx + q.x, cy - q.y, colour);
}

// Steps along a quarter ellipse; a point is plotted only once the path has moved more than a
// pixel away from the last plotted one, which keeps the outline one pixel thin.
void draw_outline(int64_t cx, int64_t cy, double rx, double ry, int64_t steps, const Arc& arc,
                  uint32_t colour)
{
    const double d = steps > 0 ? (PI / 2.0) / static_cast<double>(steps) : 0.0;
    const double cos_d = std::cos(d);
    const double sin_d = std::sin(d);
    double u = 1.0;
    double v = 0.0;
    Angles t;
    Offset pending{};
    Offset plotted{};
    for (int64_t i = 0; i <= steps; ++i) {
        const Offset p = offset_at(u, v, rx, ry);
        if (i == 0) {
            pending = p;
            plot_quadrants(cx, cy, pending, t, arc, colour);
            plotted = pending;
        } else if (std::abs(p.x - plotted.x) <= 1 && std::abs(p.y - plotted.y) <= 1) {
            pending = p;
        } else {
            plot_quadrants(cx, cy, pending, t, arc, colour);
            plotted = pending;
            pending = p;
        }
        const double next_u = u * cos_d + v * sin_d;
        v = v * cos_d - u * sin_d;
        u = next_u;
        t.t0 += d;
        t.t1 -= d;
        t.t2 += d;
        t.t3 -= d;
    }
    plot_quadrants(cx, cy, pending, t, arc, colour);
}

}  // namespace

void draw_circle(double world_x, double world_y, double radius, uint32_t colour, double start_angle,
                 double end_angle, double aspect, uint32_t passed)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    double start = (passed & CIRCLE_START) ? start_angle : 0.0;
    double end = (passed & CIRCLE_END) ? end_angle : TWO_PI;
    bool start_mark = start < 0.0;
    bool end_mark = end < 0.0;
    start = std::fabs(start);
    end = std::fabs(end);
    if (image.is_text || std::isnan(start) || std::isnan(end) || start > TWO_PI || end > TWO_PI) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    Arc arc{start, end, false};
    if (start > end) {
        std::swap(arc.start, arc.end);
        std::swap(start_mark, end_mark);
        arc.through_zero = true;
    }

    if (passed & CIRCLE_RELATIVE) {
        world_x += image.graphics.last_world_x;
        world_y += image.graphics.last_world_y;
    }
    image.graphics.last_world_x = to_float(world_x);
    image.graphics.last_world_y = to_float(world_y);

    // A window's y scale does not change a circle's height: both radii come from the x scale.
    double centre_x = world_x + image.graphics.origin_x;
    double centre_y = world_y + image.graphics.origin_y;
    double edge_x = world_x + radius + image.graphics.origin_x;
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        centre_x =
            world_x * image.graphics.scale_x + image.graphics.offset_x + image.graphics.origin_x;
        centre_y =
            world_y * image.graphics.scale_y + image.graphics.offset_y + image.graphics.origin_y;
        edge_x = (world_x + radius) * image.graphics.scale_x + image.graphics.offset_x +
                 image.graphics.origin_x;
    }
    const double full_rx = std::fabs(edge_x - centre_x);
    double rx = full_rx;
    double ry = full_rx;

    if (!(passed & CIRCLE_ASPECT)) aspect = screen_mode_info(image.mode)->aspect;
    if (aspect >= 0.0 && aspect < 1.0)
        ry *= aspect;
    else if (aspect > 1.0)
        rx /= aspect;
    else if (aspect > -1.0 && aspect < 0.0)
        ry *= aspect + 1.0;

    if (!std::isfinite(centre_x) || !std::isfinite(centre_y) || !(full_rx <= MAX_RADIUS_PX)) return;
    if (centre_x + rx + 0.5 < image.graphics.view_left ||
        centre_y + ry + 0.5 < image.graphics.view_top ||
        centre_x - rx - 0.5 > image.graphics.view_right ||
        centre_y - ry - 0.5 > image.graphics.view_bottom)
        return;
    if (!(passed & CIRCLE_COLOUR)) colour = image.foreground;
    image.draw_colour = colour;

    // The centre rounds halves away from zero, unlike points and lines.
    const int64_t cx = round_half_away(centre_x);
    const int64_t cy = round_half_away(centre_y);
    const auto steps = static_cast<int64_t>(TWO_PI * full_rx / 4.0 + 0.5);
    if (start_mark) radius_line(cx, cy, arc.start, rx, ry, colour);
    draw_outline(cx, cy, rx, ry, steps, arc, colour);
    if (end_mark) radius_line(cx, cy, arc.end, rx, ry, colour);
    // Every point, radius lines included, lies within ry (rounded) of the centre row.
    const auto reach = static_cast<int64_t>(std::ceil(ry)) + 1;
    note_written_rows(image, cy - reach, cy + reach);
}
