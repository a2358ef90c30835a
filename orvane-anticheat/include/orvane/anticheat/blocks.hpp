// Block facts the movement and block checks need (solid, full cube,
// placeable against, climbable, collision heights per protocol) and the
// anticheat's world views: an empty one and ones over the world model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "orvane/types/position.hpp"
#include "orvane/world/block_lookup.hpp"

namespace orvane::world {
// Declarations are enough here, because the views below hold these types only through pointers and
// references.
class World;
class WorldManager;
}  // namespace orvane::world

namespace orvane::anticheat {

using world::BlockLookup;

// A state packs the id above four bits of metadata: 53 is 3 * 16 + 5, so the id is 3 and
// block_meta gives 5.
constexpr std::uint16_t block_id(std::uint16_t state) {
    return state >> 4;
}
constexpr std::uint8_t block_meta(std::uint16_t state) {
    return state & 15;
}

bool is_stair_id(std::uint16_t id);
bool is_full_cube(const BlockLookup& lookup, std::uint16_t state);
// Rays follow is_full_cube exactly, so a change to that rule also changes what blocks a ray.
inline bool is_occluding_for_raycast(const BlockLookup& lookup, std::uint16_t state) {
    return is_full_cube(lookup, state);
}
bool is_placeable_against(const BlockLookup& lookup, std::uint16_t state);
bool is_climbable_state_at(const BlockLookup& lookup, std::string_view world,
                           const types::BlockPos& pos, std::uint16_t state, std::int32_t protocol);
bool is_climbable_at(const BlockLookup& lookup, std::string_view world, const types::BlockPos& pos,
                     std::int32_t protocol);
// No value is not the same as a height of 0.0, so test the optional itself before using the
// number.
std::optional<double> block_collision_top_y_for_protocol(std::uint16_t state,
                                                         std::int32_t protocol);
// Fixed to protocol 47. Code that judges a client on another protocol must call the form above
// with that protocol, or it gets heights for the wrong client.
inline std::optional<double> block_collision_top_y(std::uint16_t state) {
    return block_collision_top_y_for_protocol(state, 47);
}
// Each half can be empty on its own, so having one height says nothing about the other.
std::pair<std::optional<double>, std::optional<double>> block_collision_heights_for_protocol(
    std::uint16_t state, std::int32_t protocol);

// Air everywhere, nothing loaded.
class EmptyBlockLookup final : public BlockLookup {
public:
    // State 0 splits into id 0 and metadata 0, which is air.
    std::uint16_t get_block(std::string_view, const types::BlockPos&) const override { return 0; }
    // Answering false lets a caller tell this air from air that was really read out of a loaded
    // chunk.
    bool is_chunk_loaded(std::string_view, const types::BlockPos&) const override { return false; }
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;
};

// Over one world; the world name argument is ignored.
class WorldBlockLookup final : public BlockLookup {
public:
    // Takes a share in the world, so the world stays alive at least as long as this view, even if
    // its other owners let go.
    explicit WorldBlockLookup(std::shared_ptr<world::World> w) : world_(std::move(w)) {}
    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;

private:
    std::shared_ptr<world::World> world_;
};

// Over the world manager's worlds, by name; a missing world reads as air, not loaded.
class WorldManagerLookup final : public BlockLookup {
public:
    // Shares ownership of the manager and sees it as const, so this view keeps it alive but can
    // call only its const methods.
    explicit WorldManagerLookup(std::shared_ptr<const world::WorldManager> worlds)
        : worlds_(std::move(worlds)) {}
    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;

private:
    std::shared_ptr<const world::WorldManager> worlds_;
};

// Over a plain map the caller owns (no lock).
class WorldMapLookup final : public BlockLookup {
public:
    using Map = std::map<std::string, std::shared_ptr<world::World>, std::less<>>;
    // Keeps a reference and copies nothing: the map must outlive this view, so never pass a
    // temporary. Worlds added to or removed from the map later show up here, and with no lock the
    // caller must keep other threads from changing the map during a call.
    explicit WorldMapLookup(const Map& worlds) : worlds_(worlds) {}
    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;

private:
    // The pointer is borrowed and carries no ownership, so it is good only while something, such
    // as the map's entry, still holds the world. The map's std::less<> allows a search by
    // string_view without building a std::string.
    const world::World* find(std::string_view name) const;
    const Map& worlds_;
};

}  // namespace orvane::anticheat
