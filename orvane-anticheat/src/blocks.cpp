// Block facts by 1.8 id and the world views over the world model.
#include "orvane/anticheat/blocks.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

using IdSet = std::array<bool, 4096>;

// Entries are single ids or {lo, hi} ranges.
struct Range {
    // Both ends are inclusive, so a single id is stored as lo equal to hi.
    std::uint16_t lo, hi;
    // Left implicit on purpose: the id lists mix bare numbers with braced pairs, and marking this
    // constructor explicit would stop the bare numbers from converting.
    constexpr Range(std::uint16_t one) : lo(one), hi(one) {}  // NOLINT: list shorthand
    constexpr Range(std::uint16_t a, std::uint16_t b) : lo(a), hi(b) {}
};

// Turns the list into a flag per id, so a later test is one array read. The sets are constexpr, so
// an id of 4096 or more in a list fails to compile instead of writing past the array. {53, 54}
// sets flags 53 and 54.
constexpr IdSet make_set(std::initializer_list<Range> ranges) {
    IdSet s{};
    for (const Range& r : ranges) {
        for (std::uint16_t i = r.lo; i <= r.hi; ++i) s[i] = true;
    }
    return s;
}

// Ids whose shape does not fill the cell whatever their meta. is_full_cube reads this after both
// solidity tests, so listing an id that is not solid has no effect. Ids 29 and 33 are left out
// because their shape depends on meta.
constexpr IdSet kNotFullCube =
    make_set({26,  34,  44,         {53, 54},   60,        {64, 65},   67,         71,
              81,  85,  88,         {92, 94},   96,        {101, 102}, {107, 109}, 111,
              113, 114, {116, 118}, 120,        122,       {126, 128}, 130,        {134, 136},
              139, 140, {144, 146}, {149, 151}, 154,       156,        160,        {163, 164},
              167, 171, 178,        180,        {182, 197}});

// Ids a block can be placed against although the lookup does not call them solid.
// is_placeable_against reads this last, so an entry matters only when is_solid said no.
constexpr IdSet kPlaceableNonSolid =
    make_set({6,   {27, 28},   {30, 32},   {37, 40},   50,       55,  59,
              63,  66,         {68, 70},   72,         {75, 78}, 83,  {104, 106},
              115, {131, 132}, {141, 143}, {147, 148}, 157,      171, {175, 177}});

constexpr IdSet kStairs = make_set({53, 67, 108, 109, 114, 128, 134, 135, 136, 156, 163, 164, 180});

// Takes a bare id, unlike BlockLookup::is_solid, which takes a full state with its meta. Mixing
// the two up compiles silently, since both are 16-bit.
bool default_solid(std::uint16_t id) {
    return world::block_id_is_solid(id);
}

// Writes zeros for the box but no further than out_len: a 16 by 16 by 16 box with out_len 1000
// fills 1000 cells. If the product of the sides overflows, total becomes the largest size, so the
// whole buffer is filled rather than a small wrapped count.
void fill_air(std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
              std::size_t out_len) {
    std::size_t xy = 0, total = 0;
    if (__builtin_mul_overflow(sx, sy, &xy) || __builtin_mul_overflow(xy, sz, &total))
        total = static_cast<std::size_t>(-1);
    if (out == nullptr) return;
    std::fill_n(out, std::min(total, out_len), std::uint16_t{0});
}

// A null world and an empty result from the world both read as 0, the same as air. A caller that
// must tell real air from an unloaded chunk has to ask world_loaded as well.
std::uint16_t world_block(const world::World* w, const types::BlockPos& pos) {
    return w ? w->get_block_if_loaded(pos).value_or(0) : 0;
}

bool world_loaded(const world::World* w, const types::BlockPos& pos) {
    // The shift rounds toward minus infinity, so x = -1 lands in chunk -1, where a division by 16
    // would give chunk 0. Height plays no part.
    return w && w->is_chunk_loaded_or_empty(pos.x >> 4, pos.z >> 4);
}

void world_sample(const world::World* w, std::int32_t x, std::int32_t y, std::int32_t z,
                  std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
                  std::size_t out_len) {
    // Without a world the buffer is still filled, with air, so the caller does not read stale
    // cells.
    if (w)
        w->sample_block_box(x, y, z, sx, sy, sz, out, out_len);
    else
        fill_air(sx, sy, sz, out, out_len);
}

}  // namespace

// The bound check is needed because the argument can be any 16-bit number while the table ends at
// 4095.
bool is_stair_id(std::uint16_t id) {
    return id < 4096 && kStairs[id];
}

