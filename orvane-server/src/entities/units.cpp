// Entity-packet unit conversions.
#include "orvane/server/entities/units.hpp"

#include <cmath>
#include <limits>

namespace orvane::server::entities {

namespace {
std::int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (v <= lo) return std::numeric_limits<std::int32_t>::min();
    if (v >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}
}  // namespace

std::int32_t fixed_point(double v) {
    return saturate_i32(std::floor(v * 32.0));
}

std::uint8_t angle_byte(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    const float scaled = std::floor(degrees * 256.0F / 360.0F);
    if (!std::isfinite(scaled)) return 0;
    // A whole number: its low byte is the remainder fmod gives, at a fraction of its cost.
    if (std::abs(scaled) < 2147483648.0F)
        return static_cast<std::uint8_t>(static_cast<std::int64_t>(scaled) & 0xFF);
    float r = std::fmod(scaled, 256.0F);
    if (r < 0) r += 256.0F;
    if (r < 0) r = 0;
    if (r > 255.0F) r = 255.0F;
    return static_cast<std::uint8_t>(r);
}

std::int16_t velocity_to_proto(double v) {
    if (std::isnan(v)) return 0;
    double scaled = v * 8000.0;
    if (scaled < -32768.0) scaled = -32768.0;
    if (scaled > 32767.0) scaled = 32767.0;
    return static_cast<std::int16_t>(scaled);
}

std::int32_t floor_to_i32(double v) {
    return saturate_i32(std::floor(v));
}

types::ChunkPos chunk_of(double x, double z) {
    return {floor_to_i32(x) >> 4, floor_to_i32(z) >> 4};
}

}  // namespace orvane::server::entities
