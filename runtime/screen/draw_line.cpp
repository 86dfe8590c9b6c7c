// draw_line: a styled line, a rectangle outline or a filled box between world points.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/drawing.h"
#include "runtime/screen/screen.h"

namespace {

// Every segment starts its pattern afresh.
void styled_line(const Image& image, float world_x1, float world_y1, float world_x2, float world_y2,
                 uint32_t colour, uint32_t style)
{
    long double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
    // A NaN coordinate drops just this segment, so the other sides of a box can still be drawn.
    if (!line_point_exact(image, world_x1, world_y1, &start_x, &start_y) ||
        !line_point_exact(image, world_x2, world_y2, &end_x, &end_y))
        return;
    PixelLine line{};
    if (!clip_exact_line(start_x, start_y, end_x, end_y, view_port_of(image), &line)) return;
    // The phase carries the pattern past the clipped part: with 5 pixels cut off, the first
    // visible one gets the style bit it would have had on the whole line.
    draw_clipped_line(line, line_pattern(style, line.phase), colour);
}

}  // namespace

void draw_line(float world_x1, float world_y1, float world_x2, float world_y2, uint32_t colour,
               int32_t kind, uint32_t style, uint32_t passed)
{
    if (error_pending() || current_pages.write_image == nullptr) return;
    Image& image = *current_pages.write_image;
    if (image.is_text || kind < LINE_KIND_LINE || kind > LINE_KIND_FILLED_BOX) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    // The start is settled first because a relative end is added to the cursor, which by then
    // holds the start: from (10, 10), a relative end of (5, 0) is (15, 10).
    if (passed & LINE_START) {
        if (passed & LINE_START_RELATIVE) {
            world_x1 += image.graphics.last_world_x;
            world_y1 += image.graphics.last_world_y;
        }
        image.graphics.last_world_x = world_x1;
        image.graphics.last_world_y = world_y1;
    } else {
        world_x1 = image.graphics.last_world_x;
        world_y1 = image.graphics.last_world_y;
    }
    if (passed & LINE_END_RELATIVE) {
        world_x2 += image.graphics.last_world_x;
        world_y2 += image.graphics.last_world_y;
    }
    // The cursor moves to the end point for boxes too, and even when clipping leaves nothing to
    // draw.
    image.graphics.last_world_x = world_x2;
    image.graphics.last_world_y = world_y2;
    // All 16 style bits set gives a solid line.
    if (!(passed & LINE_STYLE)) style = 0xFFFF;
    if (!(passed & LINE_COLOUR)) colour = image.foreground;
    image.draw_colour = colour;

    switch (kind) {
    case LINE_KIND_LINE:
        styled_line(image, world_x1, world_y1, world_x2, world_y2, colour, style);
        break;
    case LINE_KIND_BOX:
        // The sides run head to tail round the box, so a style pattern is read from x2 back to x1
        // along the third side and from y2 back to y1 along the fourth.
        styled_line(image, world_x1, world_y1, world_x2, world_y1, colour, style);
        styled_line(image, world_x2, world_y1, world_x2, world_y2, colour, style);
        styled_line(image, world_x2, world_y2, world_x1, world_y2, colour, style);
        styled_line(image, world_x1, world_y2, world_x1, world_y1, colour, style);
        break;
    default:
        // A filled box takes no style, and the false lets 32-bit colours blend with what is
        // already there.
        fill_box(world_x1, world_y1, world_x2, world_y2, colour, false);
        break;
    }
    note_written(image);
}
