// runtime/input/key_state.h
// The keyboard layer's state in one record: the keys typed and not yet read, and the keys held.
// The two halves are shared by different pairs of threads and guarded differently: the buffer
// is lock-free between the WindowThread (producer) and the ProgramThread (consumer); the table
// is under its own mutex, changed by the WindowThread and the MainLoopThread.
#pragma once

#include "runtime/input/key_buffer.h"
#include "runtime/input/key_down_table.h"

struct KeyState {
    KeyBuffer buffer;   // WindowThread -> ProgramThread
    KeyDownTable down;  // WindowThread, MainLoopThread; under down.mutex
};
extern KeyState key_state;  // defined once, in input/key_state.cpp
