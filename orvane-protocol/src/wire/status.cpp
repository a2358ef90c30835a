// The status document's JSON forms and the four status packets.
#include "orvane/protocol/status.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::packets::status {

using namespace types::versions;

namespace {

using common::JsonReader;
using common::JsonResult;

// Converts the server status between JSON text and its structs, and codes the packets that carry
// it. Writing goes through append_document, which builds the text by hand in a fixed key order,
// with the description passed in as ready JSON. Reading starts in from_json and descends through
// read_status and the smaller readers, which share read_record for field dispatch and
// required-field checks. The response packet holds the status as plain text: from_status_response
// serializes it, but StatusClientbound::decode does not parse it.
void append_document(std::string& out, const StatusResponse& s, std::string_view description_json) {
    out += "{\"version\":{\"name\":";
    common::append_json_string(out, s.version.name);
    out += ",\"protocol\":";
    out += std::to_string(s.version.protocol);
    out += "},\"players\":{\"max\":";
    out += std::to_string(s.players.max);
    out += ",\"online\":";
    out += std::to_string(s.players.online);
    // An empty sample list is left out altogether; read_players takes the missing key as an empty
    // list, so this round-trips.
    if (!s.players.sample.empty()) {
        out += ",\"sample\":[";
        bool first = true;
        for (const auto& p : s.players.sample) {
            if (!first) out += ',';
            first = false;
            out += "{\"name\":";
            common::append_json_string(out, p.name);
            out += ",\"id\":";
            common::append_json_string(out, p.id);
            out += '}';
        }
        out += ']';
    }
    out += "},\"description\":";
    // Inserted without escaping, so it must already be a complete JSON value.
    out += description_json;
    if (s.favicon) {
        out += ",\"favicon\":";
        common::append_json_string(out, *s.favicon);
    }
    // Tests whether the optional holds a value, not the value itself: a stored false is still
    // written, and only an unset one is left out.
    if (s.enforces_secure_chat) {
        out += ",\"enforcesSecureChat\":";
        out += *s.enforces_secure_chat ? "true" : "false";
    }
    out += '}';
}

ProtocolError json_error(const common::JsonError& e) {
    return ProtocolError::Json{e.to_string()};
}

// Reads a record written either as an object or as an array of its fields in
// declaration order (where trailing optional fields may be left out).
template <class Record, std::size_t N, class ReadField>
JsonResult<void> read_record(JsonReader& r, std::string_view name,
                             const std::array<std::string_view, N>& keys, std::size_t required,
                             ReadField&& read_field) {
    // read_field(i) must read the value of keys[i] and nothing more. The required count runs from
    // the front of keys, so optional fields have to come last.
    const std::string expected = fmt::format("struct {}", name);
    if (r.peek() == common::JsonKind::array) {
        if (auto ok = r.begin_array(expected); !ok) return ok;
        std::size_t i = 0;
        while (r.next_element()) {
            if (i >= N) {
                r.skip();  // extra elements are ignored like unknown keys
                continue;
            }
            if (auto ok = read_field(i); !ok) return ok;
            ++i;
        }
        // Skipped extras do not count in i. With 3 required fields out of 5, a two-element array
        // fails with length 2, while three elements pass.
        if (i < required)
            return std::unexpected(
                r.invalid_length(i, fmt::format("struct {} with {} elements", name, N)));
        return {};
    }
    if (auto ok = r.begin_object(expected); !ok) return ok;
    std::array<common::JsonFieldKey, N> fields;
    // Each key carries its index, which comes back to the callback, so the object form uses the
    // same read_field numbering as the array form.
    for (std::size_t i = 0; i < N; ++i) fields[i] = {keys[i], static_cast<unsigned>(i)};
    // One bit per field, which limits N to 64. For the keys name and protocol, an object with only
    // protocol gives seen = 2; bit 0 is clear, so name is reported missing.
    std::uint64_t seen = 0;
    auto ok = common::read_fields(r, fields, [&](unsigned f) {
        seen |= std::uint64_t{1} << f;
        return read_field(f);
    });
    if (!ok) return ok;
    // The missing field reported is the first in declaration order, whatever order the object
    // used.
    for (std::size_t i = 0; i < required; ++i)
        if ((seen & (std::uint64_t{1} << i)) == 0) return std::unexpected(r.missing_field(keys[i]));
    return {};
}

JsonResult<std::int32_t> read_i32(JsonReader& r) {
    if (r.peek_number()) {
        // Taken before the read, since read_i64 moves past the number that the range error has to
        // describe.
        const std::string what = r.describe_next();
        auto v = r.read_i64();
        if (!v) return std::unexpected(v.error());
        // Both ends are accepted: 2147483647 passes, while 2147483648 is refused rather than
        // narrowed.
        if (*v < std::numeric_limits<std::int32_t>::min() ||
            *v > std::numeric_limits<std::int32_t>::max())
            return std::unexpected(r.error(fmt::format("invalid value: {}, expected i32", what)));
        return static_cast<std::int32_t>(*v);
    }
    return std::unexpected(r.invalid_type("i32"));
}

// The lambda's f is the index into keys, so the order of keys and the branches must change
// together. The same holds for the other record readers below.
JsonResult<VersionInfo> read_version(JsonReader& r) {
    VersionInfo v;
    static constexpr std::array<std::string_view, 2> keys = {"name", "protocol"};
    auto ok =
        read_record<VersionInfo>(r, "VersionInfo", keys, 2, [&](std::size_t f) -> JsonResult<void> {
            if (f == 0) {
                auto s = r.read_string();
                if (!s) return std::unexpected(s.error());
                v.name = std::move(*s);
            } else {
                auto p = read_i32(r);
                if (!p) return std::unexpected(p.error());
                v.protocol = *p;
            }
            return {};
        });
    if (!ok) return std::unexpected(ok.error());
    return v;
}

// Both fields are plain strings; the id is stored as given, with no check of its form.
JsonResult<PlayerSample> read_sample(JsonReader& r) {
    PlayerSample p;
    static constexpr std::array<std::string_view, 2> keys = {"name", "id"};
    auto ok = read_record<PlayerSample>(r, "PlayerSample", keys, 2,
                                        [&](std::size_t f) -> JsonResult<void> {
                                            auto s = r.read_string();
                                            if (!s) return std::unexpected(s.error());
                                            (f == 0 ? p.name : p.id) = std::move(*s);
                                            return {};
                                        });
    if (!ok) return std::unexpected(ok.error());
    return p;
}

// Only sample is optional: a missing key, or an array form with just two elements, leaves the list
// empty.
JsonResult<PlayersInfo> read_players(JsonReader& r) {
    PlayersInfo p;
    static constexpr std::array<std::string_view, 3> keys = {"max", "online", "sample"};
    auto ok =
        read_record<PlayersInfo>(r, "PlayersInfo", keys, 2, [&](std::size_t f) -> JsonResult<void> {
            if (f < 2) {
                auto n = r.read_u64();
                if (!n) return std::unexpected(n.error());
                (f == 0 ? p.max : p.online) = *n;
                return {};
            }
            if (auto open = r.begin_array(); !open) return open;
            // The nested array is read to its end before returning, so read_record finds the
            // reader at the next field. One bad sample fails the whole document.
            while (r.next_element()) {
                auto s = read_sample(r);
                if (!s) return std::unexpected(s.error());
                p.sample.push_back(std::move(*s));
            }
            return {};
        });
    if (!ok) return std::unexpected(ok.error());
    return p;
}

// The first three keys are required; favicon and enforcesSecureChat stay at their defaults when
// missing.
JsonResult<StatusResponse> read_status(JsonReader& r) {
    StatusResponse s;
    static constexpr std::array<std::string_view, 5> keys = {"version", "players", "description",
                                                             "favicon", "enforcesSecureChat"};
    auto ok = read_record<StatusResponse>(r, "StatusResponse", keys, 3,
                                          [&](std::size_t f) -> JsonResult<void> {
                                              switch (f) {
                                                  case 0: {
                                                      auto v = read_version(r);
                                                      if (!v) return std::unexpected(v.error());
                                                      s.version = std::move(*v);
                                                      return {};
                                                  }
                                                  case 1: {
                                                      auto p = read_players(r);
                                                      if (!p) return std::unexpected(p.error());
                                                      s.players = std::move(*p);
                                                      return {};
                                                  }
                                                  case 2: {
                                                      auto d = types::ChatComponent::deserialize(r);
                                                      if (!d) return std::unexpected(d.error());
                                                      s.description = std::move(*d);
                                                      return {};
                                                  }
                                                  case 3: {
                                                      auto v = r.read_optional_string();
                                                      if (!v) return std::unexpected(v.error());
                                                      s.favicon = std::move(*v);
                                                      return {};
                                                  }
                                                  // Only index 4 gets here, since the indexes run
                                                  // below the five keys and 0 to 3 have their own
                                                  // cases.
                                                  default: {
                                                      auto v = r.read_optional_bool();
                                                      if (!v) return std::unexpected(v.error());
                                                      s.enforces_secure_chat = *v;
                                                      return {};
                                                  }
                                              }
                                          });
    if (!ok) return std::unexpected(ok.error());
    return s;
}

}  // namespace

