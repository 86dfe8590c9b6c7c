#include "runtime/text/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The scientific form " d.ddddddE+xxx": sign, seven significant digits, and always three
// exponent digits (the formatter writes two where two suffice).
constexpr int WORKING_FORM_LENGTH = 14;
constexpr int EXPONENT_SIGN = 10;

void working_form(float value, char* form)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "% .6E", static_cast<double>(value));
    if (length == WORKING_FORM_LENGTH - 1) {
        std::memcpy(form, text, EXPONENT_SIGN + 1);
        form[EXPONENT_SIGN + 1] = '0';
        std::memcpy(form + EXPONENT_SIGN + 2, text + EXPONENT_SIGN + 1, 3);  // 2 digits + NUL
    } else {
        std::memcpy(form, text, WORKING_FORM_LENGTH + 1);
    }
}

// Significant digits of the working form without its trailing zeros; 0 only for zero.
int significant_digits(const char* form)
{
    int digits = 7;
    for (int position = 8; position >= 1; --position) {
        if (form[position] == '.') continue;
        if (form[position] != '0') break;
        --digits;
    }
    return digits;
}

ByteString exponent_notation(const char* form, int digits, int exponent)
{
    ByteString text(std::string_view(form, digits == 1 ? 2 : static_cast<size_t>(digits) + 2));
    text.append(static_cast<uint8_t>('E'));
    text.append(static_cast<uint8_t>(form[EXPONENT_SIGN]));
    const int first_digit = std::abs(exponent) < 100 ? 12 : 11;
    text.append(
        ByteString(std::string_view(form + first_digit, static_cast<size_t>(14 - first_digit))));
    return text;
}

// The fixed-point form with d - E - 1 decimals has exactly the d significant digits of the
// working form: rounding to those decimals cuts at the same or a coarser place, and the value
// lies within half a unit of its seventh digit. So the digits are laid out, not formatted again.
ByteString plain_notation(const char* form, int digits, int exponent)
{
    char significant[7];
    significant[0] = form[1];
    std::memcpy(significant + 1, form + 3, 6);
    ByteString text(std::string_view(form, 1));
    if (exponent < 0) {  // below 1: the zero before the point is dropped
        text.append('.');
        for (int zero = 1; zero < -exponent; ++zero)
            text.append('0');
        text.append(ByteString(std::string_view(significant, static_cast<size_t>(digits))));
        return text;
    }
    for (int place = 0; place <= exponent; ++place)
        text.append(static_cast<uint8_t>(place < digits ? significant[place] : '0'));
    if (digits > exponent + 1) {
        text.append('.');
        text.append(ByteString(std::string_view(significant + exponent + 1,
                                                static_cast<size_t>(digits - exponent - 1))));
    }
    return text;
}

}  // namespace

ByteString number_to_text(float value)
{
    if (std::isnan(value)) return " nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : " inf";

    char form[WORKING_FORM_LENGTH + 1];
    working_form(value, form);
    const int digits = significant_digits(form);
    if (digits == 0) return " 0";

    const int exponent = static_cast<int>(std::strtol(form + EXPONENT_SIGN, nullptr, 10));
    if (exponent >= 7 || exponent - digits <= -9) return exponent_notation(form, digits, exponent);
    return plain_notation(form, digits, exponent);
}
