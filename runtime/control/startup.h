// runtime/control/startup.h
// Start-up up to the window: the runtime tables, the current directory, the clock alignment,
// the keyboard state, the colour and glyph tables, the first text screen, and the three worker
// threads. Runs once on the initial thread; the window part lives in runtime/window/.
#pragma once

using ScriptBody = void (*)();

// Steps 1 to 9: everything the threads need, in order. Headless tests call this alone.
void prepare_runtime();

// Step 10: raises display_loop_started, then starts the ProgramThread (running body), the
// TimerThread and the MainLoopThread, so that the script's first mode change already hands the
// display over. The threads are the platform's (platform::start_thread): where it has none,
// they are tasks that start once the caller has given its thread back.
void start_program_threads(ScriptBody body);

// The TimerThread: idle until the exit sequence begins, then reports in (bit 1).
void timer_thread_main();
