// The units every entity packet of the server uses: fixed-point coordinates,
// angle bytes, protocol velocities and the chunk of a position.
#pragma once

#include <cstdint>

#include "orvane/types/position.hpp"

namespace orvane::server::entities {

// floor(v * 32) as i32, saturating at the i32 range; NaN gives 0.
std::int32_t fixed_point(double v);

// floor(degrees * 256 / 360) reduced modulo 256; NaN and infinities give 0.
std::uint8_t angle_byte(float degrees);

// Blocks per tick times 8000, clamped to the i16 range; NaN gives 0.
std::int16_t velocity_to_proto(double v);

// floor(v) as i32, saturating; NaN gives 0.
std::int32_t floor_to_i32(double v);

// (floor(x) >> 4, floor(z) >> 4), each floor saturated to i32.
types::ChunkPos chunk_of(double x, double z);
inline types::ChunkPos chunk_of(const types::Location& location) {
    return chunk_of(location.x, location.z);
}

}  // namespace orvane::server::entities
