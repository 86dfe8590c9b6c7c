#include "runtime/base/extended.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// The intermediate results: a 128-bit magnitude holding every bit an operation produced, and
// whether any nonzero bit lay below it. Every caller keeps at least two bits below the 64 that
// survive, so the rounding bit and the sticky bit are always known.
__extension__ typedef unsigned __int128 Wide;  // GCC and clang both have it, also for wasm32

constexpr Extended NOT_A_NUMBER = {Extended::Kind::NOT_A_NUMBER, false, 0, 0};

Extended zero(bool negative) { return {Extended::Kind::ZERO, negative, 0, 0}; }
Extended infinity(bool negative) { return {Extended::Kind::INFINITE, negative, 0, 0}; }

int top_bit(Wide value)
{
    const auto high = static_cast<uint64_t>(value >> 64);
    if (high != 0) return 127 - std::countl_zero(high);
    return 63 - std::countl_zero(static_cast<uint64_t>(value));
}

Wide low_bits(int count) { return count >= 128 ? ~Wide{0} : (Wide{1} << count) - 1; }

// value x 2^lsb_exponent, plus something below its last bit when sticky, rounded to 64 bits.
Extended round_to_extended(bool negative, int64_t lsb_exponent, Wide value, bool sticky)
{
    if (value == 0) return zero(negative);
    const int top = top_bit(value);
    uint64_t mantissa = 0;
    if (top <= 63) {
        mantissa = static_cast<uint64_t>(value) << (63 - top);  // exact: nothing to round
        lsb_exponent -= 63 - top;
    } else {
        const int shift = top - 63;
        mantissa = static_cast<uint64_t>(value >> shift);
        const bool half = ((value >> (shift - 1)) & 1) != 0;
        const bool below_half = (value & low_bits(shift - 1)) != 0 || sticky;
        lsb_exponent += shift;
        if (half && (below_half || (mantissa & 1) != 0)) {
            ++mantissa;
            if (mantissa == 0) {  // carried out of the top: 2^64
                mantissa = uint64_t{1} << 63;
                ++lsb_exponent;
            }
        }
    }
    return {Extended::Kind::FINITE, negative, static_cast<int32_t>(lsb_exponent + 63), mantissa};
}

// |a| compared with |b| for finite values.
bool magnitude_below(const Extended& a, const Extended& b)
{
    return a.exponent != b.exponent ? a.exponent < b.exponent : a.mantissa < b.mantissa;
}

Extended add(const Extended& a, const Extended& b)
{
    using Kind = Extended::Kind;
    if (a.kind == Kind::NOT_A_NUMBER || b.kind == Kind::NOT_A_NUMBER) return NOT_A_NUMBER;
    if (a.kind == Kind::INFINITE || b.kind == Kind::INFINITE) {
        if (a.kind == Kind::INFINITE && b.kind == Kind::INFINITE && a.negative != b.negative)
            return NOT_A_NUMBER;
        return a.kind == Kind::INFINITE ? a : b;
    }
    if (a.kind == Kind::ZERO) return b.kind == Kind::ZERO ? zero(a.negative && b.negative) : b;
    if (b.kind == Kind::ZERO) return a;

    const bool swap = magnitude_below(a, b);
    const Extended& big = swap ? b : a;
    const Extended& small = swap ? a : b;
    // 62 bits below each mantissa leave the carry of a sum room at the top and keep plenty of
    // rounding bits after a cancellation.
    const int64_t lsb_exponent = int64_t{big.exponent} - 63 - 62;
    const Wide big_bits = Wide{big.mantissa} << 62;
    const int64_t distance = int64_t{big.exponent} - small.exponent;
    Wide small_bits = Wide{small.mantissa} << 62;
    bool sticky = false;
    if (distance >= 126) {
        small_bits = 0;
        sticky = true;
    } else if (distance > 0) {
        sticky = (small_bits & low_bits(static_cast<int>(distance))) != 0;
        small_bits >>= distance;
    }
    if (big.negative == small.negative)
        return round_to_extended(big.negative, lsb_exponent, big_bits + small_bits, sticky);
    // The lost bits make the smaller operand a little larger than small_bits: one unit less,
    // with the sticky bit standing for the fraction between.
    const Wide difference = big_bits - small_bits - (sticky ? 1 : 0);
    if (difference == 0 && !sticky) return zero(false);  // x - x is +0 when rounding to nearest
    return round_to_extended(big.negative, lsb_exponent, difference, sticky);
}

