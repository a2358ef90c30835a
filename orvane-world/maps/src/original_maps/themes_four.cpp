// The built-in maps for four teams.
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "theme_kit.hpp"

namespace orvane::world::original_maps::themes_four {

using namespace kit;
using namespace primitives;

namespace {

// Draws six block maps in code, one builder per map. A builder fills its own canvas from the
// middle outward: a round centre island at y 64 with its landmark, four corner islands at y 65,
// then four team bases. Later writes replace earlier ones, so the order of statements is part of
// the design. Points returned by the generator and team stamps are collected on the way and moved,
// with the canvas, into the finalizing call that ends the builder. The direction table serves
// stairways that climb to a centre landmark from four sides.
struct Direction {
    int ex, ez, px, pz;
    std::uint16_t stair_meta;  // rises toward the middle
};
// (ex, ez) points outward from the middle and (px, pz) is the sideways step at right angles to it.
// In the second row, 18 out and 1 sideways gives (18 * 1 + 1 * 0, 18 * 0 + 1 * 1) = (18, 1). The
// stair value must match its row, because it faces the steps back toward the middle.
constexpr Direction kDirections[] = {
    {0, -1, 1, 0, 2}, {1, 0, 0, 1, 1}, {0, 1, -1, 0, 3}, {-1, 0, 0, -1, 0}};

}  // namespace

// The middle and the corner islands are written in world coordinates. The four bases are written
// once in local (u, v, w) coordinates, with v as the height above the base floor, and a LocalFrame
// turns them into place. The other builders in this namespace follow the same pattern.
BuiltArenaWorld build_zevivade() {
    MapCanvas c(1);
    constexpr BlockState kQuartz = st(155), kChiseled = st(155, 1), kObsidian = st(49);
    constexpr BlockState kEndStone = st(121), kBrick = st(98), kPrisBricks = st(168, 1);
    constexpr BlockState kDarkPris = st(168, 2), kLantern = st(169), kIron = st(42);
    constexpr BlockState kBars = st(101), kGlow = st(89), kBrickSlab = st(44, 5);
    constexpr BlockState kQuartzSlab = st(44, 7), kCyanGlass = st(95, 9), kPurple = st(95, 10);
    constexpr BlockState kLightBlue = st(95, 3), kPane = st(160, 9), kCyanClay = st(159, 9);
    constexpr BlockState kGrayClay = st(159, 7), kBeacon = st(138), kGold = st(41);
    const IslandStrata pal{kLantern, kObsidian, kEndStone, kGrayClay, kCyanClay};

    // The callback picks the top block from the offset to the island centre, and the first
    // matching test wins. The rim comes first, then the four quarters; what is left is a cross
    // five blocks wide. On the cross, (1, 7) sums to 8, a multiple of 4, and gets a lantern, while
    // (1, 6) gets quartz.
    sculpt_round_island(c, 0, 64, 0, 20.0, 20.0, 13, 401, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kCyanClay;
        if (std::abs(dx) > 2 && std::abs(dz) > 2) {
            if (d <= 0.28) return kObsidian;
            return emod(std::abs(dx) + std::abs(dz), 6) != 0 ? kBrick : kDarkPris;
        }
        return emod(dx + dz, 4) != 0 ? kQuartz : kLantern;
    });
    // Ring-shaped deck at y 72. The loop reaches 13 so that the outer radius of 12.2 is not
    // clipped. The middle band is plain floor and the two edges carry panes on alternate squares:
    // (10, 0) is quartz, (9, 0) is edge without a pane, and (12, 0) is edge with one at y 73.
    for (int dx = -13; dx <= 13; ++dx)
        for (int dz = -13; dz <= 13; ++dz) {
            const double r = std::sqrt(static_cast<double>(dx * dx + dz * dz));
            if (r < 9 || r > 12.2) continue;
            if (r >= 9.7 && r <= 11.4) {
                c.set(dx, 72, dz, kQuartz);
            } else {
                c.set(dx, 72, dz, kCyanClay);
                if (emod(dx + dz, 2) == 0) c.set(dx, 73, dz, kPane);
            }
        }
    // The supports and stairs come after the deck because both write into it. A support at 11 out
    // and 2 sideways is about 11.2 from the centre, so its top block at y 72 takes the place of a
    // deck block.
    for (const Direction& d : kDirections) {
        for (int side : {2, -2})
            for (int y = 65; y <= 72; ++y)
                c.set(11 * d.ex + side * d.px, y, 11 * d.ez + side * d.pz,
                      (y - 64) % 3 == 0 ? kLantern : kDarkPris);
        // Step s sits at distance 18 - s with its stair at y 65 + s, so the flight starts at 18
        // out on y 65 and ends at 11 out on y 72, level with the deck. The two cleared blocks
        // above each step give headroom. At s = 6 they are y 72 and 73 at distance 12, which opens
        // the deck edge and removes its panes.
        for (int s = 0; s <= 7; ++s)
            for (int l = -1; l <= 1; ++l) {
                const int x = (18 - s) * d.ex + l * d.px, z = (18 - s) * d.ez + l * d.pz;
                c.set(x, 64 + s, z, kBrick);
                c.set(x, 65 + s, z, st(156, d.stair_meta));
                c.set(x, 66 + s, z, 0);
                c.set(x, 67 + s, z, 0);
            }
    }
    // The glass column leaves y 67 to 73 untouched, so the space around the deck height stays
    // open. It is laid first on purpose: the beacon at y 65, the disc centre at y 84 to 86 and the
    // lantern at y 87 replace its blocks.
    for (int y = 65; y <= 87; ++y)
        if (y < 67 || y > 73) c.set(0, y, 0, y % 2 == 1 ? kCyanGlass : kPurple);
    c.set(0, 65, 0, kBeacon);
    // A shallow disc built in three zones that rise one block toward the centre, with bases at y
    // 82, 83 and 84. The zones overlap in height by one layer, so no gap opens between them: at
    // (8, 0) the blocks are at y 82 and 83, and at (7, 0) they are at y 83 and 84.
    for (int dx = -10; dx <= 10; ++dx)
        for (int dz = -10; dz <= 10; ++dz) {
            const double r = std::sqrt(static_cast<double>(dx * dx + dz * dz));
            if (r > 10.2) continue;
            if (r >= 7.8) {
                c.set(dx, 82, dz, emod(dx + dz, 3) == 0 ? kLantern : kObsidian);
                if (r <= 9.2) c.set(dx, 83, dz, kCyanClay);
            } else if (r >= 4.5) {
                c.set(dx, 83, dz, kObsidian);
                c.set(dx, 84, dz,
                      emod(std::abs(dx) + std::abs(dz), 4) == 0 ? kLightBlue : kPrisBricks);
            } else {
                c.set(dx, 84, dz, kObsidian);
                c.set(dx, 85, dz, kPurple);
                if (r <= 2.5) c.set(dx, 86, dz, kLantern);
            }
        }
    // The lanterns and the beacon on the axis are written after the dome so that they win wherever
    // the dome touches the same blocks.
    build_dome(c, 0, 85, 0, 4.2, 4.5, kPurple, kQuartz, kBeacon);
    c.set(0, 87, 0, kLantern);
    c.set(0, 88, 0, kLantern);
    c.set(0, 90, 0, kBeacon);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{11, -11}, {11, 11}, {-11, 11}, {-11, -11}}) {
        // The signs point away from the map centre, so one offset works in all four corners. For
        // the pad at (11, -11) they are 1 and -1, which puts the lantern at (13, -13).
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kChiseled));
        // The column under the lantern is secured at y 64 before the lantern starts at y 65, so
        // the lantern does not depend on what the sculpted surface has at that spot.
        ensure_column_foundation(c, x + 2 * sx, 64, z + 2 * sz, kObsidian, pal, 4);
        build_stone_lantern(c, x + 2 * sx, 65, z + 2 * sz, kBars, kLantern, kQuartzSlab);
    }
    // Each corner has its own fixed seed, which keeps the four islands distinct and the map the
    // same on each build. The u suffix on the first tuple sets the seed type for the whole list.
    for (auto [x, z, seed] :
         {std::tuple{44, -44, 420u}, {44, 44, 421u}, {-44, 44, 422u}, {-44, -44, 423u}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kObsidian;
            return emod(dx + dz, 3) != 0 ? kEndStone : kQuartz;
        });
        ensure_column_foundation(c, x + 3 * sx, 65, z, kObsidian, pal, 3);
        ensure_column_foundation(c, x, 65, z + 3 * sz, kObsidian, pal, 3);
        // The sign factors tilt the two spires away from the map centre, one along x and one along
        // z. At (44, -44) they stand at (47, -44) and (44, -47).
        build_crystal_spire(c, x + 3 * sx, 66, z, 0.4 * sx, 1.0, 0.0, 6, kPurple, kCyanGlass,
                            kLantern);
        build_crystal_spire(c, x, 66, z + 3 * sz, 0.0, 1.0, 0.4 * sz, 6, kCyanGlass, kLightBlue,
                            kLantern);
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kPrisBricks));
    }

    static constexpr BaseSign kSign{"ORBITAL BAY 09", "Zevivade Sector"};
    static constexpr BannerPattern kBanner[] = {{"cbo", 9}};
    std::vector<BuiltTeam> teams;
    const auto slots = axis_slots(68);
    // The index pairs a colour with a slot, so the order of kTeamColors and of axis_slots together
    // decides which team gets which side. Both must supply at least four entries.
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        const BlockState clay = st(159, m), glass = st(95, m);
        // The first callback is the outline and the second the surface. The outline is 13 wide at
        // the back up to u -5, 21 wide up to u 2 and 11 wide in front. The rim tests in the
        // surface callback repeat those half widths (6, 10, 5), so a change to the outline needs
        // the same change there.
        sculpt_framed_island(
            c, f, -10, 9, -10, 10, 11, 440 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                if (u <= -5) return std::abs(w) <= 6;
                if (u <= 2) return std::abs(w) <= 10;
                return std::abs(w) <= 5;
            },
            [&](int u, int w) {
                const int aw = std::abs(w);
                if (u == -10 || u == 9 || aw == 10 || (aw == 6 && u <= -5) || (aw == 5 && u >= 3))
                    return clay;
                if (aw == 2 && u >= -5 && u <= 6) return kLantern;
                if (aw <= 1 && u >= -2) return kQuartz;
                return emod(u + w, 4) == 0 ? kCyanClay : kBrick;
            });
        // Back wall with an arched top. Integer division keeps the arch flat in the middle: w of 0
        // to 3 gives 7, w 4 gives 6, w 5 gives 5 and w 6 gives 4. The tests run from frame to
        // filling, so the window glass cannot replace the bottom row, the sides or the top edge.
        for (int w = -6; w <= 6; ++w) {
            const int top = 7 - (w * w) / 10;
            for (int v = 1; v <= top; ++v) {
                BlockState b = clay;
                if (std::abs(w) == 6 || v == 1)
                    b = kObsidian;
                else if (v == top)
                    b = kQuartz;
                else if (std::abs(w) <= 3 && v <= 5)
                    b = kCyanGlass;
                f.set(c, -10, v, w, b);
            }
        }
        // The roof uses the same curve as the back wall but starts from 8, so it lies one block
        // above the wall top at each w. The front edge at u -5 is tested first and therefore cuts
        // across the side beams and the central light strip.
        for (int u = -9; u <= -5; ++u)
            for (int w = -6; w <= 6; ++w) {
                BlockState b = kCyanGlass;
                if (u == -5)
                    b = emod(w, 2) == 0 ? kQuartz : clay;
                else if (std::abs(w) == 6)
                    b = kObsidian;
                else if (w == 0)
                    b = kLantern;
                f.set(c, u, 8 - (w * w) / 10, w, b);
            }
        // Both flanks come from one body: w is multiplied by s, which makes the second side a
        // mirror image of the first. An edit here changes both sides of all four bases.
        for (int s : {-1, 1}) {
            for (int u = -4; u <= 1; ++u) {
                f.set(c, u, 1, 9 * s, kObsidian);
                f.set(c, u, 4, 9 * s, kObsidian);
                for (int v : {2, 3})
                    f.set(c, u, v, 9 * s, (u == -2 || u == -1) ? glass : kCyanClay);
            }
            for (int v = 5; v <= 7; ++v) f.set(c, -2, v, 9 * s, kIron);
            for (int v = 8; v <= 12; ++v) f.set(c, -2, v, 9 * s, kBars);
            f.set(c, -2, 13, 9 * s, kLantern);
            f.set(c, -2, 14, 9 * s, kLightBlue);
            f.set(c, 1, 1, 8 * s, kObsidian);
            // The standing banner goes on v 2, so the block at v 1 has to be placed first to carry
            // it.
            f.place_banner(c, 1, 2, 8 * s, LocalDir::PosX, m, kBanner);
            f.set(c, 7, 1, 5 * s, kObsidian);
            f.set(c, 7, 2, 5 * s, kPrisBricks);
            f.set(c, 7, 3, 5 * s, kLantern);
            f.set(c, 7, 4, 5 * s, kBrickSlab);
            f.set(c, 2, 1, 7 * s, kGold);
            f.set(c, 2, 2, 7 * s, kPane);
        }
        // The sign hangs at u -9 against the back wall at u -10. Moving the wall or opening it at
        // v 2 would leave the sign with nothing behind it.
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        // These bounds repeat the ones given to sculpt_framed_island above. Change both calls
        // together, or part of the base falls outside the area handled here.
        support_base_foundations(c, f, -10, 9, -10, 10, kObsidian, pal);
        // The team stamp is the last write to the base, so its blocks take precedence over
        // decoration in the same place. The returned record is stored in slot order.
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kQuartz, kGlow));
    }
    // The diamond list is passed before the emerald list, the reverse of their declaration. Both
    // are vectors of Point3, so swapping them would still compile and exchange the two generator
    // kinds. The 20.0 and 6.0 near the end are the same figures the centre and corner islands were
    // sculpted with.
    return finalize_arena_world_at_mid("zevivade", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 9, 10, kObsidian,
                                       false, 9.5, 20.0, 6.0);
}

