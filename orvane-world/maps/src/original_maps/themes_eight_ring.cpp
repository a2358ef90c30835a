// The built-in maps for eight teams whose bases stand on a ring.
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "theme_kit.hpp"

namespace orvane::world::original_maps::themes_eight {

using namespace kit;
using namespace primitives;

namespace {
// Returns the direction of v as -1, 0 or 1. Zero must stay 0, because the diamond island arches
// use this to step inward along one axis while the other offset stays put.
int sign(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
}  // namespace

// Builds the centre island and its domed hall first, then the emerald pads, four diamond islands
// and eight team bases, and hands everything to the finalizer. Where two steps touch the same cell
// the later write wins, so the order of the blocks below matters.
BuiltArenaWorld build_coral_atoll() {
    MapCanvas c(0);
    constexpr BlockState kSand = st(12), kSandstone = st(24), kSmooth = st(24, 2);
    constexpr BlockState kPris = st(168), kPrisBricks = st(168, 1), kDark = st(168, 2);
    constexpr BlockState kLantern = st(169), kQuartz = st(155), kCyan = st(95, 9);
    constexpr BlockState kLightBlue = st(95, 3), kPinkGlass = st(95, 6), kPinkClay = st(159, 6);
    constexpr BlockState kOrange = st(159, 1), kMagenta = st(159, 2), kYellow = st(159, 4);
    constexpr BlockState kSponge = st(19), kSlab = st(44, 1), kPlanks = st(5), kWoodSlab = st(126);
    constexpr BlockState kFence = st(85), kWool = st(35), kWall = st(139);
    // The same strata set goes to the island sculpting and to the column foundations, so rock
    // added under a post can match the island around it.
    const IslandStrata pal{kLantern, kSandstone, kPris, kDark, kPinkClay};

    sculpt_round_island(c, 0, 64, 0, 18.0, 18.0, 12, 105, pal, [&](int dx, int dz, double d) {
        // The tests run from the largest threshold down, so each band is bounded above by the one
        // before it: the mixed sand band covers d from 0.62 to 0.88. Reordering them would let a
        // wide band swallow a narrow one.
        if (d > 0.88) return kSandstone;
        if (d > 0.62) return emod(dx + dz, 5) == 0 ? kPrisBricks : kSand;
        if (d > 0.45) return kPrisBricks;
        return emod(dx + dz, 4) == 0 ? kLantern : kPris;
    });
    for (int x = -11; x <= 11; ++x)
        for (int z = -11; z <= 11; ++z) {
            // Leaves out a cross seven blocks wide, which splits the water ring into four separate
            // pools. The paths laid next are also seven wide (s from -3 to 3), so they never
            // overwrite water.
            if (std::abs(x) <= 3 || std::abs(z) <= 3) continue;
            const double r = std::sqrt(static_cast<double>(x * x + z * z));
            // Keeps a thin ring: (7, 7) has r = 9.90 and gets water, while (8, 7) has r = 10.63
            // and does not. The loop limit of 11 is enough because r stops at 10.6.
            if (r >= 9 && r <= 10.6) c.place_safe_water(x, 64, z, kDark);
        }
    // One pass for each side of the island. The facing codes pair with the step vector: 2 is -z, 5
    // is +x, 3 is +z and 4 is -x.
    for (auto [dx, dz, facing] : {std::tuple{0, -1, 2}, {1, 0, 5}, {0, 1, 3}, {-1, 0, 4}}) {
        // A quarter turn of (dx, dz), giving the sideways axis of the path. Its sign makes no
        // difference here, since s covers -3 to 3 symmetrically.
        const int px = dz, pz = -dx;
        for (int k = 8; k <= 12; ++k) {
            const int x = k * dx, z = k * dz;
            static constexpr int kSteps[] = {3, 2, 1, 0, -1, -2, -3};
            for (int s : kSteps) {
                // Colours depend on the distance from the middle line alone: brick at 3, dark at 2
                // and smooth stone inside, so both edges of the path match.
                const BlockState b =
                    std::abs(s) == 3 ? kPrisBricks : (std::abs(s) == 2 ? kDark : kSmooth);
                c.set(x + s * px, 64, z + s * pz, b);
            }
        }
        const LocalFrame f = frame_facing(static_cast<std::uint8_t>(facing), 0, 0);
        build_frame_arch(c, f, 9, 1, 3, 5, kPrisBricks, kLantern, 128);
        for (int s : {3, -3})
            ensure_column_foundation(c, 9 * dx + s * px, 64, 9 * dz + s * pz, kPrisBricks, pal, 4);
    }
    // All eight columns stand at the same distance from the centre, the square root of 58 or about
    // 7.62, which is inside the 8.2 given to the dome. Their lantern caps at y 72 end directly
    // below the dome's base level of 73.
    for (auto [x, z] :
         {std::pair{7, -3}, {7, 3}, {-7, -3}, {-7, 3}, {-3, 7}, {3, 7}, {-3, -7}, {3, -7}}) {
        ensure_column_foundation(c, x, 64, z, kPrisBricks, pal, 4);
        for (int y = 65; y <= 71; ++y) c.set(x, y, z, kPrisBricks);
        c.set(x, 72, z, kLantern);
    }
    build_dome(c, 0, 73, 0, 8.2, 9.0, kCyan, kDark, kLantern);
    // y 82 is the dome's base level 73 plus its 9.0, so this finial has to move if either of those
    // numbers changes.
    c.set(0, 82, 0, kLantern);
    c.set(0, 83, 0, kLightBlue);
    // The four positions are quarter turns of one another, (x, z) becoming (-z, x), so the
    // decoration looks alike from each side and differs just in colour.
    for (auto [x, z, stem, arm] : {std::tuple{14, -5, kPinkClay, kPinkGlass},
                                   {-14, 5, kOrange, kSponge},
                                   {5, 14, kMagenta, kPinkGlass},
                                   {-5, -14, kYellow, kOrange}}) {
        ensure_column_foundation(c, x, 64, z, kSandstone, pal, 3);
        for (int y = 65; y <= 68; ++y) c.set(x, y, z, stem);
        // The side branches occupy y 67 and 68 around a stem that ends at 68, so the lantern at 69
        // sits clear above them.
        for (auto [ax, az] : {std::pair{x + 1, z}, {x - 1, z}, {x, z + 1}, {x, z - 1}}) {
            c.set(ax, 67, az, arm);
            c.set(ax, 68, az, stem);
        }
        c.set(x, 69, z, kLantern);
    }
    std::vector<Point3> emerald, diamond;
    // Quarter turns of (12, 5), each exactly 13 blocks from the centre, so no side of the map has
    // a shorter walk to emeralds. The returned points are collected for the finalizer.
    for (auto [x, z] : {std::pair{12, 5}, {-5, 12}, {-12, -5}, {5, -12}})
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kQuartz));
    // Quarter turns again: each island lies about 44.4 blocks out and roughly 22.5 degrees off an
    // axis.
    const std::array<std::pair<int, int>, 4> centres{{{41, 17}, {-17, 41}, {-41, -17}, {17, -41}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, z] = centres[i];
        // Adding i gives each island its own seed, 240 to 243, distinct from the centre's 105 and
        // the bases' 340 to 347, so the islands need not share one shape.
        sculpt_round_island(c, x, 65, z, 4.8, 4.8, 9, 240 + static_cast<std::uint32_t>(i), pal,
                            [&](int dx, int dz, double d) {
                                if (d > 0.85) return kPris;
                                return emod(dx + dz, 3) == 0 ? kSmooth : kSand;
                            });
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kPrisBricks));
        // Four arms lean in over the generator. For the offset (3, 0) the blocks stand at x+3 for
        // y 66 to 68, then at x+2 on 69 and x+1 on 70, and meet the lantern at x on 71. The middle
        // column from 66 to 70 gets no block from these arms.
        for (auto [adx, adz, lower, upper] : {std::tuple{3, 0, kPinkClay, kPinkGlass},
                                              {-3, 0, kOrange, kSponge},
                                              {0, 3, kMagenta, kCyan},
                                              {0, -3, kYellow, kOrange}}) {
            ensure_column_foundation(c, x + adx, 65, z + adz, kPrisBricks, pal, 3);
            c.set(x + adx, 66, z + adz, kDark);
            c.set(x + adx, 67, z + adz, lower);
            c.set(x + adx, 68, z + adz, upper);
            c.set(x + 2 * sign(adx), 69, z + 2 * sign(adz), lower);
            c.set(x + sign(adx), 70, z + sign(adz), kCyan);
        }
        c.set(x, 71, z, kLantern);
        c.set(x, 72, z, kLightBlue);
    }

    static constexpr BaseSign kSign{"CORAL ATOLL", "Reef Harbor"};
    static constexpr BannerPattern kBanner[] = {{"bo", 9}};
    std::vector<BuiltTeam> teams;
    const auto slots = ring_slots();
    // ti picks both the colour and the ring slot, so the order of teams follows kTeamColors.
    // Positions inside the loop are local (u, v, w), and the frame turns the whole base to suit
    // its slot.
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        const BlockState clay = st(159, m), glass = st(95, m);
        sculpt_framed_island(
            c, f, -9, 8, -10, 10, 11, 340 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                // Behind u = 5 the outline is an ellipse centred on u = -2 with half axes 7.2 and
                // 9.8; in front it is a strip nine wide. At u = -9 the ellipse still holds w from
                // -2 to 2, and at u = 4 it holds w from -5 to 5, so the strip joins without a gap.
                if (u < 5) {
                    const double a = (u + 2) / 7.2, b = w / 9.8;
                    return a * a + b * b <= 1.0;
                }
                return std::abs(w) < 5;
            },
            [&](int u, int w) {
                if (u == 8 || (u > 4 && std::abs(w) == 4)) return kPrisBricks;
                // The factor 0.75 is close to 7.2 / 9.8, so this weighted distance follows the
                // ellipse and marks a rim of even width. On the front strip u + 2 is at least 7,
                // above 6.4, so its inside takes the rim block too.
                const double a = u + 2, b = 0.75 * w;
                if (std::sqrt(a * a + b * b) > 6.4) return kPris;
                return emod(u + w, 4) == 0 ? kSmooth : kSand;
            });
        for (int v = 1; v <= 14; ++v)
            for (int u = -6; u <= -3; ++u)
                for (int w = 4; w <= 7; ++w) {
                    // ue and we mark the outer faces of the 4 by 4 tower. Either one makes a wall
                    // cell and both together make a corner.
                    const bool ue = u == -6 || u == -3, we = w == 4 || w == 7;
                    const bool ring = ue || we, corner = ue && we;
                    BlockState b = kPrisBricks;
                    if (v <= 9) {
                        // Quartz bands fall on v 3, 6 and 9, and the team colour on v 5. The inner
                        // cells keep plain brick, so the shaft is solid up to v 9.
                        if (ring && v % 3 == 0)
                            b = kQuartz;
                        else if (ring && v == 5)
                            b = clay;
                    } else if (v <= 12) {
                        // The lamp room: a 2 by 2 core of light blocks shows through glass walls,
                        // held by four dark corners.
                        b = corner ? kDark : (ring ? kCyan : kLantern);
                    } else if (v == 13) {
                        b = kDark;
                    } else {
                        // On the top level the wall cells are skipped, which leaves a 2 by 2 cap.
                        if (ring) continue;
                        b = kPinkClay;
                    }
                    f.set(c, u, v, w, b);
                }
        for (int w = -6; w <= 3; ++w) {
            // Integer division steps the gable down in pairs: w = -3, -2 and -1 reach 6, w = -5
            // and -4 reach 5, and w = -6 reaches 4. The far end at w = 3 also gives 6 - 5/2 = 4,
            // so both ends match in height.
            const int top = 6 - std::abs(w + 2) / 2;
            for (int v = 1; v <= top; ++v) {
                BlockState b = kPrisBricks;
                if (w == -6 || w == 3)
                    b = kDark;
                else if (v == 1)
                    b = kSmooth;
                else if (v == 3 && w >= -4 && w <= 1)
                    b = glass;
                f.set(c, -8, v, w, b);
            }
        }
        // The roof peaks at v 7 for w from -2 to 0 and falls to v 5 at w = -5 and w = 3. The light
        // blocks at w = -1 run along its ridge.
        for (int u : {-7, -6})
            for (int w = -5; w <= 3; ++w)
                f.set(c, u, 7 - std::abs(w + 1) / 2, w, w == -1 ? kLantern : kCyan);
        for (int w = -5; w <= 3; ++w)
            f.set(c, -5, 7 - std::abs(w + 1) / 2, w, emod(w, 2) == 0 ? kPinkClay : kSlab);
        // Must follow the front roof row. At w = 3 that row puts a slab at v 7 - 4/2 = 5, the very
        // cell where this post gets its lantern.
        for (auto [w, b] : {std::pair{-6, kPinkClay}, {3, kOrange}}) {
            for (int v = 1; v <= 4; ++v) f.set(c, -5, v, w, b);
            f.set(c, -5, 5, w, kLantern);
        }
        for (int u = -1; u <= 2; ++u) {
            f.set(c, u, 1, -7, kPlanks);
            f.set(c, u, 1, -6, kWoodSlab);
            f.set(c, u, 1, -5, kPlanks);
        }
        f.set(c, 0, 2, -6, kFence);
        f.set(c, 0, 3, -6, kFence);
        f.set(c, 0, 4, -6, kWool);
        f.set(c, 1, 3, -6, kWool);
        for (auto [u, w, s1, s2] : {std::tuple{0, 7, kOrange, kSponge},
                                    {2, 6, kMagenta, kPinkGlass},
                                    {-2, 7, kYellow, kPinkClay}}) {
            f.set(c, u, 1, w, s1);
            f.set(c, u, 2, w, s2);
            f.set(c, u, 3, w, kLantern);
        }
        // A wall sign needs a solid block behind it. That is the wall cell at u -8, v 2, w 0, just
        // below the glass band on v 3.
        f.place_wall_sign(c, -7, 2, 0, LocalDir::PosX, kSign.lines);
        for (int w : {-5, 5}) {
            f.set(c, 3, 1, w, kPrisBricks);
            f.place_flower_pot(c, 3, 2, w, "minecraft:red_flower", 1);
        }
        for (int w : {-4, 4}) {
            f.set(c, 5, 1, w, kDark);
            f.place_banner(c, 5, 2, w, LocalDir::PosX, m, kBanner);
        }
        f.set(c, 4, 1, -6, kWall);
        f.set(c, 4, 2, -6, kLantern);
        support_base_foundations(c, f, -9, 8, -9, 9, kPris, pal);
        // Stamped last in the loop, so no decoration above can overwrite the team's essentials.
        teams.push_back(stamp_team_essentials(c, f, color, kLayoutCompact, kSmooth, kLantern));
    }
    // The canvas and the lists are moved out here, so nothing may use them afterwards. The 18.0
    // and 4.8 repeat the radii of the centre and diamond islands and have to be kept in step with
    // them.
    return finalize_arena_world_at_mid("coral_atoll", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 9, 6, kPrisBricks,
                                       false, 8.8, 18.0, 4.8);
}

