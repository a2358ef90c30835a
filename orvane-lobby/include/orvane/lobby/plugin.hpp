// The DizEraz main lobby plug-in: lifecycle, listeners and timers over one
// shared LobbyRuntime.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "orvane/lobby/config.hpp"
#include "orvane/lobby/state.hpp"
#include "orvane/plugin/plugin.hpp"

namespace orvane::plugin {
class PermissionProvider;
}

namespace orvane::lobby {

inline constexpr std::string_view lobby_plugin_id = "orvane-lobby";
inline constexpr std::string_view default_lobby_path = "config/lobby.toml";
inline constexpr std::string_view build_permission = "orvane.lobby.build";
inline constexpr std::string_view admin_permission = "orvane.lobby.admin";

bool has_lobby_build_permission(const plugin::ServerHandle& server,
                                const plugin::PermissionProvider& permissions, const Uuid& player);
// Same item id; with `strict`, the same display name too.
bool matches_lobby_hotbar_item(const types::ItemStack& held, const types::ItemStack& expected,
                               bool strict);
// Logs each NPC id that appears more than once; clicks go to the first.
void warn_duplicate_npc_ids(const LobbyConfig& config);
// True, with a warning naming the file and the key, when `world_dir` is a
// relative folder that climbs out of the server folder.
bool refuse_outside_world_dir(const std::optional<std::filesystem::path>& file,
                              std::string_view world_dir);

class LobbyPlugin final : public plugin::Plugin {
public:
    // The file at "config/lobby.toml".
    LobbyPlugin();
    static std::unique_ptr<LobbyPlugin> with_config(LobbyConfig config);
    static std::unique_ptr<LobbyPlugin> with_config_path(std::filesystem::path path);

    const std::shared_ptr<LobbyRuntime>& runtime() const { return runtime_; }
    bool reload_config_on_enable() const { return reload_config_on_enable_; }

    plugin::PluginMetadata metadata() const override;
    plugin::LifecycleResult on_load(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_enable(const plugin::PluginContext& context) override;
    plugin::LifecycleResult on_disable(const plugin::PluginContext& context) override;

private:
    struct FromPath {};
    LobbyPlugin(FromPath, std::filesystem::path path);
    explicit LobbyPlugin(LobbyConfig config);

    std::shared_ptr<LobbyRuntime> runtime_;
    bool reload_config_on_enable_ = false;
};

}  // namespace orvane::lobby
