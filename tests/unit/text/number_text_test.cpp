/*
 * Checks number_to_text against fixed examples, against every integer of up to seven digits, and
 * against reference_text, a slower conversion built on snprintf. The text starts with a space or a
 * minus, carries at most seven significant digits and drops the zero before a decimal point.
 * Values that need more than seven digits before or after the point take the exponent form.
 */
#include "runtime/text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

TEST(NumberToText, WorkedExamples)
{
    const std::pair<float, const char*> cases[] = {
        {5.0f, " 5"},
        {10.0f, " 10"},
        {45.0f, " 45"},
        {90.0f, " 90"},
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {-5.0f, "-5"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {0.1f, " .1"},
        {123.456f, " 123.456"},
        {1234567.0f, " 1234567"},
        {10000000.0f, " 1E+07"},
        {16777216.0f, " 1.677722E+07"},
        {0.0000001f, " .0000001"},
        {0.00000015f, " 1.5E-07"},
        {0.00000001f, " 1E-08"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {-0.5f, "-.5"},
        {2.5f, " 2.5"},
        {100.0f, " 100"},
        {1000000.0f, " 1000000"},
        {-1e-20f, "-1E-20"},
        {-123456.7f, "-123456.7"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(number_to_text(value).str(), text) << "value " << value;
}

TEST(NumberToText, TheScriptsAnglesPrintAsSpaceAndDigits)
{
    for (int angle = 5; angle <= 90; angle += 5)
        EXPECT_EQ(number_to_text(static_cast<float>(angle)).str(),
                  std::string(" ").append(std::to_string(angle)));
}

TEST(NumberToText, EveryIntegerOfUpToSevenDigitsPrintsAsItsDigits)
{
    // All these integers lie below 2^24 and are therefore exact as floats. ASSERT stops at the
    // first mismatch instead of reporting millions.
    for (int value = -9'999'999; value <= 9'999'999; ++value) {
        const std::string text = number_to_text(static_cast<float>(value)).str();
        const std::string digits = std::to_string(value < 0 ? -value : value);
        ASSERT_EQ(text, (value < 0 ? "-" : " ") + digits) << "value " << value;
    }
}

TEST(NumberToText, InfinitiesAndNanGiveAShortText)
{
    EXPECT_EQ(number_to_text(std::numeric_limits<float>::infinity()).str(), " inf");
    EXPECT_EQ(number_to_text(-std::numeric_limits<float>::infinity()).str(), "-inf");
    EXPECT_EQ(number_to_text(std::numeric_limits<float>::quiet_NaN()).str(), " nan");
    EXPECT_EQ(number_to_text(-std::numeric_limits<float>::quiet_NaN()).str(), " nan");
}

TEST(NumberToText, NoResultIsLongerThanThirteenBytes)
{
    // Powers of ten and their neighbours cover the switch between the two notations.
    for (int exponent = -45; exponent <= 38; ++exponent) {
        const float value = std::pow(10.0f, static_cast<float>(exponent));
        // The factor fills all seven digits and the minus adds a byte, giving the longest form:
        // -1.234568E+07 has 13 bytes.
        for (const float v : {value, std::nextafter(value, 0.0f), -value * 1.2345678f})
            EXPECT_LE(number_to_text(v).length(), 13u) << "value " << v;
    }
}

namespace {

// The conversion as first described: format the working form, count its digits, then either
// cut the exponent form or format again with a fixed number of decimals.
std::string reference_text(float value)
{
    char form[32];
    std::snprintf(form, sizeof form, "% .6E", static_cast<double>(value));
    std::string working(form);
    // A two-digit exponent gains its third digit; built by appending, since GCC 12 at -O3
    // warns (-Wrestrict, a false positive) about the inlined std::string::insert.
    if (working.size() == 13) working = working.substr(0, 11) + '0' + working.substr(11);
    // Trailing zeros are not significant: 123.456 gives " 1.234560E+002", where one zero is
    // dropped and 6 digits remain.
    int digits = 7;
    for (int position = 8; position >= 1; --position) {
        if (working[static_cast<size_t>(position)] == '.') continue;
        if (working[static_cast<size_t>(position)] != '0') break;
        --digits;
    }
    // Only zero has no digit left; returning here also removes the sign of -0.
    if (digits == 0) return " 0";
    const int exponent = std::stoi(working.substr(10));
    // The second test means more than seven decimals: 1E-07 has -7 - 1 = -8 and stays plain,
    // 1.5E-07 has -7 - 2 = -9 and does not.
    if (exponent >= 7 || exponent - digits < -8) {
        // The two extra characters are sign and point; a single digit drops the point. The padded
        // hundreds digit at index 11 is skipped, which loses nothing as float exponents stay
        // within two digits.
        std::string text = working.substr(0, digits == 1 ? 2 : static_cast<size_t>(digits) + 2);
        return text + working.substr(9, 2) + working.substr(12, 2);
    }
    char plain[64];
    // 123.456 gets 6 - 2 - 1 = 3 decimals. For 1000000 the sum is -6, and printf would treat a
    // negative precision as absent and print six decimals, hence the max.
    std::snprintf(plain, sizeof plain, "% .*f", std::max(0, digits - exponent - 1),
                  static_cast<double>(value));
    std::string text(plain);
    if (text[1] == '0') text.erase(1, 1);
    return text;
}

}  // namespace

TEST(NumberToText, AgreesWithTheTwoStepFormattingOverEveryMagnitude)
{
    // Every 9973rd bit pattern walks all exponents and many mantissas of both signs.
    for (uint64_t bits = 0; bits < (uint64_t{1} << 32); bits += 9973) {
        const auto pattern = static_cast<uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        // The reference relies on the fixed layout of the E form, which infinities and NaN do not
        // have.
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(number_to_text(value).str(), reference_text(value)) << "bits " << pattern;
    }
}
