// The line editor through read_input: arbitrary targets (every type, fixed-length strings,
// whole-line mode, now and then an invalid list), arbitrary prompt positions on text and
// graphics pages, and keys from the whole byte range, the key table and the modifiers, with
// Backspace, Tab and quotes often. After each call: the line is at most 255 bytes and valid
// for its targets, every variable holds its field, the page shows exactly the prompt and the
// line, and a refused call changes nothing.
#include "fuzz_common.h"

#include "runtime/input/key_codes.h"
#include "runtime/input/key_table.h"
#include "runtime/text/detail/line_editor.h"
#include "runtime/text/detail/numeric_field.h"
#include "runtime/text/detail/text_state.h"
#include "runtime/text/line_input.h"
#include "runtime/text/print.h"

#include <array>
#include <deque>

namespace {

constexpr int MAX_TARGETS = 9;
constexpr uint32_t UNKNOWN_TYPE = INPUT_FLOAT | 16;  // no such floating-point size

const uint32_t TYPE_WORDS[] = {
    INPUT_STRING,
    INPUT_STRING | INPUT_WHOLE_LINE,
    8,
    16,
    32,
    64,
    INPUT_UNSIGNED | 8,
    INPUT_UNSIGNED | 16,
    INPUT_UNSIGNED | 32,
    INPUT_UNSIGNED | 64,
    INPUT_FLOAT | 32,
    INPUT_FLOAT | 64,
    INPUT_FLOAT | 256,
};

struct Variables {
    std::array<ByteString, MAX_TARGETS> strings;
    alignas(16) uint8_t numbers[MAX_TARGETS][16] = {};
};

// The keys of one call, typed one per poll of the editor; after them, Enter until the line
// ends, and if the editor still reads long after that, the program is asked to end.
struct Keys {
    std::deque<KeyCode> script;
    int idle_polls = 0;
    uint64_t typed = 0;
    // A bell is printed like any byte: at the right edge, where the echo parks the cursor, it
    // takes the deferred wrap first, which printing the line at once never does.
    bool bell_rang = false;

    void type(KeyCode key)
    {
        ++typed;
        if (key == KEY_LEFT_SHIFT || key == KEY_LEFT_CTRL || key == KEY_LEFT_ALT) {
            // Modifiers toggle: pressed now, released the next time.
            if (is_key_down(key) != 0)
                process_key_up(key);
            else
                process_key_down(key);
            return;
        }
        process_key_down(key);
        process_key_up(key);
    }

    void poll()
    {
        if (!script.empty()) {
            const KeyCode key = script.front();
            script.pop_front();
            type(key);
            return;
        }
        if (idle_polls == 0) {
            for (KeyCode modifier : {KEY_LEFT_SHIFT, KEY_LEFT_CTRL, KEY_LEFT_ALT})
                process_key_up(modifier);
        }
        ++idle_polls;
        // Enter, again while a pause swallows it.
        if (idle_polls <= 3) type(KEY_ENTER);
        if (idle_polls > 100) control_flags.exit_requested = 1;
        if (idle_polls > 10000) fuzz_failure("the editor went on reading after the end was asked");
    }
};

KeyCode pick_key(FuzzedDataProvider& in)
{
    static const char interesting[] = "0123456789-+.,\"&EeDdHhOoBbFf xa";
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
    case 0:
    case 1:
    case 2:
    case 3:
        return static_cast<uint8_t>(
            interesting[in.ConsumeIntegralInRange<size_t>(0, sizeof interesting - 2)]);
    case 4:
    case 5: {
        // Any byte but Enter, which ends the line.
        const KeyCode byte = in.ConsumeIntegralInRange<KeyCode>(1, 254);
        return byte >= KEY_ENTER ? byte + 1 : byte;
    }
    case 6:
    case 7:
        return key_translation_table[in.ConsumeIntegralInRange<size_t>(0, KEY_TABLE_ROWS - 1)]
            .base_key;
    case 8: {
        static const KeyCode modifiers[] = {KEY_LEFT_SHIFT, KEY_LEFT_CTRL, KEY_LEFT_ALT};
        return in.PickValueInArray(modifiers);
    }
    case 9:
        return KEY_BACKSPACE;
    case 10:
        return KEY_TAB;
    default:
        return '"';
    }
}

// The value a variable must hold for its field (or none: empty, 0), compared byte by byte.
void check_holds(const InputTarget& target, const ByteString* field)
{
    if (target.type_word & INPUT_STRING) {
        ByteString expected = field != nullptr ? *field : ByteString();
        if (target.fixed_length != 0) expected.resize(target.fixed_length, ' ');
        fuzz_check(static_cast<ByteString*>(target.storage)->str() == expected.str(),
                   "a string variable does not hold its field");
        return;
    }
    NumericValue value;
    fuzz_check(
        parse_numeric_field(field != nullptr ? *field : ByteString(), target.type_word, &value),
        "an accepted numeric field does not parse");
    const uint32_t bits = target.type_word & INPUT_SIZE_MASK;
    const size_t compared = (target.type_word & INPUT_FLOAT) && bits == 256 ? 10 : bits / 8;
    alignas(16) uint8_t expected[16] = {};
    store_number(target.type_word, expected, value);
    fuzz_check(std::memcmp(expected, target.storage, compared) == 0,
               "a numeric variable does not hold its field");
}

