// runtime/window/window_startup.h
// The window part of start-up, on the initial thread, which becomes the WindowThread: the
// toolkit, the 640 x 400 window "Untitled", GLEW, the callbacks and the event loop.
#pragma once

// Settles the OpenGL library's settings that must be in place before it loads. Called before
// any other thread starts, since it changes the environment.
void prepare_window_environment();

// Never returns: the process ends from the MainLoopThread. Without a display, or without a
// double-buffered display mode with a depth buffer, the process ends with code 1.
[[noreturn]] void run_window(int argc, char** argv);
