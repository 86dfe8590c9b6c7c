// runtime/base/reset.h
// Puts the whole runtime back to how a fresh process starts, for tests that run many programs
// in one process. Each subsystem registers the reset of its state record in the file that
// defines the record, so a program resets exactly the subsystems it links, and a new record
// cannot be forgotten by a list kept somewhere else. Never called while the program's threads
// run.
#pragma once

#include <new>

// The order resets run in: the top layer first, as start-up does, so that nothing a lower
// layer resets is used again by a higher one's reset; the shared flags and errors come last.
enum class ResetOrder : int {
    CONTROL,
    DISPLAY,
    TEXT,
    SCREEN,
    INPUT,
    BASE,
};

// Always returns true, so that a file can register at namespace scope:
//     [[maybe_unused]] const bool registered = register_reset(ResetOrder::SCREEN, reset_x);
bool register_reset(ResetOrder order, void (*reset)());

// Puts a state record back to its default member initialisers, so a reset can never forget a
// field added later. Built in place: records of atomics cannot be assigned, and some are too
// large for a temporary on a thread's stack. Only while no other thread uses the record.
template <typename Record> void rebuild_in_place(Record& record)
{
    record.~Record();
    new (&record) Record();
}

// Runs every registered reset in ResetOrder. Within one layer the order is that of the
// program's static initialisation, which C++ leaves open: one layer's resets must not depend
// on each other.
void reset_runtime();
