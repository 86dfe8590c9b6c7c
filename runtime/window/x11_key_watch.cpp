// The keys the toolkit does not report on X11: Pause, Break (Ctrl+Pause), and Tab pressed with
// Shift (X11 turns it into a key without text, which the toolkit drops). A second X connection
// listens for key events on the program window, and the redisplay timer polls it without
// blocking. WindowThread only. The connection stays open until the process ends.
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/window/key_callbacks.h"

// X11 names its own 8-bit key number KeyCode; ours is the 32-bit key value.
#define KeyCode X11KeyCode
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef KeyCode

#include <array>

namespace {

struct X11KeyWatch {
    Display* display = nullptr;  // our own connection; null: the watch is off
    bool detectable_repeat = false;
    // The code sent for each held X key, so that its release matches even when Ctrl was let go
    // first (Break pressed, Pause released). 0: not held, or not one of ours.
    std::array<KeyCode, 256> held{};
};
X11KeyWatch watch;

Display* failing_display = nullptr;  // set by the error handler while the window is checked
int (*previous_error_handler)(Display*, XErrorEvent*) = nullptr;

int note_error(Display* display, XErrorEvent* error)
{
    if (display == watch.display) {
        failing_display = display;
        return 0;
    }
    return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

// Pause and Break live on one key; X11 names it Break while Ctrl is held. Shift+Tab is
// forwarded as Tab: Shift is in the key-down table already, so it stores (0, 15).
KeyCode unreported_key(XKeyEvent& event)
{
    const KeySym base =
        XkbKeycodeToKeysym(event.display, static_cast<X11KeyCode>(event.keycode), 0, 0);
    char text[8];
    KeySym shown = NoSymbol;
    XLookupString(&event, text, sizeof text, &shown, nullptr);
    if (shown == XK_ISO_Left_Tab) return 9;
    if (shown == XK_Break || base == XK_Break) return KEY_BREAK;
    if (shown != XK_Pause && base != XK_Pause) return 0;
    return (event.state & ControlMask) != 0 ? KEY_BREAK : KEY_PAUSE;
}

// Without detectable auto-repeat the server sends each repeat as a release and a press with the
// same time stamp; that release is no release.
bool is_repeat_release(const XKeyEvent& release)
{
    if (watch.detectable_repeat || XEventsQueued(watch.display, QueuedAlready) == 0) return false;
    XEvent next;
    XPeekEvent(watch.display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time;
}

void forward(XKeyEvent& event)
{
    if (event.keycode >= watch.held.size()) return;
    KeyCode& held = watch.held[event.keycode];
    if (event.type == KeyPress) {
        const KeyCode code = unreported_key(event);
        if (code == 0) return;
        held = code;
        process_key_down(code);
    } else if (held != 0) {
        process_key_up(held);
        held = 0;
    }
}

}  // namespace

void start_x11_key_watch(unsigned long x11_window_id)
{
    if (watch.display != nullptr) return;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;  // no display of our own: Pause and Break stay unseen
    // 0 asks for the window of the current GL context, which is the program window.
    Window window = x11_window_id != 0 ? x11_window_id : glXGetCurrentDrawable();
    if (window == 0) {
        XCloseDisplay(display);
        return;
    }
    watch.display = display;

    Bool supported = False;
    watch.detectable_repeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;

    // A wrong window id must disable the watch, not end the process through the default
    // handler; the handler is ours only for this one round trip.
    failing_display = nullptr;
    previous_error_handler = XSetErrorHandler(note_error);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
    XSync(display, False);
    XSetErrorHandler(previous_error_handler);
    if (failing_display != nullptr) {
        watch.display = nullptr;
        XCloseDisplay(display);
    }
}

void poll_x11_keys()
{
    if (watch.display == nullptr) return;
    while (XPending(watch.display) > 0) {
        XEvent event;
        XNextEvent(watch.display, &event);
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        if (event.type == KeyRelease && is_repeat_release(event.xkey)) continue;
        forward(event.xkey);
    }
}