// Stacks the central pagoda from the bottom up: platform, open hall, upper room, solid tier and
// spire. Each roof is placed before the floors and blocks that cut into it, so the steps can't be
// swapped freely.
BuiltArenaWorld build_jade_pagoda() {
    MapCanvas c(4);
    constexpr BlockState kGrass = st(2), kBrick = st(98), kPris = st(168), kPrisBricks = st(168, 1);
    constexpr BlockState kDark = st(168, 2), kLantern = st(169), kRedClay = st(159, 14);
    constexpr BlockState kWhiteClay = st(159, 0), kGreenClay = st(159, 13), kRedGlass = st(95, 14);
    constexpr BlockState kPlanks = st(5, 5), kFence = st(191), kWoodSlab = st(126, 5),
                         kGold = st(41);
    constexpr BlockState kSpruceLog = st(17, 1), kWall = st(139), kSlab = st(44, 5);
    const IslandStrata pal{kWall, st(3), st(1), st(48), kDark};
    // Fixes the stair block and trim for the roofs of this map, leaving position, size and cap to
    // the caller. It captures the canvas by reference, so it must not be called after the canvas
    // is moved away.
    auto roof = [&](int x, int y, int z, int r, BlockState cap) {
        build_pagoda_roof(c, x, y, z, r, 164, kPrisBricks, kWoodSlab, cap);
    };

    sculpt_round_island(c, 0, 64, 0, 18.0, 18.0, 13, 102, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kBrick;
        if (d > 0.72) return emod(dx + dz, 5) == 0 ? kPrisBricks : kGrass;
        return emod(std::abs(dx) + std::abs(dz), 6) == 0 ? kPris : kBrick;
    });
    for (int x = -10; x <= 10; ++x)
        for (int z = -10; z <= 10; ++z) {
            // Cuts a disc of radius 10, limits included, so (10, 0) belongs to it and (10, 1) does
            // not. It is two layers thick, which puts the hall floor at y 66, two above the island
            // surface.
            if (x * x + z * z > 100) continue;
            c.set(x, 65, z, kBrick);
            const int ax = std::abs(x), az = std::abs(z);
            BlockState b = kBrick;
            // Lights win over the rim, and the rim wins over the diagonal pattern. (9, 3) has a
            // sum of 12, a multiple of 4, yet stays dark because its distance is 9.49.
            if ((ax == 0 && az == 0) || (ax == 5 && az == 0) || (ax == 0 && az == 5) ||
                (ax == 2 && az == 2))
                b = kLantern;
            else if (std::sqrt(static_cast<double>(x * x + z * z)) > 9)
                b = kDark;
            else if (emod(x + z, 4) == 0)
                b = kPrisBricks;
            c.set(x, 66, z, b);
        }
    // The last value is the stair metadata, the direction in which the step rises. Each one points
    // back at the centre: the stair on the +x side has 1 and rises towards -x.
    for (auto [dx, dz, meta] : {std::tuple{0, -1, 2}, {1, 0, 1}, {0, 1, 3}, {-1, 0, 0}}) {
        const int sx = -dz, sz = dx;
        const BlockState stair = st(109, static_cast<std::uint16_t>(meta));
        for (int t = -2; t <= 2; ++t) {
            c.set(11 * dx + t * sx, 65, 11 * dz + t * sz, stair);
            // At distance 10 the disc reaches just t = 0, so this brick carries the upper step for
            // t = -2, -1, 1 and 2. At t = 0 the stair replaces the disc's own block, which is why
            // the steps come after the platform.
            c.set(10 * dx + t * sx, 65, 10 * dz + t * sz, kBrick);
            c.set(10 * dx + t * sx, 66, 10 * dz + t * sz, stair);
        }
        for (int k : {-3, 3})
            ensure_column_foundation(c, 15 * dx + k * sx, 64, 15 * dz + k * sz, kBrick, pal, 3);
        for (int k : {-3, 3})
            build_stone_lantern(c, 15 * dx + k * sx, 65, 15 * dz + k * sz, kWall, kLantern, kSlab);
    }
    for (int y = 67; y <= 71; ++y)
        for (auto [x, z] : {std::pair{-4, -4}, {-4, 4}, {4, -4}, {4, 4}}) c.set(x, y, z, kRedClay);
    // White clay stands only next to the corner posts, at 3 and -3, so each side of the hall keeps
    // an opening five wide under the beam at y 71.
    for (int y = 67; y <= 70; ++y)
        for (int j : {-3, 3}) {
            c.set(-4, y, j, kWhiteClay);
            c.set(j, y, -4, kWhiteClay);
        }
    for (int y = 67; y <= 70; ++y)
        for (int k : {-3, 3}) {
            c.set(4, y, k, kWhiteClay);
            c.set(k, y, 4, kWhiteClay);
        }
    for (int j = -3; j <= 3; ++j) {
        c.set(-4, 71, j, kPlanks);
        c.set(j, 71, -4, kPlanks);
    }
    for (int k = -3; k <= 3; ++k) {
        c.set(4, 71, k, kPlanks);
        c.set(k, 71, 4, kPlanks);
    }
    for (int x = -5; x <= 5; ++x)
        for (int z = -5; z <= 5; ++z) {
            if (std::abs(x) <= 4 && std::abs(z) <= 4) {
                c.set(x, 72, z, (std::abs(x) == 2 && std::abs(z) == 2) ? kLantern : kPlanks);
            } else {
                c.set(x, 72, z, kPrisBricks);
                c.set(x, 73, z, kFence);
            }
        }
    // This roof starts at the upper floor's level and spreads over the same area, so it has to
    // come before the clearing below.
    roof(0, 72, 0, 7, kLantern);
    for (int x = -5; x <= 5; ++x)
        for (int z = -5; z <= 5; ++z) {
            const bool rim = std::abs(x) == 5 || std::abs(z) == 5;
            if (rim) c.set(x, 73, z, kFence);
            // Empties the 11 by 11 room above the floor up to y 79, starting at 74 on the edge to
            // spare the fence just restored. It must run before the upper walls and before the
            // next roof, which starts at y 79.
            for (int y = rim ? 74 : 73; y <= 79; ++y) c.set(x, y, z, 0);
        }
    // A flight two wide climbs from x -3, y 67 to x 2, y 72, where the last step is level with the
    // upper floor.
    for (int i = 0; i <= 5; ++i) {
        const int x = -3 + i, y = 67 + i;
        for (int z : {-1, 0}) {
            c.set(x, y, z, st(164, 0));
            if (i > 0) c.set(x, y - 1, z, kPlanks);
            // Clears three blocks of headroom and in doing so cuts the stairwell. The step at x -1
            // has y 69 and clears 70 to 72, so the floor at 72 opens there and also at x 0 and 1.
            for (int k = 1; k <= 3; ++k) c.set(x, y + k, z, 0);
        }
    }
    for (int z : {-1, 0}) {
        c.set(3, 72, z, kPlanks);
        for (int y = 73; y <= 75; ++y) c.set(3, y, z, 0);
    }
    for (int y = 73; y <= 78; ++y)
        for (int x = -3; x <= 3; ++x)
            for (int z = -3; z <= 3; ++z) {
                if (std::abs(x) != 3 && std::abs(z) != 3) continue;
                // Distance from the middle of whichever wall the cell is in. At a corner it is 3,
                // so the doorway test can't remove a corner post.
                const int along = std::abs(x) == 3 ? std::abs(z) : std::abs(x);
                // Leaves a doorway three wide and three high in all four walls. The one at x = 3
                // takes in the landing cleared above, so the stairs lead out onto the balcony.
                if (y <= 75 && along <= 1) continue;
                BlockState b = kWhiteClay;
                if (std::abs(x) == 3 && std::abs(z) == 3)
                    b = kRedClay;
                else if (y == 76 && along <= 1)
                    b = kRedGlass;
                c.set(x, y, z, b);
            }
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z) c.set(x, 78, z, (x == 0 && z == 0) ? kLantern : kPlanks);
    roof(0, 79, 0, 5, kGold);
    // A solid tier written over the middle of the roof placed just before it. Placed earlier, it
    // could be overwritten by that roof.
    for (int y = 80; y <= 84; ++y)
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z)
                c.set(x, y, z, (std::abs(x) == 2 && std::abs(z) == 2) ? kRedClay : kDark);
    roof(0, 85, 0, 3, kGold);
    c.set(0, 86, 0, kPrisBricks);
    c.set(0, 87, 0, kPrisBricks);
    c.set(0, 88, 0, kGold);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{12, 5}, {-5, 12}, {-12, -5}, {5, -12}})
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kPrisBricks));
    // Each seed equals 31 * x + z, for example 31 * 13 - 7 = 396, so the four trees get four
    // different values. The foundation goes in first so that the trunk has ground under it.
    for (auto [x, z, seed] :
         {std::tuple{13, -7, 396}, {-7, -13, -230}, {-13, 7, -396}, {7, 13, 230}}) {
        ensure_column_foundation(c, x, 64, z, kGrass, pal, 3);
        build_leafy_tree(c, x, 65, z, 5, 2, seed);
    }
    const std::array<std::pair<int, int>, 4> centres{{{41, 17}, {-17, 41}, {-41, -17}, {17, -41}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, z] = centres[i];
        sculpt_round_island(c, x, 65, z, 4.8, 4.8, 9, 210 + static_cast<std::uint32_t>(i), pal,
                            [&](int dx, int dz, double d) {
                                if (d > 0.85) return kBrick;
                                return emod(dx + dz, 3) == 0 ? kPris : kGrass;
                            });
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kPrisBricks));
        for (auto [px, pz] : {std::pair{3, 3}, {-3, 3}, {3, -3}, {-3, -3}}) {
            ensure_column_foundation(c, x + px, 65, z + pz, kBrick, pal, 3);
            for (int y = 66; y <= 68; ++y) c.set(x + px, y, z + pz, kRedClay);
            c.set(x + px, 69, z + pz, kLantern);
        }
        roof(x, 70, z, 4, kGold);
        // Runs after the roof, so this 5 by 5 slab replaces whatever the roof left at y 71 around
        // the centre.
        for (int a = -2; a <= 2; ++a)
            for (int b = -2; b <= 2; ++b)
                c.set(x + a, 71, z + b, (a == 0 && b == 0) ? kLantern : kPrisBricks);
        c.set(x, 72, z, kPrisBricks);
    }

    std::vector<BuiltTeam> teams;
    const auto slots = ring_slots();
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        // The base is sculpted in world coordinates around the frame's origin, so dx and dz are
        // not turned with the base and the floor pattern keeps the same compass direction on each
        // island.
        sculpt_round_island(c, f.origin_x, 64, f.origin_z, 8.8, 8.8, 11,
                            310 + static_cast<std::uint32_t>(ti), pal,
                            [&](int dx, int dz, double d) {
                                if (d > 0.88) return kBrick;
                                if (d > 0.65 && emod(dx + dz, 3) == 0) return kGrass;
                                // Five is prime, so the product is a multiple of 5 just when dx or
                                // dz is one. That draws straight lines at offsets 0, 5 and -5 on
                                // both axes.
                                return emod(dx * dz, 5) == 0 ? kPris : kBrick;
                            });
        for (int w : {-4, 4})
            for (int v = 1; v <= 5; ++v) {
                f.set(c, -5, v, w, kRedClay);
                f.set(c, -8, v, w, kRedClay);
            }
        for (int w = -3; w <= 3; ++w) {
            f.set(c, -8, 1, w, kBrick);
            f.set(c, -8, 2, w, kWhiteClay);
            f.set(c, -8, 3, w, std::abs(w) <= 1 ? kRedGlass : kWhiteClay);
            f.set(c, -8, 4, w, kWhiteClay);
        }
        // The roof helper takes world coordinates, so the local centre of the house is converted
        // first. The planks below use the same centre, u -6 and w 0, and are set afterwards to
        // close the roof's middle with a ceiling.
        const auto top = f.to_world(-6, 6, 0);
        roof(top.x, top.y, top.z, 5, kGold);
        for (int u = -8; u <= -4; ++u)
            for (int w = -2; w <= 2; ++w)
                f.set(c, u, 6, w, (u == -6 && w == 0) ? kLantern : kPlanks);
        for (int u = -7; u <= -5; ++u)
            for (int w = -1; w <= 1; ++w) f.set(c, u, 7, w, kPrisBricks);
        for (int w : {-6, 6}) {
            for (int v = 1; v <= 3; ++v) f.set(c, -1, v, w, kGreenClay);
            f.set(c, -1, 4, w, kLantern);
            f.set(c, 2, 1, w, kSpruceLog);
            f.place_flower_pot(c, 2, 2, w, "minecraft:red_flower", 1);
            // This clay block takes the team colour through m; the posts and lanterns beside it
            // look the same in each base.
            f.set(c, -2, 1, w, st(159, m));
            f.set(c, -2, 2, w, kFence);
        }
        support_base_foundations(c, f, -9, 9, -9, 9, kBrick, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayoutCompact, kBrick, kLantern));
    }
    // Here 8.8 is also the radius used for the team islands above, next to 18.0 for the centre and
    // 4.8 for the diamond islands.
    return finalize_arena_world_at_mid("jade_pagoda", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 13, 9, kPrisBricks,
                                       false, 8.8, 18.0, 4.8);
}

