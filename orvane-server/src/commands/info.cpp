// The read-only commands: help, list, plugins, version and tps.
#include <algorithm>
#include <cmath>

#include <fmt/ranges.h>

#include "builtin.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/server.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::server::commands {

namespace {

// A command without a permission is open to everyone, even when the context has no permission
// manager. A command that has one is denied when the manager is null, so a missing manager hides
// restricted commands instead of exposing them.
bool permitted(const CommandContext& context, const CommandDescription& command) {
    if (!command.permission) return true;
    return context.permissions != nullptr &&
           context.permissions->has_permission(context.sender, *command.permission);
}

}  // namespace

// --- help ---

CommandDescription HelpCommand::describe() const {
    // The empty permission in the last argument is what makes permitted() answer true for this
    // command without asking the manager.
    return make_description("help", {"?"}, texts::text("command.help.description"),
                            texts::text("command.help.usage"), std::nullopt);
}

Outcome HelpCommand::execute(const CommandContext& context) {
    // The registry is held weakly, so it may be gone by the time the command runs. Help then ends
    // as a success without any reply.
    auto registry = registry_.lock();
    if (!registry) return {};
    const Language language = run_language(context, language_);
    const std::vector<CommandDescription> listed = registry->list_commands();

    // The bare form lists what this sender may run. Restricted commands are left out silently.
    if (context.args.empty()) {
        reply(context, texts::text("cmd_info.orvane_server_commands").in(language));
        for (const CommandDescription& command : listed) {
            if (!permitted(context, command)) continue;
            reply(context, fmt::format("§e{} §7- §f{}", command.usage, command.description));
        }
        return {};
    }

    const std::string& typed = context.args.front();
    // The view only moves its start forward over the typed word, so the not-found reply can still
    // quote the original. All leading slashes go: "//List" becomes the key "list", and "/" alone
    // leaves an empty key.
    std::string_view wanted = typed;
    while (wanted.starts_with('/')) wanted.remove_prefix(1);
    const std::string key = ascii_lower(wanted);
    for (const CommandDescription& command : listed) {
        // The name is compared exactly with the lower-cased key, while aliases are compared
        // without regard to case.
        bool named = command.name == key;
        for (const std::string& alias : command.aliases) named = named || ascii_iequals(alias, key);
        // A match the sender may not use is passed over like a mismatch. The search goes on, so a
        // later permitted command with the same alias can still answer, and otherwise the sender
        // gets the same reply as for an unknown command.
        if (!named || !permitted(context, command)) continue;
        reply(context, texts::text("cmd_info.usage")
                           .format(language, command.name, command.description, command.usage));
        return {};
    }
    reply(context, texts::text("cmd_info.command_not_found_type").format(language, typed));
    return {};
}

// --- list ---

CommandDescription ListCommand::describe() const {
    return make_description("list", {"who", "online"}, texts::text("command.list.description"),
                            texts::text("command.list.usage"), std::nullopt);
}

Outcome ListCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // The limit comes from the handle in the context, the players from server_ where it is still
    // alive. Without a handle the limit is shown as 0.
    const std::uint32_t max = context.server ? context.server->config().network.max_players : 0;
    std::vector<std::string> entries;
    // The server's own players carry their version name. The fallback through the handle needs a
    // second lookup by UUID for each player, and an unknown version leaves the brackets empty.
    if (auto server = server_.lock()) {
        for (const auto& player : server->all_players())
            entries.push_back(fmt::format("{} ({})", player->name(), player->version_name));
    } else if (context.server) {
        for (const auto& player : context.server->online_players()) {
            const auto version = context.server->player_version_name(player.uuid);
            entries.push_back(fmt::format("{} ({})", player.name, version.value_or("")));
        }
    }
    if (entries.empty()) {
        reply(context, texts::text("cmd_info.online_players_0_none").format(language, max));
        return {};
    }
    // The count is the size of the collected list, not a second query, so it agrees with the names
    // printed beside it.
    reply(context, texts::text("cmd_info.online_players")
                       .format(language, entries.size(), max, fmt::join(entries, ", ")));
    return {};
}

// --- plugins ---

CommandDescription PluginsCommand::describe() const {
    return make_description("plugins", {"pl"}, texts::text("command.plugins.description"),
                            texts::text("command.plugins.usage"), std::nullopt);
}

Outcome PluginsCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // Without a handle the list is empty, which gives the same reply as a server with no plugins
    // loaded.
    const auto plugins =
        context.server ? context.server->loaded_plugins() : std::vector<plugin::PluginMetadata>{};
    if (plugins.empty()) {
        reply(context, texts::text("cmd_info.loaded_plugins_0_none").in(language));
        return {};
    }
    std::vector<std::string> entries;
    entries.reserve(plugins.size());
    // The flag passed for the name is true just for English; all other languages share the false
    // case.
    for (const auto& meta : plugins)
        entries.push_back(fmt::format(
            "{} v{}", localized_plugin_name(meta, language == Language::En), meta.version));
    reply(context, texts::text("cmd_info.loaded_plugins")
                       .format(language, plugins.size(), fmt::join(entries, ", ")));
    return {};
}

// --- version ---

CommandDescription VersionCommand::describe() const {
    return make_description("version", {"ver", "about"}, texts::text("command.version.description"),
                            texts::text("command.version.usage"), std::nullopt);
}

Outcome VersionCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // Without a handle the range starts from the defaults of a fresh ServerConfig.
    const auto config = context.server ? context.server->config() : types::config::ServerConfig{};
    std::int32_t min = config.multiversion.min_protocol;
    std::int32_t max = config.multiversion.max_protocol;
    // With the server there, the range is what it admits, as its server-list answer.
    if (auto server = server_.lock()) {
        // With multiversion off the configured range is ignored and both ends become 47. With it
        // on, the upper end is the lower of the configured and the playable protocol: 340
        // configured and 110 playable gives 110. If server_ has expired, the configured range is
        // shown unchanged.
        if (!config.multiversion.enabled) {
            min = max = 47;
        } else {
            max = std::min(max, server->playable_protocol.load(std::memory_order_acquire));
        }
    }
    // The suffix stays empty for the console, and for a player whose version name or protocol is
    // not known. It is still passed to the text, whose argument list is the same either way.
    std::string suffix;
    if (context.sender.is_player() && context.server) {
        const auto name = context.server->player_version_name(context.sender.uuid);
        const auto protocol = context.server->player_protocol_version(context.sender.uuid);
        if (name && protocol) {
            suffix = texts::text("cmd_info.client_protocol").format(language, *name, *protocol);
        }
    }
    reply(context,
          texts::text("cmd_info.orvane_v0_1_0").format(language, "1.8.9", 47, min, max, suffix));
    return {};
}

// --- tps ---

CommandDescription TpsCommand::describe() const {
    return make_description("tps", {}, texts::text("command.tps.description"),
                            texts::text("command.tps.usage"), std::nullopt);
}

Outcome TpsCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // Both limits are inclusive: 19.0 is green, 18.9 and 15.0 are yellow, 14.9 is red. Without a
    // handle the rate is 0.0 and so red.
    const double tps = context.server ? context.server->tps() : 0.0;
    // A value that is not a number fails both comparisons and shows red.
    const std::string_view colour = tps >= 19.0 ? "§a" : tps >= 15.0 ? "§e" : "§c";
    reply(context, texts::text("cmd_info.server_tps").format(language, colour, tps));
    return {};
}

}  // namespace orvane::server::commands
