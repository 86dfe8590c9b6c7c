/*
 * Tests the parts of line editing that need no screen, keyboard or clock: cutting a line into
 * fields, judging a candidate line against its variables, reading and storing numbers, and sorting
 * keys into actions. Most tests walk a table and print the case's text on a failure. A number
 * takes two steps, parse_numeric_field and then store_number, and both must get the same type
 * word. Unfinished input such as "-" or "&H" counts as valid, because the user may still be
 * typing.
 */
#include "runtime/text/detail/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint32_t STRING = INPUT_STRING;
constexpr uint32_t INT8 = 8;
constexpr uint32_t INT16 = 16;
constexpr uint32_t INT32 = 32;
constexpr uint32_t INT64 = 64;
constexpr uint32_t UINT8 = INPUT_UNSIGNED | 8;
constexpr uint32_t UINT16 = INPUT_UNSIGNED | 16;
constexpr uint32_t UINT64 = INPUT_UNSIGNED | 64;
constexpr uint32_t SINGLE = INPUT_FLOAT | 32;
constexpr uint32_t DOUBLE = INPUT_FLOAT | 64;
// 256 marks the type kept in a long double and is not its storage size, so dividing the width by 8
// gives a wrong byte count here.
constexpr uint32_t EXTENDED = INPUT_FLOAT | 256;

std::vector<std::string> texts(const std::vector<ByteString>& fields)
{
    std::vector<std::string> result;
    for (const ByteString& field : fields)
        result.push_back(field.str());
    return result;
}

}  // namespace

// A quote protects commas only as the first byte of its field. There it is dropped from the
// result, while in a"b" both quotes stay as data. After the closing quote only a comma or the
// line's end may follow.
TEST(SplitFields, CommasSeparateAndQuotesProtect)
{
    struct Case {
        const char* line;
        bool whole_line;
        bool valid;
        std::vector<std::string> fields;
    };
    // There is one field more than there are separating commas, so an empty line is one empty
    // field, not none, and a lone comma makes two.
    const Case cases[] = {
        {"", false, true, {""}},
        {"abc", false, true, {"abc"}},
        {"a,b", false, true, {"a", "b"}},
        {",", false, true, {"", ""}},
        {"\"a,b\"", false, true, {"a,b"}},
        {"\"a,b", false, true, {"a,b"}},  // still open: fine while typing
        {"\"a,b\"x", false, false, {}},   // a byte after the closing quote
        {"\"a\",b", false, true, {"a", "b"}},
        {"a\"b\"", false, true, {"a\"b\""}},  // not at the field start: ordinary bytes
        {"\"\"", false, true, {""}},
        {"x,\"y", false, true, {"x", "y"}},
        {"a,\"b,c\",d", false, true, {"a", "b,c", "d"}},
        {"\"a,b\",c", true, true, {"\"a,b\",c"}},  // whole-line mode: one field as typed
    };
    for (const Case& c : cases) {
        const SplitLine split = split_fields(ByteString(c.line), c.whole_line);
        EXPECT_EQ(split.valid, c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(texts(split.fields), c.fields) << c.line;
        }
    }
}

// The field count is reported for refused candidates too: a,1,x, is invalid for three variables
// and still counts 4, because its last comma opens a fourth field.
TEST(CheckCandidate, ChecksFieldCountAndTheLastFieldOnly)
{
    ByteString text_a, text_b;
    int16_t number = 0;
    // The last number is a string's fixed length, 0 for a variable one. So xyz passes as the third
    // field and the four bytes of wxyz do not.
    const InputTarget targets[] = {{STRING, &text_a, 0}, {INT16, &number, 0}, {STRING, &text_b, 3}};
    struct Case {
        const char* candidate;
        bool valid;
        int field_count;
    };
    const Case cases[] = {
        {"", true, 1},        {"abc", true, 1},      {"abc,", true, 2},      {"abc,12", true, 2},
        {"abc,1x", false, 2}, {"a,1,xyz", true, 3},  {"a,1,wxyz", false, 3}, {"a,1,x,", false, 4},
        {"a,-", true, 2},     {"a,40000", false, 2},
    };
    for (const Case& c : cases) {
        const CandidateCheck check = check_candidate(ByteString(c.candidate), targets, 3, false);
        EXPECT_EQ(check.valid, c.valid) << c.candidate;
        EXPECT_EQ(check.field_count, c.field_count) << c.candidate;
    }
    // With a count of 1 only text_a can take a field, so the comma asks for one too many. In
    // whole-line mode the comma is data.
    const CandidateCheck single = check_candidate("a,b", targets, 1, false);
    EXPECT_FALSE(single.valid) << "more fields than variables";
    EXPECT_TRUE(check_candidate("a,b", targets, 1, true).valid) << "whole-line mode";
}

