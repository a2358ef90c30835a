// The built-in maps for two teams.
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "theme_kit.hpp"

namespace orvane::world::original_maps::themes_two {

using namespace kit;
using namespace primitives;

// Builds four complete two-team arenas block by block, one builder per map, and returns each as a
// BuiltArenaWorld. A builder fills one MapCanvas: islands are sculpted first and structures are
// set on top, so a later set replaces an earlier one in the same cell, and many details rely on
// that order. The middle and side islands are mostly placed in world coordinates, while a team
// base is described once in the u, v, w axes of a LocalFrame and repeated for both teams by
// changing the frame. Generator points and teams are collected on the way and moved with the
// canvas into finalize_arena_world_at_mid, which must come last.
BuiltArenaWorld build_oasis_duel() {
    MapCanvas c(2);
    constexpr BlockState kSandstone = st(24), kChiseled = st(24, 1), kSmooth = st(24, 2);
    constexpr BlockState kRed = st(179), kSand = st(12), kGold = st(41), kLantern = st(169);
    constexpr BlockState kGlow = st(89), kBirchFence = st(189), kSlab = st(44, 1);
    constexpr BlockState kWhiteClay = st(159, 0), kOrangeClay = st(159, 1), kCyanClay = st(159, 9);
    const IslandStrata pal{kRed, kSandstone, kRed, kSmooth, kOrangeClay};

    // The surface callback returns at its first match, so the order of the tests ranks the
    // materials: the rim beyond d 0.88 beats the two crossing paths, and the paths beat the sand
    // pattern. A path is five cells wide, from -2 to 2.
    sculpt_round_island(c, 0, 64, 6, 14.0, 10.0, 12, 1601, pal, [&](int dx, int dz, double d) {
        if (d > 0.88) return kRed;
        if (std::abs(dx) <= 2 || std::abs(dz) <= 2) return kSmooth;
        return emod(dx + dz, 4) == 0 ? kWhiteClay : kSand;
    });
    // Four pools, each a plus of five water cells made of the centre and its direct neighbours.
    // For x -6 and z 2 these are (-7, 2), (-6, 1), (-6, 2), (-6, 3) and (-5, 2).
    for (int z : {2, 10})
        for (int x : {-6, 6})
            for (auto [px, pz] : {std::pair{x - 1, z}, {x, z - 1}, {x, z}, {x, z + 1}, {x + 1, z}})
                c.place_safe_water(px, 64, pz, kSandstone);
    // The pillars stand 4 blocks from the island centre (0, 6) on both axes, so the arches at u -4
    // and 4 line up with them. The gold at y 72 ends one below the first roof step at 73.
    for (auto [x, z] : {std::pair{-4, 2}, {4, 2}, {-4, 10}, {4, 10}}) {
        ensure_column_foundation(c, x, 64, z, kChiseled, pal, 4);
        for (int y = 64; y <= 71; ++y) c.set(x, y, z, kChiseled);
        c.set(x, 72, z, kGold);
    }
    // The origin is the island centre, which lies at z 6 and not at 0. The roof loop adds the same
    // 6 to dz, and the finalize call repeats it, so moving the island means changing all of them.
    const LocalFrame middle{0, 64, 6, 0, 1, -1, 0};
    for (int u : {-4, 4}) build_frame_arch(c, middle, u, 1, 4, 7, kSmooth, kCyanClay, 128);
    c.set(0, 64, 6, kLantern);
    // The roof is a stepped pyramid. A step is one block narrower and two blocks higher than the
    // one before: n 0 has r 5 at y 73, n 4 has r 1 at y 81.
    for (int n = 0; n <= 4; ++n) {
        const int r = 5 - n, y = 73 + 2 * n;
        for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
                // Steps 0 to 3 keep only the outline of their square, which leaves the pyramid
                // hollow. The last step is exempt and becomes a full 3 by 3 cap that closes the
                // top.
                if (n < 4 && std::abs(dx) != r && std::abs(dz) != r) continue;
                c.set(dx, y, 6 + dz, n % 2 == 0 ? kSmooth : kCyanClay);
                if (n <= 3) c.set(dx, y + 1, 6 + dz, emod(dx + dz, 2) == 0 ? kGold : st(95, 9));
            }
    }
    // Has to follow the loop: the cap has already filled this cell with kSmooth, because n 4 is
    // even, and the lantern replaces its centre.
    c.set(0, 81, 6, kLantern);
    c.set(0, 82, 6, kLantern);
    c.set(0, 83, 6, kGold);
    // The two palms mirror each other through the island centre and lean inwards. A height of 6
    // shifts the trunk at its fourth and sixth block, so the one planted at (-10, 2) ends at (-8,
    // 4) and the other at (8, 8).
    build_palm_tree(c, -10, 65, 2, 6, 1, 1);
    build_palm_tree(c, 10, 65, 10, 6, -1, -1);
    std::vector<Point3> emerald, diamond;
    emerald.push_back(stamp_generator_pad(c, -9, 64, 6, st(133), kSmooth));
    emerald.push_back(stamp_generator_pad(c, 9, 64, 6, st(133), kSmooth));

