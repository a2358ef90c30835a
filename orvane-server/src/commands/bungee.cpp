// The bungee command: requests to a BungeeCord proxy, sent as plug-in
// messages down the connection of one online player.
#include "builtin.hpp"
#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/server.hpp"
#include "support.hpp"

namespace orvane::server::commands {

namespace {

// A player is his own relay; for the console, the first player online.
std::optional<common::Uuid> find_relay(const CommandContext& context, const WeakServer& weak) {
    if (context.sender.is_player()) return context.sender.uuid;
    if (auto server = weak.lock()) {
        const auto players = server->all_players();
        if (!players.empty()) return players.front()->uuid();
        return std::nullopt;
    }
    if (!context.server) return std::nullopt;
    const auto players = context.server->online_players();
    if (players.empty()) return std::nullopt;
    return players.front().uuid;
}

}  // namespace

CommandDescription BungeeCommand::describe() const {
    return make_description(
        "bungee", {}, "Send BungeeCord proxy plugin messages", "发送 BungeeCord 跨服代理插件消息",
        "/bungee <connect <server> [player] | servers | server | count <server>>",
        "/bungee <connect <子服名> [玩家名] | servers | server | count <子服名>>",
        "orvane.command.bungee");
}

Outcome BungeeCommand::execute(const CommandContext& context) {
    const bool en = run_english(context, language_);
    const auto& args = context.args;
    const std::string usage(
        tr(en, "§cUsage: /bungee <connect <server> [player] | servers | server | count <server>>",
           "§c用法：/bungee <connect <子服名> [玩家名] | servers | server | count <子服名>>"));
    if (args.empty()) {
        reply(context, usage);
        return {};
    }
    const std::string sub = ascii_lower(args[0]);
    const std::optional<common::Uuid> relay = find_relay(context, server_);
    const auto& server = context.bungee.server();
    const auto no_relay = [&] {
        reply(context, tr(en, "§cNo online player available to relay BungeeCord plugin messages.",
                          "§c当前没有在线玩家可用于中继 BungeeCord 消息。"));
        return Outcome{};
    };

    if (sub == "connect") {
        if (args.size() < 2) {
            reply(context, tr(en, "§cUsage: /bungee connect <server> [player]",
                              "§c用法：/bungee connect <子服名> [玩家名]"));
            return {};
        }
        if (args.size() == 2) {
            if (context.sender.is_console()) {
                reply(context,
                      tr(en, "§cConsole must specify a player: /bungee connect <server> <player>",
                         "§c控制台执行时必须指定玩家：/bungee connect <子服名> <玩家名>"));
                return {};
            }
            if (auto sent = plugin::BungeeApi::connect_player(server, context.sender.uuid, args[1]);
                !sent) {
                return sent;
            }
            reply(context, tr(en, "§aConnecting you to server {}...", "§a正在将你连接至子服 {}...",
                              args[1]));
            return {};
        }
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::connect_other(server, *relay, args[2], args[1]); !sent)
            return sent;
        reply(context, tr(en, "§aRequested BungeeCord to send {} to server {}.",
                          "§a已请求 BungeeCord 将 {} 传送至子服 {}。", args[2], args[1]));
        return {};
    }
    if (sub == "servers") {
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::request_servers(server, *relay); !sent) return sent;
        reply(context,
              tr(en, "§eRequested BungeeCord server list.", "§e已请求 BungeeCord 子服列表。"));
        return {};
    }
    if (sub == "server") {
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::request_current_server(server, *relay); !sent)
            return sent;
        reply(context, tr(en, "§eRequested current BungeeCord server name.",
                          "§e已请求当前所在的 BungeeCord 子服名称。"));
        return {};
    }
    if (sub == "count") {
        if (args.size() < 2) {
            reply(context,
                  tr(en, "§cUsage: /bungee count <server>", "§c用法：/bungee count <子服名>"));
            return {};
        }
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::request_player_count(server, *relay, args[1]); !sent)
            return sent;
        reply(context, tr(en, "§eRequested player count for server '{}'.",
                          "§e已请求子服 '{}' 的在线人数。", args[1]));
        return {};
    }
    reply(context, usage);
    return {};
}

}  // namespace orvane::server::commands
