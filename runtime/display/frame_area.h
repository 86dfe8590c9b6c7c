// runtime/display/frame_area.h
// What changed between two pictures: a rectangle of frame pixels, and the short history of the
// rectangles of the last frames, so that a picture several frames old (in a slot, in the
// texture, in the window) can be brought up to date by the union of what changed since. Pure;
// frame production keeps the history (MainLoopThread), each frame carries its union for the
// presenter (WindowThread).
#pragma once

#include <cstdint>

using FrameOrder = uint64_t;  // larger is newer; 0 = never taken

// Frame pixels, corners inclusive, y downwards. Empty when x1 > x2 or y1 > y2.
struct FrameArea {
    int x1 = 0;
    int y1 = 0;
    int x2 = -1;
    int y2 = -1;

    bool empty() const { return x1 > x2 || y1 > y2; }
    int width() const { return empty() ? 0 : x2 - x1 + 1; }
    int height() const { return empty() ? 0 : y2 - y1 + 1; }
};

inline bool operator==(const FrameArea& a, const FrameArea& b)
{
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

inline FrameArea whole_frame(int width, int height) { return {0, 0, width - 1, height - 1}; }

// The smallest rectangle holding both.
FrameArea unite(const FrameArea& a, const FrameArea& b);
// The part of area inside a width x height frame.
FrameArea clip_to_frame(const FrameArea& area, int width, int height);
// Wider by margin pixels on every side, then clipped to the frame.
FrameArea widen(const FrameArea& area, int margin, int width, int height);
bool covers_frame(const FrameArea& area, int width, int height);

// The changed areas of the last CHANGE_HISTORY_SIZE finished frames.
constexpr int CHANGE_HISTORY_SIZE = 16;
struct ChangeHistory {
    FrameOrder orders[CHANGE_HISTORY_SIZE] = {};
    FrameArea areas[CHANGE_HISTORY_SIZE] = {};
    int count = 0;  // entries in use; the newest is at (next - 1)
    int next = 0;   // where the next entry goes
    // Every frame up to this order has dropped out: what changed after an older frame is no
    // longer known.
    FrameOrder forgotten = 0;
};

// Frame order (newer than every one recorded) changed area from the finished frame before it.
void record_change(ChangeHistory& history, FrameOrder order, const FrameArea& area);
// The union of the areas of every frame recorded after frame since: a picture of frame since
// differs from the newest recorded one only there. False when part of that is forgotten.
bool changes_since(const ChangeHistory& history, FrameOrder since, FrameArea* area);
