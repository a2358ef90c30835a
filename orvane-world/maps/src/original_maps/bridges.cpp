// Edge-to-edge bridge distances between the islands of a built map.
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "orvane/world/block.hpp"
#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

using Column = std::uint64_t;

// Packs x into the high 32 bits and z into the low 32. Both pass through uint32_t first, because a
// negative z widened with its sign would set the high half and destroy x. key(1, -1) is
// 0x00000001FFFFFFFF, from which col_x and col_z read back 1 and -1.
Column key(std::int32_t x, std::int32_t z) {
    return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(z);
}
std::int32_t col_x(Column c) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c >> 32));
}
std::int32_t col_z(Column c) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c));
}

struct Islands {
    // Columns with at least one solid block in the height band around mid_y. Height is dropped, so
    // a column counts once however many blocks it has there.
    std::unordered_set<Column> walkable;
    // Maps each walkable column to its island number, which is also its index in edges.
    std::unordered_map<Column, std::size_t> component;
    // The rim columns of each island. No list is empty: the column with the greatest x in an
    // island has no walkable neighbour at x + 1.
    std::vector<std::vector<Column>> edges;

    // Takes the island at the exact column, or else searches squares of radius 1 to 6 around it. A
    // larger square repeats the smaller ones, which already missed, so a hit lies on the new ring.
    // Within a ring the lowest dx wins, then the lowest dz, even if another column is closer in a
    // straight line.
    std::optional<std::size_t> resolve(std::int32_t x, std::int32_t z) const {
        if (walkable.empty()) return std::nullopt;
        if (auto it = component.find(key(x, z)); it != component.end()) return it->second;
        for (std::int64_t r = 1; r <= 6; ++r)
            for (std::int64_t dx = -r; dx <= r; ++dx)
                for (std::int64_t dz = -r; dz <= r; ++dz) {
                    auto it = component.find(key(clamp_i64(x + dx), clamp_i64(z + dz)));
                    if (it != component.end()) return it->second;
                }
        return std::nullopt;
    }
};

Islands find_islands(const BuiltArenaWorld& w) {
    Islands is;
    // With mid_y 64 the band is y 63 to 66. The shift by 4 drops the metadata and leaves the block
    // id.
    for (const auto& [p, s] : w.canvas.blocks())
        if (p.y >= std::int64_t{w.mid_y} - 1 && p.y <= std::int64_t{w.mid_y} + 2 &&
            is_solid(static_cast<std::uint16_t>(s >> 4)))
            is.walkable.insert(key(p.x, p.z));
    // Only the four side neighbours connect, so two columns that touch at a corner belong to
    // different islands.
    auto neighbours = [](Column c) {
        const std::int32_t x = col_x(c), z = col_z(c);
        return std::array<Column, 4>{key(x + 1, z), key(x - 1, z), key(x, z + 1), key(x, z - 1)};
    };
    // Flood fill, breadth first, from each column that has no island yet. The set is unordered, so
    // island numbers carry no meaning beyond telling islands apart.
    for (Column start : is.walkable) {
        if (is.component.contains(start)) continue;
        const std::size_t index = is.edges.size();
        std::vector<Column> members;
        std::deque<Column> queue{start};
        // Columns are marked when queued, not when popped. Otherwise a column reached from two
        // neighbours would be queued and listed twice.
        is.component.emplace(start, index);
        while (!queue.empty()) {
            const Column c = queue.front();
            queue.pop_front();
            members.push_back(c);
            for (Column n : neighbours(c))
                if (is.walkable.contains(n) && !is.component.contains(n)) {
                    is.component.emplace(n, index);
                    queue.push_back(n);
                }
        }
        std::vector<Column> edge;
        // Rim columns are enough for distances between different islands: from an inner column,
        // one step towards the other island stays on the same island and is shorter, so an inner
        // column is never the nearest.
        for (Column c : members) {
            bool open = false;
            for (Column n : neighbours(c)) open = open || !is.walkable.contains(n);
            if (open) edge.push_back(c);
        }
        // Exactly one push per island, even for a single column, keeps index equal to the position
        // in edges.
        is.edges.push_back(std::move(edge));
    }
    return is;
}

}  // namespace

