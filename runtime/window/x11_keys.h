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

// The window has the focus again: keys released while it was elsewhere (the window manager
// took Alt+Tab, say) are released here too.
void handle_x11_focus_in(_XDisplay* display);
