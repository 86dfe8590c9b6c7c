// Extended against the x87 long double of this machine, which computes the same format in
// hardware: every operation, conversion and comparison must give the same bits. On a platform
// whose long double is another format the comparisons have nothing to compare with and skip.
#include "runtime/base/extended.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The x87 format has 64 mantissa bits. Where long double is a plain double it has 53, and as an
// IEEE quad 113.
bool long_double_is_x87() { return std::numeric_limits<long double>::digits == 64; }

// Same bits, or both NaN (whose payloads the hardware chooses).
bool same(long double a, long double b)
{
    // NaN compares unequal even to itself, so it is handled before the comparison.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 is true, so the sign bit has to be compared separately to tell the two zeros
    // apart.
    return a == b && std::signbit(a) == std::signbit(b);
}
bool same(double a, double b)
{
    // Widening to long double is exact, so no difference between two doubles is lost on the way.
    return same(static_cast<long double>(a), static_cast<long double>(b));
}
bool same(float a, float b)
{
    return same(static_cast<long double>(a), static_cast<long double>(b));
}

std::string hex(long double value)
{
    char text[64];
    // Hexadecimal output shows every mantissa bit. Decimal output at the default precision would
    // print two neighbouring values alike.
    std::snprintf(text, sizeof text, "%La", value);
    return text;
}

// The fixture's other tests pass their operands through these conversions, so an error here would
// look like a wrong operation there. The round trip test checks the pair on its own.
Extended ext(long double value) { return extended_from_long_double(value); }
long double ld(const Extended& value) { return extended_to_long_double(value); }

// Operands that reach the corners of the rounding: ties, carries out of the mantissa, long
// carries in a subtraction, every sign, zeros, infinities, NaN, and values near the float and
// double subnormal ranges.
std::vector<long double> edge_values()
{
    // The distance from 1 to the next larger value with 64 mantissa bits. Adding half of it to 1
    // is an exact tie, which rounds to the even mantissa, 1.
    const long double ulp_of_one = std::ldexp(1.0L, -63);
    // Some of these are ties or near ties of the narrower formats. The smallest float is 2^-149,
    // so 2^-150 is a tie and rounds to 0, while 0.75 * 2^-149 rounds up to 2^-149. 2^127 * (2 -
    // 2^-24) lies halfway between the largest float and 2^128 and rounds to infinity.
    std::vector<long double> values = {
        0.0L,
        -0.0L,
        1.0L,
        -1.0L,
        1.0L + ulp_of_one,
        2.0L - ulp_of_one,
        0.5L * ulp_of_one,
        1.5L * ulp_of_one,
        3.0L,
        0.1L,
        static_cast<long double>(0.017453293),
        static_cast<long double>(0.0041),
        static_cast<long double>(9.81),
        std::ldexp(1.0L, 64),
        std::ldexp(1.0L, -64),
        std::ldexp(0.75L, -126),
        std::ldexp(0.75L, -149),
        std::ldexp(1.0L, -150),
        std::ldexp(3.0L, -151),
        std::ldexp(1.0L, -1074),
        std::ldexp(1.5L, -1075),
        std::ldexp(1.0L, 127) * (2.0L - std::ldexp(1.0L, -24)),
        std::ldexp(1.0L, 1023) * (2.0L - std::ldexp(1.0L, -53)),
        std::numeric_limits<long double>::infinity(),
        -std::numeric_limits<long double>::infinity(),
        std::numeric_limits<long double>::quiet_NaN(),
    };
    // Taken before the loop, which appends to the same vector. With values.size() as the bound it
    // would negate its own additions without end.
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i)
        if (values[i] != 0) values.push_back(-values[i]);
    return values;
}

// Random finite values: every mantissa bit random, exponents within +-200, with a share of
// mantissas ending in long runs of ones or zeros (the carries).
std::vector<long double> random_values(size_t count, unsigned seed)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(seed);
    std::vector<long double> values;
    for (size_t i = 0; i < count; ++i) {
        // The top bit is set so that the mantissa is normalized, between 2^63 and 2^64 - 1.
        uint64_t mantissa = random() | (uint64_t{1} << 63);
        // A quarter of the values end in ones and another quarter in zeros, 0 to 39 bits long.
        // With a draw of 3 the mask is 7, so the last three bits are set here or cleared below.
        if (i % 4 == 1) mantissa |= (uint64_t{1} << (random() % 40)) - 1;
        if (i % 4 == 2) mantissa &= ~((uint64_t{1} << (random() % 40)) - 1);
        const int exponent = static_cast<int>(random() % 401) - 200;
        // A 64-bit mantissa converts exactly. Taking 63 off the exponent puts the value between
        // 2^exponent and 2^(exponent + 1).
        const long double value = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
        values.push_back(random() % 2 != 0 ? -value : value);
    }
    return values;
}