// Decimal fields are limited by the type's value range, &H and &O fields by its bit width. So
// 32768 is too big for a signed 16-bit variable, while &HFFFF passes because it fills exactly 16
// bits.
TEST(NumericField, IntegersByType)
{
    struct Case {
        uint32_t type;
        const char* field;
        bool valid;
        // A negative decimal is sign-extended to 64 bits, -32768 as 0xFFFFFFFFFFFF8000, but &HFFFF
        // stays 0xFFFF with zeros above. Either suits a 16-bit variable, which receives only the
        // low 16 bits.
        uint64_t bits;
    };
    const Case cases[] = {
        // type, field, valid, bits as they are stored (cut to the width afterwards)
        {INT16, "", true, 0},
        {INT16, "-", true, 0},
        {INT16, "0", true, 0},
        {INT16, "00", false, 0},
        {INT16, "07", false, 0},
        {INT16, "32767", true, 32767},
        {INT16, "32768", false, 0},
        {INT16, "-32768", true, static_cast<uint64_t>(-32768)},
        {INT16, "-32769", false, 0},
        {INT16, "1-", false, 0},
        {INT16, "1 ", false, 0},
        {INT16, "+1", false, 0},
        {INT16, "1.5", false, 0},
        {INT8, "127", true, 127},
        {INT8, "-128", true, static_cast<uint64_t>(-128)},
        {INT8, "128", false, 0},
        {UINT8, "255", true, 255},
        {UINT8, "256", false, 0},
        {UINT8, "-", false, 0},
        {UINT8, "-1", false, 0},
        {INT32, "2147483647", true, 2147483647},
        {INT32, "2147483648", false, 0},
        {INT32, "-2147483648", true, static_cast<uint64_t>(-2147483648LL)},
        {INT64, "9223372036854775807", true, 9223372036854775807ULL},
        {INT64, "9223372036854775808", false, 0},
        {INT64, "-9223372036854775808", true, 9223372036854775808ULL},
        {INT64, "99999999999999999999", false, 0},
        {UINT64, "18446744073709551615", true, 18446744073709551615ULL},
        {UINT64, "18446744073709551616", false, 0},
        {INT16, "&", true, 0},
        {INT16, "&H", true, 0},
        {INT16, "&h", true, 0},
        {INT16, "&O", true, 0},
        {INT16, "&x", false, 0},
        {INT16, "&HFFFF", true, 0xFFFF},
        {INT16, "&hffff", true, 0xFFFF},
        {INT16, "&H10000", false, 0},
        {INT16, "&H0FFFF", false, 0},  // more digits than 16 bits need
        {INT16, "&HG", false, 0},
        {INT16, "&O177777", true, 0xFFFF},
        {INT16, "&O200000", false, 0},  // six digits, but beyond 16 bits
        {INT16, "&O8", false, 0},
        {INT8, "&O377", true, 255},
        {INT8, "&O400", false, 0},
        {UINT64, "&HFFFFFFFFFFFFFFFF", true, 0xFFFFFFFFFFFFFFFFULL},
        {UINT64, "&O1777777777777777777777", true, 0xFFFFFFFFFFFFFFFFULL},
        {UINT64, "&O2000000000000000000000", false, 0},
        {INT16, "-&H1", false, 0},
    };
    for (const Case& c : cases) {
        NumericValue value;
        EXPECT_EQ(parse_numeric_field(ByteString(c.field), c.type, &value), c.valid)
            << "type " << c.type << " field " << c.field;
        if (c.valid) {
            EXPECT_EQ(value.bits, c.bits) << "field " << c.field;
        }
    }
}

