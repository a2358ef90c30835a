// Team-base essentials, generator pads and support foundations.
#include <array>

#include "orvane/world/block.hpp"
#include "orvane/world/original_maps/primitives.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

// Builds a lookup table by block id, 0 to 192, where true means not a full block to stand on. It
// is evaluated at compile time, so listing an id beyond the table breaks the build.
constexpr std::array<bool, 193> make_not_full() {
    std::array<bool, 193> t{};
    constexpr std::uint16_t ids[] = {
        0,   6,   8,   9,   10,  11,  26,  27,  28,  30,  31,  32,  36,  37,  38,  39,  40,
        44,  50,  51,  53,  54,  55,  59,  63,  66,  67,  68,  69,  70,  72,  75,  76,  77,
        78,  83,  85,  90,  101, 102, 104, 105, 106, 108, 109, 113, 114, 115, 119, 126, 128,
        130, 131, 132, 134, 135, 136, 139, 140, 141, 142, 143, 144, 145, 147, 148, 156, 157,
        160, 163, 164, 171, 175, 176, 177, 180, 182, 188, 189, 190, 191, 192};
    for (auto id : ids) t[id] = true;
    return t;
}
constexpr auto kNotFull = make_not_full();

// Nothing stored, or a block the floor may replace.
bool open_at_floor(const MapCanvas& c, const types::BlockPos& p) {
    // A solid block that is not full still counts as open here, so the floor replaces it.
    const BlockState s = c.get_pos(p);
    return s == 0 || !is_full_standable_solid(static_cast<std::uint16_t>(s >> 4));
}
// Looser than open_at_floor: below the floor any solid block is kept, full or not.
bool open_below_floor(const MapCanvas& c, const types::BlockPos& p) {
    const BlockState s = c.get_pos(p);
    return s == 0 || !is_solid(static_cast<std::uint16_t>(s >> 4));
}

// Writing state 0 also drops block entities in the cells. Nothing happens when from is greater
// than to.
void clear_above(MapCanvas& c, const LocalFrame& f, std::int32_t lx, std::int32_t lz,
                 std::int32_t from, std::int32_t to) {
    for (std::int32_t ly = from; ly <= to; ++ly) f.set(c, lx, ly, lz, 0);
}

// Floor at v 0 where open, and at v -1 below it where that is open too.
void floor_column(MapCanvas& c, const LocalFrame& f, std::int32_t lx, std::int32_t lz,
                  BlockState floor) {
    const auto top = f.to_world(lx, 0, lz);
    // A column whose floor is already good is left entirely alone, including the cell underneath
    // it.
    if (!open_at_floor(c, top)) return;
    c.set_pos(top, floor);
    const auto below = f.to_world(lx, -1, lz);
    if (open_below_floor(c, below)) c.set_pos(below, floor);
}

}  // namespace

// Ids past the end of the table count as full, so 193 and up return true.
bool is_full_standable_solid(std::uint16_t id) {
    return id >= kNotFull.size() || !kNotFull[id];
}

// Unlisted ids need a foundation, so a block newly used on a deck is supported unless it is added
// to this list.
bool requires_solid_deck_foundation(std::uint16_t id) {
    switch (id) {
        case 0:
        case 8:
        case 9:
        case 10:
        case 11:
        case 18:
        case 78:
        case 106:
        case 161:
            return false;
        default:
            return true;
    }
}

// Fills the top cell if it is open, then works down. With depth 3 the open cells get subsoil at y
// - 1, body at y - 2, and at y - 3 the bottom block or, without one, body_alt.
void ensure_column_foundation(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                              BlockState top, const IslandStrata& strata, std::int32_t depth) {
    if (open_at_floor(canvas, {x, y, z})) canvas.set(x, y, z, top);
    // At least two levels are always tried. With depth 1 the second level gets body, because the
    // last-layer choice needs i to equal depth.
    const std::int32_t n = depth >= 3 ? depth : 2;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int64_t yy = std::int64_t{y} - i;
        if (yy < 0 || yy > 255) continue;
        const types::BlockPos p{x, static_cast<std::int32_t>(yy), z};
        // A solid cell is skipped but does not end the loop, so a gap further down is still
        // filled.
        if (!open_below_floor(canvas, p)) continue;
        BlockState s = strata.body;
        if (i == 1)
            s = strata.subsoil;
        else if (i == depth)
            s = strata.bottom ? *strata.bottom : strata.body_alt;
        canvas.set_pos(p, s);
    }
}

