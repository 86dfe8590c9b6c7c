// runtime/text/detail/text_state.h
// The text layer's mutable state in one record. ProgramThread only: frame production reads
// only the glyph tables, which are constants once start-up has prepared them.
#pragma once

#include "runtime/text/detail/line_editor.h"
#include "runtime/text/print.h"

struct TextState {
    TextOutputSwitches output;  // set by tests only; read by print_text
    LineEditor editor;          // written by read_input as it edits; read by tests
};
extern TextState text_state;  // defined once, in text/text_state.cpp

// Back to a fresh process's text state (tests; registered with reset_runtime).
void reset_text_state();
