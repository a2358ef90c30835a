// Codec of the tab-list, team and sidebar packets: texts are cut to the
// protocol-47 client's limits when written; reads cut nothing.
#include "packets/scoreboard_codec.hpp"

namespace orvane::protocol::packets::play::clientbound {

using detail::FieldReader;
using detail::Tag;

namespace {
constexpr std::size_t kMaxString = kMaxStringLength;
}  // namespace

// ---- PlayerListItem ----

namespace {

void write_display_name(PacketWriter& w, const std::optional<types::ChatComponent>& name) {
    w.write_bool(name.has_value());
    if (name) w.write_string(name->to_json_string_legacy());
}

void read_display_name(FieldReader& io, std::optional<types::ChatComponent>& name) {
    bool present = false;
    io.boolean(present);
    if (!io.ok() || !present) return;
    types::ChatComponent c;
    io.chat(c);
    if (io.ok()) name = std::move(c);
}

void read_game_mode(FieldReader& io, types::GameMode& mode) {
    std::int32_t v = 0;
    io.varint(v);
    if (!io.ok()) return;
    if (v < 0 || v > 3) return io.fail_with(ProtocolError::InvalidEnumValue{"GameMode", v});
    mode = types::GameMode(static_cast<types::GameMode::Value>(v));
}

template <class T, class F>
void read_entries(FieldReader& io, std::size_t count, std::vector<T>& out, F&& each) {
    out.reserve(std::min<std::size_t>(count, 256));
    for (std::size_t i = 0; i < count && io.ok(); ++i) {
        if (io.raw().remaining() == 0) return io.fail_with(ProtocolError::UnexpectedEof{});
        T entry{};
        each(entry);
        if (io.ok()) out.push_back(std::move(entry));
    }
}

}  // namespace

void encode_player_list_item(PacketWriter& w, const PlayerListAction& action) {
    w.write_u8(static_cast<std::uint8_t>(action.index()));
    std::visit([&](const auto& a) { w.write_varint(static_cast<std::int32_t>(a.entries.size())); },
               action);
    namespace pl = player_list;
    if (const auto* add = std::get_if<pl::AddPlayer>(&action)) {
        for (const auto& e : add->entries) {
            w.write_uuid(e.uuid);
            w.write_string(e.name);
            w.write_varint(static_cast<std::int32_t>(e.properties.size()));
            for (const auto& prop : e.properties) {
                w.write_string(prop.name);
                w.write_string(prop.value);
                w.write_bool(prop.signature.has_value());
                if (prop.signature) w.write_string(*prop.signature);
            }
            w.write_u8(e.game_mode.to_u8());
            w.write_varint(e.ping);
            write_display_name(w, e.display_name);
        }
    } else if (const auto* gm = std::get_if<pl::UpdateGameMode>(&action)) {
        for (const auto& e : gm->entries) {
            w.write_uuid(e.uuid);
            w.write_u8(e.game_mode.to_u8());
        }
    } else if (const auto* lat = std::get_if<pl::UpdateLatency>(&action)) {
        for (const auto& e : lat->entries) {
            w.write_uuid(e.uuid);
            w.write_varint(e.ping);
        }
    } else if (const auto* dn = std::get_if<pl::UpdateDisplayName>(&action)) {
        for (const auto& e : dn->entries) {
            w.write_uuid(e.uuid);
            write_display_name(w, e.display_name);
        }
    } else if (const auto* rm = std::get_if<pl::RemovePlayer>(&action)) {
        for (const auto& u : rm->entries) w.write_uuid(u);
    }
}

ProtocolResult<PlayerListAction> decode_player_list_item(PacketReader& r) {
    namespace pl = player_list;
    FieldReader io(r);
    std::int32_t action = 0;
    std::int32_t count = 0;
    io.varint(action);
    io.varint(count);
    if (!io.ok()) return std::unexpected(std::move(*io.error()));
    if (count < 0) return fail(ProtocolError::NegativeLength{count});
    if (static_cast<std::uint32_t>(action) > 4)
        return fail(ProtocolError::InvalidEnumValue{"PlayerListAction", action});
    const auto n = static_cast<std::size_t>(count);
    PlayerListAction out;
    switch (action) {
        case 0: {
            pl::AddPlayer add;
            read_entries(io, n, add.entries, [&](PlayerListAddEntry& e) {
                io.uuid(e.uuid);
                io.string(e.name, 16);
                std::int32_t props = 0;
                io.varint(props);
                if (!io.ok()) return;
                if (props < 0) return io.fail_with(ProtocolError::NegativeLength{props});
                e.properties.reserve(std::min<std::size_t>(static_cast<std::size_t>(props), 64));
                for (std::int32_t i = 0; i < props && io.ok(); ++i) {
                    types::ProfileProperty prop;
                    io.string(prop.name, kMaxString);
                    io.string(prop.value, kMaxString);
                    bool signed_prop = false;
                    io.boolean(signed_prop);
                    if (io.ok() && signed_prop) {
                        std::string sig;
                        io.string(sig, kMaxString);
                        prop.signature = std::move(sig);
                    }
                    if (io.ok()) e.properties.push_back(std::move(prop));
                }
                read_game_mode(io, e.game_mode);
                io.varint(e.ping);
                read_display_name(io, e.display_name);
            });
            out = std::move(add);
            break;
        }
        case 1: {
            pl::UpdateGameMode gm;
            read_entries(io, n, gm.entries, [&](pl::GameModeEntry& e) {
                io.uuid(e.uuid);
                read_game_mode(io, e.game_mode);
            });
            out = std::move(gm);
            break;
        }
        case 2: {
            pl::UpdateLatency lat;
            read_entries(io, n, lat.entries, [&](pl::LatencyEntry& e) {
                io.uuid(e.uuid);
                io.varint(e.ping);
            });
            out = std::move(lat);
            break;
        }
        case 3: {
            pl::UpdateDisplayName dn;
            read_entries(io, n, dn.entries, [&](pl::DisplayNameEntry& e) {
                io.uuid(e.uuid);
                read_display_name(io, e.display_name);
            });
            out = std::move(dn);
            break;
        }
        default: {
            pl::RemovePlayer rm;
            read_entries(io, n, rm.entries, [&](common::Uuid& u) { io.uuid(u); });
            out = std::move(rm);
            break;
        }
    }
    return io.finish(std::move(out));
}

void encode_body(const PlayerListItem& p, PacketWriter& w) {
    encode_player_list_item(w, p.action);
}

ProtocolResult<PlayerListItem> decode_body(Tag<PlayerListItem>, PacketReader& r) {
    auto action = decode_player_list_item(r);
    if (!action) return std::unexpected(std::move(action.error()));
    return PlayerListItem{std::move(*action)};
}

// ---- Teams ----

namespace {

template <class Info>
void write_team_info(PacketWriter& w, const Info& t) {
    w.write_string(detail::cut(t.display_name, 32));
    w.write_string(detail::cut(t.prefix, 16));
    w.write_string(detail::cut(t.suffix, 16));
    w.write_u8(t.friendly_fire);
    w.write_string(detail::cut(t.name_tag_visibility, 32));
    w.write_i8(t.color);
}

void write_team_players(PacketWriter& w, const std::vector<std::string>& players) {
    w.write_varint(static_cast<std::int32_t>(players.size()));
    for (const auto& name : players) w.write_string(detail::cut(name, 40));
}

template <class Info>
void read_team_info(FieldReader& io, Info& t) {
    std::int8_t friendly_fire = 0;
    io.string(t.display_name, kMaxString);
    io.string(t.prefix, kMaxString);
    io.string(t.suffix, kMaxString);
    io.i8(friendly_fire);
    t.friendly_fire = static_cast<std::uint8_t>(friendly_fire);
    io.string(t.name_tag_visibility, kMaxString);
    io.i8(t.color);
}

void read_team_players(FieldReader& io, std::vector<std::string>& players) {
    io.list_varint(players, 4096,
                   [](std::string& name, FieldReader& e) { e.string(name, kMaxString); });
}

}  // namespace

void encode_teams(PacketWriter& w, std::string_view name, const TeamMode& mode) {
    namespace t = team;
    w.write_string(detail::cut(name, 16));
    w.write_u8(static_cast<std::uint8_t>(mode.index()));
    if (const auto* c = std::get_if<t::Create>(&mode)) {
        write_team_info(w, *c);
        write_team_players(w, c->players);
    } else if (const auto* u = std::get_if<t::UpdateInfo>(&mode)) {
        write_team_info(w, *u);
    } else if (const auto* a = std::get_if<t::AddPlayers>(&mode)) {
        write_team_players(w, a->players);
    } else if (const auto* rp = std::get_if<t::RemovePlayers>(&mode)) {
        write_team_players(w, rp->players);
    }
}

ProtocolResult<Teams> decode_teams(PacketReader& r) {
    namespace t = team;
    FieldReader io(r);
    Teams p;
    std::uint8_t mode = 0;
    io.string(p.name, kMaxString);
    io.u8(mode);
    if (!io.ok()) return std::unexpected(std::move(*io.error()));
    switch (mode) {
        case 0: {
            t::Create c;
            read_team_info(io, c);
            read_team_players(io, c.players);
            p.mode = std::move(c);
            break;
        }
        case 1:
            p.mode = t::Remove{};
            break;
        case 2: {
            t::UpdateInfo u;
            read_team_info(io, u);
            p.mode = std::move(u);
            break;
        }
        case 3: {
            t::AddPlayers a;
            read_team_players(io, a.players);
            p.mode = std::move(a);
            break;
        }
        case 4: {
            t::RemovePlayers rp;
            read_team_players(io, rp.players);
            p.mode = std::move(rp);
            break;
        }
        default:
            return fail(
                ProtocolError::InvalidEnumValue{"TeamMode", static_cast<std::int8_t>(mode)});
    }
    return io.finish(std::move(p));
}

void encode_body(const Teams& p, PacketWriter& w) {
    encode_teams(w, p.name, p.mode);
}
ProtocolResult<Teams> decode_body(Tag<Teams>, PacketReader& r) {
    return decode_teams(r);
}

// ---- Scoreboard ----

void encode_body(const ScoreboardObjective& p, PacketWriter& w) {
    w.write_string(detail::cut(p.name, 16));
    w.write_u8(static_cast<std::uint8_t>(p.mode));
    if (p.mode == ScoreboardObjectiveMode::Remove) return;
    w.write_string(detail::cut(p.display_name.value_or(std::string()), 32));
    w.write_string(p.objective_type ? detail::cut(*p.objective_type, 16)
                                    : std::string_view("integer"));
}

ProtocolResult<ScoreboardObjective> decode_body(Tag<ScoreboardObjective>, PacketReader& r) {
    FieldReader io(r);
    ScoreboardObjective p;
    std::uint8_t mode = 0;
    io.string(p.name, kMaxString);
    io.u8(mode);
    if (!io.ok()) return std::unexpected(std::move(*io.error()));
    if (mode > 2) return fail(ProtocolError::InvalidEnumValue{"ScoreboardObjectiveMode", mode});
    p.mode = static_cast<ScoreboardObjectiveMode>(mode);
    if (p.mode != ScoreboardObjectiveMode::Remove) {
        std::string display, type;
        io.string(display, kMaxString);
        io.string(type, kMaxString);
        p.display_name = std::move(display);
        p.objective_type = std::move(type);
    }
    return io.finish(std::move(p));
}

void encode_body(const UpdateScore& p, PacketWriter& w) {
    w.write_string(detail::cut(p.entry_name, 40));
    w.write_u8(static_cast<std::uint8_t>(p.action));
    w.write_string(detail::cut(p.objective, 16));
    if (p.action == UpdateScoreAction::Set) w.write_varint(p.value.value_or(0));
}

ProtocolResult<UpdateScore> decode_body(Tag<UpdateScore>, PacketReader& r) {
    FieldReader io(r);
    UpdateScore p;
    std::uint8_t action = 0;
    io.string(p.entry_name, kMaxString);
    io.u8(action);
    if (!io.ok()) return std::unexpected(std::move(*io.error()));
    if (action > 1) return fail(ProtocolError::InvalidEnumValue{"UpdateScoreAction", action});
    p.action = static_cast<UpdateScoreAction>(action);
    io.string(p.objective, kMaxString);
    if (p.action == UpdateScoreAction::Set) {
        std::int32_t value = 0;
        io.varint(value);
        p.value = value;
    }
    return io.finish(std::move(p));
}

void encode_body(const DisplayScoreboard& p, PacketWriter& w) {
    w.write_u8(p.position);
    w.write_string(detail::cut(p.objective, 16));
}

ProtocolResult<DisplayScoreboard> decode_body(Tag<DisplayScoreboard>, PacketReader& r) {
    FieldReader io(r);
    DisplayScoreboard p;
    std::int8_t position = 0;
    io.i8(position);
    p.position = static_cast<std::uint8_t>(position);
    io.string(p.objective, kMaxString);
    return io.finish(std::move(p));
}

}  // namespace orvane::protocol::packets::play::clientbound
