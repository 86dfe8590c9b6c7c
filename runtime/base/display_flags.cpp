#include "runtime/base/display_flags.h"
#include "runtime/base/reset.h"
#include "runtime/platform/platform.h"

DisplayFlags display_flags;

void reset_display_flags() { rebuild_in_place(display_flags); }

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::BASE, reset_display_flags);
}  // namespace

void note_display_rows(uint32_t first, uint32_t last)
{
    // The update of the rows is a full memory barrier: it orders the page's writes before the
    // look at the wake word. The main loop clears that word before it takes the rows and
    // compares the page, so either it sees these writes or we see the word cleared.
    const uint64_t written = uint64_t{first} << 32 | last;
    uint64_t rows = display_flags.written_rows.load(std::memory_order_relaxed);
    while (!display_flags.written_rows.compare_exchange_weak(rows,
                                                             unite_written_rows(rows, written))) {
    }
    std::atomic<uint32_t>& wake = display_flags.frame_production_wake;
    uint32_t seen = wake.load(std::memory_order_relaxed);
    while (seen == FRAME_WAKE_CLEAR || seen == FRAME_WAKE_ASLEEP) {
        if (wake.compare_exchange_weak(seen, FRAME_WAKE_WRITTEN)) {
            if (seen == FRAME_WAKE_ASLEEP) platform::wake_waiters(wake);
            return;
        }
    }
}

void note_display_change() { note_display_rows(0, UINT32_MAX); }

void wake_frame_production_now()
{
    std::atomic<uint32_t>& wake = display_flags.frame_production_wake;
    if (wake.exchange(FRAME_WAKE_NOW) != FRAME_WAKE_NOW) platform::wake_waiters(wake);
}
