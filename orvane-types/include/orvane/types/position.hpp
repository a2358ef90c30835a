// Block, chunk and entity positions: BlockPos, ChunkPos, Location and Direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace orvane::types {

// a + b clamped to the signed 32-bit range instead of wrapping.
constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

// A block face or facing, numbered as the protocol numbers block faces.
enum class Direction : std::uint8_t {
    Down = 0,
    Up = 1,
    North = 2,  // toward -z
    South = 3,  // toward +z
    West = 4,   // toward -x
    East = 5,   // toward +x
};

constexpr std::uint8_t to_u8(Direction d) {
    return static_cast<std::uint8_t>(d);
}
// None for a number above 5.
constexpr std::optional<Direction> direction_from_u8(std::uint8_t v) {
    if (v > 5) return std::nullopt;
    return static_cast<Direction>(v);
}
constexpr Direction opposite(Direction d) {
    switch (d) {
        case Direction::Down:
            return Direction::Up;
        case Direction::Up:
            return Direction::Down;
        case Direction::North:
            return Direction::South;
        case Direction::South:
            return Direction::North;
        case Direction::West:
            return Direction::East;
        case Direction::East:
            return Direction::West;
    }
    return d;
}

struct ChunkPos;

// Integer coordinates of one block.
struct BlockPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    friend constexpr bool operator==(const BlockPos&, const BlockPos&) = default;
    friend constexpr auto operator<=>(const BlockPos&, const BlockPos&) = default;

    // Adds to each coordinate with saturating arithmetic.
    constexpr BlockPos offset(std::int32_t dx, std::int32_t dy, std::int32_t dz) const {
        return {saturating_add(x, dx), saturating_add(y, dy), saturating_add(z, dz)};
    }
    // The neighbouring block on the given face (saturating at the range ends).
    constexpr BlockPos relative(Direction d) const {
        switch (d) {
            case Direction::Down:
                return offset(0, -1, 0);
            case Direction::Up:
                return offset(0, 1, 0);
            case Direction::North:
                return offset(0, 0, -1);
            case Direction::South:
                return offset(0, 0, 1);
            case Direction::West:
                return offset(-1, 0, 0);
            case Direction::East:
                return offset(1, 0, 0);
        }
        return *this;
    }

    // The chunk column holding this block (floor division by 16).
    constexpr ChunkPos chunk() const;
    // The block's place inside its chunk, 0 to 15.
    constexpr std::int32_t local_x() const { return x & 15; }
    constexpr std::int32_t local_z() const { return z & 15; }

    // "BlockPos { x: 1, y: 64, z: -3 }"
    std::string to_debug_string() const;
};

// Coordinates of one chunk column (16 x 16 blocks).
struct ChunkPos {
    std::int32_t x = 0;
    std::int32_t z = 0;

    friend constexpr bool operator==(const ChunkPos&, const ChunkPos&) = default;
    friend constexpr auto operator<=>(const ChunkPos&, const ChunkPos&) = default;

    // The chunk of block coordinates x, z: an arithmetic shift right by 4.
    static constexpr ChunkPos of_block(std::int32_t block_x, std::int32_t block_z) {
        return {block_x >> 4, block_z >> 4};
    }
    static constexpr ChunkPos of_block(const BlockPos& pos) { return of_block(pos.x, pos.z); }

    // "ChunkPos { x: 0, z: -1 }"
    std::string to_debug_string() const;
};

constexpr ChunkPos BlockPos::chunk() const {
    return ChunkPos::of_block(x, z);
}

// A position in a world with the direction of view and the client's on-ground flag.
struct Location {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float yaw = 0.0F;    // degrees
    float pitch = 0.0F;  // degrees
    bool on_ground = false;

    friend constexpr bool operator==(const Location&, const Location&) = default;
};

}  // namespace orvane::types

template <>
struct std::hash<orvane::types::BlockPos> {
    std::size_t operator()(const orvane::types::BlockPos& p) const noexcept {
        std::uint64_t h = static_cast<std::uint32_t>(p.x);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(p.y);
        h = h * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint32_t>(p.z);
        h ^= h >> 29;
        return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ULL);
    }
};

template <>
struct std::hash<orvane::types::ChunkPos> {
    std::size_t operator()(const orvane::types::ChunkPos& p) const noexcept {
        std::uint64_t h = (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32) |
                          static_cast<std::uint32_t>(p.z);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

// "{}" prints the debug text.
template <>
struct fmt::formatter<orvane::types::BlockPos> : fmt::formatter<std::string> {
    template <class FormatContext>
    auto format(const orvane::types::BlockPos& p, FormatContext& ctx) const {
        return fmt::formatter<std::string>::format(p.to_debug_string(), ctx);
    }
};
template <>
struct fmt::formatter<orvane::types::ChunkPos> : fmt::formatter<std::string> {
    template <class FormatContext>
    auto format(const orvane::types::ChunkPos& p, FormatContext& ctx) const {
        return fmt::formatter<std::string>::format(p.to_debug_string(), ctx);
    }
};
