// The built-in maps for eight teams whose bases stand in pairs on the four sides.
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "theme_kit.hpp"

namespace orvane::world::original_maps::themes_eight {

using namespace kit;
using namespace primitives;

// The order of calls decides the result, since later writes land on top of earlier ones: middle
// island, gates and tower first, then the four generator islands, then the eight bases, and last
// the hand-over of canvas, teams and points. Each base calls stamp_team_essentials after its own
// decoration, so no later step of that base writes over what the stamp leaves.
BuiltArenaWorld build_sunspire() {
    MapCanvas c(2);
    constexpr BlockState kSandstone = st(24), kChiseled = st(24, 1), kSmooth = st(24, 2);
    constexpr BlockState kRed = st(179), kRedSmooth = st(179, 2), kWhiteClay = st(159, 0);
    constexpr BlockState kOrange = st(159, 1), kYellowClay = st(159, 4), kSand = st(12);
    constexpr BlockState kGold = st(41), kGlow = st(89), kSlab = st(44, 1),
                         kOrangeGlass = st(95, 1);
    constexpr BlockState kYellowGlass = st(95, 4), kQuartz = st(155), kBeacon = st(138);
    constexpr BlockState kBirchFence = st(189), kBirchPlanks = st(5, 2);
    const IslandStrata pal{kOrange, kSandstone, kSmooth, kRed, st(172)};

    // The callback picks one surface block per cell. The rim test comes first, so the rim cuts
    // across the paths as well; swapping the tests would run the path pattern out to the edge.
    sculpt_round_island(c, 0, 64, 0, 18.5, 18.5, 12, 101, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kRed;
        // Cells at least 3 away from both axes form four quarters; what is left over is a cross of
        // paths 5 blocks wide (-2..2). Taking absolute values mirrors the pattern in each quarter:
        // (4, -6) and (-4, 6) both give 10, which divides by 5 and becomes orange.
        if (std::abs(dx) >= 3 && std::abs(dz) >= 3) {
            if (emod(std::abs(dx) + std::abs(dz), 5) == 0) return kOrange;
            return d < 0.45 ? kWhiteClay : kSandstone;
        }
        return emod(dx + dz, 4) != 0 ? kSmooth : kChiseled;
    });
    // One gate is written in local u, v, w and turned to the four sides by a frame whose origin is
    // the map centre. On the centre line w is 0, so 14 times the x axis is the world position of u
    // = 14, and y 71 is v = 7 above the frame's height of 64.
    for (std::uint8_t facing : {2, 5, 3, 4}) {
        const LocalFrame f = frame_facing(facing, 0, 0);
        build_frame_arch(c, f, 14, 1, 3, 5, kChiseled, kRedSmooth, 128);
        c.set(14 * f.x_axis_x, 71, 14 * f.x_axis_z, kGlow);
        c.set(14 * f.x_axis_x, 72, 14 * f.x_axis_z, kSlab);
        for (int w : {-5, 5}) {
            for (int v = 1; v <= 3; ++v) f.set(c, 14, v, w, kSmooth);
            f.set(c, 14, 4, w, kGold);
            f.set(c, 14, 5, w, kYellowGlass);
        }
    }
    // These floor lights stay visible because the tower built next leaves its lowest three levels
    // hollow and does not touch y 64.
    for (auto [x, z] : {std::pair{0, 0}, {2, 2}, {-2, 2}, {2, -2}, {-2, -2}})
        c.set(x, 64, z, kGlow);
    // The tower narrows as it rises: half-width 4 for q 1..4, 3 for q 5..11 and 2 for q 12..14, so
    // its sides are 9, 7 and 5 blocks long. World height is 64 + q, so the last level is y 78.
    for (int q = 1; q <= 14; ++q) {
        const int r = q <= 4 ? 4 : (q <= 11 ? 3 : 2);
        const BlockState band = (q == 6 || q == 12) ? kOrange : kSmooth;
        const BlockState corner = q % 3 == 0 ? kGold : kRedSmooth;
        for (int a = -r; a <= r; ++a)
            for (int b = -r; b <= r; ++b) {
                // edge marks the outer shell of the current level and cross the middle three
                // columns of each side. Both depend on r, so doorways and panels stay centred when
                // the half-width changes.
                const bool edge = std::abs(a) == r || std::abs(b) == r;
                const bool cross = std::abs(a) <= 1 || std::abs(b) <= 1;
                BlockState s = kSmooth;
                if (edge) {
                    // Skipping the middle of the shell on q 1..3 leaves a doorway 3 wide and 3
                    // high in each of the four sides. The corner test follows, and corners are
                    // never part of cross, so the posts stay whole.
                    if (q <= 3 && cross) continue;
                    if (std::abs(a) == r && std::abs(b) == r)
                        s = corner;
                    else if (q == 9)
                        s = cross ? ((a == 0 || b == 0) ? kGold : kQuartz) : band;
                    else if (q == 8 || q == 10)
                        s = cross ? kQuartz : band;
                    else
                        s = band;
                } else {
                    // Inside the shell, levels 1..3 stay empty and form the room. From q = 4 up
                    // the core is solid, so that level is the ceiling, with a lamp at its centre
                    // over the middle of the room.
                    if (q <= 3) continue;
                    if (q == 4 && a == 0 && b == 0) s = kGlow;
                }
                c.set(a, 64 + q, b, s);
            }
    }
    // Height 73 is q = 9, where the half-width is 3, so these lamps take the centre cell of the
    // quartz panel on each side. The tower loop writes the same four cells, so this has to come
    // after it.
    for (auto [x, z] : {std::pair{3, 0}, {-3, 0}, {0, 3}, {0, -3}}) c.set(x, 73, z, kGlow);
    // The larger of |x| and |z| being 3 selects the outline of a 7 by 7 square, 24 cells. The
    // tower's half-width at y 78 is 2, so the ring lies one block outside it and overwrites none
    // of its blocks.
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z)
            if (std::max(std::abs(x), std::abs(z)) == 3) c.set(x, 78, z, kOrangeGlass);
    build_dome(c, 0, 79, 0, 2.8, 4.0, kYellowClay, kGold, kGlow);
    // The centre column is set after the dome call so that these blocks win wherever the dome has
    // written to x 0, z 0.
    c.set(0, 79, 0, kSmooth);
    c.set(0, 80, 0, kGlow);
    c.set(0, 84, 0, kGold);
    c.set(0, 85, 0, kYellowGlass);
    c.set(0, 86, 0, kBeacon);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{10, -10}, {10, 10}, {-10, 10}, {-10, -10}}) {
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kSmooth));
        // The lantern stands further out on the same diagonal as its pad. (13, 13) is about 18.4
        // from the centre, hard against the radius of 18.5, so a foundation column is ensured
        // first and the lantern starts one block above it.
        const int lx = x < 0 ? -13 : 13, lz = z < 0 ? -13 : 13;
        ensure_column_foundation(c, lx, 64, lz, kSmooth, pal, 3);
        build_stone_lantern(c, lx, 65, lz, kBirchFence, kGlow, kSlab);
    }
    // These slots carry no team; TeamSlot only supplies position and facing for the four generator
    // islands. They lie on the axes at distance 48, between the two bases of each side, and their
    // frame is at height 65, one above the middle. Each has its own seed.
    for (auto [slot, seed] : {std::pair{TeamSlot{3, 0, -48}, 200u},
                              {TeamSlot{4, 48, 0}, 201u},
                              {TeamSlot{2, 0, 48}, 202u},
                              {TeamSlot{5, -48, 0}, 203u}}) {
        const LocalFrame f = frame_facing(slot.facing, slot.ox, slot.oz, 65);
        sculpt_round_island(c, slot.ox, 65, slot.oz, 4.8, 4.8, 9, seed, pal,
                            [&](int dx, int dz, double d) {
                                if (d > 0.82) return kSandstone;
                                return emod(std::abs(dx) + std::abs(dz), 3) != 0 ? kSand : kSmooth;
                            });
        for (int side : {-1, 1}) {
            // The four offsets are the direct neighbours of the water cell. For side -1 the water
            // goes to (1, -2) and the ground is ensured at (1, -3), (1, -1), (2, -2) and (0, -2).
            // Doing this before the water means it has a bank on all four sides.
            for (auto [u, w] : {std::pair{1, 3}, {1, 1}, {2, 2}, {0, 2}}) {
                const auto p = f.to_world(u, 0, side * w);
                ensure_column_foundation(c, p.x, p.y, p.z, kSandstone, pal, 3);
            }
            const auto water = f.to_world(1, 0, 2 * side);
            c.place_safe_water(water.x, water.y, water.z, kSandstone);
        }
        for (int side : {-1, 1}) {
            const auto p = f.to_world(-2, 0, 3 * side);
            ensure_column_foundation(c, p.x, p.y, p.z, kSandstone, pal, 3);
            // The palm stands at w = 3 * side, so -side times the z axis is the world direction
            // from it back to the island's centre line. Because the frame supplies the axis, both
            // palms stay mirrored on all four islands.
            build_palm_tree(c, p.x, p.y + 1, p.z, 5, -side * f.z_axis_x, -side * f.z_axis_z);
        }
        // Negative u is the side away from the middle. Two posts at w = -1 and 1 carry a lintel at
        // v = 4, which leaves a gap one block wide and three high behind the generator.
        for (int w : {-1, 1}) {
            f.set(c, -3, 1, w, kChiseled);
            f.set(c, -3, 2, w, kRedSmooth);
            f.set(c, -3, 3, w, kSmooth);
        }
        f.set(c, -3, 4, -1, kGold);
        f.set(c, -3, 4, 0, kGlow);
        f.set(c, -3, 4, 1, kGold);
        f.set(c, -3, 5, 0, kSlab);
        support_base_foundations(c, f, -4, 4, -4, 4, kSandstone, pal);
        diamond.push_back(stamp_generator_pad(c, slot.ox, 65, slot.oz, st(57), kYellowClay));
    }

    static constexpr BaseSign kSign{"SUNSPIRE VILLA", "Solar Citadel"};
    std::vector<BuiltTeam> teams;
    // Slot index and colour index run together, so neighbours in kTeamColors share a side: slot 0,
    // red, is at (-30, -64) and slot 1, blue, at (30, -64). Reordering either list moves teams to
    // other bases.
    const auto slots = pair_slots(30, 64);
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        // Wool, stained glass and stained clay number their colours alike, which is why one value
        // taken from the wool colour serves for both the glass and the clay of this base.
        const std::uint8_t m = team_meta(color);
        const BlockState glass = st(95, m), clay = st(159, m);
        // The first callback is the outline and the second the surface. The limits -9..9 and -7..7
        // bound what they are asked about, and adding ti to the seed gives each of the eight bases
        // a different one.
        sculpt_framed_island(
            c, f, -9, 9, -7, 7, 10, 300 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                // The outline tapers towards the middle of the map: it reaches |w| = 7 up to u =
                // 4, then 6, 5 and finally 4 at u = 9. The two rear corners are dropped.
                const int aw = std::abs(w);
                if (u <= 4) return !(u == -9 && aw == 7);
                if (u <= 6) return aw <= 6;
                if (u <= 8) return aw <= 5;
                return aw <= 4;
            },
            [&](int u, int w) {
                if (u == -9 || u == 9 || std::abs(w) == 7) return kRed;
                // This three-wide strip starts at u = -2 and runs forward, so it leads from the
                // base towards the middle. It comes after the rim test, so the front edge keeps
                // its rim block.
                if (u >= -2 && std::abs(w) <= 1) return kSmooth;
                return emod(u + w, 4) == 0 ? kWhiteClay : kSandstone;
            });
        // The three rows hold ten blocks for w = -6..3 and are read at w + 6, so w = -6 is entry 0
        // and w = 3 is entry 9. Chiseled blocks at entries 0, 4 and 9 fall on w = -6, -2 and 3,
        // the same places as the free posts at u = -5. Widening the wall needs longer arrays.
        const std::array<BlockState, 10> ground{kChiseled,  kRedSmooth, kRedSmooth, kRedSmooth,
                                                kChiseled,  kRedSmooth, kRedSmooth, kRedSmooth,
                                                kRedSmooth, kChiseled};
        const std::array<BlockState, 10> window{kChiseled,  kWhiteClay, glass, kWhiteClay,
                                                kChiseled,  kWhiteClay, glass, glass,
                                                kWhiteClay, kChiseled};
        const std::array<BlockState, 10> top{kChiseled, kOrange, kOrange, kOrange, kChiseled,
                                             kOrange,   kOrange, kOrange, kOrange, kChiseled};
        for (int w = -6; w <= 3; ++w) f.set(c, -9, 1, w, ground[static_cast<std::size_t>(w + 6)]);
        for (int v = 2; v <= 4; ++v)
            for (int w = -6; w <= 3; ++w)
                f.set(c, -9, v, w, window[static_cast<std::size_t>(w + 6)]);
        for (int w = -6; w <= 3; ++w) f.set(c, -9, 5, w, top[static_cast<std::size_t>(w + 6)]);
        for (int w : {-6, -2, 3})
            for (int v = 1; v <= 4; ++v) f.set(c, -5, v, w, kSmooth);
        // The roof at v = 5 is an open frame: beams at u = -8 and -6 exist only above the three
        // post lines, while the rows at u = -7 and -5 run the full width and tie them together.
        for (int w : {-6, -2, 3}) f.set(c, -8, 5, w, kBirchPlanks);
        for (int w = -6; w <= 3; ++w) f.set(c, -7, 5, w, w == 0 ? kGlow : kBirchPlanks);
        for (int w : {-6, -2, 3}) f.set(c, -6, 5, w, kBirchPlanks);
        for (int w = -6; w <= 3; ++w) f.set(c, -5, 5, w, clay);
        for (int w : {-6, -4, -2, 0, 2}) f.set(c, -5, 6, w, kSlab);
        // The tower takes w = 4..7, directly beside the wall that ends at w = 3. It is solid; only
        // the outer shell varies. Corners are tested first, so the team-coloured band at v = 4 and
        // the gold at v = 7 stop short of them.
        for (int v = 1; v <= 7; ++v)
            for (int u = -9; u <= -6; ++u)
                for (int w = 4; w <= 7; ++w) {
                    const bool ue = u == -9 || u == -6, we = w == 4 || w == 7;
                    BlockState b = kSmooth;
                    if (ue && we)
                        b = kRedSmooth;
                    else if (ue || we)
                        b = v == 4 ? clay : (v == 7 ? kGold : kSmooth);
                    f.set(c, u, v, w, b);
                }
        // Above the solid part only the four corner posts go up to v = 10, so the sides are open
        // and the lamp placed later at v = 9 can be seen. The slab at v = 11 closes the top.
        for (int v = 8; v <= 10; ++v)
            for (auto [u, w] : {std::pair{-9, 4}, {-9, 7}, {-6, 4}, {-6, 7}})
                f.set(c, u, v, w, v == 10 ? kGold : kChiseled);
        f.fill(c, -9, 11, 4, -6, 11, 7, kOrange);
        for (auto [u, w] : {std::pair{-8, 5}, {-8, 6}, {-7, 5}, {-7, 6}}) f.set(c, u, 12, w, kGold);
        f.set(c, -7, 9, 5, kGlow);
        f.set(c, -7, 13, 5, kYellowGlass);
        // The low wall is built on the -w side alone, as the tower stands on the other. Caps go
        // where u divides by 3, which is u = -6, -3 and 0 in this range.
        for (int u = -8; u <= 1; ++u) {
            f.set(c, u, 1, -7, emod(u, 2) == 0 ? kChiseled : kSmooth);
            if (emod(u, 3) == 0) f.set(c, u, 2, -7, kSlab);
        }
        for (int w : {-6, 6}) {
            f.set(c, -1, 1, w, kBirchPlanks);
            f.place_flower_pot(c, -1, 2, w, "minecraft:cactus", 0);
        }
        f.place_wall_sign(c, -8, 2, 0, LocalDir::PosX, kSign.lines);
        for (int w : {-5, 5}) {
            f.set(c, 6, 1, w, kChiseled);
            f.set(c, 6, 2, w, kBirchFence);
            f.set(c, 6, 3, w, kGlow);
            f.set(c, 6, 4, w, kSlab);
        }
        // The rectangle repeats the limits given to sculpt_framed_island, so it also covers cells
        // that the outline leaves out, such as the rear corner at u = -9, w = 7 on which the tower
        // stands. Change both together.
        support_base_foundations(c, f, -9, 9, -7, 7, kSandstone, pal);
        // The last number of the layout equals the island's front limit: 9 here, and 8 for the
        // maps whose bases end at u = 8. A base with another front edge needs a layout to match.
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kSmooth, kGlow));
    }
    // The canvas is moved away here and must not be used afterwards. Diamond points go before
    // emerald points; both are vectors of Point3, so swapping them would still compile. The
    // closing 18.5 and 4.8 repeat the radii of the middle and generator islands sculpted above, so
    // change them together.
    return finalize_arena_world_at_mid("sunspire", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 4, 1, kSmooth, true,
                                       8.5, 18.5, 4.8);
}