void support_base_foundations(MapCanvas& canvas, const LocalFrame& frame, std::int32_t x0,
                              std::int32_t x1, std::int32_t z0, std::int32_t z1, BlockState top,
                              const IslandStrata& strata) {
    // Reversed ranges and an empty canvas do nothing.
    if (x1 < x0 || z1 < z0 || canvas.empty()) return;
    for (std::int64_t lx = x0; lx <= x1; ++lx)
        for (std::int64_t lz = z0; lz <= z1; ++lz) {
            const auto deck =
                frame.to_world(static_cast<std::int32_t>(lx), 1, static_cast<std::int32_t>(lz));
            // The deck at v 1 decides, and the foundation starts at v 0 beneath it. Columns with
            // no deck block, or one that needs no support, are skipped so that nothing is built
            // under open air.
            const BlockState s = deck.y >= 0 && deck.y <= 255 ? canvas.get_pos(deck) : 0;
            if (s == 0 || !requires_solid_deck_foundation(static_cast<std::uint16_t>(s >> 4)))
                continue;
            const auto base =
                frame.to_world(static_cast<std::int32_t>(lx), 0, static_cast<std::int32_t>(lz));
            // Depth 3 covers v 0 down to v -3.
            ensure_column_foundation(canvas, base.x, base.y, base.z, top, strata, 3);
        }
}

// Lays a 3 by 3 pad at y and clears three cells above each of its columns. The result is the
// middle of the pad's upper surface: x 10, y 64, z 20 returns (10.5, 65.0, 20.5).
Point3 stamp_generator_pad(MapCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t z,
                           BlockState centre, BlockState rim) {
    for (std::int32_t dx = -1; dx <= 1; ++dx)
        for (std::int32_t dz = -1; dz <= 1; ++dz) {
            const std::int32_t px = clamp_i64(std::int64_t{x} + dx);
            const std::int32_t pz = clamp_i64(std::int64_t{z} + dz);
            canvas.set(px, y, pz, dx == 0 && dz == 0 ? centre : rim);
            for (std::int64_t k = 1; k <= 3; ++k)
                if (std::int64_t{y} + k <= 255 && std::int64_t{y} + k >= 0)
                    canvas.set(px, static_cast<std::int32_t>(y + k), pz, 0);
        }
    return {x + 0.5, static_cast<double>(y) + 1.0, z + 0.5};
}

