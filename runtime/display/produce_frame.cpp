// One production attempt, and the pictures of graphics pages (indexed and 32-bit).
// Text pages live in text_frame.cpp.
#include "runtime/display/produce_frame.h"

#include "runtime/base/clock.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/display/detail/page_frames.h"
#include "runtime/display/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cstring>

namespace {

// About a second of attempts without a new picture: the screen is idle, waiting for a key,
// and the slots that are not shown give their memory back. Never during an animation, whose
// every attempt makes a frame; a blinking cursor makes one every 512 ms and keeps them.
constexpr int IDLE_ATTEMPTS = 31;

// The ProgramThread waits, yielding, for the grant; yielding here lets it run at once.
void grant_display_lock()
{
    int requested = 1;
    if (display_flags.display_lock.compare_exchange_strong(requested, 2)) platform::sleep_ms(0);
}

void end_attempt()
{
    grant_display_lock();
    int switching_off = -1;
    display_flags.auto_display.compare_exchange_strong(switching_off, 0);
    display_state.frame_attempts_done.fetch_add(1);
}

// Mode 10 flashes by rewriting entries 0 to 3 of the page's palette from the colour table,
// in two phases of 512 ms each; entries 4 to 7 say which table colour each one takes.
void apply_mode10_phase(Image& page)
{
    const int phase = static_cast<int>((clock_ms() >> 9) & 1);
    for (int i = 0; i < 4; ++i) {
        const uint32_t choice = page.palette[4 + i];
        if (choice < std::size(MODE10_COLOURS[0])) page.palette[i] = MODE10_COLOURS[phase][choice];
    }
}

}  // namespace

bool prepare_slot(int slot, int width, int height)
{
    if (frame_ring_size_slot(slot, width, height)) return true;
    raise_error(ERROR_CRITICAL_OUT_OF_MEMORY);
    return false;
}

BuildResult build_indexed_frame(Image& page, int slot)
{
    ComparisonCopies& copies = display_state.comparison_copies;
    if (page.palette == nullptr) return BuildResult::ABANDONED;
    if (page.mode == 10) apply_mode10_phase(page);

    const size_t count = size_t{page.width} * page.height;
    const size_t colours = std::min<size_t>(size_t{1} << (page.bits_per_pixel & 31), 256);
    if (static_cast<int64_t>(count) != copies.pixels_size) {
        copies.pixels.assign(count, 0);
        copies.pixels_size = static_cast<int64_t>(count);
    } else if (!display_flags.force_frame.load()) {
        if (display_state.software_layer.load() == 0) return BuildResult::ABANDONED;
        if (display_flags.previous_frame_valid.load() &&
            std::memcmp(copies.pixels.data(), page.pixels, count) == 0 &&
            std::memcmp(copies.palette, page.palette, colours * 4) == 0)
            return BuildResult::ABANDONED;
    }
    if (count == 0 || !prepare_slot(slot, page.width, page.height)) return BuildResult::ABANDONED;

    // Convert from the copies, not the page: the ProgramThread may draw on while we work, and
    // the next comparison must describe exactly the picture we made.
    std::memcpy(copies.pixels.data(), page.pixels, count);
    std::memcpy(copies.palette, page.palette, colours * 4);
    const uint8_t* source = copies.pixels.data();
    const uint32_t* palette = copies.palette;
    uint32_t* target = display_state.frame_ring[slot].pixels.get();
    for (size_t i = 0; i < count; ++i)
        target[i] = palette[source[i]];
    return BuildResult::FINISHED;
}

BuildResult build_truecolour_frame(const Image& page, int slot)
{
    const size_t bytes = size_t{page.width} * page.height * 4;
    if (!display_flags.force_frame.load()) {
        const int previous = frame_ring_newest_finished();
        if (previous != -1 && display_flags.previous_frame_valid.load()) {
            const DisplayFrame& frame = display_state.frame_ring[previous];
            if (size_t(frame.width) * size_t(frame.height) * 4 == bytes &&
                (display_state.software_layer.load() == 0 ||
                 std::memcmp(frame.pixels.get(), page.pixels, bytes) == 0))
                return BuildResult::ABANDONED;
        }
    }
    if (bytes == 0 || !prepare_slot(slot, page.width, page.height)) return BuildResult::ABANDONED;
    std::memcpy(display_state.frame_ring[slot].pixels.get(), page.pixels, bytes);
    return BuildResult::FINISHED;
}

void produce_frame()
{
    grant_display_lock();
    if (display_state.screen_hidden.load()) {
        display_state.frame_attempts_done.fetch_add(1);
        return;
    }
    // While a mode change holds the lock the pages may be half replaced: touch nothing.
    if (display_flags.display_lock.load() != 0) {
        end_attempt();
        return;
    }
    Image* page = display_image.load();
    if (page == nullptr || page->pixels == nullptr) {
        end_attempt();
        return;
    }

    const int slot = frame_ring_take_for_building();
    if (slot == -1) {
        show_alert("Software frame buffer: Failed to find available frame");
        return;
    }
    BuildResult result;
    if (page->mode == 0)
        result = build_text_frame(*page, slot);
    else if (page->bits_per_pixel == 32)
        result = build_truecolour_frame(*page, slot);
    else
        result = build_indexed_frame(*page, slot);

    if (result == BuildResult::FINISHED) {
        display_flags.force_frame = 0;
        display_flags.previous_frame_valid = 1;
        frame_ring_finish(slot);
        display_state.unchanged_attempts = 0;
    } else {
        frame_ring_abandon(slot);
        if (++display_state.unchanged_attempts == IDLE_ATTEMPTS) frame_ring_release_free_slots();
    }
    end_attempt();
}
