// runtime/control/main_loop.h
// The MainLoopThread: paces frame production, mirrors the lock keys, and runs the exit
// sequence that ends the process. Everything here runs on the MainLoopThread.
#pragma once

// The thread's loop; never returns.
[[noreturn]] void main_loop_thread_main();

// One pass of the loop after its sleeps: frames on odd passes, lock keys on even ones.
// toggle is the loop's own state. Returns false when the exit sequence must run.
bool main_loop_pass(int& toggle);

// Makes the key-down table mirror the system's Caps, Num and Scroll Lock states, and
// releases the Shift, Ctrl, Alt and Scroll Lock keys it holds that are no longer held.
void mirror_lock_keys();

// Sets exit_requested, waits until the ProgramThread and the TimerThread have reported in,
// producing frames meanwhile, then ends the process with exit code 0.
[[noreturn]] void run_exit_sequence();
