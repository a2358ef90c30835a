// The anticheat's world lookups over the server's world manager.
#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/anticheat_bridge/held_world.hpp"

#include <algorithm>

#include "orvane/types/position.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::anticheat_bridge {
namespace {

// Answers the anticheat's questions about blocks and loaded chunks through small helpers that take
// a world pointer and read a null one as air with no chunk loaded. WorldManagerBlockLookup finds
// the world by name on each call; SingleWorldBlockLookup is built around one world, and its own_
// methods use that pointer without comparing names. HeldWorld keeps the last world found and asks
// the manager again only when the manager, its version or the name differs. A block that is not
// loaded also reads as 0, so a caller that must tell it from air needs the chunk state too.
std::uint16_t block_of(const world::World* w, const types::BlockPos& pos) {
    if (!w) return 0;
    return w->get_block_if_loaded(pos).value_or(0);
}

// The shift rounds down for negative blocks as well: x = -1 gives chunk -1 and x = -17 gives chunk
// -2, where a division by 16 would put -1 into chunk 0.
bool chunk_loaded(const world::World* w, const types::BlockPos& pos) {
    return w && w->is_chunk_loaded_or_empty(pos.x >> 4, pos.z >> 4);
}

// Gives no result to the caller: without a world, a box that does not fit leaves the buffer as it
// was.
void sample(const world::World* w, std::int32_t min_x, std::int32_t min_y, std::int32_t min_z,
            std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
            std::size_t out_len) {
    if (w) {
        w->sample_block_box(min_x, min_y, min_z, sx, sy, sz, out, out_len);
        return;
    }
    // No such world: air, when the box fits the buffer.
    std::size_t xy = 0, total = 0;
    // Each product is checked, since a wrapped total could pass the length test: with a 64-bit
    // size_t, sides of 2^32, 2^32 and 1 would wrap to 0.
    if (__builtin_mul_overflow(sx, sy, &xy) || __builtin_mul_overflow(xy, sz, &total)) return;
    if (total > out_len || out == nullptr) return;
    std::fill_n(out, total, std::uint16_t{0});
}

bool sample_and_chunks(const world::World* w, std::string_view world, std::int32_t min_x,
                       std::int32_t min_y, std::int32_t min_z, std::size_t sx, std::size_t sy,
                       std::size_t sz, std::uint16_t* out, std::size_t out_len, bool* loaded,
                       std::size_t loaded_len) {
    if (w)
        return w->sample_box_and_chunks(world, min_x, min_y, min_z, sx, sy, sz, out, out_len,
                                        loaded, loaded_len);
    // The blocks are written before the flags are checked, so after a false result the buffer may
    // already hold air while the flags are untouched.
    sample(w, min_x, min_y, min_z, sx, sy, sz, out, out_len);
    const auto cols = world::BoxColumns::of(min_x, min_z, sx, sz);
    if (loaded_len < cols.count()) return false;
    std::fill_n(loaded, cols.count(), false);
    return true;
}

}  // namespace

std::uint16_t WorldManagerBlockLookup::get_block(std::string_view world,
                                                 const types::BlockPos& pos) const {
    // The pointer that owns the world is a temporary that lives to the end of the whole
    // expression, so the world stays alive while block_of reads it. Keeping the raw pointer past
    // this statement would lose that hold.
    return block_of((worlds_ ? worlds_->get_world(world) : nullptr).get(), pos);
}

bool WorldManagerBlockLookup::is_chunk_loaded(std::string_view world,
                                              const types::BlockPos& pos) const {
    return chunk_loaded((worlds_ ? worlds_->get_world(world) : nullptr).get(), pos);
}

void WorldManagerBlockLookup::sample_box(std::string_view world, std::int32_t min_x,
                                         std::int32_t min_y, std::int32_t min_z, std::size_t sx,
                                         std::size_t sy, std::size_t sz, std::uint16_t* out,
                                         std::size_t out_len) const {
    sample((worlds_ ? worlds_->get_world(world) : nullptr).get(), min_x, min_y, min_z, sx, sy, sz,
           out, out_len);
}

