// The map import tool: turns downloaded DizEraz maps (1.8.9 region layout)
// into arena worlds and arena files. Offline code; the server never calls it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/types/position.hpp"
#include "orvane/world/anvil.hpp"

namespace orvane::world {
class World;
}

namespace orvane::world::map_importer {

using types::BlockPos;

// ---- the map table ----

struct ImportMapSpec {
    std::string_view source_subdir;
    std::string_view slug;
    std::string_view english_name;
    std::string_view chinese_name;
    std::uint8_t category = 0;

    // "{chinese} ({english})"
    std::string bilingual_name() const;
};
std::span<const ImportMapSpec> import_maps();
// 8, 4 or 2 teams by category.
std::size_t team_count_of(std::uint8_t category);

struct ImportedMapReport {
    std::string slug;
    std::string english_name;
    std::string chinese_name;
    std::string source_subdir;
    std::vector<std::string> generated_configs;
    std::uint64_t chunk_count = 0;
    std::uint64_t block_kinds = 0;
    std::uint64_t team_count = 0;
    std::uint8_t category = 0;
};

AnvilResult<std::filesystem::path> resolve_maps_path(const std::filesystem::path& base,
                                                     std::string_view relative);

// ---- block tests ----
// Every read of the tool sees the world's loaded chunks only: the import loads
// all stored chunks first, so a chunk that is not loaded reads as air.

bool is_non_floor(std::uint16_t id);
bool is_poor_floor(std::uint16_t id);
bool is_passable(std::uint16_t id);
bool is_stair(std::uint16_t id);
bool is_slab(std::uint16_t id);
bool is_counter(std::uint16_t id);
bool is_open_front(std::uint16_t id);
bool is_forge_floor(std::uint16_t id);

bool is_standable_pos(World& world, const BlockPos& pos);
bool is_good_standable(World& world, const BlockPos& pos);
int count_open_neighbors(World& world, const BlockPos& pos);
std::optional<BlockPos> nearest_good_standable(World& world, double x, std::int32_t y, double z,
                                               std::int32_t radius);
int walkable_surround_score(World& world, const BlockPos& pos);

// ---- beds and colours ----

struct DetectedBed {
    BlockPos foot;
    BlockPos head;
    friend bool operator==(const DetectedBed&, const DetectedBed&) = default;
};
struct RawBed {
    BlockPos foot;
    std::uint8_t meta = 0;  // & 7
};
std::vector<DetectedBed> pair_beds(World& world, std::span<const RawBed> raw);
std::vector<DetectedBed> select_team_beds(std::span<const DetectedBed> beds, std::size_t teams);
double median_f64(std::vector<double> values);
std::vector<std::string> assign_team_colors(World& world, std::span<const DetectedBed> beds,
                                            std::size_t teams);
inline constexpr std::string_view kTeamColors[] = {"red",  "blue",  "green", "yellow",
                                                   "aqua", "white", "pink",  "gray"};

// ---- team analysis ----

struct Point {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct AnalyzedTeam {
    std::string color;
    Point spawn;
    float spawn_yaw = 0;
    Point forge;
    Point shop_npc;
    float shop_npc_yaw = 0;
    Point upgrade_npc;
    float upgrade_npc_yaw = 0;
    BlockPos bed_foot;
    BlockPos bed_head;
};

struct IslandFrame {
    double origin_x = 0, origin_z = 0;
    double fx = 0, fz = 1;   // forward, from the bed into the island
    double sx = -1, sz = 0;  // side: forward turned a quarter
    std::int32_t base_y = 0;
    bool has_anchor = false;
    double anchor_distance = 0;

