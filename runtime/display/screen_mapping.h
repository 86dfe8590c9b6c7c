// runtime/display/screen_mapping.h
// Where the frame lands in the window: unscaled at the top-left corner in a window, stretched
// or with square pixels and letterbox bars in full screen. A pure function of the sizes and the
// full-screen state; presentation uses it on the WindowThread.
#pragma once

#include "runtime/base/display_flags.h"
#include "runtime/display/frame_area.h"

#include <cstdint>

constexpr int LETTERBOX_NONE = 0;
constexpr int LETTERBOX_LEFT_RIGHT = 1;  // bars left and right of the picture
constexpr int LETTERBOX_TOP_BOTTOM = 2;  // bars above and below

struct ScreenMapping {
    int x1 = 0;  // destination rectangle, window pixels, inclusive, y downwards
    int y1 = 0;
    int x2 = 639;
    int y2 = 399;
    int width = 640;  // destination size in window pixels
    int height = 400;
    float scale_x = 1.0f;  // destination size / frame size
    float scale_y = 1.0f;
    int letterbox = LETTERBOX_NONE;
    bool smooth = false;  // linear filtering
};

ScreenMapping compute_screen_mapping(int frame_width, int frame_height, int window_width,
                                     int window_height, FullscreenMode fullscreen_state,
                                     bool fullscreen_smooth);

// A rectangle of frame pixels (inclusive corners, in order) as window pixels: corners rounded
// to the nearest pixel, sizes rounded up unless just above a whole number.
struct WindowRectangle {
    int x1;
    int y1;
    int x2;
    int y2;
};
WindowRectangle map_frame_rectangle(const ScreenMapping& mapping, int x1, int y1, int x2, int y2);

bool same_mapping(const ScreenMapping& a, const ScreenMapping& b);

// The window pixels (inclusive, y downwards) whose colour can depend on the frame pixels of
// area: the mapped rectangle, widened where the picture is scaled or smoothed (a window pixel
// there takes its colour from a texel beside the one under it), kept inside the picture and
// the window. Empty (x1 > x2) when none.
WindowRectangle window_area_of(const ScreenMapping& mapping, const FrameArea& area, int frame_width,
                               int frame_height, int window_width, int window_height);