// No path here returns an error; the result type matches to_json_for_protocol, which can fail.
ProtocolResult<std::string> StatusResponse::to_json() const {
    std::string out;
    append_document(out, *this, description.to_json_string());
    return out;
}

ProtocolResult<std::string> StatusResponse::to_json_for_protocol(std::int32_t protocol) const {
    // Both ends are included: v1_16 and v1_20_2 themselves get the plain rendering, and protocols
    // below or above get the one made for their number.
    if (protocol >= v1_16 && protocol <= v1_20_2) return to_json();
    // Re-parsed into a generic value, whose objects keep their members sorted.
    auto value = common::parse_json(description.to_json_string_for_protocol(protocol));
    if (!value) return fail(json_error(value.error()));
    // Only the description goes through the generic value, so the outer keys keep
    // append_document's order.
    std::string out;
    append_document(out, *this, common::write_json(*value));
    return out;
}

// Failures from opening the text and from reading its fields both come back as
// ProtocolError::Json, carrying the reader's message.
ProtocolResult<StatusResponse> StatusResponse::from_json(std::string_view text) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return fail(json_error(reader.error()));
    auto s = read_status(*reader);
    if (!s) return fail(json_error(s.error()));
    return std::move(*s);
}

// The id is passed in, so r must already stand at the payload. An unknown id fails without reading
// anything from r.
ProtocolResult<StatusServerbound> StatusServerbound::decode(std::int32_t id, PacketReader& r) {
    switch (id) {
        case Request::kId:
            return StatusServerbound{Request{}};  // any payload is ignored
        case Ping::kId: {
            auto v = r.read_i64();
            if (!v) return fail(v.error());
            return StatusServerbound{Ping{*v}};
        }
        default:
            return fail(ProtocolError::UnknownPacketId{ConnectionState::Status, id});
    }
}

