// Number rules every map tool shares: non-negative remainders, the position
// hash, saturating float-to-block conversions and one-decimal rounding.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvane::world::original_maps {

using BlockState = std::uint16_t;

// The 64-bit value nearest to 180 / pi.
inline constexpr double kDegreesPerRadian = 57.295779513082320876798154814105;

// a mod n in 0..n-1 for n > 0, whatever the sign of a.
constexpr std::int32_t emod(std::int64_t a, std::int32_t n) {
    const std::int64_t r = a % n;
    return static_cast<std::int32_t>(r < 0 ? r + n : r);
}
constexpr bool divisible(std::int64_t a, std::int32_t n) {
    return a % n == 0;
}

// The map builders' position hash, on wrapping 32-bit arithmetic.
constexpr std::uint32_t position_hash(std::int32_t x, std::int32_t y, std::int32_t z,
                                      std::uint32_t seed) {
    std::uint32_t h = (static_cast<std::uint32_t>(x) * 374761393u) ^
                      (static_cast<std::uint32_t>(y) * 668265263u) ^
                      (static_cast<std::uint32_t>(z) * 2147483647u) ^ (seed * 1597334677u);
    h ^= h >> 13;
    h *= 1274126177u;
    h ^= h >> 16;
    return h;
}

// Truncation toward zero into the 32-bit range; NaN gives 0.
inline std::int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}
// Floor, then saturate.
inline std::int32_t floor_i32(double v) {
    return saturate_i32(std::floor(v));
}
// Round half away from zero, then saturate.
inline std::int32_t round_i32(double v) {
    return saturate_i32(std::round(v));
}
inline std::int32_t ceil_i32(double v) {
    return saturate_i32(std::ceil(v));
}
inline std::int32_t clamp_i64(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Ten times the value rounded half away from zero, divided by ten; -0 becomes 0.
inline double round_tenth(double v) {
    double r = std::round(v * 10.0) / 10.0;
    return r == 0.0 ? 0.0 : r;
}

}  // namespace orvane::world::original_maps