// Digits are counted from the first nonzero one. A SINGLE with a point may have eight, so
// 0.00012345678 passes and 1.23456789 fails, yet 123456789 without a point passes. An exponent
// that has only begun, as in 1E-, counts as none.
TEST(NumericField, FloatingPointByType)
{
    struct Case {
        uint32_t type;
        const char* field;
        bool valid;
        // Holds a float or double unchanged. The expected values are rounded to the variable's own
        // type first and then widened, so the parser must round to that type as well.
        long double value;
    };
    // The range limits apply to the number as written, before rounding. 3.4028231E+38 is refused
    // although a float reaches slightly higher, and 1.4E-45 fails for being below 1.401298E-45,
    // though rounding would bring it to the smallest float.
    const Case cases[] = {
        {SINGLE, "", true, 0},
        {SINGLE, "-", true, 0},
        {SINGLE, ".", true, 0},
        {SINGLE, "0", true, 0},
        {SINGLE, "0.", true, 0},
        {SINGLE, "0.5", true, 0.5L},
        {SINGLE, "05", false, 0},
        {SINGLE, "00.5", false, 0},
        {SINGLE, "0E5", false, 0},  // a leading zero must be followed by "."
        {SINGLE, "-0e", false, 0},
        {SINGLE, "0.E5", true, 0},
        {SINGLE, ".25", true, 0.25L},
        {SINGLE, "-1.5", true, -1.5L},
        {SINGLE, "1.", true, 1},
        {SINGLE, "1E", true, 1},
        {SINGLE, "1E-", true, 1},
        {SINGLE, "1e+3", true, 1000},
        {SINGLE, "1E05", false, 0},
        {SINGLE, "1D5", false, 0},  // "D" only for double and extended
        {SINGLE, "E5", false, 0},
        {SINGLE, "1.5.", false, 0},
        {SINGLE, "1x", false, 0},
        {SINGLE, "3.402823E+38", true, static_cast<long double>(3.402823E+38f)},
        {SINGLE, "3.402824E+38", false, 0},
        {SINGLE, "3.4028231E+38", false, 0},
        {SINGLE, "1E39", false, 0},
        {SINGLE, "1.401298E-45", true, static_cast<long double>(1.401298E-45f)},
        {SINGLE, "1.4E-45", false, 0},
        {SINGLE, "1E-46", false, 0},
        {SINGLE, "1.2345678", true, static_cast<long double>(1.2345678f)},
        {SINGLE, "1.23456789", false, 0},  // nine significant digits with a point
        {SINGLE, "0.00012345678", true, static_cast<long double>(0.00012345678f)},
        {SINGLE, "123456789", true, static_cast<long double>(123456789.0f)},
        {SINGLE, "&H10", true, 16},
        {SINGLE, "&HFFFFFFFF", true, static_cast<long double>(4294967295.0f)},
        {SINGLE, "&H100000000", false, 0},
        {DOUBLE, "1D300", true, static_cast<long double>(1e300)},
        {DOUBLE, "1.7976931D+308", true, static_cast<long double>(1.7976931e308)},
        {DOUBLE, "1.7976932D+308", false, 0},
        {DOUBLE, "4.940656D-324", true, static_cast<long double>(4.940656e-324)},
        {DOUBLE, "4.94065D-324", false, 0},
        {DOUBLE, "1.234567890123456", true, static_cast<long double>(1.234567890123456)},
        {DOUBLE, "1.2345678901234567", false, 0},
        {DOUBLE, "0.1", true, static_cast<long double>(0.1)},
        {EXTENDED, "1D400", true, 1e400L},
        {EXTENDED, "1.23456789012345678901", true, 1.23456789012345678901L},
        {EXTENDED, "1E99999", false, 0},  // would be infinite
        {EXTENDED, "1E-5000", false, 0},  // would underflow to zero
        {EXTENDED, "0.1", true, 0.1L},
    };
    for (const Case& c : cases) {
        NumericValue value;
        EXPECT_EQ(parse_numeric_field(ByteString(c.field), c.type, &value), c.valid)
            << "type " << c.type << " field " << c.field;
        if (c.valid) {
            EXPECT_EQ(value.real, c.value) << "field " << c.field;
        }
    }
}

