// The requests of the BungeeCord messaging helper, each one plug-in message
// on the "BungeeCord" channel through the relay player's connection.
#include <array>

#include <fmt/format.h>

#include "orvane/plugin/bungee_api.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::plugin {
namespace {

using Outcome = BungeeApi::Outcome;

Outcome send(const BungeeApi::Server& server, const common::Uuid& relay,
             const std::vector<std::uint8_t>& buffer) {
    if (server == nullptr)
        return std::unexpected(common::Error("no server handle to send through"));
    return server->send_plugin_message(relay, bungee_channel, buffer);
}

template <std::size_t N>
Outcome parts(const BungeeApi::Server& server, const common::Uuid& relay,
              const std::array<std::string_view, N>& texts) {
    return BungeeApi::send_utf_parts(server, relay, texts);
}

}  // namespace

Outcome BungeeApi::send_utf_parts(const Server& server, const common::Uuid& relay,
                                  std::span<const std::string_view> texts) {
    std::vector<std::uint8_t> buffer;
    for (std::string_view text : texts) {
        if (auto written = write_utf(buffer, text); !written) return written;
    }
    return send(server, relay, buffer);
}

Outcome BungeeApi::send_forward(const Server& server, const common::Uuid& relay,
                                std::string_view subchannel, std::string_view target,
                                std::string_view channel, std::span<const std::uint8_t> payload) {
    if (payload.size() > max_forward_payload) {
        return std::unexpected(common::Error(fmt::format(
            "forward payload length {} exceeds Java writeShort maximum (32767)", payload.size())));
    }
    std::vector<std::uint8_t> buffer;
    buffer.reserve(payload.size() + 64);
    for (std::string_view text : {subchannel, target, channel}) {
        if (auto written = write_utf(buffer, text); !written) return written;
    }
    buffer.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    buffer.push_back(static_cast<std::uint8_t>(payload.size()));
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    return send(server, relay, buffer);
}

Outcome BungeeApi::connect_player(const Server& server, const common::Uuid& relay,
                                  std::string_view target_server) {
    return parts<2>(server, relay, {"Connect", target_server});
}
Outcome BungeeApi::connect_other(const Server& server, const common::Uuid& relay,
                                 std::string_view player, std::string_view target_server) {
    return parts<3>(server, relay, {"ConnectOther", player, target_server});
}
Outcome BungeeApi::request_ip(const Server& server, const common::Uuid& relay) {
    return parts<1>(server, relay, {"IP"});
}
Outcome BungeeApi::request_uuid(const Server& server, const common::Uuid& relay) {
    return parts<1>(server, relay, {"UUID"});
}
Outcome BungeeApi::request_uuid_other(const Server& server, const common::Uuid& relay,
                                      std::string_view player) {
    return parts<2>(server, relay, {"UUIDOther", player});
}
Outcome BungeeApi::request_player_count(const Server& server, const common::Uuid& relay,
                                        std::string_view server_name) {
    return parts<2>(server, relay, {"PlayerCount", server_name});
}
Outcome BungeeApi::request_player_list(const Server& server, const common::Uuid& relay,
                                       std::string_view server_name) {
    return parts<2>(server, relay, {"PlayerList", server_name});
}
Outcome BungeeApi::request_servers(const Server& server, const common::Uuid& relay) {
    return parts<1>(server, relay, {"GetServers"});
}
Outcome BungeeApi::request_current_server(const Server& server, const common::Uuid& relay) {
    return parts<1>(server, relay, {"GetServer"});
}
Outcome BungeeApi::request_server_ip(const Server& server, const common::Uuid& relay,
                                     std::string_view server_name) {
    return parts<2>(server, relay, {"ServerIP", server_name});
}
Outcome BungeeApi::send_proxy_message(const Server& server, const common::Uuid& relay,
                                      std::string_view player, std::string_view message) {
    return parts<3>(server, relay, {"Message", player, message});
}
Outcome BungeeApi::kick_proxy_player(const Server& server, const common::Uuid& relay,
                                     std::string_view player, std::string_view reason) {
    return parts<3>(server, relay, {"KickPlayer", player, reason});
}
Outcome BungeeApi::forward(const Server& server, const common::Uuid& relay,
                           std::string_view target_server, std::string_view channel,
                           std::span<const std::uint8_t> payload) {
    return send_forward(server, relay, "Forward", target_server, channel, payload);
}
Outcome BungeeApi::forward_to_player(const Server& server, const common::Uuid& relay,
                                     std::string_view target_player, std::string_view channel,
                                     std::span<const std::uint8_t> payload) {
    return send_forward(server, relay, "ForwardToPlayer", target_player, channel, payload);
}

}  // namespace orvane::plugin
