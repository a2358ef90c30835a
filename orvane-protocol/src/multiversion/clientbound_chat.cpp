// Chat, titles, tab completion, plug-in channels, disconnect, the player
// list, teams and scoreboards for every client.
#include "clientbound_detail.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::detail {

using namespace types::versions;

namespace pl = cbp::player_list;

namespace {

// Turns chat, title, player-list and scoreboard packets into the wire layout of the client's
// protocol. Each arm fills one writer, branching on o.protocol so that fields come in the order
// that version reads, and hands it to Out, which looks up the packet id. The native_ functions
// write the protocol-47 form under fixed ids and skip that lookup. Text goes through three shared
// writers, and names for clients up to 1.12.2 are cut to a length limit, while later clients get
// them whole. Tab completion also reads values held by the translator.
std::string clamp(std::string_view text, std::size_t n) {
    return std::string(clamp_utf16_no_trailing_section(text, n));
}

bool is_action_bar(const cbp::ChatMessage& p) {
    return p.position == cbp::ChatPosition::ActionBar;
}

}  // namespace

void write_legacy_json(PacketWriter& w, const types::ChatComponent& c) {
    w.write_string(c.to_json_string_legacy());
}

// The inner call yields one string and the outer one wraps it in a fresh text component, so the
// payload is still JSON but has no nested parts.
void write_flattened_action_bar(PacketWriter& w, const types::ChatComponent& c) {
    w.write_string(
        types::ChatComponent::text(types::chat_component_to_legacy_str(c)).to_json_string_legacy());
}

// Appends straight to the writer's buffer, so the call has to stand exactly where the text field
// belongs in the packet.
void write_text(PacketWriter& w, const types::ChatComponent& c, std::int32_t protocol) {
    write_text_component(w.bytes_mut(), c, protocol);
}

void arm(Out& o, const cbp::ChatMessage& p) {
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(128);
    // Before 1.19 one packet carries both chat and action bar, told apart by the position byte
    // after the text.
    if (pr < v1_19) {
        if (is_action_bar(p) && pr <= v1_10)
            write_flattened_action_bar(w, p.message);
        else
            write_text(w, p.message, pr);
        w.write_u8(static_cast<std::uint8_t>(p.position));
        // From 1.16 the packet ends in a sender UUID. The message has no sender to pass on, so a
        // value-initialised one fills the field.
        if (pr >= v1_16) w.write_uuid(common::Uuid{});
        o.push(cb::ChatMessage, std::move(w));
        return;
    }
    write_text(w, p.message, pr);
    // 1.19 reads a chat type number, here 2 for the action bar and 1 for other positions. Later
    // protocols read a flag in its place, true for the action bar.
    if (pr == v1_19)
        w.write_varint(is_action_bar(p) ? 2 : 1);
    else
        w.write_bool(is_action_bar(p));
    o.push(cb::SystemChat, std::move(w));
}

// Matches what the chat arm does for clients up to 1.10, except that the other positions use the
// legacy JSON writer directly.
void native_chat(Out& o, const cbp::ChatMessage& p) {
    auto w = Out::writer(128);
    if (is_action_bar(p))
        write_flattened_action_bar(w, p.message);
    else
        write_legacy_json(w, p.message);
    w.write_u8(static_cast<std::uint8_t>(p.position));
    o.push_native(0x02, std::move(w));
}

void arm(Out& o, const cbp::Title& p) {
    namespace t = cbp::title;
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(96);
    if (pr < v1_17) {
        // The variant index doubles as the wire number, so the order of the alternatives in the
        // action type is part of the protocol.
        auto action = static_cast<std::int32_t>(p.action.index());
        // 1.11 gave number 2 to the action bar, which moves the later actions up by one: index 2
        // goes out as 3 and index 3 as 4, while 0 and 1 stay.
        if (pr >= v1_11 && action >= 2) ++action;
        w.write_varint(action);
        std::visit(
            [&](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                // An alternative that matches neither branch adds nothing, as its action number is
                // the whole payload.
                if constexpr (std::is_same_v<A, t::SetTitle> || std::is_same_v<A, t::SetSubtitle>) {
                    write_text(w, a.text, pr);
                } else if constexpr (std::is_same_v<A, t::SetTimes>) {
                    w.write_i32(a.fade_in);
                    w.write_i32(a.stay);
                    w.write_i32(a.fade_out);
                }
            },
            p.action);
        o.push(cb::Title, std::move(w));
        return;
    }
    // From 1.17 the actions are separate packets. Each branch moves the shared writer away, which
    // works because a visit runs exactly one of them.
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, t::SetTitle>) {
                write_text(w, a.text, pr);
                o.push(cb::SetTitleText, std::move(w));
            } else if constexpr (std::is_same_v<A, t::SetSubtitle>) {
                write_text(w, a.text, pr);
                o.push(cb::SetSubtitleText, std::move(w));
            } else if constexpr (std::is_same_v<A, t::SetTimes>) {
                w.write_i32(a.fade_in);
                w.write_i32(a.stay);
                w.write_i32(a.fade_out);
                o.push(cb::SetTitleTimes, std::move(w));
            } else {
                // What is left is hiding or resetting. The flag is true for Reset, which also
                // restores the default times.
                w.write_bool(std::is_same_v<A, t::Reset>);
                o.push(cb::ClearTitles, std::move(w));
            }
        },
        p.action);
}

