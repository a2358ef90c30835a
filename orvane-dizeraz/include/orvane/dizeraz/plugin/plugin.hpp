// The DizEraz plug-in: the one object the plug-in framework sees of the game.
// Enabling it opens the statistics store, creates the arena manager, loads
// the arenas and registers the service, the "dz" command, the event
// listeners and the tick timer; disabling it resets every arena. Built into
// the server and also delivered as the plug-in library `orvane_dizeraz`.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/plugin/plugin.hpp"

namespace orvane::dizeraz {

class DizerazManager;

// The most statistics records the store keeps cached.
inline constexpr std::size_t dizeraz_stats_max_entries = 50000;

class DizerazPlugin final : public plugin::Plugin {
public:
    // No configuration root: the current folder, as a library is created.
    DizerazPlugin() = default;
    // The settings are read from root/config/dizeraz/dizeraz.toml at enable.
    static std::unique_ptr<DizerazPlugin> with_config_root(std::filesystem::path root);

    // The manager while enabled.
    std::shared_ptr<DizerazManager> manager() const;

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_load(const plugin::PluginContext& context) override;
    // Refused while already enabled: two managers would write one statistics file.
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

private:
    // Enables and disables run one at a time, so a second enable sees the
    // first; everything the plug-in does at its start and stop runs under it.
    static constexpr common::LockRank kLifecycleRank = common::ranks::dizeraz::lifecycle;
    // Each held only to copy or swap its field: after every plug-in lock.
    static constexpr common::LockRank kManagerSlotRank = common::ranks::dizeraz::manager_slot;
    static constexpr common::LockRank kRootSlotRank = common::ranks::dizeraz::root_slot;
    common::RankedMutex lifecycle_mutex_{kLifecycleRank};
    mutable common::RankedMutex manager_mutex_{kManagerSlotRank};
    std::shared_ptr<DizerazManager> manager_ ORVANE_GUARDED_BY(manager_mutex_);
    mutable common::RankedMutex root_mutex_{kRootSlotRank};
    std::optional<std::filesystem::path> config_root_ ORVANE_GUARDED_BY(root_mutex_);
};

}  // namespace orvane::dizeraz