// Writes the payload only, so the packet id has to be written separately. A Request adds no bytes
// at all.
void StatusServerbound::encode(PacketWriter& w) const {
    if (const auto* p = std::get_if<Ping>(this)) w.write_i64(p->payload);
}

ProtocolResult<StatusClientbound> StatusClientbound::decode(std::int32_t id, PacketReader& r) {
    switch (id) {
        case Response::kId: {
            // The bound is in UTF-16 units, as read_string_bounded counts them. Text that is not
            // valid JSON still decodes as a Response and fails only when given to
            // StatusResponse::from_json.
            auto s = r.read_string_bounded(kMaxStringLength);
            if (!s) return fail(s.error());
            return StatusClientbound{Response{std::move(*s)}};
        }
        case Pong::kId: {
            auto v = r.read_i64();
            if (!v) return fail(v.error());
            return StatusClientbound{Pong{*v}};
        }
        default:
            return fail(ProtocolError::UnknownPacketId{ConnectionState::Status, id});
    }
}

// Payload only, as in StatusServerbound::encode. Whatever is not a Response is taken to be a Pong,
// so a new alternative needs its own branch here, or std::get throws std::bad_variant_access.
void StatusClientbound::encode(PacketWriter& w) const {
    if (const auto* r = std::get_if<Response>(this))
        w.write_string(r->json);
    else
        w.write_i64(std::get<Pong>(*this).payload);
}

// Serializes at once, so later changes to status do not reach the packet.
ProtocolResult<StatusClientbound> StatusClientbound::from_status_response(
    const StatusResponse& status) {
    auto json = status.to_json();
    if (!json) return fail(json.error());
    return StatusClientbound{Response{std::move(*json)}};
}

// Unlike from_status_response, this can fail for protocols outside the plain range, because the
// rendered description is parsed again there.
ProtocolResult<StatusClientbound> StatusClientbound::from_status_response_for_protocol(
    const StatusResponse& status, std::int32_t protocol) {
    auto json = status.to_json_for_protocol(protocol);
    if (!json) return fail(json.error());
    return StatusClientbound{Response{std::move(*json)}};
}

}  // namespace orvane::protocol::packets::status