// Sends the variant index unshifted, because protocol 47 has no action-bar entry among its title
// actions.
void native_title(Out& o, const cbp::Title& p) {
    namespace t = cbp::title;
    auto w = Out::writer(96);
    w.write_varint(static_cast<std::int32_t>(p.action.index()));
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, t::SetTitle> || std::is_same_v<A, t::SetSubtitle>) {
                write_legacy_json(w, a.text);
            } else if constexpr (std::is_same_v<A, t::SetTimes>) {
                w.write_i32(a.fade_in);
                w.write_i32(a.stay);
                w.write_i32(a.fade_out);
            }
        },
        p.action);
    o.push_native(0x45, std::move(w));
}

void arm(Out& o, const cbp::TabComplete& p) {
    auto w = Out::writer(64);
    // From 1.13 a reply names the request it answers and the start and length of the text it
    // replaces. These come from the translator, so they must be stored there before this arm runs.
    if (o.protocol >= v1_13) {
        w.write_varint(o.t.tab_complete_transaction_id);
        w.write_varint(o.t.tab_complete_span.first);
        w.write_varint(o.t.tab_complete_span.second);
    }
    w.write_varint(static_cast<std::int32_t>(p.matches.size()));
    for (const auto& m : p.matches) {
        w.write_string(m);
        // False says that no tooltip follows this match.
        if (o.protocol >= v1_13) w.write_bool(false);
    }
    o.push(cb::TabComplete, std::move(w));
}

// Only the channel name is adapted. The data bytes go out as they came, so a channel whose content
// differs between versions is not converted here.
void arm(Out& o, const cbp::PluginMessage& p) {
    auto w = Out::writer(32 + p.data.size());
    w.write_string(translate_channel_outbound(p.channel, o.protocol));
    w.write_bytes(ByteView(p.data));
    o.push(cb::PluginMessage, std::move(w));
}

void arm(Out& o, const cbp::Disconnect& p) {
    auto w = Out::writer(96);
    write_text(w, p.reason, o.protocol);
    o.push(cb::Disconnect, std::move(w));
}

// Uses the legacy JSON form and id 0x40 whatever o.protocol holds.
void native_disconnect(Out& o, const cbp::Disconnect& p) {
    auto w = Out::writer(96);
    write_legacy_json(w, p.reason);
    o.push_native(0x40, std::move(w));
}

// ---- player list ----