// Runs through the same phases as build_zevivade. The bases have a raised deck at v 6, and the
// back wall, the posts below it and the side stairs are all sized for that height, so they have to
// change together.
BuiltArenaWorld build_sky_citadel() {
    MapCanvas c(1);
    constexpr BlockState kQuartz = st(155), kChiseled = st(155, 1), kPillar = st(155, 2);
    constexpr BlockState kGold = st(41), kLapis = st(22), kLantern = st(169), kBrick = st(98);
    constexpr BlockState kWhite = st(95, 0), kYellow = st(95, 4), kBlue = st(95, 11);
    constexpr BlockState kWall = st(139), kBars = st(101), kBrickSlab = st(44, 5);
    constexpr BlockState kQuartzSlab = st(44, 7), kGlow = st(89);
    const IslandStrata pal{kChiseled, kBrick, st(1), kQuartz, kLapis};

    // The lantern spots are tested before the cross and the quarters because they lie in both: (5,
    // 0) is on the cross and (3, 3) is in a quarter. Without that order the floor patterns would
    // cover them.
    sculpt_round_island(c, 0, 64, 0, 20.0, 20.0, 13, 501, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kChiseled;
        const int ax = std::abs(dx), az = std::abs(dz);
        if ((ax == 0 && az == 0) || (ax == 5 && az == 0) || (ax == 0 && az == 5) ||
            (ax == 3 && az == 3))
            return kLantern;
        if (ax < 3 || az < 3) return emod(dx + dz, 4) == 0 ? kGold : kQuartz;
        if (d <= 0.35) return emod(dx + dz, 3) == 0 ? kLapis : kQuartz;
        return kBrick;
    });
    // Eight columns in mirrored pairs carry the ring above. Each is about 7.6 from the centre,
    // inside the ring's band of 6.8 to 8.2, so the ring written next also covers their top block
    // at y 74.
    for (auto [x, z] :
         {std::pair{7, -3}, {7, 3}, {-7, -3}, {-7, 3}, {-3, 7}, {3, 7}, {-3, -7}, {3, -7}})
        for (int y = 65; y <= 74; ++y) c.set(x, y, z, (y == 65 || y == 74) ? kGold : kPillar);
    for (int dx = -8; dx <= 8; ++dx)
        for (int dz = -8; dz <= 8; ++dz) {
            const double r = std::sqrt(static_cast<double>(dx * dx + dz * dz));
            if (r < 6.8 || r > 8.2) continue;
            c.set(dx, 74, dz, kQuartz);
            // The sum is often negative here. A plain % would give -1 for an odd negative sum and
            // miss the comparison with 1, which would break the alternation on one side of the
            // ring.
            c.set(dx, 75, dz, emod(dx + dz, 2) == 1 ? kLapis : kGold);
        }
    c.set(0, 75, 0, kGold);
    for (auto [x, z] : {std::pair{3, 0}, {-3, 0}, {0, 3}, {0, -3}}) c.set(x, 75, z, kLantern);
    // The dome starts at y 76, directly above the ring's upper course. Its cap at y 86 is 10
    // higher, in line with the 10.0 argument, and is written afterwards so that it replaces the
    // dome block on the axis.
    build_dome(c, 0, 76, 0, 7.6, 10.0, kLapis, kGold, kLantern);
    c.set(0, 86, 0, kGold);
    c.set(0, 87, 0, kLantern);
    c.set(0, 88, 0, kYellow);
    for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        build_sweeping_buttress(c, 0, 65, 0, dx, dz, 18.0, 7.0, 11.5, kQuartz, kGold);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{11, -11}, {11, 11}, {-11, 11}, {-11, -11}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kChiseled));
        ensure_column_foundation(c, x + 3 * sx, 64, z + 3 * sz, kChiseled, pal, 3);
        build_stone_lantern(c, x + 3 * sx, 65, z + 3 * sz, kPillar, kLantern, kQuartzSlab);
    }
    // Each corner island gets an open pavilion: four posts at 3 blocks from the centre run from y
    // 66 to 69, gold tops sit at y 70 and the dome starts at y 71. The lantern at y 72 is set
    // after the dome so that the dome cannot overwrite it.
    for (auto [x, z, seed] :
         {std::tuple{44, -44, 520u}, {44, 44, 521u}, {-44, 44, 522u}, {-44, -44, 523u}}) {
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kChiseled;
            return emod(dx + dz, 3) == 0 ? kLapis : kQuartz;
        });
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kGold));
        for (auto [px, pz] :
             {std::pair{x + 3, z + 3}, {x - 3, z + 3}, {x + 3, z - 3}, {x - 3, z - 3}}) {
            ensure_column_foundation(c, px, 65, pz, kChiseled, pal, 3);
            for (int y = 66; y <= 69; ++y) c.set(px, y, pz, kPillar);
            c.set(px, 70, pz, kGold);
        }
        build_dome(c, x, 71, z, 4.0, 4.5, kQuartz, kLapis, kLantern);
        c.set(x, 72, z, kLantern);
    }

    static constexpr BannerPattern kBanner[] = {{"bo", 4}};
    std::vector<BuiltTeam> teams;
    const auto slots = axis_slots(68);
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        // The stair block is asked from the frame because its value depends on how this base is
        // turned. A fixed value would keep one world direction while the rest of the base rotates.
        const BlockState stair = st(156, f.stair_facing_of(LocalDir::NegX));
        sculpt_framed_island(
            c, f, -10, 9, -10, 10, 12, 540 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) { return u <= -3 ? std::abs(w) <= 10 : std::abs(w) <= 7; },
            [&](int u, int w) {
                const int aw = std::abs(w);
                if (u == -10 || u == 9 || aw == 10 || (aw == 7 && u >= -2)) return kChiseled;
                if (aw <= 1 && u >= -2) return kQuartz;
                return emod(u + w, 4) == 0 ? kLapis : kBrick;
            });
        // The columns at w 5 and 9 on both sides are tested first, so they run the full height and
        // interrupt the coloured bands at v 3, 5 and 6.
        for (int w = -9; w <= 9; ++w)
            for (int v = 1; v <= 6; ++v) {
                BlockState b = kQuartz;
                if (std::abs(w) == 5 || std::abs(w) == 9)
                    b = kPillar;
                else if (v == 3 && std::abs(w) <= 2)
                    b = kBlue;
                else if (v == 5)
                    b = kLapis;
                else if (v == 6)
                    b = kGold;
                f.set(c, -10, v, w, b);
            }
        // Deck behind the front edge at u -6, with lights set into the floor at u -8. Slabs form a
        // broken parapet on even w, except at 6 on either side, because the banners placed below
        // stand exactly there on v 7.
        for (int u = -9; u <= -6; ++u)
            for (int w = -9; w <= 9; ++w) {
                BlockState b = kQuartz;
                const int aw = std::abs(w);
                if (u == -6)
                    b = kGold;
                else if (u == -8 && (aw == 0 || aw == 4 || aw == 7))
                    b = kLantern;
                f.set(c, u, 6, w, b);
                if (u == -6 && emod(w, 2) == 0 && aw != 6) f.set(c, u, 7, w, kQuartzSlab);
            }
        for (int s : {-1, 1}) {
            // Step k has its support at v 5 - k and its stair one above. It begins at u -5 with
            // the stair on v 6, level with the deck, and ends at u 0 with the stair on v 1 and the
            // support set into the floor at v 0.
            for (int k = 0; k <= 5; ++k) {
                f.set(c, -5 + k, 5 - k, 9 * s, kBrick);
                f.set(c, -5 + k, 6 - k, 9 * s, stair);
            }
            for (int v = 1; v <= 11; ++v) f.set(c, -9, v, 9 * s, kPillar);
            f.set(c, -9, 12, 9 * s, kLantern);
            f.set(c, -9, 13, 9 * s, kGold);
            f.place_banner(c, -6, 7, 6 * s, LocalDir::PosX, m, kBanner);
            for (int v = 1; v <= 5; ++v) f.set(c, -6, v, 5 * s, kPillar);
            f.set(c, 7, 1, 6 * s, kChiseled);
            f.set(c, 7, 2, 6 * s, kWall);
            f.set(c, 7, 3, 6 * s, kLantern);
            f.set(c, 7, 4, 6 * s, kBrickSlab);
            f.set(c, 2, 1, 6 * s, kBars);
            f.set(c, -9, 7, 7 * s, kWhite);
        }
        // A beam one block under the deck edge closes the gap between the posts at w -5 and 5. Its
        // team colour sits between gold ends at w -4 and 4.
        for (int w = -4; w <= 4; ++w) f.set(c, -6, 5, w, std::abs(w) == 4 ? kGold : st(159, m));
        support_base_foundations(c, f, -10, 9, -10, 10, kChiseled, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kQuartz, kGlow));
    }
    return finalize_arena_world_at_mid("sky_citadel", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 0, 11, kQuartz,
                                       false, 9.5, 20.0, 6.0);
}