class ExtendedArithmetic : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running.
        if (!long_double_is_x87()) GTEST_SKIP() << "long double is not the x87 format here";
    }
};

TEST_F(ExtendedArithmetic, RoundTripsEveryLongDouble)
{
    for (const long double value : edge_values())
        EXPECT_TRUE(same(ld(ext(value)), value)) << hex(value);
    // ASSERT stops at the first failure, which keeps thousands of random values from flooding the
    // output. The few edge values use EXPECT and report each failure.
    for (const long double value : random_values(10000, 1))
        ASSERT_TRUE(same(ld(ext(value)), value)) << hex(value);
}

TEST_F(ExtendedArithmetic, OperationsRoundAsTheHardwareDoes)
{
    // Both functions of a row do the same operation, one in software and one in hardware. The
    // lambdas capture nothing, so they convert to plain function pointers.
    struct Operation {
        const char* name;
        Extended (*extended)(const Extended&, const Extended&);
        long double (*hardware)(long double, long double);
    };
    const Operation operations[] = {
        {"+", [](const Extended& a, const Extended& b) { return a + b; },
         [](long double a, long double b) { return a + b; }},
        {"-", [](const Extended& a, const Extended& b) { return a - b; },
         [](long double a, long double b) { return a - b; }},
        {"*", [](const Extended& a, const Extended& b) { return a * b; },
         [](long double a, long double b) { return a * b; }},
        {"/", [](const Extended& a, const Extended& b) { return a / b; },
         [](long double a, long double b) { return a / b; }},
    };
    const std::vector<long double> edges = edge_values();
    // Every second value is then replaced by its left neighbour times 1 + (i % 7) * 2^-60. At i =
    // 0 the pair is equal and the difference is exactly zero; at i = 2 the factor is 1 + 2^-59, so
    // only the last few bits differ.
    std::vector<long double> randoms = random_values(4000, 2);
    // Pairs of close values, for the cancellations of a subtraction.
    for (size_t i = 0; i + 1 < randoms.size(); i += 2)
        randoms[i + 1] = randoms[i] * (1.0L + std::ldexp(static_cast<long double>(i % 7), -60));
    for (const Operation& op : operations) {
        for (const long double a : edges)
            for (const long double b : edges)
                EXPECT_TRUE(same(ld(op.extended(ext(a), ext(b))), op.hardware(a, b)))
                    << hex(a) << " " << op.name << " " << hex(b);
        // The step is 1, not 2: even i gives the close pairs, odd i two unrelated values.
        for (size_t i = 0; i + 1 < randoms.size(); ++i) {
            const long double a = randoms[i], b = randoms[i + 1];
            ASSERT_TRUE(same(ld(op.extended(ext(a), ext(b))), op.hardware(a, b)))
                << hex(a) << " " << op.name << " " << hex(b);
        }
    }
}

TEST_F(ExtendedArithmetic, StoresRoundToFloatAndDoubleAsTheHardwareDoes)
{
    std::vector<long double> values = edge_values();
    for (const long double value : random_values(20000, 3))
        values.push_back(value);
    // Near the float and double subnormal ranges and their overflow.
    for (const long double value : random_values(2000, 4)) {
        // The random exponents run from -200 to 200, so each shift straddles a limit: -130 and
        // -1050 the subnormal ranges of float and double, 120 and 1015 their overflow at 2^128 and
        // 2^1024.
        values.push_back(std::ldexp(value, -130));
        values.push_back(std::ldexp(value, -1050));
        values.push_back(std::ldexp(value, 120));
        values.push_back(std::ldexp(value, 1015));
    }
    for (const long double value : values) {
        // The store has to round once, straight from 64 bits. 1 + 2^-24 + 2^-60 rounds up to 1 +
        // 2^-23 as a float, but by way of double it would first become 1 + 2^-24, a tie, and end
        // as 1.
        ASSERT_TRUE(same(extended_to_float(ext(value)), static_cast<float>(value))) << hex(value);
        ASSERT_TRUE(same(extended_to_double(ext(value)), static_cast<double>(value))) << hex(value);
    }
    for (const long double value : values) {
        // Every float and double fits the extended format exactly, so the way back must not round
        // at all. The values include the subnormals and infinities that the stores above produce.
        const auto single = static_cast<float>(value);
        const auto twice = static_cast<double>(value);
        ASSERT_TRUE(same(ld(extended_from_float(single)), static_cast<long double>(single)))
            << hex(value);
        ASSERT_TRUE(same(ld(extended_from_double(twice)), static_cast<long double>(twice)))
            << hex(value);
    }
}

