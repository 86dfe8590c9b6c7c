#include "runtime/window/event_loop.h"

#include "runtime/base/flags.h"
#include "runtime/control/window_layer.h"
#include "runtime/display/presentation.h"
#include "runtime/platform/platform_linux.h"
#include "runtime/window/window_events.h"
#include "runtime/window/x11_keys.h"

#include <poll.h>
#include <vector>

#include <GL/freeglut.h>
#include <X11/Xlib.h>
// The hook that takes events off the wire is declared with Xlib's internals, which also
// define min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// The longest sleep with nothing to do: every event and every wake-up ends it sooner, so this
// only bounds what a lost wake-up could cost. Each wake-up costs a look at the connection, so
// an idle window wakes rarely.
constexpr int WINDOW_IDLE_BOUND_MS = 10'000;

// WindowThread only: the converters run inside Xlib calls the WindowThread makes.
struct EventLoop {
    Display* display = nullptr;
    Window window = 0;
    Atom wm_protocols = None;
    Atom wm_delete_window = None;
    WireToEvent converters[128] = {};  // Xlib's own, for the types we take (core and extension)
    std::vector<XEvent> taken;         // keys and focus changes, in arrival order
    std::vector<XEvent> batch;         // the taken events being handled
    bool held_keys_check = false;      // a FocusIn asks for a look at the keyboard
    // Nobody manages the windows (a kiosk started with xinit): the window places itself on
    // the screen and takes the input focus once it is mapped.
    bool unmanaged = false;
    bool focus_wanted = false;     // mapped while unmanaged: take the focus outside Xlib's lock
    int keyboard_event_type = -1;  // the keyboard extension's announcements (x11_keys.h)
    // Moves with every event take_event sees: a look at the connection that moved it may have
    // taken an event out of Xlib's queue, which then is not counted as pending.
    unsigned events_seen = 0;
};
EventLoop loop;

// Runs as Xlib reads each event off the wire, before any queue sees it, so nothing the
// toolkit does can come between two keys or miss the close. Only copies: Xlib holds its
// lock here, so no Xlib call may be made.
Bool take_event(Display* display, XEvent* event, xEvent* wire)
{
    const int type = wire->u.u.type & 0x7F;
    ++loop.events_seen;
    if (!loop.converters[type](display, event, wire)) return False;
    if (type == loop.keyboard_event_type) {
        // The keyboard's state and keymap, in order with the keys they apply to.
        loop.taken.push_back(*event);
        return False;
    }
    if (event->xany.window != loop.window) return True;
    if (type == ConfigureNotify) {
        // The window manager's answer to a request, also one that kept the size; the toolkit
        // still gets the event for its reshape.
        presentation_window_configured();
        return True;
    }
    if (type == MapNotify) {
        loop.focus_wanted = loop.unmanaged;
        return True;
    }
    if (type == DestroyNotify) {
        if (event->xdestroywindow.window != loop.window) return True;
        // Destroyed from outside: the end of the program, as a close. Nothing is drawn any
        // more into a window that is gone.
        request_program_end(EndRequest::CLOSE);
        presentation_window_destroyed();
        return False;
    }
    if (type == ClientMessage) {
        const XClientMessageEvent& message = event->xclient;
        if (message.message_type != loop.wm_protocols || message.format != 32 ||
            static_cast<Atom>(message.data.l[0]) != loop.wm_delete_window)
            return True;
        // The close button: only a request. The MainLoopThread ends the program, and until
        // then the window goes on answering and redrawing, also while a dialog is open.
        request_program_end(EndRequest::CLOSE);
        return False;
    }
    loop.taken.push_back(*event);
    return False;
}

void handle_taken_events()
{
    // Handling may read more events (a keymap query); swap first so new ones queue behind.
    std::vector<XEvent>& batch = loop.batch;
    while (!loop.taken.empty()) {
        batch.swap(loop.taken);
        for (size_t i = 0; i < batch.size(); ++i) {
            const XEvent& event = batch[i];
            if (event.type == FocusIn) {
                loop.held_keys_check = true;
            } else if (event.type == loop.keyboard_event_type) {
                handle_x11_keyboard_event(event);
            } else {
                handle_x11_key(event, i + 1 < batch.size() ? &batch[i + 1] : nullptr);
            }
        }
        batch.clear();
    }
}