namespace {

void write_properties(PacketWriter& w, const std::vector<types::ProfileProperty>& props) {
    w.write_varint(static_cast<std::int32_t>(props.size()));
    for (const auto& prop : props) {
        w.write_string(prop.name);
        w.write_string(prop.value);
        // The flag tells the client whether a signature string follows, so the two lines must
        // agree.
        w.write_bool(prop.signature.has_value());
        if (prop.signature) w.write_string(*prop.signature);
    }
}

// Without a name a single false is written, and the client falls back to the profile name.
void write_display(PacketWriter& w, const std::optional<types::ChatComponent>& name,
                   std::int32_t protocol) {
    w.write_bool(name.has_value());
    if (name) write_text(w, *name, protocol);
}

// The one player-list packet of a protocol: the classic form below 761, the
// update and remove packets from 761.
RawPacket encode_player_list_modern(const cbp::PlayerListAction& action, std::int32_t protocol,
                                    std::int32_t update_id, std::int32_t remove_id) {
    // The action is visited twice: first for the header (mask or action number, then the entry
    // count), then for the entries themselves.
    auto w = PacketWriter::with_capacity(128);
    if (protocol >= v1_19_3) {
        // From 761 removal is its own packet of bare UUIDs and returns here under remove_id. The
        // RemovePlayer branch of the entry loop below therefore serves older protocols.
        if (const auto* remove = std::get_if<pl::RemovePlayer>(&action)) {
            w.write_varint(static_cast<std::int32_t>(remove->entries.size()));
            for (const auto& u : remove->entries) w.write_uuid(u);
            return RawPacket{remove_id, std::move(w).take()};
        }
        std::visit(
            [&](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                // The byte is a mask of the fields each entry carries. 61 is 1 + 4 + 8 + 16 + 32:
                // profile, game mode, listed flag, ping and display name. 189 adds 128 for the
                // byte written last from 1.21.4. Mask and entry loop have to change together, or
                // the client misreads the rest.
                if constexpr (std::is_same_v<A, pl::AddPlayer>)
                    w.write_u8(protocol >= v1_21_4 ? 189 : 61);
                else if constexpr (std::is_same_v<A, pl::UpdateGameMode>)
                    w.write_u8(4);
                else if constexpr (std::is_same_v<A, pl::UpdateLatency>)
                    w.write_u8(16);
                else if constexpr (std::is_same_v<A, pl::UpdateDisplayName>)
                    w.write_u8(32);
                if constexpr (!std::is_same_v<A, pl::RemovePlayer>)
                    w.write_varint(static_cast<std::int32_t>(a.entries.size()));
            },
            action);
    } else {
        // Below 761 the variant index is the action number, removal included, so the alternatives
        // must keep their order.
        w.write_varint(static_cast<std::int32_t>(action.index()));
        std::visit(
            [&](const auto& a) { w.write_varint(static_cast<std::int32_t>(a.entries.size())); },
            action);
    }
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            for (const auto& e : a.entries) {
                if constexpr (std::is_same_v<A, pl::AddPlayer>) {
                    w.write_uuid(e.uuid);
                    w.write_string(e.name);
                    write_properties(w, e.properties);
                    w.write_varint(e.game_mode.to_u8());
                    if (protocol >= v1_19_3) {
                        // Profiles named like "NPC_guard" are sent but not listed: the client
                        // needs the profile to show the player entity, while the tab list stays
                        // free of it.
                        w.write_bool(!e.name.starts_with("NPC_"));
                        w.write_varint(e.ping);
                        write_display(w, e.display_name, protocol);
                        // Belongs to bit 128 of the mask. It comes last because the client reads
                        // the fields in the order of their bits.
                        if (protocol >= v1_21_4) w.write_u8(1);
                    } else {
                        w.write_varint(e.ping);
                        write_display(w, e.display_name, protocol);
                        // From 1.19 to 760 a flag closes the entry. Zero means that no chat
                        // signing key follows.
                        if (protocol >= v1_19) w.write_u8(0);
                    }
                } else if constexpr (std::is_same_v<A, pl::UpdateGameMode>) {
                    w.write_uuid(e.uuid);
                    w.write_varint(e.game_mode.to_u8());
                } else if constexpr (std::is_same_v<A, pl::UpdateLatency>) {
                    w.write_uuid(e.uuid);
                    w.write_varint(e.ping);
                } else if constexpr (std::is_same_v<A, pl::UpdateDisplayName>) {
                    w.write_uuid(e.uuid);
                    write_display(w, e.display_name, protocol);
                } else {
                    // Removal entries are the UUIDs themselves, not structs.
                    w.write_uuid(e);
                }
            }
        },
        action);
    return RawPacket{update_id, std::move(w).take()};
}

}  // namespace

// One action may need either of two ids, so both are looked up before encoding and the encoder
// returns the one that applies.
void arm(Out& o, const cbp::PlayerListItem& p) {
    RawPacket packet = encode_player_list_modern(p.action, o.protocol, o.id(cb::PlayerListItem),
                                                 o.id(cb::PlayerInfoRemove));
    // This path appends to the list directly instead of through Out::push, so it has to test for a
    // missing packet (-1) itself.
    if (packet.id >= 0) o.list.push(packet.id, std::move(packet.payload));
}

// Passing 47 selects the classic form, in which removal also goes out under 0x38. The remove id is
// thus not used and can be -1.
void native_player_list(Out& o, const cbp::PlayerListItem& p) {
    RawPacket packet = encode_player_list_modern(p.action, 47, 0x38, -1);
    o.list.push(packet.id, std::move(packet.payload));
}

void arm(Out& o, const cbp::PlayerListHeaderFooter& p) {
    auto w = Out::writer(128);
    write_text(w, p.header, o.protocol);
    write_text(w, p.footer, o.protocol);
    o.push(cb::PlayerListHeaderFooter, std::move(w));
}

void native_header_footer(Out& o, const cbp::PlayerListHeaderFooter& p) {
    auto w = Out::writer(128);
    write_legacy_json(w, p.header);
    write_legacy_json(w, p.footer);
    o.push_native(0x47, std::move(w));
}

