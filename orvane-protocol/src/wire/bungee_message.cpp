// The "BungeeCord" channel payloads, Java UTF strings and the brand payload.
#include <fmt/format.h>

#include "orvane/common/mutf8.hpp"
#include "orvane/protocol/bungee.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/protocol/writer.hpp"

namespace orvane::protocol::bungeecord {

using M = BungeeCordPluginMessage;

BungeeResult<std::string> read_java_utf(ByteView& cursor) {
    if (cursor.size() < 2) return fail(BungeeCordError::UnexpectedEof{});
    const std::size_t n = (std::size_t{cursor[0]} << 8) | cursor[1];
    if (cursor.size() - 2 < n) return fail(BungeeCordError::UnexpectedEof{});
    const ByteView bytes = cursor.subspan(2, n);
    cursor = cursor.subspan(2 + n);
    auto text = decode_modified_utf8(bytes);
    if (!text) return fail(BungeeCordError::InvalidPayload{std::move(text.error())});
    return std::move(*text);
}

BungeeResult<void> write_java_utf(Bytes& out, std::string_view text) {
    const std::size_t n = common::mutf8::encoded_length(text);
    if (n > 65535) return fail(BungeeCordError::UtfStringTooLong{n});
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    const std::size_t at = out.size();
    out.resize(at + n);
    common::mutf8::encode_into(text, out.data() + at);
    return {};
}

BungeeResult<Bytes> read_exact_bytes(ByteView& cursor, std::size_t count) {
    if (cursor.size() < count) return fail(BungeeCordError::UnexpectedEof{});
    Bytes out(cursor.begin(), cursor.begin() + static_cast<std::ptrdiff_t>(count));
    cursor = cursor.subspan(count);
    return out;
}

std::vector<std::string> split_comma_list(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(", ", start);
        if (at == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
}

namespace {

struct Fields {
    ByteView cur;

    BungeeResult<std::string> utf() { return read_java_utf(cur); }
    BungeeResult<std::int32_t> i32() {
        if (cur.size() < 4) return fail(BungeeCordError::UnexpectedEof{});
        const std::uint32_t v = (std::uint32_t{cur[0]} << 24) | (std::uint32_t{cur[1]} << 16) |
                                (std::uint32_t{cur[2]} << 8) | cur[3];
        cur = cur.subspan(4);
        return static_cast<std::int32_t>(v);
    }
    BungeeResult<std::uint16_t> u16() {
        if (cur.size() < 2) return fail(BungeeCordError::UnexpectedEof{});
        const auto v = static_cast<std::uint16_t>((cur[0] << 8) | cur[1]);
        cur = cur.subspan(2);
        return v;
    }
    BungeeResult<common::Uuid> uuid() {
        auto s = utf();
        if (!s) return fail(s.error());
        auto u = types::parse_uuid_flexible(*s);
        if (!u) return fail(BungeeCordError::InvalidUuid{u.error().full()});
        return *u;
    }
    BungeeResult<std::vector<std::string>> list() {
        auto s = utf();
        if (!s) return fail(s.error());
        return split_comma_list(*s);
    }
    BungeeResult<Bytes> forward_data(std::string_view variant) {
        if (cur.size() < 2) return fail(BungeeCordError::UnexpectedEof{});
        const auto len = static_cast<std::int16_t>((cur[0] << 8) | cur[1]);
        cur = cur.subspan(2);
        if (len < 0)
            return fail(BungeeCordError::InvalidPayload{
                fmt::format("negative {} length {}", variant, len)});
        return read_exact_bytes(cur, static_cast<std::size_t>(len));
    }
};

// Unwraps a field or returns its error from the enclosing function.
#define BUNGEE_TRY(var, expr)                   \
    auto var##_r = (expr);                      \
    if (!var##_r) return fail(var##_r.error()); \
    auto var = std::move(*var##_r)

BungeeResult<M> decode(ByteView payload, bool request) {
    Fields f{payload};
    BUNGEE_TRY(name, f.utf());
    auto unknown = [&]() -> BungeeResult<M> {
        return M::Unknown{name, Bytes(f.cur.begin(), f.cur.end())};
    };
    if (name == "Forward") {
        BUNGEE_TRY(server, f.utf());
        BUNGEE_TRY(sub, f.utf());
        BUNGEE_TRY(data, f.forward_data("Forward"));
        return M::Forward{server, sub, data};
    }
    if (name == "ForwardToPlayer") {
        BUNGEE_TRY(player, f.utf());
        BUNGEE_TRY(sub, f.utf());
        BUNGEE_TRY(data, f.forward_data("ForwardToPlayer"));
        return M::ForwardToPlayer{player, sub, data};
    }
    if (request) {
        if (name == "Connect") {
            BUNGEE_TRY(server, f.utf());
            return M::Connect{server};
        }
        if (name == "ConnectOther") {
            BUNGEE_TRY(player, f.utf());
            BUNGEE_TRY(server, f.utf());
            return M::ConnectOther{player, server};
        }
        if (name == "IP") return M::IpRequest{};
        if (name == "PlayerCount") {
            BUNGEE_TRY(server, f.utf());
            return M::PlayerCountRequest{server};
        }
        if (name == "PlayerList") {
            BUNGEE_TRY(server, f.utf());
            return M::PlayerListRequest{server};
        }
        if (name == "GetServers") return M::GetServersRequest{};
        if (name == "Message") {
            BUNGEE_TRY(player, f.utf());
            BUNGEE_TRY(message, f.utf());
            return M::Message{player, message};
        }
        if (name == "GetServer") return M::GetServerRequest{};
        if (name == "UUID") return M::UuidRequest{};
        if (name == "UUIDOther") {
            BUNGEE_TRY(player, f.utf());
            return M::UuidOtherRequest{player};
        }
        if (name == "ServerIP") {
            BUNGEE_TRY(server, f.utf());
            return M::ServerIpRequest{server};
        }
        if (name == "KickPlayer") {
            BUNGEE_TRY(player, f.utf());
            BUNGEE_TRY(reason, f.utf());
            return M::KickPlayer{player, reason};
        }
        return unknown();
    }
    if (name == "IP") {
        BUNGEE_TRY(ip, f.utf());
        BUNGEE_TRY(port, f.i32());
        return M::IpResponse{ip, port};
    }
    if (name == "PlayerCount") {
        BUNGEE_TRY(server, f.utf());
        BUNGEE_TRY(count, f.i32());
        return M::PlayerCountResponse{server, count};
    }
    if (name == "PlayerList") {
        BUNGEE_TRY(server, f.utf());
        BUNGEE_TRY(players, f.list());
        return M::PlayerListResponse{server, players};
    }
    if (name == "GetServers") {
        BUNGEE_TRY(servers, f.list());
        return M::GetServersResponse{servers};
    }
    if (name == "GetServer") {
        BUNGEE_TRY(server, f.utf());
        return M::GetServerResponse{server};
    }
    if (name == "UUID") {
        BUNGEE_TRY(uuid, f.uuid());
        return M::UuidResponse{uuid};
    }
    if (name == "UUIDOther") {
        BUNGEE_TRY(player, f.utf());
        BUNGEE_TRY(uuid, f.uuid());
        return M::UuidOtherResponse{player, uuid};
    }
    if (name == "ServerIP") {
        BUNGEE_TRY(server, f.utf());
        BUNGEE_TRY(ip, f.utf());
        BUNGEE_TRY(port, f.u16());
        return M::ServerIpResponse{server, ip, port};
    }
    return unknown();
}

#undef BUNGEE_TRY

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    return out;
}

struct Encoder {
    Bytes out;
    std::optional<BungeeCordError> error;

    Encoder& utf(std::string_view s) {
        if (!error)
            if (auto ok = write_java_utf(out, s); !ok) error = ok.error();
        return *this;
    }
    Encoder& i32(std::int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
        return *this;
    }
    Encoder& u16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Encoder& uuid(const common::Uuid& u) { return utf(types::format_uuid_undashed(u)); }
    Encoder& data(const Bytes& d) {
        u16(static_cast<std::uint16_t>(d.size()));
        out.insert(out.end(), d.begin(), d.end());
        return *this;
    }
};

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

BungeeResult<M> M::decode_request(ByteView payload) {
    return decode(payload, true);
}
BungeeResult<M> M::decode_response(ByteView payload) {
    return decode(payload, false);
}

BungeeResult<Bytes> M::encode() const {
    if (const auto* f = get_if<Forward>(); f && f->data.size() > 32767)
        return fail(BungeeCordError::InvalidPayload{
            fmt::format("Forward payload length {} exceeds i16::MAX", f->data.size())});
    if (const auto* f = get_if<ForwardToPlayer>(); f && f->data.size() > 32767)
        return fail(BungeeCordError::InvalidPayload{
            fmt::format("ForwardToPlayer payload length {} exceeds i16::MAX", f->data.size())});
    Encoder e;
    std::visit(
        Overloaded{
            [&](const Connect& m) { e.utf("Connect").utf(m.server); },
            [&](const ConnectOther& m) { e.utf("ConnectOther").utf(m.player).utf(m.server); },
            [&](const IpRequest&) { e.utf("IP"); },
            [&](const IpResponse& m) { e.utf("IP").utf(m.ip).i32(m.port); },
            [&](const PlayerCountRequest& m) { e.utf("PlayerCount").utf(m.server); },
            [&](const PlayerCountResponse& m) { e.utf("PlayerCount").utf(m.server).i32(m.count); },
            [&](const PlayerListRequest& m) { e.utf("PlayerList").utf(m.server); },
            [&](const PlayerListResponse& m) {
                e.utf("PlayerList").utf(m.server).utf(join(m.players));
            },
            [&](const GetServersRequest&) { e.utf("GetServers"); },
            [&](const GetServersResponse& m) { e.utf("GetServers").utf(join(m.servers)); },
            [&](const Message& m) { e.utf("Message").utf(m.player).utf(m.message); },
            [&](const GetServerRequest&) { e.utf("GetServer"); },
            [&](const GetServerResponse& m) { e.utf("GetServer").utf(m.server); },
            [&](const Forward& m) {
                e.utf("Forward").utf(m.server).utf(m.subchannel).data(m.data);
            },
            [&](const ForwardToPlayer& m) {
                e.utf("ForwardToPlayer").utf(m.player).utf(m.subchannel).data(m.data);
            },
            [&](const UuidRequest&) { e.utf("UUID"); },
            [&](const UuidResponse& m) { e.utf("UUID").uuid(m.uuid); },
            [&](const UuidOtherRequest& m) { e.utf("UUIDOther").utf(m.player); },
            [&](const UuidOtherResponse& m) { e.utf("UUIDOther").utf(m.player).uuid(m.uuid); },
            [&](const ServerIpRequest& m) { e.utf("ServerIP").utf(m.server); },
            [&](const ServerIpResponse& m) {
                e.utf("ServerIP").utf(m.server).utf(m.ip).u16(m.port);
            },
            [&](const KickPlayer& m) { e.utf("KickPlayer").utf(m.player).utf(m.reason); },
            [&](const Unknown& m) {
                e.utf(m.subchannel);
                e.out.insert(e.out.end(), m.data.begin(), m.data.end());
            },
        },
        value_);
    if (e.error) return fail(*e.error);
    return std::move(e.out);
}

ProtocolResult<std::string> decode_mc_brand(ByteView payload) {
    PacketReader r(payload);
    return r.read_string_bounded(kMaxStringLength);
}

Bytes encode_mc_brand(std::string_view brand) {
    PacketWriter w = PacketWriter::with_capacity(brand.size() + 5);
    w.write_string(brand);
    return std::move(w).take();
}

}  // namespace orvane::protocol::bungeecord