BuiltArenaWorld build_frostfjord() {
    MapCanvas c(12);
    constexpr BlockState kCobble = st(4), kSpruce = st(5, 1), kLog = st(17, 1), kBrick = st(98);
    constexpr BlockState kBars = st(101), kGlow = st(89), kSlab = st(126, 1), kLantern = st(169);
    constexpr BlockState kPacked = st(174), kIce = st(79), kSnow = st(80), kWhiteGlass = st(95, 0);
    constexpr BlockState kLightBlue = st(95, 3), kWall = st(139), kSpruceFence = st(188);
    const IslandStrata pal{kLightBlue, kPacked, st(1), kCobble, kPacked};

    sculpt_round_island(c, 0, 64, 0, 18.5, 18.5, 13, 103, pal, [&](int dx, int dz, double d) {
        if (d > 0.88) return kSpruce;
        if (d > 0.65) return emod(dx + dz, 4) != 0 ? kSnow : kBrick;
        if (d > 0.32) return emod(std::abs(dx) + std::abs(dz), 4) != 0 ? kPacked : kIce;
        return kBrick;
    });
    // The surface callback decides where ice lies, so the finished surface is read back instead of
    // repeating its formula. Each ice block gets a lantern directly beneath, and the light shows
    // through. This must run after the island is sculpted and before the tower and pads are placed
    // on it.
    for (int x = -12; x <= 12; ++x)
        for (int z = -12; z <= 12; ++z)
            if (c.get(x, 64, z) == kIce) c.set(x, 63, z, kLantern);
    c.set(0, 64, 0, kLantern);
    // The shell tests go from special to general: doorway, corner post, then the bands by height.
    // Because corners come first, the log posts run unbroken through the spruce bands at q = 5 and
    // 11 and the cobble band at q = 14. Window bars appear only at q = 8, one per side.
    for (int q = 1; q <= 14; ++q) {
        const int r = q <= 4 ? 4 : 3;
        for (int a = -r; a <= r; ++a)
            for (int b = -r; b <= r; ++b) {
                const bool edge = std::abs(a) == r || std::abs(b) == r;
                const bool cross = std::abs(a) <= 1 || std::abs(b) <= 1;
                BlockState s = kBrick;
                if (edge) {
                    if (q <= 3 && cross) continue;
                    if (std::abs(a) == r && std::abs(b) == r)
                        s = kLog;
                    else if (q == 5 || q == 11)
                        s = kSpruce;
                    else if (q == 8)
                        s = (a == 0 || b == 0) ? kBars : kBrick;
                    else if (q == 14)
                        s = kCobble;
                } else {
                    if (q <= 3) continue;
                    if (q == 4) s = (a == 0 && b == 0) ? kLantern : kSpruce;
                }
                c.set(a, 64 + q, b, s);
            }
    }
    // This deck at y 79 sits on the last tower level, 64 + 14 = 78. It reaches 4 where the tower
    // reaches 3, so it juts out one block all round and matches the footprint of the roof, which
    // starts at v = 16, y 80.
    c.fill(-4, 79, -4, 4, 79, 4, kSpruce);
    build_pitched_roof(c, frame_facing(3, 0, 0), -4, 4, -4, 4, 16, 134, kSpruce, kSnow, false);
    // Fills the hollow under the roof. Each layer is one block narrower on both sides, from x =
    // -3..3 at y 80 to x = 0 at y 83. Testing for 0, which is air, leaves the roof's own blocks
    // alone, so the roof must already be there.
    for (int k = 0; k <= 3; ++k)
        for (int x = -3 + k; x <= 3 - k; ++x)
            for (int z = -3; z <= 3; ++z)
                if (c.get(x, 80 + k, z) == 0) c.set(x, 80 + k, z, kSpruce);
    c.set(0, 85, 0, kLantern);
    c.set(0, 86, 0, kLightBlue);
    std::vector<Point3> emerald, diamond;
    int pad = 0;
    for (auto [x, z] : {std::pair{10, -10}, {10, 10}, {-10, 10}, {-10, -10}}) {
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kPacked));
        ++pad;
        // pad counts the pads from 1 in list order, so 2 and 3 are (10, 10) and (-10, 10). The
        // pines go 4 blocks to the inner side of these at z = 10. Reordering the list would move
        // the trees away from their pads.
        if (pad == 2 || pad == 3) {
            const int px = pad == 2 ? 6 : -6;
            ensure_column_foundation(c, px, 64, 10, kSnow, pal, 3);
            build_pine_tree(c, px, 65, 10, 6, true);
        }
    }
    for (auto [x, z] : {std::pair{15, 0}, {-15, 0}, {0, 15}, {0, -15}}) {
        ensure_column_foundation(c, x, 64, z, kBrick, pal, 3);
        build_stone_lantern(c, x, 65, z, kWall, kGlow, kSlab);
    }
    for (auto [slot, seed] : {std::pair{TeamSlot{3, 0, -47}, 220u},
                              {TeamSlot{4, 47, 0}, 221u},
                              {TeamSlot{2, 0, 47}, 222u},
                              {TeamSlot{5, -47, 0}, 223u}}) {
        const LocalFrame f = frame_facing(slot.facing, slot.ox, slot.oz, 65);
        const int x = slot.ox, z = slot.oz;
        sculpt_round_island(c, x, 65, z, 4.8, 4.8, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kPacked;
            return emod(dx + dz, 3) == 0 ? kBrick : kSnow;
        });
        static constexpr BlockState kColumn[] = {kBrick,  kBrick,  kLantern,  kBrick,
                                                 kPacked, kPacked, kLightBlue};
        for (auto [ox, oz] : {std::pair{3, 3}, {-3, 3}, {3, -3}, {-3, -3}}) {
            ensure_column_foundation(c, x + ox, 65, z + oz, kBrick, pal, 3);
            // The loop limit is the length of kColumn. Entry 0 lands at y 66 and entry 6 at y 72,
            // so the lantern, entry 2, is at y 68.
            for (int i = 0; i < 7; ++i) c.set(x + ox, 66 + i, z + oz, kColumn[i]);
        }
        // The beam joins the two rear columns. Their offsets of 3 on both axes look the same in
        // all four frames, so they stand at w = -3 and 3 and the beam fills -2..2 between them.
        // Local v = 6 is y 71, one below the column tops.
        for (int k = -2; k <= 2; ++k) {
            f.set(c, -3, 6, k, k == 0 ? kLantern : kPacked);
            f.set(c, -3, 7, k, kSlab);
        }
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kPacked));
    }

    static constexpr BannerPattern kBanner[] = {{"sc", 0}};
    std::vector<BuiltTeam> teams;
    const auto slots = pair_slots(29, 64);
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -10, 8, -8, 8, 12, 320 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                // The island is narrow behind, widest in the middle and narrow again in front.
                // Returning true for u = -3..3 relies on the -8..8 limits of the call to bound the
                // width there.
                if (u <= -4) return std::abs(w) <= 6;
                if (u <= 3) return true;
                return std::abs(w) <= 5;
            },
            [&](int u, int w) {
                const int aw = std::abs(w);
                // The last condition gives the narrower rear part its own log edge at |w| = 6,
                // since the test for 8 can never match there.
                if (u == -10 || u == 8 || aw == 8 || (aw == 6 && u <= -4)) return kLog;
                if (u >= -2 && aw <= 1) return kSpruce;
                return emod(u + w, 4) == 0 ? kPacked : kSnow;
            });
        for (int v = 1; v <= 5; ++v)
            for (int w = -5; w <= 5; ++w) {
                BlockState b = kSpruce;
                if (std::abs(w) == 5)
                    b = kLog;
                else if (v == 1)
                    b = kBrick;
                else if (v == 3 && std::abs(w) <= 1)
                    b = kWhiteGlass;
                f.set(c, -10, v, w, b);
            }
        for (int w : {-5, 5})
            for (int u = -9; u <= -4; ++u)
                for (int v = 1; v <= 4; ++v) {
                    BlockState b = kSpruce;
                    if (u == -4)
                        b = kLog;
                    else if (u == -7 && v == 3)
                        b = kLantern;
                    f.set(c, u, v, w, b);
                }
        // The walls stand at |w| = 5 and the roof spans -6..6, so the eaves overhang by one block
        // on each side.
        build_pitched_roof(c, f, -10, -4, -6, 6, 5, 134, kSpruce, kSnow, false);
        // Opens the front of the house: 7 wide for v = 1..4 and 5 wide at v = 5, with 0 meaning
        // air. It has to follow the roof call, or blocks the roof puts in these cells would close
        // the entrance again.
        for (int w = -3; w <= 3; ++w) {
            for (int v = 1; v <= 4; ++v) f.set(c, -4, v, w, 0);
            if (std::abs(w) <= 2) f.set(c, -4, 5, w, 0);
        }
        for (int u = -9; u <= -5; ++u) f.set(c, u, 9, 0, u == -7 ? kLantern : kLog);
        for (int u : {-10, -4}) {
            f.set(c, u, 11, 0, kLog);
            f.set(c, u, 12, -1, kLog);
            f.set(c, u, 12, 1, kLog);
        }
        f.set(c, -4, 10, 0, kLantern);
        // s mirrors each ornament across the centre line. Those at u = -2, 1 and 3 can stand at
        // |w| = 7 because the outline is 8 wide there; at u = 7 it is only 5 wide, so that lamp
        // post moves in to 4.
        for (int s : {-1, 1}) {
            f.set(c, 1, 1, 7 * s, kLog);
            f.place_banner(c, 1, 2, 7 * s, LocalDir::PosX, m, kBanner);
            f.set(c, -2, 1, 7 * s, kBrick);
            f.set(c, -2, 2, 7 * s, kPacked);
            f.set(c, -2, 3, 7 * s, kLantern);
            f.set(c, -2, 4, 7 * s, kLightBlue);
            f.set(c, 7, 1, 4 * s, kCobble);
            f.set(c, 7, 2, 4 * s, kGlow);
            f.set(c, 7, 3, 4 * s, kBars);
            f.set(c, 7, 4, 4 * s, kSlab);
            f.set(c, 3, 1, 7 * s, st(35, m));
            f.set(c, 3, 2, 7 * s, kSpruceFence);
        }
        support_base_foundations(c, f, -10, 8, -8, 8, kBrick, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout8, kSpruce, kLantern));
    }
    return finalize_arena_world_at_mid("frostfjord", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 3, 0, kPacked, false,
                                       8.5, 18.5, 4.8);
}

