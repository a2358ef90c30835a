// The main lobby world "dz_lobby", the list of built-in map slugs, and the
// statistics of a finished world folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "orvane/world/anvil.hpp"

namespace orvane::world {
class World;
}

namespace orvane::world::map_builder {

// One pad of the hub's jump course.
struct ParkourPad {
    std::int32_t x = 0, y = 0, z = 0;
    std::int32_t size_x = 0, size_z = 0;
    std::uint16_t block = 0;
    std::uint8_t meta = 0;
    // Open columns between the two pads, as a horizontal distance.
    double horizontal_edge_gap(const ParkourPad& other) const;
};
std::span<const ParkourPad> parkour_course();

// "dz_lobby" in memory, drawn and relit.
std::shared_ptr<World> build_dz_lobby_in_memory();
void populate_dz_lobby(World& world);
void build_waiting_lobby(World& world, std::int32_t cx, std::int32_t y, std::int32_t cz,
                         std::int32_t half, std::uint8_t colour);

std::vector<std::string> original_arena_slugs();
AnvilResult<void> clear_region_dir(const std::filesystem::path& dir);

struct WorldStats {
    std::size_t chunk_count = 0;
    std::set<std::uint16_t> block_kinds;
};
AnvilResult<WorldStats> inspect_world_stats(const std::filesystem::path& world_dir);

// Writes every loaded chunk of `world` into world_dir/region.
AnvilResult<std::size_t> save_world_to(World& world, const std::filesystem::path& world_dir);

}  // namespace orvane::world::map_builder
