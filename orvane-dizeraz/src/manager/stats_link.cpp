// The manager's calls into the built-in statistics store.
#include "manager/internal.hpp"

#if __has_include("orvane/dizeraz/stats/file_stats_storage.hpp")
#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#define ORVANE_DZ_HAVE_STORE 1
#endif

namespace orvane::dizeraz {

#ifdef ORVANE_DZ_HAVE_STORE
std::shared_ptr<dizeraz_api::StatsStorageBackend> store_as_backend(
    const std::shared_ptr<FileStatsStorage>& store) {
    return store;
}

void store_flush_if_dirty(FileStatsStorage* store) {
    if (store == nullptr) return;
    if (auto flushed = store->flush_now(); !flushed)
        kManagerLog.warn("The statistics flush failed", {{"error", flushed.error().message()}});
}

void store_stop_and_flush(FileStatsStorage* store) {
    if (store != nullptr) store->stop_and_flush();
}

std::optional<dizeraz_api::DizerazPlayerStats> store_find_by_name(FileStatsStorage* store,
                                                                  std::string_view name) {
    if (store == nullptr) return std::nullopt;
    return store->find_by_name(name);
}
#else
std::shared_ptr<dizeraz_api::StatsStorageBackend> store_as_backend(
    const std::shared_ptr<FileStatsStorage>&) {
    return nullptr;
}
void store_flush_if_dirty(FileStatsStorage*) {}
void store_stop_and_flush(FileStatsStorage*) {}
std::optional<dizeraz_api::DizerazPlayerStats> store_find_by_name(FileStatsStorage*,
                                                                  std::string_view) {
    return std::nullopt;
}
#endif

}  // namespace orvane::dizeraz
