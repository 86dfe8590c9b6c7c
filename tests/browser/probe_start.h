// tests/browser/probe_start.h -- the process entry every probe page shares, as the program's own
// (app/main_web.cpp): start-up up to the threads with the probe's script as the ProgramThread,
// then the page as the window. Returns once the page listens for keys; the page's main thread
// then goes on with the page's events, and the probe ends from the exit sequence.
#pragma once

#include "runtime/browser/browser_page.h"
#include "runtime/control/startup.h"

inline void start_probe(ScriptBody script)
{
    prepare_runtime();
    start_program_threads(script);
    start_page();
}
