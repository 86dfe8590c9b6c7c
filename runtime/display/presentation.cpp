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
// changes never overlap. Leaving full screen is a request for the frame size: each window
// layer leaves full screen when it resizes the window.
void take_full_screen_request(PresentationState& state, PresentPlan& plan, FullscreenMode request)
{
    const FullscreenMode fullscreen_state = display_flags.fullscreen_state.load();
    if (request == FULLSCREEN_WINDOWED) {
        if (fullscreen_state != FULLSCREEN_WINDOWED) ask_for_frame_size(state, plan);
        display_flags.fullscreen_state = FULLSCREEN_WINDOWED;
    } else if (request == FULLSCREEN_STRETCHED || request == FULLSCREEN_SQUARE) {
        if (fullscreen_state == FULLSCREEN_WINDOWED) plan.enter_full_screen = true;
        display_flags.fullscreen_state = request;
    }
    display_flags.fullscreen_request.compare_exchange_strong(request, FULLSCREEN_NO_REQUEST);
}

// A frame's changed area brings a picture of frame `held` up to date when it counts from that
// frame or an older one and is not the whole picture anyway.
bool area_brings_up_to_date(const DisplayFrame& frame, FrameOrder held)
{
    return held != 0 && frame.changed_since != 0 && frame.changed_since <= held &&
           frame.order() > held && !covers_frame(frame.changed, frame.width, frame.height);
}

void plan_updates(PresentationState& state, const DisplayFrame& frame, PresentPlan& plan)
{
    const FrameOrder order = frame.order();
    if (state.texture_order == order) {
        plan.texture = TextureUpdate::NONE;
    } else if (area_brings_up_to_date(frame, state.texture_order)) {
        plan.texture = frame.changed.empty() ? TextureUpdate::NONE : TextureUpdate::AREA;
        plan.texture_area = frame.changed;
    }

    // This drawing repairs whatever damage the window's events reported so far.
    const bool damaged = state.window_damaged;
    state.window_damaged = false;
    const bool intact = state.window_order != 0 && !damaged &&
                        same_mapping(state.mapping, state.window_mapping) && !plan.reshape_window &&
                        !plan.enter_full_screen;
    // While paused the picture is drawn but not shown; a software screen elsewhere than at the
    // bottom of the display order would need the layers below it drawn too.
    if (!intact || is_paused() || !state.area_presentation ||
        display_state.software_layer.load() != 1)
        return;
    if (state.window_order == order) {
        plan.window = WindowUpdate::NONE;
    } else if (area_brings_up_to_date(frame, state.window_order)) {
        plan.window_area = window_area_of(state.mapping, frame.changed, frame.width, frame.height,
                                          state.window_width, state.window_height);
        plan.window =
            plan.window_area.x1 > plan.window_area.x2 ? WindowUpdate::NONE : WindowUpdate::AREA;
    }
}

}  // namespace

PresentPlan plan_presentation()
{
    PresentationState& state = display_state.presentation;
    PresentPlan plan;
    if (state.window_gone) return plan;
    const FrameChoice choice = frame_ring_take_for_presentation();
    if (choice.slot == -1) return plan;

    const FullscreenMode request = display_flags.fullscreen_request.load();
    plan.draw = true;
    plan.slot = choice.slot;
    plan.new_frame = choice.switched;
    state.frame_order_planned = display_state.frame_ring[choice.slot].order();
    state.frame_width = display_state.frame_ring[choice.slot].width;
    state.frame_height = display_state.frame_ring[choice.slot].height;
    state.force_redraw = false;

    if (display_flags.fullscreen_state.load() == FULLSCREEN_WINDOWED &&
        request == FULLSCREEN_NO_REQUEST)
        follow_window(state, plan);
    if (!state.window_size_request_pending && request != FULLSCREEN_NO_REQUEST)
        take_full_screen_request(state, plan, request);
    plan.reshape_width = state.frame_width;
    plan.reshape_height = state.frame_height;

    state.mapping = compute_screen_mapping(
        state.frame_width, state.frame_height, state.window_width, state.window_height,
        display_flags.fullscreen_state.load(), display_flags.fullscreen_smooth.load() != 0);
    plan_updates(state, display_state.frame_ring[choice.slot], plan);
    plan.read_window_size = state.resized_since_drawn;
    return plan;
}

bool presentation_wanted()
{
    const PresentationState& state = display_state.presentation;
    if (state.window_gone) return false;
    if (state.force_redraw) return true;
    // A full-screen request waits for the window size asked before it (see below); until that
    // size arrives (presentation_window_resized), there is nothing to draw for it.
    if (display_flags.fullscreen_request.load() != FULLSCREEN_NO_REQUEST &&
        !state.window_size_request_pending)
        return true;
    if (state.drawn_unswapped && !is_paused()) return true;
    return frame_ring_newer_frame_ready();
}

void presentation_texture_filled(FrameOrder order)
{
    display_state.presentation.texture_order = order;
}

void presentation_drawn(bool shown)
{
    PresentationState& state = display_state.presentation;
    state.drawn_unswapped = !shown;
    if (shown) state.resized_since_drawn = false;
    // A window damaged while the drawing was under way does not show the whole of it, and
    // without the software screen it shows no frame at all.
    const bool frame_drawn = software_layer_drawn(display_state.software_layer.load());
    state.window_order =
        shown && frame_drawn && !state.window_damaged ? state.frame_order_planned : 0;
    state.window_mapping = state.mapping;
}

void presentation_window_resized(int width, int height)
{
    PresentationState& state = display_state.presentation;
    if (width != state.window_width || height != state.window_height)
        state.resized_since_asked = true;
    state.window_width = width;
    state.window_height = height;
    // The size we asked for has arrived (or the user's): full-screen changes may go ahead, and
    // the next drawing is made at the new size and whole, after the window layer has made its
    // drawing read the size (read_window_size).
    state.window_size_request_pending = false;
    state.force_redraw = true;
    state.window_damaged = true;
    state.resized_since_drawn = true;
}

void presentation_window_configured()
{
    // The window manager has answered a request about the window. When it kept the size, no
    // new size is reported, and a full-screen change must not wait for one for ever.
    display_state.presentation.window_size_request_pending = false;
}

void presentation_window_destroyed() { display_state.presentation.window_gone = true; }

void presentation_window_exposed() { display_state.presentation.window_damaged = true; }

void presentation_full_screen_left()
{
    if (display_flags.fullscreen_state.load() == FULLSCREEN_WINDOWED &&
        display_flags.fullscreen_request.load() == FULLSCREEN_NO_REQUEST)
        return;
    display_flags.fullscreen_request = FULLSCREEN_NO_REQUEST;
    display_flags.fullscreen_state = FULLSCREEN_WINDOWED;
    display_flags.fullscreen_smooth = 0;
    display_flags.force_frame = 1;
    const PresentationState& state = display_state.presentation;
    presentation_window_resized(state.window_width, state.window_height);
}

void presentation_can_show_areas(bool can) { display_state.presentation.area_presentation = can; }
