// The window's own events. Each callback translates and forwards; the decisions live in the
// presentation state (runtime/display/presentation.h).
#include "runtime/window/window_events.h"

#include "runtime/base/flags.h"
#include "runtime/display/presentation.h"
#include "runtime/platform/platform.h"
#include "runtime/window/event_loop.h"
#include "runtime/window/present.h"

#include <GL/glew.h>

#include <GL/freeglut.h>
#include <X11/Xlib.h>
// The hook that sees events as they come off the wire is declared with Xlib's internals, which
// also define min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// Xlib's own converter of exposures, which the hook below calls first, and the window watched.
// WindowThread only: the hook runs inside the Xlib calls the WindowThread makes.
struct ExposureWatch {
    Bool (*xlib_converter)(Display*, XEvent*, xEvent*) = nullptr;
    Window window = 0;
};
ExposureWatch exposure_watch;

// Only notes the damage: Xlib holds its lock here, so no Xlib call may be made. The event goes
// on to the toolkit, which redraws.
Bool note_exposure(Display* display, XEvent* event, xEvent* wire)
{
    if (!exposure_watch.xlib_converter(display, event, wire)) return False;
    if (event->xexpose.window == exposure_watch.window) presentation_window_exposed();
    return True;
}

}  // namespace

void watch_exposures(Display* display, unsigned long window)
{
    exposure_watch.window = window;
    exposure_watch.xlib_converter = XESetWireToEvent(display, Expose, note_exposure);
}

bool update_window(bool picture_wanted)
{
    if (take_toolkit_work()) return true;
    // Only when there is something new: an unchanged picture is not drawn again.
    if (!picture_wanted) return false;
    glutPostRedisplay();
    return true;
}

void on_reshape(int width, int height) { presentation_window_resized(width, height); }

void on_close()
{
    // The event loop takes the close message before the toolkit sees it, so this runs only if
    // the toolkit destroys the window some other way. Returning would let main end the
    // process past the exit sequence; so we stay here and the MainLoopThread ends the process
    // within one pass.
    request_program_end(EndRequest::CLOSE);
    for (;;)
        platform::sleep_ms(16);
}
