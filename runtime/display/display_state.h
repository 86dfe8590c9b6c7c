// runtime/display/display_state.h
// Everything the display layer owns, in one record: the frame ring and its order counters,
// frame production's comparison copies and counters, the switches only the display reads and
// the presentation state. The display's words that lower layers write too
// (display_lock, auto_display, the frame and full-screen flags) are DisplayFlags in
// runtime/base/display_flags.h. Each field says who writes it and who reads it.
#pragma once

#include "runtime/display/frame_ring.h"
#include "runtime/display/screen_mapping.h"

#include <atomic>
#include <cstdint>
#include <vector>

// What the last frame was made from. MainLoopThread only; tests read it.
struct ComparisonCopies {
    std::vector<uint8_t> pixels;  // the last converted indexed page
    int64_t pixels_size = -1;     // bytes; -1: no page has this size, so the first converts
    uint32_t palette[256] = {};   // 0xAARRGGBB
    std::vector<uint8_t> cells;   // the last rendered text cells, (character, attribute)
    int64_t cells_size = -1;      // bytes; -1 as above
    // The blink phase the last text frame was drawn in, the one phase of blinking characters
    // and the cursor: 0 or 1 once a text frame was made.
    int blink_phase = -1;
    int cursor_x = -1;  // cursor cell, 0-based column and row
    int cursor_y = -1;
    // The order of the frame the cell copies were drawn into, 0 = none. A text frame starts
    // from a copy of the newest finished frame; when that is another frame (the presenter can
    // briefly hold two slots as shown, and the producer may then recycle the frame it made
    // last), the cell copies do not describe the picture copied, and every cell is drawn.
    FrameOrder cells_frame_order = 0;
    // What the last finished frames changed, each against the one before: a slot holding an
    // older picture is brought up to date by their union, and each frame carries the union
    // since the frame the presenter shows.
    ChangeHistory changes;
};

// What presentation knows between two drawings (presentation.h). WindowThread only (in the
// browser build the page's main thread): the window layer's drawing and its window's events.
struct PresentationState {
    bool drawn_unswapped = false;  // drawn while paused, not yet shown; shown once resumed
    int frame_width = 640;         // the frame being drawn
    int frame_height = 400;
    int previous_frame_width = 640;
    int previous_frame_height = 400;
    int window_width = 640;  // as presentation_window_resized last reported it
    int window_height = 400;
    // A window size was asked for (plan.reshape_window) and has not arrived: cleared when the
    // window reports a size or the window manager answers. True until the first size arrives.
    bool window_size_request_pending = true;
    // The frame size last asked of the window, and whether the window's size changed since:
    // a window manager that refuses the size (a tiling one) is asked once per frame size, and
    // again only after it changed the size itself. 0 x 0: nothing asked yet.
    int asked_width = 0;
    int asked_height = 0;
    bool resized_since_asked = false;
    bool window_gone = false;      // destroyed from outside: nothing may be drawn into it any more
    bool auto_window_size = true;  // the window follows the frame size
    bool force_redraw = false;     // set by a new window size; cleared by the next plan
    ScreenMapping mapping;         // of the frame last drawn
    // What the texture (the window layer's copy of the frame: the desktop's screen texture, the
    // page's canvas) and the window hold, so that only what changed is brought into them: the
    // frame the texture was last filled from, and the frame whose picture the window shows
    // whole, with window_mapping (0: unknown; the window not yet drawn, or drawn but not shown
    // while paused).
    FrameOrder texture_order = 0;
    FrameOrder window_order = 0;
    FrameOrder frame_order_planned = 0;  // the frame of the drawing under way
    ScreenMapping window_mapping;
    // The window lost part of its picture (uncovered, resized) since it was planned last:
    // the next drawing draws it whole. Set from the window's events, which can arrive while a
    // drawing is under way; that drawing then does not count as the whole picture.
    bool window_damaged = false;
    // Resized since the last drawing that was shown (plan.read_window_size): a window layer
    // whose drawing may still use the size it read before first makes it read the new one. The
    // desktop's software OpenGL driver reads the size again only at a swap or when its context
    // is made current, and an area shown alone is neither.
    bool resized_since_drawn = false;
    // The window layer can show an area of the picture alone (presentation_can_show_areas);
    // until it says so, every drawing is whole.
    bool area_presentation = false;
};

struct DisplayState {
    // The frame ring (frame_ring.h): producer MainLoopThread, presenter WindowThread. A slot's
    // state and order change by compare-and-set; its other fields only while the producer
    // owns it.
    DisplayFrame frame_ring[FRAME_RING_SIZE];
    std::atomic<FrameOrder> next_frame_order{1};     // producer only; starts at 1
    std::atomic<FrameOrder> last_produced_order{0};  // producer -> tests

    // Frame production (produce_frame.h).
    ComparisonCopies comparison_copies;  // MainLoopThread only
    // When the last new frame was finished (clock_ms), and whether the free slots gave their
    // memory back since: after about a second without a new picture they do. The main loop
    // wakes for it. MainLoopThread only.
    int64_t last_new_frame_ms = 0;
    bool free_slots_released = false;
    // Counts finished production attempts (built, abandoned or skipped): a caller that needs
    // the screen shown waits until it moves. MainLoopThread -> any thread.
    std::atomic<uint64_t> frame_attempts_done{0};
    // Frame periods since the main loop started, set at every pass; TEXT_BLINK_PERIODS of them
    // make a blink phase of text pages (blink.h). MainLoopThread (the main loop) -> frame
    // production.
    std::atomic<int> blink_counter{0};

    // Switches that the runtime's operations name and a later program may set. Nothing in this
    // program does: they keep their start values, and frame production and presentation only
    // read them. Any thread -> MainLoopThread, WindowThread.
    // - text_blink_enabled: text attribute bit 7 blinks while set (the start value); otherwise
    //   it selects the bright backgrounds 8 to 15.
    // - software_layer: the software screen's display position, 1 to LAST_SOFTWARE_LAYER;
    //   0 hides it (see software_layer_drawn). It is the only layer there is.
    // - screen_hidden: production attempts do nothing while set.
    std::atomic<int> text_blink_enabled{1};
    std::atomic<int> software_layer{1};
    std::atomic<int> screen_hidden{0};

    PresentationState presentation;  // WindowThread only
};

extern DisplayState display_state;  // defined once, in display_state.cpp

constexpr int LAST_SOFTWARE_LAYER = 5;
// Whether the software screen is drawn at display position layer (display_state.software_layer).
constexpr bool software_layer_drawn(int layer)
{
    return layer >= 1 && layer <= LAST_SOFTWARE_LAYER;
}

// Start-up step 1, and the start of every display test: all frame slots free with no buffer,
// orders and counters reset, the comparison copies forgotten, presentation as at start-up.
void reset_display_state();
