// The bungee command: requests to a BungeeCord proxy, sent as plug-in
// messages down the connection of one online player.
#include "builtin.hpp"
#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/server.hpp"
#include "support.hpp"
#include "texts.hpp"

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
    return make_description("bungee", {}, texts::text("command.bungee.description"),
                            texts::text("command.bungee.usage"), "orvane.command.bungee");
}

Outcome BungeeCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    const auto& args = context.args;
    const std::string usage(texts::text("cmd_bungee.usage_bungee_connect_server").in(language));
    if (args.empty()) {
        reply(context, usage);
        return {};
    }
    const std::string sub = ascii_lower(args[0]);
    const std::optional<common::Uuid> relay = find_relay(context, server_);
    const auto& server = context.bungee.server();
    const auto no_relay = [&] {
        reply(context, texts::text("cmd_bungee.no_online_player_available").in(language));
        return Outcome{};
    };

    if (sub == "connect") {
        if (args.size() < 2) {
            reply(context, texts::text("cmd_bungee.usage_bungee_connect_server_2").in(language));
            return {};
        }
        if (args.size() == 2) {
            if (context.sender.is_console()) {
                reply(context, texts::text("cmd_bungee.console_must_specify_player").in(language));
                return {};
            }
            if (auto sent = plugin::BungeeApi::connect_player(server, context.sender.uuid, args[1]);
                !sent) {
                return sent;
            }
            reply(context, texts::text("cmd_bungee.connecting_server").format(language, args[1]));
            return {};
        }
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::connect_other(server, *relay, args[2], args[1]); !sent)
            return sent;
        reply(context, texts::text("cmd_bungee.requested_bungeecord_send_server")
                           .format(language, args[2], args[1]));
        return {};
    }
    if (sub == "servers") {
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::request_servers(server, *relay); !sent) return sent;
        reply(context, texts::text("cmd_bungee.requested_bungeecord_server_list").in(language));
        return {};
    }
    if (sub == "server") {
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::request_current_server(server, *relay); !sent)
            return sent;
        reply(context, texts::text("cmd_bungee.requested_current_bungeecord_server").in(language));
        return {};
    }
    if (sub == "count") {
        if (args.size() < 2) {
            reply(context, texts::text("cmd_bungee.usage_bungee_count_server").in(language));
            return {};
        }
        if (!relay) return no_relay();
        if (auto sent = plugin::BungeeApi::request_player_count(server, *relay, args[1]); !sent)
            return sent;
        reply(context,
              texts::text("cmd_bungee.requested_player_count_server").format(language, args[1]));
        return {};
    }
    reply(context, usage);
    return {};
}

}  // namespace orvane::server::commands