TEST_F(ExtendedArithmetic, ComparesAsTheHardwareDoes)
{
    std::vector<long double> values = edge_values();
    for (const long double value : random_values(200, 5))
        values.push_back(value);
    for (const long double a : values) {
        // Each value also meets itself. For NaN all three comparisons must then be false, and the
        // two zeros must compare equal.
        for (const long double b : values) {
            EXPECT_EQ(ext(a) == ext(b), a == b) << hex(a) << " == " << hex(b);
            EXPECT_EQ(ext(a) < ext(b), a < b) << hex(a) << " < " << hex(b);
            EXPECT_EQ(ext(a) <= ext(b), a <= b) << hex(a) << " <= " << hex(b);
        }
        // By this definition infinities count as integers and NaN does not.
        EXPECT_EQ(extended_is_integer(ext(a)), std::floor(a) == a) << hex(a);
    }
}

TEST_F(ExtendedArithmetic, PowersOfWholeExponentsAreTheLibrarys)
{
    std::vector<long double> bases = random_values(3000, 6);
    for (const long double value : edge_values())
        bases.push_back(value);
    // The range includes exponent 0, for which pow gives 1 for every base, NaN included.
    for (int exponent = -7; exponent <= 7; ++exponent) {
        for (const long double base : bases) {
            const long double expected = std::pow(base, static_cast<long double>(exponent));
            ASSERT_TRUE(same(ld(extended_pow(ext(base), extended_from_int(exponent))), expected))
                << hex(base) << " ^ " << exponent;
        }
    }
    // Fractional exponents and whole ones beyond 7. The bases are positive, so the results are
    // real numbers.
    for (const long double exponent : {0.5L, -2.5L, 8.0L, 100.0L, 1e-3L}) {
        for (const long double base : {2.0L, 0.1L, 7.25L}) {
            EXPECT_TRUE(same(ld(extended_pow(ext(base), ext(exponent))), std::pow(base, exponent)))
                << hex(base) << " ^ " << hex(exponent);
        }
    }
}

