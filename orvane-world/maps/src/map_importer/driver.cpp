// The import of every row of the map table, several maps at a time.
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/world/map_importer.hpp"

namespace orvane::world::map_importer {
namespace {

// Runs the map imports on a small pool of threads and gathers one result per map row, in table
// order. import_all_maps_each creates the output folders, then its workers take row indices from a
// shared stack and store results in a slot vector of the same length, with one mutex for the stack
// and another for the slots. import_all_maps wraps it for callers that want plain reports or a
// single error.
constexpr common::log::Logger kLog{"orvane_world::map_importer"};

}  // namespace

// A missing or zero count gives 4 workers, which also covers hardware_concurrency returning 0 when
// it cannot tell. Larger counts are capped, so 16 becomes 8 while 3 stays 3.
unsigned worker_count(std::optional<unsigned> parallelism) {
    if (!parallelism || *parallelism == 0) return 4;
    return std::min(*parallelism, 8u);
}

// The outer error stands for the output folders alone. A failed map is logged and kept as an error
// in its own entry, so the other maps still run.
AnvilResult<std::vector<AnvilResult<ImportedMapReport>>> import_all_maps_each(
    const std::filesystem::path& src_root, const std::filesystem::path& maps_out,
    const std::filesystem::path& config_out, const DriverOptions& options) {
    std::error_code ec;
    std::filesystem::create_directories(maps_out, ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    std::filesystem::create_directories(config_out, ec);
    if (ec) return std::unexpected(AnvilError::io(ec));

    // An empty list selects the built-in table; it does not mean that there is nothing to do.
    const std::span<const ImportMapSpec> maps = options.maps.empty() ? import_maps() : options.maps;
    const SingleImport import_one =
        options.import_one ? options.import_one : SingleImport(import_single_map);
    std::vector<std::size_t> jobs;
    // Indices are pushed from last to first because workers pop from the back, so row 0 is started
    // first.
    for (std::size_t i = maps.size(); i-- > 0;) jobs.push_back(i);
    std::vector<std::optional<AnvilResult<ImportedMapReport>>> slots(maps.size());
    std::mutex job_lock, slot_lock;
    const unsigned parallelism = options.available_parallelism
                                     ? *options.available_parallelism
                                     : std::thread::hardware_concurrency();
    const unsigned workers = worker_count(parallelism);

    auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                // Held just long enough to take an index; the import itself runs without a lock.
                std::lock_guard lock(job_lock);
                if (jobs.empty()) return;
                index = jobs.back();
                jobs.pop_back();
            }
            const ImportMapSpec& map_row = maps[index];
            const std::filesystem::path map_dir = src_root / std::string(map_row.source_subdir);
            AnvilResult<ImportedMapReport> result =
                std::filesystem::is_directory(map_dir / "region")
                    ? import_one(map_row, map_dir, maps_out, config_out)
                    : std::unexpected(
                          AnvilError::corrupt(fmt::format("missing region directory for {}: {:?}",
                                                          map_row.english_name, map_dir.string())));
            if (!result) {
                const std::string message = result.error().message();
                kLog.warn("map import failed",
                          {{"map", std::string(map_row.slug)}, {"error", message}});
            }
            std::lock_guard lock(slot_lock);
            slots[index] = std::move(result);
        }
    };
    {
        // The jthread destructors join at the end of this block, so the slots are complete before
        // they are read without the lock.
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
    }
    std::vector<AnvilResult<ImportedMapReport>> out;
    out.reserve(slots.size());
    for (auto& s : slots) {
        if (!s) std::abort();  // every slot is written once its worker took the index
        out.push_back(std::move(*s));
    }
    return out;
}

// Returns the first error in table order, not in time. By then the other imports have run too, and
// their output stays on disk.
AnvilResult<std::vector<ImportedMapReport>> import_all_maps(const std::filesystem::path& src_root,
                                                            const std::filesystem::path& maps_out,
                                                            const std::filesystem::path& config_out,
                                                            const DriverOptions& options) {
    auto each = import_all_maps_each(src_root, maps_out, config_out, options);
    if (!each) return std::unexpected(std::move(each.error()));
    std::vector<ImportedMapReport> reports;
    for (auto& r : *each) {
        if (!r) return std::unexpected(std::move(r.error()));
        reports.push_back(std::move(*r));
    }
    return reports;
}

}  // namespace orvane::world::map_importer
