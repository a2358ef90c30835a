// The import of one downloaded map: copy its central regions, scan them,
// find beds, lobby, bounds, teams and generators, and write its arena files.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "detail.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/common/state_file.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::map_importer {

using namespace detail;
namespace fs = std::filesystem;

namespace {

// Imports one downloaded map, from its region files to finished arena configs. import_single_map
// copies the chosen regions into the output folder, opens a world on that copy, scans it once for
// marker blocks and derives the centre and radius from the team beds. The lobby is settled next,
// because its floor is the ceiling for the play bounds and the generator search. Changes to the
// world are saved before its statistics are read, and the configs are written last. WrittenFiles
// undoes the copied and written files unless the import reaches its end.
constexpr std::string_view kHeader = "# 自动导入并验证的 DizEraz 地图配置";

AnvilError corrupt(std::string text) {
    return AnvilError::corrupt(std::move(text));
}

// The debug format quotes the path and escapes control characters, so an odd file name stays
// readable inside a message.
std::string debug_quoted(const fs::path& p) {
    return fmt::format("{:?}", p.string());
}

std::optional<std::int32_t> parse_i32(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // from_chars does not accept a leading plus sign, so one is taken off first; a second makes
    // the text invalid.
    if (s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    std::int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Out-of-range numbers fail through ec, and trailing characters through the end pointer, so
    // "12a" is refused instead of being read as 12.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// (region x, region z) of "r.<x>.<z>.mca".
std::optional<std::pair<std::int32_t, std::int32_t>> region_coords(std::string_view name) {
    if (!name.starts_with("r.") || !name.ends_with(".mca")) return std::nullopt;
    // Cuts off the two leading and four trailing characters: "r.-1.0.mca" leaves "-1.0". The split
    // is at the first dot, so a name with a third number fails when z is parsed.
    std::string_view mid = name.substr(2, name.size() - 6);
    const auto dot = mid.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto x = parse_i32(mid.substr(0, dot));
    const auto z = parse_i32(mid.substr(dot + 1));
    if (!x || !z) return std::nullopt;
    return std::pair{*x, *z};
}

struct RegionFile {
    fs::path path;
    std::string name;
};

// Returns the central regions if there are any usable ones, and the rest only when there are none.
// An empty result is not an error here; the caller turns it into one.
AnvilResult<std::vector<RegionFile>> choose_regions(const fs::path& dir) {
    std::vector<RegionFile> central, other;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(AnvilError::io(ec));
        // A link is looked at, never through: it may lead out of the downloads.
        const auto status = it->symlink_status(ec);
        if (ec) return std::unexpected(AnvilError::io(ec));
        if (fs::is_directory(status)) continue;
        const std::string name = it->path().filename().string();
        if (!common::is_valid_utf8(name)) continue;
        const auto coords = region_coords(name);
        // Files with other names are passed over before the link test, so a stray link fails the
        // import only if it is named like a region.
        if (!coords) continue;
        if (fs::is_symlink(status))
            return std::unexpected(
                corrupt(fmt::format("region file {} is a link", debug_quoted(it->path()))));
        if (!fs::is_regular_file(status))
            return std::unexpected(corrupt(
                fmt::format("region file {} is not a regular file", debug_quoted(it->path()))));
        const auto size = it->file_size(ec);
        if (ec)
            return std::unexpected(AnvilError::io(
                fmt::format("cannot read {}: {}", debug_quoted(it->path()), ec.message())));
        // An Anvil region file begins with 8192 bytes of tables, so a smaller one cannot hold a
        // chunk.
        if (size < 8192) continue;
        // Regions -1 and 0 on both axes meet at the origin. A region is 512 blocks wide, so
        // together they cover -512 to 511 in x and z.
        const bool is_central = (coords->first == -1 || coords->first == 0) &&
                                (coords->second == -1 || coords->second == 0);
        (is_central ? central : other).push_back({it->path(), name});
    }
    return central.empty() ? other : central;
}

// An output folder the import writes into must be a folder of its own: a link
// there would send the deletes and writes elsewhere.
AnvilResult<void> refuse_link(const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the entry itself and not at its target. A path that does not exist
    // yet passes, since the folder is created later.
    if (fs::is_symlink(fs::symlink_status(p, ec)))
        return std::unexpected(corrupt(fmt::format("output folder {} is a link", debug_quoted(p))));
    return {};
}

// What a map's import has written, removed again unless the import succeeds.
class WrittenFiles {
public:
    WrittenFiles() = default;
    // A copy would delete the same files from its own destructor, even after keep() was called on
    // the first object.
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;
    // Files go first, because a folder is removed only once it is empty, and then the folders from
    // the innermost outwards. Errors are dropped: cleaning up must not replace the error that is
    // already being returned.
    ~WrittenFiles() {
        if (kept_) return;
        std::error_code ec;
        for (const fs::path& f : files_) fs::remove(f, ec);
        // Folders only when this import made them and nothing else is in them.
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
            if (fs::is_empty(*it, ec)) fs::remove(*it, ec);
    }
    void file(fs::path p) { files_.push_back(std::move(p)); }
    // Creates `dir` and its missing parents up to `base`, noting the new ones.
    AnvilResult<void> folders(const fs::path& base, const fs::path& dir) {
        std::vector<fs::path> missing;
        std::error_code ec;
        // Climbs from dir until it meets base or an entry that exists. With neither maps/a nor
        // maps/a/region present and maps as base, it collects region and then a.
        for (fs::path p = dir; p != base && !p.empty() && !fs::exists(fs::symlink_status(p, ec));
             p = p.parent_path())
            missing.push_back(p);
        fs::create_directories(dir, ec);
        if (ec) return std::unexpected(AnvilError::io(ec));
        // missing runs from the inside out, so it is added in reverse to keep the outermost folder
        // first, as the destructor expects.
        folders_.insert(folders_.end(), missing.rbegin(), missing.rend());
        return {};
    }
    // To be called as the last step of a successful import; a return before it has the destructor
    // remove the output.
    void keep() { kept_ = true; }

private:
    std::vector<fs::path> files_;
    std::vector<fs::path> folders_;  // outermost first
    bool kept_ = false;
};

// Starts inside out, with the minimum at the largest value and the maximum at the smallest, so the
// first block sets both ends without a special case.
struct Bounds {
    std::int32_t min_x = std::numeric_limits<std::int32_t>::max(),
                 max_x = std::numeric_limits<std::int32_t>::min();
    std::int32_t min_y = std::numeric_limits<std::int32_t>::max(),
                 max_y = std::numeric_limits<std::int32_t>::min();
    std::int32_t min_z = std::numeric_limits<std::int32_t>::max(),
                 max_z = std::numeric_limits<std::int32_t>::min();
    // Testing x is enough, because the three axes are updated together for a block.
    bool found() const { return min_x <= max_x; }
};

// Takes in a square of the given radius around the centre, not a circle, up to and including the
// ceiling. Barriers are left out, as they would stretch the bounds beyond the visible map.
Bounds compute_playfield_bounds(World& w, std::int32_t cx, std::int32_t cz, std::int32_t radius,
                                std::int32_t ceiling) {
    Bounds b;
    w.visit_non_air_blocks([&](const BlockPos& p, std::uint16_t state) {
        if ((state >> 4) == 166) return;
        if (std::abs(std::int64_t{p.x} - cx) > radius || std::abs(std::int64_t{p.z} - cz) > radius)
            return;
        if (p.y > ceiling) return;
        b.min_x = std::min(b.min_x, p.x), b.max_x = std::max(b.max_x, p.x);
        b.min_y = std::min(b.min_y, p.y), b.max_y = std::max(b.max_y, p.y);
        b.min_z = std::min(b.min_z, p.z), b.max_z = std::max(b.max_z, p.z);
    });
    return b;
}

struct Lobby {
    std::int32_t x = 0, z = 0, floor = 0;
    // True if the platform was placed by this import, which means that the world has to be saved.
    bool built = false;
};

// Looks for a large flat layer of id 20 or 95 high above the beds and for a good place to stand on
// it. Without a result the caller builds a platform of its own.
std::optional<Lobby> detect_existing_waiting_lobby(World& w, std::int32_t cx, std::int32_t cz,
                                                   std::int32_t highest_foot) {
    // The scan ends at height 245, so with beds above 227 there is nothing left to search. The
    // test also keeps the later 32-bit addition in range.
    if (std::int64_t{highest_foot} + 18 > 245) return std::nullopt;
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
                           hi = std::numeric_limits<std::int32_t>::max();
    if (std::int64_t{cx} - 24 < lo || std::int64_t{cx} + 24 > hi || std::int64_t{cz} - 24 < lo ||
        std::int64_t{cz} + 24 > hi)
        return std::nullopt;
    // The search starts 18 above the highest bed but not below 85: a bed at 60 gives 85, one at 80
    // gives 98.
    const std::int32_t h0 = std::max(highest_foot + 18, 85);
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> layers;
    for (std::int32_t x = cx - 24; x <= cx + 24; ++x)
        for (std::int32_t z = cz - 24; z <= cz + 24; ++z)
            for (std::int32_t y = h0; y <= 245; ++y) {
                const std::uint16_t id =
                    static_cast<std::uint16_t>(detail::block_at(w, {x, y, z}) >> 4);
                if (id == 20 || id == 95) layers[y].emplace_back(x, z);
            }
    const std::vector<std::pair<std::int32_t, std::int32_t>>* chosen = nullptr;
    std::int32_t chosen_y = 0;
    std::pair<bool, std::int32_t> best_key{false, std::numeric_limits<std::int32_t>::min()};
    for (const auto& [y, cells] : layers) {
        if (cells.size() < 100) continue;
        // Pairs compare the size class first and the height second. A layer of 300 cells at 100
        // beats one of 150 at 120, while between 300 and 250 cells the higher layer wins.
        const std::pair<bool, std::int32_t> key{cells.size() >= 200, y};
        if (!chosen || key > best_key) chosen = &cells, chosen_y = y, best_key = key;
    }
    if (!chosen) return std::nullopt;
    double mx = 0, mz = 0;
    for (const auto& [x, z] : *chosen) mx += x, mz += z;
    // The layer's centre of mass serves as the start, since the lobby need not be centred on the
    // map.
    const std::int32_t colx = round_i32(mx / static_cast<double>(chosen->size()));
    const std::int32_t colz = round_i32(mz / static_cast<double>(chosen->size()));
    std::optional<BlockPos> best;
    int best_score = 0;
    for (int dx = -6; dx <= 6; ++dx)
        for (int dz = -6; dz <= 6; ++dz) {
            const BlockPos p =
                pos(std::int64_t{colx} + dx, std::int64_t{chosen_y} + 1, std::int64_t{colz} + dz);
            if (!is_good_standable(w, p)) continue;
            // An open neighbour is worth 20 and distance costs 3 per squared block. Moving 2
            // blocks along one axis costs 12 and pays off for one more neighbour; moving 3 costs
            // 27 and does not.
            const int score = 20 * count_open_neighbors(w, p) - 3 * (dx * dx + dz * dz);
            if (!best || score > best_score) best = p, best_score = score;
        }
    if (!best) return std::nullopt;
    // floor is the layer itself, one below the cell that was tested for standing.
    return Lobby{best->x, best->z, chosen_y, false};
}

Lobby build_platform(World& w, std::int32_t cx, std::int32_t cz, std::int32_t radius) {
    const Bounds b = compute_playfield_bounds(w, cx, cz, radius, 255);
    // Puts the floor 15 above the highest block near the centre, within 115 to 235. A top of 130
    // gives 145, a top of 90 is raised to 115, and an empty area gets 115.
    const std::int32_t p = b.found() ? std::clamp(b.max_y + 15, 115, 235) : 115;
    constexpr std::uint16_t kLantern = 169 << 4, kQuartz = 155 << 4, kGlass = (95 << 4) | 9;
    // One batch: everything is relit below, so no light pass per block.
    std::vector<BlockChange> changes;
    // 17 by 17 columns of a floor and four layers above it, plus the 16 ring cells and the centre
    // block.
    changes.reserve(17 * 17 * 5 + 17);
    for (int dx = -8; dx <= 8; ++dx)
        for (int dz = -8; dz <= 8; ++dz) {
            const BlockPos col = pos(std::int64_t{cx} + dx, p, std::int64_t{cz} + dz);
            const bool corner = std::abs(dx) == 8 && std::abs(dz) == 8;
            const bool border = std::abs(dx) == 8 || std::abs(dz) == 8;
            changes.push_back(
                {col, static_cast<std::uint16_t>(
                          corner ? kLantern : (emod(dx + dz, 5) == 0 ? kQuartz : kGlass))});
            // Four layers above the floor are walls on the border and cleared to 0 inside; no roof
            // is added.
            for (int k = 1; k <= 4; ++k)
                changes.push_back(
                    {col.offset(0, k, 0),
                     static_cast<std::uint16_t>(border ? (corner ? kLantern : kGlass) : 0)});
        }
    for (int dx = -2; dx <= 2; ++dx)
        for (int dz = -2; dz <= 2; ++dz)
            if (std::max(std::abs(dx), std::abs(dz)) == 2)
                changes.push_back(
                    {pos(std::int64_t{cx} + dx, std::int64_t{p} + 1, std::int64_t{cz} + dz),
                     (171 << 4) | 9});
    changes.push_back({{cx, p, cz}, kQuartz});
    (void)w.set_blocks_batch(changes);
    w.recalculate_all_lighting();
    return {cx, cz, p, true};
}

// One config file to write. A map can give several rows, which share its world folder but differ
// in id, mode and player counts.
struct ArenaRow {
    std::string id, display_name, mode, world_name, header;
    // team is the number of players per team, so max divided by team gives the number of teams: 16
    // / 2 is 8 in doubles, 8 / 4 is 2 in 4v4.
    std::uint64_t min = 0, max = 0, team = 0;
};

// The category decides the ordinary rows, with those other than 0 and 1 treated as 4v4. The row id
// also becomes the config file name, so ids must stay unique across maps.
std::vector<ArenaRow> arena_rows(const ImportMapSpec& s) {
    const std::string slug(s.slug);
    std::vector<ArenaRow> rows;
    const std::string header(kHeader);
    switch (s.category) {
        case 0:
            rows.push_back({slug, s.bilingual_name(), "solo", "arena_" + slug, header, 2, 8, 1});
            rows.push_back({slug + "_doubles",
                            fmt::format("{} · 双人 ({} Doubles)", s.chinese_name, s.english_name),
                            "doubles", "arena_" + slug + "_doubles", header, 4, 16, 2});
            break;
        case 1:
            rows.push_back({slug + "_trios",
                            fmt::format("{} · 三人 ({} Trios)", s.chinese_name, s.english_name),
                            "trios", "arena_" + slug + "_trios", header, 6, 12, 3});
            rows.push_back(
                {slug + "_quads", s.bilingual_name(), "quads", "arena_" + slug, header, 4, 16, 4});
            break;
        default:
            rows.push_back({slug + "_4v4",
                            fmt::format("{} · 4v4 ({} 4v4)", s.chinese_name, s.english_name), "4v4",
                            "arena_" + slug, header, 2, 8, 4});
            break;
    }
    // These rows come on top of the ordinary ones and reuse the same map under another mode.
    if (s.slug == "speedway")
        rows.push_back({"rush_speedway", "极速赛道 (Rush Speedway)", "rush", "arena_rush_speedway",
                        "# 特殊玩法竞技场配置：极速赛道 (复用已验证 Speedway 地图坐标)", 2, 8, 1});
    if (s.slug == "lighthouse")
        rows.push_back(
            {"rush_lighthouse", "极速灯塔 (Rush Lighthouse)", "rush", "arena_rush_lighthouse",
             "# 特殊玩法竞技场配置：极速灯塔 (复用已验证 Lighthouse 地图坐标)", 2, 8, 1});
    return rows;
}

// Written beside the target and renamed over it, so a reader never sees half a
// file; the temporary file is always a new one, never a link left there.
AnvilResult<void> write_file_atomically(const fs::path& target, std::string_view text) {
    auto written = common::state_file::write_state_file(target, text);
    if (!written)
        return std::unexpected(AnvilError::io(
            fmt::format("cannot write {}: {}", debug_quoted(target), written.error().to_string())));
    return {};
}

}  // namespace

// Collects the marker blocks in a single pass over the world. Sorting the lists by position
// afterwards makes later choices independent of the order in which chunks are visited.
WorldScan scan_world_geometry(World& world) {
    WorldScan scan;
    std::vector<std::pair<BlockPos, std::uint8_t>> raw;
    world.visit_non_air_blocks([&](const BlockPos& p, std::uint16_t state) {
        // Limits the scan to 300 blocks from the world origin on both axes; the centre of the map
        // is not known yet.
        if (std::abs(std::int64_t{p.x}) > 300 || std::abs(std::int64_t{p.z}) > 300) return;
        switch (state >> 4) {
            case 26:
                // Bit 8 marks the other half of a bed, so a bed enters the list once. State 418 is
                // id 26 with metadata 2 and is kept; 426 has metadata 10 and is dropped.
                if ((state & 8) == 0) raw.emplace_back(p, static_cast<std::uint8_t>(state & 7));
                break;
            case 54:
                scan.chests.push_back(p);
                break;
            case 130:
                scan.ender_chests.push_back(p);
                break;
            case 166:
                scan.barriers.push_back(p);
                break;
            case 57:
                scan.diamond_blocks.push_back(p);
                break;
            case 133:
                scan.emerald_blocks.push_back(p);
                break;
            default:
                break;
        }
    });
    for (auto* list : {&scan.chests, &scan.ender_chests, &scan.barriers, &scan.diamond_blocks,
                       &scan.emerald_blocks})
        std::stable_sort(list->begin(), list->end(), yxz_less);
    std::stable_sort(raw.begin(), raw.end(),
                     [](const auto& a, const auto& b) { return yxz_less(a.first, b.first); });
    std::vector<RawBed> beds;
    for (const auto& [p, meta] : raw) beds.push_back({p, meta});
    // The halves are matched against the world here, after the sort, so the beds come from an
    // ordered list.
    scan.beds = pair_beds(world, beds);
    return scan;
}

AnvilResult<ImportedMapReport> import_single_map(const ImportMapSpec& map_row,
                                                 const fs::path& map_dir, const fs::path& maps_out,
                                                 const fs::path& config_out) {
    const fs::path src_region = map_dir / "region";
    const fs::path out_map = maps_out / std::string(map_row.slug);
    const fs::path out_region = out_map / "region";
    std::error_code ec;
    if (!fs::is_directory(src_region, ec))
        return std::unexpected(
            corrupt(fmt::format("missing source region directory: {}", debug_quoted(src_region))));
    // Links are refused before the folder is cleared, since clearing through one would delete
    // files elsewhere.
    for (const fs::path& p : {out_map, out_region})
        if (auto r = refuse_link(p); !r) return std::unexpected(std::move(r.error()));
    if (fs::exists(fs::symlink_status(out_region, ec))) {
        std::error_code e1, e2;
        // canonical resolves links and relative parts, so two spellings of one folder compare
        // equal. Without this test, clearing the output would delete the source.
        const auto a = fs::canonical(src_region, e1), b = fs::canonical(out_region, e2);
        if (!e1 && !e2 && a == b)
            return std::unexpected(
                corrupt("source and destination region directories must be distinct"));
    }
    auto chosen = choose_regions(src_region);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    // The source is checked before the output is cleared, so a download without usable regions
    // leaves an earlier import in place.
    if (chosen->empty())
        return std::unexpected(corrupt(
            fmt::format("no valid .mca region files found in {}", debug_quoted(src_region))));
    if (auto cleared = original_maps::clear_region_dir(out_map); !cleared)
        return std::unexpected(std::move(cleared.error()));
    // Declared before the world, so the world has let go of its files when a
    // failed import removes them.
    WrittenFiles written;
    if (auto made = written.folders(maps_out, out_region); !made)
        return std::unexpected(std::move(made.error()));
    for (const RegionFile& f : *chosen) {
        const fs::path target = out_region / f.name;
        // Noted before the copy starts, so that a file left half written by a failed copy is
        // removed as well.
        written.file(target);
        if (auto copied = common::platform::copy_file_no_follow(f.path, target); !copied)
            return std::unexpected(AnvilError::io(copied.error().message()));
    }

    // The world is opened on the copy, so the blocks placed further down do not touch the
    // download.
    World world(fmt::format("arena_{}", map_row.slug), std::make_shared<EmptyGenerator>(),
                AnvilStorage(out_map), types::Difficulty::Normal, types::Dimension::Overworld);
    // Loading comes before the scan, which has no way to report an error; a chunk that cannot be
    // read fails the import here.
    if (auto r = world.prewarm_existing_chunks(); !r) return std::unexpected(std::move(r.error()));
    WorldScan scan = scan_world_geometry(world);

    const std::size_t teams = team_count_of(map_row.category);
    const std::vector<DetectedBed> beds = select_team_beds(scan.beds, teams);
    // The centre, the teams and the generators build on the beds, so too few of them end the
    // import.
    if (beds.size() < teams)
        return std::unexpected(corrupt(fmt::format("map {} only detected {} beds (expected {})",
                                                   map_row.english_name, beds.size(), teams)));
    double sx = 0, sz = 0, sy = 0;
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max(),
                 highest = std::numeric_limits<std::int32_t>::min();
    for (const auto& b : beds) {
        sx += b.foot.x, sz += b.foot.z, sy += b.foot.y;
        lowest = std::min(lowest, b.foot.y), highest = std::max(highest, b.foot.y);
    }
    const auto n = static_cast<double>(beds.size());
    // The mean of the bed feet is taken as the centre of the map. Its height is the reference
    // height for the generators and the spectator spawn.
    const std::int32_t cx = round_i32(sx / n), cz = round_i32(sz / n), mean_y = round_i32(sy / n);
    double max_dist = 40, sum_dist = 0;
    for (const auto& b : beds) {
        const double d = std::hypot(static_cast<double>(std::int64_t{b.foot.x} - cx),
                                    static_cast<double>(std::int64_t{b.foot.z} - cz));
        max_dist = std::fmax(max_dist, d);
        sum_dist += d;
    }
    // At least 140, and more once a bed lies over 65 blocks out: one at 90 gives 165.
    const double play_radius = std::fmax(75 + max_dist, 140);
    const double mean_dist = sum_dist / n;
    const std::int32_t radius = original_maps::ceil_i32(play_radius);

    Lobby lobby;
    // An existing lobby is preferred, and the platform is built only without one. This has to come
    // before the bounds, which need the floor height.
    if (auto found = detect_existing_waiting_lobby(world, cx, cz, highest))
        lobby = *found;
    else
        lobby = build_platform(world, cx, cz, radius);

    // Stopping two below the lobby floor keeps the lobby from raising or widening the play area.
    const Bounds play = compute_playfield_bounds(world, cx, cz, radius, lobby.floor - 2);
    // Used when no block lies in the area; otherwise the bounds get a margin of 20 blocks on each
    // side.
    std::int32_t bx0 = -120, bx1 = 120, bz0 = -120, bz1 = 120, low = 40;
    if (play.found()) {
        bx0 = clamp_i64(std::int64_t{play.min_x} - 20),
        bx1 = clamp_i64(std::int64_t{play.max_x} + 20);
        bz0 = clamp_i64(std::int64_t{play.min_z} - 20),
        bz1 = clamp_i64(std::int64_t{play.max_z} + 20);
        low = play.min_y;
    }

    const auto colors = assign_team_colors(world, beds, teams);
    // Can change the world, for instance by clearing marker cells, which is why its flag is part
    // of the save decision below.
    TeamAnalysis analysis = analyze_all_teams(world, beds, colors, scan.chests, scan.ender_chests,
                                              scan.barriers, cx, cz);
    // Uses a circle around the centre, unlike the square of the bounds, and drops blocks from
    // three below the lobby floor upwards.
    auto in_playfield = [&](std::span<const BlockPos> list) {
        std::vector<BlockPos> out;
        for (const BlockPos& p : list)
            if (std::hypot(static_cast<double>(std::int64_t{p.x} - cx),
                           static_cast<double>(std::int64_t{p.z} - cz)) <= play_radius &&
                std::int64_t{p.y} < std::int64_t{lobby.floor} - 3)
                out.push_back(p);
        return out;
    };
    const auto diamond_blocks = in_playfield(scan.diamond_blocks);
    const auto emerald_blocks = in_playfield(scan.emerald_blocks);
    // Diamonds are resolved before emeralds, so the emerald search sees a world that already holds
    // newly placed diamond blocks.
    const GeneratorResult diamonds = resolve_diamond_generators(
        world, diamond_blocks, beds, cx, cz, mean_y, mean_dist, lobby.floor, map_row.category);
    const GeneratorResult emeralds = resolve_emerald_generators(
        world, emerald_blocks, beds, cx, cz, mean_y, lobby.floor, map_row.category, map_row.slug);
    // Saved before the statistics below, because those are read from the output folder and would
    // otherwise miss the changes.
    if (lobby.built || analysis.world_modified || diamonds.blocks_written ||
        emeralds.blocks_written)
        if (auto r = world.save_all_dirty(); !r) return std::unexpected(std::move(r.error()));
    auto stats = map_builder::inspect_world_stats(out_map);
    if (!stats) return std::unexpected(std::move(stats.error()));

    // The lowest height that players depend on, over spawns, beds and generator points. The lowest
    // bed stands in when there are none.
    std::optional<std::int64_t> key;
    auto lower = [&](std::int64_t v) { key = key ? std::min(*key, v) : v; };
    for (const auto& t : analysis.teams) {
        lower(original_maps::saturate_i32(t.spawn.y));
        lower(t.bed_foot.y);
    }
    for (const auto* list : {&diamonds.points, &emeralds.points})
        for (const Point& p : *list) lower(original_maps::saturate_i32(p.y));
    const std::int64_t k = key.value_or(lowest);
    // Lies 24 below the lowest key height or 5 below the lowest block, whichever is deeper, but
    // not under 5. With a key of 65 and a lowest block at 30 that is min(41, 25) = 25.
    const std::int64_t void_y =
        std::max<std::int64_t>(5, std::min<std::int64_t>(k - 24, std::int64_t{low} - 5));
    ArenaGeometry g;
    g.void_y = static_cast<double>(void_y);
    // The lower bound is 16 under the lowest block, not below 0 and not above void_y, so the void
    // height stays inside the bounds. A lowest block at 30 gives 14.
    g.bounds_min = {bx0,
                    clamp_i64(std::min<std::int64_t>(
                        std::max<std::int64_t>(std::int64_t{low} - 16, 0), void_y)),
                    bz0};
    g.bounds_max = {bx1, clamp_i64(std::min<std::int64_t>(std::int64_t{lobby.floor} - 3, 255)),
                    bz1};
    g.waiting_lobby = {lobby.x + 0.5, static_cast<double>(lobby.floor) + 1, lobby.z + 0.5};
    // The higher of 18 above the beds and 6 below the lobby floor: beds at 65 and a floor at 115
    // give max(83, 109) = 109.
    g.spectator_spawn = {cx + 0.5, std::fmax(mean_y + 18.0, lobby.floor - 6.0), cz + 0.5};

    ImportedMapReport report;
    report.slug = map_row.slug;
    report.english_name = map_row.english_name;
    report.chinese_name = map_row.chinese_name;
    report.source_subdir = map_row.source_subdir;
    const std::string world_dir = fmt::format("maps/arenas/{}", map_row.slug);
    // The rows share the geometry, teams and generator points; they differ in names, mode and
    // player counts.
    for (const ArenaRow& row : arena_rows(map_row)) {
        const std::string text = render_arena_toml(
            row.header, row.id, row.display_name, row.mode, row.min, row.max, row.team,
            row.world_name, world_dir, g, analysis.teams, diamonds.points, emeralds.points);
        const std::string file = row.id + ".toml";
        if (auto r = write_file_atomically(config_out / file, text); !r)
            return std::unexpected(std::move(r.error()));
        // Noted after the write, unlike the copied regions: if the write fails, a config of that
        // name from an earlier import is not deleted.
        written.file(config_out / file);
        report.generated_configs.push_back(file);
    }
    report.chunk_count = stats->chunk_count;
    report.block_kinds = stats->block_kinds.size();
    report.team_count = analysis.teams.size();
    report.category = map_row.category;
    // Nothing after this can return an error, so the output is complete when the clean-up is
    // switched off.
    written.keep();
    return report;
}

}  // namespace orvane::world::map_importer
