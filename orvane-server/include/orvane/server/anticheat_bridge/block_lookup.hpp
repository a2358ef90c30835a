// The anticheat's view of the server's worlds: block states, chunk residency,
// solidity and block boxes, answered from the world manager without ever
// loading or generating a chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "orvane/world/block_lookup.hpp"
#include "orvane/world/manager.hpp"

namespace orvane::server::anticheat_bridge {

// Every question looks the named world up in the manager.
class WorldManagerBlockLookup final : public world::BlockLookup {
public:
    explicit WorldManagerBlockLookup(std::shared_ptr<const world::WorldManager> worlds)
        : worlds_(std::move(worlds)) {}

    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;

private:
    std::shared_ptr<const world::WorldManager> worlds_;
};

// One world resolved when the lookup is made; questions about another name
// go through the manager for that one call. Made for one packet's checks, it
// borrows the manager, which outlives it, instead of counting a reference on
// the one manager every connection thread shares.
class SingleWorldBlockLookup final : public world::BlockLookup {
public:
    SingleWorldBlockLookup(std::string world_name, const world::WorldManager* worlds);
    // `world`, the manager's world for the name or null, borrowed: it outlives the lookup.
    SingleWorldBlockLookup(std::string world_name, const world::WorldManager* worlds,
                           world::World* world);

    const std::string& world_name() const { return name_; }
    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;
    bool sample_box_and_chunks(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                               std::int32_t min_z, std::size_t size_x, std::size_t size_y,
                               std::size_t size_z, std::uint16_t* out, std::size_t out_len,
                               bool* loaded, std::size_t loaded_len) const override;
    // The own world's, the world as held at creation: none for another world's name.
    world::BlocksStamp blocks_stamp(std::string_view world) const override;

    // The answers above for the own world, for a caller that has matched its name already.
    bool own_chunk_loaded(const types::BlockPos& pos) const;
    bool own_sample_box_and_chunks(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
                                   std::size_t size_x, std::size_t size_y, std::size_t size_z,
                                   std::uint16_t* out, std::size_t out_len, bool* loaded,
                                   std::size_t loaded_len) const;
    world::BlocksStamp own_blocks_stamp() const;

private:
    // fn(world or null); the lookup's own world without touching its count.
    template <class Fn>
    auto with_world(std::string_view world, Fn&& fn) const {
        if (world == name_) return fn(world_);
        const auto other = worlds_ ? worlds_->get_world(world) : nullptr;
        return fn(other.get());
    }
    std::string name_;
    const world::WorldManager* worlds_;   // may be null
    std::shared_ptr<world::World> held_;  // unless borrowed
    world::World* world_;                 // as the manager held it at creation; may be null
};

}  // namespace orvane::server::anticheat_bridge