// Puts a tall mill between two raised water channels on the centre island, then adds the diamond
// islands with their towers and the farmstead bases.
BuiltArenaWorld build_windmill_vale() {
    MapCanvas c(1);
    constexpr BlockState kGrass = st(2), kCobble = st(4), kBrick = st(98), kOak = st(5);
    constexpr BlockState kSpruce = st(5, 1), kLog = st(17), kPane = st(102), kGlow = st(89);
    constexpr BlockState kSlab = st(126), kHay = st(170), kFence = st(85), kGold = st(41);
    constexpr BlockState kPoppy = st(38), kDandelion = st(37);
    const IslandStrata pal{kCobble, st(3), st(1), kCobble, kBrick};

    sculpt_round_island(c, 0, 64, 0, 18.0, 18.0, 12, 108, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kCobble;
        // Grass fills the four quarters, so the paved part that remains is a cross five blocks
        // wide, from -2 to 2 on each axis.
        if (std::abs(dx) >= 3 && std::abs(dz) >= 3) return kGrass;
        return emod(dx + dz, 3) == 0 ? kCobble : kBrick;
    });
    for (int z : {-8, 8})
        for (int x = -12; x <= 12; ++x) {
            if (emod(x, 4) == 0)
                for (int dz = -1; dz <= 1; ++dz) {
                    ensure_column_foundation(c, x, 64, z + dz, kCobble, pal, 3);
                    // The end piers at x 12 and -12 are solid across all three blocks. The piers
                    // between them, one for each multiple of 4, stand on two legs and leave the
                    // middle open.
                    if (std::abs(x) == 12 || std::abs(dz) == 1) {
                        for (int y = 65; y <= 69; ++y) c.set(x, y, z + dz, kCobble);
                        c.set(x, 70, z + dz, kBrick);
                    }
                }
            c.set(x, 70, z - 1, kBrick);
            c.set(x, 70, z, kBrick);
            c.set(x, 70, z + 1, kBrick);
            c.set(x, 71, z - 1, kBrick);
            c.set(x, 71, z + 1, kBrick);
            // The ends are closed with brick where the other cells hold water. Together with the
            // bed at y 70 and the side walls at z - 1 and z + 1, this encloses the water along its
            // whole length.
            if (std::abs(x) == 12) {
                c.set(x, 71, z, kBrick);
                c.set(x, 72, z, kGlow);
                c.set(x, 73, z, kSlab);
            } else {
                c.place_safe_water(x, 71, z, kBrick);
            }
        }
    c.set(0, 64, 0, kGlow);
    for (int level = 1; level <= 12; ++level) {
        // The lower half is 9 by 9 and the upper half 7 by 7, so the wall steps in by one block
        // above level 6.
        const int r = level <= 6 ? 4 : 3;
        const BlockState wall = level <= 6 ? kSpruce : kOak;
        for (int a = -r; a <= r; ++a)
            for (int b = -r; b <= r; ++b) {
                const bool edge = std::abs(a) == r || std::abs(b) == r;
                BlockState s = kOak;
                if (edge) {
                    // Leaves an entrance three wide and three high on each side. Corner cells have
                    // both values at 4, so they never match.
                    if (level <= 3 && (std::abs(a) <= 1 || std::abs(b) <= 1)) continue;
                    if (std::abs(a) == r && std::abs(b) == r)
                        s = kLog;
                    else if (level == 1)
                        s = kCobble;
                    else if (level == 9 && (a == 0 || b == 0))
                        s = kGlow;
                    else
                        s = wall;
                } else {
                    // Levels 1 to 4 stay hollow as the ground room, and from level 5 up the inside
                    // is filled with planks. Level 5 is therefore the ceiling, which is why the
                    // lights are set there.
                    if (level <= 4) continue;
                    if (level == 5 &&
                        ((std::abs(a) == 2 && std::abs(b) == 2) || (a == 0 && b == 0)))
                        s = kGlow;
                }
                c.set(a, 64 + level, b, s);
            }
    }
    build_pitched_roof(c, frame_facing(3, 0, 0), -4, 4, -4, 4, 13, 134, kOak, kSlab, false);
    // Fills the space under the gable with rows 7, 5, 3 and 1 wide. It writes to empty cells alone
    // and so keeps the roof's own blocks, which means it has to run after the roof is built.
    for (int i = 0; i <= 3; ++i)
        for (int x = -3 + i; x <= 3 - i; ++x)
            for (int z = -3; z <= 3; ++z)
                if (c.get(x, 77 + i, z) == 0) c.set(x, 77 + i, z, kOak);
    for (auto [x, z] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}})
        for (int y = 81; y <= 84; ++y) c.set(x, y, z, kFence);
    c.set(0, 83, 0, kGold);
    c.fill(-1, 85, -1, 1, 85, 1, kSpruce);
    c.set(0, 86, 0, kGlow);
    for (auto [x, z] : {std::pair{6, -4}, {-6, 4}, {4, 13}, {-4, -13}}) {
        ensure_column_foundation(c, x, 64, z, kGrass, pal, 3);
        ensure_column_foundation(c, x + 1, 64, z, kGrass, pal, 3);
        c.set(x, 65, z, kHay);
        c.set(x + 1, 65, z, kHay);
        c.set(x, 66, z, kHay);
    }
    // The seed is 17 * x + z here: 17 * 13 - 4 = 217 and 17 * 9 + 12 = 165.
    for (auto [x, z, seed] :
         {std::tuple{13, -4, 217}, {-13, 4, -217}, {9, 12, 165}, {-9, -12, -165}}) {
        ensure_column_foundation(c, x, 64, z, kGrass, pal, 3);
        build_leafy_tree(c, x, 65, z, 5, 0, seed);
    }
    for (auto [x, z, flower] : {std::tuple{13, 3, kPoppy},
                                {-13, -3, kDandelion},
                                {3, 13, kDandelion},
                                {-3, -13, kPoppy}}) {
        // Flowers need soil beneath them, so grass is set first whatever the surface pattern put
        // there.
        c.set(x, 64, z, kGrass);
        c.set(x, 65, z, flower);
    }
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{12, 5}, {-5, 12}, {-12, -5}, {5, -12}})
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kCobble));
    // The facing turns each tower towards the map centre along the longer of its two distances:
    // the one at x 41 gets 4, which is -x, and the one at z 41 gets 2, which is -z.
    for (auto [x, z, seed, facing] : {std::tuple{41, 17, 270u, 4},
                                      {-17, 41, 271u, 2},
                                      {-41, -17, 272u, 5},
                                      {17, -41, 273u, 3}}) {
        sculpt_round_island(c, x, 65, z, 5.2, 5.2, 10, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kCobble;
            return emod(dx + dz, 4) == 0 ? kBrick : kGrass;
        });
        build_windmill_tower(c, x, 66, z, static_cast<std::uint8_t>(facing));
        for (auto [px, pz] :
             {std::pair{x + 3, z + 3}, {x - 3, z + 3}, {x + 3, z - 3}, {x - 3, z - 3}})
            ensure_column_foundation(c, px, 65, pz, kCobble, pal, 3);
        // Stamped after the tower, so the tower's blocks can't cover the generator.
        diamond.push_back(stamp_generator_pad(c, x, 65, z, st(57), kCobble));
    }

    static constexpr BaseSign kSign{"Windmill Vale", "Fresh Wheat!"};
    std::vector<BuiltTeam> teams;
    const auto slots = ring_slots();
    for (std::size_t ti = 0; ti < 8; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        sculpt_framed_island(
            c, f, -9, 8, -9, 9, 10, 370 + static_cast<std::uint32_t>(ti), pal,
            [](int u, int w) {
                // A square of 17 blocks with its corners cut off: (8, 4) adds up to 12 and stays,
                // (8, 5) does not. The surface rule below repeats the limits 8 and 12 to find the
                // edge, so change both together.
                return std::abs(u) <= 8 && std::abs(w) <= 8 && std::abs(u) + std::abs(w) <= 12;
            },
            [&](int u, int w) {
                if (std::abs(u) == 8 || std::abs(w) == 8 || std::abs(u) + std::abs(w) == 12)
                    return kCobble;
                return emod(u + w, 5) == 0 ? kOak : kGrass;
            });
        for (int u = -7; u <= -4; ++u)
            for (int w = -7; w <= -4; ++w) {
                const bool ue = u == -7 || u == -4, we = w == -7 || w == -4;
                for (int v = 1; v <= 8; ++v) {
                    // Hay is the default and remains just in the inner 2 by 2, with logs at the
                    // corners and stone on the faces between them.
                    BlockState b = kHay;
                    if (ue && we)
                        b = kLog;
                    else if (ue || we)
                        b = v == 4 ? kBrick : kCobble;
                    f.set(c, u, v, w, b);
                }
            }
        f.fill(c, -7, 9, -7, -4, 9, -4, kSpruce);
        f.fill(c, -6, 10, -6, -5, 10, -5, kOak);
        // The 2 by 2 layer below has no middle block, so the light sits on one of its four cells.
        f.set(c, -5, 11, -5, kGlow);
        for (auto [u, w] : {std::pair{-8, -2}, {-8, 2}, {-8, 6}, {-5, -2}, {-5, 6}})
            for (int v = 1; v <= 4; ++v) f.set(c, u, v, w, kLog);
        // w = 2 is missing because a log post already stands there. The wall gets panes at v 2 for
        // w 0 and 4, the middle of each half.
        for (int w : {-1, 0, 1, 3, 4, 5}) {
            f.set(c, -8, 1, w, kCobble);
            for (int v = 2; v <= 4; ++v)
                f.set(c, -8, v, w, (v == 2 && (w == 0 || w == 4)) ? kPane : kOak);
        }
        for (int w : {-2, 6})
            for (int u : {-7, -6})
                for (int v = 1; v <= 4; ++v) f.set(c, u, v, w, kOak);
        build_pitched_roof(c, f, -8, -5, -2, 6, 5, 134, kOak, kSlab, false);
        f.set(c, -6, 7, 2, kGlow);
        // The wool marks the house with the team's colour. It stands over w 2, the middle of the
        // roof's range from -2 to 6.
        f.set(c, -6, 9, 2, st(35, m));
        f.set_hay(c, -2, 1, -6, LocalAxis::Y);
        // A bale lying on its side has to turn with the base, so its axis is given in local terms.
        // The upright bale placed at v 2 looks the same in every direction and can use plain set.
        f.set_hay(c, -1, 1, -6, LocalAxis::X);
        f.set(c, -2, 2, -6, kHay);
        f.set(c, -2, 1, 6, kLog);
        f.place_flower_pot(c, -2, 2, 6, "minecraft:yellow_flower", 0);
        f.place_standing_sign(c, 1, 1, -6, LocalDir::PosZ, kSign.lines);
        f.set(c, 1, 0, 6, kGrass);
        f.set(c, 2, 0, 6, kGrass);
        f.set(c, 1, 1, 6, kPoppy);
        f.set(c, 2, 1, 6, kDandelion);
        for (int w : {-5, 5}) {
            // The lantern helper takes world coordinates, so the local position is converted
            // first.
            const auto p = f.to_world(5, 1, w);
            build_stone_lantern(c, p.x, p.y, p.z, kFence, kGlow, kSlab);
        }
        // Parts of the house and the store stand past the cut corners of the island, such as the
        // post at u -8, w 6, where the sum is 14. The range passed here takes those columns in.
        support_base_foundations(c, f, -9, 8, -9, 9, kCobble, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayoutCompact, kOak, kGlow));
    }
    // The last value is 5.2 to match the wider diamond islands of this map, where the other two
    // maps have 4.8.
    return finalize_arena_world_at_mid("windmill_vale", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 5, 4, kOak, false,
                                       8.8, 18.0, 5.2);
}

}  // namespace orvane::world::original_maps::themes_eight