Extended from_double_magnitude(double magnitude, bool negative)
{
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);  // [0.5, 1), exact
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    return {Extended::Kind::FINITE, negative, exponent - 1, mantissa};
}

// The value rounded to an integer multiple of 2^lsb_exponent (ties to even), as a count of
// those units; the caller scales it back. lsb_exponent is at least 2 above the mantissa's own
// last bit, so the rounding bit is always inside it.
uint64_t round_to_units(const Extended& value, int64_t lsb_exponent)
{
    const int64_t shift = lsb_exponent - (int64_t{value.exponent} - 63);
    if (shift > 64) return 0;  // below half of the smallest unit
    const Wide bits = value.mantissa;
    const auto kept = static_cast<uint64_t>(shift >= 64 ? 0 : bits >> shift);
    const bool half = ((bits >> (shift - 1)) & 1) != 0;
    const bool below_half = (bits & low_bits(static_cast<int>(shift - 1))) != 0;
    return kept + ((half && (below_half || (kept & 1) != 0)) ? 1 : 0);
}

// Rounds to a binary type with `digits` mantissa bits whose smallest normal exponent (of the
// leading bit) is min_exponent, then scales with ldexp, exact by construction; ldexp also
// gives the infinity of a value past the largest finite one.
template <typename Real> Real to_binary(const Extended& value, int digits, int min_exponent)
{
    using Kind = Extended::Kind;
    switch (value.kind) {
    case Kind::ZERO:
        return value.negative ? -Real(0) : Real(0);
    case Kind::INFINITE:
        return value.negative ? -std::numeric_limits<Real>::infinity()
                              : std::numeric_limits<Real>::infinity();
    case Kind::NOT_A_NUMBER:
        return std::numeric_limits<Real>::quiet_NaN();
    case Kind::FINITE:
        break;
    }
    const int64_t lsb_exponent =
        std::max<int64_t>(int64_t{value.exponent} - (digits - 1), min_exponent - (digits - 1));
    const uint64_t units = round_to_units(value, lsb_exponent);
    const Real magnitude =
        std::ldexp(static_cast<Real>(units),
                   static_cast<int>(std::clamp<int64_t>(lsb_exponent, -100000, 100000)));
    return value.negative ? -magnitude : magnitude;
}

}  // namespace

Extended extended_from_double(double value)
{
    if (std::isnan(value)) return NOT_A_NUMBER;
    const bool negative = std::signbit(value);
    if (value == 0) return zero(negative);
    if (std::isinf(value)) return infinity(negative);
    return from_double_magnitude(std::fabs(value), negative);
}

Extended extended_from_float(float value) { return extended_from_double(value); }

Extended extended_from_int(int64_t value)
{
    if (value == 0) return zero(false);
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    const int leading = std::countl_zero(magnitude);
    return {Extended::Kind::FINITE, negative, 63 - leading, magnitude << leading};
}

Extended extended_from_long_double(long double value)
{
    if (std::isnan(value)) return NOT_A_NUMBER;
    const bool negative = std::signbit(value);
    if (value == 0) return zero(negative);
    if (std::isinf(value)) return infinity(negative);
    int exponent = 0;
    const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
    // [2^63, 2^64): the whole part is the mantissa, what is left (only where long double has
    // more than 64 bits) decides the rounding.
    auto mantissa = static_cast<uint64_t>(scaled);
    const long double rest = scaled - static_cast<long double>(mantissa);
    if (rest > 0.5L || (rest == 0.5L && (mantissa & 1) != 0)) {
        ++mantissa;
        if (mantissa == 0) {
            mantissa = uint64_t{1} << 63;
            ++exponent;
        }
    }
    return {Extended::Kind::FINITE, negative, exponent - 1, mantissa};
}

float extended_to_float(const Extended& value) { return to_binary<float>(value, 24, -126); }

double extended_to_double(const Extended& value) { return to_binary<double>(value, 53, -1022); }

long double extended_to_long_double(const Extended& value)
{
    using Kind = Extended::Kind;
    switch (value.kind) {
    case Kind::ZERO:
        return value.negative ? -0.0L : 0.0L;
    case Kind::INFINITE:
        return value.negative ? -std::numeric_limits<long double>::infinity()
                              : std::numeric_limits<long double>::infinity();
    case Kind::NOT_A_NUMBER:
        return std::numeric_limits<long double>::quiet_NaN();
    case Kind::FINITE:
        break;
    }
    const long double magnitude = std::ldexp(static_cast<long double>(value.mantissa),
                                             static_cast<int>(int64_t{value.exponent} - 63));
    return value.negative ? -magnitude : magnitude;
}

