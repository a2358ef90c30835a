// The manager's calls into the built-in statistics store.
#include "manager/internal.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"

namespace orvane::dizeraz {

// The returned pointer shares ownership with the given one; no second store is made.
std::shared_ptr<dizeraz_api::StatsStorageBackend> store_as_backend(
    const std::shared_ptr<FileStatsStorage>& store) {
    return store;
}

// A failed flush is logged and goes no further, so callers can't react to it. Whether anything
// needs writing is left to flush_now.
void store_flush_if_dirty(FileStatsStorage* store) {
    if (store == nullptr) return;
    if (auto flushed = store->flush_now(); !flushed)
        kManagerLog.warn("The statistics flush failed", {{"error", flushed.error().message()}});
}

void store_stop_and_flush(FileStatsStorage* store) {
    if (store != nullptr) store->stop_and_flush();
}

// A null store gives the same empty result as an unknown name.
std::optional<dizeraz_api::DizerazPlayerStats> store_find_by_name(FileStatsStorage* store,
                                                                  std::string_view name) {
    if (store == nullptr) return std::nullopt;
    return store->find_by_name(name);
}

}  // namespace orvane::dizeraz