// The lookup and the built-in id table must both call the block solid, so a lookup can take
// solidity away here but not add it. The table read has no bound check of its own, so block_id
// must stay below 4096.
bool is_full_cube(const BlockLookup& lookup, std::uint16_t state) {
    const std::uint16_t id = block_id(state);
    if (!lookup.is_solid(state) || !default_solid(id)) return false;
    if (kNotFullCube[id]) return false;
    // Meta bit 8 marks an extended piston, whose base no longer fills the cell. A retracted one
    // passes as a full cube.
    if ((id == 29 || id == 33) && (block_meta(state) & 8)) return false;
    return true;
}

bool is_placeable_against(const BlockLookup& lookup, std::uint16_t state) {
    const std::uint16_t id = block_id(state);
    // Air, the liquids 8 to 11 and fire are refused before the lookup is asked, so they stay
    // refused even if it calls them solid.
    if (id == 0 || (id >= 8 && id <= 11) || id == 51) return false;
    if (lookup.is_solid(state)) return true;
    return kPlaceableNonSolid[id];
}

// Takes the state apart from the position so that a caller who has already read the block does not
// read it again. The world is read here only for the block below a trapdoor.
bool is_climbable_state_at(const BlockLookup& lookup, std::string_view world,
                           const types::BlockPos& pos, std::uint16_t state, std::int32_t protocol) {
    const std::uint16_t id = block_id(state);
    if (id == 65 || id == 106) return true;
    // From 1.9 an open trapdoor (bit 4) continues a ladder standing directly under it. At y = 10
    // with meta 4 it needs id 65 at y = 9; a vine there does not count, and facings are not
    // compared.
    if (protocol >= v1_9 && (id == 96 || id == 167) && (block_meta(state) & 4)) {
        return block_id(lookup.get_block(world, pos.offset(0, -1, 0))) == 65;
    }
    return false;
}

bool is_climbable_at(const BlockLookup& lookup, std::string_view world, const types::BlockPos& pos,
                     std::int32_t protocol) {
    return is_climbable_state_at(lookup, world, pos, lookup.get_block(world, pos), protocol);
}

// Gives the top of the collision shape in blocks above the cell floor, or nothing when the state
// has no collision. Results can exceed 1.0: fences and walls give 1.5, so they reach into the cell
// above.
std::optional<double> block_collision_top_y_for_protocol(std::uint16_t state,
                                                         std::int32_t protocol) {
    const std::uint16_t id = block_id(state);
    const std::uint8_t meta = block_meta(state);
    switch (id) {
        case 0:
        case 8:
        case 9:
        case 10:
        case 11:
        case 65:
        case 106:
            return std::nullopt;
        case 26:
            return 0.5625;
        case 29:
        case 33:
            // Meta 9 is bit 8, extended, plus facing 1, up: the one case where the missing quarter
            // is at the top. Extended any other way, the base still reaches 1.0.
            return meta == 9 ? 0.75 : 1.0;
        case 34:
        case 118:
        case 154:
            return 1.0;
        case 44:
        case 126:
        case 182:
            // Bit 8 puts a slab in the upper half, so its top is 1.0 instead of 0.5.
            return (meta & 8) ? 1.0 : 0.5;
        case 54:
        case 88:
        case 117:
        case 130:
        case 146:
            return 0.875;
        case 60:
            return protocol < v1_10 ? 1.0 : 0.9375;
        case 78:
            // Meta counts the snow layers beyond the first, and a single layer has no collision.
            // Meta 3 gives 3 * 0.125 = 0.375.
            if ((meta & 7) == 0) return std::nullopt;
            return (meta & 7) * 0.125;
        case 81:
            return 0.9375;
        case 85:
        case 113:
        case 139:
            return 1.5;
        case 92:
            return 0.5;
        case 93:
        case 94:
        case 149:
        case 150:
            return 0.125;
        case 96:
        case 167:
            // A trapdoor is a thin floor plate only when closed (bit 4 clear) and in the lower
            // half (bit 8 clear).
            return (meta & 12) == 0 ? 0.1875 : 1.0;
        case 107:
        case 183:
        case 184:
        case 185:
        case 186:
        case 187:
            if (meta & 4) return std::nullopt;
            return 1.5;
        case 111:
            return protocol >= v1_9 ? 0.09375 : 0.015625;
        case 116:
        case 127:
            return 0.75;
        case 120:
            return (meta & 4) ? 1.0 : 0.8125;
        case 140:
        case 151:
        case 178:
            return 0.375;
        case 144:
            // True for meta 2 to 5, the skulls mounted on a wall, which hang higher than one on
            // the floor.
            return ((meta & 6) == 2 || (meta & 6) == 4) ? 0.75 : 0.5;
        case 171:
            return 0.0625;
        case 188:
        case 189:
        case 190:
        case 191:
        case 192:
            return 1.5;
        default:
            break;
    }
    // Ids from 179 up without a case above count as full height, whatever default_solid would say
    // about them.
    if (id >= 179) return 1.0;
    if (default_solid(id)) return 1.0;
    return std::nullopt;
}