// The bases here run to u 10, one row further than in the other builders. That goes together with
// axis_slots(66), kLayout10 and corner islands at 43, where the others use 68, kLayout9 and 44.
// Treat these values as one set when resizing.
BuiltArenaWorld build_amber_bastion() {
    MapCanvas c(37);
    constexpr BlockState kObsidian = st(49), kBrick = st(98), kCracked = st(98, 2);
    constexpr BlockState kRedSand = st(179), kOrange = st(159, 1), kBrown = st(159, 12);
    constexpr BlockState kNether = st(112), kFence = st(113), kGlow = st(89), kLamp = st(124);
    constexpr BlockState kIron = st(42), kGold = st(41), kBars = st(101), kSlab = st(44, 5);
    constexpr BlockState kPillar = st(155, 2), kGlass = st(95, 1), kAnvil = st(145);
    const IslandStrata pal{kGlow, kObsidian, kBrick, kNether, kOrange};

    sculpt_round_island(c, 0, 64, 0, 20.0, 20.0, 13, 901, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kOrange;
        if (std::abs(dx) < 3 || std::abs(dz) < 3) return emod(dx + dz, 4) == 0 ? kRedSand : kBrick;
        return emod(dx + dz, 5) == 0 ? kCracked : kObsidian;
    });
    // The lava channels run along both axes at y 63, one block below the island's surface level.
    // Positions -4 to 4 are skipped, which is exactly the width of the tower's lowest storeys, so
    // no channel runs under the tower.
    for (int t = -14; t <= 14; ++t) {
        if (t >= -4 && t <= 4) continue;
        c.place_sealed_lava(t, 63, 0, 1, kObsidian);
        c.place_sealed_lava(0, 63, t, 1, kObsidian);
    }
    c.set(0, 64, 0, kLamp);
    // The tower is 9 blocks wide for levels 1 to 4 and 7 wide above. Levels 1 to 3 are a shell
    // with a three-block opening in each face, level 4 is a closed ceiling, and from level 5 on
    // the inside is filled with brick.
    for (int level = 1; level <= 14; ++level) {
        const int k = level <= 4 ? 4 : 3;
        const int y = 64 + level;
        for (int x = -k; x <= k; ++x)
            for (int z = -k; z <= k; ++z) {
                const bool outline = std::abs(x) == k || std::abs(z) == k;
                const bool corner = std::abs(x) == k && std::abs(z) == k;
                const bool door = std::abs(x) <= 1 || std::abs(z) <= 1;
                BlockState b = kBrick;
                if (level <= 3) {
                    if (!outline || door) continue;
                    if (corner) b = level <= 2 ? kObsidian : kOrange;
                } else if (level == 4) {
                    if (!outline)
                        b = (x == 0 && z == 0) ? kLamp : kObsidian;
                    else if (corner)
                        b = kObsidian;
                } else if (!outline) {
                    // From here on the interior and corner cases are settled first, so the later
                    // tests see only blocks in the middle part of a face. The gold band at level
                    // 12 therefore leaves its corners orange, as 12 is a multiple of 3.
                    b = kBrick;
                } else if (corner) {
                    b = level % 3 == 0 ? kOrange : kObsidian;
                } else if (level == 6 || level == 8) {
                    b = door ? kBars : kBrick;
                } else if (level == 7) {
                    // Picks the coordinate that runs along the face, so one rule serves all four
                    // faces. With k = 3, (3, 1) gives 1 and becomes bars, while (0, 3) gives 0 and
                    // becomes the lamp. Corners were handled above, so exactly one coordinate
                    // equals k in size.
                    const int along = std::abs(x) == k ? z : x;
                    b = along == 0 ? kLamp : (std::abs(along) == 1 ? kBars : kBrick);
                } else if (level == 12) {
                    b = kGold;
                }
                c.set(x, y, z, b);
            }
    }
    // The crown stands directly on the tower, whose last level is y 78. It goes from 7 by 5 blocks
    // to 5 by 3 and widens again to 11 by 5; gold tips extend that to 13 along x. The central
    // stack then starts at y 86.
    c.fill(-3, 79, -2, 3, 80, 2, kObsidian);
    c.fill(-2, 81, -1, 2, 82, 1, kIron);
    c.fill(-5, 83, -2, 5, 85, 2, kIron);
    c.fill(-6, 84, -1, -6, 85, 1, kGold);
    c.fill(6, 84, -1, 6, 85, 1, kGold);
    c.set(0, 86, 0, kLamp);
    c.set(0, 87, 0, kGlass);
    c.set(0, 88, 0, kGlow);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{11, -11}, {11, 11}, {-11, 11}, {-11, -11}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kOrange));
        ensure_column_foundation(c, x + 3 * sx, 64, z + 3 * sz, kObsidian, pal, 3);
        build_stone_lantern(c, x + 3 * sx, 65, z + 3 * sz, kFence, kGlow, kSlab);
    }
    for (auto [x, z, seed] :
         {std::tuple{43, -43, 920u}, {43, 43, 921u}, {-43, 43, 922u}, {-43, -43, 923u}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kObsidian;
            return emod(dx + dz, 3) == 0 ? kOrange : kBrick;
        });
        // Two posts on one diagonal lean toward each other and meet above the pad. For the island
        // at (43, -43) the first stands at (40, -46) and steps through (41, -45) at y 71 to (42,
        // -44) at y 72, next to the lamp at (43, -43). The second mirrors it from (46, -40), and
        // the anvils take the other diagonal.
        for (int post : {1, -1}) {
            // Post A leans with (+sx, -sz), post B with (-sx, +sz).
            const int ax = x - 3 * sx * post, az = z + 3 * sz * post;
            ensure_column_foundation(c, ax, 65, az, kObsidian, pal, 3);
            c.set(ax, 66, az, kObsidian);
            c.set(ax, 67, az, kObsidian);
            c.set(ax, 68, az, kOrange);
            c.set(ax, 69, az, kObsidian);
            c.set(ax, 70, az, kObsidian);
            c.set(ax + sx * post, 71, az - sz * post, kIron);
            c.set(ax + 2 * sx * post, 72, az - 2 * sz * post, kGold);
        }
        c.set(x, 72, z, kLamp);
        c.set(x, 73, z, kIron);
        c.set(x, 74, z, kGlow);
        c.set(x + 3 * sx, 66, z + 3 * sz, kAnvil);
        c.set(x - 3 * sx, 66, z - 3 * sz, kAnvil);
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kGold));
    }

    static constexpr BaseSign kSign{"AMBER BASTION", "Obsidian Forge"};
    static constexpr BannerPattern kBanner[] = {{"mc", 15}};
    std::vector<BuiltTeam> teams;
    const auto slots = axis_slots(66);
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        // The outline narrows from 19 to 17 to 13 blocks as u grows. Only the widest and narrowest
        // parts have a side test in the rim rule; the middle part takes the general floor pattern
        // up to its edge.
        sculpt_framed_island(
            c, f, -10, 10, -9, 9, 12, 940 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                if (u <= -5) return std::abs(w) <= 9;
                if (u <= 5) return std::abs(w) <= 8;
                return std::abs(w) <= 6;
            },
            [&](int u, int w) {
                const int aw = std::abs(w);
                if (u == -10 || u == 10 || aw == 9 || (aw == 6 && u >= 6)) return kOrange;
                if (aw <= 1 && u >= -2) return kBrick;
                return emod(u + w, 4) == 0 ? kBrown : kCracked;
            });
        // Two solid towers, 5 by 4 blocks and 10 high, mirrored across w. The patterns are
        // computed from aw, the distance from the middle, and the sign is applied only when
        // writing, so left and right match block for block.
        for (int s : {-1, 1}) {
            for (int v = 1; v <= 10; ++v)
                for (int u = -10; u <= -6; ++u)
                    for (int aw = 6; aw <= 9; ++aw) {
                        const bool end_row = u == -10 || u == -6, side = aw == 6 || aw == 9;
                        BlockState b = kBrick;
                        if (end_row && side) {
                            b = kObsidian;
                        } else if (end_row) {
                            if (v == 5)
                                b = kOrange;
                            else if (v == 7 && u == -6)
                                b = st(159, m);
                            else if (v == 10)
                                b = aw == 7 ? kSlab : kObsidian;
                        } else if (side) {
                            if (v == 5)
                                b = kOrange;
                            else if (v == 10)
                                b = emod(u + aw, 2) == 1 ? kSlab : kObsidian;
                        }
                        f.set(c, u, v, s * aw, b);
                    }
            f.set(c, -8, 11, 7 * s, kGlow);
            f.set(c, -8, 12, 7 * s, kBars);
            for (int v = 1; v <= 4; ++v) f.set(c, -6, v, 5 * s, kBrick);
            f.set(c, -6, 5, 5 * s, kObsidian);
            // The banner is given a fixed 1 where the other builders pass the team value m. In
            // this base the team colour is shown by the tower panels at v 7 and by the team
            // stamp's own colour argument.
            f.place_banner(c, -6, 6, 5 * s, LocalDir::PosX, 1, kBanner);
            f.set(c, 8, 1, 5 * s, kObsidian);
            f.set(c, 8, 2, 5 * s, kGlow);
            f.set(c, 8, 3, 5 * s, kBars);
            f.set(c, 8, 4, 5 * s, kSlab);
            f.set(c, -5, 1, 7 * s, kPillar);
            f.set(c, -5, 2, 7 * s, kLamp);
        }
        // The wall fills w -5 to 5, exactly the space between the towers, whose inner sides are at
        // 6. Widening the towers means narrowing this loop.
        for (int w = -5; w <= 5; ++w) {
            f.set(c, -10, 1, w, kBrick);
            f.set(c, -10, 2, w, kBrick);
            f.set(c, -10, 4, w, kBrick);
            f.set(c, -10, 3, w, std::abs(w) <= 2 ? kBars : kBrick);
            f.set(c, -10, 5, w, kOrange);
            f.set(c, -10, 6, w, emod(w, 2) == 1 ? kSlab : kObsidian);
        }
        // The hearth hood and flue are stacked from v 5 up to v 9, narrowing as they rise. The
        // space below v 5 stays free for the sign and the blocks on the floor in front of the
        // wall.
        for (int u = -9; u <= -7; ++u)
            for (int w = -3; w <= 3; ++w)
                f.set(c, u, 5, w, (u == -8 && w == 0) ? kLamp : kObsidian);
        for (int u = -9; u <= -8; ++u)
            for (int w = -2; w <= 2; ++w) f.set(c, u, 6, w, kNether);
        for (int v = 7; v <= 9; ++v) {
            f.set(c, -9, v, -1, kNether);
            f.set(c, -9, v, 1, kNether);
            f.set(c, -9, v, 0, v == 9 ? kBars : kObsidian);
        }
        // This block has a front, so it goes through a frame helper that receives a local
        // direction. A plain set with a fixed value would not turn with the base.
        f.set_facing_2_5(c, -9, 1, -4, 62, LocalDir::PosX);
        f.set(c, -9, 1, 4, kAnvil);
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -10, 10, -9, 9, kObsidian, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout10, kBrick, kLamp));
    }
    return finalize_arena_world_at_mid("amber_bastion", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 1, 15, kObsidian,
                                       true, 9.5, 20.0, 6.0);
}

