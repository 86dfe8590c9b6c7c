// runtime/platform/platform_linux.h -- what the desktop's platform has beyond the shared seam
// (platform.h): the process's first steps before any thread and any X connection, the guard
// on every X connection, and the descriptor the WindowThread polls for its wake-up. Only the
// desktop's window layer, its probes and the desktop platform include this.
#pragma once

#include "runtime/platform/platform.h"

struct _XDisplay;

namespace platform {

// Called first thing in main, while the process has one thread and before any call to the
// window system: what must be in place before threads share a display connection (the
// connection's locks, what happens when the display goes away) and before a thread could hold
// a lock that a process forked later would inherit.
void prepare_process();

// Every X connection the process opens (the toolkit's, the keyboard's) is handed here once:
// a lost display then ends the process with code 1 from whichever thread sees it first.
void guard_display_connection(_XDisplay* display);

// The WindowThread polls this beside its X connection; wake_window makes it readable and
// clear_window_wake empties it.
int window_wake_descriptor();

}  // namespace platform
