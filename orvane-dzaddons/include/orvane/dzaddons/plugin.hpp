// The DizEraz add-ons plug-in: rush mode (walled beds, fast forges, fast
// bridging) and quick deposit of resources into a team's own chests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/dzaddons/lock_ranks.hpp"
#include "orvane/plugin/plugin.hpp"

namespace orvane::dzaddons {

struct DzAddonsConfig {
    bool quick_deposit_enabled = true;
    std::vector<std::string> rush = {"rush_sunspire", "rush_clockwork", "rush_amber",
                                     "rush_oasis_4v4"};
    std::size_t fast_bridge_max_blocks = 5;
    std::uint64_t fast_bridge_period_ticks = 2;

    // Missing file: the defaults; a read or parse error is returned as it is.
    static common::Result<DzAddonsConfig> load_or_default(const std::filesystem::path& path);
    static common::Result<DzAddonsConfig> from_toml_str(std::string_view text);
    bool is_rush(std::string_view arena_id) const;
};

inline constexpr std::string_view default_dzaddons_path = "config/dzaddons.toml";

class DzAddonsPlugin final : public plugin::Plugin {
public:
    DzAddonsPlugin();
    static std::unique_ptr<DzAddonsPlugin> with_config_path(std::filesystem::path path);
    DzAddonsConfig config() const;

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

private:
    mutable common::RankedSharedMutex config_mutex_{ranks::config};
    DzAddonsConfig config_ ORVANE_GUARDED_BY(config_mutex_);
    mutable common::RankedSharedMutex path_mutex_{ranks::config_path};
    std::optional<std::filesystem::path> path_ ORVANE_GUARDED_BY(path_mutex_);
};

}  // namespace orvane::dzaddons
