// draw_line: a styled line, a rectangle outline or a filled box between world points.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"

namespace {

constexpr uint32_t PASSED_START = 1;
constexpr uint32_t PASSED_END_RELATIVE = 2;
constexpr uint32_t PASSED_START_RELATIVE = 4;
constexpr uint32_t PASSED_COLOUR = 8;
constexpr uint32_t PASSED_STYLE = 16;

constexpr int32_t KIND_LINE = 0;
constexpr int32_t KIND_BOX = 1;
constexpr int32_t KIND_FILLED_BOX = 2;

// Every segment starts its pattern afresh.
void styled_line(const Image& image, float x1, float y1, float x2, float y2, uint32_t colour,
                 uint32_t style)
{
    long double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
    if (!line_point_exact(image, x1, y1, &start_x, &start_y) ||
        !line_point_exact(image, x2, y2, &end_x, &end_y))
        return;
    PixelLine line{};
    if (!clip_exact_line(start_x, start_y, end_x, end_y, view_port_of(image), &line)) return;
    draw_clipped_line(line, line_pattern(style, line.phase), colour);
}

}  // namespace

void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind,
               uint32_t style, uint32_t passed)
{
    if (error_pending() || write_image == nullptr) return;
    Image& image = *write_image;
    if (image.is_text || kind < KIND_LINE || kind > KIND_FILLED_BOX) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    if (passed & PASSED_START) {
        if (passed & PASSED_START_RELATIVE) {
            x1 += image.last_x;
            y1 += image.last_y;
        }
        image.last_x = x1;
        image.last_y = y1;
    } else {
        x1 = image.last_x;
        y1 = image.last_y;
    }
    if (passed & PASSED_END_RELATIVE) {
        x2 += image.last_x;
        y2 += image.last_y;
    }
    image.last_x = x2;
    image.last_y = y2;
    if (!(passed & PASSED_STYLE)) style = 0xFFFF;
    if (!(passed & PASSED_COLOUR)) colour = image.foreground;
    image.draw_colour = colour;

    switch (kind) {
    case KIND_LINE:
        styled_line(image, x1, y1, x2, y2, colour, style);
        break;
    case KIND_BOX:
        styled_line(image, x1, y1, x2, y1, colour, style);
        styled_line(image, x2, y1, x2, y2, colour, style);
        styled_line(image, x2, y2, x1, y2, colour, style);
        styled_line(image, x1, y2, x1, y1, colour, style);
        break;
    default:
        fill_box(x1, y1, x2, y2, colour, false);
        break;
    }
}