BuiltArenaWorld build_ember_caldera() {
    MapCanvas c(3);
    constexpr BlockState kObsidian = st(49), kNether = st(112), kBrick = st(98),
                         kCracked = st(98, 2);
    constexpr BlockState kCoal = st(173), kGlow = st(89), kRedClay = st(159, 14);
    constexpr BlockState kBlackClay = st(159, 15), kOrangeGlass = st(95, 1), kRedGlass = st(95, 14);
    constexpr BlockState kFence = st(113), kSlab = st(44, 6), kCobble = st(4), kWall = st(139);
    constexpr BlockState kQuartz = st(155), kBars = st(101);
    const IslandStrata pal{kGlow, kCoal, kObsidian, kNether, kRedClay};

    sculpt_round_island(c, 0, 64, 0, 18.5, 18.5, 13, 107, pal, [&](int dx, int dz, double d) {
        if (d > 0.88) return kObsidian;
        return emod(dx + dz, 4) == 0 ? kCracked : kNether;
    });
    // Raises a terrace of two layers around the arena, so the inside lies two blocks lower with
    // its floor at y 64. On the axes it starts at 13, as 12 is below the limit of 12.5. Cells
    // beyond 17.2 form the obsidian rim.
    for (int x = -18; x <= 18; ++x)
        for (int z = -18; z <= 18; ++z) {
            const double d = std::sqrt(static_cast<double>(x * x + z * z));
            if (d < 12.5 || d > 18.2) continue;
            c.set(x, 65, z, kObsidian);
            c.set(x, 66, z, d > 17.2 ? kObsidian : (emod(x + z, 5) == 0 ? kCoal : kNether));
        }
    // The squared test gives a disc of radius 4. The lava goes to y 63, one below the floor; the
    // generator islands and bases likewise place theirs one below their own surface.
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z)
            if (x * x + z * z <= 16)
                c.place_sealed_lava(x, 63, z, emod(x + z, 2) == 0 ? 1 : 14, kObsidian);
    for (auto [dx, dz, meta] : {std::tuple{0, -1, 3}, {1, 0, 0}, {0, 1, 2}, {-1, 0, 1}}) {
        // Turns a distance r from the centre and a sideways step t into world x and z for the
        // current side. For dx = 0, dz = -1, r = 11 and t = 2 give (-2, -11).
        auto p = [&](int r, int t) { return std::pair{dx * r + dz * t, dz * r - dx * t}; };
        const BlockState stair = st(114, static_cast<std::uint16_t>(meta));
        for (int t : {2, 1, 0, -1, -2}) {
            auto [x11, z11] = p(11, t);
            auto [x12, z12] = p(12, t);
            auto [x13, z13] = p(13, t);
            // Cuts a five-wide stairway through the terrace. Headroom is cleared first, then one
            // stair stands at r = 12, y 65 and the next at r = 13, y 66, level with the terrace
            // top. The metadata turns the high side of the stairs outward.
            c.set(x11, 66, z11, 0);
            c.set(x12, 66, z12, 0);
            c.set(x13, 66, z13, 0);
            c.set(x11, 65, z11, 0);
            c.set(x12, 65, z12, stair);
            c.set(x13, 65, z13, kNether);
            c.set(x13, 66, z13, stair);
        }
    }
    // This is the square root of one half, so each diagonal direction has length 1: 0.5 + 0.5.
    constexpr double kHalf = 0.7071067811865476;
    for (auto [dx, dz] :
         {std::pair{kHalf, kHalf}, {-kHalf, kHalf}, {kHalf, -kHalf}, {-kHalf, -kHalf}})
        build_sweeping_buttress(c, 0, 67, 0, dx, dz, 15.5, 2.0, 17.0, kObsidian, kNether);
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z) {
            // Within the 5 by 5 square only the four corners have a sum above 3 (2 + 2), so the
            // cap is a square with its corners cut.
            if (std::abs(x) + std::abs(z) > 3) continue;
            c.set(x, 83, z, kObsidian);
            c.set(x, 84, z, (x == 0 && z == 0) ? kGlow : kOrangeGlass);
        }
    c.set(0, 85, 0, kGlow);
    c.set(0, 86, 0, kRedGlass);
    std::vector<Point3> emerald, diamond;
    // The pads are at 7 so that they stay on the sunken floor: (7, 7) is about 9.9 from the
    // centre, short of the terrace at 12.5 and clear of the lava disc. The lanterns at 12 are
    // about 17 out, on the terrace, and so start at y 67.
    for (auto [x, z] : {std::pair{7, -7}, {7, 7}, {-7, 7}, {-7, -7}}) {
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kObsidian));
        build_stone_lantern(c, x < 0 ? -12 : 12, 67, z < 0 ? -12 : 12, kFence, kGlow, kSlab);
    }
    const std::array<std::pair<int, int>, 4> centres{{{0, -48}, {48, 0}, {0, 48}, {-48, 0}}};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto [cx, cz] = centres[k];
        sculpt_round_island(c, cx, 65, cz, 4.8, 4.8, 11, 260 + static_cast<std::uint32_t>(k), pal,
                            [&](int dx, int dz, double d) {
                                if (d > 0.85) return kObsidian;
                                return emod(dx + dz, 3) == 0 ? kCoal : kNether;
                            });
        for (auto [x, z] : {std::pair{cx + 2, cz}, {cx - 2, cz}, {cx, cz + 2}, {cx, cz - 2}})
            c.place_sealed_lava(x, 64, z, 1, kObsidian);
        // Each corner post rises at offset 3 to y 70, then a second piece at offset 2 continues
        // from y 70 to 74. The two touch only diagonally at y 70, so the four posts bend inward
        // over the generator.
        for (auto [sx, sz] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) {
            const int px = cx + 3 * sx, pz = cz + 3 * sz;
            ensure_column_foundation(c, px, 65, pz, kObsidian, pal, 3);
            c.set(px, 66, pz, kObsidian);
            c.set(px, 67, pz, kObsidian);
            c.set(px, 68, pz, kRedClay);
            c.set(px, 69, pz, kObsidian);
            c.set(px, 70, pz, kObsidian);
            const int ix = cx + 2 * sx, iz = cz + 2 * sz;
            for (int y = 70; y <= 72; ++y) c.set(ix, y, iz, kObsidian);
            c.set(ix, 73, iz, kOrangeGlass);
            c.set(ix, 74, iz, kGlow);
        }
        diamond.push_back(stamp_generator_pad(c, cx, 65, cz, st(57), kBlackClay));
    }

    std::vector<BuiltTeam> teams;
    const auto slots = pair_slots(29, 64);
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -10, 8, -8, 8, 12, 360 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                const int aw = std::abs(w);
                if (u <= -7) return aw <= 7;
                if (u <= 1) return aw <= 8;
                if (u <= 5) return aw <= 6;
                return aw <= 4;
            },
            [&](int u, int w) {
                if (u == -10 || u == 8 || std::abs(w) == 8) return kObsidian;
                if (u >= -2 && std::abs(w) <= 1) return kNether;
                return emod(u + w, 4) == 0 ? kCracked : kBrick;
            });
        for (int u = -3; u <= 1; ++u)
            for (int w : {-4, 4}) {
                const auto p = f.to_world(u, -1, w);
                c.place_sealed_lava(p.x, p.y, p.z, 1, kObsidian);
            }
        // Builds two mirrored towers; n is the distance from the centre line and s picks the side.
        // Corners are obsidian up to v = 9. Elsewhere the wall ends at v = 8, and level 9 gets
        // battlements on the outline and a flat floor inside.
        for (int s : {-1, 1}) {
            for (int u = -10; u <= -6; ++u)
                for (int n = 4; n <= 7; ++n) {
                    const bool ue = u == -10 || u == -6, ne = n == 4 || n == 7;
                    if (ue && ne) {
                        for (int v = 1; v <= 9; ++v) f.set(c, u, v, s * n, kObsidian);
                        continue;
                    }
                    for (int v = 1; v <= 8; ++v) {
                        BlockState b = kNether;
                        // The two overrides cannot meet, as they apply at different heights. Team
                        // colour shows on the rear and front faces at v = 4, and the glowing
                        // windows only on the front face, u = -6.
                        if (v == 4 && n == 5 && ue) b = st(159, m);
                        if (v == 6 && u == -6 && (n == 5 || n == 6)) b = kGlow;
                        f.set(c, u, v, s * n, b);
                    }
                    if (ue || ne)
                        f.set(c, u, 9, s * n, emod(u + n, 2) == 0 ? kObsidian : kSlab);
                    else
                        f.set(c, u, 9, s * n, kNether);
                }
            f.set(c, -8, 10, 5 * s, kObsidian);
            f.set(c, -8, 11, 5 * s, kGlow);
            f.set(c, -8, 12, 5 * s, kRedGlass);
            // The skull rests on the inner front corner of the tower, u = -6, n = 4, whose column
            // ends at v = 9.
            f.place_floor_skull(c, -6, 10, 4 * s, 1, LocalDir::PosX);
            f.set(c, -2, 1, 8 * s, kObsidian);
            f.set(c, -2, 2, 8 * s, kWall);
            f.set(c, -2, 3, 8 * s, kGlow);
            f.set(c, 1, 1, 7 * s, kQuartz);
            f.set(c, 5, 1, 5 * s, kCobble);
            f.set(c, 5, 2, 5 * s, kFence);
            f.set(c, 5, 3, 5 * s, kGlow);
            f.set(c, 5, 4, 5 * s, kSlab);
        }
        // The towers begin at |w| = 4, so -3..3 fills the gap between them exactly: a low rear
        // wall with a barred opening in its middle three cells, and a bridge at v = 5 from tower
        // to tower.
        for (int w = -3; w <= 3; ++w) {
            f.set(c, -10, 1, w, kObsidian);
            f.set(c, -10, 3, w, kObsidian);
            f.set(c, -10, 2, w, std::abs(w) >= 2 ? kObsidian : kBars);
            f.set(c, -8, 5, w, kObsidian);
            f.set(c, -7, 5, w, w == 0 ? kOrangeGlass : kNether);
            f.set(c, -6, 5, w, kObsidian);
        }
        f.set(c, -6, 6, -2, kFence);
        f.set(c, -6, 6, 2, kFence);
        support_base_foundations(c, f, -10, 8, -8, 8, kObsidian, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout8, kNether, kGlow));
    }
    return finalize_arena_world_at_mid("ember_caldera", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 14, 1, kObsidian,
                                       false, 8.5, 18.5, 4.8);
}

