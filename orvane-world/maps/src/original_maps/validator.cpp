// The quality gate of a built map: some forty checks in a fixed order, the
// first failure ending it, and the lighting audit.
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_set>

#include <fmt/format.h>

#include "orvane/world/block.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::original_maps {
namespace {

using primitives::is_full_standable_solid;
using primitives::requires_solid_deck_foundation;
using types::BlockPos;

// The upper twelve bits of a state are the block id and the lower four its meta, so 574 is id 35
// with meta 14. The smallest state with a non-zero id is 16, which is why the checks below write
// "not air" as >= 16.
std::uint16_t id_of(BlockState s) {
    return static_cast<std::uint16_t>(s >> 4);
}

std::string state_text(BlockState s) {
    return fmt::format("BlockState({})", s);
}

std::string optional_pos(const std::optional<BlockPos>& p) {
    return p ? fmt::format("Some({})", p->to_debug_string()) : std::string("None");
}

AnvilError fail(const BuiltArenaWorld& w, std::string message) {
    return AnvilError::corrupt(fmt::format("[{}] {}", w.slug, message));
}

// Holds references to the world and its canvas, so both must outlive the checker. Each check
// returns nullopt when it passes and otherwise the text of the first fault it meets;
// validate_built_world adds the slug through fail().
class Checker {
public:
    explicit Checker(const BuiltArenaWorld& w) : w_(w), c_(w.canvas) {}

    BlockState at(std::int64_t x, std::int64_t y, std::int64_t z) const {
        // Cells above or below the build range read as air, so callers may ask for y - 1 or y + 2
        // without a bounds test of their own. The coordinates are 64-bit so that adding an offset
        // cannot overflow before the clamp.
        if (y < 0 || y > 255) return 0;
        return c_.get(clamp_i64(x), static_cast<std::int32_t>(y), clamp_i64(z));
    }
    std::uint16_t id_at(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return id_of(at(x, y, z));
    }

