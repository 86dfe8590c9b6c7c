// runtime/window/x11_keys.h
// The keyboard of the program window, read from the toolkit's own X connection: every key
// press and release in the order it was typed, and a fresh look at the keyboard whenever the
// window gains the focus. WindowThread only.
#pragma once

struct _XDisplay;
union _XEvent;

// Reads what the key events need from the connection (the Num Lock modifier, detectable
// auto-repeat). Called once, after the window exists.
void start_x11_keys(_XDisplay* display);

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
