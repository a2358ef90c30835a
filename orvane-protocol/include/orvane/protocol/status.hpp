// The status exchange of the server-list ping: the request/ping and
// response/pong packets and the status JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/packets/ids.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::protocol {
// Carries a server's status document and the ping number as packets, with one variant type for
// each direction. A StatusResponse becomes JSON text, and that text travels inside a Response;
// from_json goes from text back to the document. Each variant finds its packet id through a
// compile-time table indexed by the alternative it holds. The reader and writer appear here only
// as references, so declaring their names is enough.
class PacketReader;
class PacketWriter;
}  // namespace orvane::protocol

namespace orvane::protocol::packets::status {

struct VersionInfo {
    std::string name;
    std::int32_t protocol = 0;
    friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

struct PlayerSample {
    std::string name;
    // Compared as plain text, so the same UUID in another letter case counts as different.
    std::string id;  // the player's UUID text
    friend bool operator==(const PlayerSample&, const PlayerSample&) = default;
};

struct PlayersInfo {
    std::uint64_t max = 0;
    std::uint64_t online = 0;
    std::vector<PlayerSample> sample;  // left out of the JSON when empty
    friend bool operator==(const PlayersInfo&, const PlayersInfo&) = default;
};

// The status document; JSON keys in field order, compact.
struct StatusResponse {
    VersionInfo version;
    PlayersInfo players;
    types::ChatComponent description;
    std::optional<std::string> favicon;  // "data:image/png;base64,..."
    // Unset is a state of its own: equality tells it apart from false.
    std::optional<bool> enforces_secure_chat;

    ProtocolResult<std::string> to_json() const;
    // The description in the client protocol's chat form.
    ProtocolResult<std::string> to_json_for_protocol(std::int32_t protocol) const;
    static ProtocolResult<StatusResponse> from_json(std::string_view text);

    friend bool operator==(const StatusResponse&, const StatusResponse&) = default;
};

struct Request {
    static constexpr std::int32_t kId = 0x00;
    friend bool operator==(const Request&, const Request&) = default;
};
struct Ping {
    static constexpr std::int32_t kId = 0x01;
    // The client picks this number and expects it back unchanged in Pong.
    std::int64_t payload = 0;
    friend bool operator==(const Ping&, const Ping&) = default;
};
struct Response {
    static constexpr std::int32_t kId = 0x00;
    // Equality compares the raw text, so documents that differ only in spacing or key order are
    // unequal as Response, though their parsed StatusResponse values may match.
    std::string json;
    friend bool operator==(const Response&, const Response&) = default;
};
struct Pong {
    static constexpr std::int32_t kId = 0x01;
    std::int64_t payload = 0;
    friend bool operator==(const Pong&, const Pong&) = default;
};

// The same ids serve every client protocol.
struct StatusServerbound : std::variant<Request, Ping> {
    using variant::variant;
    static ProtocolResult<StatusServerbound> decode(std::int32_t id, PacketReader& reader);
    void encode(PacketWriter& writer) const;
    std::int32_t packet_id() const;
};

struct StatusClientbound : std::variant<Response, Pong> {
    using variant::variant;
    static ProtocolResult<StatusClientbound> decode(std::int32_t id, PacketReader& reader);
    void encode(PacketWriter& writer) const;
    std::int32_t packet_id() const;

    static ProtocolResult<StatusClientbound> from_status_response(const StatusResponse& status);
    static ProtocolResult<StatusClientbound> from_status_response_for_protocol(
        const StatusResponse& status, std::int32_t protocol);
};

// Inside the struct, variant names its std::variant base, which hands these templates the list of
// alternatives. The structs must be complete at this point, so the checks and tables follow them.
static_assert(ids_well_formed<StatusServerbound::variant>());
static_assert(ids_well_formed<StatusClientbound::variant>());
inline constexpr auto kServerboundIds = id_table<StatusServerbound::variant>();
inline constexpr auto kClientboundIds = id_table<StatusClientbound::variant>();

// Defined down here because it needs the table above. Request sits at index 0 and Ping at index 1,
// and the table comes from the same variant, so the two orders agree. The variant must hold a
// packet: one left valueless by an exception has index variant_npos, outside the table.
inline std::int32_t StatusServerbound::packet_id() const {
    return kServerboundIds[index()];
}
inline std::int32_t StatusClientbound::packet_id() const {
    return kClientboundIds[index()];
}

}  // namespace orvane::protocol::packets::status

namespace orvane::protocol::packets {
using status::StatusClientbound;
using status::StatusServerbound;
}  // namespace orvane::protocol::packets
