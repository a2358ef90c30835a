// A small two-team map that passes every check of the validator, for tests
// that break one check at a time.
#pragma once

#include <array>
#include <cstdlib>

#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps::testing {

using namespace primitives;

// Draws a complete small map on one canvas and hands it to finalize_arena_world_at_mid: a middle
// island, two diamond islands and two team bases. Islands come first, then the pads, walls and
// furnishings that stand on them. The rush flag goes to finalization alone; the drawing is the
// same either way. Tests rely on the exact coordinates, so moving a block here changes expected
// messages elsewhere.
inline BuiltArenaWorld build_test_theme(bool rush = false) {
    constexpr BlockState kBrick = 98 << 4, kGrass = 2 << 4, kGlow = 89 << 4;
    const IslandStrata pal{4 << 4, 3 << 4, 1 << 4, 48 << 4, kBrick};
    MapCanvas c(1);
    const LocalFrame middle{0, 64, 0, 0, 1, -1, 0};
    // The shape test trims the corners of the rectangle: 9 + 11 = 20 is over 18.
    sculpt_framed_island(
        c, middle, -9, 9, -11, 11, 12, 11, pal,
        [](int u, int w) { return std::abs(u) + std::abs(w) <= 18; },
        [&](int u, int w) { return (u + w) % 3 == 0 ? kBrick : kGrass; });
    // With the lamp on top the highest block is at 77, 13 above the deck, where the validator
    // wants at least 10.
    for (int y = 65; y <= 76; ++y) c.set(0, y, 0, kBrick);
    c.set(0, 77, 0, kGlow);
    std::vector<Point3> diamonds, emeralds;
    emeralds.push_back(stamp_generator_pad(c, -6, 64, 0, 133 << 4, kBrick));
    emeralds.push_back(stamp_generator_pad(c, 6, 64, 0, 133 << 4, kBrick));
    for (auto [x, z] : {std::pair{35, -19}, {-35, 19}}) {
        sculpt_round_island(c, x, 65, z, 5.4, 5.4, 11, 21, pal,
                            [&](int, int, double) { return kGrass; });
        diamonds.push_back(stamp_generator_pad(c, x, 65, z, 57 << 4, kBrick));
        for (int y = 66; y <= 68; ++y) c.set(x + 3, y, z, kBrick);
    }
    constexpr std::array<std::string_view, 4> kSign{"TEST KEEP", "DizEraz", "Orvane", ""};
    std::vector<BuiltTeam> teams;
    for (auto [color, uz, oz] : {std::tuple{"red", 1, -48}, {"blue", -1, 48}}) {
        // The u axis points from the base to the middle: +z for red, -z for blue. The w axis flips
        // with it, so the same local coordinates draw blue's base as red's turned by half a
        // circle.
        const LocalFrame f{0, 64, oz, 0, uz, -uz, 0};
        sculpt_framed_island(
            c, f, -10, 9, -9, 9, 12, 41, pal, [](int u, int w) { return u + std::abs(w) <= 16; },
            [&](int u, int w) { return (u + w) % 4 == 0 ? kBrick : kGrass; });
        // Nine rows of 17 bricks make 153 blocks, against the validator's minimum of 150 for base
        // architecture. For red the wall lies at z = -48 - 10 = -58.
        for (int v = 1; v <= 9; ++v)
            for (int w = -8; w <= 8; ++w) f.set(c, -10, v, w, kBrick);
        // Hangs on the wall just drawn. One sign and one flower pot per base make the four themed
        // block entities the validator requires.
        f.place_wall_sign(c, -9, 2, 0, LocalDir::PosX, kSign);
        // Carries the pot placed one block higher.
        f.set(c, 7, 1, 7, kBrick);
        f.place_flower_pot(c, 7, 2, 7, "minecraft:red_flower", 0);
        support_base_foundations(c, f, -10, 9, -9, 9, kBrick, pal);
        teams.push_back(stamp_team_essentials(
            c, f, color, TeamBaseLayout{-7, -3, -4, 5, -6, 3, 3, 9}, kBrick, kGlow));
    }
    return finalize_arena_world_at_mid("test_keep", std::move(c), 64, 0, 0, std::move(teams),
                                       std::move(diamonds), std::move(emeralds), 7, 14, kBrick,
                                       rush, 9.0, 11.0, 5.4);
}

}  // namespace orvane::world::original_maps::testing