TEST(NumericField, StoresIntoEachVariableType)
{
    NumericValue value;
    ASSERT_TRUE(parse_numeric_field("&HFFFF", INT16, &value));
    int16_t small = 0;
    store_number(INT16, &small, value);
    EXPECT_EQ(small, -1) << "the bits are stored as they are";

    ASSERT_TRUE(parse_numeric_field("-5", INT64, &value));
    int64_t wide = 0;
    store_number(INT64, &wide, value);
    EXPECT_EQ(wide, -5);

    uint8_t byte = 0;
    // The store goes to the first of two bytes; if it wrote more than 8 bits, the second would
    // lose its 0xAA.
    uint8_t guard[2] = {0xAA, 0xAA};
    ASSERT_TRUE(parse_numeric_field("200", UINT8, &value));
    store_number(UINT8, &guard[0], value);
    EXPECT_EQ(guard[1], 0xAA) << "only the variable's own bytes change";
    byte = guard[0];
    EXPECT_EQ(byte, 200);

    ASSERT_TRUE(parse_numeric_field("0.1", SINGLE, &value));
    float single = 0;
    store_number(SINGLE, &single, value);
    EXPECT_EQ(single, 0.1f);

    ASSERT_TRUE(parse_numeric_field("0.1", DOUBLE, &value));
    double real = 0;
    store_number(DOUBLE, &real, value);
    EXPECT_EQ(real, 0.1);

    // Where long double is wider than double, 0.1L and 0.1 differ, so this also shows that the
    // digits did not pass through a double.
    ASSERT_TRUE(parse_numeric_field("0.1", EXTENDED, &value));
    long double extended = 0;
    store_number(EXTENDED, &extended, value);
    EXPECT_EQ(extended, 0.1L);
}

TEST(NumericField, EveryBeginningOfAValidNumberIsValid)
{
    // Fields are checked on every keystroke, so a number can only be typed if each of its
    // beginnings passes too.
    const std::pair<uint32_t, const char*> numbers[] = {
        {SINGLE, "-1.25E-12"}, {SINGLE, "3.402823E+38"},
        {DOUBLE, "-4.5D+307"}, {EXTENDED, "-0.000123e-4000"},
        {INT16, "-32768"},     {INT64, "&O777"},
        {UINT16, "&HBEEF"},
    };
    for (const auto& [type, text] : numbers) {
        const std::string number(text);
        // Goes from the empty field up to and including the whole number. For -1.25E-12 that
        // covers the unfinished stages -, -1., -1.25E and -1.25E-.
        for (size_t length = 0; length <= number.size(); ++length) {
            NumericValue value;
            EXPECT_TRUE(parse_numeric_field(ByteString(number.substr(0, length)), type, &value))
                << number.substr(0, length);
        }
    }
}

TEST(TargetsAndKeys, ClearingAssigningAndClassifying)
{
    ByteString fixed("old"), variable("old");
    clear_target({STRING, &fixed, 4});
    clear_target({STRING, &variable, 0});
    EXPECT_EQ(fixed.str(), "    ");
    EXPECT_EQ(variable.str(), "");
    CandidateCheck check;
    check.last_field = "ab";
    assign_field({STRING, &fixed, 4}, check);
    EXPECT_EQ(fixed.str(), "ab  ");

    // The first two words ask for a 20-bit integer and a 128-bit float, which are not supported
    // types. EXTENDED passes with a pointer to a ByteString, so the caller must match storage and
    // type.
    EXPECT_FALSE(valid_target({INT16 | 4, &fixed, 0}));
    EXPECT_FALSE(valid_target({SINGLE + 96, &fixed, 0}));
    EXPECT_FALSE(valid_target({STRING, nullptr, 0}));
    EXPECT_TRUE(valid_target({EXTENDED, &fixed, 0}));
    EXPECT_TRUE(whole_line_mode({STRING | INPUT_WHOLE_LINE, &fixed, 0}));
    EXPECT_FALSE(whole_line_mode({INT16 | INPUT_WHOLE_LINE, &fixed, 0}));

    // Control codes are not treated alike: 10, 12, 28 and 31 are ignored, but 0 and 27 enter the
    // line as characters, as does 200.
    const std::pair<uint8_t, EditorKey> keys[] = {
        {13, EditorKey::FINISH},   {8, EditorKey::BACKSPACE},   {9, EditorKey::TAB},
        {7, EditorKey::BELL},      {10, EditorKey::IGNORED},    {12, EditorKey::IGNORED},
        {28, EditorKey::IGNORED},  {31, EditorKey::IGNORED},    {27, EditorKey::CHARACTER},
        {0, EditorKey::CHARACTER}, {'a', EditorKey::CHARACTER}, {200, EditorKey::CHARACTER},
    };
    for (const auto& [key, action] : keys)
        EXPECT_EQ(classify_key(key), action) << "key " << int(key);
    // Tab stops lie every 8 bytes: 8 minus the length's remainder by 8. Length 3 gives 5, length
    // 255 (remainder 7) gives 1, and a length already on a stop gives a full 8, not 0.
    EXPECT_EQ(tab_spaces(3), 5);
    EXPECT_EQ(tab_spaces(8), 8);
    EXPECT_EQ(tab_spaces(255), 1);
}
