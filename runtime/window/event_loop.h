// runtime/window/event_loop.h
// The WindowThread's event loop. The toolkit's own loop would hand the window's close message
// to code that destroys the window, and its key callbacks lose what X11 knew about Ctrl; so the
// loop is driven here, one batch of events at a time, and the close message, the key events and
// the focus changes of the program window are taken out of the toolkit's queue as they arrive.
// Everything else (drawing, reshape) still reaches the toolkit's callbacks. Between
// events the loop sleeps without a timer, until X or platform::wake_window wakes it.
#pragma once

#include <cstdint>

struct _XDisplay;

// Takes over the toolkit's connection for the program window and runs the loop; never returns.
// The process ends from the MainLoopThread (or a critical error); the window keeps answering
// and redrawing until then, also after a close request.
[[noreturn]] void run_event_loop(_XDisplay* display, unsigned long window);