FuzzCounter keys_tried("line editor keys");
FuzzCounter calls_tried("read_input calls");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    static const int32_t modes[] = {0, 1, 12, 13};
    const int32_t mode = in.PickValueInArray(modes);
    fuzz_start(mode);

    // The targets, now and then an invalid list.
    static Variables variables;
    variables = Variables{};
    std::array<InputTarget, MAX_TARGETS> targets{};
    const int count = in.ConsumeIntegralInRange<int>(1, MAX_TARGETS);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const uint32_t type = in.PickValueInArray(TYPE_WORDS);
        const bool text = (type & INPUT_STRING) != 0;
        targets[i] = {
            type, text ? static_cast<void*>(&variables.strings[i]) : variables.numbers[i],
            text ? in.ConsumeIntegralInRange<uint32_t>(0, 1) * in.ConsumeIntegral<uint8_t>() : 0};
    }
    int passed_count = count;
    switch (in.ConsumeIntegralInRange<int>(0, 31)) {
    case 0:
        targets[in.ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(count) - 1)].storage =
            nullptr;
        break;
    case 1:
        targets[in.ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(count) - 1)].type_word =
            UNKNOWN_TYPE;
        break;
    case 2:
        passed_count = in.ConsumeBool() ? 0 : INPUT_MAX_TARGETS + 1;
        break;
    default:
        break;
    }
    // Strings start with a value, so a refusal that cleared them would show.
    for (ByteString& text : variables.strings)
        text = "unchanged";
    const Variables before_call = variables;

    // The prompt, anywhere on the page.
    const int columns = image_columns(*current_pages.write_image);
    const int rows = image_rows(*current_pages.write_image);
    const auto row = static_cast<int16_t>(in.ConsumeIntegralInRange<int>(1, rows));
    const auto column = static_cast<int16_t>(in.ConsumeIntegralInRange<int>(1, columns));
    current_pages.write_image->text.cursor_row = row;
    current_pages.write_image->text.cursor_column = column;
    print_text("? ", 0);
    const int end_line = in.ConsumeIntegralInRange<int>(0, 1);

    static Keys keys;
    keys.script.clear();
    keys.idle_polls = 0;
    keys.typed = 0;
    keys.bell_rang = false;
    while (keys.script.size() < 2000 && in.remaining_bytes() > 0)
        keys.script.push_back(pick_key(in));
    simulated_platform.on_sleep = [](int64_t ms) {
        if (ms == 250) keys.bell_rang = true;  // the bell's pause
        keys.poll();
    };

    static ImageCopy before;
    before.take(current_pages.write_image);
    read_input(targets.data(), passed_count, end_line);
    simulated_platform.on_sleep = nullptr;
    ++calls_tried.count;
    keys_tried.count += keys.typed;

    if (error_pending()) {
        fuzz_check(error_state.pending_error.load() == ERROR_ILLEGAL_FUNCTION_CALL,
                   "a refusal other than error 5");
        fuzz_check(before.same_as(current_pages.write_image),
                   "a refused read_input changed the page");
        for (size_t i = 0; i < MAX_TARGETS; ++i) {
            fuzz_check(variables.strings[i].str() == before_call.strings[i].str() &&
                           std::memcmp(variables.numbers[i], before_call.numbers[i], 16) == 0,
                       "a refused read_input changed a variable");
        }
        return 0;
    }

    // The line is bounded and valid for its targets.
    const ByteString line = text_state.editor.accepted;
    fuzz_check(line.length() <= INPUT_MAX_LINE_BYTES, "a line longer than 255 bytes");
    const SplitLine split = split_fields(line, text_state.editor.whole_line);
    fuzz_check(split.valid, "an invalid line was accepted");
    fuzz_check(split.fields.size() <= static_cast<size_t>(count), "more fields than variables");
    if (control_flags.exit_requested) return 0;  // ended early: the variables stay as they were

    for (size_t i = 0; i < static_cast<size_t>(count); ++i)
        check_holds(targets[i], i < split.fields.size() ? &split.fields[i] : nullptr);

    // The page shows what printing the prompt and the line in one go shows.
    check_text_state(*current_pages.write_image);
    check_pixels(*current_pages.write_image);
    if (keys.bell_rang) return 0;
    const Image edited = *current_pages.write_image;
    std::vector<uint8_t> edited_pixels(current_pages.write_image->pixels,
                                       current_pages.write_image->pixels +
                                           ImageCopy::pixel_bytes(edited));
    fuzz_start(mode);
    current_pages.write_image->text.cursor_row = row;
    current_pages.write_image->text.cursor_column = column;
    print_text(ByteString("? ") + line, end_line);
    fuzz_check(std::memcmp(edited_pixels.data(), current_pages.write_image->pixels,
                           edited_pixels.size()) == 0,
               "the page differs from the prompt and the line printed at once");
    fuzz_check(edited.text.cursor_column == current_pages.write_image->text.cursor_column &&
                   edited.text.cursor_row == current_pages.write_image->text.cursor_row &&
                   edited.text.wrap_state == current_pages.write_image->text.wrap_state,
               "the cursor differs from the prompt and the line printed at once");
    return 0;
}
