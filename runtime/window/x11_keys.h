// runtime/window/x11_keys.h
// The keyboard of the program window, read from the toolkit's own X connection: every key
// press and release in the order it was typed, and a fresh look at the keyboard whenever the
// window gains the focus. WindowThread only.
#pragma once

struct _XDisplay;
union _XEvent;

// Reads what the key events need from the connection (detectable auto-repeat, the keymap and
// the keyboard's state) and asks the server to announce their changes. Called once, after the
// window exists. Returns the event type of those announcements, which the caller hands to
// handle_x11_keyboard_event in order with the key events; -1 when the server has no keyboard
// extension (the keys then follow the US layout).
int start_x11_keys(_XDisplay* display);

// A keyboard announcement: a modifier or group changed, or a new keymap (another layout).
void handle_x11_keyboard_event(const _XEvent& event);

// One key press or release of the program window. `next` is the event that followed it in
// the same batch (or null): without detectable auto-repeat a repeat arrives as a release and a
// press with one time stamp, and that release is no release.
void handle_x11_key(const _XEvent& event, const _XEvent* next);

// Releases every key the key-down table holds that `map` (an XQueryKeymap answer) shows up:
// keys let go while the window was elsewhere (the window manager took Alt+Tab, say), and a
// modifier held from before the window existed. The caller must have handled every key event
// that reached the connection before the map was read, or a quick press and release of a
// modifier would be undone before the key typed with it.
void release_keys_up_in(_XDisplay* display, const char (&map)[32]);
