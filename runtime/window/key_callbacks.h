// runtime/window/key_callbacks.h
// Toolkit keyboard callbacks and the X11 watch for the keys the toolkit does not report
// (Pause, Break). Everything here runs on the WindowThread.
#pragma once

// Registered with glutKeyboardFunc / glutKeyboardUpFunc.
void on_key_press(unsigned char key, int x, int y);
void on_key_release(unsigned char key, int x, int y);

// Registered with glutSpecialFunc / glutSpecialUpFunc.
void on_special_press(int key, int x, int y);
void on_special_release(int key, int x, int y);

// Opens a second X connection listening for key events on the program window (its X11 id; 0
// takes the drawable of the current GL context). A failed connection or a wrong id simply
// leaves the watch disabled.
void start_x11_key_watch(unsigned long x11_window_id);

// Forwards pending Pause/Break presses and releases; never blocks. Called from the timer.
void poll_x11_keys();
