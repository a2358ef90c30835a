// The registration of the built-in commands and the helpers several share.
#include "builtin.hpp"

#include <array>
#include <utility>

#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/profile.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::server {

using namespace commands;

void register_with_deps_for_language(const plugin::CommandRegistry& registry,
                                     const CommandDeps& deps, types::ServerLanguage language) {
    const auto& s = deps.server;
    std::vector<std::shared_ptr<plugin::CommandHandler>> all;
    all.reserve(22);
    all.push_back(std::make_shared<HelpCommand>(deps.registry, language));
    all.push_back(std::make_shared<ListCommand>(s, language));
    all.push_back(std::make_shared<PluginsCommand>(language));
    all.push_back(std::make_shared<VersionCommand>(s, language));
    all.push_back(std::make_shared<SayCommand>(language));
    all.push_back(std::make_shared<TellCommand>(s, language));
    all.push_back(std::make_shared<GamemodeCommand>(s, language));
    all.push_back(std::make_shared<TpCommand>(s, language));
    all.push_back(std::make_shared<TimeCommand>(s, language));
    all.push_back(std::make_shared<SetblockCommand>(language));
    all.push_back(std::make_shared<GiveCommand>(s, language));
    all.push_back(std::make_shared<KickCommand>(s, language));
    all.push_back(std::make_shared<BanCommand>(s, language));
    all.push_back(std::make_shared<UnbanCommand>(s, language));
    all.push_back(std::make_shared<BanListCommand>(s, language));
    all.push_back(std::make_shared<OpCommand>(deps.permissions, s, language));
    all.push_back(std::make_shared<DeopCommand>(deps.permissions, s, language));
    all.push_back(std::make_shared<StopCommand>(language));
    all.push_back(std::make_shared<TpsCommand>(language));
    all.push_back(std::make_shared<SaveAllCommand>(s, language));
    all.push_back(std::make_shared<BungeeCommand>(s, language));
    all.push_back(std::make_shared<AnticheatCommand>(deps.anticheat, s, language));
    for (auto& command : all) registry.register_command(plugin::core_command_owner, command);
}

void register_with_deps(const plugin::CommandRegistry& registry, const CommandDeps& deps) {
    register_with_deps_for_language(registry, deps, types::ServerLanguage::Zh);
}

void register_builtin_commands(const std::shared_ptr<ServerInner>& server) {
    if (!server->commands) return;
    CommandDeps deps;
    deps.registry = server->commands;
    deps.permissions = server->permissions;
    deps.anticheat = server->anticheat;
    deps.server = server;
    register_with_deps_for_language(*server->commands, deps, server->config.language);
}

void reply_to_sender(plugin::ServerHandle& server, const plugin::CommandSender& sender,
                     const types::ChatComponent& text) {
    if (sender.is_player()) {
        (void)server.send_message(sender.uuid, text);  // a player who left misses it
    } else {
        server.send_console_message(text);
    }
}

std::expected<common::Uuid, std::string> resolve_target_uuid(plugin::ServerHandle& server,
                                                             std::string_view name) {
    if (auto online = server.get_player_by_name(name)) return online->uuid;
    if (auto parsed = common::Uuid::parse(name)) return *parsed;
    const auto config = server.config();
    if (config.network.online_mode || config.bungeecord.enabled) {
        const auto language = server.language();
        return std::unexpected(
            texts::text("cmd_builtin.player_offline_online_proxy").format(language, name));
    }
    return types::offline_uuid(name);
}

std::vector<std::string> complete_player_name(const plugin::CommandContext& context,
                                              const std::weak_ptr<ServerInner>& server,
                                              std::size_t index) {
    const std::string prefix = index < context.args.size() ? ascii_lower(context.args[index]) : "";
    std::vector<std::string> names;
    if (auto live = server.lock()) {
        for (const auto& player : live->all_players()) names.push_back(player->name());
    } else if (context.server) {
        for (auto& player : context.server->online_players())
            names.push_back(std::move(player.name));
    }
    std::vector<std::string> out;
    for (auto& name : names)
        if (ascii_lower(name).starts_with(prefix)) out.push_back(std::move(name));
    return out;
}

std::string localized_plugin_name(const plugin::PluginMetadata& metadata, bool english) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNames{{
        {"orvane-lobby", "Orvane DizEraz Lobby"},
        {"orvane-skins", "Orvane Skins"},
        {"example-plugin", "Orvane Example Plugin"},
        {"orvane-dizeraz", "Orvane DizEraz Engine"},
        {"orvane-dzaddons", "Orvane DizEraz Addons"},
        {"orvane-killtitle", "Orvane Kill Titles"},
        {"orvane-owner-announcer", "Orvane Owner Announcer"},
    }};
    if (english) {
        for (const auto& [id, name] : kNames)
            if (metadata.id == id) return std::string(name);
    }
    return metadata.name;
}

namespace commands {

CommandDescription BuiltinCommand::make_description(std::string name,
                                                    std::vector<std::string> aliases,
                                                    types::LocalText description,
                                                    types::LocalText usage,
                                                    std::optional<std::string> permission) const {
    return CommandDescription{std::move(name), std::move(aliases),
                              std::string(description.in(language_)),
                              std::string(usage.in(language_)), std::move(permission)};
}

std::vector<std::string> NameCompletingCommand::tab_complete(const CommandContext& context) {
    return complete_player_name(context, server_, 0);
}

}  // namespace commands

}  // namespace orvane::server
