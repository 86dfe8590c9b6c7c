// runtime/browser/browser_page.h
// The program's window in a web page: one canvas that shows the newest frame, the page's key,
// focus and full-screen events, and the note when the program has ended. The page's main
// thread is this platform's WindowThread: every function of this layer but start_page runs
// there, called by the page's events (browser_page.js).
#pragma once

// Hands the page to the window layer: called once by start-up, from the program's own thread;
// the page's main thread does the work and then carries on with the page's events.
void start_page();
