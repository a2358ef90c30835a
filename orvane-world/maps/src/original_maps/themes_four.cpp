// The built-in maps for four teams.
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "theme_kit.hpp"

namespace orvane::world::original_maps::themes_four {

using namespace kit;
using namespace primitives;

namespace {

struct Direction {
    int ex, ez, px, pz;
    std::uint16_t stair_meta;  // rises toward the middle
};
constexpr Direction kDirections[] = {
    {0, -1, 1, 0, 2}, {1, 0, 0, 1, 1}, {0, 1, -1, 0, 3}, {-1, 0, 0, -1, 0}};

struct TeamSlot {
    std::uint8_t facing;
    int ox, oz;
};
// Bases on the axes at distance d: north, east, south, west.
constexpr std::array<TeamSlot, 4> axis_slots(int d) {
    return {{{3, 0, -d}, {4, d, 0}, {2, 0, d}, {5, -d, 0}}};
}

}  // namespace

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

    sculpt_round_island(c, 0, 64, 0, 20.0, 20.0, 13, 401, pal, [&](int dx, int dz, double d) {
        if (d > 0.9) return kCyanClay;
        if (std::abs(dx) > 2 && std::abs(dz) > 2) {
            if (d <= 0.28) return kObsidian;
            return emod(std::abs(dx) + std::abs(dz), 6) != 0 ? kBrick : kDarkPris;
        }
        return emod(dx + dz, 4) != 0 ? kQuartz : kLantern;
    });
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
    for (const Direction& d : kDirections) {
        for (int side : {2, -2})
            for (int y = 65; y <= 72; ++y)
                c.set(11 * d.ex + side * d.px, y, 11 * d.ez + side * d.pz,
                      (y - 64) % 3 == 0 ? kLantern : kDarkPris);
        for (int s = 0; s <= 7; ++s)
            for (int l = -1; l <= 1; ++l) {
                const int x = (18 - s) * d.ex + l * d.px, z = (18 - s) * d.ez + l * d.pz;
                c.set(x, 64 + s, z, kBrick);
                c.set(x, 65 + s, z, st(156, d.stair_meta));
                c.set(x, 66 + s, z, 0);
                c.set(x, 67 + s, z, 0);
            }
    }
    for (int y = 65; y <= 87; ++y)
        if (y < 67 || y > 73) c.set(0, y, 0, y % 2 == 1 ? kCyanGlass : kPurple);
    c.set(0, 65, 0, kBeacon);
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
    build_dome(c, 0, 85, 0, 4.2, 4.5, kPurple, kQuartz, kBeacon);
    c.set(0, 87, 0, kLantern);
    c.set(0, 88, 0, kLantern);
    c.set(0, 90, 0, kBeacon);
    std::vector<Point3> emerald, diamond;
    for (auto [x, z] : {std::pair{11, -11}, {11, 11}, {-11, 11}, {-11, -11}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        emerald.push_back(stamp_generator_pad(c, x, 64, z, st(133), kChiseled));
        ensure_column_foundation(c, x + 2 * sx, 64, z + 2 * sz, kObsidian, pal, 4);
        build_stone_lantern(c, x + 2 * sx, 65, z + 2 * sz, kBars, kLantern, kQuartzSlab);
    }
    for (auto [x, z, seed] :
         {std::tuple{44, -44, 420u}, {44, 44, 421u}, {-44, 44, 422u}, {-44, -44, 423u}}) {
        const int sx = x < 0 ? -1 : 1, sz = z < 0 ? -1 : 1;
        sculpt_round_island(c, x, 65, z, 6.0, 6.0, 11, seed, pal, [&](int dx, int dz, double d) {
            if (d > 0.85) return kObsidian;
            return emod(dx + dz, 3) != 0 ? kEndStone : kQuartz;
        });
        ensure_column_foundation(c, x + 3 * sx, 65, z, kObsidian, pal, 3);
        ensure_column_foundation(c, x, 65, z + 3 * sz, kObsidian, pal, 3);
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
    for (std::size_t ti = 0; ti < 4; ++ti) {
        const std::string_view color = kTeamColors[ti];
        const LocalFrame f = frame_facing(slots[ti].facing, slots[ti].ox, slots[ti].oz);
        const std::uint8_t m = team_meta(color);
        const BlockState clay = st(159, m), glass = st(95, m);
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
            f.place_banner(c, 1, 2, 8 * s, LocalDir::PosX, m, kBanner);
            f.set(c, 7, 1, 5 * s, kObsidian);
            f.set(c, 7, 2, 5 * s, kPrisBricks);
            f.set(c, 7, 3, 5 * s, kLantern);
            f.set(c, 7, 4, 5 * s, kBrickSlab);
            f.set(c, 2, 1, 7 * s, kGold);
            f.set(c, 2, 2, 7 * s, kPane);
        }
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign.lines);
        support_base_foundations(c, f, -10, 9, -10, 10, kObsidian, pal);
        teams.push_back(stamp_team_essentials(c, f, color, kLayout9, kQuartz, kGlow));
    }
    return finalize_arena_world_at_mid("zevivade", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamond), std::move(emerald), 9, 10, kObsidian,
                                       false, 9.5, 20.0, 6.0);
}

}  // namespace orvane::world::original_maps::themes_four
