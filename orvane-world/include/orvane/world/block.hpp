// What the server knows about 1.8 block ids: names, light opacity and
// emission, solidity, and two small helpers (beds, wool colours).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvane/world/block_lookup.hpp"

namespace orvane::world {

class World;

inline constexpr std::uint16_t kNamedBlockIds = 198;

namespace detail {
extern const std::array<std::uint8_t, 256> kOpacity;   // ids 0..255; above is 15
extern const std::array<std::uint8_t, 256> kEmission;  // ids 0..255; above is 0
}  // namespace detail

// "minecraft:<name>" for ids 0..197, a view into a constant table.
std::optional<std::string_view> block_name(std::uint16_t id);
// Trims Unicode white space, folds ASCII case, accepts one "minecraft:" prefix.
std::optional<std::uint16_t> block_id_by_name(std::string_view name);

inline std::uint8_t light_opacity(std::uint16_t id) {
    return id < 256 ? detail::kOpacity[id] : 15;
}
inline std::uint8_t light_emission(std::uint16_t id) {
    return id < 256 ? detail::kEmission[id] : 0;
}
inline bool is_solid(std::uint16_t id) {
    return block_id_is_solid(id);
}

// Wool metadata for a team colour name; 0 (white) when unknown.
std::uint8_t wool_meta_for_color(std::string_view name);

}  // namespace orvane::world
