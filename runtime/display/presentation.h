// runtime/display/presentation.h
// What presentation decides before it draws: which frame to show, whether anything needs
// drawing at all, how the window follows the frame size, which full-screen change to make,
// and where the frame lands. Pure state and decisions, no OpenGL: gl_present.cpp carries the
// plan out. Everything here belongs to the WindowThread (present_frame and the window events).
#pragma once

#include "runtime/display/display_state.h"

// The state it keeps between drawings is PresentationState, display_state.presentation.

struct PresentPlan {
    bool draw = false;            // false: no frame yet, nothing to draw
    int slot = -1;                // the FRAME_SHOWN slot to draw
    bool new_frame = false;       // a different frame than last time: rebuild the texture
    bool reshape_window = false;  // glutReshapeWindow(reshape_width, reshape_height)
    int reshape_width = 0;        // and glutPostRedisplay
    int reshape_height = 0;
    bool enter_full_screen = false;  // glutFullScreen
};

// Whether the window needs drawing: a newer frame is ready, the window was reshaped, a
// full-screen change is asked for, or a picture drawn while paused can be shown now. The
// redisplay timer asks this and posts a redraw only then, so an unchanged picture costs no
// drawing at all.
bool presentation_wanted();

// Picks the frame, follows the window and takes a pending full-screen request; updates the
// presentation state and the full-screen flags, and computes its mapping. Every call
// that finds a frame plans a drawing: the toolkit calls the display callback unasked too (the
// window uncovered), and then the picture must be drawn again although nothing is new.
PresentPlan plan_presentation();

// After drawing: the window now shows everything produced so far, or, when not swapped
// (paused), will show it once swapped.
void presentation_drawn(bool swapped);

// The window's own news, from the window events: its size changed (the reshape callback); the
// window manager answered a request about it, with or without a new size (a configure
// notice); it was destroyed from outside, so nothing is drawn any more.
void presentation_window_resized(int width, int height);
void presentation_window_configured();
void presentation_window_destroyed();
