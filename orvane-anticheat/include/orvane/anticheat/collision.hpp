// Block collision shapes per state and protocol, the per-move block cache
// and the collision queries built on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/anticheat/blocks.hpp"

namespace orvane::anticheat {

// A non-owning callable reference: no allocation on the per-move path.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FnRef>)
    FnRef(F&& f)  // NOLINT: implicit from any callable
        : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, A... a) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
          }) {}
    R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

private:
    void* obj_;
    R (*call_)(void*, A...);
};

using NeighbourReader = FnRef<std::uint16_t(const types::BlockPos&)>;
using BoxSink = FnRef<void(const Aabb&)>;

inline constexpr std::size_t kMaxCollisionBoxes = 96;

// At most 96 boxes; a box pushed to a full list is dropped. Only the first `count` boxes
// are set: a move makes several lists, and zeroing 4.6 KB for each cost more than filling it.
struct CollisionBoxList {
    CollisionBoxList() {}  // NOLINT: leaves the boxes unset on purpose
    union {
        std::array<Aabb, kMaxCollisionBoxes> boxes;
    };
    std::size_t count = 0;

    bool push(const Aabb& b) {
        if (count >= kMaxCollisionBoxes) return false;
        boxes[count++] = b;
        return true;
    }
    bool full() const { return count >= kMaxCollisionBoxes; }
    void clear() { count = 0; }
    std::span<const Aabb> view() const { return {boxes.data(), count}; }
};

enum class StairShape : std::uint8_t {
    Straight = 0,
    OuterLeft = 1,
    OuterRight = 2,
    InnerLeft = 3,
    InnerRight = 4
};

bool is_static_full_cube(std::uint16_t state);
// Whether a collision box of the state can reach above its own cell: fences (85, 113,
// 188-192), walls (139) and gates (107, 183-187) stand 1.5 high. Every other state's boxes
// lie within its cell's height. Asked of every cell under a body: kept inline.
inline bool may_rise_above_cell(std::uint16_t state) {
    if (state > 3167) return false;
    const std::uint16_t id = block_id(state);
    return id == 85 || id == 107 || id == 113 || id == 139 || (id >= 183 && id <= 192);
}
bool can_fence_connect_to(std::uint16_t fence_id, std::uint16_t neighbour, bool on_z_axis,
                          std::int32_t protocol);
bool can_wall_connect_to(std::uint16_t neighbour, bool on_z_axis, std::int32_t protocol);
StairShape resolve_stair_shape(const types::BlockPos& pos, std::uint8_t facing, bool is_top,
                               NeighbourReader neighbour);
void emit_post_and_arms(double x, double y, double z, double lo, double hi, double top, bool north,
                        bool south, bool east, bool west, BoxSink sink);

// Emits the block's collision boxes in world coordinates. `line_of_sight` ends
// fences, gates and walls at their cell top and drops the empty snow layer.
void emit_block_boxes(const types::BlockPos& pos, std::uint16_t state, std::int32_t protocol,
                      bool line_of_sight, NeighbourReader neighbour, BoxSink sink);

void push_block_collision_boxes(const types::BlockPos& pos, std::uint16_t state,
                                std::int32_t protocol, NeighbourReader neighbour,
                                CollisionBoxList& out);

inline constexpr std::size_t kCacheCells = 216;

// The rare block kinds the per-move scans look for, one bit each.
namespace cache_kind {
inline constexpr std::uint8_t water = 1, lava = 2, web = 4, soul_sand = 8, ladder = 16;
inline constexpr std::uint8_t liquid = water | lava;
inline constexpr std::uint8_t all = 0xFF;
constexpr std::uint8_t of(std::uint16_t state) {
    switch (block_id(state)) {
        case 8:
        case 9:
            return water;
        case 10:
        case 11:
            return lava;
        case 30:
            return web;
        case 88:
            return soul_sand;
        case 65:
            return ladder;
        default:
            return 0;
    }
}
}  // namespace cache_kind

