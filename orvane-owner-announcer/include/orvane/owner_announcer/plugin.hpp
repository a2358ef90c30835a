// The owner-join announcer: listed players are greeted with their own
// server-wide lines when they join, in place of the ordinary join message.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/lock_order.hpp"
#include "orvane/common/lock_ranks.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/plugin/plugin.hpp"

namespace orvane::owner_announcer {

using common::Uuid;
using Lines = std::vector<std::string>;

struct OwnerAnnouncerConfig {
    std::unordered_map<Uuid, Lines> announcements_by_uuid;
    std::unordered_map<std::string, Lines> announcements;  // trimmed, ASCII lower-case keys
    bool allow_offline_username_match = false;

    static OwnerAnnouncerConfig sample_default();
    // The normalised configuration, or the reader's error text.
    static common::Result<OwnerAnnouncerConfig> from_toml_str(std::string_view text);
    // Never fails: a missing file is silently empty, a faulty one is logged.
    static OwnerAnnouncerConfig load_or_default(const std::filesystem::path& path);
    OwnerAnnouncerConfig normalized() const;
    std::optional<Lines> lookup(std::string_view name) const;
    std::optional<Lines> lookup_player(const Uuid& uuid, std::string_view name,
                                       bool names_trusted) const;
};

inline constexpr std::string_view default_owner_announcer_path = "config/owner_announcer.toml";

class OwnerAnnouncerPlugin final : public plugin::Plugin {
public:
    OwnerAnnouncerPlugin();
    static std::unique_ptr<OwnerAnnouncerPlugin> with_config_path(std::filesystem::path path);
    static std::unique_ptr<OwnerAnnouncerPlugin> with_config(OwnerAnnouncerConfig config);

    OwnerAnnouncerConfig config() const;

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

private:
    // Held only to read or swap their fields; the listeners run wherever a
    // join is raised, so these come after every other plug-in's locks.
    static constexpr common::LockRank kConfigRank = common::ranks::owner_announcer::config;
    static constexpr common::LockRank kPreparedRank = common::ranks::owner_announcer::prepared;
    struct Shared {
        mutable common::RankedSharedMutex mutex{kConfigRank};
        OwnerAnnouncerConfig config ORVANE_GUARDED_BY(mutex);
    };
    struct Prepared {
        common::RankedMutex mutex{kPreparedRank};
        std::unordered_map<Uuid, Lines> lines ORVANE_GUARDED_BY(mutex);
    };
    void reload(const std::filesystem::path& path);

    std::optional<std::filesystem::path> config_path_;
    std::shared_ptr<Shared> config_ = std::make_shared<Shared>();
    std::shared_ptr<Prepared> prepared_ = std::make_shared<Prepared>();
    bool data_folder_fallback_ = false;
};

}  // namespace orvane::owner_announcer
