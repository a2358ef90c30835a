// What the theme builders share: team colours, base frames and layouts,
// team-coloured states and the rotation that turns decorations to the middle.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "orvane/world/block.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/original_maps/primitives.hpp"
#include "orvane/world/original_maps/themes.hpp"

namespace orvane::world::original_maps::kit {

using primitives::BannerPattern;
using primitives::FacingPoint;
using primitives::IslandStrata;
using primitives::LocalDir;
using primitives::LocalFrame;
using primitives::TeamBaseLayout;

inline constexpr std::array<std::string_view, 8> kTeamColors{"red",  "blue",  "green", "yellow",
                                                             "aqua", "white", "pink",  "gray"};

// A base frame at (ox, 64, oz) whose +x axis has the given 2..5 facing.
constexpr LocalFrame frame_facing(std::uint8_t facing, std::int32_t ox, std::int32_t oz,
                                  std::int32_t oy = 64) {
    std::int32_t ux = 0, uz = 1;
    switch (facing) {
        case 2:
            ux = 0, uz = -1;
            break;
        case 4:
            ux = -1, uz = 0;
            break;
        case 5:
            ux = 1, uz = 0;
            break;
        default:
            break;
    }
    return LocalFrame{ox, oy, oz, ux, uz, -uz, ux};
}

struct TeamSlot {
    std::uint8_t facing;
    std::int32_t ox, oz;
};
// Bases on the axes at distance d: north, east, south, west.
constexpr std::array<TeamSlot, 4> axis_slots(std::int32_t d) {
    return {{{3, 0, -d}, {4, d, 0}, {2, 0, d}, {5, -d, 0}}};
}
// Eight bases in pairs on the four sides, a across and b out.
constexpr std::array<TeamSlot, 8> pair_slots(std::int32_t a, std::int32_t b) {
    return {{{3, -a, -b},
             {3, a, -b},
             {4, b, -a},
             {4, b, a},
             {2, a, b},
             {2, -a, b},
             {5, -b, a},
             {5, -b, -a}}};
}
// Eight bases on a ring; a diagonal base faces like the next base round.
constexpr std::array<TeamSlot, 8> ring_slots() {
    return {{{3, 0, -68},
             {4, 48, -48},
             {4, 68, 0},
             {2, 48, 48},
             {2, 0, 68},
             {5, -48, 48},
             {5, -68, 0},
             {3, -48, -48}}};
}

// Rotation of standing banners, signs and skulls turned along +u.
inline std::uint8_t rotation_to_middle(const LocalFrame& f) {
    return f.rotation_of(LocalDir::PosX);
}

constexpr BlockState st(std::uint16_t id, std::uint16_t meta = 0) {
    return static_cast<BlockState>((id << 4) | (meta & 15));
}
inline std::uint8_t team_meta(std::string_view color) {
    return wool_meta_for_color(color);
}

inline constexpr TeamBaseLayout kLayout9{-7, -3, -4, 5, -6, 3, 3, 9};
inline constexpr TeamBaseLayout kLayout10{-7, -3, -4, 5, -6, 3, 3, 10};
inline constexpr TeamBaseLayout kLayout8{-7, -3, -4, 5, -6, 3, 3, 8};
inline constexpr TeamBaseLayout kLayoutCompact{-6, -3, -4, 4, -5, 3, 4, 8};

// Sign lines of a base: title, subtitle, "Orvane" and an empty line.
struct BaseSign {
    std::array<std::string_view, 4> lines;
    constexpr BaseSign(std::string_view title, std::string_view subtitle)
        : lines{title, subtitle, "Orvane", ""} {}
};

}  // namespace orvane::world::original_maps::kit
