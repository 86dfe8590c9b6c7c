/*
 * Turns typed bytes into checked values: it cuts a line into fields, tests the newest field
 * against its variable, stores the result and sorts keys into editor actions. check_candidate uses
 * split_fields and hands back a CandidateCheck, which assign_field stores without testing it
 * again, so only a valid check should reach it. No state is kept between calls.
 */
#include "runtime/text/detail/line_editor.h"

#include "runtime/text/control_bytes.h"

namespace {

enum class Quote { NONE, OPEN, CLOSED };

bool is_string(const InputTarget& target) { return (target.type_word & INPUT_STRING) != 0; }

}  // namespace

// The result has one field more than there are separating commas, so an empty line gives one empty
// field and a trailing comma opens a new empty one. The input "a,b",c gives a,b and c. A quote
// that is still open at the end is valid, since the line may be unfinished.
SplitLine split_fields(const ByteString& line, bool whole_line)
{
    SplitLine split;
    split.fields.emplace_back();
    bool at_field_start = true;
    Quote quote = Quote::NONE;
    for (uint32_t index = 0; index < line.length(); ++index) {
        const uint8_t byte = line[index];
        if (!whole_line && byte == ',' && quote != Quote::OPEN) {
            quote = Quote::NONE;
            split.fields.emplace_back();
            at_field_start = true;
            continue;
        }
        if (!whole_line && byte == '"') {
            if (quote == Quote::OPEN) {
                quote = Quote::CLOSED;
                continue;
            }
            // A quote later in an unquoted field is ordinary text, so a"b keeps its quote.
            if (at_field_start && quote == Quote::NONE) {
                quote = Quote::OPEN;
                continue;
            }
        }
        // Only a comma may follow a closing quote. A second quote fails here too, so doubling a
        // quote does not escape it.
        if (quote == Quote::CLOSED) {
            split.valid = false;
            return split;
        }
        split.fields.back().append(byte);
        at_field_start = false;
    }
    return split;
}

CandidateCheck check_candidate(const ByteString& candidate, const InputTarget* targets, int count,
                               bool whole_line)
{
    CandidateCheck check;
    SplitLine split = split_fields(candidate, whole_line);
    check.field_count = static_cast<int>(split.fields.size());
    // Refusing surplus fields keeps the index into targets below count; split_fields returns at
    // least one field, so the index is never negative.
    if (!split.valid || check.field_count > count) return check;
    check.last_field = std::move(split.fields.back());
    const InputTarget& target = targets[check.field_count - 1];
    // A fixed_length of 0 marks a string without a length limit of its own.
    if (is_string(target))
        check.valid = target.fixed_length == 0 || check.last_field.length() <= target.fixed_length;
    else
        check.valid = parse_numeric_field(check.last_field, target.type_word, &check.number);
    return check;
}

bool valid_target(const InputTarget& target)
{
    if (target.storage == nullptr) return false;
    const uint32_t bits = target.type_word & INPUT_SIZE_MASK;
    if (is_string(target)) return true;
    if ((target.type_word & INPUT_FLOAT) != 0) return bits == 32 || bits == 64 || bits == 256;
    return bits == 8 || bits == 16 || bits == 32 || bits == 64;
}

bool whole_line_mode(const InputTarget& first)
{
    return is_string(first) && (first.type_word & INPUT_WHOLE_LINE) != 0;
}

void clear_target(const InputTarget& target)
{
    if (is_string(target)) {
        auto& text = *static_cast<ByteString*>(target.storage);
        // Emptying the string first makes resize fill the whole length with spaces instead of
        // keeping old text.
        text.clear();
        text.resize(target.fixed_length, ' ');
        return;
    }
    store_number(target.type_word, target.storage, NumericValue{});
}

void assign_field(const InputTarget& target, const CandidateCheck& check)
{
    if (!is_string(target)) {
        store_number(target.type_word, target.storage, check.number);
        return;
    }
    auto& text = *static_cast<ByteString*>(target.storage);
    text = check.last_field;
    // Pads a short field: ab in a string of fixed length 5 gains three spaces. check_candidate has
    // already refused longer ones.
    if (target.fixed_length != 0) text.resize(target.fixed_length, ' ');
}

EditorKey classify_key(uint8_t key)
{
    switch (key) {
    case CONTROL_RETURN:
        return EditorKey::FINISH;
    case CONTROL_BACKSPACE:
        return EditorKey::BACKSPACE;
    case CONTROL_TAB:
        return EditorKey::TAB;
    case CONTROL_BELL:
        return EditorKey::BELL;
    // These codes are commands to text output, so they are swallowed rather than added to the
    // line.
    case CONTROL_LINE_FEED:
    case CONTROL_HOME:
    case CONTROL_FORM_FEED:
    case CONTROL_CURSOR_RIGHT:
    case CONTROL_CURSOR_LEFT:
    case CONTROL_CURSOR_UP:
    case CONTROL_CURSOR_DOWN:
        return EditorKey::IGNORED;
    default:
        return EditorKey::CHARACTER;
    }
}

// A length of 10 gives 6 spaces, reaching 16; a length of 8 gives a full 8, so a Tab always moves.
int tab_spaces(uint32_t line_length) { return 8 - static_cast<int>(line_length & 7); }