    for (auto [cx, seed] : {std::pair{-44, 1620u}, {44, 1621u}}) {
        // s points away from the middle of the map, so adding a multiple of s moves outwards and
        // subtracting moves inwards. For cx -44 the towers stand at x -47 and the generator at
        // -42.
        const int s = cx < 0 ? -1 : 1;
        sculpt_round_island(c, cx, 65, -4, 5.4, 5.4, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kRed;
            return emod(dx + dz, 3) == 0 ? kSmooth : kSand;
        });
        for (int z : {-7, -1}) {
            ensure_column_foundation(c, cx + 3 * s, 65, z, kSandstone, pal, 3);
            ensure_column_foundation(c, cx + 2 * s, 65, z, kSandstone, pal, 3);
            // k 1 to 14 covers y 66 to 79, with red bands at 4, 8 and 12 and gold for the last
            // two, before the glow block at y 80. The sandstone column beside it stops at k 7.
            for (int k = 1; k <= 14; ++k) {
                BlockState b = kSmooth;
                if (k == 4 || k == 8 || k == 12) b = kRed;
                if (k >= 13) b = kGold;
                c.set(cx + 3 * s, 65 + k, z, b);
                if (k <= 7) c.set(cx + 2 * s, 65 + k, z, kSandstone);
            }
            c.set(cx + 3 * s, 80, z, kGlow);
        }
        // Stands midway between the towers at z -7 and -1 and leans by -s, towards the generator.
        // On the island at x 44 the trunk starts at 47 and ends at 45.
        build_palm_tree(c, cx + 3 * s, 66, -4, 6, -s, 0);
        diamond.push_back(stamp_generator_pad(c, cx - 2 * s, 65, -4, st(57), kCyanClay));
    }

    struct Lamp {
        int x, z;
        std::uint32_t seed;
    };
    // Only the first entry names Lamp. That settles the element type of the list, and the plain
    // brace lists after it are converted to the same type.
    for (const Lamp& l : {Lamp{52, 34, 1680}, {-52, 34, 1681}, {52, -40, 1682}, {-52, -40, 1683}}) {
        sculpt_round_island(c, l.x, 68, l.z, 3.8, 3.2, 9, l.seed, pal, [&](int dx, int dz, double) {
            return emod(dx + dz, 3) == 0 ? kRed : kSmooth;
        });
        for (int dx = -1; dx <= 1; ++dx) {
            c.set(l.x + dx, 69, l.z, kOrangeClay);
            c.set(l.x + dx, 70, l.z, kSmooth);
        }
        c.set(l.x, 71, l.z, kLantern);
        c.set(l.x, 72, l.z, kSlab);
    }

    static constexpr BaseSign kSign{"OASIS BAZAAR", "Caravanserai 4v4"};
    static constexpr BannerPattern kBanner[] = {{"ts", 1}};
    std::vector<BuiltTeam> teams;
    // Both bases have facing 3 and z -42, so they lie side by side at x -24 and 24 and not across
    // the middle from each other. ti picks the colour and, through the push order, also equals the
    // index in teams.
    for (auto [ti, ox, seed] : {std::tuple{0, -24, 1640u}, {1, 24, 1641u}}) {
        const std::string_view color = kTeamColors[static_cast<std::size_t>(ti)];
        const LocalFrame f = frame_facing(3, ox, -42);
        // The team colour as a block meta. It goes into the wool state and to place_banner here,
        // and the other maps put the same number into st(159, m).
        const std::uint8_t m = team_meta(color);
        const BlockState wool = st(35, m);
        // The first callback cuts the outline out of the given u and w box: 17 cells wide for u -7
        // to 6 and 13 wide beyond that. The second paints the surface, and its first matching test
        // decides.
        sculpt_framed_island(
            c, f, -10, 10, -8, 8, 11, seed, pal,
            [](int u, int w) { return (u >= -7 && u <= 6) ? std::abs(w) <= 8 : std::abs(w) <= 6; },
            [&](int u, int w) {
                if (u == -10 || u == 10) return kRed;
                if (std::abs(w) == 8 || (u >= 7 && std::abs(w) == 6)) return kRed;
                if (u >= -2 && std::abs(w) <= 1) return kSmooth;
                return emod(u + w, 4) == 0 ? kWhiteClay : kSandstone;
            });
        for (int v = 1; v <= 6; ++v)
            for (int w = -2; w <= 2; ++w) {
                BlockState b = kChiseled;
                if (std::abs(w) <= 1) b = v <= 4 ? kSmooth : (v == 5 ? kCyanClay : kGold);
                f.set(c, -10, v, w, b);
            }
        // The canopy reaches forward from the wall at u -10 over u -9 and -8, so the sign that is
        // placed later at u -9 hangs below it.
        for (int u = -10; u <= -8; ++u)
            for (int w = -2; w <= 2; ++w) {
                f.set(c, u, 7, w, kCyanClay);
                if (u == -9 && std::abs(w) <= 1) f.set(c, u, 8, w, kGold);
            }
        f.set(c, -9, 9, 0, kLantern);
        // s mirrors the stalls, palms and lamps across w 0, so a distance from the centre line is
        // written once as a positive number and multiplied by s.
        for (int s : {-1, 1}) {
            for (auto [u, aw] : {std::pair{-7, 3}, {-7, 7}, {-2, 3}, {-2, 7}}) {
                f.set(c, u, 1, s * aw, kChiseled);
                for (int v = 2; v <= 4; ++v) f.set(c, u, v, s * aw, kBirchFence);
            }
            for (int u = -7; u <= -2; ++u)
                for (int aw = 3; aw <= 7; ++aw) {
                    // Odd u gives a white strip with orange at aw 5, even u a strip in the team
                    // colour. u is negative here, and since -7 % 2 is -1 in C++, a comparison with
                    // 1 needs emod instead of %.
                    const BlockState cloth =
                        emod(u, 2) == 1 ? (aw == 5 ? st(35, 1) : st(35, 0)) : wool;
                    // The height folds the cloth into ridges: aw 3, 5 and 7 lie at v 6, aw 4 and 6
                    // at v 5. aw is positive, so plain % works here.
                    f.set(c, u, 5 + aw % 2, s * aw, cloth);
                }
            // The tree builder takes world coordinates, hence the conversion. The palm comes after
            // the cloth because its fronds only fill empty cells: its top is at v 7, and the frond
            // towards the centre line drops to v 6 at aw 5, where cloth already lies and stays.
            const auto palm = f.to_world(-6, 0, 8 * s);
            ensure_column_foundation(c, palm.x, palm.y, palm.z, kSandstone, pal, 3);
            build_palm_tree(c, palm.x, palm.y + 1, palm.z, 6, 0, 0);
            f.set(c, 8, 1, 5 * s, kChiseled);
            f.place_banner(c, 8, 2, 5 * s, LocalDir::PosX, m, kBanner);
            f.set(c, 3, 1, 7 * s, kSmooth);
            f.place_flower_pot(c, 3, 2, 7 * s, "minecraft:cactus", 0);
            f.set(c, 5, 1, 7 * s, kChiseled);
            f.set(c, 5, 2, 7 * s, kBirchFence);
            f.set(c, 5, 3, 7 * s, kGlow);
            f.set(c, 5, 4, 7 * s, kSlab);
        }
        // The sign stands one cell in front of the back wall at u -10, so that wall must hold a
        // solid block at v 2, w 0.
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        // The bounds repeat those passed to sculpt_framed_island. Resizing the base means changing
        // both calls.
        support_base_foundations(c, f, -10, 10, -8, 8, kSandstone, pal);
        // kLayout10 goes with this base, whose u range ends at 10. The bases of the other maps end
        // at u 9 and use kLayout9.
        teams.push_back(stamp_team_essentials(c, f, color, kLayout10, kSmooth, kGlow));
    }
    // diamond comes before emerald although the declaration above names them the other way round.
    // Both are vectors of Point3, so a swap would still compile. The canvas, the teams and both
    // lists are moved from and must not be used afterwards.
    return finalize_arena_world_at_mid("oasis_duel", std::move(c), 64, 0, 6, std::move(teams),
                                       std::move(diamond), std::move(emerald), 9, 4, kSmooth, true,
                                       9.0, 12.0, 5.4);
}