// ---- scoreboard ----

void arm(Out& o, const cbp::ScoreboardObjective& p) {
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(64);
    // Score and display packets cut the objective name to the same 16 units. The limits must stay
    // equal, or old clients could no longer match those packets to this objective.
    w.write_string(pr <= v1_12_2 ? clamp(p.name, 16) : p.name);
    w.write_u8(static_cast<std::uint8_t>(p.mode));
    // A removal ends after name and mode.
    if (p.mode != cbp::ScoreboardObjectiveMode::Remove) {
        const std::string display = p.display_name.value_or("");
        if (pr < v1_13) {
            w.write_string(clamp(display, 32));
            // Old clients read the render type as a word, with "integer" when none is given.
            w.write_string(clamp(p.objective_type.value_or("integer"), 16));
        } else {
            write_text(w, types::ChatComponent::from_legacy_str(display), pr);
            // Newer clients read a number: 1 for exactly "hearts", 0 for any other type or none.
            w.write_varint(p.objective_type && *p.objective_type == "hearts" ? 1 : 0);
            // Zero says that no number format follows.
            if (pr >= v1_20_3) w.write_u8(0);
        }
    }
    o.push(cb::ScoreboardObjective, std::move(w));
}

void arm(Out& o, const cbp::UpdateScore& p) {
    const std::int32_t pr = o.protocol;
    const bool set = p.action == cbp::UpdateScoreAction::Set;
    auto w = Out::writer(64);
    // Before 1.20.3 one packet both sets and removes, and the value follows only when the action
    // is Set.
    if (pr < v1_20_3) {
        w.write_string(pr <= v1_12_2 ? clamp(p.entry_name, 40) : p.entry_name);
        w.write_u8(static_cast<std::uint8_t>(p.action));
        w.write_string(pr <= v1_12_2 ? clamp(p.objective, 16) : p.objective);
        if (set) w.write_varint(p.value.value_or(0));
        o.push(cb::UpdateScore, std::move(w));
        return;
    }
    w.write_string(p.entry_name);
    // From 1.20.3 removal is a separate packet. An empty objective is sent as a false flag with no
    // name, which clears the entry's scores in all objectives.
    if (!set) {
        w.write_bool(!p.objective.empty());
        if (!p.objective.empty()) w.write_string(p.objective);
        o.push(cb::ResetScore, std::move(w));
        return;
    }
    w.write_string(p.objective);
    w.write_varint(p.value.value_or(0));
    // The two zeros mark the optional display name and number format as absent.
    w.write_u8(0);
    w.write_u8(0);
    o.push(cb::UpdateScore, std::move(w));
}

// Same fields as the arm writes for clients up to 1.12.2, with both cuts applied unconditionally.
void native_update_score(Out& o, const cbp::UpdateScore& p) {
    auto w = Out::writer(64);
    w.write_string(clamp(p.entry_name, 40));
    w.write_u8(static_cast<std::uint8_t>(p.action));
    w.write_string(clamp(p.objective, 16));
    if (p.action == cbp::UpdateScoreAction::Set) w.write_varint(p.value.value_or(0));
    o.push_native(0x3C, std::move(w));
}

void arm(Out& o, const cbp::DisplayScoreboard& p) {
    auto w = Out::writer(24);
    // For positions 0 to 127 both forms give the same single byte; they differ from 128 on.
    if (o.protocol < v1_20_2)
        w.write_u8(p.position);
    else
        w.write_varint(p.position);
    w.write_string(o.protocol <= v1_12_2 ? clamp(p.objective, 16) : p.objective);
    o.push(cb::DisplayScoreboard, std::move(w));
}