BuiltArenaWorld build_sakura_shrine() {
    MapCanvas c(4);
    constexpr BlockState kBrick = st(98), kQuartz = st(155), kGrass = st(2), kDarkPlanks = st(5, 5);
    constexpr BlockState kLantern = st(169), kRedClay = st(159, 14), kDarkLog = st(162, 1);
    constexpr BlockState kWall = st(139), kGlow = st(89), kSlab = st(44, 5), kWoodSlab = st(126, 5);
    constexpr BlockState kFence = st(191), kFlower = st(38, 7), kCarpet = st(171, 6);
    constexpr std::string_view kPot = "minecraft:red_flower";
    const IslandStrata pal{kWall, st(3), st(1), st(48), kBrick};

    sculpt_round_island(c, 0, 64, 0, 18.5, 18.5, 12, 106, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kBrick;
        if (d > 0.65) return emod(dx + dz, 5) == 0 ? kQuartz : kGrass;
        return emod(dx + dz, 2) == 0 ? kQuartz : kBrick;
    });
    // Lays a round platform of two layers whose top is y 66. The lantern test precedes the rim
    // test. The stripes rely on emod giving 1 for odd negative x; the built-in % gives -1 for -3,
    // which would turn those columns to quartz.
    for (int x = -10; x <= 10; ++x)
        for (int z = -10; z <= 10; ++z) {
            const double d = std::sqrt(static_cast<double>(x * x + z * z));
            if (d > 9.2) continue;
            c.set(x, 65, z, kBrick);
            BlockState b = emod(x, 2) == 1 ? kBrick : kQuartz;
            if (std::abs(x) == 3 && std::abs(z) == 3)
                b = kLantern;
            else if (d > 8.2)
                b = kDarkPlanks;
            c.set(x, 66, z, b);
        }
    // The metadata makes these stairs rise towards the centre, since here the middle is the raised
    // part. They stand at u = 11, v = 1 and u = 10, v = 2, just outside the platform, whose top is
    // also v = 2. The brick under the upper stair fills the space below it.
    for (auto [facing, meta] : {std::pair{2, 2}, {5, 1}, {3, 3}, {4, 0}}) {
        const LocalFrame f = frame_facing(static_cast<std::uint8_t>(facing), 0, 0);
        const BlockState stair = st(156, static_cast<std::uint16_t>(meta));
        for (int t : {2, 1, 0, -1, -2}) {
            f.set(c, 11, 1, t, stair);
            f.set(c, 10, 1, t, kBrick);
            f.set(c, 10, 2, t, stair);
        }
        build_torii_gate(c, f, 15, 1, 3, 6);
        for (int w : {-4, 4}) {
            const auto p = f.to_world(12, 0, w);
            ensure_column_foundation(c, p.x, p.y, p.z, kBrick, pal, 3);
        }
        for (int w : {-4, 4}) {
            const auto p = f.to_world(12, 1, w);
            build_stone_lantern(c, p.x, p.y, p.z, kWall, kGlow, kSlab);
        }
    }
    for (auto [x, z] : {std::pair{4, 4}, {-4, 4}, {4, -4}, {-4, -4}}) {
        for (int y = 67; y <= 71; ++y) c.set(x, y, z, kRedClay);
        c.set(x, 72, z, kLantern);
    }
    for (int y = 67; y <= 80; ++y) {
        c.set(0, y, 0, kDarkLog);
        if (y <= 74) {
            c.set(1, y, 0, kDarkLog);
            c.set(0, y, 1, kDarkLog);
        }
    }
    // The four lower crowns are quarter turns of one another: (4, 2), (-2, 4), (-4, -2), (2, -4).
    // They start at y 75, one above the thick part of the trunk, and the middle one higher up.
    // Each has its own seed.
    for (auto [x, y, z, h, seed] : {std::tuple{0, 78, 0, 5, 701},
                                    {4, 75, 2, 4, 702},
                                    {-4, 75, -2, 4, 703},
                                    {-2, 75, 4, 4, 704},
                                    {2, 75, -4, 4, 705}})
        build_cherry_tree(c, x, y, z, h, seed);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{10, -10}, {10, 10}, {-10, 10}, {-10, -10}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kQuartz));
        ensure_column_foundation(c, 13 * sx, 64, 10 * sz, kGrass, pal, 3);
        // Grass is set outright whatever the foundation call left in place, because a small flower
        // needs grass or soil beneath it to stay.
        c.set(13 * sx, 64, 10 * sz, kGrass);
        c.set(13 * sx, 65, 10 * sz, kFlower);
        c.set(10 * sx, 65, 13 * sz, kCarpet);
    }
    for (auto [x, z] : {std::pair{6, 0}, {-6, 0}, {0, 6}, {0, -6}})
        c.place_flower_pot({x, 67, z}, kPot, 7);
    const std::array<std::pair<int, int>, 4> centres{{{0, -49}, {49, 0}, {0, 49}, {-49, 0}}};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto [cx, cz] = centres[k];
        // The z test gives a first answer and the x tests replace it for the two islands on the x
        // axis. (49, 0) starts as 3 and ends as 4, so its +u points back to the centre.
        std::uint8_t facing = cz > 0 ? 2 : 3;
        if (cx > 0) facing = 4;
        if (cx < 0) facing = 5;
        const LocalFrame d = frame_facing(facing, cx, cz, 65);
        sculpt_round_island(c, cx, 65, cz, 4.8, 4.8, 10, 250 + static_cast<std::uint32_t>(k), pal,
                            [&](int dx, int dz, double dd) {
                                if (dd > 0.85) return kBrick;
                                return emod(dx + dz, 3) == 0 ? kQuartz : kGrass;
                            });
        build_torii_gate(c, d, -3, 1, 2, 5);
        for (int w : {-3, 3}) {
            const auto p = d.to_world(-1, 0, w);
            ensure_column_foundation(c, p.x, p.y, p.z, kGrass, pal, 3);
            build_cherry_tree(c, p.x, p.y + 1, p.z, 4, 720);
        }
        support_base_foundations(c, d, -4, 4, -4, 4, kBrick, pal);
        diamond.push_back(stamp_generator_pad(c, cx, 65, cz, st(57), kQuartz));
    }

    static constexpr BaseSign kSign{"SAKURA SHRINE", "Spring Sanctuary"};
    std::vector<BuiltTeam> teams;
    const auto slots = pair_slots(30, 64);
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -9, 8, -8, 8, 10, 350 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                const int aw = std::abs(w);
                // The end rows are tested first because u = 7 and 8 also satisfy u >= 4; in the
                // other order they would become 7 wide instead of 5.
                if (u == -9 || u >= 7) return aw <= 5;
                if (u <= -6 || u >= 4) return aw <= 7;
                return aw <= 8;
            },
            [&](int u, int w) {
                if (u == -9 || u == 8 || std::abs(w) == 8) return kBrick;
                if (u >= -2 && std::abs(w) <= 1) return kQuartz;
                return emod(u + w, 4) == 0 ? kGrass : kBrick;
            });
        for (int w : {-6, -2})
            for (int u : {-8, -5})
                for (int v = 1; v <= 4; ++v) f.set(c, u, v, w, kRedClay);
        for (int w : {-5, -4, -3}) {
            f.set(c, -8, 1, w, kQuartz);
            f.set(c, -8, 2, w, kQuartz);
            f.set(c, -8, 3, w, st(159, m));
            f.set(c, -8, 4, w, kQuartz);
        }
        const auto roof = f.to_world(-6, 5, -4);
        build_pagoda_roof(c, roof.x, roof.y, roof.z, 3, 164, kDarkPlanks, kWoodSlab, kGlow);
        // build_pagoda_roof takes world coordinates, hence the conversion above. These two blocks
        // go back to its centre column, so they must be set after the roof.
        f.set(c, -6, 5, -4, kLantern);
        f.set(c, -6, 6, -4, kDarkPlanks);
        // The pond is flush with the floor at v = 0. Its border is w = 2 and 6 and u = -8 and -5,
        // which leaves six water cells: u = -7 and -6 by w = 3..5.
        for (int u = -8; u <= -5; ++u) {
            f.set(c, u, 0, 2, kBrick);
            for (int w = 3; w <= 5; ++w) {
                if (u == -8 || u == -5) {
                    f.set(c, u, 0, w, kBrick);
                } else {
                    const auto p = f.to_world(u, 0, w);
                    c.place_safe_water(p.x, p.y, p.z, kQuartz);
                }
            }
            f.set(c, u, 0, 6, kBrick);
        }
        const auto lantern = f.to_world(-8, 1, 6);
        build_stone_lantern(c, lantern.x, lantern.y, lantern.z, kWall, kGlow, kSlab);
        f.set(c, -8, 1, 3, kRedClay);
        f.set(c, -8, 2, 3, kRedClay);
        f.set(c, -8, 3, 3, kGlow);
        f.set(c, -8, 4, 3, kWoodSlab);
        f.set(c, -8, 1, 4, kFence);
        f.set(c, -8, 1, 5, kFence);
        build_torii_gate(c, f, -1, 1, 3, 5);
        // At u = -3 the outline is 8 wide, so trees at |w| = 7 still stand on the island. Each
        // trunk starts one block above its foundation.
        for (int w : {-7, 7}) {
            const auto p = f.to_world(-3, 0, w);
            ensure_column_foundation(c, p.x, p.y, p.z, kGrass, pal, 3);
            build_cherry_tree(c, p.x, p.y + 1, p.z, 5, 760);
        }
        for (int w : {-6, 6}) {
            f.set(c, 5, 1, w, kWall);
            f.set(c, 5, 2, w, kGlow);
            f.set(c, 5, 3, w, kSlab);
            f.set(c, 1, 1, w, kFence);
            f.place_flower_pot(c, 2, 1, w, kPot, 7);
        }
        f.place_standing_sign(c, -8, 1, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -9, 8, -8, 8, kBrick, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout8, kQuartz, kGlow));
    }
    return finalize_arena_world_at_mid("sakura_shrine", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 6, 14, kQuartz,
                                       false, 8.5, 18.5, 4.8);
}