// Builds a roofed hall in the middle, a tower on each diamond island, six gate islets and two
// castle bases. The outer islands come in pairs through the origin: one at (x, z) has a partner at
// (-x, -z), so moving one side calls for the same move on the other.
BuiltArenaWorld build_twin_keeps() {
    MapCanvas c(1);
    constexpr BlockState kBrick = st(98), kMossy = st(98, 1), kCracked = st(98, 2);
    constexpr BlockState kCobble = st(4), kGrass = st(2), kLog = st(17), kPlanks = st(5);
    constexpr BlockState kSpruce = st(5, 1), kSlab = st(44, 5), kWall = st(139), kGlow = st(89);
    constexpr BlockState kFence = st(85), kGold = st(41), kBars = st(101);
    const IslandStrata pal{kCobble, st(3), st(1), kCobble, kMossy};
    const LocalFrame middle = frame_facing(3, 0, 0);

    // The sum test cuts the corners off the rectangle: u 9, w 9 gives 18 and stays, while u 9, w
    // 10 gives 19 and is dropped.
    sculpt_framed_island(
        c, middle, -9, 9, -11, 11, 12, 1501, pal,
        [](int u, int w) { return std::abs(u) + std::abs(w) <= 18; },
        [&](int u, int w) {
            if (std::abs(u) == 9 || std::abs(w) == 11) return kBrick;
            if (std::abs(u) <= 2 || std::abs(w) <= 2)
                return emod(u + w, 3) == 0 ? kCracked : kBrick;
            return emod(u + w, 5) == 0 ? kCobble : kGrass;
        });
    c.set(0, 64, 0, kGlow);
    for (auto [x, z] : {std::pair{-5, -5}, {5, -5}, {-5, 5}, {5, 5}}) {
        for (int k = 1; k <= 8; ++k) c.set(x, 64 + k, z, (k == 1 || k == 8) ? kBrick : kLog);
        c.set(x, 73, z, kGlow);
    }
    for (int u : {-5, 5}) build_frame_arch(c, middle, u, 1, 5, 7, kBrick, kSpruce, 109);
    build_pitched_roof(c, middle, -6, 6, -6, 6, 9, 134, kPlanks, kSlab, false);
    // Fills the space under the pitched roof with layers that shrink from seven cells wide at y 74
    // to one at y 77. It must run after build_pitched_roof, since occupied cells are skipped to
    // keep the roof's own blocks. In the lowest layer the free cells at x 0 and z -3, 0 and 3
    // become lamps.
    for (int level = 0; level <= 3; ++level)
        for (int x = -(3 - level); x <= 3 - level; ++x)
            for (int z = -5; z <= 5; ++z) {
                if (c.get(x, 74 + level, z) != 0) continue;
                c.set(x, 74 + level, z,
                      (level == 0 && x == 0 && emod(z, 3) == 0) ? kGlow : kPlanks);
            }
    c.set(0, 79, 0, kFence);
    c.set(0, 80, 0, kFence);
    c.set(0, 81, 0, kGold);
    c.set(0, 82, 0, kGlow);
    std::vector<Point3> emerald, diamond;
    for (int side : {-1, 1}) {
        emerald.push_back(stamp_generator_pad(c, 8 * side, 64, 0, st(133), kBrick));
        for (int z : {-4, 4}) {
            ensure_column_foundation(c, 10 * side, 64, z, kBrick, pal, 3);
            build_stone_lantern(c, 10 * side, 65, z, kWall, kGlow, kSlab);
        }
    }

    for (auto [cx, cz, seed] : {std::tuple{35, -19, 1520u}, {-35, 19, 1521u}}) {
        const int s = cx < 0 ? -1 : 1;
        // The tower is centred two blocks outwards from the island centre to leave the inner side
        // to the generator. With cx 35 it spans x 35 to 39, and the generator sits at 33.
        const int kx = cx + 2 * s;
        sculpt_round_island(c, cx, 65, cz, 5.4, 5.4, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kBrick;
            return emod(dx + dz, 3) == 0 ? kCobble : kGrass;
        });
        for (int k = 1; k <= 10; ++k)
            for (int a = -2; a <= 2; ++a)
                for (int b = -2; b <= 2; ++b) {
                    const bool edge = std::abs(a) == 2 || std::abs(b) == 2;
                    const bool corner = std::abs(a) == 2 && std::abs(b) == 2;
                    BlockState state = 0;
                    if (edge) {
                        // Leaves a doorway three cells wide and three high in the wall that faces
                        // the generator. For s 1 that wall is a -2. The corners are out of reach
                        // of this test because b stays within 1.
                        if (k <= 3 && a == -2 * s && std::abs(b) <= 1) continue;
                        // Corners are tested before the top row, so the log posts run up to k 10.
                        // Between them, slabs alternate with bricks along the top edge as
                        // battlements.
                        if (corner)
                            state = kLog;
                        else if (k == 10)
                            state = emod(a + b, 2) == 1 ? kSlab : kBrick;
                        else
                            state = kBrick;
                    } else {
                        // The room is three high. Its cells are left unwritten, k 4 is the ceiling
                        // with a lamp at the centre, and from k 5 upwards the core is solid brick.
                        if (k <= 3) continue;
                        state = k == 4 ? ((a == 0 && b == 0) ? kGlow : kPlanks) : kBrick;
                    }
                    c.set(kx + a, 65 + k, cz + b, state);
                }
        // The 5 by 5 tower reaches up to four blocks away from the island centre, close to the
        // rim, so every column of its footprint gets its own foundation.
        for (int x = kx - 2; x <= kx + 2; ++x)
            for (int z = cz - 2; z <= cz + 2; ++z)
                ensure_column_foundation(c, x, 65, z, kBrick, pal, 3);
        c.set(kx, 76, cz, kFence);
        c.set(kx, 77, cz, kGlow);
        diamond.push_back(stamp_generator_pad(c, cx - 2 * s, 65, cz, st(57), kBrick));
    }

    struct Islet {
        int x, z;
        std::uint32_t seed;
    };
    for (const Islet& i : {Islet{50, -50, 1580},
                           {50, 50, 1581},
                           {-50, 50, 1582},
                           {-50, -50, 1583},
                           {56, 18, 1584},
                           {-56, -18, 1585}}) {
        sculpt_round_island(c, i.x, 69, i.z, 3.6, 2.8, 9, i.seed, pal, [&](int dx, int dz, double) {
            return emod(dx + dz, 3) == 0 ? kMossy : kGrass;
        });
        // Two legs reach y 73, and the loop after them lays a beam of five cells at y 74 with the
        // lamp in the middle, forming a small gate.
        for (int dx : {-2, 2}) {
            for (int y = 70; y <= 72; ++y) c.set(i.x + dx, y, i.z, kCracked);
            c.set(i.x + dx, 73, i.z, kBrick);
        }
        for (int dx = -2; dx <= 2; ++dx) c.set(i.x + dx, 74, i.z, dx == 0 ? kGlow : kBrick);
    }

    static constexpr BaseSign kSign{"TWIN KEEPS", "Tournament 4v4"};
    static constexpr BannerPattern kBanner[] = {{"cbo", 0}};
    std::vector<BuiltTeam> teams;
    // The first tuple fixes the types for both entries: 1540u makes seed unsigned, while the plain
    // 1560 keeps tree_seed an int, as build_leafy_tree expects. facing changes together with the
    // sign of oz, so the two have to be edited as a pair.
    for (auto [ti, facing, oz, seed, tree_seed] :
         {std::tuple{0, 3, -48, 1540u, 1560}, {1, 2, 48, 1541u, 1561}}) {
        const std::string_view color = kTeamColors[static_cast<std::size_t>(ti)];
        const LocalFrame f = frame_facing(static_cast<std::uint8_t>(facing), 0, oz);
        const std::uint8_t m = team_meta(color);
        // u enters the sum with its sign, so only the front corners are cut. At u 9 the width ends
        // at |w| 7, from u 7 backwards the full 9 is allowed.
        sculpt_framed_island(
            c, f, -10, 9, -9, 9, 12, seed, pal, [](int u, int w) { return u + std::abs(w) <= 16; },
            [&](int u, int w) {
                if (u == -10 || u == 9 || std::abs(w) == 9) return kBrick;
                if (u >= -2 && std::abs(w) <= 1) return kCobble;
                return emod(u + w, 4) == 0 ? kMossy : kGrass;
            });
        for (int v = 1; v <= 7; ++v)
            for (int w = -8; w <= 8; ++w) {
                BlockState b = kCracked;
                // The top row is decided first, so battlements cover the full width including the
                // ends at w -8 and 8. Below it the end columns win over the window bars and the
                // team-coloured blocks.
                if (v == 7)
                    b = emod(w, 2) == 0 ? kBrick : kSlab;
                else if (std::abs(w) == 8)
                    b = kBrick;
                else if (v == 3 && std::abs(w) <= 2)
                    b = kBars;
                else if (v == 5 && std::abs(w) == 3)
                    b = st(159, m);
                f.set(c, -10, v, w, b);
            }
        for (int s : {-1, 1}) {
            for (int v = 1; v <= 12; ++v)
                for (int u = -9; u <= -6; ++u)
                    for (int aw = 6; aw <= 9; ++aw) {
                        const int w = s * aw;
                        // The tower footprint is 4 by 4. A cell that is outer on both axes is a
                        // corner post, on one axis a wall, and on neither part of the 2 by 2 core.
                        const bool ue = u == -9 || u == -6, we = aw == 6 || aw == 9;
                        const bool edge = ue || we, corner = ue && we;
                        BlockState b = 0;
                        if (v <= 3) {
                            // Up to v 3 the core stays unwritten as a room, and the two middle
                            // cells of the wall at u -6 stay open as its doorway. The tower is
                            // closed from v 4 upwards.
                            if (!edge || (u == -6 && (aw == 7 || aw == 8))) continue;
                            b = corner ? kLog : kBrick;
                        } else if (v == 4) {
                            b = corner ? kLog : (edge ? kBrick : kGlow);
                        } else if (v <= 11) {
                            b = corner ? kLog : kBrick;
                        } else {
                            b = corner ? kLog : ((edge && emod(u + w, 2) == 1) ? kSlab : kBrick);
                        }
                        f.set(c, u, v, w, b);
                    }
            // v 0 is the island surface, so these two lamps replace floor cells, on one diagonal
            // of the 2 by 2 room inside the tower.
            f.set(c, -8, 0, 7 * s, kGlow);
            f.set(c, -7, 0, 8 * s, kGlow);
            for (int u : {-8, -7})
                for (int aw : {7, 8}) {
                    f.set(c, u, 13, s * aw, kSpruce);
                    f.set(c, u, 14, s * aw, kPlanks);
                }
            f.set(c, -7, 15, 7 * s, kFence);
            f.set(c, -7, 16, 7 * s, kGlow);
            // The battlement row alternates bricks with slabs. This set guarantees a full block
            // under the banner, whichever of the two the pattern chose.
            f.set(c, -10, 7, 4 * s, kBrick);
            f.place_banner(c, -10, 8, 4 * s, LocalDir::PosX, m, kBanner);
            f.set(c, 7, 1, 7 * s, kBrick);
            f.set(c, 7, 2, 7 * s, kWall);
            f.set(c, 7, 3, 7 * s, kGlow);
            f.set(c, 7, 4, 7 * s, kSlab);
        }
        build_frame_arch(c, f, -6, 1, 5, 6, kBrick, kSpruce, 109);
        // Comes after the arch, so the bars replace whatever the arch put at v 5 between w -3 and
        // 3.
        for (int w = -3; w <= 3; ++w) f.set(c, -6, 5, w, kBars);
        // The wall behind is plain brick at v 2. The barred window starts one row higher, at v 3,
        // so the sign does not hang on bars.
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        // v 1 is the first cell above the ground. Going through the frame puts the tree at the
        // same spot relative to each base, although the two frames face different ways.
        const auto tree = f.to_world(1, 1, -8);
        build_leafy_tree(c, tree.x, tree.y, tree.z, 5, 0, tree_seed);
        support_base_foundations(c, f, -10, 9, -9, 9, kBrick, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kBrick, kGlow));
    }
    return finalize_arena_world_at_mid("twin_keeps", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 7, 14, kBrick, false,
                                       9.0, 11.0, 5.4);
}

