// What the manager's files share: the statistics store's calls, kept in one
// file so the rest needs only its name, and the log.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz/manager/manager.hpp"

namespace orvane::dizeraz {

inline constexpr common::log::Logger kManagerLog{"orvane_dizeraz::manager"};

std::shared_ptr<dizeraz_api::StatsStorageBackend> store_as_backend(
    const std::shared_ptr<FileStatsStorage>& store);
void store_flush_if_dirty(FileStatsStorage* store);
void store_stop_and_flush(FileStatsStorage* store);
std::optional<dizeraz_api::DizerazPlayerStats> store_find_by_name(FileStatsStorage* store,
                                                                  std::string_view name);

}  // namespace orvane::dizeraz
