// runtime/display/blink.h
// What changes on screen with time alone: a text page's blinking characters and cursor, and
// the flashing palette of mode 10. Frame production draws each in its phase; the main loop
// (runtime/control/main_loop.h) wakes when the next phase is due. A leaf header.
#pragma once

#include <cstdint>

// Text pages: the blink phase changes every TEXT_BLINK_PERIODS frame periods, which
// display_state.blink_counter counts. In phase 1 blinking characters are hidden and the cursor
// is shown; in phase 0 the other way round.
constexpr int TEXT_BLINK_PERIODS = 8;
constexpr int text_blink_phase(int blink_counter)
{
    return (blink_counter / TEXT_BLINK_PERIODS) & 1;
}

// A blinking palette flashes with bit PALETTE_FLASH_BIT of the clock (clock_ms): two phases
// of 512 ms each.
constexpr int PALETTE_FLASH_BIT = 9;
constexpr int palette_flash_phase(int64_t now_ms)
{
    return static_cast<int>((now_ms >> PALETTE_FLASH_BIT) & 1);
}