// At most 216 block states around a move, sampled with one bulk read; every
// query of one packet then sees the same blocks.
struct LocalWorldCache {
    std::array<std::uint16_t, kCacheCells> states{};
    std::uint64_t size_x = 0, size_y = 0, size_z = 0;
    std::uint64_t chunk_count_x = 0, chunk_count_z = 0;
    std::int32_t origin_x = 0, origin_y = 0, origin_z = 0;
    std::int32_t chunk_origin_x = 0, chunk_origin_z = 0;
    std::array<bool, 4> chunk_loaded{};
    bool all_chunks_loaded = false;
    // The kinds some cell may hold: every kind until sampled, so a cache filled by hand is
    // scanned in full; a scan for a kind the cache lacks finds nothing and is skipped.
    std::uint8_t kinds = cache_kind::all;

    // The cells a sample of a region reads: none for a region that cannot be read.
    struct Cells {
        std::int32_t x = 0, y = 0, z = 0;
        std::uint64_t size_x = 0, size_y = 0, size_z = 0;
        bool operator==(const Cells&) const = default;
    };
    static Cells cells_of(const Aabb& region);
    static LocalWorldCache sample(const BlockLookup& lookup, std::string_view world,
                                  const Aabb& region);
    // What sample gives for any region of these cells.
    static LocalWorldCache sample_cells(const BlockLookup& lookup, std::string_view world,
                                        const Cells& cells);
    // Becomes what sample_cells gives, read into this cache's own room: the cells past
    // the new sizes keep what they held, as nothing reads them.
    void fill_cells(const BlockLookup& lookup, std::string_view world, const Cells& cells);
    bool empty() const { return size_x == 0 || size_y == 0 || size_z == 0; }
    bool may_hold(std::uint8_t kind) const { return (kinds & kind) != 0; }
    bool contains(const types::BlockPos& pos) const { return !empty() && index(pos) < kCacheCells; }
    // Every probe of every simulated candidate reads here: kept inline.
    std::uint16_t get_or_air(const types::BlockPos& pos) const {
        if (empty()) return 0;
        const std::size_t i = index(pos);
        return i < kCacheCells ? states[i] : 0;
    }
    bool is_pos_loaded(std::int32_t x, std::int32_t z) const;
    // Marks a recently placed block as stone where the sample still shows air.
    bool set_if_in_bounds(const types::BlockPos& pos);
    // Overwrites one cell; false outside the cache.
    bool set_state(const types::BlockPos& pos, std::uint16_t state);

private:
    // kCacheCells outside the box.
    std::size_t index(const types::BlockPos& pos) const {
        const std::int64_t ox = std::int64_t{pos.x} - origin_x;
        const std::int64_t oy = std::int64_t{pos.y} - origin_y;
        const std::int64_t oz = std::int64_t{pos.z} - origin_z;
        if (ox < 0 || oy < 0 || oz < 0) return kCacheCells;
        if (static_cast<std::uint64_t>(ox) >= size_x || static_cast<std::uint64_t>(oy) >= size_y ||
            static_cast<std::uint64_t>(oz) >= size_z)
            return kCacheCells;
        return static_cast<std::size_t>(ox + static_cast<std::int64_t>(size_x) *
                                                 (oz + static_cast<std::int64_t>(size_z) * oy));
    }
};

// Appends the cached blocks' boxes that overlap `query` strictly; never clears `out`.
void collect_collision_boxes(const LocalWorldCache& cache, const Aabb& query, std::int32_t protocol,
                             CollisionBoxList& out);

// True when the segment passes through a block's (line-of-sight) boxes.
bool segment_blocked_by_3d_boxes(Vec3 from, Vec3 to, std::optional<types::BlockPos> skip,
                                 const BlockLookup& lookup, std::string_view world,
                                 std::int32_t protocol);

}  // namespace orvane::anticheat