// Builds an icy middle under crossing ribs, two diamond islands with pines and a pillar, four
// spire islets and two bases with vaulted halls. As in the map above, the outer islands are paired
// through the origin, for example (46, 32) with (-46, -32).
BuiltArenaWorld build_glacier_rift() {
    MapCanvas c(12);
    constexpr BlockState kPacked = st(174), kIce = st(79), kSnow = st(80), kBrick = st(98);
    constexpr BlockState kLantern = st(169), kQuartz = st(155), kGlow = st(89);
    constexpr BlockState kWhiteGlass = st(95, 0), kLightBlue = st(95, 3), kBlue = st(95, 11);
    constexpr BlockState kSpruceLog = st(17, 1), kSprucePlanks = st(5, 1), kBars = st(101);
    constexpr BlockState kWall = st(139), kSlab = st(126, 1);
    const IslandStrata pal{kLightBlue, kPacked, st(1), kPacked, kSnow};
    const LocalFrame middle = frame_facing(3, 0, 0);

    // The limit of 1.28 is larger than 1, so the rhombus runs past the u and w box and its tips
    // are cut flat. At u 9, w 4 gives 0.947 + 0.32 = 1.267 and stays, while w 5 gives 1.347 and is
    // dropped.
    auto rhombus = [](int u, int w) { return std::abs(w) / 12.5 + std::abs(u) / 9.5; };
    sculpt_framed_island(
        c, middle, -9, 9, -12, 12, 13, 1701, pal,
        [&](int u, int w) { return rhombus(u, w) <= 1.28; },
        [&](int u, int w) {
            if (rhombus(u, w) > 1.12) return kBrick;
            if (std::abs(u) < 3 || std::abs(w) < 3) return emod(u + w, 3) == 0 ? kIce : kPacked;
            return emod(u + w, 4) == 0 ? kPacked : kSnow;
        });
    // Puts a lantern below each ice cell of the surface, which lets light through. The ice is
    // found by reading the sculpted top back, so the pattern is not repeated here. In this frame w
    // runs along x and u along z, hence the limits 12 and 9.
    for (int x = -12; x <= 12; ++x)
        for (int z = -9; z <= 9; ++z)
            if (c.get(x, 64, z) == kIce) c.set(x, 63, z, kLantern);
    struct Rib {
        int z0;
        double rise;
        BlockState lower, upper;
    };
    // Three parallel ribs at z -1, 0 and 1, each drawn towards both x directions by the loop
    // below. The middle one rises one block more than its neighbours.
    static constexpr Rib kRibs[] = {
        {-1, 19, kPacked, kLightBlue}, {0, 20, kLightBlue, kLantern}, {1, 19, kPacked, kBlue}};
    for (double dir : {1.0, -1.0})
        for (const Rib& r : kRibs)
            build_sweeping_buttress(c, 0, 65, r.z0, dir, 0.0, 11.5, 0.0, r.rise, r.lower, r.upper);
    // 65 plus the middle rib's rise of 20 is 85, so this lantern marks the crown where both halves
    // meet. It is set after the ribs so that it stays visible.
    c.set(0, 85, 0, kLantern);
    for (auto [x, z] : {std::pair{-6, -5}, {6, 5}, {-6, 5}, {6, -5}}) {
        ensure_column_foundation(c, x, 64, z, kSnow, pal, 3);
        build_pine_tree(c, x, 65, z, 6, true);
    }
    std::vector<Point3> emerald, diamond;
    emerald.push_back(stamp_generator_pad(c, -8, 64, 0, st(133), kQuartz));
    emerald.push_back(stamp_generator_pad(c, 8, 64, 0, st(133), kQuartz));

    for (auto [cx, cz, seed] : {std::tuple{34, -20, 1720u}, {-34, 20, 1721u}}) {
        const int s = cx < 0 ? -1 : 1;
        sculpt_round_island(c, cx, 65, cz, 5.4, 5.4, 12, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kPacked;
            return emod(dx + dz, 3) == 0 ? kBrick : kSnow;
        });
        for (int z : {cz - 3, cz + 3}) {
            ensure_column_foundation(c, cx + 2 * s, 65, z, kSnow, pal, 3);
            build_pine_tree(c, cx + 2 * s, 66, z, 6, true);
        }
        ensure_column_foundation(c, cx + 3 * s, 65, cz, kPacked, pal, 3);
        for (int y = 66; y <= 71; ++y) c.set(cx + 3 * s, y, cz, kPacked);
        for (int y = 72; y <= 74; ++y) c.set(cx + 3 * s, y, cz, kLightBlue);
        c.set(cx + 3 * s, 75, cz, kLantern);
        diamond.push_back(stamp_generator_pad(c, cx - 2 * s, 65, cz, st(57), kPacked));
    }
    struct Islet {
        int x, z;
        std::uint32_t seed;
    };
    for (const Islet& i :
         {Islet{46, 32, 1780}, {-46, -32, 1781}, {24, 46, 1782}, {-24, -46, 1783}}) {
        sculpt_round_island(
            c, i.x, 68, i.z, 3.2, 3.2, 10, i.seed, pal,
            [&](int dx, int dz, double) { return emod(dx + dz, 2) == 0 ? kPacked : kSnow; });
        for (int y = 69; y <= 71; ++y) c.set(i.x, y, i.z, kPacked);
        c.set(i.x, 72, i.z, kLightBlue);
        c.set(i.x, 73, i.z, kLightBlue);
        c.set(i.x, 74, i.z, kLantern);
    }

    static constexpr BaseSign kSign{"GLACIER RIFT", "Frost Watch 4v4"};
    static constexpr BannerPattern kBanner[] = {{"gra", 3}};
    std::vector<BuiltTeam> teams;
    for (auto [ti, facing, oz, seed] : {std::tuple{0, 3, -48, 1740u}, {1, 2, 48, 1741u}}) {
        const std::string_view color = kTeamColors[static_cast<std::size_t>(ti)];
        const LocalFrame f = frame_facing(static_cast<std::uint8_t>(facing), 0, oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -10, 9, -9, 9, 15, seed, pal,
            [](int u, int w) {
                // Half the width at this u. The back is 6 and the middle 9. From u 3 the integer
                // division narrows the front in steps of two: 8 at u 3 and 4, 7 at 5 and 6, 6 at 7
                // and 8, then 5 at u 9.
                int half = 9;
                if (u <= -5)
                    half = 6;
                else if (u >= 3)
                    half = 9 - std::min((u - 1) / 2, 4);
                return std::abs(w) <= half;
            },
            [&](int u, int w) {
                if (u == -10 || u == 9) return kPacked;
                if (std::abs(w) == 9 || (u < -4 && std::abs(w) == 6)) return kPacked;
                // Six lamps on each side of the path, at even u from -4 to 6. The path itself
                // takes |w| up to 1, so the two tests do not compete.
                if (std::abs(w) == 2 && emod(u, 2) == 0 && u >= -4 && u <= 6) return kLantern;
                if (std::abs(w) <= 1 && u >= -2) return kBrick;
                return emod(u + w, 4) == 0 ? kPacked : kSnow;
            });
        for (int u = -10; u <= -5; ++u)
            for (int w = -6; w <= 6; ++w) {
                // Height of the vault over w, by integer division: 8 for |w| up to 2, then 7, 6, 5
                // and finally 4 at |w| 6. Neighbouring columns differ by at most one block, so the
                // roof shows no open steps.
                const int h = 8 - (w * w) / 8;
                if (u == -10) {
                    // The back wall is filled from the ground up to h, so its upper edge follows
                    // the curve of the vault. The team colour forms a band at v 5, which |w| 6
                    // does not reach.
                    for (int v = 1; v <= h; ++v) {
                        BlockState b = std::abs(w) <= 4 ? kBrick : kPacked;
                        if (v == 5)
                            b = st(159, m);
                        else if (v == 3 && std::abs(w) <= 2)
                            b = kWhiteGlass;
                        f.set(c, u, v, w, b);
                    }
                } else if (std::abs(w) == 6) {
                    // The side walls are 4 high because h is 4 at |w| 6, where the vault comes
                    // down to them.
                    for (int v = 1; v <= 4; ++v)
                        f.set(c, u, v, w, v % 2 == 1 ? kSpruceLog : kPacked);
                } else {
                    BlockState b = emod(u + w, 2) == 1 ? kBlue : kPacked;
                    // The ridge is tested before the front edge, so the line of lanterns also runs
                    // through u -5.
                    if (w == 0)
                        b = kLantern;
                    else if (u == -5)
                        b = kLightBlue;
                    f.set(c, u, h, w, b);
                }
            }
        for (int s : {-1, 1}) {
            // The spire needs w 8 and its companion w 9, and the island is that wide only from u
            // -4 to 2. Moving them back to u -5 would put them beyond the outline, where the half
            // width is 6.
            for (int k = 1; k <= 13; ++k) {
                BlockState b = kLightBlue;
                if (k <= 4)
                    b = kBrick;
                else if (k <= 9)
                    b = kPacked;
                else if (k == 12)
                    b = kLantern;
                f.set(c, -3, k, 8 * s, b);
                if (k <= 8) f.set(c, -2, k, 9 * s, k <= 5 ? kPacked : kBlue);
            }
            f.set(c, -3, 14, 8 * s, kLightBlue);
            f.set(c, 6, 1, 5 * s, kPacked);
            f.place_banner(c, 6, 2, 5 * s, LocalDir::PosX, m, kBanner);
            f.set(c, 1, 1, 8 * s, kBrick);
            f.set(c, 1, 2, 8 * s, kWall);
            f.set(c, 1, 3, 8 * s, kLantern);
            f.set(c, 1, 4, 8 * s, kSlab);
            f.set(c, 0, 1, 8 * s, kBars);
            // Replaces the lowest log of the hall's side wall, so it has to come after the vault
            // loop.
            f.set(c, -6, 1, 6 * s, kSprucePlanks);
        }
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -10, 9, -9, 9, kPacked, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kBrick, kGlow));
    }
    return finalize_arena_world_at_mid("glacier_rift", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 3, 11, kPacked,
                                       false, 9.0, 11.0, 5.4);
}

