// draw_line: a styled line, a rectangle outline or a filled box between world points.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"

namespace {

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
    if (image.is_text || kind < LINE_KIND_LINE || kind > LINE_KIND_FILLED_BOX) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    if (passed & LINE_START) {
        if (passed & LINE_START_RELATIVE) {
            x1 += image.graphics.last_x;
            y1 += image.graphics.last_y;
        }
        image.graphics.last_x = x1;
        image.graphics.last_y = y1;
    } else {
        x1 = image.graphics.last_x;
        y1 = image.graphics.last_y;
    }
    if (passed & LINE_END_RELATIVE) {
        x2 += image.graphics.last_x;
        y2 += image.graphics.last_y;
    }
    image.graphics.last_x = x2;
    image.graphics.last_y = y2;
    if (!(passed & LINE_STYLE)) style = 0xFFFF;
    if (!(passed & LINE_COLOUR)) colour = image.foreground;
    image.draw_colour = colour;

    switch (kind) {
    case LINE_KIND_LINE:
        styled_line(image, x1, y1, x2, y2, colour, style);
        break;
    case LINE_KIND_BOX:
        styled_line(image, x1, y1, x2, y1, colour, style);
        styled_line(image, x2, y1, x2, y2, colour, style);
        styled_line(image, x2, y2, x1, y2, colour, style);
        styled_line(image, x1, y2, x1, y1, colour, style);
        break;
    default:
        fill_box(x1, y1, x2, y2, colour, false);
        break;
    }
    note_written(image);
}