// Gives up to two heights a player may stand at within one block, the lower first. The second
// stays empty when there is one surface, and both are empty when there is no collision.
std::pair<std::optional<double>, std::optional<double>> block_collision_heights_for_protocol(
    std::uint16_t state, std::int32_t protocol) {
    const std::uint16_t id = block_id(state);
    const std::uint8_t meta = block_meta(state);
    const std::optional<double> top = block_collision_top_y_for_protocol(state, protocol);
    if (is_stair_id(id)) {
        // Upside-down stairs (bit 4) have their full slab on top, so the half step at 0.5 does not
        // exist.
        if (meta & 4) return {1.0, std::nullopt};
        return {0.5, 1.0};
    }
    switch (id) {
        case 34: {
            // Facing up, the plate is the top. Sideways, the arm ends at 0.625 and the plate at
            // 1.0. Facing down, the plate lies at 0.25 and the arm rises to 1.0.
            const int facing = meta & 7;
            if (facing == 1) return {1.0, std::nullopt};
            if (facing >= 2 && facing <= 5) return {0.625, 1.0};
            return {0.25, 1.0};
        }
        case 60:
            if (protocol < v1_10) return {1.0, std::nullopt};
            // At exactly 1.10 both heights are accepted, although the single-height function gives
            // 0.9375 there.
            if (protocol == v1_10) return {0.9375, 1.0};
            return {0.9375, std::nullopt};
        case 78:
            // Before 1.9 a single snow layer counts as a floor at height 0, where the
            // single-height function reports nothing; from 1.9 both agree on nothing.
            if ((meta & 7) == 0 && protocol < v1_9) return {0.0, std::nullopt};
            return {top, std::nullopt};
        case 117:
            return {0.125, 0.875};
        case 118:
            return {protocol < v1_13 ? 0.3125 : 0.25, 1.0};
        case 120:
            if (meta & 4) return {0.8125, 1.0};
            return {top, std::nullopt};
        case 154:
            return {protocol < v1_13 ? 0.625 : 0.6875, 1.0};
        default:
            return {top, std::nullopt};
    }
}

void EmptyBlockLookup::sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t,
                                  std::size_t sx, std::size_t sy, std::size_t sz,
                                  std::uint16_t* out, std::size_t out_len) const {
    fill_air(sx, sy, sz, out, out_len);
}

// Holds one world, so the name passed in is ignored.
std::uint16_t WorldBlockLookup::get_block(std::string_view, const types::BlockPos& pos) const {
    return world_block(world_.get(), pos);
}
bool WorldBlockLookup::is_chunk_loaded(std::string_view, const types::BlockPos& pos) const {
    return world_loaded(world_.get(), pos);
}
void WorldBlockLookup::sample_box(std::string_view, std::int32_t x, std::int32_t y, std::int32_t z,
                                  std::size_t sx, std::size_t sy, std::size_t sz,
                                  std::uint16_t* out, std::size_t out_len) const {
    world_sample(world_.get(), x, y, z, sx, sy, sz, out, out_len);
}

// Looks the world up by name on each call, so a changed manager entry is seen by the next read.
// The returned handle stays in a local until the raw pointer taken from it has been used.
std::uint16_t WorldManagerLookup::get_block(std::string_view world,
                                            const types::BlockPos& pos) const {
    const auto w = worlds_ ? worlds_->get_world(world) : nullptr;
    return world_block(w.get(), pos);
}
bool WorldManagerLookup::is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const {
    const auto w = worlds_ ? worlds_->get_world(world) : nullptr;
    return world_loaded(w.get(), pos);
}
void WorldManagerLookup::sample_box(std::string_view world, std::int32_t x, std::int32_t y,
                                    std::int32_t z, std::size_t sx, std::size_t sy, std::size_t sz,
                                    std::uint16_t* out, std::size_t out_len) const {
    const auto w = worlds_ ? worlds_->get_world(world) : nullptr;
    world_sample(w.get(), x, y, z, sx, sy, sz, out, out_len);
}

// Returns a borrowed pointer, good for as long as the map keeps the entry. An unknown name gives
// null, which the helpers read as air in an unloaded chunk.
const world::World* WorldMapLookup::find(std::string_view name) const {
    const auto it = worlds_.find(name);
    return it == worlds_.end() ? nullptr : it->second.get();
}
std::uint16_t WorldMapLookup::get_block(std::string_view world, const types::BlockPos& pos) const {
    return world_block(find(world), pos);
}
bool WorldMapLookup::is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const {
    return world_loaded(find(world), pos);
}
void WorldMapLookup::sample_box(std::string_view world, std::int32_t x, std::int32_t y,
                                std::int32_t z, std::size_t sx, std::size_t sy, std::size_t sz,
                                std::uint16_t* out, std::size_t out_len) const {
    world_sample(find(world), x, y, z, sx, sy, sz, out, out_len);
}

}  // namespace orvane::anticheat
