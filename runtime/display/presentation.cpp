#include "runtime/display/presentation.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"

namespace {

void ask_for_frame_size(PresentationState& state, PresentPlan& plan)
{
    plan.reshape_window = true;
    state.window_size_request_pending = true;
    state.asked_width = state.frame_width;
    state.asked_height = state.frame_height;
    state.resized_since_asked = false;
}

// The window is resized to the frame size whenever they differ, so a picture is never scaled
// in a window; a user's resize is undone on the next draw.
void follow_window(PresentationState& state, PresentPlan& plan)
{
    const bool frame_size_changed = state.frame_width != state.previous_frame_width ||
                                    state.frame_height != state.previous_frame_height;
    state.previous_frame_width = state.frame_width;
    state.previous_frame_height = state.frame_height;
    const bool differs_from_window =
        state.frame_width != state.window_width || state.frame_height != state.window_height;
    if (!differs_from_window || !(state.auto_window_size || frame_size_changed)) return;
    // Asked already, and the window manager kept its size: asking again on every drawing
    // would only make it answer again, and each answer would be drawn (a tiling window
    // manager, refusing every time, kept the program drawing hundreds of times a second).
    const bool asked_for_this_size =
        state.asked_width == state.frame_width && state.asked_height == state.frame_height;
    if (asked_for_this_size && !state.resized_since_asked) return;
    ask_for_frame_size(state, plan);
}

// A full-screen change waits until the window has reported the size asked of it, so two
// changes never overlap. Leaving full screen is a resize: that is how the toolkit leaves it.
void take_full_screen_request(PresentationState& state, PresentPlan& plan, int request)
{
    const int fullscreen_state = display_flags.fullscreen_state.load();
    if (request == 0) {
        if (fullscreen_state != 0) ask_for_frame_size(state, plan);
        display_flags.fullscreen_state = 0;
    } else if (request == 1 || request == 2) {
        if (fullscreen_state == 0) plan.enter_full_screen = true;
        display_flags.fullscreen_state = request;
    }
    display_flags.fullscreen_request.compare_exchange_strong(request, -1);
}

}  // namespace

PresentPlan plan_presentation()
{
    PresentationState& state = display_state.presentation;
    PresentPlan plan;
    if (state.window_gone) return plan;
    const FrameChoice choice = frame_ring_take_for_presentation();
    if (choice.slot == -1) return plan;

    const int request = display_flags.fullscreen_request.load();
    plan.draw = true;
    plan.slot = choice.slot;
    plan.new_frame = choice.switched;
    state.frame_width = display_state.frame_ring[choice.slot].width;
    state.frame_height = display_state.frame_ring[choice.slot].height;
    state.force_redraw = false;

    if (display_flags.fullscreen_state.load() == 0 && request == -1) follow_window(state, plan);
    if (!state.window_size_request_pending && request != -1)
        take_full_screen_request(state, plan, request);
    plan.reshape_width = state.frame_width;
    plan.reshape_height = state.frame_height;

    state.mapping = compute_screen_mapping(
        state.frame_width, state.frame_height, state.window_width, state.window_height,
        display_flags.fullscreen_state.load(), display_flags.fullscreen_smooth.load() != 0);
    return plan;
}

bool presentation_wanted()
{
    const PresentationState& state = display_state.presentation;
    if (state.window_gone) return false;
    if (state.force_redraw) return true;
    // A full-screen request waits for the window size asked before it (see below); until that
    // arrives, with its reshape, there is nothing to draw for it.
    if (display_flags.fullscreen_request.load() != -1 && !state.window_size_request_pending)
        return true;
    if (state.drawn_unswapped && (control_flags.paused.load() & 1) == 0) return true;
    // A newer ready frame than the one shown: what frame_ring_take_for_presentation would take.
    FrameOrder shown = 0;
    for (const DisplayFrame& frame : display_state.frame_ring)
        if (frame.state() == FRAME_SHOWN) shown = frame.order();
    for (const DisplayFrame& frame : display_state.frame_ring) {
        const FrameStatus status = frame.status.load();
        if (status_state(status) == FRAME_READY && status_order(status) > shown) return true;
    }
    return false;
}

void presentation_drawn(bool swapped)
{
    display_state.presentation.last_presented_order = display_state.last_produced_order.load();
    display_state.presentation.drawn_unswapped = !swapped;
}

void presentation_window_resized(int width, int height)
{
    PresentationState& state = display_state.presentation;
    if (width != state.window_width || height != state.window_height)
        state.resized_since_asked = true;
    state.window_width = width;
    state.window_height = height;
    // The size we asked for has arrived (or the user's): full-screen changes may go ahead, and
    // the next draw sets up the projection for the new size.
    state.window_size_request_pending = false;
    state.force_redraw = true;
    state.drawing_2d_ready = false;
}

void presentation_window_configured()
{
    // The window manager has answered a request about the window. When it kept the size, no
    // reshape follows, and a full-screen change must not wait for one for ever.
    display_state.presentation.window_size_request_pending = false;
}

void presentation_window_destroyed() { display_state.presentation.window_gone = true; }