// Compares the key-down table with the keyboard. The map's reply comes after every event
// the server sent before it, and reading it hands those events to take_event: handled first,
// they bring the table to the moment of the map, so only keys truly let go are released.
void check_held_keys()
{
    loop.held_keys_check = false;
    char map[32] = {};
    XQueryKeymap(loop.display, map);
    handle_taken_events();
    release_keys_up_in(loop.display, map);
}

// A window manager is the one client that redirects the root window's substructure.
bool window_manager_running()
{
    XWindowAttributes root;
    if (!XGetWindowAttributes(loop.display, DefaultRootWindow(loop.display), &root)) return true;
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

// The toolkit leaves the placement to a window manager and creates the window one pixel up
// and to the left of the screen; without one, it would stay there with its top row and left
// column cut off.
void place_unmanaged_window()
{
    loop.unmanaged = !window_manager_running();
    if (!loop.unmanaged) return;
    XMoveWindow(loop.display, loop.window, 0, 0);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(loop.display, loop.window, &attributes) &&
        attributes.map_state == IsViewable)
        loop.focus_wanted = true;
}

void take_focus_if_unmanaged()
{
    loop.focus_wanted = false;
    XSetInputFocus(loop.display, loop.window, RevertToParent, CurrentTime);
}

void take_over(Display* display, Window window)
{
    loop.display = display;
    loop.window = window;
    loop.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    loop.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (const int type : {KeyPress, KeyRelease, FocusIn, ClientMessage, ConfigureNotify, MapNotify,
                           DestroyNotify}) {
        loop.converters[type] = XESetWireToEvent(display, type, take_event);
    }
    // The toolkit does not ask for focus changes; add them to what it asks for.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes))
        XSelectInput(display, window, attributes.your_event_mask | FocusChangeMask);
    loop.keyboard_event_type = start_x11_keys(display);
    if (loop.keyboard_event_type >= LASTEvent && loop.keyboard_event_type < 128)
        loop.converters[loop.keyboard_event_type] =
            XESetWireToEvent(display, loop.keyboard_event_type, take_event);
    else
        loop.keyboard_event_type = -1;
    place_unmanaged_window();
}

}  // namespace

void run_event_loop(Display* display, unsigned long window)
{
    platform::guard_display_connection(display);
    take_over(display, window);
    const int connection = ConnectionNumber(display);
    const int wake = platform::window_wake_descriptor();
    for (;;) {
        glutMainLoopEvent();
        handle_taken_events();
        if (loop.focus_wanted) take_focus_if_unmanaged();
        if (loop.held_keys_check) check_held_keys();
        // XPending also reads what has arrived, which may only add taken events.
        if (XPending(display) > 0) continue;
        if (!loop.taken.empty()) continue;
        // The batch is handled: the core's duties for the window (the contract every window layer
        // keeps).
        const WindowDuties duties = window_events_handled();
        if (duties.check_held_keys) {
            check_held_keys();
            continue;
        }
        // A redisplay posted here is drawn by the toolkit on the next pass.
        if (update_window(duties.picture_wanted)) continue;
        // Nothing to do until an X event arrives or another thread leaves something new to
        // show. A wake-up that comes after update_window looked is still in the descriptor, so
        // poll returns at once. XPending sends what update_window asked of the server (a
        // resize, say) and takes in what has arrived meanwhile: an event read off the socket
        // into the connection's own queue would not make the descriptor readable. Only this
        // thread uses the connection, so nothing can read an event between here and the
        // poll; the bound is a safety net all the same, one wake-up in ten seconds. An
        // event it read may also have been taken (a key, a close) rather than queued: then
        // round again, to handle it before sleeping.
        const unsigned seen = loop.events_seen;
        if (XPending(display) > 0 || loop.events_seen != seen) continue;
        pollfd ready[2] = {{connection, POLLIN, 0}, {wake, POLLIN, 0}};
        poll(ready, wake >= 0 ? 2 : 1, WINDOW_IDLE_BOUND_MS);
        if (wake >= 0 && (ready[1].revents & POLLIN) != 0) platform::clear_window_wake();
    }
}
