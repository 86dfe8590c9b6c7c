// runtime/control/main_loop.h
// The MainLoopThread: paces frame production, mirrors the lock keys, and runs the exit
// sequence that ends the process. It sleeps while nothing can have changed: until the page on
// screen is written (display_flags.frame_production_wake), a text page's blink is due, the
// idle slots are due to give their memory back, or another thread needs an answer at once.
// Everything here runs on the MainLoopThread, except wake_main_loop_for_requests.
#pragma once

#include "runtime/base/display_flags.h"
#include "runtime/display/blink.h"

#include <cstdint>

// At most one frame attempt per period: a change reaches the window within one period, and
// a page written every millisecond makes 31 frames a second, not a thousand.
constexpr int64_t FRAME_PERIOD_MS = 32;
// A blink phase of text pages (blinking characters and the cursor; runtime/display/blink.h).
constexpr int64_t BLINK_PHASE_MS = TEXT_BLINK_PERIODS * FRAME_PERIOD_MS;
// The longest sleep while nothing happens: a safety net for a change nobody announced (every
// write to the page on screen, request and hand-over wakes the loop itself, and a lock key
// switched in another window is looked at as soon as ours has an event). Each such pass
// compares the whole page, so an idle program pays for it rarely.
constexpr int64_t MAIN_LOOP_IDLE_BOUND_MS = 10'000;

// The loop's own state, kept by main_loop_thread_main.
struct MainLoopState {
    int64_t started_ms = 0;      // the blink counter counts frame periods from here
    int64_t last_pass_ms = 0;    // when the last pass began
    bool modifier_held = false;  // the last pass found Shift, Ctrl, Alt or Scroll Lock down
    bool frame_made = false;     // the last pass made a new frame
    // Rows written that no attempt has looked at yet (written_rows' packing): the next
    // attempt looks at them too.
    uint64_t rows_not_looked_at = WRITTEN_ROWS_NONE;
};

// The loop's state for a loop starting at now_ms: its first pass is due at once.
MainLoopState start_main_loop(int64_t now_ms);

// The thread's loop; never returns.
[[noreturn]] void main_loop_thread_main();

// The sleep before each pass: while nothing is written, until something is written, due
// (next_pass_due) or must be answered at once (a stop or close request, the display hand-over,
// automatic frames going off); never sooner than a period after the last pass, and after a
// pass that made a frame, that period first.
void wait_for_next_pass(const MainLoopState& state);

// Whether the end of the program was asked for (request_program_end): a stop or a close.
bool end_requested();

// One pass at now_ms: a frame attempt and the blink counter, then the lock-key mirror.
// Returns false, doing nothing, when the end was asked for: the exit sequence must run.
bool main_loop_pass(MainLoopState& state, int64_t now_ms);

// When the next pass is due with nothing announced: the next blink phase of a text page on
// screen, the next flash of a mode-10 palette, the moment the idle slots give their memory
// back, or the safety bound. A pass that follows a change comes one period after the last.
int64_t next_pass_due(const MainLoopState& state, int64_t now_ms);

// Makes the key-down table mirror the system's Caps, Num and Scroll Lock states, and
// asks the WindowThread to release the Shift, Ctrl, Alt and Scroll Lock keys it holds that are
// no longer held. Returns whether any of those keys is in the table.
bool mirror_lock_keys();

// WindowThread, after each batch of events (through window_events_handled): a forced frame or
// a lock key that changed, neither of which wakes the main loop by itself, wakes it now.
void wake_main_loop_for_requests();

// Sets exit_requested, waits until the ProgramThread and the TimerThread have reported in,
// producing frames meanwhile (exit_sequence_frame), then ends the process with exit code 0.
[[noreturn]] void run_exit_sequence();

// The exit sequence's frame attempt: the window keeps showing the page while the sequence
// waits, as long as automatic frames are on. The passes have stopped by then.
void exit_sequence_frame();