Extended operator+(const Extended& a, const Extended& b) { return add(a, b); }

Extended operator-(const Extended& a)
{
    if (a.kind == Extended::Kind::NOT_A_NUMBER) return a;
    Extended negated = a;
    negated.negative = !a.negative;
    return negated;
}

Extended operator-(const Extended& a, const Extended& b) { return add(a, -b); }

Extended operator*(const Extended& a, const Extended& b)
{
    using Kind = Extended::Kind;
    const bool negative = a.negative != b.negative;
    if (a.kind == Kind::NOT_A_NUMBER || b.kind == Kind::NOT_A_NUMBER) return NOT_A_NUMBER;
    if (a.kind == Kind::INFINITE || b.kind == Kind::INFINITE) {
        if (a.kind == Kind::ZERO || b.kind == Kind::ZERO) return NOT_A_NUMBER;
        return infinity(negative);
    }
    if (a.kind == Kind::ZERO || b.kind == Kind::ZERO) return zero(negative);
    const Wide product = Wide{a.mantissa} * b.mantissa;  // exact: 127 or 128 bits
    return round_to_extended(negative, int64_t{a.exponent} + b.exponent - 126, product, false);
}

Extended operator/(const Extended& a, const Extended& b)
{
    using Kind = Extended::Kind;
    const bool negative = a.negative != b.negative;
    if (a.kind == Kind::NOT_A_NUMBER || b.kind == Kind::NOT_A_NUMBER) return NOT_A_NUMBER;
    if (a.kind == Kind::INFINITE)
        return b.kind == Kind::INFINITE ? NOT_A_NUMBER : infinity(negative);
    if (b.kind == Kind::INFINITE) return zero(negative);
    if (b.kind == Kind::ZERO) return a.kind == Kind::ZERO ? NOT_A_NUMBER : infinity(negative);
    if (a.kind == Kind::ZERO) return zero(negative);
    // 64 or 65 quotient bits from the first division, two more from the remainder, and the
    // last remainder as the sticky bit.
    const Wide numerator = Wide{a.mantissa} << 64;
    const Wide quotient = numerator / b.mantissa;
    const Wide remainder = numerator % b.mantissa;
    const Wide more = (remainder << 2) / b.mantissa;
    const bool sticky = (remainder << 2) % b.mantissa != 0;
    return round_to_extended(negative, int64_t{a.exponent} - b.exponent - 66,
                             (quotient << 2) | more, sticky);
}

bool operator==(const Extended& a, const Extended& b)
{
    using Kind = Extended::Kind;
    if (a.kind == Kind::NOT_A_NUMBER || b.kind == Kind::NOT_A_NUMBER) return false;
    if (a.kind == Kind::ZERO && b.kind == Kind::ZERO) return true;
    return a.kind == b.kind && a.negative == b.negative &&
           (a.kind != Kind::FINITE || (a.exponent == b.exponent && a.mantissa == b.mantissa));
}

bool operator<(const Extended& a, const Extended& b)
{
    using Kind = Extended::Kind;
    if (a.kind == Kind::NOT_A_NUMBER || b.kind == Kind::NOT_A_NUMBER) return false;
    if (a == b) return false;
    // Order the magnitudes; a zero is below every finite value and the infinity above.
    const auto rank = [](const Extended& value) {
        return value.kind == Kind::ZERO ? 0 : value.kind == Kind::FINITE ? 1 : 2;
    };
    const bool a_negative = a.negative && a.kind != Kind::ZERO;
    const bool b_negative = b.negative && b.kind != Kind::ZERO;
    if (a_negative != b_negative) return a_negative;
    bool below = false;  // |a| < |b|
    if (rank(a) != rank(b))
        below = rank(a) < rank(b);
    else
        below = magnitude_below(a, b);
    return a_negative ? !below : below;
}

bool extended_is_integer(const Extended& value)
{
    using Kind = Extended::Kind;
    if (value.kind == Kind::NOT_A_NUMBER) return false;
    if (value.kind != Kind::FINITE) return true;  // floor(x) == x holds for 0 and infinities
    if (value.exponent >= 63) return true;
    if (value.exponent < 0) return false;
    return (value.mantissa & ((uint64_t{1} << (63 - value.exponent)) - 1)) == 0;
}

