// From a slug to a finished built-in map: the table of maps, the dispatcher,
// finalization with the waiting lobby, and emptying a region folder.
#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/original_maps/themes.hpp"

namespace orvane::world::original_maps {
namespace {

// The order of rows matters: build_raw_world_data uses a row's index to pick from kBuilders, so a
// row that is added, removed or moved needs the same change there.
constexpr std::array<OriginalWorldSpec, 18> kOriginalWorlds{{
    {"sunspire", "Sunspire", "烈日尖塔", "eight bases in pairs on the four sides",
     "desert villa of sandstone and palms", 8},
    {"jade_pagoda", "Jade Pagoda", "翡翠宝塔", "eight bases on a ring",
     "East Asian pagoda over a stone plaza", 8},
    {"frostfjord", "Frostfjord", "霜冻峡湾", "eight bases in pairs on the four sides",
     "frozen harbour of spruce and packed ice", 8},
    {"clockwork_foundry", "Clockwork Foundry", "发条铸造厂",
     "eight bases in pairs on the four sides", "industrial foundry of gearwheels", 8},
    {"coral_atoll", "Coral Atoll", "珊瑚环礁", "eight bases on a ring",
     "reef harbour of prismarine and sand", 8},
    {"sakura_shrine", "Sakura Shrine", "樱花神社", "eight bases in pairs on the four sides",
     "blossom shrine with torii gates", 8},
    {"ember_caldera", "Ember Caldera", "余烬火山口", "eight bases in pairs on the four sides",
     "volcano of obsidian and sealed lava", 8},
    {"windmill_vale", "Windmill Vale", "风车山谷", "eight bases on a ring",
     "farming valley with windmills", 8},
    {"zevivade", "Zevivade", "入侵行动", "four bases on the axes", "space station", 4},
    {"sky_citadel", "Sky Citadel", "天空要塞", "four bases on the axes", "white quartz citadel", 4},
    {"emerald_ruins", "Emerald Ruins", "绿宝石遗迹", "four bases on the axes",
     "jungle temple ruins", 4},
    {"venetian_canals", "Venetian Canals", "威尼斯水城", "four bases on the axes",
     "canal town with a bell tower", 4},
    {"crystal_caverns", "Crystal Caverns", "水晶洞窟", "four bases on the axes",
     "geode of obsidian and crystals", 4},
    {"amber_bastion", "Amber Bastion", "琥珀堡垒", "four bases on the axes",
     "forge of obsidian and sealed lava", 4},
    {"twin_keeps", "Twin Keeps", "双子要塞", "two bases facing each other", "stone castle", 2},
    {"oasis_duel", "Oasis Duel", "绿洲对决", "two bases side by side", "desert oasis bazaar", 2},
    {"glacier_rift", "Glacier Rift", "冰川裂谷", "two bases facing each other",
     "frozen rift of ice and snow", 2},
    {"crimson_sanctum", "Crimson Sanctum", "绯红圣殿", "two bases facing each other",
     "gothic sanctum of nether brick", 2},
}};

using Builder = BuiltArenaWorld (*)();
// Entry i builds row i of kOriginalWorlds. The compiler checks neither the pairing nor a short
// list: missing entries would be null pointers, and calling one is undefined.
constexpr std::array<Builder, 18> kBuilders{
    themes_eight::build_sunspire,       themes_eight::build_jade_pagoda,
    themes_eight::build_frostfjord,     themes_eight::build_clockwork_foundry,
    themes_eight::build_coral_atoll,    themes_eight::build_sakura_shrine,
    themes_eight::build_ember_caldera,  themes_eight::build_windmill_vale,
    themes_four::build_zevivade,        themes_four::build_sky_citadel,
    themes_four::build_emerald_ruins,   themes_four::build_venetian_canals,
    themes_four::build_crystal_caverns, themes_four::build_amber_bastion,
    themes_two::build_twin_keeps,       themes_two::build_oasis_duel,
    themes_two::build_glacier_rift,     themes_two::build_crimson_sanctum,
};

// The first candidate height whose 5 x 5 x 5 box above the middle's north side is free.
std::int32_t spectator_height(const MapCanvas& c, std::int32_t mid_x, std::int32_t mid_y,
                              std::int32_t mid_z, std::int32_t lobby_y) {
    // The search starts 24 above the middle, but no higher than 8 below the lobby floor. With
    // mid_y 70 and lobby_y 120 it starts at min(94, 112) = 94.
    std::int64_t y = std::min<std::int64_t>(std::int64_t{mid_y} + 24, std::int64_t{lobby_y} - 8);
    for (;;) {
        bool free = true;
        for (std::int64_t x = std::int64_t{mid_x} - 2; free && x <= std::int64_t{mid_x} + 2; ++x)
            for (std::int64_t z = std::int64_t{mid_z} - 30; free && z <= std::int64_t{mid_z} - 26;
                 ++z)
                for (std::int64_t yy = y - 1; free && yy <= y + 3; ++yy)
                    if (yy >= 0 && yy <= 255 &&
                        c.get(clamp_i64(x), static_cast<std::int32_t>(yy), clamp_i64(z)) != 0)
                        free = false;
        if (free) return clamp_i64(y);
        // Ends the search near the lobby, returning the next height without scanning it. The
        // result is therefore at most lobby_y - 6. With lobby_y 120, a blocked box at 112 returns
        // 114.
        if (y + 2 >= std::int64_t{lobby_y} - 7) return clamp_i64(y + 2);
        y += 2;
    }
}

}  // namespace

// The view points at the constant table, so it stays valid for the whole run.
std::span<const OriginalWorldSpec> original_world_rows() {
    return kOriginalWorlds;
}

// The match is exact, including case. The pointer refers to the constant table, so the caller must
// not free it, and it is null for an unknown slug.
const OriginalWorldSpec* find_original_world_row(std::string_view slug) {
    for (const auto& s : kOriginalWorlds)
        if (s.slug == slug) return &s;
    return nullptr;
}

// Finds the row by slug and runs the builder at the same index, so each call builds the map anew.
// An unknown slug gives an error value, not an exception.
AnvilResult<BuiltArenaWorld> build_raw_world_data(std::string_view slug) {
    for (std::size_t i = 0; i < kOriginalWorlds.size(); ++i)
        if (kOriginalWorlds[i].slug == slug) return kBuilders[i]();
    return std::unexpected(
        AnvilError::corrupt("unknown original DizEraz world slug: " + std::string(slug)));
}

namespace primitives {

// The room is centred on world x = 0, z = 0, whatever the arena's middle is. y is its floor and
// half the distance from the centre to each wall. The carpet ring reaches 3 blocks out, so half
// should be at least 4 to keep it off the walls.
void build_waiting_lobby(MapCanvas& canvas, std::int32_t y, std::int32_t half, std::uint8_t glass_a,
                         std::uint8_t glass_b, BlockState accent) {
    // The mask keeps the colour within the four metadata bits, so a larger number cannot alter the
    // block id.
    const auto ga = static_cast<BlockState>((95 << 4) | (glass_a & 15));
    const auto gb = static_cast<BlockState>((95 << 4) | (glass_b & 15));
    constexpr BlockState kLantern = 169 << 4, kQuartz = 155 << 4;
    const std::int64_t y0 = y;
    auto put = [&](std::int64_t x, std::int64_t yy, std::int64_t z, BlockState s) {
        if (yy < 0 || yy > 255) return;
        canvas.set(clamp_i64(x), static_cast<std::int32_t>(yy), clamp_i64(z), s);
    };
    const std::int64_t h = half;
    for (std::int64_t x = -h; x <= h; ++x)
        for (std::int64_t z = -h; z <= h; ++z) {
            // s and t number the two sets of diagonals and draw the stripes below. They may be
            // negative, which is harmless because only a remainder of 0 is tested.
            const std::int64_t s = x + z, t = x - z;
            const bool edge_x = std::abs(x) == h, edge_z = std::abs(z) == h;
            if (edge_x && edge_z) {
                for (std::int64_t k = 0; k <= 4; ++k) put(x, y0 + k, z, kLantern);
            } else if (edge_x || edge_z) {
                put(x, y0, z, accent);
                // The stripes climb diagonally: at x = 10, z = -4 the sum s is 6, so k = 3 gives 9
                // and takes gb, while k = 1 and 2 take ga.
                for (std::int64_t k = 1; k <= 3; ++k) put(x, y0 + k, z, (s + k) % 3 == 0 ? gb : ga);
                put(x, y0 + 4, z, accent);
            } else {
                BlockState floor = ga;
                // Quartz wins over the coloured glass: the 3 by 3 centre and every fourth
                // diagonal. At (3, -2), s is 1 and t is 5, so that cell becomes gb.
                if ((std::abs(x) <= 1 && std::abs(z) <= 1) || s % 4 == 0)
                    floor = kQuartz;
                else if (t % 5 == 0)
                    floor = gb;
                put(x, y0, z, floor);
                // Clears the inside, including the level of the top edge, so whatever the canvas
                // held there is gone and the room has no ceiling.
                for (std::int64_t k = 1; k <= 4; ++k) put(x, y0 + k, z, 0);
            }
        }
    if (y0 + 1 <= 255) {
        const auto carpet = static_cast<BlockState>((171 << 4) | (glass_b & 15));
        for (std::int64_t x = -3; x <= 3; ++x)
            for (std::int64_t z = -3; z <= 3; ++z)
                if ((std::abs(x) == 3) != (std::abs(z) == 3)) put(x, y0 + 1, z, carpet);
    }
    // Guarantees a solid block with three free cells above it at the centre, where
    // finalize_arena_world_at_mid puts the lobby spawn. Even with half = 0, when the loop makes
    // this column a lantern pillar, there is room to stand.
    put(0, y0, 0, kQuartz);
    for (std::int64_t k = 1; k <= 3; ++k) put(0, y0 + k, 0, 0);
}

}  // namespace primitives

BuiltArenaWorld finalize_arena_world_at_mid(
    std::string_view slug, MapCanvas canvas, std::int32_t mid_y, std::int32_t mid_x,
    std::int32_t mid_z, std::vector<BuiltTeam> teams, std::vector<Point3> diamond_generators,
    std::vector<Point3> emerald_generators, std::uint8_t glass_a, std::uint8_t glass_b,
    BlockState accent, bool rush_bed_wrap, double base_radius, double mid_radius,
    double diamond_radius) {
    // The extents must be read before the lobby is built. Afterwards they would include it, and
    // the lobby height, the bounds and max_arena_y would all be wrong.
    const auto [min_y, max_y] = canvas.y_bounds();
    const auto [min_x, max_x, min_z, max_z] = canvas.xz_bounds();
    // The lobby floats 18 above the highest block, held between 115 and 145: a top of 90 gives 108
    // and so 115, a top of 110 gives 128.
    const std::int32_t lobby_y = std::clamp(max_y + 18, 115, 145);
    primitives::build_waiting_lobby(canvas, lobby_y, 10, glass_a, glass_b, accent);

    BuiltArenaWorld w;
    // Runs after the lobby is built, because it scans the canvas for free space.
    const std::int32_t spectator_y = spectator_height(canvas, mid_x, mid_y, mid_z, lobby_y);
    w.spectator_spawn.x = mid_x + 0.5;
    w.spectator_spawn.y = spectator_y;
    // 28 north of the middle is the centre of the strip from 30 to 26 that spectator_height
    // scanned; the two must change together.
    w.spectator_spawn.z = static_cast<double>(std::int64_t{mid_z} - 28) + 0.5;
    w.spectator_spawn.yaw =
        primitives::yaw_towards(w.spectator_spawn.x, w.spectator_spawn.z, mid_x + 0.5, mid_z + 0.5);
    const double dist = std::max(
        std::hypot(w.spectator_spawn.x - (mid_x + 0.5), w.spectator_spawn.z - (mid_z + 0.5)), 1.0);
    // Positive pitch looks down, here at a point 5 above the middle. A spectator 24 above mid_y is
    // 19 above that point and 28 away, which gives about 34.2 degrees.
    const double pitch =
        std::atan2(static_cast<double>(spectator_y) - (mid_y + 5), dist) * kDegreesPerRadian;
    w.spectator_spawn.pitch = static_cast<float>(round_tenth(pitch));
    // The void line lies 14 below the lowest block, within 20 to 42: a lowest block at 50 gives
    // 36, and the lower bound then sits at 24.
    const std::int32_t void_i = std::clamp(min_y - 14, 20, 42);
    w.void_y = void_i;
    w.bounds_min = {clamp_i64(std::int64_t{min_x} - 18), void_i - 12,
                    clamp_i64(std::int64_t{min_z} - 18)};
    // The top bound ends 5 below the lobby floor, so the lobby is outside the play area, while the
    // spectator height of at most lobby_y - 6 stays under it.
    w.bounds_max = {clamp_i64(std::int64_t{max_x} + 18), lobby_y - 5,
                    clamp_i64(std::int64_t{max_z} + 18)};
    w.waiting_lobby = {0.5, static_cast<double>(lobby_y) + 1.0, 0.5};
    w.slug = slug;
    // The canvas is moved only now, after the lobby has been written and the spectator scan has
    // read it.
    w.canvas = std::move(canvas);
    w.teams = std::move(teams);
    w.diamond_generators = std::move(diamond_generators);
    w.emerald_generators = std::move(emerald_generators);
    w.base_radius = base_radius;
    w.mid_radius = mid_radius;
    w.diamond_radius = diamond_radius;
    w.mid_x = mid_x;
    w.mid_z = mid_z;
    w.mid_y = mid_y;
    w.min_island_y = min_y;
    w.max_arena_y = max_y;
    w.rush_bed_wrap = rush_bed_wrap;
    return w;
}

BuiltArenaWorld finalize_arena_world(std::string_view slug, MapCanvas canvas, std::int32_t mid_y,
                                     std::vector<BuiltTeam> teams,
                                     std::vector<Point3> diamond_generators,
                                     std::vector<Point3> emerald_generators, std::uint8_t glass_a,
                                     std::uint8_t glass_b, BlockState accent, bool rush_bed_wrap,
                                     double base_radius, double mid_radius, double diamond_radius) {
    // For arenas centred on the world origin. Note the argument order: mid_y comes first, then
    // mid_x and mid_z, both 0 here.
    return finalize_arena_world_at_mid(slug, std::move(canvas), mid_y, 0, 0, std::move(teams),
                                       std::move(diamond_generators), std::move(emerald_generators),
                                       glass_a, glass_b, accent, rush_bed_wrap, base_radius,
                                       mid_radius, diamond_radius);
}

// Deletes the .mca files directly inside the region folder and leaves everything else. The first
// failure stops the run, and files already deleted stay deleted.
AnvilResult<void> clear_region_dir(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const fs::path region = dir / "region";
    std::error_code ec;
    const auto status = fs::symlink_status(region, ec);
    // A folder that does not exist has nothing to clear and counts as success.
    if (ec || !fs::exists(status)) return {};
    // Never delete through a linked region folder: it may point anywhere.
    if (fs::is_symlink(status)) return {};
    fs::directory_iterator it(region, ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(AnvilError::io(ec));
        const fs::path p = it->path();
        if (p.extension() != ".mca") continue;
        // Looks at the entry itself without following links. A linked .mca file loses only the
        // link, as remove does not touch the target, and a directory with that extension is kept.
        const auto st = it->symlink_status(ec);
        if (ec) return std::unexpected(AnvilError::io(ec));
        if (fs::is_directory(st)) continue;
        fs::remove(p, ec);
        if (ec) return std::unexpected(AnvilError::io(ec));
    }
    // A failed increment turns the iterator into the end iterator, so the loop simply stops.
    // Without this check such a failure would pass as success.
    if (ec) return std::unexpected(AnvilError::io(ec));
    return {};
}

}  // namespace orvane::world::original_maps