    std::optional<std::string> layout() const;
    std::optional<std::string> block_entities() const;
    std::optional<std::string> scan() const;
    std::optional<std::string> scan_one(const BlockPos& p, BlockState s) const;
    std::optional<std::string> point(std::string_view label, const Point3& p) const;
    std::optional<std::string> team(const BuiltTeam& t, std::optional<std::int32_t>& margin) const;
    std::optional<std::string> rush_wrap(const BuiltTeam& t,
                                         std::optional<std::int32_t>& margin) const;
    std::optional<std::string> chests(const BuiltTeam& t) const;

private:
    const BuiltArenaWorld& w_;
    const MapCanvas& c_;
};

// Compares the recorded heights as one chain. With mid_y 64, min_island_y may be at most 58 and
// max_arena_y must be at least 74. With exactly those two, waiting_lobby.y must be 88 or more; at
// 88, bounds_max.y may reach 85. void_y may be at most 46, and bounds_min.y must lie below it.
std::optional<std::string> Checker::layout() const {
    const auto ids = c_.unique_block_ids();
    if (ids.size() < 18) return fmt::format("unique non-air block IDs {} < 18", ids.size());
    // Widened before subtracting, so extreme heights cannot overflow the 32-bit range.
    const std::int64_t under = std::int64_t{w_.mid_y} - w_.min_island_y;
    if (under < 6) return fmt::format("underside depth {} < 6 (flat pancake!)", under);
    const std::int64_t height = std::int64_t{w_.max_arena_y} - w_.mid_y;
    if (height < 10) return fmt::format("architectural height {} < 10", height);
    const double lobby_y = w_.waiting_lobby.y;
    if (lobby_y < w_.max_arena_y + 14.0)
        return fmt::format("waiting_lobby.y {} too close to max_arena_y {}", lobby_y,
                           w_.max_arena_y);
    if (w_.bounds_max.y > lobby_y - 3.0)
        return fmt::format("bounds_max.y {} must sit cleanly below waiting_lobby.y {}",
                           w_.bounds_max.y, lobby_y);
    if (w_.bounds_min.y >= w_.void_y)
        return fmt::format("bounds_min.y {} must be < void_y {}", w_.bounds_min.y, w_.void_y);
    if (w_.void_y > w_.min_island_y - 12.0)
        return fmt::format("void_y {} must be at least 12 blocks below min_island_y {}", w_.void_y,
                           w_.min_island_y);
    const BlockPos sp{floor_i32(w_.spectator_spawn.x), floor_i32(w_.spectator_spawn.y),
                      floor_i32(w_.spectator_spawn.z)};
    // The feet and head cells must be air. Unlike point(), this asks for no floor, so a spectator
    // may start in mid-air.
    if (at(sp.x, sp.y, sp.z) >= 16 || at(sp.x, std::int64_t{sp.y} + 1, sp.z) >= 16)
        return fmt::format("spectator_spawn at {} obstructed!", sp);
    return std::nullopt;
}

// Matches each block entity with the block at its position. An entity left behind after its block
// was overwritten is caught here.
std::optional<std::string> Checker::block_entities() const {
    const auto& entities = c_.block_entities();
    if (entities.size() < 4)
        return fmt::format("themed TileEntities count {} < 4", entities.size());
    for (const auto& [pos, e] : entities) {
        const std::uint16_t id = id_at(pos.x, pos.y, pos.z);
        // Entity kinds not named below need just some block other than air. The four named kinds
        // replace this result with a test for their own ids, such as 63 (standing) or 68 (wall)
        // for a sign.
        bool ok = id != 0;
        if (e.id == "Sign")
            ok = id == 63 || id == 68;
        else if (e.id == "Skull")
            ok = id == 144;
        else if (e.id == "Banner")
            ok = id == 176 || id == 177;
        else if (e.id == "FlowerPot")
            ok = id == 140;
        if (!ok)
            return fmt::format("orphaned TileEntity {} at {} (actual block_id={})", e.id, pos, id);
    }
    return std::nullopt;
}

// Judges one block by its id. Water, lava, snow layers, vines, standing banners and small flowers
// each have a branch that returns, so the deck foundation rule at the end sees none of them.
std::optional<std::string> Checker::scan_one(const BlockPos& p, BlockState s) const {
    const std::uint16_t id = id_of(s);
    const std::int64_t x = p.x, y = p.y, z = p.z;
    static constexpr std::pair<int, int> kSides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // The cell below must be solid, while a side may be solid or more water. A pool can therefore
    // spread sideways, but its rim has to be closed on all four sides.
    if (id == 8 || id == 9) {
        const std::uint16_t below = id_at(x, y - 1, z);
        if (!is_solid(below))
            return fmt::format("deep/unsupported water (>1 block deep) at {} (below={})", p, below);
        for (auto [dx, dz] : kSides) {
            const std::uint16_t nb = id_at(x + dx, y, z + dz);
            if (nb != 8 && nb != 9 && !is_solid(nb))
                return fmt::format("uncapped water spilling into air at {} toward ({},{}) (nb={})",
                                   p, dx, dz, nb);
        }
        return std::nullopt;
    }
    // Lava is held more tightly than water: it also needs a solid block on top. A side may be id
    // 11 instead of a solid block, so a sealed pocket can be wider than one cell.
    if (id == 10 || id == 11) {
        if (!is_solid(id_at(x, y + 1, z)) || !is_solid(id_at(x, y - 1, z)))
            return fmt::format("unsealed lava vertically at {}", p);
        for (auto [dx, dz] : kSides) {
            const std::uint16_t nb = id_at(x + dx, y, z + dz);
            if (nb != 11 && !is_solid(nb)) return fmt::format("unsealed lava laterally at {}", p);
        }
        return std::nullopt;
    }
    if (id == 78) {
        const std::uint16_t b = id_at(x, y - 1, z);
        const std::uint8_t emit = light_emission(b);
        // Snow on snow is refused by id, whatever is_solid says of a layer. A block below that
        // gives off any light is refused too, since block light melts snow.
        if (b == 78 || !is_solid(b) || emit != 0)
            return fmt::format("invalid/stacked/melting snow layer at {} (below={}, emit={})", p, b,
                               emit);
        return std::nullopt;
    }
    if (id == 106) {
        const int m = s & 15;
        if (m == 0) return fmt::format("vine at {} has empty attachment mask 0", p);
        // Maps each attachment bit to the neighbour that must carry it. Every set bit is checked,
        // not just one: meta 9 is 1 + 8 and needs solid blocks at both (0,+1) and (+1,0).
        static constexpr struct {
            int bit, dx, dz;
        } kBits[] = {{1, 0, 1}, {2, -1, 0}, {4, 0, -1}, {8, 1, 0}};
        for (const auto& b : kBits) {
            if ((m & b.bit) == 0) continue;
            const std::uint16_t nb = id_at(x + b.dx, y, z + b.dz);
            if (!is_solid(nb))
                return fmt::format(
                    "floating vine at {} (meta={}) missing solid neighbor at ({},{}) (found {})", p,
                    m, b.dx, b.dz, nb);
        }
        return std::nullopt;
    }
    if (id == 176) {
        const std::uint16_t below = id_at(x, y - 1, z);
        // The cell below must be a full block to stand on, a stricter test than the plain is_solid
        // used for water and snow. The cell above must be empty because the cloth of a standing
        // banner rises into it.
        if (!is_full_standable_solid(below))
            return fmt::format("floating/unsupported standing banner at {} (below={})", p, below);
        const BlockState above = at(x, y + 1, z);
        if (above >= 16)
            return fmt::format("standing banner clipped into solid block at {} (above={})", p,
                               state_text(above));
        return std::nullopt;
    }
    if (id == 37 || id == 38) {
        const std::uint16_t below = id_at(x, y - 1, z);
        if (below != 2 && below != 3)
            return fmt::format("illegal flower soil at {} (below={}, must be GRASS/DIRT)", p,
                               below);
        return std::nullopt;
    }
    if (!requires_solid_deck_foundation(id)) return std::nullopt;
    // Finds the deck height that applies to this column. Diamond islands are tried first, as they
    // may lie at a height of their own; the middle and the team bases share mid_y. A column near
    // none of them has no deck and passes.
    std::optional<std::int64_t> deck;
    for (const auto& d : w_.diamond_generators)
        if (std::hypot(static_cast<double>(x) - d.x, static_cast<double>(z) - d.z) <=
            w_.diamond_radius + 3.5) {
            // A generator floats in the cell above its deck, so d.y 70.0 gives deck 69. The first
            // generator in range decides, even if a later one is closer.
            deck = std::int64_t{floor_i32(d.y)} - 1;
            break;
        }
    if (!deck) {
        bool near = std::hypot(static_cast<double>(x - w_.mid_x),
                               static_cast<double>(z - w_.mid_z)) <= w_.mid_radius + 4.5;
        for (const auto& t : w_.teams)
            near = near || std::hypot(static_cast<double>(x - t.origin_x),
                                      static_cast<double>(z - t.origin_z)) <= w_.base_radius + 5.5;
        if (near) deck = w_.mid_y;
    }
    // Just the lowest layer of a structure, the cell directly on the deck, is judged. With deck 64
    // that is y 65; blocks higher up or within the deck pass here.
    if (!deck || y != *deck + 1) return std::nullopt;
    const BlockState d = at(x, *deck, z);
    // u is the cell under the deck and a the cell directly above p, because p.y is deck + 1.
    const std::uint16_t u = id_at(x, *deck - 1, z);
    const std::uint16_t a = id_at(x, *deck + 2, z);
    // A single block over deck water is accepted, but not one with a solid block on top of it,
    // which makes it a column.
    if (id_of(d) == 8 || id_of(d) == 9) {
        if (is_solid(a))
            return fmt::format("structural column standing on WATER at {} (id={}, above={})", p, id,
                               a);
        return std::nullopt;
    }
    // The deck must be two blocks thick here: both the deck cell and the one under it have to be
    // solid.
    if (!is_solid(id_of(d)) || !is_solid(u))
        return fmt::format(
            "floating dy=+1 architectural foundation over void at {} (deck={}, id={}, below={}, "
            "under={})",
            p, *deck, id, id_of(d), u);
    return std::nullopt;
}

std::optional<std::string> Checker::scan() const {
    // Blocks from four below the waiting lobby upwards are skipped, so the lobby platform is not
    // held to the arena rules. With the lobby at y 100, the scan covers y 95 and lower.
    const std::int64_t limit = std::int64_t{saturate_i32(w_.waiting_lobby.y)} - 4;
    for (const auto& [p, s] : c_.blocks()) {
        if (p.y >= limit) continue;
        if (auto m = scan_one(p, s)) return m;
    }
    return std::nullopt;
}

// Checks that a player-sized position can be used: a full block underfoot and two empty cells
// above it. For y 65.0 these are the cells at 64, 65 and 66.
std::optional<std::string> Checker::point(std::string_view label, const Point3& p) const {
    // Rounding down, not towards zero, picks the right cell for negative coordinates: x -0.5 lies
    // in block -1.
    const std::int64_t bx = floor_i32(p.x), by = floor_i32(p.y), bz = floor_i32(p.z);
    const std::uint16_t floor = id_at(bx, by - 1, bz);
    if (!is_full_standable_solid(floor))
        return fmt::format("{} at ({},{},{}) lacks full solid floor (found block {})", label, p.x,
                           p.y, p.z, floor);
    const BlockState feet = at(bx, by, bz), head = at(bx, by + 1, bz);
    if (feet >= 16 || head >= 16)
        return fmt::format("{} at ({},{},{}) obstructed (feet={}, head={})", label, p.x, p.y, p.z,
                           state_text(feet), state_text(head));
    return std::nullopt;
}

// Walks outwards from both bed halves to show that three layers of blocks can be placed around the
// bed, then counts the free rows of deck in front of that wrap. team() has already checked the bed
// states and the floor when this runs.
std::optional<std::string> Checker::rush_wrap(const BuiltTeam& t,
                                              std::optional<std::int32_t>& margin) const {
    const std::int32_t y0 = std::min(t.bed_foot.y, t.bed_head.y);
    std::unordered_set<BlockPos> visited{t.bed_foot, t.bed_head};
    std::deque<std::pair<BlockPos, int>> queue{{t.bed_foot, 0}, {t.bed_head, 0}};
    int shell = 0;
    static constexpr std::array<std::array<int, 3>, 6> kSteps{
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    while (!queue.empty()) {
        const auto [c, k] = queue.front();
        queue.pop_front();
        // Cells of layer 3 are taken from the queue but not expanded, which ends the wrap there.
        if (k > 2) continue;
        for (const auto& s : kSteps) {
            const BlockPos n = c.offset(s[0], s[1], s[2]);
            // The wrap covers the bed from its own level upwards; the floor is not part of it.
            if (n.y < y0) continue;
            // Marking a cell as visited before it is tested keeps one reached from several
            // neighbours from being counted twice.
            if (!visited.insert(n).second) continue;
            if (at(n.x, n.y, n.z) >= 16)
                return fmt::format("Rush bed wrap obstructed at {} (layer {}) for team {}", n,
                                   k + 1, t.color);
            ++shell;
            queue.emplace_back(n, k + 1);
        }
    }
    // For two adjacent halves at one height, the cells within three steps number 32, 18, 8 and 2
    // from the bed level upwards. That makes 60, or 58 without the bed itself. Since an occupied
    // cell has already returned above, another count means that the halves do not lie side by side
    // on one level.
    if (shell != 58)
        return fmt::format("Rush bed wrap shell count {} != 58 for team {}", shell, t.color);
    const auto& f = t.frame;
    // Projects the head's offset from the frame origin onto the team's local x axis. With axis
    // (0,1) and an offset of (2,5) the result is 5.
    const std::int64_t head_lx = (std::int64_t{t.bed_head.x} - f.origin_x) * f.x_axis_x +
                                 (std::int64_t{t.bed_head.z} - f.origin_z) * f.x_axis_z;
    // The wrap reaches three cells past the head, so the fourth is the first row beyond it:
    // head_lx 3 has layers at 4, 5 and 6, and g0 is 7.
    const std::int32_t g0 = clamp_i64(head_lx + 4);
    std::int32_t rows = 0;
    // Counts unbroken rows, three cells wide, with full deck at local height 0 and two empty cells
    // above. The first bad row ends the count even if later ones are good, and the result never
    // exceeds 6.
    for (std::int32_t j = 0; j < 6; ++j) {
        bool pass = true;
        for (std::int32_t lz = -1; lz <= 1 && pass; ++lz) {
            const std::int32_t lx = g0 + j;
            pass = f.get(c_, lx, 0, lz) >= 16 &&
                   is_full_standable_solid(id_of(f.get(c_, lx, 0, lz))) &&
                   f.get(c_, lx, 1, lz) < 16 && f.get(c_, lx, 2, lz) < 16;
        }
        if (!pass) break;
        ++rows;
    }
    if (rows == 0)
        return fmt::format("Rush front_margin={} < 1 ahead of Layer-3 glass for team {}", 0,
                           t.color);
    // Keeps the smallest margin over the teams checked so far. It stays unset when the map does
    // not ask for the bed wrap.
    margin = margin ? std::min(*margin, rows) : rows;
    return std::nullopt;
}

// Searches a box of 25 by 6 by 25 cells around the spawn. It needs at least one chest (54) and one
// ender chest (130), and every one found must be valid, so a single bad extra chest fails the
// base.
std::optional<std::string> Checker::chests(const BuiltTeam& t) const {
    const std::int64_t sx = floor_i32(t.spawn.x), sy = floor_i32(t.spawn.y),
                       sz = floor_i32(t.spawn.z);
    bool chest = false, ender = false;
    for (std::int64_t dx = -12; dx <= 12; ++dx)
        for (std::int64_t y = sy - 2; y <= sy + 3; ++y)
            for (std::int64_t dz = -12; dz <= 12; ++dz) {
                const BlockState s = at(sx + dx, y, sz + dz);
                const std::uint16_t id = id_of(s);
                if (id != 54 && id != 130) continue;
                const BlockPos p{clamp_i64(sx + dx), static_cast<std::int32_t>(y),
                                 clamp_i64(sz + dz)};
                const int meta = s & 15;
                // Chests use meta 2 to 5 for the four horizontal facings; other values name no
                // direction.
                if (meta < 2 || meta > 5)
                    return fmt::format("{} chest at {} has invalid facing meta {}", t.color, p,
                                       meta);
                if (at(p.x, std::int64_t{p.y} + 1, p.z) >= 16)
                    return fmt::format("{} chest at {} obstructed above", t.color, p);
                (id == 54 ? chest : ender) = true;
            }
    if (!chest || !ender)
        return fmt::format("{} base missing chest={} or ender_chest={}", t.color, chest, ender);
    return std::nullopt;
}

std::optional<std::string> Checker::team(const BuiltTeam& t,
                                         std::optional<std::int32_t>& margin) const {
    const std::string c(t.color);
    if (auto m = point(c + " spawn", {t.spawn.x, t.spawn.y, t.spawn.z})) return m;
    if (auto m = point(c + " forge", t.forge)) return m;
    if (auto m = point(c + " shop_npc", {t.shop_npc.x, t.shop_npc.y, t.shop_npc.z})) return m;
    if (auto m = point(c + " upgrade_npc", {t.upgrade_npc.x, t.upgrade_npc.y, t.upgrade_npc.z}))
        return m;
    // Bit 8 of a bed's meta marks the head half. Foot 26:0 is state 416 and head 26:8 is 424;
    // swapping the two positions fails here.
    const BlockState foot = c_.get_pos(t.bed_foot), head = c_.get_pos(t.bed_head);
    if (id_of(foot) != 26 || (foot & 8) != 0 || id_of(head) != 26 || (head & 8) == 0)
        return fmt::format("{} bed invalid: foot={}, head={}", c, state_text(foot),
                           state_text(head));
    for (const BlockPos& q : {t.bed_foot, t.bed_head}) {
        if (!is_full_standable_solid(id_at(q.x, std::int64_t{q.y} - 1, q.z)))
            return fmt::format("{} bed {} not on solid floor", c, q);
        // On maps without the bed wrap this is the one test of the space over the bed.
        for (int dy = 1; dy <= 3; ++dy)
            if (at(q.x, std::int64_t{q.y} + dy, q.z) >= 16)
                return fmt::format("{} bed {} lacks >=3 air above (dy={})", c, q, dy);
    }
    if (w_.rush_bed_wrap)
        if (auto m = rush_wrap(t, margin)) return m;
    return chests(t);
}

// Limits how far the shortest and longest bridge of a kind may differ, so no team has a clearly
// longer way. Lengths of 30.0 and 30.7 differ by 0.7 and fail. Absolute lengths are checked for
// eight-team and two-team maps alone.
std::optional<std::string> bridge_limits(const BuiltArenaWorld& w, const BridgeMetrics& b) {
    if (b.team_mid_max - b.team_mid_min > 0.65)
        return fmt::format(
            "Mid edge-to-edge symmetry spread too large: {:.2f}..{:.2f} (spread {:.2f})",
            b.team_mid_min, b.team_mid_max, b.team_mid_max - b.team_mid_min);
    if (b.team_dia_max - b.team_dia_min > 0.65)
        return fmt::format(
            "Diamond edge-to-edge symmetry spread too large: {:.2f}..{:.2f} (spread {:.2f})",
            b.team_dia_min, b.team_dia_max, b.team_dia_max - b.team_dia_min);
    if (b.neighbor_max - b.neighbor_min > 0.65)
        return fmt::format(
            "Neighbor edge-to-edge symmetry spread too large: {:.2f}..{:.2f} (spread {:.2f})",
            b.neighbor_min, b.neighbor_max, b.neighbor_max - b.neighbor_min);
    if (w.teams.size() == 8 && b.dia_mid_max > 45.0)
        return fmt::format("8-team Dia<->Mid bridge {:.1f} > 45.0 (dead-end outer corner diamond!)",
                           b.dia_mid_max);
    if (w.teams.size() == 2) {
        if (b.team_dia_max > 30.0)
            return fmt::format("4v4 Team<->Dia bridge {:.1f} > 30.0 (too far!)", b.team_dia_max);
        if (b.team_mid_min < 27.0 || b.team_mid_min > 35.0 || b.team_mid_max < 27.0 ||
            b.team_mid_max > 35.0)
            return fmt::format("4v4 Team<->Mid bridge {:.1f}..{:.1f} outside [27, 35]",
                               b.team_mid_min, b.team_mid_max);
        if (b.dia_mid_min < 19.5 || b.dia_mid_min > 29.0 || b.dia_mid_max < 19.5 ||
            b.dia_mid_max > 29.0)
            return fmt::format("4v4 Dia<->Mid bridge {:.1f}..{:.1f} outside [19.5, 29]",
                               b.dia_mid_min, b.dia_mid_max);
    }
    return std::nullopt;
}

}  // namespace

LightingAudit audit_world_lighting(const BuiltArenaWorld& w) {
    // Light is worked out by a world, not by the canvas, so the map is copied into a temporary
    // one. Its empty generator adds no terrain that could change the result.
    World world(fmt::format("audit_{}", w.slug), std::make_shared<EmptyGenerator>(), std::nullopt,
                types::Difficulty::Normal, types::Dimension::Overworld);
    w.canvas.flush_to_world(world);
    LightingAudit a;
    const std::int64_t upper = std::int64_t{saturate_i32(w.waiting_lobby.y)} - 4;
    const auto& c = w.canvas;
    for (const auto& [p, s] : c.blocks()) {
        // Looks at the playing levels alone: the underside below mid_y is left out, and so is the
        // waiting lobby, using the same cut as scan().
        if (p.y < w.mid_y || p.y >= upper) continue;
        if (!primitives::is_full_standable_solid(id_of(s))) continue;
        // A tile counts when a player could stand on it, which takes two empty cells above. Light
        // is then read in the lower of these, not inside the block.
        if (c.get(p.x, p.y + 1, p.z) >= 16 || c.get(p.x, p.y + 2, p.z) >= 16) continue;
        const BlockPos spot{p.x, p.y + 1, p.z};
        const LightLevels l = world.get_light_levels(spot);
        // The brighter of the two sources counts, so a tile open to the sky needs no lamp.
        const std::uint8_t light = std::max(l.block, l.sky);
        if (light == 0) ++a.light_zero_tiles;
        // The strict comparison keeps the first tile found at the lowest level. If no tile
        // qualifies, min_light keeps its starting value.
        if (light < a.min_light) {
            a.min_light = light;
            a.worst_pos = spot;
        }
    }
    return a;
}

// Runs the checks one after another and returns at the first failure, so an error names one fault
// even if the map has several. The report is handed out when all of them have passed.
AnvilResult<BuiltWorldReport> validate_built_world(const BuiltArenaWorld& w,
                                                   ValidateOptions options) {
    const Checker check(w);
    if (auto m = check.layout()) return std::unexpected(fail(w, *m));
    if (auto m = check.block_entities()) return std::unexpected(fail(w, *m));
    if (auto m = check.scan()) return std::unexpected(fail(w, *m));
    // Without generators a map is unplayable, whatever its distances say.
    if (w.diamond_generators.empty()) return std::unexpected(fail(w, "no diamond generator"));
    if (w.emerald_generators.empty()) return std::unexpected(fail(w, "no emerald generator"));
    // scan() leaves out the lobby's height, so its floor and headroom are tested here.
    if (auto m = check.point("waiting_lobby", w.waiting_lobby)) return std::unexpected(fail(w, *m));
    for (std::size_t i = 0; i < w.diamond_generators.size(); ++i)
        if (auto m = check.point(fmt::format("diamond_gen[{}]", i), w.diamond_generators[i]))
            return std::unexpected(fail(w, *m));
    for (std::size_t i = 0; i < w.emerald_generators.size(); ++i)
        if (auto m = check.point(fmt::format("emerald_gen[{}]", i), w.emerald_generators[i]))
            return std::unexpected(fail(w, *m));
    BuiltWorldReport report;
    for (const auto& t : w.teams)
        if (auto m = check.team(t, report.min_front_margin)) return std::unexpected(fail(w, *m));
    auto bridges = compute_exact_bridge_metrics(w);
    // This error comes from the measuring itself and is passed on as it is, without the slug
    // prefix that fail() adds.
    if (!bridges) return std::unexpected(std::move(bridges.error()));
    report.bridges = *bridges;
    if (auto m = bridge_limits(w, *bridges)) return std::unexpected(fail(w, *m));
    // With lighting switched off, the two light fields of the report keep their defaults and say
    // nothing about the map.
    if (options.lighting) {
        const LightingAudit a = audit_world_lighting(w);
        // A single tile at light 7 is enough to fail; 8 passes.
        if (a.light_zero_tiles != 0 || a.min_light < 8)
            return std::unexpected(fail(
                w, fmt::format("lighting audit failed: min_light={} (<8), light_zero_tiles={}, "
                               "worst_pos={}",
                               a.min_light, a.light_zero_tiles, optional_pos(a.worst_pos))));
        report.light_zero_tiles = a.light_zero_tiles;
        report.min_light = a.min_light;
    }
    report.base_arch_blocks = extract_base_arch_voxels(w).size();
    if (report.base_arch_blocks < 150)
        return std::unexpected(fail(w, fmt::format("base architecture too sparse: {} < 150 blocks",
                                                   report.base_arch_blocks)));
    return report;
}

// Returns a map after it has passed validation with the default options. A build error is returned
// unchanged, and a validation error takes the place of the built world.
AnvilResult<BuiltArenaWorld> build_original_world_data(std::string_view slug) {
    auto w = build_raw_world_data(slug);
    if (!w) return w;
    if (auto r = validate_built_world(*w); !r) return std::unexpected(std::move(r.error()));
    return w;
}

}  // namespace orvane::world::original_maps
