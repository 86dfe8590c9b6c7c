/*
 * Does the rectangle arithmetic for changed areas and keeps recent ones in a ring, from which
 * changes_since unites what an older picture lacks.
 */
#include "runtime/display/frame_area.h"

#include <algorithm>

FrameArea unite(const FrameArea& a, const FrameArea& b)
{
    // Without this, the default empty area (0, 0, -1, -1) would stretch 5..9 to 0..9.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

FrameArea clip_to_frame(const FrameArea& area, int width, int height)
{
    if (area.empty()) return {};
    const FrameArea clipped{std::max(area.x1, 0), std::max(area.y1, 0),
                            std::min(area.x2, width - 1), std::min(area.y2, height - 1)};
    return clipped.empty() ? FrameArea{} : clipped;
}

FrameArea widen(const FrameArea& area, int margin, int width, int height)
{
    // Must come before widening: a margin of 1 would turn the empty 0..-1 into -1..0, which holds
    // a real pixel.
    if (area.empty()) return {};
    return clip_to_frame({area.x1 - margin, area.y1 - margin, area.x2 + margin, area.y2 + margin},
                         width, height);
}

bool covers_frame(const FrameArea& area, int width, int height)
{
    return !area.empty() && area.x1 <= 0 && area.y1 <= 0 && area.x2 >= width - 1 &&
           area.y2 >= height - 1;
}

void record_change(ChangeHistory& history, FrameOrder order, const FrameArea& area)
{
    // When full, next is at the oldest entry, whose order is saved before the overwrite.
    if (history.count == CHANGE_HISTORY_SIZE)
        history.forgotten = history.orders[history.next];  // the oldest makes room
    else
        ++history.count;
    history.orders[history.next] = order;
    history.areas[history.next] = area;
    history.next = (history.next + 1) % CHANGE_HISTORY_SIZE;
}

bool changes_since(const ChangeHistory& history, FrameOrder since, FrameArea* area)
{
    *area = FrameArea{};
    // Equality passes: with forgotten at 4, a picture of frame 4 needs only frames 5 onwards, all
    // still held.
    if (since < history.forgotten) return false;
    for (int i = 0; i < history.count; ++i)
        if (history.orders[i] > since) *area = unite(*area, history.areas[i]);
    return true;
}
