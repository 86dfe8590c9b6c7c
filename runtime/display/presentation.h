// runtime/display/presentation.h
// What presentation decides before it draws: which frame to show, whether anything needs
// drawing at all, how the window follows the frame size, which full-screen change to make,
// and where the frame lands. Pure state and decisions, no drawing and no window system: each
// window layer carries the plan out its own way, the desktop's OpenGL presenter
// (runtime/window/present.cpp) and the page's canvas (runtime/browser/browser_page.cpp), and
// tells the plan what became of its window. Everything here belongs to the WindowThread (in the
// browser build the page's main thread): the window layer's drawing and its window's events.
#pragma once

#include "runtime/display/display_state.h"

// The state it keeps between drawings is PresentationState, display_state.presentation.

// What goes into the window layer's copy of the frame (the desktop's screen texture; on the
// page the canvas, which is texture and window in one): nothing (it holds the frame), the
// frame's changed area, or the whole frame.
enum class TextureUpdate { NONE, AREA, WHOLE };
// How the window gets the picture: drawn whole (the only way while paused, and whenever the
// window's picture is not known to be intact); only an area of it drawn and shown, the rest of
// the window keeping what it shows, when the window layer can show an area alone
// (presentation_can_show_areas); or nothing, when the window already shows this picture.
enum class WindowUpdate { WHOLE, AREA, NONE };

struct PresentPlan {
    bool draw = false;       // false: no frame yet, nothing to draw
    int slot = -1;           // the FRAME_SHOWN slot to draw
    bool new_frame = false;  // a different frame than last time
    // Ask for a window of reshape_width x reshape_height (this also leaves full screen). The
    // window layer reports the size it gets with presentation_window_resized: the desktop's
    // once the window manager has answered, the page's at once.
    bool reshape_window = false;
    int reshape_width = 0;
    int reshape_height = 0;
    bool enter_full_screen = false;  // make the window full screen
    // Resized since the last drawing that was shown: a window layer whose drawing may still
    // use the size it read before makes it read the new one first (the desktop's software
    // OpenGL driver).
    bool read_window_size = false;
    TextureUpdate texture = TextureUpdate::WHOLE;
    FrameArea texture_area;  // frame pixels, for AREA
    WindowUpdate window = WindowUpdate::WHOLE;
    WindowRectangle window_area{0, 0, -1, -1};  // window pixels, y downwards, for AREA
};

// Whether the window needs drawing: a newer frame is ready, the window was resized, a
// full-screen change is asked for, or a picture drawn while paused can be shown now. Asked for
// the window layer before it sleeps (the desktop's after each batch of its events, the page's
// at each wake-up from the program's threads); the layer draws only when it says so, so an
// unchanged picture costs no drawing at all.
bool presentation_wanted();

// Picks the frame, follows the window and takes a pending full-screen request; updates the
// presentation state and the full-screen flags, and computes its mapping. Then what the
// texture and the window need: only the frame's changed area when they hold an older picture
// that the area brings up to date, and the window only while its picture is intact, unpaused,
// with the same mapping and a window layer that shows an area alone; the whole otherwise. A
// window layer may also draw unasked (the desktop's toolkit redraws a window uncovered): its
// window's events have marked the picture damaged then (presentation_window_exposed), and it
// is drawn whole.
PresentPlan plan_presentation();

// After the texture was filled from the planned frame (whole or its area); a failed upload
// leaves the texture unknown (0), so the next one is whole.
void presentation_texture_filled(FrameOrder order);
// After drawing: the window now shows the planned frame, or, when it was not shown (paused),
// presentation_wanted asks for a drawing once the pause ends, and that drawing is whole.
void presentation_drawn(bool shown);

// The window's own news, from the window layer: its size changed (on the desktop whenever the
// window's size changes, on the page when the canvas is sized); the window manager
// answered a request about it, with or without a new size (the desktop's configure notices);
// it was destroyed from outside, so nothing is drawn any more.
void presentation_window_resized(int width, int height);
void presentation_window_configured();
void presentation_window_destroyed();
// Part of the window was exposed (uncovered, mapped): its picture there is lost.
void presentation_window_exposed();
// The window left full screen by itself, not asked by the program (the page's Escape, or a
// browser that refused to enter it): windowed again, the next Alt+Enter starts the cycle from
// the beginning, and the picture is produced and drawn anew at the window's size. Nothing
// happens when the window was windowed and nothing was asked.
void presentation_full_screen_left();
// The window layer can show an area of the picture alone, the rest of the window keeping what
// it shows (the desktop's presenter tells this at its first drawing, from what the OpenGL
// driver offers). Until then, and without it, the window is always drawn whole.
void presentation_can_show_areas(bool can);
