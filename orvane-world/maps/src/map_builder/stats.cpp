// The slug list, emptying a region folder, saving a world into a folder and
// the statistics of a world folder.
#include "orvane/world/map_builder.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::map_builder {

// Reads and writes worlds as region folders through AnvilStorage, and lists the arena slugs in the
// order of original_world_rows. Failures come back as AnvilResult errors: inspect_world_stats and
// save_world_to stop at the first chunk that fails and return no partial result.
std::vector<std::string> original_arena_slugs() {
    std::vector<std::string> out;
    for (const auto& s : original_maps::original_world_rows()) out.emplace_back(s.slug);
    return out;
}

AnvilResult<void> clear_region_dir(const std::filesystem::path& dir) {
    return original_maps::clear_region_dir(dir);
}

AnvilResult<WorldStats> inspect_world_stats(const std::filesystem::path& world_dir) {
    const AnvilStorage storage(world_dir);
    auto positions = storage.list_existing_chunks();
    if (!positions) return std::unexpected(std::move(positions.error()));
    WorldStats stats;
    stats.chunk_count = positions->size();
    for (const auto& cp : *positions) {
        auto chunk = storage.load_chunk(cp.x, cp.z);
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        // A listed chunk that turns out to hold no data is skipped here but still counts in
        // chunk_count.
        if (!*chunk) continue;
        for (const auto& section : (*chunk)->sections) {
            if (!section) continue;
            // States below 16 have id 0 and are left out; the shift drops the metadata, so 2480
            // and 2482 both count as kind 155.
            for (const std::uint16_t s : section->states)
                if (s >= 16) stats.block_kinds.insert(static_cast<std::uint16_t>(s >> 4));
        }
    }
    return stats;
}

AnvilResult<std::size_t> save_world_to(World& world, const std::filesystem::path& world_dir) {
    const AnvilStorage storage(world_dir);
    std::error_code ec;
    std::filesystem::create_directories(storage.region_dir(), ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    std::size_t written = 0;
    // If a chunk fails, nothing here removes those already saved, and their count is not returned.
    for (const auto& cp : world.loaded_chunk_positions()) {
        auto cell = world.get_or_load_chunk(cp.x, cp.z);
        if (!cell) return std::unexpected(std::move(cell.error()));
        // Held during the save so that a writer taking the same lock can't change the chunk
        // halfway through.
        common::ReaderLock lock((*cell)->lock);
        if (auto r = storage.save_chunk((*cell)->chunk); !r)
            return std::unexpected(std::move(r.error()));
        ++written;
    }
    return written;
}

}  // namespace orvane::world::map_builder
