// The block-id sets of the import tool and the standability tests built on them.
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>

#include "detail.hpp"
#include "orvane/world/original_maps/numbers.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::map_importer {
namespace {

using Set = std::array<bool, 256>;

// The sets below are constexpr, so this runs during compilation, and an id of 256 or more would be
// an out-of-range index that stops the build.
constexpr Set make_set(std::initializer_list<std::uint16_t> ids) {
    Set s{};
    for (auto id : ids) s[id] = true;
    return s;
}
constexpr Set join(Set a, std::initializer_list<std::uint16_t> ids) {
    for (auto id : ids) a[id] = true;
    return a;
}
constexpr Set without(Set a, std::initializer_list<std::uint16_t> ids) {
    for (auto id : ids) a[id] = false;
    return a;
}

// Id 0 is a member, so a cell with nothing beneath it fails the floor test without a separate
// check.
constexpr Set kNonFloor =
    make_set({0,   6,   8,   9,   10,  11,  26,  27,  28,  30,  31,  32,  36,  37,  38,  39, 40,
              50,  51,  55,  59,  63,  66,  68,  69,  70,  72,  75,  76,  77,  78,  83,  90, 104,
              105, 106, 115, 119, 131, 132, 141, 142, 143, 147, 148, 157, 166, 175, 176, 177});
// Extends kNonFloor, so a cell that passes is_good_standable also passes is_standable_pos, but not
// the other way round.
constexpr Set kPoorFloor = join(
    kNonFloor, {18, 54, 64, 65, 71, 85, 92, 96, 101, 102, 107, 130, 139, 146, 160, 161, 167, 171});
// 26 and 166 are bad floors that also block the way, so they are taken back out here.
constexpr Set kPassable = without(kNonFloor, {26, 166});
constexpr Set kStair = make_set({53, 67, 108, 109, 114, 128, 134, 135, 136, 156, 163, 164, 180});
constexpr Set kSlab = make_set({44, 126, 182});
constexpr Set kForgeFloor = make_set({41, 42, 44, 61, 62, 118, 126, 145, 154, 182});

// An id of 256 or more belongs to no set, so the standability tests accept it as a floor.
bool in(const Set& s, std::uint16_t id) {
    return id < s.size() && s[id];
}

// Takes 64-bit coordinates so that callers can add offsets without overflow. A y outside 0 to 255
// reads as id 0, so a cell at y 0 has no floor and one at y 255 has free headroom. The shift drops
// the low four bits: 707 gives id 44.
std::uint16_t id_at(World& w, std::int64_t x, std::int64_t y, std::int64_t z) {
    if (y < 0 || y > 255) return 0;
    using original_maps::clamp_i64;
    return static_cast<std::uint16_t>(
        detail::block_at(w, {clamp_i64(x), static_cast<std::int32_t>(y), clamp_i64(z)}) >> 4);
}

// The feet and head cells must be exactly id 0, which is stricter than is_passable.
bool standable_with(World& w, const BlockPos& p, const Set& bad_floor) {
    if (in(bad_floor, id_at(w, p.x, std::int64_t{p.y} - 1, p.z))) return false;
    if (id_at(w, p.x, p.y, p.z) != 0) return false;
    return id_at(w, p.x, std::int64_t{p.y} + 1, p.z) == 0;
}

}  // namespace

bool is_non_floor(std::uint16_t id) {
    return in(kNonFloor, id);
}
bool is_poor_floor(std::uint16_t id) {
    return in(kPoorFloor, id);
}
bool is_passable(std::uint16_t id) {
    return in(kPassable, id);
}
bool is_stair(std::uint16_t id) {
    return in(kStair, id);
}
bool is_slab(std::uint16_t id) {
    return in(kSlab, id);
}
bool is_counter(std::uint16_t id) {
    return is_slab(id) || is_stair(id);
}
bool is_open_front(std::uint16_t id) {
    return id == 0 || is_counter(id);
}
bool is_forge_floor(std::uint16_t id) {
    return in(kForgeFloor, id);
}

bool is_standable_pos(World& world, const BlockPos& pos) {
    return standable_with(world, pos, kNonFloor);
}

bool is_good_standable(World& world, const BlockPos& pos) {
    return standable_with(world, pos, kPoorFloor);
}

// Returns 0 to 4 and does not test pos itself. It uses the wider kNonFloor rule and accepts 171 at
// body level, so a counted neighbour may still fail is_good_standable.
int count_open_neighbors(World& world, const BlockPos& pos) {
    static constexpr std::pair<int, int> kSides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int n = 0;
    for (auto [dx, dz] : kSides) {
        const std::int64_t x = std::int64_t{pos.x} + dx, z = std::int64_t{pos.z} + dz;
        if (is_non_floor(id_at(world, x, std::int64_t{pos.y} - 1, z))) continue;
        const std::uint16_t body = id_at(world, x, pos.y, z);
        if (body != 0 && body != 171) continue;
        if (id_at(world, x, std::int64_t{pos.y} + 1, z) != 0) continue;
        ++n;
    }
    return n;
}

// Searches a square of columns, 25 for radius 2, and measures from the exact point to each cell
// centre. Returns nullopt if no cell qualifies.
std::optional<BlockPos> nearest_good_standable(World& world, double x, std::int32_t y, double z,
                                               std::int32_t radius) {
    using original_maps::clamp_i64;
    using original_maps::floor_i32;
    const std::int32_t cx = floor_i32(x), cz = floor_i32(z);
    static constexpr int kLevel[] = {0};
    static constexpr int kAboveBelow[] = {-1, 1};
    std::optional<BlockPos> best;
    double best_cost = 0;
    // The second pass, one block below and above, runs only if level y gave nothing, so a far cell
    // on the level beats a near one a step away.
    for (int pass = 0; pass < 2 && !best; ++pass) {
        for (std::int64_t dx = -std::int64_t{radius}; dx <= radius; ++dx)
            for (std::int64_t dz = -std::int64_t{radius}; dz <= radius; ++dz) {
                const double ex = static_cast<double>(cx + dx) + 0.5 - x;
                const double ez = static_cast<double>(cz + dz) + 0.5 - z;
                const double horizontal = ex * ex + ez * ez;
                const std::span<const int> levels =
                    pass == 0 ? std::span<const int>(kLevel) : std::span<const int>(kAboveBelow);
                for (int dy : levels) {
                    const BlockPos p{clamp_i64(cx + dx), clamp_i64(std::int64_t{y} + dy),
                                     clamp_i64(cz + dz)};
                    const double cost = horizontal + static_cast<double>((4 * dy) * (4 * dy));
                    // Comparing cost first avoids needless world reads. On a tie the cell found
                    // earlier stays, which means lower dx, then lower dz, then the level below.
                    if (best && !(cost < best_cost)) continue;
                    if (!is_good_standable(world, p)) continue;
                    best = p;
                    best_cost = cost;
                }
            }
    }
    return best;
}

// A column counts once, at the first good height from pos.y to two above. The 8 inner columns give
// 3 each and the 16 outer ones 1 each, so the maximum is 40.
int walkable_surround_score(World& world, const BlockPos& pos) {
    int score = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dz = -2; dz <= 2; ++dz) {
            if (dx == 0 && dz == 0) continue;
            bool walkable = false;
            for (int dy = 0; dy <= 2 && !walkable; ++dy)
                walkable = is_good_standable(world, pos.offset(dx, dy, dz));
            if (!walkable) continue;
            score += std::max(std::abs(dx), std::abs(dz)) == 1 ? 3 : 1;
        }
    return score;
}

}  // namespace orvane::world::map_importer
