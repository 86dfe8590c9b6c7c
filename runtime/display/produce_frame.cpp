// One production attempt, and the pictures of graphics pages (indexed and 32-bit).
// Text pages live in text_frame.cpp. The ProgramThread draws on while a picture is made, so the
// page's pixels and palette are read as shared memory (runtime/base/shared_bytes.h); the
// comparison copies are this thread's own.
#include "runtime/display/produce_frame.h"

#include "runtime/base/clock.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/shared_bytes.h"
#include "runtime/display/blink.h"
#include "runtime/display/detail/page_frames.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_modes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t PALETTE_SIZE = sizeof ComparisonCopies::palette / sizeof(uint32_t);

// The ProgramThread waits, yielding, for the grant; yielding here lets it run at once.
void grant_display_lock()
{
    DisplayLock requested = DisplayLock::REQUESTED;
    if (display_flags.display_lock.compare_exchange_strong(requested, DisplayLock::GRANTED))
        platform::sleep_ms(0);
}

void end_attempt()
{
    grant_display_lock();
    AutoDisplay switching_off = AutoDisplay::SWITCHING_OFF;
    display_flags.auto_display.compare_exchange_strong(switching_off, AutoDisplay::OFF);
    display_state.frame_attempts_done.fetch_add(1);
}

// A blinking palette flashes in two phases (palette_flash_phase, blink.h): entries 0 to 3 take
// their colours from the colour table, and entries 4 to 7 say which table colour each one
// takes. The phase goes into frame production's own copy (into, PALETTE_SIZE entries): the
// page's palette belongs to the screen layer, which set_color writes from the ProgramThread.
const uint32_t* palette_in_blink_phase(const Image& page, size_t colours, uint32_t* into)
{
    const int phase = palette_flash_phase(clock_ms());
    copy_from_shared(into, page.palette, colours * 4);
    for (int i = 0; i < 4; ++i) {
        const uint32_t choice = load_shared(page.palette + 4 + i);
        if (choice < std::size(MODE10_COLOURS[0])) into[i] = MODE10_COLOURS[phase][choice];
    }
    return into;
}

void copy_area(const uint8_t* from, uint8_t* to, const FrameArea& area, int width)
{
    for (int y = area.y1; y <= area.y2; ++y) {
        const size_t start = size_t(y) * size_t(width) + size_t(area.x1);
        copy_from_shared(to + start, from + start, size_t(area.width()));
    }
}

void convert_area(const uint8_t* source, const uint32_t* palette, uint32_t* target,
                  const FrameArea& area, int width)
{
    for (int y = area.y1; y <= area.y2; ++y) {
        const size_t start = size_t(y) * size_t(width) + size_t(area.x1);
        const uint8_t* from = source + start;
        uint32_t* to = target + start;
        for (int x = 0; x < area.width(); ++x)
            to[x] = palette[from[x]];
    }
}

// Records what the finished frame changed, and gives it the union of the changes since the
// frame the presenter shows: the presenter updates the texture and the window by that much.
void note_changes(int slot, FrameArea changed)
{
    DisplayFrame& frame = display_state.frame_ring[slot];
    ComparisonCopies& copies = display_state.comparison_copies;
    const FrameOrder order = frame.order();
    changed = clip_to_frame(changed, frame.width, frame.height);
    record_change(copies.changes, order, changed);
    frame.pixels_order = order;

    const FrameOrder shown = frame_ring_shown_order();
    FrameArea since_shown;
    if (shown != 0 && changes_since(copies.changes, shown, &since_shown)) {
        frame.changed = clip_to_frame(since_shown, frame.width, frame.height);
        frame.changed_since = shown;
    } else {
        frame.changed = whole_frame(frame.width, frame.height);
        frame.changed_since = 0;
    }
}

}  // namespace

FrameArea find_changed_area(const uint8_t* before, const uint8_t* after, int width, int height,
                            uint32_t first_row, uint32_t last_row)
{
    const size_t stride = size_t(width);
    const int end = static_cast<int>(std::min<int64_t>(int64_t{last_row} + 1, height));
    const int start = static_cast<int>(std::min<int64_t>(first_row, height));
    if (start >= end) return {};
    // The rows given as one run of bytes: the first and the last difference give the rows.
    const size_t offset = size_t(start) * stride;
    const size_t length = size_t(end - start) * stride;
    const size_t first = first_difference_from_shared(before + offset, after + offset, length);
    if (first == length) return {};
    const int top = start + static_cast<int>(first / stride);
    const ptrdiff_t final = last_difference_from_shared(before + offset, after + offset, length);
    // The ProgramThread draws on while we look: the last difference may lie before the first.
    const int bottom =
        std::max(top, final < 0 ? top : start + static_cast<int>(size_t(final) / stride));
    // Between them only the columns left of the leftmost and right of the rightmost found so
    // far are still looked at.
    size_t left = stride;
    ptrdiff_t right = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* a = before + size_t(y) * stride;
        const uint8_t* b = after + size_t(y) * stride;
        left = first_difference_from_shared(a, b, left);
        const size_t beyond = size_t(right + 1);
        const ptrdiff_t last = last_difference_from_shared(a + beyond, b + beyond, stride - beyond);
        if (last >= 0) right = static_cast<ptrdiff_t>(beyond) + last;
    }
    // A pixel can go back to what the copy holds while we look: then nothing changed.
    if (right < 0) return {};
    return {static_cast<int>(left), top, static_cast<int>(right), bottom};
}

