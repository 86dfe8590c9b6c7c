// runtime/display/presentation.h
// What presentation decides before it draws: which frame to show, whether anything needs
// drawing at all, how the window follows the frame size, which full-screen change to make,
// and where the frame lands. Pure state and decisions, no OpenGL: gl_present.cpp carries the
// plan out. Everything here belongs to the WindowThread (present_frame and the window events).
#pragma once

#include "runtime/display/display_state.h"

// The state it keeps between drawings is PresentationState, display_state.presentation.

// What goes into the screen texture: nothing (it holds the frame), the frame's changed area,
// or the whole frame.
enum class TextureUpdate { NONE, AREA, WHOLE };
// How the window gets the picture: drawn whole and swapped (the only way while paused, and
// whenever the window's picture is not known to be intact); only an area of it drawn and
// shown, the rest of the window keeping what it shows; or nothing, when the window already
// shows this picture.
enum class WindowUpdate { WHOLE, AREA, NONE };

struct PresentPlan {
    bool draw = false;            // false: no frame yet, nothing to draw
    int slot = -1;                // the FRAME_SHOWN slot to draw
    bool new_frame = false;       // a different frame than last time
    bool reshape_window = false;  // glutReshapeWindow(reshape_width, reshape_height)
    int reshape_width = 0;        // and glutPostRedisplay
    int reshape_height = 0;
    bool enter_full_screen = false;  // glutFullScreen
    bool read_window_size = false;   // the window was reshaped: the driver must take its size
    TextureUpdate texture = TextureUpdate::WHOLE;
    FrameArea texture_area;  // frame pixels, for AREA
    WindowUpdate window = WindowUpdate::WHOLE;
    WindowRectangle window_area{0, 0, -1, -1};  // window pixels, y downwards, for AREA
};

// Whether the window needs drawing: a newer frame is ready, the window was reshaped, a
// full-screen change is asked for, or a picture drawn while paused can be shown now. The
// event loop asks this before it sleeps and posts a redraw only then, so an unchanged picture
// costs no drawing at all.
bool presentation_wanted();

// Picks the frame, follows the window and takes a pending full-screen request; updates the
// presentation state and the full-screen flags, and computes its mapping. Then what the
// texture and the window need: only the frame's changed area when they hold an older picture
// that the area brings up to date, and the window only while its picture is intact, unpaused,
// with the same mapping and a driver that shows an area alone; the whole otherwise. The
// toolkit calls the display callback unasked too (the window uncovered): the window's events
// have marked it damaged then, and it is drawn whole.
PresentPlan plan_presentation();

// After the texture was filled from the planned frame (whole or its area); a failed upload
// leaves the texture unknown (0), so the next one is whole.
void presentation_texture_filled(FrameOrder order);
// After drawing: the window now shows everything produced so far, or, when not shown (paused),
// will show it once drawn whole and swapped.
void presentation_drawn(bool shown);

// The window's own news, from the window events: its size changed (the reshape callback); the
// window manager answered a request about it, with or without a new size (a configure
// notice); it was destroyed from outside, so nothing is drawn any more.
void presentation_window_resized(int width, int height);
void presentation_window_configured();
void presentation_window_destroyed();
// Part of the window was exposed (uncovered, mapped): its picture there is lost.
void presentation_window_exposed();
// The driver can show an area of the back buffer alone; called once the context exists.
void presentation_can_show_areas(bool can);
