// runtime/window/window_events.h
// The window's own toolkit callbacks besides drawing and keys: reshape and the close button;
// and the event loop's look at what is new. They all run on the
// WindowThread, inside the event loop.
#pragma once

// Called by the event loop before it sleeps, with what window_events_handled said: posts a
// redisplay when there is something new to show, or lets the toolkit do what drawing asked of
// it (true then). No timer: the loop sleeps until an X event or a wake-up
// (platform::wake_window) from the thread that left something new.
bool update_window(bool picture_wanted);
// Watches the window's exposures (uncovered, mapped) as Xlib reads them, before the toolkit
// turns them into a redisplay: the picture there is lost, and the next drawing is whole.
// Called once, before the event loop starts.
void watch_exposures(struct _XDisplay* display, unsigned long window);
// glutReshapeFunc: the window size changed (user resize, or ours taking effect).
void on_reshape(int width, int height);
// glutCloseFunc (with GLUT_ACTION_CONTINUE_EXECUTION), a fallback: the event loop takes the
// close message itself (runtime/window/event_loop.h). Asks the MainLoopThread to end the
// program and never returns, so the toolkit never leaves its loop.
[[noreturn]] void on_close();