// The script's own arithmetic, every step of every flight, computed both ways: the numbers
// that decide the pixels and the step counts.
TEST_F(ExtendedArithmetic, TheScriptsFlightsComputeTheSameNumbers)
{
    // The literals are doubles on purpose, without the L suffix. They carry the rounding of a
    // double, as extended_from_double receives it; 0.0041L would be another number and the two
    // sides would differ.
    const long double degree = 0.017453293, time_step = 0.0041, gravity = 9.81;
    const Extended degree_x = extended_from_double(0.017453293);
    const Extended time_step_x = extended_from_double(0.0041);
    const Extended gravity_x = extended_from_double(9.81);
    const Extended two = extended_from_int(2), five = extended_from_int(5);
    const auto cos_double = [](float a) { return static_cast<float>(std::cos(double{a})); };
    const auto sin_double = [](float a) { return static_cast<float>(std::sin(double{a})); };
    const float speed = 71;
    float angle = 5;
    int flights = 0;
    // Angles go from 5 to about 90 in steps of 5. They pass through radians and back, so they may
    // miss the whole number slightly, and 91 leaves room for that.
    while (angle < 91.0f) {
        const float radians = static_cast<float>(angle * degree);
        ASSERT_EQ(extended_to_float(extended_from_float(angle) * degree_x), radians) << angle;
        ASSERT_TRUE(same(single_cos(radians), cos_double(radians))) << radians;
        ASSERT_TRUE(same(single_sin(radians), sin_double(radians))) << radians;
        // The cast makes the product extended, so that it is rounded only once, on the store to
        // float.
        const float vx = static_cast<float>(static_cast<long double>(speed) * cos_double(radians));
        const float vy = static_cast<float>(static_cast<long double>(speed) * sin_double(radians));
        float t = 0, x = 0, y = 0;
        do {
            // Time is stored as a float after each step, so its rounding error builds up. Both
            // sides must round it alike or all later steps would differ.
            const float next_t = static_cast<float>(t + time_step);
            ASSERT_EQ(extended_to_float(extended_from_float(t) + time_step_x), next_t);
            t = next_t;
            x = static_cast<float>(static_cast<long double>(vx) * t);
            const long double square = std::pow(static_cast<long double>(t), 2.0L);
            // The square and the products stay extended until the store to y. The Extended
            // expression below keeps the same order, because another order could round
            // differently.
            y = static_cast<float>(static_cast<long double>(vy) * t - square * gravity / 2);
            const Extended t_x = extended_from_float(t);
            const Extended square_x = extended_pow(t_x, two);
            ASSERT_TRUE(same(ld(square_x), square)) << t;
            ASSERT_EQ(extended_to_float(extended_from_float(vx) * t_x), x) << t;
            ASSERT_EQ(extended_to_float(extended_from_float(vy) * t_x - square_x * gravity_x / two),
                      y)
                << t;
        } while (!(x > 650.0f) && !(y > 370.0f || y < 0.0f));
        // Starts from the rounded radians, not from angle, so the rounding of the conversion is
        // carried into the next flight.
        const float next_angle = static_cast<float>(radians / degree + 5);
        ASSERT_EQ(extended_to_float(extended_from_float(radians) / degree_x + five), next_angle);
        angle = next_angle;
        ++flights;
    }
    // 5, 10 and so on up to 90 makes 18 flights. A wrong angle could change this count.
    EXPECT_EQ(flights, 18);
}

// Sine and cosine rounded to float equal the C library's double functions rounded to float
// over a sweep of arguments up to the reduction limit, and at the points where an argument
// comes closest to a multiple of pi/2.
TEST(ExtendedSineCosine, EqualTheLibrarysDoubleFunctionsRoundedToFloat)
{
    // This test does not use the fixture: its reference is the double functions, which do not
    // depend on the format of long double.
    std::vector<float> arguments;
    std::mt19937 random(7);
    for (int i = 0; i < 40000; ++i) {
        arguments.push_back(std::uniform_real_distribution<float>(-4.0f, 4.0f)(random));
        arguments.push_back(std::uniform_real_distribution<float>(-1e7f, 1e7f)(random));
    }
    for (float x = 1.0f; x < 1.3e7f; x *= 1.01f) {  // near k pi/2, at every scale
        // The float nearest to a multiple of pi/2. There the sine or the cosine is close to zero,
        // so a small error in the argument reduction becomes a large relative one. x starts at 1,
        // which rounds to one multiple, so near is never zero.
        const float near =
            static_cast<float>(std::round(x / 1.5707963267948966) * 1.5707963267948966);
        arguments.push_back(near);
        arguments.push_back(std::nextafter(near, 0.0f));
        // Aiming at 2 * near gives the next float above, as near is positive; the line before
        // takes the one below.
        arguments.push_back(std::nextafter(near, 2 * near));
    }
    // The negative zero checks that the sine keeps its sign, 1e30 lies far beyond the sweep, and
    // infinity gives NaN, which same accepts when both sides have it.
    for (const float x : {0.0f, -0.0f, 1e-30f, -1e-30f, 1.5707964f, 3.1415927f, 1e30f,
                          std::numeric_limits<float>::infinity()}) {
        arguments.push_back(x);
    }
    int differing = 0;
    for (const float x : arguments) {
        const auto sin_double = static_cast<float>(std::sin(static_cast<double>(x)));
        const auto cos_double = static_cast<float>(std::cos(static_cast<double>(x)));
        if (!same(single_sin(x), sin_double) || !same(single_cos(x), cos_double)) {
            ++differing;
            ADD_FAILURE() << "x=" << hex(x) << " sin " << hex(single_sin(x)) << " vs "
                          << hex(sin_double) << ", cos " << hex(single_cos(x)) << " vs "
                          << hex(cos_double);
            // Gives up at the eleventh difference, since a systematic error would otherwise print
            // tens of thousands of lines.
            if (differing > 10) return;
        }
    }
}

}  // namespace
