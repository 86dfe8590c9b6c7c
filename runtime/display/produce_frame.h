// runtime/display/produce_frame.h
// Frame production: turns the display page into a 32-bit picture in the frame ring, skipping
// pages that did not change since the last frame. Runs on the MainLoopThread about every 32 ms;
// the ProgramThread meets it only through the display_lock hand-over at a mode change.
#pragma once

#include <cstdint>

// About a second without a new picture: the screen is idle, waiting for a key, and the slots
// that are not shown give their memory back, once per idle spell. Never during an animation,
// which makes a frame every period; a text page's blinking makes one every blink phase
// (blink.h) and keeps them.
constexpr int64_t SLOT_RELEASE_AFTER_MS = 1000;

// One production attempt: grants a requested display_lock, builds a frame from the display page
// into a slot, or abandons the attempt when nothing changed. An indexed page is compared with
// its copy from first_row to last_row only: the rows its writers said they wrote. False when
// the attempt did not look at the page (a mode change under way, nothing shown, no slot).
bool produce_frame(uint32_t first_row = 0, uint32_t last_row = UINT32_MAX);

// Its state (the comparison copies, the attempt counters, the blink switches) is part of
// DisplayState (display_state.h).