    double fwd(const BlockPos& p) const;
    double lat(const BlockPos& p) const;
    double fwd_point(double x, double z) const;
    double lat_point(double x, double z) const;
};

struct TeamAnalysis {
    std::vector<AnalyzedTeam> teams;
    bool world_modified = false;
};
TeamAnalysis analyze_all_teams(World& world, std::span<const DetectedBed> beds,
                               std::span<const std::string> colors,
                               std::span<const BlockPos> chests,
                               std::span<const BlockPos> ender_chests,
                               std::span<const BlockPos> barriers, std::int32_t centre_x,
                               std::int32_t centre_z);

// Axis snapping of a direction.
std::pair<double, double> snap_direction(double vx, double vz);

struct NpcSpots {
    Point shop;
    Point upgrade;
    bool shop_from_markers = false;
    bool upgrade_from_markers = false;
};
NpcSpots find_npc_positions(World& world, const IslandFrame& frame, const DetectedBed& bed,
                            const BlockPos& forge, std::span<const BlockPos> barriers,
                            bool& world_modified);

// ---- generators ----

std::vector<std::vector<BlockPos>> cluster_xz(std::span<const BlockPos> points, std::int32_t d);
std::optional<BlockPos> pick_pedestal_for_cluster(World& world, std::span<const BlockPos> cluster,
                                                  std::uint16_t block_id, std::int32_t ref_y,
                                                  std::int32_t ceiling);
std::vector<std::vector<BlockPos>> select_symmetrical_clusters(
    std::span<const std::vector<BlockPos>> clusters, std::int32_t cx, std::int32_t cz,
    std::size_t k);
struct EmeraldCandidate {
    BlockPos pos;
    std::int32_t score = 0;
};
std::vector<BlockPos> select_symmetrical_emerald_points(
    std::span<const EmeraldCandidate> candidates, std::int32_t cx, std::int32_t cz,
    std::int32_t ref_y, std::size_t k);

struct GeneratorResult {
    std::vector<Point> points;
    bool blocks_written = false;
};
GeneratorResult resolve_diamond_generators(World& world, std::span<const BlockPos> diamond_blocks,
                                           std::span<const DetectedBed> beds, std::int32_t cx,
                                           std::int32_t cz, std::int32_t ref_y,
                                           double mean_bed_distance, std::int32_t ceiling,
                                           std::uint8_t category);
GeneratorResult resolve_emerald_generators(World& world, std::span<const BlockPos> emerald_blocks,
                                           std::span<const DetectedBed> beds, std::int32_t cx,
                                           std::int32_t cz, std::int32_t ref_y,
                                           std::int32_t ceiling, std::uint8_t category,
                                           std::string_view slug);

// ---- texts ----

std::string escape_toml_string(std::string_view text);
struct ArenaGeometry {
    double void_y = 0;
    Point waiting_lobby;
    Point spectator_spawn;
    BlockPos bounds_min;
    BlockPos bounds_max;
};
std::string render_arena_toml(std::string_view header, std::string_view id,
                              std::string_view display_name, std::string_view mode,
                              std::uint64_t min_players, std::uint64_t max_players,
                              std::uint64_t team_size, std::string_view world_name,
                              std::string_view world_dir, const ArenaGeometry& geometry,
                              std::span<const AnalyzedTeam> teams,
                              std::span<const Point> diamond_generators,
                              std::span<const Point> emerald_generators);
std::string render_sources_markdown(std::span<const ImportedMapReport> reports);

// ---- the pipeline and the driver ----

struct WorldScan {
    std::vector<DetectedBed> beds;
    std::vector<BlockPos> chests;
    std::vector<BlockPos> ender_chests;
    std::vector<BlockPos> barriers;
    std::vector<BlockPos> diamond_blocks;
    std::vector<BlockPos> emerald_blocks;
};
WorldScan scan_world_geometry(World& world);

AnvilResult<ImportedMapReport> import_single_map(const ImportMapSpec& map_row,
                                                 const std::filesystem::path& map_dir,
                                                 const std::filesystem::path& maps_out,
                                                 const std::filesystem::path& config_out);

using SingleImport = std::function<AnvilResult<ImportedMapReport>(
    const ImportMapSpec&, const std::filesystem::path& map_dir, const std::filesystem::path&,
    const std::filesystem::path&)>;
struct DriverOptions {
    std::span<const ImportMapSpec> maps;            // the table when empty
    SingleImport import_one;                        // import_single_map when empty
    std::optional<unsigned> available_parallelism;  // the machine's when absent; 0 = unreadable
};
// Worker count from the available parallelism: at most 8, 4 when unknown.
unsigned worker_count(std::optional<unsigned> parallelism);
// One result per row, in table order; every row is tried.
AnvilResult<std::vector<AnvilResult<ImportedMapReport>>> import_all_maps_each(
    const std::filesystem::path& src_root, const std::filesystem::path& maps_out,
    const std::filesystem::path& config_out, const DriverOptions& options = {});
// Every report in table order, or the error of the first failed row.
AnvilResult<std::vector<ImportedMapReport>> import_all_maps(const std::filesystem::path& src_root,
                                                            const std::filesystem::path& maps_out,
                                                            const std::filesystem::path& config_out,
                                                            const DriverOptions& options = {});

}  // namespace orvane::world::map_importer
