// runtime/input/keyboard.h
// The keyboard layer: KeyCode values, the key-down table, the BIOS-style KeyBuffer and the
// system key combinations. Key events arrive on the WindowThread (process_key_down/up), the
// lock-key mirror runs on the MainLoopThread, read_key_text on the ProgramThread.
#pragma once

#include "runtime/base/byte_string.h"
#include "runtime/input/key_buffer.h"
#include "runtime/platform/platform.h"

#include <cstdint>

using KeyCode = int32_t;

void process_key_down(KeyCode key);
void process_key_up(KeyCode key);
int is_key_down(KeyCode key);  // 1 or 0, with the keypad aliases

// Releases the Shift, Ctrl, Alt and Scroll Lock keys that the key-down table holds but the
// keyboard does not: a release the window never saw (a window manager's Alt+Tab took it), or a
// key held at start-up and let go before the window existed. `held` is a reading of the
// keyboard taken after key_down_table_changes() returned `seen`; if a key event came in since,
// nothing is released this time. WindowThread (focus gained) and MainLoopThread (lock pass).
void release_keys_not_held(const platform::HeldKeys& held, uint64_t seen);
uint64_t key_down_table_changes();

// Direct table access for the lock-key mirror (Scroll Lock state 200011 is added and removed
// without a key press).
bool key_down_table_contains(KeyCode key);
void key_down_table_add(KeyCode key);
void key_down_table_remove(KeyCode key);

// The oldest key: empty, one byte (character) or two bytes (0, scan code). Yields first.
ByteString read_key_text();

// For a reader that sleeps until a key comes (the line editor): note key_arrivals(), look at
// keys_waiting(), then wait_for_key_arrival with the noted value, so that a key pushed in
// between ends the wait at once. The wait may also end early. take_key takes the oldest entry
// as it is, without yielding first; false when none waits or an error is pending.
// Every key pushed and the exit sequence's start end such a wait, so a reader waits no longer
// than KEY_WAIT_SAFETY_MS for nothing: that bound only limits what a lost wake-up could cost,
// and an idle reader wakes once in that time.
constexpr int64_t KEY_WAIT_SAFETY_MS = 10'000;
uint32_t key_arrivals();
int keys_waiting();
void wait_for_key_arrival(uint32_t seen, int64_t timeout_ms);
bool take_key(KeyBufferEntry* entry);
void clear_key_buffer();

// Empties the key-down table and the key buffer (start-up, tests).
void reset_keyboard();
