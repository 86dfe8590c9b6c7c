// World points to pixels. Where a value is rounded, and at which precision, differs between
// points and lines, and both are visible in the pictures: points round the product-plus-offset
// at extended precision, lines round it after it has been stored as a float.
#include "runtime/screen/detail/drawing.h"

#include <cmath>
#include <limits>

namespace {

// Beyond this a point lies outside every page; the bound keeps the integer conversion defined.
constexpr long double POINT_LIMIT = 1.0e12L;

// rintl rounds exactly as nearbyintl in the default rounding mode (halves to even); it only
// may set the inexact flag, which nobody reads. glibc's nearbyintl saves and restores the
// floating-point environment to avoid that flag, a cost paid twice per point.
bool round_point_coordinate(long double value, int64_t* rounded)
{
    if (!(std::fabs(value) < POINT_LIMIT)) return false;  // NaN fails too
    *rounded = static_cast<int64_t>(std::rintl(value));
    return true;
}

}  // namespace

bool round_line_coordinate(float value, int64_t* rounded)
{
    if (std::isnan(value)) return false;
    const float whole = std::nearbyintf(value);
    const auto limit = static_cast<float>(LINE_COORDINATE_LIMIT);
    if (whole >= limit)
        *rounded = LINE_COORDINATE_LIMIT;
    else if (whole <= -limit)
        *rounded = -LINE_COORDINATE_LIMIT;
    else
        *rounded = static_cast<int64_t>(whole);
    return true;
}

int64_t round_half_away(double value) { return static_cast<int64_t>(std::round(value)); }

bool point_to_pixel(const Image& image, float world_x, float world_y, int64_t* x, int64_t* y)
{
    long double mapped_x = world_x;
    long double mapped_y = world_y;
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        mapped_x =
            static_cast<long double>(world_x) * image.graphics.scale_x + image.graphics.offset_x;
        mapped_y =
            static_cast<long double>(world_y) * image.graphics.scale_y + image.graphics.offset_y;
    }
    if (!round_point_coordinate(mapped_x, x) || !round_point_coordinate(mapped_y, y)) return false;
    if (image.graphics.coordinate_mode != CoordinateMode::PIXELS) {
        *x += image.graphics.origin_x;
        *y += image.graphics.origin_y;
    }
    return true;
}

bool line_point_to_pixel(const Image& image, float world_x, float world_y, int64_t* x, int64_t* y)
{
    float mapped_x = world_x;
    float mapped_y = world_y;
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        mapped_x = static_cast<float>(static_cast<long double>(world_x) * image.graphics.scale_x +
                                      image.graphics.offset_x);
        mapped_y = static_cast<float>(static_cast<long double>(world_y) * image.graphics.scale_y +
                                      image.graphics.offset_y);
    }
    if (!round_line_coordinate(mapped_x, x) || !round_line_coordinate(mapped_y, y)) return false;
    if (image.graphics.coordinate_mode != CoordinateMode::PIXELS) {
        *x += image.graphics.origin_x;
        *y += image.graphics.origin_y;
    }
    return true;
}

bool line_point_exact(const Image& image, float world_x, float world_y, long double* x,
                      long double* y)
{
    float mapped[2] = {world_x, world_y};
    if (image.graphics.coordinate_mode == CoordinateMode::WORLD_WINDOW) {
        mapped[0] = static_cast<float>(static_cast<long double>(world_x) * image.graphics.scale_x +
                                       image.graphics.offset_x);
        mapped[1] = static_cast<float>(static_cast<long double>(world_y) * image.graphics.scale_y +
                                       image.graphics.offset_y);
    }
    long double exact[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (std::isnan(mapped[i])) return false;
        const float whole = std::isinf(mapped[i])
                                ? std::copysign(std::numeric_limits<float>::max(), mapped[i])
                                : std::nearbyintf(mapped[i]);
        exact[i] = whole;
    }
    if (image.graphics.coordinate_mode != CoordinateMode::PIXELS) {
        exact[0] += image.graphics.origin_x;
        exact[1] += image.graphics.origin_y;
    }
    *x = exact[0];
    *y = exact[1];
    return true;
}

ViewPort view_port_of(const Image& image)
{
    return {image.graphics.view_left, image.graphics.view_top, image.graphics.view_right,
            image.graphics.view_bottom};
}