// Looks the world up once and owns it through held_, which keeps world_ valid. The lookup reads
// name_ because world_name has been moved from by then, so name_ and worlds_ must be declared
// before held_, and held_ before world_.
SingleWorldBlockLookup::SingleWorldBlockLookup(std::string world_name,
                                               const world::WorldManager* worlds)
    : name_(std::move(world_name)),
      worlds_(worlds),
      held_(worlds_ ? worlds_->get_world(name_) : nullptr),
      world_(held_.get()) {}

// Borrows the caller's world without filling held_: the caller must keep it alive for as long as
// this object uses it.
SingleWorldBlockLookup::SingleWorldBlockLookup(std::string world_name,
                                               const world::WorldManager* worlds,
                                               world::World* world)
    : name_(std::move(world_name)), worlds_(worlds), world_(world) {}

// The result is borrowed from world_ and may dangle once a later call replaces it. A null manager
// gives null and leaves the held world in place.
world::World* HeldWorld::resolve(const world::WorldManager* worlds, const std::string& name) {
    if (!worlds) return nullptr;
    // Read before the lookup: a change after it moves the version on again.
    const std::uint64_t version = worlds->version();
    // If version 7 is read and the worlds move on to 8 before the lookup, 7 is stored beside the
    // newer world. The next call then sees 8 and looks up once more, rather than keeping a stale
    // world.
    if (worlds == worlds_ && version == version_ && name == name_) return world_.get();
    world_ = worlds->get_world(name);
    worlds_ = worlds;
    version_ = version;
    name_ = name;
    return world_.get();
}

std::uint16_t SingleWorldBlockLookup::get_block(std::string_view world,
                                                const types::BlockPos& pos) const {
    return with_world(world, [&](const world::World* w) { return block_of(w, pos); });
}

bool SingleWorldBlockLookup::is_chunk_loaded(std::string_view world,
                                             const types::BlockPos& pos) const {
    return with_world(world, [&](const world::World* w) { return chunk_loaded(w, pos); });
}

void SingleWorldBlockLookup::sample_box(std::string_view world, std::int32_t min_x,
                                        std::int32_t min_y, std::int32_t min_z, std::size_t sx,
                                        std::size_t sy, std::size_t sz, std::uint16_t* out,
                                        std::size_t out_len) const {
    with_world(world, [&](const world::World* w) {
        sample(w, min_x, min_y, min_z, sx, sy, sz, out, out_len);
    });
}

// A name other than this object's own gets the default stamp, even when the manager knows that
// world.
world::BlocksStamp SingleWorldBlockLookup::blocks_stamp(std::string_view world) const {
    if (world != name_) return {};
    return own_blocks_stamp();
}

bool SingleWorldBlockLookup::sample_box_and_chunks(std::string_view world, std::int32_t min_x,
                                                   std::int32_t min_y, std::int32_t min_z,
                                                   std::size_t sx, std::size_t sy, std::size_t sz,
                                                   std::uint16_t* out, std::size_t out_len,
                                                   bool* loaded, std::size_t loaded_len) const {
    return with_world(world, [&](const world::World* w) {
        return sample_and_chunks(w, world, min_x, min_y, min_z, sx, sy, sz, out, out_len, loaded,
                                 loaded_len);
    });
}

bool SingleWorldBlockLookup::own_chunk_loaded(const types::BlockPos& pos) const {
    return chunk_loaded(world_, pos);
}

bool SingleWorldBlockLookup::own_sample_box_and_chunks(std::int32_t min_x, std::int32_t min_y,
                                                       std::int32_t min_z, std::size_t sx,
                                                       std::size_t sy, std::size_t sz,
                                                       std::uint16_t* out, std::size_t out_len,
                                                       bool* loaded, std::size_t loaded_len) const {
    return sample_and_chunks(world_, name_, min_x, min_y, min_z, sx, sy, sz, out, out_len, loaded,
                             loaded_len);
}

world::BlocksStamp SingleWorldBlockLookup::own_blocks_stamp() const {
    // Without a world the stamp is the same default one that a foreign name gets.
    if (!world_) return {};
    return world_->blocks_stamp(name_);
}

}  // namespace orvane::server::anticheat_bridge
