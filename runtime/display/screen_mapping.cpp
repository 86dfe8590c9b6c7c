#include "runtime/display/screen_mapping.h"

#include <algorithm>
#include <cmath>

ScreenMapping compute_screen_mapping(int frame_width, int frame_height, int window_width,
                                     int window_height, FullscreenMode fullscreen_state,
                                     bool fullscreen_smooth)
{
    ScreenMapping mapping;
    const bool square_pixels = fullscreen_state == FULLSCREEN_SQUARE;
    const bool scaling = fullscreen_state == FULLSCREEN_STRETCHED || square_pixels;
    mapping.smooth = scaling && fullscreen_smooth;

    const auto unscaled = [&] {
        mapping.x1 = 0;
        mapping.y1 = 0;
        mapping.x2 = frame_width - 1;
        mapping.y2 = frame_height - 1;
    };
    // A frame that fills the window exactly is always drawn 1:1 and sharp. A frame without
    // pixels or a window without area (minimised) cannot be scaled: draw the frame unscaled.
    if ((frame_width == window_width && frame_height == window_height) || frame_width <= 0 ||
        frame_height <= 0 || window_width <= 0 || window_height <= 0) {
        unscaled();
        mapping.width = frame_width;
        mapping.height = frame_height;
        mapping.smooth = false;
        return mapping;
    }

    const float window_aspect = float(window_width) / float(window_height);
    const float frame_aspect = float(frame_width) / float(frame_height);
    if (!scaling) {
        // Until the window has followed the frame size, the frame sits at the top-left corner.
        unscaled();
    } else if (!square_pixels || window_aspect == frame_aspect) {
        mapping.x1 = 0;
        mapping.y1 = 0;
        mapping.x2 = window_width - 1;
        mapping.y2 = window_height - 1;
    } else if (window_aspect > frame_aspect) {
        const int width = static_cast<int>(float(window_height) * frame_aspect);
        mapping.x1 = window_width / 2 - width / 2;
        mapping.x2 = mapping.x1 + width - 1;
        mapping.y1 = 0;
        mapping.y2 = window_height - 1;
        mapping.letterbox = LETTERBOX_LEFT_RIGHT;
    } else {
        const int height = static_cast<int>(float(window_width) / frame_aspect);
        mapping.y1 = window_height / 2 - height / 2;
        mapping.y2 = mapping.y1 + height - 1;
        mapping.x1 = 0;
        mapping.x2 = window_width - 1;
        mapping.letterbox = LETTERBOX_TOP_BOTTOM;
    }
    mapping.width = mapping.x2 - mapping.x1 + 1;
    mapping.height = mapping.y2 - mapping.y1 + 1;
    mapping.scale_x = float(mapping.width) / float(frame_width);
    mapping.scale_y = float(mapping.height) / float(frame_height);
    return mapping;
}

WindowRectangle map_frame_rectangle(const ScreenMapping& mapping, int x1, int y1, int x2, int y2)
{
    WindowRectangle window;
    window.x1 = static_cast<int>(std::lround(float(x1) * mapping.scale_x)) + mapping.x1;
    window.y1 = static_cast<int>(std::lround(float(y1) * mapping.scale_y)) + mapping.y1;
    const int width = static_cast<int>(float(x2 - x1 + 1) * mapping.scale_x + 0.99f);
    const int height = static_cast<int>(float(y2 - y1 + 1) * mapping.scale_y + 0.99f);
    window.x2 = window.x1 + width - 1;
    window.y2 = window.y1 + height - 1;
    return window;
}

bool same_mapping(const ScreenMapping& a, const ScreenMapping& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.width == b.width &&
           a.height == b.height && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
           a.letterbox == b.letterbox && a.smooth == b.smooth;
}

WindowRectangle window_area_of(const ScreenMapping& mapping, const FrameArea& area, int frame_width,
                               int frame_height, int window_width, int window_height)
{
    const WindowRectangle none{0, 0, -1, -1};
    const FrameArea inside = clip_to_frame(area, frame_width, frame_height);
    if (inside.empty()) return none;
    const bool one_to_one = mapping.scale_x == 1.0f && mapping.scale_y == 1.0f && !mapping.smooth;
    WindowRectangle window;
    if (one_to_one) {
        window = map_frame_rectangle(mapping, inside.x1, inside.y1, inside.x2, inside.y2);
    } else {
        // Nearest filtering takes the texel under a pixel's centre, which the texture
        // coordinates' hundredth inside each edge can move by one near a texel border;
        // smoothing mixes the neighbours in too. A texel more on each side covers both, and a
        // window pixel more covers the rounding of the mapped corners.
        const FrameArea wider = widen(inside, 1, frame_width, frame_height);
        window = map_frame_rectangle(mapping, wider.x1, wider.y1, wider.x2, wider.y2);
        window = {window.x1 - 1, window.y1 - 1, window.x2 + 1, window.y2 + 1};
    }
    window.x1 = std::max({window.x1, mapping.x1, 0});
    window.y1 = std::max({window.y1, mapping.y1, 0});
    window.x2 = std::min({window.x2, mapping.x2, window_width - 1});
    window.y2 = std::min({window.y2, mapping.y2, window_height - 1});
    if (window.x1 > window.x2 || window.y1 > window.y2) return none;
    return window;
}
