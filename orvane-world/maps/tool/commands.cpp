// The commands of orvane-maps. Everything is written below the output
// folders; arena files are written to a temporary file and renamed.
#include "commands.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "orvane/common/state_file.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/map_importer.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/world.hpp"

namespace orvane::maps_tool {
namespace {

namespace fs = std::filesystem;
using namespace orvane::world;

// The temporary file is always a new one, never a link left beside the target.
bool write_atomically(const fs::path& target, std::string_view text, std::string& error) {
    // The error text is set only on failure, so a caller that stops at the first failure still
    // holds its message.
    auto written = common::state_file::write_state_file(target, text);
    if (!written) {
        error = fmt::format("cannot write {}: {}", target.string(), written.error().to_string());
        return false;
    }
    return true;
}

// Flushes the canvas into a fresh world stored at world_dir.
AnvilResult<std::size_t> write_world(const original_maps::BuiltArenaWorld& w,
                                     const fs::path& world_dir) {
    // Clearing comes before saving, so that chunks of an earlier build which the new canvas does
    // not touch cannot stay in the world.
    if (auto r = original_maps::clear_region_dir(world_dir); !r)
        return std::unexpected(std::move(r.error()));
    std::error_code ec;
    fs::create_directories(world_dir / "region", ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    // The generator must add no blocks of its own, since the stored blocks are expected to equal
    // the canvas exactly.
    World world(fmt::format("arena_{}", w.slug), std::make_shared<EmptyGenerator>(),
                AnvilStorage(world_dir), types::Difficulty::Normal, types::Dimension::Overworld);
    w.canvas.flush_to_world(world);
    // The count returned here is what run_build prints as "chunks".
    return world.save_all_dirty();
}

}  // namespace

// Takes each slug through build, validation, world files and arena files. A failure at any of
// these steps prints one error line, is counted, and moves on to the next slug, so one bad map
// does not stop the others but still makes the exit code 1.
int run_build(const BuildOptions& options, std::FILE* out, std::FILE* err) {
    std::vector<std::string> slugs =
        options.all ? map_builder::original_arena_slugs() : options.slugs;
    std::error_code ec;
    fs::create_directories(options.maps_out, ec);
    fs::create_directories(options.config_out, ec);
    if (ec) {
        fmt::print(err, "cannot create {}: {}\n", options.config_out.string(), ec.message());
        return 1;
    }
    int failures = 0;
    std::vector<original_maps::BuiltArenaWorld> built;
    for (const std::string& slug : slugs) {
        const auto started = std::chrono::steady_clock::now();
        const auto* map_row = original_maps::find_original_world_row(slug);
        auto world = original_maps::build_raw_world_data(slug);
        // Two lookups can fail here. If the build failed, its own message is printed; if only the
        // table row is absent, the slug is reported as unknown. Both results are dereferenced
        // below.
        if (!world || !map_row) {
            fmt::print(out, "{}: error: {}\n", slug,
                       world ? "unknown slug" : world.error().message());
            ++failures;
            continue;
        }
        // Validation has to come before write_world, which clears the region folder: a map that
        // fails here leaves its previously written world in place.
        auto report = original_maps::validate_built_world(*world, {options.lighting});
        if (!report) {
            fmt::print(out, "{}: error: {}\n", slug, report.error().message());
            ++failures;
            continue;
        }
        // The arena files follow the world, so a world that could not be saved gets no new arena
        // files.
        auto written = write_world(*world, options.maps_out / std::string(world->slug));
        if (!written) {
            fmt::print(out, "{}: error: {}\n", slug, written.error().message());
            ++failures;
            continue;
        }
        std::string error;
        bool ok = true;
        // One map can have several arena files. After the first failed write the && skips the
        // remaining ones, which also keeps the first error text; files already written stay.
        for (const auto& header : original_maps::arena_headers_for(*map_row))
            ok = ok && write_atomically(options.config_out / (header.id + ".toml"),
                                        original_maps::render_arena_toml(*map_row, header, *world),
                                        error);
        if (!ok) {
            fmt::print(out, "{}: error: {}\n", slug, error);
            ++failures;
            continue;
        }
        const auto& b = report->bridges;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        // WrittenMap checks the start of this line up to the team count, so the order and wording
        // of those fields must change together with the test.
        fmt::print(out,
                   "{}: blocks {} sha256 {} teams {} min_light {} base_arch {} chunks {} "
                   "bridges team-mid {:.2f}..{:.2f} team-dia {:.2f}..{:.2f} dia-mid {:.2f}..{:.2f} "
                   "neighbour {:.2f}..{:.2f} ({:.0f} ms)\n",
                   slug, original_maps::arena_block_count(*world),
                   original_maps::arena_digest(*world), world->teams.size(), report->min_light,
                   report->base_arch_blocks, *written, b.team_mid_min, b.team_mid_max,
                   b.team_dia_min, b.team_dia_max, b.dia_mid_min, b.dia_mid_max, b.neighbor_min,
                   b.neighbor_max, ms);
        // Shows each map as soon as it is finished, even when the output is a pipe or a file.
        std::fflush(out);
        // The move must stay after the last use of the world in this pass. Worlds are kept only
        // for the comparison below; otherwise each is freed before the next is built.
        if (options.all) built.push_back(std::move(*world));
    }
    // The comparison covers the complete set, so it is skipped for chosen slugs and when any map
    // failed.
    if (options.all && failures == 0) {
        std::string summary;
        auto diverse = original_maps::validate_cross_world_diversity(built, &summary);
        // The summary is printed whether or not the check passes, and goes to err to keep the
        // per-map lines on out apart.
        fmt::print(err, "{}", summary);
        if (!diverse) {
            fmt::print(out, "diversity: error: {}\n", diverse.error().message());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// Checks the input folder in two stages before importing, then reports one line per map. Problems
// that concern the whole run return 1 at once; a failed map is only counted, and the rest are
// still reported.
int run_import(const ImportOptions& options, std::FILE* out, std::FILE* err) {
    // One line for a wrong downloads folder, not one per map of the table.
    std::error_code ec;
    // The status is read once, and the two questions below are answered from that saved value
    // without throwing.
    const auto downloads = fs::status(options.downloads, ec);
    if (!fs::is_directory(downloads)) {
        fmt::print(err, "import: the downloads folder {:?} {}\n", options.downloads.string(),
                   fs::exists(downloads) ? "is not a folder (unpack the downloaded maps first)"
                                         : "does not exist");
        return 1;
    }
    const auto maps = map_importer::import_maps();
    // One map with a region folder is enough to go on; maps that were not downloaded are left to
    // the importer. The error code overload makes an unreadable folder count as absent instead of
    // throwing.
    const bool any_map = std::any_of(maps.begin(), maps.end(), [&](const auto& row) {
        return fs::is_directory(options.downloads / std::string(row.source_subdir) / "region", ec);
    });
    if (!any_map) {
        fmt::print(
            err, "import: no downloaded map below {:?} (a map's region files lie in {:?})\n",
            options.downloads.string(),
            (options.downloads / std::string(maps.front().source_subdir) / "region").string());
        return 1;
    }
    auto each =
        map_importer::import_all_maps_each(options.downloads, options.maps_out, options.config_out);
    if (!each) {
        fmt::print(err, "import: {}\n", each.error().message());
        return 1;
    }
    int failures = 0;
    std::vector<map_importer::ImportedMapReport> reports;
    for (std::size_t i = 0; i < each->size(); ++i) {
        // Results are matched to the table by index, so the importer must return them in table
        // order. A failed entry has no report, which is why its slug comes from the table.
        const auto& r = (*each)[i];
        if (!r) {
            fmt::print(out, "{}: error: {}\n", maps[i].slug, r.error().message());
            ++failures;
            continue;
        }
        fmt::print(out, "{}: teams {} chunks {} block kinds {} files {}\n", r->slug, r->team_count,
                   r->chunk_count, r->block_kinds, fmt::join(r->generated_configs, ", "));
        reports.push_back(*r);
    }
    // The list covers only the maps that were imported, and it is written even if others failed.
    if (!options.sources.empty()) {
        std::string error;
        if (!write_atomically(options.sources, map_importer::render_sources_markdown(reports),
                              error)) {
            fmt::print(err, "import: {}\n", error);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// Clears the old region files, builds the lobby in memory, saves it and prints its statistics. The
// first step that fails ends the command with 1, and since clearing comes first, a later failure
// does not bring the old lobby back.
int run_lobby(const LobbyOptions& options, std::FILE* out, std::FILE* err) {
    const fs::path dir = options.maps_dir / "dz_lobby";
    if (auto r = original_maps::clear_region_dir(dir); !r) {
        fmt::print(err, "lobby: {}\n", r.error().message());
        return 1;
    }
    auto world = map_builder::build_dz_lobby_in_memory();
    auto saved = map_builder::save_world_to(*world, dir);
    if (!saved) {
        fmt::print(err, "lobby: {}\n", saved.error().message());
        return 1;
    }
    // The figures are taken from the saved folder rather than the world in memory, so a lobby that
    // cannot be read back also fails the command.
    auto stats = map_builder::inspect_world_stats(dir);
    if (!stats) {
        fmt::print(err, "lobby: {}\n", stats.error().message());
        return 1;
    }
    fmt::print(out, "dz_lobby: chunks {} block kinds {}\n", stats->chunk_count,
               stats->block_kinds.size());
    return 0;
}

}  // namespace orvane::maps_tool
