// Writes small downloaded-map look-alikes for the import tests: 2, 4 or 8
// team islands of team wool with beds facing the middle, chest and ender
// chest, a slab forge pit, barrier markers over the NPC spots, diamond and
// emerald pedestals, an optional glass layer and decoy beds and carpets. The
// description also gives where the import must find each thing.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "orvane/types/position.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::maps_test {

using types::BlockPos;

struct FixturePoint {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const FixturePoint&, const FixturePoint&) = default;
};

struct FixtureOptions {
    int teams = 4;  // 2, 4 or 8
    int y = 64;     // standing height on the islands; their floor is one below
    // Wool metadata of each island, in island order; the colour table's own
    // wool when empty.
    std::vector<std::uint8_t> wool;
    bool chests = true;
    bool ender_chests = true;
    int beds = -1;  // islands that get a bed, all when negative
    bool diamonds = true;
    bool emeralds = true;
    bool glass_layer = false;
    bool glass_covered = false;  // a roof two above the glass layer
    bool decoys = true;          // a raised bed beside every team bed, one in the middle, carpets
    bool markers = true;         // barriers over the NPC spots
    bool marker_carpets = true;  // a carpet on one NPC spot of each island
    int shift_x = 0, shift_z = 0;
};

struct FixtureTeam {
    std::string color;
    BlockPos bed_foot, bed_head;
    FixturePoint spawn, forge, shop_npc, upgrade_npc;
    float spawn_yaw = 0;
};

struct Fixture {
    FixtureOptions options;
    std::map<std::tuple<int, int, int>, std::uint16_t> blocks;  // (x, y, z) -> state
    std::vector<FixtureTeam> teams;                             // island order
    std::vector<FixturePoint> diamonds, emeralds;               // any order
    std::vector<BlockPos> marker_carpets;                       // carpets that lie on NPC spots
    std::vector<BlockPos> decoy_carpets;                        // carpets that stay
    std::optional<int> glass_floor;                             // the height of the glass layer
    int lowest_y = 0;
    int min_x = 0, max_x = 0, min_z = 0, max_z = 0;  // extent of the non-barrier blocks

    std::uint16_t at(int x, int y, int z) const {
        auto it = blocks.find({x, y, z});
        return it == blocks.end() ? 0 : it->second;
    }
};