// Builds a cross-shaped middle between two round windows, diamond islands under four buttresses,
// six lamp islets and two bases with a round window in the back wall. Unlike on the other maps,
// the diamond generators sit at the centre of their islands.
BuiltArenaWorld build_crimson_sanctum() {
    MapCanvas c(3);
    constexpr BlockState kNether = st(112), kObsidian = st(49), kQuartz = st(155);
    constexpr BlockState kPillar = st(155, 2), kGold = st(41), kGlow = st(89), kLantern = st(169);
    constexpr BlockState kRedClay = st(159, 14), kBlackClay = st(159, 15);
    constexpr BlockState kRedGlass = st(95, 14), kMagenta = st(95, 2), kYellow = st(95, 4);
    constexpr BlockState kNetherSlab = st(44, 6), kQuartzSlab = st(44, 7), kFence = st(113);
    constexpr BlockState kBars = st(101), kBeacon = st(138);
    const IslandStrata pal{kGlow, kObsidian, kNether, kBlackClay, kRedClay};
    const LocalFrame middle = frame_facing(3, 0, 0);

    sculpt_framed_island(
        c, middle, -9, 9, -12, 12, 13, 1801, pal,
        [](int u, int w) { return std::abs(u) <= 5 || std::abs(w) <= 6; },
        [&](int u, int w) {
            const int au = std::abs(u), aw = std::abs(w);
            if (aw == 12 || au == 9) return kNether;
            // The rim along the four notches of the cross. The test above covers only the outer
            // ends of the arms.
            if ((au == 5 && aw > 6) || (aw == 6 && au > 5)) return kNether;
            if (au < 3 || aw < 3) return emod(u + w, 4) == 0 ? kGold : kQuartz;
            return emod(u + w, 5) == 0 ? kRedClay : kObsidian;
        });
    for (int gx : {-11, 11}) {
        for (int k = 1; k <= 14; ++k) {
            const BlockState b = k % 4 == 0 ? kGold : kNether;
            for (int z : {-4, 4}) {
                ensure_column_foundation(c, gx, 64, z, kNether, pal, 3);
                c.set(gx, 64 + k, z, b);
            }
        }
        // A disc of radius 4.3 around y 76, drawn after the pillars because it cuts into them. At
        // z 4 and dy 0 the distance is 4, so the gold that k 12 put at y 76 becomes part of the
        // quartz ring.
        for (int y = 72; y <= 80; ++y)
            for (int z = -4; z <= 4; ++z) {
                const int dy = y - 76;
                const double d = std::sqrt(static_cast<double>(dy * dy + z * z));
                if (d > 4.3) continue;
                BlockState b = kRedGlass;
                // The order builds the pattern from the ring inwards. The cell one up and one
                // across is a diagonal and becomes yellow although its distance of 1.41 would also
                // fit magenta, while (0, 3) matches no test and stays red.
                if (d >= 3.4)
                    b = kQuartz;
                else if (dy == 0 && z == 0)
                    b = kGlow;
                else if (std::abs(dy) == std::abs(z))
                    b = kYellow;
                else if (d <= 2.1)
                    b = kMagenta;
                c.set(gx, y, z, b);
            }
        // Two slopes climb from z -4 and 4 and meet at z 0, y 85. The gold set afterwards replaces
        // the cell where they meet.
        for (int i = 0; i <= 4; ++i) {
            c.set(gx, 81 + i, i - 4, kNether);
            c.set(gx, 81 + i, 4 - i, kNether);
        }
        c.set(gx, 85, 0, kGold);
        c.set(gx, 86, 0, kGlow);
    }
    // At three x positions a pair of buttresses runs out in both z directions from the centre
    // line, with dz giving the direction.
    for (int x0 : {-5, 0, 5})
        for (double dz : {1.0, -1.0})
            build_sweeping_buttress(c, x0, 65, 0, 0.0, dz, 8.0, 0.0, 14.0, kNether, kQuartz);
    std::vector<Point3> emerald, diamond;
    emerald.push_back(stamp_generator_pad(c, -7, 64, 0, st(133), kGold));
    emerald.push_back(stamp_generator_pad(c, 7, 64, 0, st(133), kGold));

    for (auto [cx, cz, seed] : {std::tuple{35, -19, 1820u}, {-35, 19, 1821u}}) {
        sculpt_round_island(c, cx, 65, cz, 5.4, 5.4, 12, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kNether;
            return emod(dx + dz, 3) == 0 ? kQuartz : kObsidian;
        });
        // The four directions place the buttresses as a cross around the centre. Their foundations
        // go 5 blocks out, next to the span of 4.8 passed to the call, close to the rim of the 5.4
        // island.
        for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            ensure_column_foundation(c, cx + 5 * dx, 65, cz + 5 * dz, kNether, pal, 3);
            build_sweeping_buttress(c, cx, 66, cz, dx, dz, 4.8, 0.0, 8.0, kNether, kGold);
        }
        // One block above 66 plus the rise of 8, so the beacon block sits on the crossing of the
        // buttresses.
        c.set(cx, 75, cz, kBeacon);
        diamond.push_back(stamp_generator_pad(c, cx, 65, cz, st(57), kGold));
    }
    struct Islet {
        int x, z;
        std::uint32_t seed;
    };
    for (const Islet& i : {Islet{52, -48, 1880},
                           {52, 48, 1881},
                           {-52, 48, 1882},
                           {-52, -48, 1883},
                           {56, 16, 1884},
                           {-56, -16, 1885}}) {
        sculpt_round_island(c, i.x, 68, i.z, 3.4, 3.4, 9, i.seed, pal, [&](int dx, int dz, double) {
            return emod(dx + dz, 3) == 0 ? kNether : kObsidian;
        });
        c.set(i.x, 69, i.z, kFence);
        c.set(i.x, 70, i.z, kFence);
        c.set(i.x, 71, i.z, kGlow);
        c.set(i.x, 72, i.z, kGold);
        c.set(i.x, 73, i.z, kRedGlass);
    }

    static constexpr BaseSign kSign{"CRIMSON SANCTUM", "Gothic 4v4"};
    std::vector<BuiltTeam> teams;
    for (auto [ti, facing, oz, seed] : {std::tuple{0, 3, -49, 1840u}, {1, 2, 49, 1841u}}) {
        const std::string_view color = kTeamColors[static_cast<std::size_t>(ti)];
        const LocalFrame f = frame_facing(static_cast<std::uint8_t>(facing), 0, oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -10, 9, -10, 10, 13, seed, pal,
            [](int u, int w) {
                // The outline is widened to |w| 10 between u -9 and -3 and stays at 7 elsewhere.
                // The side towers at w 9 depend on this wide part.
                return (u >= -9 && u <= -3) ? std::abs(w) <= 10 : std::abs(w) <= 7;
            },
            [&](int u, int w) {
                const int aw = std::abs(w);
                if (u == -10 || u == 9) return kNether;
                if (aw == 10 || (u >= -2 && aw == 7)) return kNether;
                if ((u == -8 || u == -6) && (aw == 8 || aw == 5 || w == 0)) return kLantern;
                if (u >= -2 && aw <= 1) return kQuartz;
                return emod(u + w, 4) == 0 ? kRedClay : kObsidian;
            });
        for (int v = 1; v <= 10; ++v)
            for (int w = -7; w <= 7; ++w) {
                BlockState b = kNether;
                // Distance from the centre of the window at v 6. With a limit of 3.3 the window
                // covers v 3 to 9 and leaves the gold row at v 10 whole.
                const int dv = v - 6;
                const double d = std::sqrt(static_cast<double>(w * w + dv * dv));
                if (std::abs(w) == 7)
                    b = kObsidian;
                else if (d <= 3.3) {
                    // The ring starts at 2.5, so the diagonal cell two up and two across, at 2.83,
                    // belongs to the ring. Only the four nearest diagonal cells turn yellow.
                    if (d >= 2.5)
                        b = kQuartz;
                    else if (dv == 0 && w == 0)
                        b = kGlow;
                    else if (std::abs(dv) == std::abs(w))
                        b = kYellow;
                    else
                        b = kRedGlass;
                } else if (v == 2 && std::abs(w) == 5)
                    b = kGlow;
                else if (v == 4 && std::abs(w) == 5)
                    b = st(159, m);
                else if (v == 10)
                    b = kGold;
                f.set(c, -10, v, w, b);
            }
        for (int u : {-8, -5}) {
            for (int w = -7; w <= 7; ++w) {
                // The rib drops one block for every two cells outwards: v 11 at w 0 and 1, v 10 at
                // 2 and 3, down to v 8 at 6 and 7. The slab or lamp lies one above it.
                const int h = std::abs(w) / 2;
                f.set(c, u, 11 - h, w, w == 0 ? kGold : kNether);
                f.set(c, u, 12 - h, w, w == 0 ? kGlow : kNetherSlab);
            }
            // Runs after the rib and overwrites its ends: at |w| 7 the rib lies at v 8, which is
            // also the top of the pillar. The lamp is built into the shaft at v 3.
            for (int w : {-7, 7})
                for (int v = 1; v <= 8; ++v) f.set(c, u, v, w, v == 3 ? kGlow : kPillar);
        }
        for (int s : {-1, 1}) {
            // A slim tower in stages: quartz bands at v 3, 6 and 9, obsidian up to 14, then single
            // blocks up to v 20. The stages touch, so changing the height of one shifts those
            // after it.
            for (int v = 1; v <= 10; ++v) f.set(c, -8, v, 9 * s, v % 3 == 0 ? kQuartz : kNether);
            for (int v = 11; v <= 14; ++v) f.set(c, -8, v, 9 * s, kObsidian);
            f.set(c, -8, 15, 9 * s, kFence);
            f.set(c, -8, 16, 9 * s, kFence);
            f.set(c, -8, 17, 9 * s, kGold);
            f.set(c, -8, 18, 9 * s, kLantern);
            f.set(c, -8, 19, 9 * s, kBars);
            f.set(c, -8, 20, 9 * s, kRedGlass);
            f.set(c, -5, 1, 9 * s, kObsidian);
            f.set(c, -5, 2, 9 * s, kGlow);
            f.set(c, -5, 3, 9 * s, kQuartzSlab);
            f.set(c, 7, 1, 6 * s, kObsidian);
            f.set(c, 7, 2, 6 * s, kFence);
            f.set(c, 7, 3, 6 * s, kGlow);
            f.set(c, 7, 4, 6 * s, kQuartzSlab);
            // Two blocks of obsidian carry the skull at v 3. They stand at w 6, just inside the
            // pillar at w 7 of the same u.
            f.set(c, -5, 1, 6 * s, kObsidian);
            f.set(c, -5, 2, 6 * s, kObsidian);
            f.place_floor_skull(c, -5, 3, 6 * s, 1, LocalDir::PosX);
        }
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -10, 9, -10, 10, kObsidian, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kQuartz, kGlow));
    }
    return finalize_arena_world_at_mid("crimson_sanctum", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 14, 4, kNether,
                                       false, 9.0, 11.0, 5.4);
}

}  // namespace orvane::world::original_maps::themes_two