Extended extended_pow(const Extended& base, const Extended& exponent)
{
    using Kind = Extended::Kind;
    const bool small_whole = base.kind == Kind::FINITE && exponent.kind != Kind::NOT_A_NUMBER &&
                             extended_is_integer(exponent) && extended_from_int(-4) < exponent &&
                             exponent < extended_from_int(4);
    if (!small_whole) {
        return extended_from_long_double(
            std::pow(extended_to_long_double(base), extended_to_long_double(exponent)));
    }
    int64_t n = exponent.kind == Kind::ZERO
                    ? 0
                    : static_cast<int64_t>(exponent.mantissa >> (63 - exponent.exponent));
    const Extended one = extended_from_int(1);
    Extended x = base;
    if (exponent.negative && n != 0) x = one / x;
    // Squaring keeps the sign of x where an odd power needs it and drops it for an even one.
    if ((n & 1) == 0) x.negative = false;
    Extended result = one;
    while (n != 0) {
        if ((n & 1) != 0) {
            Extended magnitude = result;
            magnitude.negative = false;
            result = magnitude * x;
        }
        n >>= 1;
        Extended magnitude = x;
        magnitude.negative = false;
        x = magnitude * x;
    }
    return result;
}

namespace {

// pi/2 in three parts of 40 bits each (the last one rounded), so that k times each of the
// first two is exact for |k| <= 2^24 and the argument reduction loses nothing below
// REDUCTION_LIMIT.
struct HalfPiParts {
    Extended first, second, third;
};

HalfPiParts half_pi_parts()
{
    // pi/2 = 0x1.921fb54442d18469898cc51701b839a2p0; each part is 40 bits of it, scaled.
    constexpr uint64_t BITS_1 = 0xC90FDAA221;  // bits 1 to 40 (pi/2 = 0.BITS x 2^1)
    constexpr uint64_t BITS_2 = 0x68C234C4C6;  // bits 41 to 80
    constexpr uint64_t BITS_3 = 0x628B80DC1D;  // bits 81 to 120, rounded
    const auto part = [](uint64_t bits, int lsb_exponent) {
        return extended_from_int(static_cast<int64_t>(bits)) *
               extended_from_double(std::ldexp(1.0, lsb_exponent));
    };
    return {part(BITS_1, 1 - 40), part(BITS_2, 1 - 80), part(BITS_3, 1 - 120)};
}

// sin r / r and cos r as their series in r^2, nested from the last term outwards: each step
// is 1 - r^2 / ((n)(n + 1)) x (the rest). Eleven steps reach r^22/22!, far below 2^-64 for
// |r| <= pi/4.
Extended sine_over_r(const Extended& r_squared)
{
    const Extended one = extended_from_int(1);
    Extended sum = one;
    for (int n = 22; n >= 2; n -= 2)
        sum = one - r_squared * sum / extended_from_int(int64_t{n} * (n + 1));
    return sum;
}

Extended cosine(const Extended& r_squared)
{
    const Extended one = extended_from_int(1);
    Extended sum = one;
    for (int n = 21; n >= 1; n -= 2)
        sum = one - r_squared * sum / extended_from_int(int64_t{n} * (n + 1));
    return sum;
}

constexpr double REDUCTION_LIMIT = 8388608.0 * 1.5707963267948966;  // 2^23 x pi/2

// quadrant 0 to 3 and the remainder r = x - k pi/2, |r| <= about pi/4.
float sine_or_cosine(float x, bool cosine_wanted)
{
    if (x == 0) return cosine_wanted ? 1.0f : x;
    const double k_estimate = std::nearbyint(static_cast<double>(x) * 0.63661977236758134);
    const auto k = static_cast<int64_t>(k_estimate);
    static const HalfPiParts parts = half_pi_parts();
    const Extended k_extended = extended_from_int(k);
    const Extended r = extended_from_float(x) - k_extended * parts.first -
                       k_extended * parts.second - k_extended * parts.third;
    const Extended r_squared = r * r;
    const int quadrant = static_cast<int>(((k % 4) + 4) % 4) + (cosine_wanted ? 1 : 0);
    Extended value = quadrant % 2 == 0 ? r * sine_over_r(r_squared) : cosine(r_squared);
    if (quadrant % 4 >= 2) value = -value;
    return extended_to_float(value);
}

}  // namespace

float single_sin(float x)
{
    if (!(std::fabs(static_cast<double>(x)) <= REDUCTION_LIMIT))
        return static_cast<float>(std::sin(static_cast<double>(x)));
    return sine_or_cosine(x, false);
}

float single_cos(float x)
{
    if (!(std::fabs(static_cast<double>(x)) <= REDUCTION_LIMIT))
        return static_cast<float>(std::cos(static_cast<double>(x)));
    return sine_or_cosine(x, true);
}
