// runtime/display/frame_ring.h
// The three-slot ring of 32-bit pictures between frame production (MainLoopThread, the only
// writer of pixels) and presentation (WindowThread, which only reads the slot it shows).
// A slot's state and order sit in one atomic word, and every claim is a compare-and-set on
// that word: a claim therefore also proves that the slot still holds the frame it was chosen
// for, and the producer and the presenter can never take the same slot.
#pragma once

#include "runtime/display/frame_area.h"

#include <atomic>
#include <cstdint>
#include <memory>

constexpr int FRAME_RING_SIZE = 3;

constexpr int FRAME_FREE = 1;
constexpr int FRAME_BUILDING = 2;  // owned by the producer
constexpr int FRAME_READY = 3;     // complete; claimable by either side
constexpr int FRAME_SHOWN = 4;     // owned by the presenter

// A slot's state and order packed into one word: order << 3 | state.
using FrameStatus = uint64_t;
constexpr FrameStatus make_frame_status(int state, FrameOrder order)
{
    return (order << 3) | static_cast<FrameStatus>(state);
}
constexpr int status_state(FrameStatus status) { return static_cast<int>(status & 7); }
constexpr FrameOrder status_order(FrameStatus status) { return status >> 3; }

struct DisplayFrame {
    std::atomic<FrameStatus> status{make_frame_status(FRAME_FREE, 0)};
    // The fields below change only while the producer owns the slot (FRAME_BUILDING).
    std::unique_ptr<uint32_t[]> pixels;  // 0xAARRGGBB, rows top first, stride = width
    int32_t width = 0;                   // pixels
    int32_t height = 0;                  // pixels
    int32_t capacity = 0;                // bytes allocated; grows, never shrinks
    // The ready frame this slot still holds while the producer builds in it: its order, or 0
    // when the slot was free or its pixels were sized for a new picture.
    FrameOrder recycled_order = 0;
    // What changed: this picture differs from that of every finished frame from changed_since
    // on only inside changed (empty: the same picture). changed_since is the frame the
    // presenter showed when this one was made, or 0 when the area is the whole picture.
    FrameArea changed;
    FrameOrder changed_since = 0;
    // The finished frame whose picture the pixels hold, also while the slot is free; 0 when
    // they hold none (a new buffer, another size, memory given back). A frame built here
    // starts from that picture. Producer only.
    FrameOrder pixels_order = 0;

    int state() const { return status_state(status.load()); }
    FrameOrder order() const { return status_order(status.load()); }
};

// The ring itself, next_frame_order and last_produced_order are fields of DisplayState
// (display_state.h); reset_display_state empties them.

// ---- producer side (MainLoopThread) ---------------------------------------------------------
// Takes a slot for building: the highest-numbered free slot, else the oldest ready one not yet
// shown. Gives it order next_frame_order and advances that. -1 when no slot qualifies.
int frame_ring_take_for_building();
// FRAME_BUILDING -> FRAME_READY, and last_produced_order moves to the slot's order.
void frame_ring_finish(int slot);
// FRAME_BUILDING -> FRAME_FREE; last_produced_order still moves so the presenter redraws.
// A recycled ready frame whose pixels were not touched goes back to FRAME_READY instead: it
// may be the newest picture (the presenter briefly holds two slots as shown while it switches,
// and the producer then recycles the frame it made last), and freeing it would leave an older
// picture on screen until the page changes again.
void frame_ring_abandon(int slot);
// The ready or shown slot with the highest order, -1 if none: what the previous frame was.
int frame_ring_newest_finished();
// The order of the newest frame the presenter shows (0 when it shows none): what the window
// and the texture hold, or will hold once the presenter has drawn the frame it just took.
FrameOrder frame_ring_shown_order();
// Makes sure the slot's buffer holds width x height pixels and records the size there; pixels
// of another size or in a new buffer no longer hold any frame's picture (pixels_order 0).
// False when the memory cannot be had (the buffer is then empty).
bool frame_ring_size_slot(int slot, int32_t width, int32_t height);

// Gives back the memory of every free slot; each keeps its size and is filled anew when next
// taken. Called when the picture has not changed for a while: an idle window then holds one
// picture, not three.
void frame_ring_release_free_slots();

// ---- presenter side (WindowThread) ----------------------------------------------------------
struct FrameChoice {
    int slot = -1;          // the slot now FRAME_SHOWN; -1 when there is nothing to show
    bool switched = false;  // a newer frame replaced the one shown before
};
// Shows the newest ready frame if it is newer than the shown one, freeing every older frame.
FrameChoice frame_ring_take_for_presentation();
// Whether frame_ring_take_for_presentation would switch to a newer frame now. Changes nothing.
bool frame_ring_newer_frame_ready();
