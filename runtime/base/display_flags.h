// runtime/base/display_flags.h
// The display's shared words that layers below the display write too: a mode change hands the
// pages over through display_lock (screen), line input switches automatic frames off and on
// (text), the full-screen keys ask for a new mapping (input). So they live here, below all of
// their writers; what the display layer alone owns is DisplayState
// (runtime/display/display_state.h). Each is a std::atomic, polled without a mutex.
#pragma once

#include <atomic>

struct DisplayFlags {
    // 0 free, 1 requested (ProgramThread: a mode change), 2 granted (MainLoopThread)
    std::atomic<int> display_lock{0};
    // 1 automatic frames, 0 off, -1 being switched off: ProgramThread (line input, program
    // end) -> MainLoopThread, which answers -1 with 0 after one more attempt
    std::atomic<int> auto_display{1};
    std::atomic<int> force_frame{0};           // keyboard (Alt+Enter) -> frame production
    std::atomic<int> previous_frame_valid{0};  // frame production; cleared by page replacement
    std::atomic<int> fullscreen_state{0};      // presentation -> keyboard: 0 window, 1, 2 full
    std::atomic<int> fullscreen_request{-1};   // keyboard -> presentation; -1 none
    std::atomic<int> fullscreen_smooth{0};     // keyboard -> presentation
};

extern DisplayFlags display_flags;  // defined once, in base/display_flags.cpp

// Puts every flag back to its start value (tests run many programs in one process).
void reset_display_flags();
