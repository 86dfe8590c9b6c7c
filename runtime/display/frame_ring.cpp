#include "runtime/display/frame_ring.h"

#include "runtime/display/display_state.h"

#include "runtime/platform/platform.h"

#include <new>

int frame_ring_take_for_building()
{
    // The presenter may claim or free a slot between our look and our claim; the claim then
    // fails and we look again. Each retry means the presenter made progress, so this ends.
    for (;;) {
        int chosen = -1;
        FrameStatus chosen_status = 0;
        const FrameOrder next = display_state.next_frame_order.load();
        FrameOrder oldest = 0;
        for (int slot = 0; slot < FRAME_RING_SIZE; ++slot) {
            const FrameStatus status = display_state.frame_ring[slot].status.load();
            const FrameOrder order = status_order(status);
            if (status_state(status) == FRAME_READY && order < next &&
                (chosen == -1 || order < oldest)) {
                chosen = slot;
                chosen_status = status;
                oldest = order;
            }
        }
        // A free slot is cheaper to take than a finished frame; the last free one wins.
        for (int slot = 0; slot < FRAME_RING_SIZE; ++slot) {
            const FrameStatus status = display_state.frame_ring[slot].status.load();
            if (status_state(status) == FRAME_FREE) {
                chosen = slot;
                chosen_status = status;
            }
        }
        if (chosen == -1) return -1;
        if (display_state.frame_ring[chosen].status.compare_exchange_strong(
                chosen_status, make_frame_status(FRAME_BUILDING, next))) {
            display_state.next_frame_order = next + 1;
            display_state.frame_ring[chosen].recycled_order =
                status_state(chosen_status) == FRAME_READY ? status_order(chosen_status) : 0;
            return chosen;
        }
    }
}

void frame_ring_finish(int slot)
{
    display_state.frame_ring[slot].recycled_order = 0;
    const FrameOrder order = display_state.frame_ring[slot].order();
    display_state.frame_ring[slot].status = make_frame_status(FRAME_READY, order);
    display_state.last_produced_order = order;
    // The WindowThread sleeps until there is something new to show.
    platform::wake_window();
}

void frame_ring_abandon(int slot)
{
    DisplayFrame& frame = display_state.frame_ring[slot];
    FrameStatus status = frame.status.load();
    if (status_state(status) != FRAME_BUILDING) return;
    display_state.last_produced_order = status_order(status);
    const FrameOrder kept = frame.recycled_order;
    frame.recycled_order = 0;
    frame.status = kept != 0 ? make_frame_status(FRAME_READY, kept)
                             : make_frame_status(FRAME_FREE, status_order(status));
    // A ready frame back in the ring may be one the WindowThread looked for in vain meanwhile.
    if (kept != 0) platform::wake_window();
}

int frame_ring_newest_finished()
{
    int newest = -1;
    FrameOrder newest_order = 0;
    for (int slot = 0; slot < FRAME_RING_SIZE; ++slot) {
        const FrameStatus status = display_state.frame_ring[slot].status.load();
        const int state = status_state(status);
        if ((state == FRAME_READY || state == FRAME_SHOWN) &&
            (newest == -1 || status_order(status) > newest_order)) {
            newest = slot;
            newest_order = status_order(status);
        }
    }
    return newest;
}

FrameOrder frame_ring_shown_order()
{
    FrameOrder shown = 0;
    for (const DisplayFrame& frame : display_state.frame_ring) {
        const FrameStatus status = frame.status.load();
        if (status_state(status) == FRAME_SHOWN && status_order(status) > shown)
            shown = status_order(status);
    }
    return shown;
}

bool frame_ring_size_slot(int slot, int32_t width, int32_t height)
{
    DisplayFrame& frame = display_state.frame_ring[slot];
    frame.recycled_order = 0;  // from here on the slot holds the new picture, or nothing
    const int64_t bytes = int64_t{width} * height * 4;
    if (bytes > INT32_MAX) return false;
    if (frame.capacity < bytes) {
        frame.pixels_order = 0;
        frame.pixels.reset();
        frame.capacity = 0;
        frame.pixels.reset(new (std::nothrow) uint32_t[static_cast<size_t>(bytes / 4)]);
        if (!frame.pixels) return false;
        frame.capacity = static_cast<int32_t>(bytes);
    }
    if (frame.width != width || frame.height != height) frame.pixels_order = 0;
    frame.width = width;
    frame.height = height;
    return true;
}

void frame_ring_release_free_slots()
{
    // Only the producer takes a slot out of FRAME_FREE, and nobody reads a free slot's pixels,
    // so a slot seen free here stays ours to empty; one the presenter frees meanwhile waits for
    // the next time.
    for (DisplayFrame& frame : display_state.frame_ring) {
        if (frame.state() == FRAME_FREE && frame.pixels) {
            platform::release_memory(frame.pixels.get(), static_cast<size_t>(frame.capacity));
            frame.pixels_order = 0;
        }
    }
}

namespace {

// One look at the ring from the presenter's side: the slot shown and the newest ready frame
// newer than it.
struct PresenterView {
    FrameStatus statuses[FRAME_RING_SIZE];
    int current = -1;  // the FRAME_SHOWN slot, -1 when none
    int best = -1;     // the newest FRAME_READY slot newer than current, -1 when none
};

PresenterView look_as_presenter()
{
    PresenterView view;
    for (int slot = 0; slot < FRAME_RING_SIZE; ++slot)
        view.statuses[slot] = display_state.frame_ring[slot].status.load();

    for (int slot = 0; slot < FRAME_RING_SIZE; ++slot)
        if (status_state(view.statuses[slot]) == FRAME_SHOWN) view.current = slot;
    const FrameOrder current_order =
        view.current == -1 ? 0 : status_order(view.statuses[view.current]);

    for (int slot = 0; slot < FRAME_RING_SIZE; ++slot) {
        const FrameOrder order = status_order(view.statuses[slot]);
        if (status_state(view.statuses[slot]) == FRAME_READY && order > current_order &&
            (view.best == -1 || order > status_order(view.statuses[view.best])))
            view.best = slot;
    }
    return view;
}

}  // namespace

bool frame_ring_newer_frame_ready() { return look_as_presenter().best != -1; }

FrameChoice frame_ring_take_for_presentation()
{
    for (;;) {
        const PresenterView view = look_as_presenter();
        const int best = view.best;
        if (best == -1) return {view.current, false};

        // Claim the new frame before letting go of the old one, so that something stays
        // shown; if the producer recycled it meanwhile, look again.
        FrameStatus seen = view.statuses[best];
        const FrameOrder best_order = status_order(seen);
        if (!display_state.frame_ring[best].status.compare_exchange_strong(
                seen, make_frame_status(FRAME_SHOWN, best_order)))
            continue;

        for (int slot = 0; slot < FRAME_RING_SIZE; ++slot) {
            if (slot == best) continue;
            FrameStatus status = display_state.frame_ring[slot].status.load();
            const int state = status_state(status);
            if ((state == FRAME_READY || state == FRAME_SHOWN) && status_order(status) < best_order)
                // A failed exchange means the producer took the slot: it is no longer ours
                // to free.
                display_state.frame_ring[slot].status.compare_exchange_strong(
                    status, make_frame_status(FRAME_FREE, status_order(status)));
        }
        return {best, true};
    }
}
