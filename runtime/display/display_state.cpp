#include "runtime/display/display_state.h"

#include "runtime/base/reset.h"

DisplayState display_state;

void reset_display_state()
{
    DisplayState& state = display_state;
    for (DisplayFrame& frame : state.frame_ring) {
        frame.status = make_frame_status(FRAME_FREE, 0);
        frame.pixels.reset();
        frame.width = 0;
        frame.height = 0;
        frame.capacity = 0;
        frame.recycled_order = 0;
    }
    state.next_frame_order = 1;
    state.last_produced_order = 0;
    state.comparison_copies = ComparisonCopies{};
    state.unchanged_attempts = 0;
    state.frame_attempts_done = 0;
    state.blink_counter = 0;
    state.text_blink_enabled = 1;
    state.software_layer = 1;
    state.screen_hidden = 0;
    state.presentation = PresentationState{};
    state.mouse_queue.read_index = 0;
    state.mouse_queue.write_index = 0;
}

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::DISPLAY, reset_display_state);
}  // namespace
