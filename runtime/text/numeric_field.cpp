#include "runtime/text/detail/numeric_field.h"

#include "runtime/text/line_input.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>

// Checks run on every keystroke, so every rule accepts all beginnings of a valid number
// ("-", "1.", "1E", "1E-", "&H"); an unfinished form converts to the number typed so far.

namespace {

struct NumberType {
    bool is_float;
    bool is_unsigned;
    int bits;  // integers 8..64; floating point 32, 64 or 256
};

NumberType number_type(uint32_t type_word)
{
    return {(type_word & INPUT_FLOAT) != 0, (type_word & INPUT_UNSIGNED) != 0,
            static_cast<int>(type_word & INPUT_SIZE_MASK)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c)
{
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

// "&H" hexadecimal or "&O" octal digits after the "&": at most as many digits as the width
// needs, and a value that fits it. The bits are kept as they are.
bool parse_radix(std::string_view text, int width, uint64_t* bits)
{
    *bits = 0;
    if (text.empty()) return true;
    int base = 0;
    if (text[0] == 'H' || text[0] == 'h') base = 16;
    if (text[0] == 'O' || text[0] == 'o') base = 8;
    if (base == 0) return false;
    const std::string_view digits = text.substr(1);
    const size_t max_digits = static_cast<size_t>(base == 16 ? (width + 3) / 4 : (width + 2) / 3);
    if (digits.size() > max_digits) return false;
    const uint64_t limit = width == 64 ? UINT64_MAX : (uint64_t{1} << width) - 1;
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = digit_value(c);
        if (digit >= base) return false;
        if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
            return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    *bits = value;
    return true;
}

// Optional "-" (signed types), decimal digits without a leading zero, within the type's range.
bool parse_decimal_integer(std::string_view text, NumberType type, uint64_t* bits)
{
    const bool negative = !text.empty() && text[0] == '-';
    if (negative && type.is_unsigned) return false;
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.size() > 1 && digits[0] == '0') return false;
    const uint64_t magnitude_limit =
        type.is_unsigned ? (type.bits == 64 ? UINT64_MAX : (uint64_t{1} << type.bits) - 1)
                         : (uint64_t{1} << (type.bits - 1)) - (negative ? 0 : 1);
    uint64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (magnitude_limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    *bits = negative ? ~value + 1 : value;
    return true;
}

struct DecimalNumber {
    std::string digits;  // mantissa digits from the first non-zero one, trailing zeros cut
    int typed_digits;    // mantissa digits from the first non-zero one, as typed
    long exponent;       // decimal exponent of the first significant digit
    bool has_point;
    std::string text;  // the field for the conversion, exponent letter made "E"
};

// Reads digits with no leading zero before another digit; false when one is found.
bool skip_digits(std::string_view text, size_t* position)
{
    const size_t start = *position;
    while (*position < text.size() && is_digit(text[*position]))
        ++*position;
    return !(*position - start > 1 && text[start] == '0');
}

// Optional "-", digits, optional "." and digits, optional exponent letter, sign and digits.
bool scan_decimal(std::string_view text, bool d_exponent, DecimalNumber* number)
{
    size_t position = text.empty() || text[0] != '-' ? 0 : 1;
    const size_t integer_start = position;
    if (!skip_digits(text, &position)) return false;
    const size_t integer_end = position;
    number->has_point = position < text.size() && text[position] == '.';
    if (number->has_point) ++position;
    const size_t fraction_start = position;
    while (position < text.size() && is_digit(text[position]))
        ++position;
    std::string mantissa(text.substr(integer_start, integer_end - integer_start));
    mantissa += text.substr(fraction_start, position - fraction_start);

    long exponent = 0;
    number->text = std::string(text);
    if (position < text.size()) {
        const char letter = text[position];
        const bool e_letter = letter == 'E' || letter == 'e';
        const bool d_letter = d_exponent && (letter == 'D' || letter == 'd');
        if (!(e_letter || d_letter) || mantissa.empty()) return false;
        // A leading "0" must be followed by ".", so "0E5" is no number (but "0.E5" is).
        if (integer_end - integer_start == 1 && text[integer_start] == '0' && !number->has_point)
            return false;
        number->text[position] = 'E';
        ++position;
        const bool minus = position < text.size() && text[position] == '-';
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
        const size_t exponent_start = position;
        if (!skip_digits(text, &position) || position != text.size()) return false;
        for (size_t i = exponent_start; i < position; ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000L);  // far beyond range
        if (minus) exponent = -exponent;
    }

    const size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) {
        number->digits.clear();
        number->typed_digits = 0;
        number->exponent = 0;
        return true;
    }
    number->typed_digits = static_cast<int>(mantissa.size() - first);
    number->digits = mantissa.substr(first, mantissa.find_last_not_of('0') + 1 - first);
    number->exponent =
        exponent + static_cast<long>(integer_end - integer_start) - 1 - static_cast<long>(first);
    return true;
}

// Compares two digit strings without trailing zeros as the mantissas d.ddd they stand for.
int compare_mantissas(const std::string& left, const char* right)
{
    const int order = std::strcmp(left.c_str(), right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

struct FloatLimits {
    const char* largest_digits;
    long largest_exponent;
    const char* smallest_digits;
    long smallest_exponent;
    int max_digits_with_point;
};

// clang-format off
// largest magnitude, smallest magnitude (leading digits, exponent), digits allowed with a point
constexpr FloatLimits SINGLE_LIMITS = {"3402823",  38,  "1401298", -45,  8};
constexpr FloatLimits DOUBLE_LIMITS = {"17976931", 308, "4940656", -324, 16};
// clang-format on

bool within_limits(const DecimalNumber& number, const FloatLimits& limits)
{
    if (number.has_point && number.typed_digits > limits.max_digits_with_point) return false;
    if (number.digits.empty()) return true;  // zero
    if (number.exponent > limits.largest_exponent) return false;
    if (number.exponent == limits.largest_exponent &&
        compare_mantissas(number.digits, limits.largest_digits) > 0)
        return false;
    if (number.exponent < limits.smallest_exponent) return false;
    return !(number.exponent == limits.smallest_exponent &&
             compare_mantissas(number.digits, limits.smallest_digits) < 0);
}

// The C library's conversion in the "C" locale, whatever locale the process runs in, so the
// point is always ".". (Not std::from_chars: not every C++ library has it for floating point.)
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

template <typename Real> Real parse_real(const char* text, char** end);
template <> float parse_real<float>(const char* text, char** end)
{
    return strtof_l(text, end, c_locale());
}
template <> double parse_real<double>(const char* text, char** end)
{
    return strtod_l(text, end, c_locale());
}
template <> long double parse_real<long double>(const char* text, char** end)
{
    return strtold_l(text, end, c_locale());
}

// The conversion in the variable's own type, so that no double rounding happens. An
// unfinished form ("-", ".", "1E-") is the number typed so far. Out of range: a value that
// would be infinite or that underflows to zero; a subnormal one is kept.
template <typename Real> bool convert(const std::string& text, long double* value)
{
    char* end = nullptr;
    errno = 0;
    const Real result = parse_real<Real>(text.c_str(), &end);
    const bool underflowed = errno == ERANGE && result == 0;
    if (std::isinf(result) || underflowed) return false;
    *value = end == text.c_str() ? 0.0L : static_cast<long double>(result);
    return true;
}

bool parse_decimal_float(std::string_view text, NumberType type, long double* value)
{
    DecimalNumber number;
    if (!scan_decimal(text, type.bits != 32, &number)) return false;
    if (type.bits == 32 && !within_limits(number, SINGLE_LIMITS)) return false;
    if (type.bits == 64 && !within_limits(number, DOUBLE_LIMITS)) return false;
    if (number.digits.empty()) return convert<double>("0", value);  // keeps "-0" as plain 0
    if (type.bits == 32) return convert<float>(number.text, value);
    if (type.bits == 64) return convert<double>(number.text, value);
    return convert<long double>(number.text, value);  // unlimited, but never infinite
}

}  // namespace

bool parse_numeric_field(const ByteString& field, uint32_t type_word, NumericValue* value)
{
    const NumberType type = number_type(type_word);
    const std::string_view text(field.str());
    *value = NumericValue{};
    if (!text.empty() && text[0] == '&') {
        const int width = type.is_float ? (type.bits == 32 ? 32 : 64) : type.bits;
        if (!parse_radix(text.substr(1), width, &value->bits)) return false;
        if (type.is_float) value->real = static_cast<long double>(value->bits);
        if (type.is_float && type.bits == 32)
            value->real = static_cast<float>(value->bits);  // the variable's own rounding
        return true;
    }
    if (type.is_float) return parse_decimal_float(text, type, &value->real);
    return parse_decimal_integer(text, type, &value->bits);
}

void store_number(uint32_t type_word, void* storage, const NumericValue& value)
{
    const NumberType type = number_type(type_word);
    if (type.is_float) {
        if (type.bits == 32) {
            const auto real = static_cast<float>(value.real);
            std::memcpy(storage, &real, sizeof real);
        } else if (type.bits == 64) {
            const auto real = static_cast<double>(value.real);
            std::memcpy(storage, &real, sizeof real);
        } else {
            std::memcpy(storage, &value.real, sizeof value.real);
        }
        return;
    }
    const auto store = [storage](auto bits) { std::memcpy(storage, &bits, sizeof bits); };
    switch (type.bits) {
    case 8:
        store(static_cast<uint8_t>(value.bits));
        break;
    case 16:
        store(static_cast<uint16_t>(value.bits));
        break;
    case 32:
        store(static_cast<uint32_t>(value.bits));
        break;
    default:
        store(value.bits);
        break;
    }
}
