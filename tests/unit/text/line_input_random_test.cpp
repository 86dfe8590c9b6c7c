// Long random key sequences into the line editor: nothing may crash, the line never exceeds
// 255 bytes, the accepted line is valid for its variables, every variable holds its field,
// and the screen shows exactly the prompt and the line.
#include "key_feeder.h"
#include "runtime/text/detail/line_editor.h"
#include "runtime/text/detail/text_state.h"
#include "runtime/text/line_input.h"
#include "runtime/text/print.h"
#include "text_fixture.h"

#include <cstring>
#include <random>
#include <string>

namespace {

// Bytes that matter to the parser come often; every other key now and then.
KeyCode random_key(std::mt19937& random)
{
    static const std::string interesting = "0123456789-.,\"&EeDdHhOoFf+ xa";
    const int pick = std::uniform_int_distribution<int>(0, 99)(random);
    if (pick < 70) {
        const auto index = std::uniform_int_distribution<size_t>(0, interesting.size() - 1)(random);
        return static_cast<uint8_t>(interesting[index]);
    }
    if (pick < 82) return 8;  // Backspace
    if (pick < 84) return 9;  // Tab
    if (pick < 85) return 7;  // bell
    if (pick < 88) {
        const KeyCode others[] = {
            10, 11, 12, 28, 29, 30, 31, 27, KEY_UP, KEY_LEFT, 0x3B00 /* F1 */, 0x5300 /* Delete */};
        return others[std::uniform_int_distribution<size_t>(0, std::size(others) - 1)(random)];
    }
    KeyCode byte = 13;
    while (byte == 13)
        byte = std::uniform_int_distribution<KeyCode>(1, 255)(random);
    return byte;
}

struct Variables {
    ByteString text_a, text_b, fixed;
    int16_t int16 = 0;
    uint8_t uint8 = 0;
    int64_t int64 = 0;
    uint64_t uint64 = 0;
    float single = 0;
    double real = 0;
    long double extended = 0;
};

std::vector<InputTarget> target_set(int set, Variables& v)
{
    switch (set) {
    case 0:
        return {{INPUT_STRING, &v.text_a, 0}};
    case 1:
        return {{INPUT_STRING | INPUT_WHOLE_LINE, &v.text_a, 0}};
    default:
        return {{16, &v.int16, 0},
                {INPUT_FLOAT | 32, &v.single, 0},
                {INPUT_UNSIGNED | 8, &v.uint8, 0},
                {INPUT_STRING, &v.text_b, 0},
                {INPUT_FLOAT | 64, &v.real, 0},
                {INPUT_STRING, &v.fixed, 5},
                {64, &v.int64, 0},
                {INPUT_UNSIGNED | 64, &v.uint64, 0},
                {INPUT_FLOAT | 256, &v.extended, 0}};
    }
}

// Compares a variable with the value its field (or no field: empty, 0) stands for.
void expect_holds(const InputTarget& target, const ByteString* field, const std::string& where)
{
    if (target.type_word & INPUT_STRING) {
        ByteString expected = field != nullptr ? *field : ByteString();
        if (target.fixed_length != 0) expected.resize(target.fixed_length, ' ');
        EXPECT_EQ(static_cast<ByteString*>(target.storage)->str(), expected.str()) << where;
        return;
    }
    NumericValue value;
    ASSERT_TRUE(
        parse_numeric_field(field != nullptr ? *field : ByteString(), target.type_word, &value))
        << where << " field " << (field != nullptr ? field->str() : "");
    const size_t bytes = (target.type_word & INPUT_FLOAT) && (target.type_word & 0x1FF) == 256
                             ? sizeof(long double)
                             : (target.type_word & 0x1FF) / 8;
    alignas(16) uint8_t expected[sizeof(long double)] = {};
    alignas(16) uint8_t actual[sizeof(long double)] = {};
    store_number(target.type_word, expected, value);
    std::memcpy(actual, target.storage, bytes);
    EXPECT_EQ(std::memcmp(expected, actual, bytes == sizeof(long double) ? 10 : bytes), 0)
        << where << " field " << (field != nullptr ? field->str() : "");
}

}  // namespace

class ReadInputRandomKeys : public ::testing::TestWithParam<int> {};

TEST_P(ReadInputRandomKeys, KeepsTheLineValidBoundedAndShownAsTyped)
{
    const int seed = GetParam();
    std::mt19937 random(static_cast<uint32_t>(seed));
    for (int run = 0; run < 4; ++run) {
        // Given a prompt near the bottom so that long lines scroll
        start_text_runtime(12);
        reset_simulated_platform();
        Variables variables;
        const std::vector<InputTarget> targets = target_set((seed + run) % 3, variables);
        KeyFeeder feeder;
        feeder.install();
        const int key_count = std::uniform_int_distribution<int>(50, 700)(random);
        for (int i = 0; i < key_count; ++i)
            feeder.press(random_key(random));
        current_pages.write_image->text.cursor_row = 26;
        current_pages.write_image->text.cursor_column = 1;
        print_text("? ", 0);

        // When the keys are typed and Enter ends the line
        read_input(targets.data(), static_cast<int>(targets.size()), 0);
        const std::string where = "seed " + std::to_string(seed) + " run " + std::to_string(run);
        ASSERT_FALSE(control_flags.exit_requested) << where << ": the editor stopped reading";

        // Then the line is bounded and valid, and every variable holds its field
        const ByteString line = text_state.editor.accepted;
        ASSERT_LE(line.length(), INPUT_MAX_LINE_BYTES) << where;
        const SplitLine split = split_fields(line, text_state.editor.whole_line);
        ASSERT_TRUE(split.valid) << where << " line " << line.str();
        ASSERT_LE(split.fields.size(), targets.size()) << where;
        for (size_t i = 0; i < targets.size(); ++i)
            expect_holds(targets[i], i < split.fields.size() ? &split.fields[i] : nullptr,
                         where + " variable " + std::to_string(i + 1));

        // And the page is the prompt and the line printed in one go
        const std::vector<uint8_t> edited(current_pages.write_image->pixels,
                                          current_pages.write_image->pixels + 640 * 480);
        const Image after = *current_pages.write_image;
        start_text_runtime(12);
        current_pages.write_image->text.cursor_row = 26;
        current_pages.write_image->text.cursor_column = 1;
        print_text(ByteString("? ") + line, 0);
        EXPECT_TRUE(std::equal(edited.begin(), edited.end(), current_pages.write_image->pixels))
            << where;
        EXPECT_EQ(after.text.cursor_column, current_pages.write_image->text.cursor_column) << where;
        EXPECT_EQ(after.text.cursor_row, current_pages.write_image->text.cursor_row) << where;
        EXPECT_EQ(after.text.wrap_state, current_pages.write_image->text.wrap_state) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReadInputRandomKeys, ::testing::Range(1, 9));
