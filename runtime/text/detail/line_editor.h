// runtime/text/detail/line_editor.h
// The decisions of the line editor, kept pure so they can be checked as tables: how a
// candidate line splits into fields, whether it is valid for its variables, and what a key
// does. Also the editor's working record. ProgramThread only.
#pragma once

#include "runtime/base/byte_string.h"
#include "runtime/text/detail/numeric_field.h"
#include "runtime/text/line_input.h"

#include <vector>

struct SplitLine {
    bool valid = true;               // false: a byte followed a closing quote
    std::vector<ByteString> fields;  // at least one; quotes removed
};
// Commas outside quotes separate fields; a double quote at the start of a field opens a
// quote, the next one closes it. In whole-line mode the line is one field, quotes included.
SplitLine split_fields(const ByteString& line, bool whole_line);

struct CandidateCheck {
    bool valid = false;
    int field_count = 0;  // fields of the candidate; the last one is the one checked
    ByteString last_field;
    NumericValue number;  // the last field's value for a numeric variable
};
// Splits candidate and checks its last field against its variable; the fields before it were
// checked when they were typed.
CandidateCheck check_candidate(const ByteString& candidate, const InputTarget* targets, int count,
                               bool whole_line);

bool valid_target(const InputTarget& target);
bool whole_line_mode(const InputTarget& first);
void clear_target(const InputTarget& target);  // "" (fixed length: spaces) or 0
void assign_field(const InputTarget& target, const CandidateCheck& check);

enum class EditorKey { FINISH, BACKSPACE, TAB, BELL, IGNORED, CHARACTER };
EditorKey classify_key(uint8_t key);
int tab_spaces(uint32_t line_length);  // spaces to the next multiple of 8, 1 to 8

// The working record of the running (or last) call, in plain sight for tests and debugging;
// it lives in text_state (detail/text_state.h).
struct LineEditor {
    ByteString accepted;     // the line as last accepted, at most 255 bytes
    int pending_spaces = 0;  // spaces of a Tab still to come
    bool whole_line = false;
    bool cursor_shown = false;
};