namespace fixture_detail {

inline constexpr std::array<std::string_view, 8> kColors{"red",  "blue",  "green", "yellow",
                                                         "aqua", "white", "pink",  "gray"};
inline constexpr std::array<std::uint8_t, 8> kWool{14, 11, 5, 4, 9, 0, 6, 7};

constexpr std::uint16_t st(std::uint16_t id, std::uint16_t meta = 0) {
    return static_cast<std::uint16_t>((id << 4) | meta);
}

struct Island {
    int fx, fz;  // foot cell
    int ux, uz;  // forward, away from the middle
};

inline std::vector<Island> islands(int teams) {
    if (teams == 2) return {{0, -40, 0, -1}, {0, 40, 0, 1}};
    if (teams == 4) return {{0, -40, 0, -1}, {40, 0, 1, 0}, {0, 40, 0, 1}, {-40, 0, -1, 0}};
    return {{-25, -60, 0, -1}, {25, -60, 0, -1}, {60, -25, 1, 0},  {60, 25, 1, 0},
            {25, 60, 0, 1},    {-25, 60, 0, 1},  {-60, 25, -1, 0}, {-60, -25, -1, 0}};
}

inline std::vector<std::pair<int, int>> diamond_spots(int teams) {
    if (teams == 2) return {{-29, 0}, {29, 0}};
    if (teams == 4) return {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
    return {{-33, -33}, {33, -33}, {33, 33}, {-33, 33}};
}

inline std::vector<std::pair<int, int>> emerald_spots(int teams) {
    if (teams == 8) return {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    return {{-4, -4}, {4, 4}};
}

// Bed facing of a direction: 0 south, 1 west, 2 north, 3 east.
inline std::uint8_t facing_of(int dx, int dz) {
    if (dz > 0) return 0;
    if (dx < 0) return 1;
    if (dz < 0) return 2;
    return 3;
}

}  // namespace fixture_detail

inline Fixture make_fixture(const FixtureOptions& o) {
    using namespace fixture_detail;
    Fixture fx;
    fx.options = o;
    const int Y = o.y;
    auto put = [&](int x, int y, int z, std::uint16_t s) {
        fx.blocks[{x + o.shift_x, y, z + o.shift_z}] = s;
    };
    auto point = [&](int x, int y, int z) {
        return FixturePoint{x + o.shift_x + 0.5, static_cast<double>(y), z + o.shift_z + 0.5};
    };
    const auto isl = islands(o.teams);
    for (std::size_t i = 0; i < isl.size(); ++i) {
        const Island& d = isl[i];
        const int sx = -d.uz, sz = d.ux;  // side: forward turned a quarter
        auto cell = [&](int f, int l) {
            return std::pair{d.fx + f * d.ux + l * sx, d.fz + f * d.uz + l * sz};
        };
        auto set = [&](int f, int y, int l, std::uint16_t s) {
            const auto [x, z] = cell(f, l);
            put(x, y, z, s);
        };
        const std::uint8_t wool = i < o.wool.size() ? o.wool[i] : kWool[i];
        for (int f = -4; f <= 13; ++f)
            for (int l = -7; l <= 7; ++l) {
                set(f, Y - 2, l, st(1));
                const bool pit = f >= 8 && f <= 10 && l >= -1 && l <= 1;
                set(f, Y - 1, l, pit ? st(44) : st(35, wool));
            }
        // The forge pit's walls, two high, on three sides.
        for (int h = 0; h <= 1; ++h) {
            for (int f = 8; f <= 11; ++f) {
                set(f, Y + h, -2, st(98));
                set(f, Y + h, 2, st(98));
            }
            for (int l = -1; l <= 1; ++l) set(11, Y + h, l, st(98));
        }
        const std::uint8_t facing = facing_of(-d.ux, -d.uz);
        const bool has_bed = o.beds < 0 || static_cast<int>(i) < o.beds;
        if (has_bed) {
            set(0, Y, 0, st(26, facing));
            set(-1, Y, 0, st(26, facing | 8));
        }
        if (o.chests) set(4, Y, 2, st(54, 2));
        if (o.ender_chests) set(4, Y, -2, st(130, 2));
        if (o.markers) {
            set(6, Y + 2, 5, st(166));
            set(6, Y + 2, -5, st(166));
            if (o.marker_carpets) {
                set(6, Y, 5, st(171, wool));
                const auto [cx, cz] = cell(6, 5);
                fx.marker_carpets.push_back({cx + o.shift_x, Y, cz + o.shift_z});
            }
        }
        if (o.decoys) {
            set(2, Y + 2, -6, st(1));
            set(3, Y + 2, -6, st(1));
            set(2, Y + 3, -6, st(26, facing));
            set(1, Y + 3, -6, st(26, facing | 8));
            set(1, Y, 4, st(171, wool));
            const auto [cx, cz] = cell(1, 4);
            fx.decoy_carpets.push_back({cx + o.shift_x, Y, cz + o.shift_z});
        }
        if (!has_bed) continue;
        FixtureTeam t;
        t.color = std::string(kColors[std::find(kWool.begin(), kWool.end(), wool) - kWool.begin()]);
        const auto [bx, bz] = cell(0, 0);
        const auto [hx, hz] = cell(-1, 0);
        t.bed_foot = {bx + o.shift_x, Y, bz + o.shift_z};
        t.bed_head = {hx + o.shift_x, Y, hz + o.shift_z};
        const auto [spx, spz] = cell(6, 0);
        const auto [fgx, fgz] = cell(9, 0);
        const auto [shx, shz] = cell(6, 5);
        const auto [upx, upz] = cell(6, -5);
        t.spawn = point(spx, Y, spz);
        t.forge = point(fgx, Y, fgz);
        t.shop_npc = point(shx, Y, shz);
        t.upgrade_npc = point(upx, Y, upz);
        t.spawn_yaw = static_cast<float>(std::atan2(d.ux, -d.uz) * 180.0 / 3.14159265358979323846);
        fx.teams.push_back(t);
    }
    // Diamond islands: a 5 x 5 stone floor, the diamond block in its middle.
    for (const auto& [dx, dz] : diamond_spots(o.teams)) {
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z) put(dx + x, Y - 1, dz + z, st(1));
        if (o.diamonds) put(dx, Y - 1, dz, st(57));
        fx.diamonds.push_back(point(dx, Y, dz));
    }
    // The middle island, with its emerald blocks.
    for (int x = -9; x <= 9; ++x)
        for (int z = -9; z <= 9; ++z) {
            put(x, Y - 1, z, st(1));
            put(x, Y - 2, z, st(1));
        }
    for (const auto& [ex, ez] : emerald_spots(o.teams)) {
        if (o.emeralds) put(ex, Y - 1, ez, st(133));
        fx.emeralds.push_back(point(ex, Y, ez));
    }
    if (o.decoys) {
        put(0, Y, 0, st(26, 0));
        put(0, Y, 1, st(26, 8));
    }
    if (o.glass_layer) {
        const int g = Y + 30;
        for (int x = -7; x <= 7; ++x)
            for (int z = -7; z <= 7; ++z) {
                put(x, g, z, st(20));
                if (o.glass_covered) put(x, g + 2, z, st(1));
            }
        fx.glass_floor = g;
    }
    bool first = true;
    for (const auto& [c, s] : fx.blocks) {
        const auto [x, y, z] = c;
        if ((s >> 4) == 166) continue;
        if (first) {
            fx.min_x = fx.max_x = x;
            fx.min_z = fx.max_z = z;
            fx.lowest_y = y;
            first = false;
        }
        fx.min_x = std::min(fx.min_x, x);
        fx.max_x = std::max(fx.max_x, x);
        fx.min_z = std::min(fx.min_z, z);
        fx.max_z = std::max(fx.max_z, z);
        fx.lowest_y = std::min(fx.lowest_y, y);
    }
    return fx;
}

// The default description changed by `edit`.
template <class F>
    requires std::invocable<F, FixtureOptions&>
Fixture make_fixture(F&& edit) {
    FixtureOptions o;
    edit(o);
    return make_fixture(o);
}

// Writes the fixture with the world model into map_dir/region.
inline void write_fixture(const Fixture& fx, const std::filesystem::path& map_dir) {
    std::filesystem::create_directories(map_dir / "region");
    World world("fixture", std::make_shared<EmptyGenerator>(), AnvilStorage(map_dir),
                types::Difficulty::Normal, types::Dimension::Overworld);
    std::vector<BlockChange> changes;
    changes.reserve(fx.blocks.size());
    for (const auto& [c, s] : fx.blocks) {
        const auto [x, y, z] = c;
        changes.push_back({{x, y, z}, s});
    }
    (void)world.set_blocks_batch(changes);
    (void)world.save_all_dirty();
}

// The standard input of `maps-world.js write`, which writes the fixture with
// prismarine-provider-anvil instead.
inline std::string fixture_layout_json(const Fixture& fx) {
    nlohmann::json blocks = nlohmann::json::array();
    for (const auto& [c, s] : fx.blocks) {
        const auto [x, y, z] = c;
        blocks.push_back({x, y, z, s >> 4, s & 15});
    }
    return nlohmann::json{{"blocks", blocks}}.dump();
}

}  // namespace orvane::world::maps_test