// Stamps the base in local coordinates, in an order that matters because later steps overwrite
// earlier ones. Step 6 clears v 1 to 5 over the bed platform and v 1 to 3 over the approach, so a
// layout must keep its chests out of those columns or they are erased again.
BuiltTeam stamp_team_essentials(MapCanvas& canvas, const LocalFrame& f, std::string_view color,
                                const TeamBaseLayout& l, BlockState floor, BlockState light) {
    // 1. Spot pads.
    const std::array<std::pair<std::int32_t, std::int32_t>, 6> spots{{{l.forge_x, 0},
                                                                      {l.spawn_x, 0},
                                                                      {l.npc_x, -l.npc_dz},
                                                                      {l.npc_x, l.npc_dz},
                                                                      {l.chest_x, -l.chest_dz},
                                                                      {l.chest_x, l.chest_dz}}};
    for (const auto& [sx, sz] : spots) {
        for (std::int32_t dx = -1; dx <= 1; ++dx)
            for (std::int32_t dz = -1; dz <= 1; ++dz) {
                const auto p = f.to_world(sx + dx, 0, sz + dz);
                // Existing full floor is kept around a spot. Only the middle column of each pad is
                // cleared overhead, not all nine.
                if (open_at_floor(canvas, p)) canvas.set_pos(p, floor);
            }
        clear_above(canvas, f, sx, sz, 1, 3);
    }
    // 2. Forge marker.
    f.set(canvas, l.forge_x, 0, 0, 42 << 4);
    // The marker is written without an open-cell test, so it replaces the floor laid in step 1.
    f.set(canvas, l.forge_x, 0, -1, 41 << 4);
    f.set(canvas, l.forge_x, 0, 1, 41 << 4);
    // 3. Corridor from the forge to the spawn.
    if (std::int64_t{l.spawn_x} + 1 >= l.forge_x)
        for (std::int64_t lx = l.forge_x; lx <= std::int64_t{l.spawn_x} + 1; ++lx)
            for (std::int32_t lz = -2; lz <= 2; ++lz)
                clear_above(canvas, f, static_cast<std::int32_t>(lx), lz, 1, 3);
    // 4. Light under both NPCs, room around them.
    f.set(canvas, l.npc_x, 0, -l.npc_dz, light);
    f.set(canvas, l.npc_x, 0, l.npc_dz, light);
    // Clears three columns along local x for each NPC, but none to its sides along z.
    for (std::int32_t side : {-l.npc_dz, l.npc_dz})
        for (std::int32_t dx = -1; dx <= 1; ++dx) clear_above(canvas, f, l.npc_x + dx, side, 1, 3);
    // 5. Chests facing +x.
    const std::uint8_t facing = f.facing_of(LocalDir::PosX);
    // The ordinary chest stands on the negative z side and the ender chest on the positive side.
    canvas.place_chest(f.to_world(l.chest_x, 1, -l.chest_dz), facing, false);
    canvas.place_chest(f.to_world(l.chest_x, 1, l.chest_dz), facing, true);
    // A chest cannot open beneath a solid block, so the space above is emptied, together with two
    // cells in front for access.
    for (std::int32_t side : {-l.chest_dz, l.chest_dz}) {
        f.set(canvas, l.chest_x + 1, 1, side, 0);
        f.set(canvas, l.chest_x + 1, 2, side, 0);
        f.set(canvas, l.chest_x, 2, side, 0);
        f.set(canvas, l.chest_x, 3, side, 0);
    }
    // 6. Bed platform and its approach.
    for (std::int64_t lx = std::int64_t{l.bed_x} - 3; lx <= std::int64_t{l.bed_x} + 4; ++lx)
        for (std::int32_t lz = -3; lz <= 3; ++lz) {
            const auto x = static_cast<std::int32_t>(lx);
            // Repairs the floor only where it is open. With bed_x 10 the platform runs from 7 to
            // 14 and is seven wide.
            floor_column(canvas, f, x, lz, floor);
            clear_above(canvas, f, x, lz, 1, 5);
        }
    // The approach carries on where the platform ends and narrows to five. If approach_end_x is
    // below bed_x + 5, this loop does not run.
    for (std::int64_t lx = std::int64_t{l.bed_x} + 5; lx <= l.approach_end_x; ++lx)
        for (std::int32_t lz = -2; lz <= 2; ++lz) {
            const auto x = static_cast<std::int32_t>(lx);
            floor_column(canvas, f, x, lz, floor);
            clear_above(canvas, f, x, lz, 1, 3);
        }
    // 7. Team wool under the bed.
    const auto wool = static_cast<BlockState>((35 << 4) | wool_meta_for_color(color));
    // Four by three cells, which leaves a rim of one block around a bed that lies on bed_x and
    // bed_x + 1.
    for (std::int64_t lx = std::int64_t{l.bed_x} - 1; lx <= std::int64_t{l.bed_x} + 2; ++lx)
        for (std::int32_t lz = -1; lz <= 1; ++lz)
            f.set(canvas, static_cast<std::int32_t>(lx), 0, lz, wool);
    // 8. The bed.
    const auto foot = f.to_world(l.bed_x, 1, 0);
    // The bed goes in after the clearing of step 6, which would otherwise remove it.
    const auto head = canvas.place_bed(foot, facing);

    // 9. The team record.
    auto centre = [&](std::int32_t lx, std::int32_t lz) {
        // The half block is added after to_world, in world axes, so the centre is right whichever
        // way the frame is turned.
        const auto p = f.to_world(lx, 0, lz);
        return std::pair<double, double>{p.x + 0.5, p.z + 0.5};
    };
    // Standing height, one above the floor at v 0.
    const double y = static_cast<double>(f.origin_y) + 1.0;
    BuiltTeam t;
    t.color = color;
    const auto [spx, spz] = centre(l.spawn_x, 0);
    t.spawn = {spx, y, spz, f.yaw_dir(LocalDir::PosX)};
    t.bed_foot = foot;
    t.bed_head = head;
    const auto [fx, fz] = centre(l.forge_x, 0);
    t.forge = {fx, y, fz};
    // Both NPCs look at the column just in front of the spawn, so their yaws differ although they
    // share this target.
    const auto [lookx, lookz] = centre(clamp_i64(std::int64_t{l.spawn_x} + 1), 0);
    const auto [sx, sz] = centre(l.npc_x, -l.npc_dz);
    t.shop_npc = {sx, y, sz, yaw_towards(sx, sz, lookx, lookz)};
    const auto [ux, uz] = centre(l.npc_x, l.npc_dz);
    t.upgrade_npc = {ux, y, uz, yaw_towards(ux, uz, lookx, lookz)};
    t.origin_x = f.origin_x;
    t.origin_z = f.origin_z;
    t.approach_end = f.to_world(l.approach_end_x, 0, 0);
    t.frame = f;
    return t;
}

}  // namespace orvane::world::original_maps::primitives