namespace {

// Spreads four stone looks by position instead of by random numbers, so the same input gives the
// same block on each build. Of nine remainders, two are mossy, two cracked, one chiseled and four
// plain. An input of 117 leaves 0 and returns st(98, 1); 104 leaves 5 and returns the plain block.
BlockState stone_variant(std::int64_t q) {
    switch (emod(q, 9)) {
        case 0:
        case 1:
            return st(98, 1);
        case 2:
        case 3:
            return st(98, 2);
        case 4:
            return st(98, 3);
        default:
            return st(98);
    }
}

}  // namespace

// The centre is a three-tier pyramid whose lowest tier is hollow and shelters the emerald pads at
// y 64. The tiers have to be complete before the stairs, which cut into them, and the roof frame
// stands on the top tier at y 76.
BuiltArenaWorld build_emerald_ruins() {
    MapCanvas c(21);
    constexpr BlockState kBrick = st(98), kMossy = st(98, 1), kCracked = st(98, 2);
    constexpr BlockState kChiseled = st(98, 3), kGrass = st(2), kGold = st(41), kGlow = st(89);
    constexpr BlockState kWall = st(139), kSlab = st(44, 5), kJunglePlanks = st(5, 3);
    const IslandStrata pal{kWall, st(3), st(1), st(48), kMossy};

    sculpt_round_island(c, 0, 64, 0, 20.5, 20.5, 13, 601, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kMossy;
        if (d > 0.72) return emod(dx + dz, 4) == 0 ? kCracked : kGrass;
        return emod(dx + dz, 5) == 0 ? kMossy : kBrick;
    });
    // A square tier: j is half its width without the middle block, and y0 to y1 are its layers,
    // both included. Each tier in the list starts one above the previous y1, so the stack has no
    // gaps.
    struct Tier {
        int j, y0, y1;
    };
    for (const Tier& t : {Tier{13, 65, 68}, {9, 69, 72}, {6, 73, 76}})
        for (int y = t.y0; y <= t.y1; ++y)
            for (int x = -t.j; x <= t.j; ++x)
                for (int z = -t.j; z <= t.j; ++z) {
                    const bool ex = std::abs(x) == t.j, ez = std::abs(z) == t.j, top = y == t.y1;
                    const int ax = std::abs(x), az = std::abs(z);
                    // Only the layers of the bottom tier below its top are hollow. Their outer
                    // walls have two five-block openings per face, from 5 to 9 on both sides of
                    // the middle, in line with the pads at 7. The upper tiers skip nothing and are
                    // solid.
                    if (t.j == 13 && !top) {
                        if (!ex && !ez) continue;
                        if ((ez && ax >= 5 && ax <= 9) || (ex && az >= 5 && az <= 9)) continue;
                    }
                    BlockState b = kBrick;
                    // These lights are set into the top layer of the bottom tier, at y 68, where
                    // they serve as ceiling lights for the hollow room. Those under the second
                    // tier, which reaches 9, can be seen only from below.
                    const bool lit =
                        t.j == 13 && top &&
                        ((ax == 0 && az == 0) || (ax == 3 && az == 3) || (ax == 0 && az == 7) ||
                         (ax == 7 && az == 0) || (ax == 7 && az == 7) || (ax == 0 && az == 9) ||
                         (ax == 9 && az == 0) || (ax == 3 && az == 9) || (ax == 9 && az == 3));
                    if (ex && ez && top)
                        b = kGold;
                    else if (lit)
                        b = kGlow;
                    else if (ex || ez || top)
                        b = stone_variant(7 * x + 13 * (y - 64) + 19 * z);
                    c.set(x, y, z, b);
                }
    for (auto [x, z] :
         {std::pair{4, 4}, {-4, 4},   {4, -4},  {-4, -4}, {9, 0},   {-9, 0}, {0, 9},
          {0, -9},         {6, 0},    {-6, 0},  {0, 6},   {0, -6},  {10, 4}, {-10, -4},
          {4, 10},         {-4, -10}, {-10, 4}, {10, -4}, {-4, 10}, {4, -10}}) {
        // Spots with both coordinates at 4 become pillars from y 65 to 67 and fill the room from
        // floor to ceiling. The other spots are lights set level with the floor.
        if (std::abs(x) == 4 && std::abs(z) == 4) {
            c.set(x, 65, z, kChiseled);
            c.set(x, 66, z, kGlow);
            c.set(x, 67, z, kChiseled);
        } else {
            c.set(x, 64, z, kGlow);
        }
    }
    c.set(0, 64, 0, kGlow);
    // Step k is at distance 16 - k with its stair at y 65 + k, so the flight runs from y 65 at 16
    // out to y 76 at 5 out, level with the top tier. The three blocks above each step are cleared,
    // which is why this follows the tiers. The outer columns form a kerb with gold on every third
    // step.
    for (const Direction& d : kDirections)
        for (int k = 0; k <= 11; ++k)
            for (int l = -2; l <= 2; ++l) {
                const int x = (16 - k) * d.ex + l * d.px, z = (16 - k) * d.ez + l * d.pz;
                if (std::abs(l) <= 1) {
                    c.set(x, 64 + k, z, kBrick);
                    c.set(x, 65 + k, z, st(109, d.stair_meta));
                    for (int a = 66; a <= 68; ++a) c.set(x, a + k, z, 0);
                } else {
                    c.set(x, 65 + k, z, k % 3 == 0 ? kGold : kChiseled);
                }
            }
    for (auto [x, z] : {std::pair{5, 5}, {-5, 5}, {5, -5}, {-5, -5}}) {
        for (int y = 77; y <= 80; ++y) c.set(x, y, z, kChiseled);
        c.set(x, 81, z, kGlow);
    }
    // The square frame at y 82 rests on the four posts, whose lights end at y 81. The diagonals
    // cross at (0, 82, 0) and so carry the gold, emerald-pad block and light stacked on the axis.
    for (int t = -5; t <= 5; ++t) {
        c.set(t, 82, -5, kGold);
        c.set(t, 82, 5, kGold);
        c.set(-5, 82, t, kGold);
        c.set(5, 82, t, kGold);
    }
    for (int t = -4; t <= 4; ++t) {
        c.set(t, 82, t, kGold);
        c.set(t, 82, -t, kGold);
    }
    for (auto [x, z] : {std::pair{5, 5}, {-5, 5}, {5, -5}, {-5, -5}})
        c.place_floor_skull({x, 83, z}, 0, 0);
    c.set(0, 83, 0, kGold);
    c.set(0, 84, 0, st(133));
    c.set(0, 85, 0, kGlow);
    static constexpr std::array<std::string_view, 4> kAltar{"EMERALD RUINS", "Ancient Altar",
                                                            "Orvane", ""};
    // Placed after the stairs because the last step toward -z clears y 77 to 79 at this spot and
    // would erase the sign.
    c.place_standing_sign({0, 77, -5}, 0, kAltar);
    c.place_flower_pot({2, 77, -5}, "minecraft:tallgrass", 2);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{7, -7}, {7, 7}, {-7, 7}, {-7, -7}})
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kGold));
    // The trees stand outside the lowest tier, which ends at 13, and away from the stairways,
    // which reach only 2 to either side of an axis. The last number is the seed for the tree's
    // shape.
    for (auto [x, z, seed] :
         {std::tuple{15, -10, 610}, {-15, 10, 611}, {10, 15, 612}, {-10, -15, 613}}) {
        ensure_column_foundation(c, x, 64, z, kGrass, pal, 3);
        build_jungle_tree(c, x, 65, z, 7, seed);
    }
    for (auto [x, z, seed, tree] : {std::tuple{44, -44, 620u, 630},
                                    {44, 44, 621u, 631},
                                    {-44, 44, 622u, 632},
                                    {-44, -44, 623u, 633}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kMossy;
            return emod(dx + dz, 3) == 0 ? kCracked : kGrass;
        });
        for (int y = 66; y <= 69; ++y) c.set(x + 3 * sx, y, z + 3 * sz, kChiseled);
        c.set(x + 3 * sx, 70, z + 3 * sz, kGold);
        c.set(x + 3 * sx, 71, z + 3 * sz, kGold);
        c.set(x + 3 * sx, 72, z + 3 * sz, kGlow);
        // Both trees of an island get the same seed, and the sign factors mirror their places from
        // corner to corner. For (44, -44) they are at (47, -42) and (42, -47), clear of the pillar
        // at (47, -47).
        for (auto [tx, tz] : {std::pair{x + 3 * sx, z - 2 * sz}, {x - 2 * sx, z + 3 * sz}}) {
            ensure_column_foundation(c, tx, 65, tz, kGrass, pal, 3);
            build_jungle_tree(c, tx, 66, tz, 6, tree);
        }
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kGold));
    }

    static constexpr BaseSign kSign{"Emerald Ruins", "Guard the Bed"};
    std::vector<BuiltTeam> teams;
    const auto slots = axis_slots(68);
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        const int team_index = static_cast<int>(ti);
        sculpt_framed_island(
            c, f, -10, 9, -9, 9, 12, 640 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                if (u <= -2) return std::abs(w) <= 9;
                if (u <= 4) return std::abs(w) <= 8;
                return std::abs(w) <= 6;
            },
            [&](int u, int w) {
                if (u == -10 || u == 9 || std::abs(w) == 9) return kMossy;
                if (u >= -2 && std::abs(w) <= 1) return kBrick;
                return emod(u + w, 4) == 0 ? kCracked : kGrass;
            });
        // The wall rises in three storeys of two rows. Each storey moves one step along u and
        // loses two blocks per side, so the widths are 17, 13 and 9. Adding 4 and 8 to the pattern
        // input makes the two rows differ: w 3 gives 25, a plain block, below 29, a cracked one.
        for (int p = 0; p <= 2; ++p) {
            const int half = 8 - 2 * p;
            for (int w = -half; w <= half; ++w) {
                const bool end = std::abs(w) == half;
                f.set(c, -10 + p, 2 * p + 1, w, end ? kGold : stone_variant(7 * w + 4));
                BlockState upper = stone_variant(7 * w + 8);
                if (end)
                    upper = kGold;
                else if (std::abs(w) <= 2)
                    upper = st(159, m);
                f.set(c, -10 + p, 2 * p + 2, w, upper);
            }
        }
        for (int w = -3; w <= 3; ++w) f.set(c, -9, 7, w, std::abs(w) == 3 ? kGold : kChiseled);
        for (int w = -2; w <= 2; ++w) f.set(c, -9, 8, w, w == 0 ? kGlow : kMossy);
        f.set(c, -9, 9, 0, kGold);
        for (int s : {-1, 1}) {
            // The foundation and tree helpers work on world coordinates, so the local spot is
            // converted first. With v 0 the result is the floor block, and the trunk starts one
            // above it.
            const auto tree = f.to_world(-6, 0, 8 * s);
            ensure_column_foundation(c, tree.x, tree.y, tree.z, kGrass, pal, 3);
            // The seeds run from 650 to 653 on one side and from 660 to 663 on the other, so the
            // eight base trees have eight different seeds.
            build_jungle_tree(c, tree.x, tree.y + 1, tree.z, 6, (s < 0 ? 650 : 660) + team_index);
            for (int v = 1; v <= 3; ++v) f.set(c, -5, v, 5 * s, kChiseled);
            f.set(c, -5, 4, 5 * s, kGold);
            f.place_floor_skull(c, -5, 5, 5 * s, 0, LocalDir::PosX);
            f.set(c, 7, 1, 5 * s, kChiseled);
            f.set(c, 7, 2, 5 * s, kWall);
            f.set(c, 7, 3, 5 * s, kGlow);
            f.set(c, 7, 4, 5 * s, kSlab);
            f.set(c, -1, 1, 7 * s, kJunglePlanks);
            f.place_flower_pot(c, -1, 2, 7 * s, "minecraft:tallgrass", 2);
        }
        f.place_standing_sign(c, -2, 1, -6, LocalDir::PosZ, kSign.lines);
        support_base_foundations(c, f, -10, 9, -9, 9, kMossy, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kBrick, kGlow));
    }
    // This centre island was sculpted with 20.5 where the other builders use 20.0, and the same
    // 20.5 is repeated here. Keep the two in step.
    return finalize_arena_world_at_mid("emerald_ruins", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 13, 4, kMossy, false,
                                       9.2, 20.5, 6.0);
}

