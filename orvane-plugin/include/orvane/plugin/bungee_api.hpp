// Requests to a BungeeCord proxy and the reading of its answers, sent and
// received as plug-in messages on the "BungeeCord" channel through an online
// player's connection. Strings use Java's writeUTF form (Modified UTF-8 with
// a 16-bit big-endian length); numbers are big-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/uuid.hpp"

namespace orvane::plugin {

class ServerHandle;

inline constexpr std::string_view bungee_channel = "BungeeCord";
// Java's writeUTF limit on the encoded length.
inline constexpr std::size_t max_java_utf_length = 65535;
// Java's signed writeShort limit on a forwarded payload.
inline constexpr std::size_t max_forward_payload = 32767;

// Appends the text as a Java string; fails, leaving the buffer as it was, when
// it encodes to more than 65535 bytes.
common::Result<void> write_utf(std::vector<std::uint8_t>& buffer, std::string_view text);

// Readers over a byte cursor (the bytes not read yet). On failure they return
// nothing; read_u16 and read_i32 then consume nothing.
std::optional<std::string> read_utf(std::span<const std::uint8_t>& cursor);
std::optional<std::uint16_t> read_u16(std::span<const std::uint8_t>& cursor);
std::optional<std::int32_t> read_i32(std::span<const std::uint8_t>& cursor);

// Splits at every ", ", trims each piece and drops the empty ones.
std::vector<std::string> split_comma_list(std::string_view text);

// A parsed answer of the proxy.
struct BungeeResponse {
    struct Ip {
        std::string ip;
        std::int32_t port = 0;
        friend bool operator==(const Ip&, const Ip&) = default;
    };
    struct PlayerCount {
        std::string server;
        std::int32_t count = 0;
        friend bool operator==(const PlayerCount&, const PlayerCount&) = default;
    };
    struct PlayerList {
        std::string server;
        std::vector<std::string> players;
        friend bool operator==(const PlayerList&, const PlayerList&) = default;
    };
    struct GetServers {
        std::vector<std::string> servers;
        friend bool operator==(const GetServers&, const GetServers&) = default;
    };
    struct GetServer {
        std::string server;
        friend bool operator==(const GetServer&, const GetServer&) = default;
    };
    struct Uuid {
        std::string uuid;  // as the proxy wrote it
        friend bool operator==(const Uuid&, const Uuid&) = default;
    };
    struct UuidOther {
        std::string player;
        std::string uuid;
        friend bool operator==(const UuidOther&, const UuidOther&) = default;
    };
    struct ServerIp {
        std::string server;
        std::string ip;
        std::uint16_t port = 0;
        friend bool operator==(const ServerIp&, const ServerIp&) = default;
    };
    struct Forwarded {
        std::string subchannel;
        std::vector<std::uint8_t> data;
        friend bool operator==(const Forwarded&, const Forwarded&) = default;
    };

    using Value = std::variant<Ip, PlayerCount, PlayerList, GetServers, GetServer, Uuid, UuidOther,
                               ServerIp, Forwarded>;
    Value value;

    friend bool operator==(const BungeeResponse&, const BungeeResponse&) = default;
};

// Reads the data of a plug-in message received on the "BungeeCord" channel;
// nothing when it is malformed. Bytes after the last field are ignored.
std::optional<BungeeResponse> parse_bungee_response(std::span<const std::uint8_t> bytes);

// The requests. The static forms take the server handle to send through first,
// then the relay player (whose connection carries the message and for whom the
// proxy acts); the member forms use the handle this object holds. None waits
// for an answer.
class BungeeApi {
public:
    using Server = std::shared_ptr<ServerHandle>;
    using Outcome = common::Result<void>;

    BungeeApi() = default;
    explicit BungeeApi(Server server) : server_(std::move(server)) {}

    const Server& server() const { return server_; }

    static Outcome connect_player(const Server& server, const common::Uuid& relay,
                                  std::string_view target_server);
    static Outcome connect_other(const Server& server, const common::Uuid& relay,
                                 std::string_view player, std::string_view target_server);
    static Outcome request_ip(const Server& server, const common::Uuid& relay);
    static Outcome request_uuid(const Server& server, const common::Uuid& relay);
    static Outcome request_uuid_other(const Server& server, const common::Uuid& relay,
                                      std::string_view player);
    static Outcome request_player_count(const Server& server, const common::Uuid& relay,
                                        std::string_view server_name);
    static Outcome request_player_list(const Server& server, const common::Uuid& relay,
                                       std::string_view server_name);
    static Outcome request_servers(const Server& server, const common::Uuid& relay);
    static Outcome request_current_server(const Server& server, const common::Uuid& relay);
    static Outcome request_server_ip(const Server& server, const common::Uuid& relay,
                                     std::string_view server_name);
    static Outcome send_proxy_message(const Server& server, const common::Uuid& relay,
                                      std::string_view player, std::string_view message);
    static Outcome kick_proxy_player(const Server& server, const common::Uuid& relay,
                                     std::string_view player, std::string_view reason);
    static Outcome forward(const Server& server, const common::Uuid& relay,
                           std::string_view target_server, std::string_view channel,
                           std::span<const std::uint8_t> payload);
    static Outcome forward_to_player(const Server& server, const common::Uuid& relay,
                                     std::string_view target_player, std::string_view channel,
                                     std::span<const std::uint8_t> payload);

    // Writes each text as a Java string and sends the buffer; the first text
    // that fails ends it and nothing is sent.
    static Outcome send_utf_parts(const Server& server, const common::Uuid& relay,
                                  std::span<const std::string_view> parts);
    static Outcome send_forward(const Server& server, const common::Uuid& relay,
                                std::string_view subchannel, std::string_view target,
                                std::string_view channel, std::span<const std::uint8_t> payload);

    Outcome connect_player(const common::Uuid& relay, std::string_view target_server) const {
        return connect_player(server_, relay, target_server);
    }
    Outcome request_servers(const common::Uuid& relay) const {
        return request_servers(server_, relay);
    }
    Outcome request_player_count(const common::Uuid& relay, std::string_view server_name) const {
        return request_player_count(server_, relay, server_name);
    }
    Outcome request_current_server(const common::Uuid& relay) const {
        return request_current_server(server_, relay);
    }

private:
    Server server_;
};

}  // namespace orvane::plugin
