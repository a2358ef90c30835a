// Plain decimal formatting of floating-point numbers.
#include "orvane/common/number_format.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace orvane::common {
namespace {

// Pins the text form of doubles and floats: plain decimal digits, never an exponent, and no more
// digits than reading the same value back needs. Tables fix the notable values, then random bit
// patterns are formatted and parsed back to compare the bits.
TEST(NumberFormat, Doubles) {
    struct Case {
        double in;
        const char* out;
    };
    // Negative zero keeps its sign while NaN loses it. Whole numbers carry no trailing `.0`.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.3333333333333333"},
        {20.0, "20"},
        {1e15, "1000000000000000"},
        {1e16, "10000000000000000"},
        {1e20, "100000000000000000000"},
        {1.5e21, "1500000000000000000000"},
        {123456789.125, "123456789.125"},
        {1e-7, "0.0000001"},
        {-1.5e-7, "-0.00000015"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_f64(c.in), c.out) << c.out;
    // The largest double is about 1.8e308, hence 309 integer digits and no point.
    EXPECT_EQ(format_f64(std::numeric_limits<double>::max()).size(), 309u);
    EXPECT_EQ(format_f64(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(NumberFormat, Floats) {
    struct Case {
        float in;
        const char* out;
    };
    // Digits must come from the float itself: 0.1f widened to double would print as
    // 0.10000000149011612.
    const Case cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.1f, "0.1"},
        {3.4f, "3.4"},
        {-0.15f, "-0.15"},
        {1e10f, "10000000000"},
        {1e-5f, "0.00001"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_f32(c.in), c.out) << c.out;
}

TEST(NumberFormat, RoundTripsWithoutExponent) {
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 20000; ++i) {
        // Raw bits reach all magnitudes, subnormals included, which a uniform range of values
        // would hardly touch.
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // An exponent of all ones, about 1 pattern in 2048, is infinity or NaN and has no digits
        // to read back.
        if (!std::isfinite(d)) continue;
        const std::string s = format_f64(d);
        ASSERT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        double back = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(ec, std::errc{}) << s;
        ASSERT_EQ(p, s.data() + s.size()) << s;
        // Bits are compared because == would take -0 for 0.
        ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << s;
    }
    for (int i = 0; i < 20000; ++i) {
        auto bits = static_cast<std::uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        const std::string s = format_f32(f);
        ASSERT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        float back = 0;
        std::from_chars(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(std::memcmp(&back, &f, sizeof f), 0) << s;
    }
}

}  // namespace
}  // namespace orvane::common