// Most of the shape comes from spires and buttresses, which take world-space directions. Spires
// inside a base therefore need their lean converted from the frame, while those in the middle and
// on the corner islands use plain signs.
BuiltArenaWorld build_crystal_caverns() {
    MapCanvas c(3);
    constexpr BlockState kObsidian = st(49), kQuartz = st(155), kLantern = st(169);
    constexpr BlockState kBrick = st(98), kCracked = st(98, 2), kDarkPris = st(168, 2);
    constexpr BlockState kMagenta = st(95, 2), kLightBlue = st(95, 3), kCyan = st(95, 9);
    constexpr BlockState kPurple = st(95, 10), kCyanClay = st(159, 9), kPurpleClay = st(159, 10);
    constexpr BlockState kWall = st(139), kQuartzSlab = st(44, 7), kBars = st(101);
    constexpr BlockState kBrickSlab = st(44, 5), kGlow = st(89);
    const IslandStrata pal{kPurple, kObsidian, st(1), st(173), kPurpleClay};

    sculpt_round_island(c, 0, 64, 0, 20.0, 20.0, 14, 801, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kObsidian;
        if (std::abs(dx) < 3 || std::abs(dz) < 3) return emod(dx + dz, 4) == 0 ? kLantern : kQuartz;
        // The sum of squares depends only on distance and not on direction, so the pattern is the
        // same in all four quarters. (4, 6) gives 16 + 36 = 52, a multiple of 13, and is purple
        // clay.
        return emod(dx * dx + dz * dz, 13) == 0 ? kPurpleClay : kCracked;
    });
    // The diagonals use 0.707 per axis so that their length is close to 1, as for the straight
    // ones. With (1, 1) a diagonal direction would be about 1.4 long.
    for (auto [dx, dz] : {std::pair{1.0, 0.0},
                          {-1.0, 0.0},
                          {0.0, 1.0},
                          {0.0, -1.0},
                          {0.707, 0.707},
                          {-0.707, 0.707},
                          {0.707, -0.707},
                          {-0.707, -0.707}})
        build_sweeping_buttress(c, 0, 65, 0, dx, dz, 17.0, 1.5, 22.0, kObsidian, kQuartz);
    build_crystal_spire(c, 0, 65, 0, 0, 1, 0, 20, kPurple, kMagenta, kLantern);
    // Each side spire starts 2 blocks off the axis and leans the same way as its offset, so the
    // four open outward around the upright one. Diagonal opposites share their glass colours.
    build_crystal_spire(c, 2, 65, 2, 0.45, 0.9, 0.45, 13, kLightBlue, kCyan, kLantern);
    build_crystal_spire(c, -2, 65, -2, -0.45, 0.9, -0.45, 13, kLightBlue, kCyan, kLantern);
    build_crystal_spire(c, -2, 65, 2, -0.45, 0.9, 0.45, 13, kMagenta, kPurple, kLantern);
    build_crystal_spire(c, 2, 65, -2, 0.45, 0.9, -0.45, 13, kMagenta, kPurple, kLantern);
    c.set(0, 88, 0, kLantern);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{11, -11}, {11, 11}, {-11, 11}, {-11, -11}}) {
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kCyanClay));
        const int lx = x < 0 ? -14 : 14, lz = z < 0 ? -14 : 14;
        ensure_column_foundation(c, lx, 64, lz, kObsidian, pal, 3);
        build_stone_lantern(c, lx, 65, lz, kWall, kLantern, kQuartzSlab);
    }
    for (auto [x, z, seed] :
         {std::tuple{44, -44, 820u}, {44, 44, 821u}, {-44, 44, 822u}, {-44, -44, 823u}}) {
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 12, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kObsidian;
            return emod(dx + dz, 3) == 0 ? kQuartz : kBrick;
        });
        int n = 0;
        // The order of this list matters: the first two entries are opposite corners, and the
        // counter n gives them one colour pair and the other two the second. The sign of px - x
        // then tilts each spire away from the pad.
        for (auto [px, pz] :
             {std::pair{x + 3, z + 3}, {x - 3, z - 3}, {x - 3, z + 3}, {x + 3, z - 3}}) {
            ensure_column_foundation(c, px, 65, pz, kObsidian, pal, 3);
            const double sx = px > x ? 1.0 : -1.0, sz = pz > z ? 1.0 : -1.0;
            const bool first_pair = n++ < 2;
            build_crystal_spire(c, px, 66, pz, 0.35 * sx, 1.0, 0.35 * sz, 7,
                                first_pair ? kPurple : kLightBlue, first_pair ? kMagenta : kCyan,
                                kLantern);
        }
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kPurpleClay));
    }

    static constexpr BaseSign kSign{"CRYSTAL CAVERNS", "Geode Sanctum"};
    static constexpr BannerPattern kBanner[] = {{"mr", 10}};
    std::vector<BuiltTeam> teams;
    const auto slots = axis_slots(68);
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        const BlockState clay = st(159, m);
        // The outline is a diamond centred on u -1 with its side tips cut off at 10. At u -10 the
        // first term is 9, which leaves 5 blocks to each side; at u 9 it is 10, which leaves 4.
        sculpt_framed_island(
            c, f, -10, 9, -10, 10, 13, 840 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) { return std::abs(u + 1) + std::abs(w) <= 14 && std::abs(w) <= 10; },
            [&](int u, int w) {
                const int r = std::abs(u + 1) + std::abs(w);
                if (r > 12 || u == -10 || u == 9) return kObsidian;
                if (std::abs(w) == 2 && u >= -5 && u <= 6 && emod(u, 2) == 0) return kLantern;
                if (u >= -2 && std::abs(w) <= 1) return kQuartz;
                return emod(u + w, 4) == 0 ? kDarkPris : kBrick;
            });
        for (int u = -10; u <= -5; ++u) {
            // The half width h grows from 4 at u -10 to 7 at u -7 and then stays there, which
            // follows the widening outline. The integer division in a lowers the roof by one for
            // each two steps along u.
            const int h = std::min(u, -7) + 14;
            const int a = (u + 10) / 2;
            for (int w = -h; w <= h; ++w) {
                // The roof falls off with the square of w. At u -9 the side wall is at w 5, where
                // 25 / 9 is 2, so the wall reaches v 6. At u -7 it is at w 7, where the result is
                // 2, and the wall ends with the coloured block at v 3.
                const int big_h = 8 - a - (w * w) / 9;
                const int top = big_h >= 4 ? big_h : 3;
                if (u == -10) {
                    f.set(c, u, 1, w, kObsidian);
                    for (int v = 2; v <= top; ++v) {
                        BlockState b = kPurpleClay;
                        if (v == big_h)
                            b = kQuartz;
                        else if (v == 3 && std::abs(w) <= 2)
                            b = kPurple;
                        f.set(c, u, v, w, b);
                    }
                } else if (std::abs(w) == h) {
                    f.set(c, u, 1, w, kObsidian);
                    f.set(c, u, 2, w, kObsidian);
                    f.set(c, u, 3, w, clay);
                    for (int v = 4; v <= big_h; ++v) f.set(c, u, v, w, kObsidian);
                } else {
                    BlockState b = emod(u + w, 2) == 1 ? kPurple : kObsidian;
                    if (w == 0) b = kLantern;
                    // The roof is never set below v 5, which keeps v 1 to 4 open under it. At u -5
                    // and w 6 the curve alone would give 8 - 2 - 4 = 2.
                    f.set(c, u, std::max(big_h, 5), w, b);
                }
            }
        }
        for (int s : {-1, 1}) {
            const BlockState ga = s < 0 ? kPurple : kLightBlue, gb = s < 0 ? kMagenta : kCyan;
            // The frame's w axis in world terms, turned outward by s. The spire helper takes world
            // directions, so without this the crystals would lean the same world way in every base
            // instead of away from its middle line.
            const double dx = f.z_axis_x * s, dz = f.z_axis_z * s;
            const auto big = f.to_world(-4, 0, 8 * s);
            ensure_column_foundation(c, big.x, big.y, big.z, kObsidian, pal, 3);
            build_crystal_spire(c, big.x, big.y + 1, big.z, 0.42 * dx, 1.0, 0.42 * dz, 10, ga, gb,
                                kLantern);
            const auto small = f.to_world(1, 0, 8 * s);
            ensure_column_foundation(c, small.x, small.y, small.z, kObsidian, pal, 3);
            build_crystal_spire(c, small.x, small.y + 1, small.z, 0.35 * dx, 1.0, 0.35 * dz, 6, gb,
                                ga, kLantern);
            f.set(c, 4, 1, 6 * s, kObsidian);
            f.place_banner(c, 4, 2, 6 * s, LocalDir::PosX, m, kBanner);
            f.set(c, 7, 1, 5 * s, kObsidian);
            f.set(c, 7, 2, 5 * s, kBars);
            f.set(c, 7, 3, 5 * s, kLantern);
            f.set(c, 7, 4, 5 * s, kBrickSlab);
        }
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -10, 9, -10, 10, kObsidian, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kBrick, kGlow));
    }
    return finalize_arena_world_at_mid("crystal_caverns", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 10, 3, kObsidian,
                                       false, 9.5, 20.0, 6.0);
}

