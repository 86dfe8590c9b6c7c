// runtime/base/display_flags.h
// The display's shared words that layers below the display write too: a mode change hands the
// pages over through display_lock (screen), line input switches automatic frames off and on
// (text), the full-screen keys ask for a new mapping (input). So they live here, below all of
// their writers; what the display layer alone owns is DisplayState
// (runtime/display/display_state.h). Each is a std::atomic, polled without a mutex.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

// frame_production_wake: what the MainLoopThread may have to look at. It sleeps while nothing
// can have changed, and only these words wake it.
constexpr uint32_t FRAME_WAKE_CLEAR = 0;    // nothing new since the last pass began
constexpr uint32_t FRAME_WAKE_WRITTEN = 1;  // the page on screen may have changed
constexpr uint32_t FRAME_WAKE_ASLEEP = 2;   // nothing new, and the main loop sleeps on it
constexpr uint32_t FRAME_WAKE_NOW = 3;      // something it must answer at once

// written_rows: the rows of the page on screen written since frame production took them,
// packed as first << 32 | last, inclusive. A write that does not say which rows it wrote
// marks them all; none is first > last.
constexpr uint64_t WRITTEN_ROWS_NONE = uint64_t{UINT32_MAX} << 32;
constexpr uint64_t WRITTEN_ROWS_ALL = UINT32_MAX;
constexpr uint32_t written_rows_first(uint64_t rows) { return static_cast<uint32_t>(rows >> 32); }
constexpr uint32_t written_rows_last(uint64_t rows) { return static_cast<uint32_t>(rows); }
constexpr uint64_t unite_written_rows(uint64_t a, uint64_t b)
{
    const uint32_t first = std::min(written_rows_first(a), written_rows_first(b));
    return uint64_t{first} << 32 | std::max(written_rows_last(a), written_rows_last(b));
}

// The full-screen modes: what presentation shows (fullscreen_state) and what the keyboard asks
// it for (fullscreen_request, which is FULLSCREEN_NO_REQUEST while nothing is asked). Alt+Enter
// steps through them in this order (input/fullscreen_cycle.h). The page's canvas takes them as
// numbers: mirrored in runtime/browser/browser_page.js (page_set_scaling).
enum FullscreenMode : int {
    FULLSCREEN_NO_REQUEST = -1,
    FULLSCREEN_WINDOWED = 0,
    FULLSCREEN_STRETCHED = 1,  // the frame fills the screen
    FULLSCREEN_SQUARE = 2,     // square pixels, letterbox bars where the aspects differ
};

// The hand-over of the pages at a screen-mode change: the ProgramThread asks for the pages
// (REQUESTED), frame production lets go of them at its next attempt (GRANTED), and the mode
// change gives them back when the new pages are in place (FREE).
enum class DisplayLock : int { FREE, REQUESTED, GRANTED };

// Automatic frames: line input switches them on while it edits and, when they were off
// before, off again when it is done: SWITCHING_OFF, which frame production answers with OFF
// after one more attempt, so the finished line is still shown. The program's end switches them
// on.
enum class AutoDisplay : int { SWITCHING_OFF = -1, OFF = 0, ON = 1 };

struct DisplayFlags {
    // ProgramThread (a mode change) <-> MainLoopThread (frame production, the exit sequence)
    std::atomic<DisplayLock> display_lock{DisplayLock::FREE};
    // ProgramThread (line input, program end) -> MainLoopThread, which answers SWITCHING_OFF
    std::atomic<AutoDisplay> auto_display{AutoDisplay::ON};
    std::atomic<int> force_frame{0};           // keyboard (Alt+Enter) -> frame production
    std::atomic<int> previous_frame_valid{0};  // frame production; cleared by page replacement
    // The mode shown: presentation -> keyboard
    std::atomic<FullscreenMode> fullscreen_state{FULLSCREEN_WINDOWED};
    // The mode asked for: keyboard -> presentation, which takes it back to NO_REQUEST
    std::atomic<FullscreenMode> fullscreen_request{FULLSCREEN_NO_REQUEST};
    std::atomic<int> fullscreen_smooth{0};  // keyboard -> presentation
    // FRAME_WAKE_*: the writers of the page, the display hand-over and the WindowThread's
    // requests -> MainLoopThread, which clears it at each pass and sleeps on it. Starts
    // WRITTEN, so the first pass looks at once.
    std::atomic<uint32_t> frame_production_wake{FRAME_WAKE_WRITTEN};
    // The rows written since (see above): the writers of the page -> MainLoopThread, which
    // compares only those with its copy when it is told. Starts with all of them.
    std::atomic<uint64_t> written_rows{WRITTEN_ROWS_ALL};
};

extern DisplayFlags display_flags;  // defined once, in base/display_flags.cpp

// Puts every flag back to its start value (tests run many programs in one process).
void reset_display_flags();

// After a write to the page on screen, its palette or the page itself: frame production looks
// within a frame period, at every row. Costs an atomic update and a load while the main loop
// already knows; wakes it only when it sleeps.
void note_display_change();
// The same for a write that touched only the rows first to last (0-based pixel rows, or text
// rows of cells): frame production compares only what was written.
void note_display_rows(uint32_t first, uint32_t last);
// Something frame production must answer at once, also between two frames: the display
// hand-over, automatic frames being switched off, a stop or close request, a forced frame, a
// lock key. Any thread.
void wake_frame_production_now();