// Maps the middle, the team origins and the diamond generators to islands first, and returns an
// error at the first one that has none within reach. The measuring after that cannot fail.
AnvilResult<BridgeMetrics> compute_exact_bridge_metrics(const BuiltArenaWorld& w) {
    const Islands is = find_islands(w);
    auto resolve = [&](std::int32_t x, std::int32_t z,
                       std::string_view label) -> AnvilResult<std::size_t> {
        if (auto c = is.resolve(x, z)) return *c;
        return std::unexpected(AnvilError::corrupt(fmt::format(
            "[{}] island component not found near ({},{}) for {}", w.slug, x, z, label)));
    };
    auto mid = resolve(w.mid_x, w.mid_z, "mid");
    if (!mid) return std::unexpected(std::move(mid.error()));
    std::vector<std::size_t> team_island, dia_island;
    for (const auto& t : w.teams) {
        auto c = resolve(t.origin_x, t.origin_z, t.color);
        if (!c) return std::unexpected(std::move(c.error()));
        team_island.push_back(*c);
    }
    for (std::size_t i = 0; i < w.diamond_generators.size(); ++i) {
        const auto& d = w.diamond_generators[i];
        auto c = resolve(floor_i32(d.x), floor_i32(d.z), fmt::format("dia[{}]", i));
        if (!c) return std::unexpected(std::move(c.error()));
        dia_island.push_back(*c);
    }

    // Keyed with the smaller island number first, so a to b and b to a share one entry. The team
    // loop asks for each team pair from both sides, and the search below is a full product of two
    // rims.
    std::map<std::pair<std::size_t, std::size_t>, double> cache;
    auto distance = [&](std::size_t a, std::size_t b) {
        if (a > b) std::swap(a, b);
        if (auto it = cache.find({a, b}); it != cache.end()) return it->second;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        // Two points on the same island give 0, because a rim column is compared with itself.
        for (Column ca : is.edges[a])
            for (Column cb : is.edges[b]) {
                const std::int64_t dx = std::int64_t{col_x(ca)} - col_x(cb);
                const std::int64_t dz = std::int64_t{col_z(ca)} - col_z(cb);
                best = std::min(best, dx * dx + dz * dz);
            }
        // Squares are compared and only the smallest is rooted. The distance runs between column
        // positions, not across the gap: columns at x 10 and x 14 on the same z give 4, with three
        // columns between them.
        const double d = std::sqrt(static_cast<double>(best));
        cache.emplace(std::pair{a, b}, d);
        return d;
    };

    constexpr double inf = std::numeric_limits<double>::infinity();
    BridgeMetrics m{inf, 0.0, inf, 0.0, inf, 0.0, inf, 0.0};
    for (std::size_t i = 0; i < team_island.size(); ++i) {
        const double to_mid = distance(team_island[i], *mid);
        // These stay infinite when there is no diamond generator or no second team, and the
        // matching maximum then becomes infinite too.
        double to_dia = inf, to_other = inf;
        for (std::size_t d : dia_island) to_dia = std::min(to_dia, distance(team_island[i], d));
        // Only the team itself is skipped, by index, so two teams that share an island have a
        // distance of 0.
        for (std::size_t j = 0; j < team_island.size(); ++j)
            if (j != i) to_other = std::min(to_other, distance(team_island[i], team_island[j]));
        m.team_mid_min = std::min(m.team_mid_min, to_mid);
        m.team_mid_max = std::max(m.team_mid_max, to_mid);
        m.team_dia_min = std::min(m.team_dia_min, to_dia);
        m.team_dia_max = std::max(m.team_dia_max, to_dia);
        m.neighbor_min = std::min(m.neighbor_min, to_other);
        m.neighbor_max = std::max(m.neighbor_max, to_other);
    }
    for (std::size_t d : dia_island) {
        const double to_mid = distance(d, *mid);
        m.dia_mid_min = std::min(m.dia_mid_min, to_mid);
        m.dia_mid_max = std::max(m.dia_mid_max, to_mid);
    }
    return m;
}

}  // namespace orvane::world::original_maps