namespace {

// Any word not listed, "always" included, gives 0, so an unknown setting leaves name tags visible.
std::int32_t visibility_number(std::string_view v) {
    if (v == "never") return 1;
    if (v == "hideForOtherTeams") return 2;
    if (v == "hideForOwnTeam") return 3;
    return 0;
}

// Create and UpdateInfo both pass through here, so each must offer the fields read below. There
// are three layouts, and they differ in field order as well as in encoding.
template <class Info>
void write_team_params(PacketWriter& w, std::string_view team_name, const Info& t,
                       std::int32_t protocol) {
    // Members of this one team do not collide; every other team gets "always". The rule is derived
    // from the name because no collision setting is read from the team itself.
    const bool npcs = team_name == "_orvane_npcs";
    const std::string_view collision = npcs ? "never" : "always";
    const std::int32_t collision_number = npcs ? 1 : 0;
    const auto text = [&](std::string_view legacy) {
        write_text(w, types::ChatComponent::from_legacy_str(legacy), protocol);
    };
    // Up to 1.12.2 the texts are plain strings with section codes. Prefix and suffix precede the
    // flags, and the colour is a signed byte, so -1 passes through.
    if (protocol < v1_13) {
        w.write_string(clamp(t.display_name, 32));
        w.write_string(clamp(t.prefix, 16));
        w.write_string(clamp(t.suffix, 16));
        w.write_u8(t.friendly_fire);
        w.write_string(clamp(t.name_tag_visibility, 32));
        w.write_string(collision);
        w.write_i8(t.color);
        return;
    }
    if (protocol <= v26_1) {
        text(t.display_name);
        w.write_u8(t.friendly_fire);
        // 1.21.5 replaced the two rule words with numbers, in the same places.
        if (protocol < v1_21_5) {
            w.write_string(t.name_tag_visibility);
            w.write_string(collision);
        } else {
            w.write_varint(visibility_number(t.name_tag_visibility));
            w.write_varint(collision_number);
        }
        // Values 0 to 20 pass unchanged. Anything else becomes 21, the reset format, so -1 is sent
        // as 21.
        w.write_varint(t.color >= 0 && t.color <= 20 ? t.color : 21);
        text(t.prefix);
        text(t.suffix);
        return;
    }
    // After 26.1 prefix and suffix follow the display name, and the friendly-fire byte moves to
    // the end.
    text(t.display_name);
    text(t.prefix);
    text(t.suffix);
    w.write_varint(visibility_number(t.name_tag_visibility));
    w.write_varint(collision_number);
    // This layout takes just the 16 real colours. A format value such as 17, which the previous
    // layout sends as it is, becomes a false flag with no colour byte.
    const bool colour = t.color >= 0 && t.color < 16;
    w.write_bool(colour);
    if (colour) w.write_u8(static_cast<std::uint8_t>(t.color));
    w.write_u8(t.friendly_fire);
}

void write_names(PacketWriter& w, const std::vector<std::string>& names, std::int32_t protocol) {
    w.write_varint(static_cast<std::int32_t>(names.size()));
    // The limit of 40 equals the one for score entry names, so a long name is cut alike in both
    // and still matches.
    for (const auto& n : names) w.write_string(protocol <= v1_12_2 ? clamp(n, 40) : n);
}

}  // namespace

void arm(Out& o, const cbp::Teams& p) {
    namespace tm = cbp::team;
    const std::int32_t pr = o.protocol;
    auto w = Out::writer(96);
    w.write_string(pr <= v1_12_2 ? clamp(p.name, 16) : p.name);
    // The mode number is the variant index, so the order of the team alternatives is fixed by the
    // protocol. A mode without a branch below consists of name and mode alone.
    w.write_u8(static_cast<std::uint8_t>(p.mode.index()));
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, tm::Create>) {
                // Gets the uncut name, because the collision rule compares it whole.
                write_team_params(w, p.name, m, pr);
                write_names(w, m.players, pr);
            } else if constexpr (std::is_same_v<M, tm::UpdateInfo>) {
                write_team_params(w, p.name, m, pr);
            } else if constexpr (std::is_same_v<M, tm::AddPlayers> ||
                                 std::is_same_v<M, tm::RemovePlayers>) {
                write_names(w, m.players, pr);
            }
        },
        p.mode);
    o.push(cb::Teams, std::move(w));
}

}  // namespace orvane::protocol::multiversion::detail

namespace orvane::protocol::multiversion {

using namespace types::versions;

std::string translate_channel_outbound(std::string_view channel, std::int32_t protocol) {
    if (protocol < v1_13) return std::string(channel);
    // The fixed names must be tested before the general rule, which would give another result:
    // "MC|BOpen" would turn into "minecraft:mc_bopen" instead of "minecraft:book_open".
    if (channel == "MC|Brand") return "minecraft:brand";
    if (channel == "MC|BOpen") return "minecraft:book_open";
    if (channel == "BungeeCord") return "bungeecord:main";
    // A name that already has a namespace is passed on unchanged, upper case included.
    if (channel.find(':') != std::string_view::npos) return std::string(channel);
    // Other old names are made to fit the newer naming: ASCII letters go to lower case and "|"
    // becomes "_", so "MC|TrList" gives "minecraft:mc_trlist". Further characters are copied as
    // they are.
    std::string out = "minecraft:";
    for (char c : channel) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if (c == '|')
            out += '_';
        else
            out += c;
    }
    return out;
}

}  // namespace orvane::protocol::multiversion
