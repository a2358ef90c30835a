// BungeeCord: the forwarded identity in the handshake's host field, the
// payloads of the "BungeeCord" plug-in channel with their Java UTF strings,
// and the client-brand payload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::protocol::bungeecord {

// What a proxy with IP forwarding puts in the host field, parts separated by NUL.
struct BungeeCordHandshake {
    std::string host;  // as the client gave it
    std::string ip;    // as received (validated as an address literal, not normalised)
    std::vector<types::ProfileProperty> properties;
    common::Uuid uuid;
    bool forge = false;  // an "FML", "FML2" or "FML3" marker part was present

    static BungeeResult<BungeeCordHandshake> parse(std::string_view field);
    std::string format_bungeecord_handshake() const;

    friend bool operator==(const BungeeCordHandshake&, const BungeeCordHandshake&) = default;
};

BungeeResult<BungeeCordHandshake> parse_bungeecord_handshake(std::string_view field);
std::string format_bungeecord_handshake(const BungeeCordHandshake& handshake);

class BungeeCordPluginMessage {
public:
    struct Connect {
        std::string server;
    };
    struct ConnectOther {
        std::string player;
        std::string server;
    };
    struct IpRequest {};
    struct IpResponse {
        std::string ip;
        std::int32_t port = 0;
    };
    struct PlayerCountRequest {
        std::string server;
    };
    struct PlayerCountResponse {
        std::string server;
        std::int32_t count = 0;
    };
    struct PlayerListRequest {
        std::string server;
    };
    struct PlayerListResponse {
        std::string server;
        std::vector<std::string> players;
    };
    struct GetServersRequest {};
    struct GetServersResponse {
        std::vector<std::string> servers;
    };
    struct Message {
        std::string player;
        std::string message;
    };
    struct GetServerRequest {};
    struct GetServerResponse {
        std::string server;
    };
    struct Forward {
        std::string server;
        std::string subchannel;
        Bytes data;
    };
    struct ForwardToPlayer {
        std::string player;
        std::string subchannel;
        Bytes data;
    };
    struct UuidRequest {};
    struct UuidResponse {
        common::Uuid uuid;
    };
    struct UuidOtherRequest {
        std::string player;
    };
    struct UuidOtherResponse {
        std::string player;
        common::Uuid uuid;
    };
    struct ServerIpRequest {
        std::string server;
    };
    struct ServerIpResponse {
        std::string server;
        std::string ip;
        std::uint16_t port = 0;
    };
    struct KickPlayer {
        std::string player;
        std::string reason;
    };
    struct Unknown {
        std::string subchannel;
        Bytes data;
    };

    using Value =
        std::variant<Connect, ConnectOther, IpRequest, IpResponse, PlayerCountRequest,
                     PlayerCountResponse, PlayerListRequest, PlayerListResponse, GetServersRequest,
                     GetServersResponse, Message, GetServerRequest, GetServerResponse, Forward,
                     ForwardToPlayer, UuidRequest, UuidResponse, UuidOtherRequest,
                     UuidOtherResponse, ServerIpRequest, ServerIpResponse, KickPlayer, Unknown>;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    BungeeCordPluginMessage(T&& v) : value_(std::forward<T>(v)) {}  // NOLINT: implicit by design

    // A payload sent to the proxy.
    static BungeeResult<BungeeCordPluginMessage> decode_request(ByteView payload);
    // A payload coming back from the proxy.
    static BungeeResult<BungeeCordPluginMessage> decode_response(ByteView payload);
    BungeeResult<Bytes> encode() const;

    const Value& value() const { return value_; }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

private:
    Value value_;
};

// Reads a u16-prefixed Modified UTF-8 string and advances the cursor.
BungeeResult<std::string> read_java_utf(ByteView& cursor);
// Appends it, or fails with UtfStringTooLong writing nothing.
BungeeResult<void> write_java_utf(Bytes& out, std::string_view text);
BungeeResult<Bytes> read_exact_bytes(ByteView& cursor, std::size_t count);
// Splits at every ", "; empty text gives no elements.
std::vector<std::string> split_comma_list(std::string_view text);

// The client-brand payload: one VarInt-prefixed UTF-8 string.
ProtocolResult<std::string> decode_mc_brand(ByteView payload);
Bytes encode_mc_brand(std::string_view brand);

}  // namespace orvane::protocol::bungeecord
