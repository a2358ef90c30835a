// The kill-title plug-in: counts kills for good, gives every player a title
// by count in chat and in the tab list, and announces rank-ups.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/killtitle/state.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::plugin {
class ServerHandle;
class ServiceRegistry;
class TaskScheduler;
}  // namespace orvane::plugin

namespace orvane::killtitle {

inline constexpr std::size_t max_persisted_kill_entries = 50000;
inline constexpr std::string_view default_kill_titles_path = "data/kill_titles.json";

// "§7[Recruit]" and the like, without a trailing space.
std::string_view chat_title(KillTitleTier tier, types::ServerLanguage language);

bool is_lobby_world(std::string_view world);
// Whether the part of a chat line before the sender's name already holds a title.
bool has_killtitle_prefix(std::string_view plain, std::string_view name, std::string_view message);

// Counts one kill and, on a rank-up, saves, refreshes the killer's team and
// tells everybody.
void handle_recorded_kill(const Uuid& killer, const std::optional<std::string>& killer_name,
                          plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                          KillTitleState& state);

class KillTitlePlugin final : public plugin::Plugin {
public:
    KillTitlePlugin();
    explicit KillTitlePlugin(std::filesystem::path data_path);
    static std::unique_ptr<KillTitlePlugin> with_data_path(std::filesystem::path data_path);
    ~KillTitlePlugin() override;

    std::uint64_t get_kills(const Uuid& player) const { return state_->get_kills(player); }
    KillTitleTier get_tier(const Uuid& player) const { return state_->get_tier(player); }
    bool is_dirty() const { return state_->is_dirty(); }
    void flush_now() { state_->flush_if_dirty(); }
    const std::shared_ptr<KillTitleState>& state() const { return state_; }

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

private:
    std::shared_ptr<KillTitleState> state_;
};

}  // namespace orvane::killtitle
