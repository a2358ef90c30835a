// The read-only commands: help, list, plugins, version and tps.
#include <algorithm>
#include <cmath>

#include <fmt/ranges.h>

#include "builtin.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/server.hpp"
#include "support.hpp"

namespace orvane::server::commands {

namespace {

bool permitted(const CommandContext& context, const CommandDescription& command) {
    if (!command.permission) return true;
    return context.permissions != nullptr &&
           context.permissions->has_permission(context.sender, *command.permission);
}

}  // namespace

// --- help ---

CommandDescription HelpCommand::describe() const {
    return make_description("help", {"?"}, "List available server commands",
                            "查看服务器可用指令列表", "/help [command]", "/help [指令名]",
                            std::nullopt);
}

Outcome HelpCommand::execute(const CommandContext& context) {
    auto registry = registry_.lock();
    if (!registry) return {};
    const bool en = run_english(context, language_);
    const std::vector<CommandDescription> listed = registry->list_commands();

    if (context.args.empty()) {
        reply(context,
              tr(en, "§6=== Orvane Server Commands ===", "§6=== Orvane 服务器指令列表 ==="));
        for (const CommandDescription& command : listed) {
            if (!permitted(context, command)) continue;
            reply(context, fmt::format("§e{} §7- §f{}", command.usage, command.description));
        }
        return {};
    }

    const std::string& typed = context.args.front();
    std::string_view wanted = typed;
    while (wanted.starts_with('/')) wanted.remove_prefix(1);
    const std::string key = ascii_lower(wanted);
    for (const CommandDescription& command : listed) {
        bool named = command.name == key;
        for (const std::string& alias : command.aliases) named = named || ascii_iequals(alias, key);
        if (!named || !permitted(context, command)) continue;
        reply(context, tr(en, "§e/{} §7— §f{} §8(Usage: {})", "§e/{} §7— §f{} §8（用法：{}）",
                          command.name, command.description, command.usage));
        return {};
    }
    reply(context, tr(en, "§cCommand '{}' not found. Type /help to list available commands.",
                      "§c未找到指令 '{}'，请输入 /help 查看可用指令。", typed));
    return {};
}

// --- list ---

CommandDescription ListCommand::describe() const {
    return make_description("list", {"who", "online"}, "List currently online players",
                            "查看当前在线玩家列表", "/list", "/list", std::nullopt);
}

Outcome ListCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const std::uint32_t max = context.server ? context.server->config().network.max_players : 0;
    std::vector<std::string> entries;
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
        reply(context,
              tr(en, "§aOnline players (0/{}): None", "§a当前在线玩家 (0/{})：暂无玩家在线", max));
        return {};
    }
    reply(context, tr(en, "§aOnline players ({}/{}): {}", "§a当前在线玩家 ({}/{})：{}",
                      entries.size(), max, fmt::join(entries, ", ")));
    return {};
}

// --- plugins ---

CommandDescription PluginsCommand::describe() const {
    return make_description("plugins", {"pl"}, "List loaded server plugins",
                            "列出已加载的服务器插件", "/plugins", "/plugins", std::nullopt);
}

Outcome PluginsCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const auto plugins =
        context.server ? context.server->loaded_plugins() : std::vector<plugin::PluginMetadata>{};
    if (plugins.empty()) {
        reply(context, tr(en, "§eLoaded plugins (0): None", "§e已加载插件 (0)：无"));
        return {};
    }
    std::vector<std::string> entries;
    entries.reserve(plugins.size());
    for (const auto& meta : plugins)
        entries.push_back(fmt::format("{} v{}", localized_plugin_name(meta, en), meta.version));
    reply(context, tr(en, "§aLoaded plugins ({}): {}", "§a已加载插件 ({})：{}", plugins.size(),
                      fmt::join(entries, ", ")));
    return {};
}

// --- version ---

CommandDescription VersionCommand::describe() const {
    return make_description(
        "version", {"ver", "about"}, "Show server core and protocol version info",
        "查看 Orvane 服务器核心与协议版本信息", "/version", "/version", std::nullopt);
}

Outcome VersionCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const auto config = context.server ? context.server->config() : types::config::ServerConfig{};
    std::int32_t min = config.multiversion.min_protocol;
    std::int32_t max = config.multiversion.max_protocol;
    // With the server there, the range is what it admits, as its server-list answer.
    if (auto server = server_.lock()) {
        if (!config.multiversion.enabled) {
            min = max = 47;
        } else {
            max = std::min(max, server->playable_protocol.load(std::memory_order_acquire));
        }
    }
    std::string suffix;
    if (context.sender.is_player() && context.server) {
        const auto name = context.server->player_version_name(context.sender.uuid);
        const auto protocol = context.server->player_protocol_version(context.sender.uuid);
        if (name && protocol) {
            suffix = tr(en, " §7| §bYour Client: {} (Protocol {})",
                        " §7| §b当前客户端：{}（协议号 {}）", *name, *protocol);
        }
    }
    reply(context,
          tr(en, "§bOrvane v0.1.0 — Minecraft {} - 26.4.1+ (Core {}, Supported {}..={}){}",
             "§bOrvane v0.1.0 — 支持 Minecraft {} - 26.4.1+（核心协议 {}，兼容协议 {}..={}）{}",
             "1.8.9", 47, min, max, suffix));
    return {};
}

// --- tps ---

CommandDescription TpsCommand::describe() const {
    return make_description("tps", {}, "Show current server ticks per second (TPS)",
                            "查看服务器当前实时 TPS", "/tps", "/tps", std::nullopt);
}

Outcome TpsCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const double tps = context.server ? context.server->tps() : 0.0;
    // A value that is not a number fails both comparisons and shows red.
    const std::string_view colour = tps >= 19.0 ? "§a" : tps >= 15.0 ? "§e" : "§c";
    reply(context, tr(en, "{}Server TPS: {:.2f}", "{}服务器实时 TPS：{:.2f}", colour, tps));
    return {};
}

}  // namespace orvane::server::commands