BuiltArenaWorld build_clockwork_foundry() {
    MapCanvas c(37);
    constexpr BlockState kBricks = st(45), kBrick = st(98), kIron = st(42), kGold = st(41);
    constexpr BlockState kLamp = st(124), kRedstone = st(152), kCoal = st(173), kGray = st(159, 7);
    constexpr BlockState kBrown = st(159, 12), kOrange = st(159, 1), kBars = st(101);
    constexpr BlockState kGlass = st(95, 1), kDarkPlanks = st(5, 5), kFence = st(191);
    constexpr BlockState kSlab = st(44, 0), kBrickSlab = st(44, 5), kWall = st(139),
                         kAnvil = st(145);
    const IslandStrata pal{kBars, kBricks, kGray, kBrick, kCoal};

    sculpt_round_island(c, 0, 64, 0, 17.5, 17.5, 11, 104, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kBricks;
        if (std::abs(dx) <= 2 || std::abs(dz) <= 2) return emod(dx + dz, 3) == 0 ? kIron : kBrick;
        // Two squares add up to a multiple of 11 only when both numbers are multiples of 11. Off
        // the paths, brown therefore falls at offsets such as (11, 11), where 121 + 121 = 242 = 22
        // * 11.
        return emod(dx * dx + dz * dz, 11) == 0 ? kBrown : kGray;
    });
    build_cogwheel_horizontal(c, 0, 64, 0, 7, kGold, kIron, kLamp);
    for (int k = 1; k <= 18; ++k)
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z) {
                // The corner posts run through all 18 levels, with gold at each third. Levels
                // 4..15 are closed, with glass and bars taking turns by height. Below that only
                // the centre lamp is set and above it nothing but the posts, so both ends of the
                // tower are open.
                const bool corner = std::abs(x) == 2 && std::abs(z) == 2;
                const bool side = std::abs(x) == 2 || std::abs(z) == 2;
                BlockState b = 0;
                if (corner)
                    b = k % 3 == 0 ? kGold : kCoal;
                else if (k >= 4 && k <= 15)
                    b = side ? (k % 2 == 0 ? kGlass : kBars)
                             : (emod(x + z + k, 2) == 0 ? kLamp : kRedstone);
                else if (k <= 3 && x == 0 && z == 0)
                    b = kLamp;
                else
                    continue;
                c.set(x, 64 + k, z, b);
            }
    build_cogwheel_horizontal(c, 0, 76, 0, 8, kGold, kSlab, kLamp);
    // The four upright wheels stand 7 from the tower axis, one per side. The flag is true for the
    // pair on the z axis and false for the pair on the x axis, and the gold and iron arguments
    // swap between the pairs.
    build_cogwheel_vertical(c, 0, 78, -7, 5, true, kIron, kDarkPlanks, kGold);
    build_cogwheel_vertical(c, 0, 78, 7, 5, true, kIron, kDarkPlanks, kGold);
    build_cogwheel_vertical(c, -7, 78, 0, 5, false, kGold, kDarkPlanks, kIron);
    build_cogwheel_vertical(c, 7, 78, 0, 5, false, kGold, kDarkPlanks, kIron);
    c.set(0, 83, 0, kGold);
    c.set(0, 84, 0, kLamp);
    c.set(0, 85, 0, kBars);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{10, -10}, {10, 10}, {-10, 10}, {-10, -10}})
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kIron));
    for (std::uint8_t facing : {2, 5, 3, 4}) {
        const LocalFrame f = frame_facing(facing, 0, 0);
        build_frame_arch(c, f, 14, 1, 3, 5, kBricks, kOrange, 108);
        f.set(c, 14, 7, 0, kLamp);
    }
    for (auto [x, z, seed] :
         {std::tuple{0, -46, 230u}, {46, 0, 231u}, {0, 46, 232u}, {-46, 0, 233u}}) {
        // (tx, tz) is the unit step from the island to the centre and (px, pz) the step sideways.
        // For (46, 0) they are (-1, 0) and (0, -1). The centres lie on the axes, so exactly one of
        // tx and tz is nonzero.
        int tx = 0, tz = 1;
        if (x > 0)
            tx = z == 0 ? -1 : 0, tz = z == 0 ? 0 : 1;
        else if (x < 0)
            tx = z == 0 ? 1 : 0, tz = z == 0 ? 0 : 1;
        else
            tz = z > 0 ? -1 : 1;
        const int px = -tz, pz = tx;
        sculpt_round_island(c, x, 65, z, 4.6, 4.6, 9, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kBricks;
            return emod(dx + dz, 3) == 0 ? kIron : kBrick;
        });
        for (int s : {-3, 3}) {
            const int cx = x + s * px, cz = z + s * pz;
            ensure_column_foundation(c, cx, 65, cz, kBricks, pal, 3);
            c.set(cx, 66, cz, kCoal);
            c.set(cx, 67, cz, kCoal);
            for (int y = 68; y <= 72; ++y) c.set(cx, y, cz, kFence);
            c.set(cx, 73, cz, kGold);
            // Subtracting the inward step puts this low buttress on the outer side of the post,
            // away from the middle.
            c.set(cx - tx, 66, cz - tz, kBricks);
            c.set(cx - tx, 67, cz - tz, kBars);
        }
        // The beam's gold ends coincide with the post tops at y 73. The bars and lamp set next
        // hang from its centre, straight above the generator pad.
        for (int s = -3; s <= 3; ++s) {
            c.set(x + s * px, 73, z + s * pz, std::abs(s) == 3 ? kGold : kDarkPlanks);
            c.set(x + s * px, 74, z + s * pz, s == 0 ? kGold : kSlab);
        }
        c.set(x, 72, z, kBars);
        c.set(x, 71, z, kLamp);
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kGold));
    }

    static constexpr BaseSign kSign{"CLOCKWORK", "FOUNDRY"};
    // The row is read at |w|, so seven entries cover w = -6..6 and both halves mirror each other.
    // A wider canopy needs more entries.
    static constexpr BlockState kCanopyRow[] = {kLamp,  kDarkPlanks, kGlass,     kLamp,
                                                kGlass, kLamp,       kDarkPlanks};
    std::vector<BuiltTeam> teams;
    const auto slots = pair_slots(28, 60);
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -9, 9, -8, 8, 10, 330 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) { return u <= -3 ? std::abs(w) <= 8 : std::abs(w) <= 6; },
            [&](int u, int w) {
                const int aw = std::abs(w);
                if (u == -9 || u == 9 || aw == 8 || (u >= -2 && aw == 6)) return kBricks;
                if (u >= -2 && aw <= 1) return kBrick;
                return emod(u + w, 4) == 0 ? kBrown : kGray;
            });
        for (int v = 1; v <= 6; ++v)
            for (int w = -7; w <= 7; ++w) {
                const int aw = std::abs(w);
                BlockState b = kBricks;
                // Pillars are tested first, so the coal columns at |w| = 3 and 7 run from bottom
                // to top, through the team-coloured band at v = 5 and the brick course at v = 6.
                if (aw == 3 || aw == 7)
                    b = kCoal;
                else if (v == 6)
                    b = kBrick;
                else if (v == 5)
                    b = st(159, m);
                else if (v == 3 && aw <= 2)
                    b = kBars;
                f.set(c, -9, v, w, b);
            }
        for (int u = -8; u <= -5; ++u)
            for (int w = -6; w <= 6; ++w) {
                BlockState b = kCanopyRow[std::abs(w)];
                if (u == -8)
                    b = kDarkPlanks;
                else if (u == -5)
                    b = kIron;
                f.set(c, u, 6, w, b);
            }
        f.set(c, -9, 2, -5, kLamp);
        f.set(c, -9, 2, 5, kLamp);
        for (int w = -5; w <= 5; ++w) {
            f.set(c, -8, 7, w, kBricks);
            f.set(c, -8, 8, w, kSlab);
            f.set(c, -7, 7, w, emod(w, 2) == 1 ? kBars : kGlass);
        }
        // The wheel lies in the layer v = 7, the same one as the rows just placed behind it, so it
        // is drawn after them.
        const auto wheel = f.to_world(-6, 7, 0);
        build_cogwheel_horizontal(c, wheel.x, wheel.y, wheel.z, 3, kGold, kIron, kLamp);
        // The chimney comes after the canopy and replaces its cells at w = -6. Its coal core is
        // tested before the bands and reaches v = 12, where the two blocks set afterwards cap it.
        for (int v = 1; v <= 12; ++v)
            for (int u = -8; u <= -6; ++u)
                for (int w = -8; w <= -6; ++w) {
                    BlockState b = kBricks;
                    if (u == -7 && w == -7)
                        b = kCoal;
                    else if (v == 1 || v == 6 || v == 12)
                        b = kBrick;
                    else if (v == 10 || v == 11)
                        b = kGray;
                    f.set(c, u, v, w, b);
                }
        f.set(c, -7, 13, -7, kWall);
        f.set(c, -7, 14, -7, kBrickSlab);
        for (int v = 1; v <= 9; ++v) {
            f.set(c, -7, v, 7, v <= 3 ? kCoal : kFence);
            if (v <= 5) f.set(c, -6, v, 7, kBars);
        }
        // Gold replaces the top of the mast, and the arm runs from there to u = 1 at v = 9. The
        // outline is only 6 wide at that point, so the lamp hanging from the arm at w = 7 is
        // beyond the side of the island.
        f.set(c, -7, 9, 7, kGold);
        for (int u = -6; u <= 0; ++u) f.set(c, u, 9, 7, kDarkPlanks);
        f.set(c, 1, 9, 7, kGold);
        f.set(c, 1, 8, 7, kBars);
        f.set(c, 1, 7, 7, kLamp);
        for (int u = -8; u <= -5; ++u)
            for (int v = 1; v <= 5; ++v) f.set(c, u, v, 7, u == -5 ? kIron : kBricks);
        // This block's facing depends on how the base is turned, so it gets a local direction
        // instead of fixed metadata, which would be right for one side of the map only.
        f.set_facing_2_5(c, -8, 1, -4, 62, LocalDir::PosX);
        f.set(c, -8, 1, 4, kAnvil);
        f.place_wall_sign(c, -8, 2, 0, LocalDir::PosX, kSign.lines);
        for (int w : {-5, 5}) {
            f.set(c, 7, 1, w, kCoal);
            f.set(c, 7, 2, w, kBars);
            f.set(c, 7, 3, w, kLamp);
            f.set(c, 7, 4, w, kSlab);
        }
        support_base_foundations(c, f, -9, 9, -8, 8, kBricks, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kBrick, kLamp));
    }
    // This map's middle island has a radius of 17.5 and its generator islands 4.6, so the closing
    // numbers differ from those of the other maps here and must follow the sculpt calls above.
    return finalize_arena_world_at_mid("clockwork_foundry", std::move(c), 64, 0, 0,
                                       std::move(teams), std::move(diamond), std::move(emerald), 1,
                                       7, kBricks, true, 8.5, 17.5, 4.6);
}

}  // namespace orvane::world::original_maps::themes_eight
