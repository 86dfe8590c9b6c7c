// runtime/window/window_events.h
// The window's own toolkit callbacks besides drawing and keys: the redisplay timer, reshape,
// the close button, the mouse, and the title. Start-up registers them; they all run on the
// WindowThread, inside the toolkit's event loop.
#pragma once

#include "runtime/control/byte_string.h"

// Redisplays are posted at this rate; present_frame decides whether anything is drawn.
constexpr double REDISPLAY_RATE = 60.0;

// glutTimerFunc: posts a redisplay, shows a pending title, re-arms itself.
void on_timer(int value);
// glutReshapeFunc: the window size changed (user resize, or ours taking effect).
void on_reshape(int width, int height);
// glutCloseFunc (with GLUT_ACTION_CONTINUE_EXECUTION), a fallback: the event loop takes the
// close message itself (runtime/window/event_loop.h). Asks the MainLoopThread to end the
// program and never returns, so the toolkit never leaves its loop.
[[noreturn]] void on_close();

// Mouse callbacks: events go into the mouse event queue (runtime/display/mouse_queue.h) with
// positions mapped from window to frame pixels.
void on_mouse(int button, int state, int x, int y);
void on_motion(int x, int y);
void on_passive_motion(int x, int y);
void on_mouse_wheel(int wheel, int direction, int x, int y);

// Stores the title; the window shows it from the next timer tick on (toolkit calls must come
// from the WindowThread, and a title may be set from any thread).
void set_window_title(const ByteString& title);
ByteString window_title();  // empty until set