BuildResult build_indexed_frame(const Image& page, int slot, FrameArea* changed, uint32_t first_row,
                                uint32_t last_row)
{
    ComparisonCopies& copies = display_state.comparison_copies;
    if (page.palette == nullptr) return BuildResult::SKIPPED;

    const int width = page.width;
    const int height = page.height;
    const size_t count = size_t(width) * size_t(height);
    const size_t colours = std::min<size_t>(size_t{1} << (page.bits_per_pixel & 31), PALETTE_SIZE);
    uint32_t blinking[PALETTE_SIZE];
    const uint32_t* palette =
        palette_blinks(page.mode) ? palette_in_blink_phase(page, colours, blinking) : page.palette;
    const FrameArea whole = whole_frame(width, height);
    // A new size, a forced frame, a replaced page or another palette: everything is converted.
    FrameArea area = whole;
    if (static_cast<int64_t>(count) != copies.pixels_size) {
        copies.pixels.assign(count, 0);
        copies.pixels_size = static_cast<int64_t>(count);
    } else if (!display_flags.force_frame.load()) {
        if (display_state.software_layer.load() == 0) return BuildResult::SKIPPED;
        if (display_flags.previous_frame_valid.load() &&
            equal_to_shared(copies.palette, palette, colours * 4)) {
            area = find_changed_area(copies.pixels.data(), page.pixels, width, height, first_row,
                                     last_row);
            if (area.empty()) return BuildResult::ABANDONED;
        }
    }
    if (count == 0 || !prepare_slot(slot, width, height)) return BuildResult::ABANDONED;

    // The changed area goes into the copies, and the picture is converted from them, not from
    // the page: the ProgramThread may draw on while we work, and the next comparison must
    // describe exactly the picture we made. What it draws outside the area meanwhile, the next
    // comparison finds.
    copy_area(page.pixels, copies.pixels.data(), area, width);
    copy_from_shared(copies.palette, palette, colours * 4);

    // The slot still holds an older picture: it needs what changed since then as well.
    DisplayFrame& frame = display_state.frame_ring[slot];
    FrameArea convert = whole;
    FrameArea older;
    if (frame.pixels_order != 0 && changes_since(copies.changes, frame.pixels_order, &older))
        convert = clip_to_frame(unite(area, older), width, height);
    convert_area(copies.pixels.data(), copies.palette, frame.pixels.get(), convert, width);
    *changed = area;
    return BuildResult::FINISHED;
}

BuildResult build_truecolour_frame(const Image& page, int slot, FrameArea* changed)
{
    const size_t bytes = size_t{page.width} * page.height * 4;
    if (!display_flags.force_frame.load()) {
        const int previous = frame_ring_newest_finished();
        if (previous != -1 && display_flags.previous_frame_valid.load()) {
            const DisplayFrame& frame = display_state.frame_ring[previous];
            if (size_t(frame.width) * size_t(frame.height) * 4 == bytes &&
                (display_state.software_layer.load() == 0 ||
                 equal_to_shared(frame.pixels.get(), page.pixels, bytes)))
                return BuildResult::ABANDONED;
        }
    }
    if (bytes == 0 || !prepare_slot(slot, page.width, page.height)) return BuildResult::ABANDONED;
    copy_from_shared(display_state.frame_ring[slot].pixels.get(), page.pixels, bytes);
    *changed = whole_frame(page.width, page.height);
    return BuildResult::FINISHED;
}

bool produce_frame(uint32_t first_row, uint32_t last_row)
{
    grant_display_lock();
    if (display_state.screen_hidden.load()) {
        display_state.frame_attempts_done.fetch_add(1);
        return false;
    }
    // While a mode change holds the lock the pages may be half replaced: touch nothing.
    if (display_flags.display_lock.load() != DisplayLock::FREE) {
        end_attempt();
        return false;
    }
    const Image* page = current_pages.display_image.load();
    if (page == nullptr || page->pixels == nullptr) {
        end_attempt();
        return false;
    }

    const int slot = frame_ring_take_for_building();
    if (slot == -1) {
        show_alert("Software frame buffer: Failed to find available frame");
        return false;
    }
    BuildResult result;
    FrameArea changed;
    if (page->is_text)
        result = build_text_frame(*page, slot, &changed);
    else if (page->bits_per_pixel == 32)
        result = build_truecolour_frame(*page, slot, &changed);
    else
        result = build_indexed_frame(*page, slot, &changed, first_row, last_row);

    const int64_t now_ms = clock_ms();
    if (result == BuildResult::FINISHED) {
        note_changes(slot, changed);
        display_flags.force_frame = 0;
        display_flags.previous_frame_valid = 1;
        frame_ring_finish(slot);
        display_state.last_new_frame_ms = now_ms;
        display_state.free_slots_released = false;
    } else {
        frame_ring_abandon(slot);
        if (!display_state.free_slots_released &&
            now_ms - display_state.last_new_frame_ms >= SLOT_RELEASE_AFTER_MS) {
            frame_ring_release_free_slots();
            display_state.free_slots_released = true;
        }
    }
    end_attempt();
    return result != BuildResult::SKIPPED;
}
