// runtime/base/extended.h
// The script's arithmetic: numbers with a 64-bit mantissa, every operation rounded to nearest
// with ties to even, and rounded to single precision when stored, as an x87 FPU computes with
// its precision control at 64 bits. A type of its own rather than long double, because the
// pictures depend on every rounding and long double is that format only on x86: WebAssembly's
// is a 113-bit software type. Plain values, any thread.
// Limits: the exponent is a 32-bit integer, so values never overflow or become subnormal while
// they stay Extended, where an x87 register would at 2^16384 and 2^-16382; conversions to float
// and double round as those types do, subnormals and infinities included.
#pragma once

#include <cstdint>

struct Extended {
    enum class Kind : uint8_t { ZERO, FINITE, INFINITE, NOT_A_NUMBER };
    Kind kind = Kind::ZERO;
    bool negative = false;
    int32_t exponent = 0;   // FINITE: the value is mantissa x 2^(exponent - 63)
    uint64_t mantissa = 0;  // FINITE: bit 63 always set
};

Extended extended_from_float(float value);
Extended extended_from_double(double value);
Extended extended_from_int(int64_t value);
// Rounded to the 64-bit mantissa where long double holds more (WebAssembly).
Extended extended_from_long_double(long double value);

// Rounded to nearest, ties to even, into the type's own range (subnormals, infinities).
float extended_to_float(const Extended& value);
double extended_to_double(const Extended& value);
// Exact where long double has a 64-bit mantissa or more (x86, WebAssembly).
long double extended_to_long_double(const Extended& value);

Extended operator+(const Extended& a, const Extended& b);
Extended operator-(const Extended& a, const Extended& b);
Extended operator*(const Extended& a, const Extended& b);
Extended operator/(const Extended& a, const Extended& b);
Extended operator-(const Extended& a);
// IEEE comparisons: a NaN is unordered, +0 equals -0.
bool operator==(const Extended& a, const Extended& b);
bool operator<(const Extended& a, const Extended& b);
inline bool operator!=(const Extended& a, const Extended& b) { return !(a == b); }
inline bool operator>(const Extended& a, const Extended& b) { return b < a; }
inline bool operator<=(const Extended& a, const Extended& b) { return a < b || a == b; }
inline bool operator>=(const Extended& a, const Extended& b) { return b < a || a == b; }

bool extended_is_integer(const Extended& value);  // false for infinities and NaN

// base to the power exponent, as the x87 C library computes it: a whole exponent below 4 in
// magnitude by squaring and multiplying with a rounding after each step (the reciprocal
// first for a negative one), so 2 gives the correctly rounded square; any other exponent
// through the platform's long double pow, rounded to 64 bits (exact on x86, within the last
// bit elsewhere).
Extended extended_pow(const Extended& base, const Extended& exponent);

// Sine and cosine of a float argument, rounded to float. Up to |x| = 2^23 x pi/2 from a series
// evaluated at 64 bits, so every platform gives the same float, the one the x86 C library's
// double functions give once rounded to float (tests/unit/base/extended_test.cpp compares them
// over a sweep); beyond, the platform's double functions.
float single_sin(float x);
float single_cos(float x);