// Water is placed in several spots through place_safe_water with a block to go with it, not
// through a plain set. The bridges, the tower and the arches are then built over or beside it.
BuiltArenaWorld build_venetian_canals() {
    MapCanvas c(1);
    constexpr BlockState kQuartz = st(155), kPillar = st(155, 2), kBricks = st(45);
    constexpr BlockState kStoneBrick = st(98), kGlow = st(89), kLantern = st(169), kFence = st(85);
    constexpr BlockState kBars = st(101), kBrickSlab = st(44, 5), kQuartzSlab = st(44, 7);
    constexpr BlockState kWhiteClay = st(159, 0), kOrangeClay = st(159, 1),
                         kYellowClay = st(159, 4);
    constexpr BlockState kGold = st(41), kPane = st(102);
    constexpr std::string_view kPoppy = "minecraft:red_flower";
    const IslandStrata pal{st(5), kBricks, kStoneBrick, st(1), st(172)};

    sculpt_round_island(c, 0, 64, 0, 20.0, 20.0, 12, 701, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kQuartz;
        // The two diagonal patterns cross, and the white one wins. (3, -3) sums to 0 and is white,
        // (3, 3) sums to 6 with a difference of 0 and is brick, and (4, 1) matches neither.
        if (emod(dx + dz, 4) == 0) return kWhiteClay;
        return emod(dx - dz, 6) == 0 ? kBricks : kStoneBrick;
    });
    // Two canals, three blocks wide, follow the axes from 6 to 16 out. The gap from -5 to 5 keeps
    // the water clear of the tower, which reaches 3.
    for (int i = -16; i <= 16; ++i) {
        if (i >= -5 && i <= 5) continue;
        for (auto [x, z] : {std::pair{i, -1}, {-1, i}, {i, 0}, {0, i}, {i, 1}, {1, i}})
            c.place_safe_water(x, 64, z, kStoneBrick);
    }
    // Direction of one canal arm and the stair values for the bridge's two sides. Only the along
    // coordinate is flipped by the direction, never the across one, so opposite arms share the
    // same pair: each value faces its steps toward the bridge middle.
    struct Arm {
        int dx, dz;
        std::uint16_t minus, plus;
    };
    for (const Arm& a : {Arm{0, -1, 0, 1}, {1, 0, 2, 3}, {0, 1, 0, 1}, {-1, 0, 2, 3}}) {
        // (along, across) to world: along follows the arm, across the other axis.
        auto at = [&](int along, int across) {
            return a.dx != 0 ? std::pair{along * a.dx, across} : std::pair{across, along * a.dz};
        };
        // The deck lies at y 65, one above the water at y 64. The slabs at 9 and 13 are the half
        // steps up to it from both ends, and the blocks above the deck are cleared for walking.
        for (int along = 10; along <= 12; ++along) {
            for (int across = -1; across <= 1; ++across) {
                auto [x, z] = at(along, across);
                c.set(x, 65, z, kQuartz);
                c.set(x, 66, z, 0);
                c.set(x, 67, z, 0);
            }
            auto [mx, mz] = at(along, -2);
            c.set(mx, 65, mz, st(156, a.minus));
            auto [px, pz] = at(along, 2);
            c.set(px, 65, pz, st(156, a.plus));
        }
        for (int along : {9, 13})
            for (int across = -1; across <= 1; ++across) {
                auto [x, z] = at(along, across);
                c.set(x, 65, z, kQuartzSlab);
                c.set(x, 66, z, 0);
            }
        for (int across : {-3, 3}) {
            auto [x, z] = at(15, across);
            c.set(x, 65, z, kFence);
            c.set(x, 66, z, kGlow);
            c.set(x, 67, z, kBrickSlab);
        }
    }
    c.set(0, 64, 0, kGlow);
    // Tower of 7 by 7 blocks from y 65 to 80. The first three levels keep only the corners and the
    // blocks next to them, which leaves a three-block passage in each face. Level 4 closes the
    // ceiling, and the levels above are filled.
    for (int i = 1; i <= 16; ++i) {
        const int y = 64 + i;
        const BlockState corner = i % 4 == 0 ? kQuartz : kBricks;
        const BlockState middle = i == 16 ? kQuartz : (i == 10 ? kPane : kOrangeClay);
        for (int x = -3; x <= 3; ++x)
            for (int z = -3; z <= 3; ++z) {
                const int ax = std::abs(x), az = std::abs(z);
                const bool ring = ax == 3 || az == 3, is_corner = ax == 3 && az == 3;
                BlockState b = kOrangeClay;
                if (i <= 3) {
                    if (is_corner)
                        b = corner;
                    else if (!((ax == 2 && az == 3) || (ax == 3 && az == 2)))
                        continue;
                } else if (i == 4) {
                    if (is_corner)
                        b = corner;
                    else if (!ring)
                        b = (x == 0 && z == 0) ? kGlow : kQuartz;
                } else if (i <= 15) {
                    if (is_corner)
                        b = corner;
                    else if (ring && (x == 0 || z == 0))
                        b = middle;
                } else {
                    b = ring ? kQuartz : kOrangeClay;
                }
                c.set(x, y, z, b);
            }
    }
    // The open belfry sits on the tower top at y 80. The quartz ring at y 84 replaces the ends of
    // the four posts, and the gold and light hang in the middle below it.
    for (int y = 81; y <= 84; ++y)
        for (auto [x, z] : {std::pair{3, 3}, {-3, 3}, {3, -3}, {-3, -3}}) c.set(x, y, z, kPillar);
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z)
            if (std::abs(x) == 3 || std::abs(z) == 3) c.set(x, 84, z, kQuartz);
    c.set(0, 82, 0, kGold);
    c.set(0, 83, 0, kGlow);
    // Each pass shrinks the roof by one and raises it by one: half width 3 at y 85, 2 at y 86 and
    // 1 at y 87. The gold tip then follows at y 88.
    for (int r = 3; r >= 1; --r) c.fill(-r, 88 - r, -r, r, 88 - r, r, kBricks);
    c.set(0, 88, 0, kGold);
    c.set(0, 89, 0, kGold);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{10, -10}, {10, 10}, {-10, 10}, {-10, -10}}) {
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kQuartz));
        c.place_flower_pot({x < 0 ? -13 : 13, 65, z}, kPoppy, 0);
    }
    for (auto [x, z, seed] :
         {std::tuple{44, -44, 720u}, {44, 44, 721u}, {-44, 44, 722u}, {-44, -44, 723u}}) {
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 10, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kBricks;
            return emod(dx + dz, 3) == 0 ? kQuartz : kWhiteClay;
        });
        for (auto [px, pz] :
             {std::pair{x + 2, z + 2}, {x - 2, z + 2}, {x + 2, z - 2}, {x - 2, z - 2}})
            c.place_safe_water(px, 65, pz, kQuartz);
        // One of sx and sz is 0 for each entry, so the same lines build a half arch along either
        // axis. From (4, 0) it goes up and inward through 4 at y 69, 3 at y 70, 2 and 1 at y 71,
        // and meets the lantern in the centre.
        for (auto [ox, oz] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}}) {
            const int sx = ox > 0 ? 1 : (ox < 0 ? -1 : 0), sz = oz > 0 ? 1 : (oz < 0 ? -1 : 0);
            ensure_column_foundation(c, x + ox, 65, z + oz, kQuartz, pal, 3);
            for (int y = 66; y <= 68; ++y) c.set(x + ox, y, z + oz, kPillar);
            c.set(x + ox, 69, z + oz, kBricks);
            c.set(x + 3 * sx, 70, z + 3 * sz, kOrangeClay);
            c.set(x + 2 * sx, 71, z + 2 * sz, kQuartz);
            c.set(x + sx, 71, z + sz, kBricks);
        }
        c.set(x, 71, z, kLantern);
        c.set(x, 72, z, kBricks);
        c.set(x, 73, z, kGold);
        c.place_flower_pot({x + 4, 66, z + 2}, kPoppy, 0);
        c.place_flower_pot({x - 4, 66, z - 2}, kPoppy, 0);
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kQuartz));
    }

    static constexpr BaseSign kSign{"VIA SAN MARCO", "Venetian Canals"};
    std::vector<BuiltTeam> teams;
    const auto slots = axis_slots(68);
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        const BlockState clay = st(159, m), wool = st(35, m);
        sculpt_framed_island(
            c, f, -10, 9, -10, 10, 11, 740 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) { return u <= 5 ? std::abs(w) <= 10 : std::abs(w) <= 8; },
            [&](int u, int w) {
                const int aw = std::abs(w);
                if (u == -10 || u == 9 || aw == 10 || (u >= 6 && aw == 8)) return kQuartz;
                if (u >= -2 && aw <= 1) return kWhiteClay;
                return emod(u + w, 4) == 0 ? kBricks : kStoneBrick;
            });
        // The front is off centre, from w -9 to 5, to leave w 6 to 9 for the tower. Counting with
        // j from 0 to 14 makes it symmetrical about j 7: pillars at 0, 4, 10 and 14, panes at 2,
        // 6, 8 and 12, and a raised part at 5 to 9.
        for (int v = 1; v <= 8; ++v)
            for (int w = -9; w <= 5; ++w) {
                const int j = w + 9;
                const bool tall = j >= 5 && j <= 9;
                if (v == 8 && !tall) continue;
                BlockState b = kQuartz;
                if (j == 0 || j == 4 || j == 10 || j == 14)
                    b = kPillar;
                else if (v == 1 || v == 4)
                    b = kQuartz;
                else if (v == 2 || v == 3 || v == 5 || v == 6)
                    b = (j == 2 || j == 6 || j == 8 || j == 12) ? kPane
                                                                : (v == 5 ? clay : kYellowClay);
                else if (v == 7)
                    b = tall ? kYellowClay : kQuartz;
                f.set(c, -10, v, w, b);
            }
        for (int w = -8; w <= 4; ++w) {
            f.set(c, -9, 4, w, kQuartz);
            f.set(c, -8, 4, w, kQuartzSlab);
            if (emod(w, 2) == 0)
                f.set(c, -9, 5, w, kBars);
            else
                f.place_flower_pot(c, -9, 5, w, kPoppy, 0);
        }
        // The balcony posts come after the balcony because their brick heads replace its slab at v
        // 4.
        for (int w : {-8, -4, 0, 4}) {
            for (int v = 1; v <= 3; ++v) f.set(c, -8, v, w, kPillar);
            f.set(c, -8, 4, w, kBricks);
        }
        f.set(c, -9, 3, -6, kGlow);
        f.set(c, -9, 3, 2, kGlow);
        // The tower is a solid 4 by 4 block on one side only, so it stays outside the mirrored
        // loop further down. Its corners get quartz at v 3, 6 and 9, and the open top, the two
        // roof layers and the tip continue from v 10 to 14.
        for (int v = 1; v <= 9; ++v)
            for (int u = -10; u <= -7; ++u)
                for (int w = 6; w <= 9; ++w) {
                    const bool ue = u == -10 || u == -7, we = w == 6 || w == 9;
                    BlockState b = kOrangeClay;
                    if (ue && we)
                        b = v % 3 == 0 ? kQuartz : kBricks;
                    else if ((ue || we) && v == 9)
                        b = kQuartz;
                    f.set(c, u, v, w, b);
                }
        for (int v = 10; v <= 11; ++v)
            for (auto [u, w] : {std::pair{-10, 6}, {-10, 9}, {-7, 6}, {-7, 9}})
                f.set(c, u, v, w, kPillar);
        f.set(c, -8, 10, 7, kGold);
        f.set(c, -8, 11, 7, kGlow);
        f.fill(c, -10, 12, 6, -7, 12, 9, kBricks);
        f.fill(c, -9, 13, 7, -8, 13, 8, kBricks);
        f.set(c, -8, 14, 7, kGold);
        for (int s : {-1, 1}) {
            for (int u = 0; u <= 4; ++u) {
                // The water helper belongs to the canvas and takes world coordinates, so each
                // local floor spot is converted before the call.
                const auto p = f.to_world(u, 0, 8 * s);
                c.place_safe_water(p.x, p.y, p.z, kStoneBrick);
            }
            f.set(c, 1, 1, 9 * s, wool);
            f.set(c, 1, 2, 9 * s, kWhiteClay);
            f.set(c, 1, 3, 9 * s, kFence);
            f.set(c, 4, 1, 9 * s, wool);
            f.set(c, 4, 2, 9 * s, kWhiteClay);
            f.set(c, 4, 3, 9 * s, kGlow);
            f.set(c, 8, 1, 7 * s, kQuartz);
            f.set(c, 8, 2, 7 * s, kFence);
            f.set(c, 8, 3, 7 * s, kGlow);
            f.set(c, 8, 4, 7 * s, kBrickSlab);
            f.set(c, -2, 1, 9 * s, kBricks);
            f.place_flower_pot(c, -2, 2, 9 * s, kPoppy, 0);
        }
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -10, 9, -10, 10, kQuartz, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kQuartz, kGlow));
    }
    // The canvas and the three lists are moved from here, so this has to stay the last use of
    // them; anything drawn or collected must come before it.
    return finalize_arena_world_at_mid("venetian_canals", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 1, 3, kQuartz, false,
                                       9.5, 20.0, 6.0);
}

}  // namespace orvane::world::original_maps::themes_four
