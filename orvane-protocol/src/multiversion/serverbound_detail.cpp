// Serverbound translations of single packet kinds, the native path and the
// helpers they share.
#include "serverbound_detail.hpp"

#include <cmath>

#include "orvane/protocol/reader.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace sbp = packets::play::serverbound;

namespace detail {

namespace {

// Newer clients may send two packets for one click where 1.8 sends one; a second packet that
// arrives within this time is dropped. The limit itself still counts as a duplicate.
constexpr auto kDuplicateWindow = std::chrono::milliseconds(65);
// Wider window for a use-item whose sequence number directly follows that of the placement; the
// number is further evidence that both belong to one click.
constexpr auto kSequencedWindow = std::chrono::milliseconds(250);

// Success without a packet: the input was read correctly, but there is nothing to pass on. It
// differs from fail, which reports malformed input.
Decoded nothing() {
    return std::optional<packets::PlayServerbound>();
}
Decoded give(packets::PlayServerbound p) {
    return std::optional<packets::PlayServerbound>(std::move(p));
}

ProtocolResult<void> skip(PacketReader& r, std::size_t n) {
    if (auto b = r.read_bytes(n); !b) return fail(b.error());
    return {};
}

ProtocolResult<void> skip_byte_array(PacketReader& r) {
    auto n = r.read_varint();
    if (!n) return fail(n.error());
    // Must precede the cast, which would turn -1 into a huge size.
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    return skip(r, static_cast<std::size_t>(*n));
}

ProtocolResult<std::int32_t> bounded_count(PacketReader& r, const char* what) {
    auto n = r.read_varint();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    // The count comes from the client and drives loops, so it is capped before any entry is read.
    if (*n > 64)
        return fail(ProtocolError::InvalidFrame{fmt::format("{} {} exceeds max 64", what, *n)});
    return *n;
}

// The last-seen entries of 760: count, each a UUID and a signature, then an
// optional last-received entry.
ProtocolResult<void> skip_last_seen_760(PacketReader& r, const char* what) {
    // Nothing is kept; the entries are walked only to find where they end, since each signature
    // has its own length.
    auto n = bounded_count(r, what);
    if (!n) return fail(n.error());
    for (std::int32_t i = 0; i < *n; ++i) {
        if (auto u = skip(r, 16); !u) return u;
        if (auto s = skip_byte_array(r); !s) return s;
    }
    auto has = r.read_bool();
    if (!has) return fail(has.error());
    if (*has) {
        if (auto u = skip(r, 16); !u) return u;
        if (auto s = skip_byte_array(r); !s) return s;
    }
    return {};
}

// An interact that repeats the interact-at just before it, on the same target.
bool is_interact_duplicate(VersionTranslator& t, std::int32_t target,
                           VersionTranslator::Clock::time_point now) {
    // The record is taken out whether it matches or not, so one interact-at can suppress at most
    // one interact. A second interact right after the first is passed on.
    const auto pending = std::exchange(t.pending_interact_at, std::nullopt);
    return pending && pending->target == target && now - pending->at <= kDuplicateWindow;
}

}  // namespace

// The carried item is cleared for whichever window closes, while the other records are removed
// only for this window id.
void forget_window(VersionTranslator& t, std::uint8_t window) {
    t.carried_item.reset();
    t.window_mirror.erase(window);
    t.container_sizes.erase(window);
    t.brewing_stand_windows.erase(window);
}

Decoded decode_native(VersionTranslator& t, std::int32_t id, ByteView payload,
                      Clock::time_point now) {
    // A duplicate counts only if it follows its partner closely. A placement ends a waiting
    // interact-at, an entity use ends a waiting placement, and other packets end both. Ids 0x0F
    // and 0x0A leave both records alone, so they may arrive between the two halves of one click.
    if (id == 0x08) {
        t.pending_interact_at.reset();
    } else if (id == 0x02) {
        t.last_block_placement.reset();
    } else if (id != 0x0F && id != 0x0A) {
        t.pending_interact_at.reset();
        t.last_block_placement.reset();
    }
    PacketReader r(payload);
    if (id == 0x0F) {
        auto window = r.read_u8();
        if (!window) return fail(window.error());
        auto action = r.read_i16();
        if (!action) return fail(action.error());
        if (auto accepted = r.read_bool(); !accepted) return fail(accepted.error());
        if (!r.empty())
            return fail(ProtocolError::InvalidFrame{
                fmt::format("trailing {} bytes in 1.8.9 ConfirmTransaction", r.remaining())});
        // Only window 0 with an action from -32000 to -1 is passed on. Others, such as action 5 or
        // any action for window 3, are read in full and dropped.
        if (*window == 0 && *action >= -32000 && *action <= -1)
            return give(sbp::ConfirmTransaction{*action});
        return nothing();
    }
    if (id == 0x11) {
        // Only the length is checked, and the packet is then dropped.
        if (payload.size() < 2) return fail(ProtocolError::UnexpectedEof{});
        return nothing();
    }
    if (id == 0x12) {
        // The position and the four lines are read to check their form, and then dropped.
        if (auto pos = r.read_position(); !pos) return fail(pos.error());
        for (int i = 0; i < 4; ++i)
            if (auto line = r.read_string_bounded(32767); !line) return fail(line.error());
        return nothing();
    }
    auto decoded = packets::PlayServerbound::decode(id, r);
    if (!decoded) return fail(decoded.error());
    // Attack clears the record, interact-at sets it, and a plain interact is compared with it.
    if (auto* use = std::get_if<sbp::UseEntity>(&*decoded)) {
        if (std::holds_alternative<sbp::use_entity::Attack>(use->action)) {
            t.pending_interact_at.reset();
        } else if (std::holds_alternative<sbp::use_entity::InteractAt>(use->action)) {
            t.pending_interact_at = VersionTranslator::InteractAt{use->target, now};
        } else if (is_interact_duplicate(t, use->target, now)) {
            return nothing();
        }
    } else if (auto* place = std::get_if<sbp::PlayerBlockPlacement>(&*decoded)) {
        // As an unsigned byte, -1 becomes 255, the value for using an item without a block. Values
        // below 128 are clicks on a block and start the duplicate window.
        const auto face = static_cast<std::uint8_t>(place->face);
        if (face < 128) {
            t.last_block_placement = VersionTranslator::BlockPlacement{false, 0, now};
        } else if (face == 255) {
            // Drops the item use that follows a block click within 65 ms; taking the record out
            // lets the next use through.
            const auto last = std::exchange(t.last_block_placement, std::nullopt);
            if (last && now - last->at <= kDuplicateWindow) return nothing();
        }
    } else if (auto* close = std::get_if<sbp::CloseWindow>(&*decoded)) {
        // The state has to go with the window, since its id may be used again for another one.
        forget_window(t, close->window_id);
    }
    return give(std::move(*decoded));
}

Decoded decode_teleport_confirm(VersionTranslator& t, PacketReader& r) {
    auto id = r.read_varint();
    if (!id) return fail(id.error());
    std::optional<types::Location> reported;
    if (t.protocol() >= v26_3) {
        // Three doubles and two floats make 3 * 8 + 2 * 4 = 32 bytes. The exact length is checked
        // first, which is why the reads below are dereferenced without tests.
        if (r.remaining() != 32)
            return fail(ProtocolError::InvalidFrame{fmt::format(
                "26.3+ ConfirmTeleportation expected 32 trailing coordinate bytes, got {}",
                r.remaining())});
        types::Location l;
        l.x = *r.read_f64();
        l.y = *r.read_f64();
        l.z = *r.read_f64();
        l.yaw = *r.read_f32();
        l.pitch = *r.read_f32();
        l.on_ground = false;
        reported = l;
    }
    auto& pending = t.pending_teleports;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].first != *id) continue;
        const types::Location sent = pending[i].second;
        // Removes the confirmed teleport and every older one before it. With 4, 5 and 6 pending,
        // confirming 5 leaves only 6. An id that is not pending changes nothing.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        t.confirmed_teleports.push_back(ConfirmedTeleport{sent, *id, reported});
        // Keeps the queue bounded when nobody collects the confirmations; the oldest goes first.
        if (t.confirmed_teleports.size() > VersionTranslator::kQueueLimit)
            t.confirmed_teleports.pop_front();
        break;
    }
    return nothing();
}

Decoded decode_use_entity(VersionTranslator& t, PacketReader& r, Clock::time_point now) {
    auto target = r.read_varint();
    if (!target) return fail(target.error());
    if (t.protocol() >= v26_1) {
        auto hand = r.read_varint();
        if (!hand) return fail(hand.error());
        auto point = read_lp_vec3(r);
        if (!point) return fail(point.error());
        if (auto sneaking = r.read_bool(); !sneaking) return fail(sneaking.error());
        // Tested only after the whole packet has been read, so malformed off-hand packets still
        // fail. Only the main hand is passed on, as 1.8 has no second one.
        if (*hand != 0) return nothing();
        return give(
            sbp::UseEntity{*target, sbp::use_entity::InteractAt{static_cast<float>((*point)[0]),
                                                                static_cast<float>((*point)[1]),
                                                                static_cast<float>((*point)[2])}});
    }
    auto action = r.read_varint();
    if (!action) return fail(action.error());
    if (*action < 0 || *action > 2)
        return fail(ProtocolError::InvalidEnumValue{"UseEntityAction", *action});
    // The action is 0 for interact, 1 for attack and 2 for interact-at; only the last has a point,
    // and attack alone has no hand.
    sbp::UseEntityAction out = sbp::use_entity::Attack{};
    std::int32_t hand = 0;
    if (*action == 2) {
        // The declarators run from left to right, so the three floats are read in wire order.
        auto x = r.read_f32(), y = r.read_f32(), z = r.read_f32();
        if (!x || !y || !z) return fail(ProtocolError::UnexpectedEof{});
        out = sbp::use_entity::InteractAt{*x, *y, *z};
    }
    if (*action != 1) {
        auto h = r.read_varint();
        if (!h) return fail(h.error());
        hand = *h;
    }
    if (t.protocol() >= v1_16 && !r.empty())
        if (auto sneaking = r.read_bool(); !sneaking) return fail(sneaking.error());
    if (hand != 0) return nothing();
    if (*action == 1) {
        t.pending_interact_at.reset();
        return give(sbp::UseEntity{*target, sbp::use_entity::Attack{}});
    }
    if (*action == 2) {
        // Recorded so that the plain interact a client sends right after it on the same target is
        // recognised as a repeat.
        t.pending_interact_at = VersionTranslator::InteractAt{*target, now};
        return give(sbp::UseEntity{*target, out});
    }
    if (is_interact_duplicate(t, *target, now)) return nothing();
    return give(sbp::UseEntity{*target, sbp::use_entity::Interact{}});
}

Decoded decode_digging(VersionTranslator& t, PacketReader& r) {
    const std::int32_t p = t.protocol();
    auto status = r.read_varint();
    if (!status) return fail(status.error());
    auto pos = read_versioned_position(r, p);
    if (!pos) return fail(pos.error());
    auto face = r.read_u8();
    if (!face) return fail(face.error());
    if (p >= v1_19) {
        auto seq = r.read_varint();
        if (!seq) return fail(seq.error());
        // Stored before the status is checked, so the acknowledgement is still owed when the dig
        // itself is dropped below.
        t.pending_block_ack = *seq;
    }
    std::int32_t s = *status;
    // Checked on the full integer, before the cast to one byte could fold 256 into 0.
    if (s > 255 || s < 0) return fail(ProtocolError::InvalidEnumValue{"PlayerDigging.status", s});
    if (p >= v1_21_11 && p <= v26_2 && s == 7) return nothing();
    if (p >= v26_3) {
        if (s == 1 || s == 8) return nothing();
        // From 26.3 on status 1 is an extra value, so those after it move down by one: 2 becomes 1
        // and 7 becomes 6. Status 0 is unchanged.
        if (s >= 2 && s <= 7) s -= 1;
        if (s >= 9 && p > v26_4_1) return nothing();
    }
    return give(sbp::PlayerDigging{static_cast<std::uint8_t>(s), *pos, *face});
}

Decoded decode_use_item(VersionTranslator& t, PacketReader& r, Clock::time_point now) {
    const std::int32_t p = t.protocol();
    // Set before anything is parsed, so an off-hand use and a use dropped as a duplicate count as
    // well.
    t.right_clicked = true;
    auto hand = r.read_varint();
    if (!hand) return fail(hand.error());
    std::optional<std::int32_t> sequence;
    if (p >= v1_19) {
        auto seq = r.read_varint();
        if (!seq) return fail(seq.error());
        sequence = *seq;
        t.pending_block_ack = *seq;
    }
    std::optional<std::pair<float, float>> rotation;
    if (p >= v1_21 && r.remaining() >= 8) {
        const float yaw = *r.read_f32();
        const float pitch = *r.read_f32();
        rotation = std::pair{yaw, pitch};
    }
    // Returns before the placement record is taken out, so an off-hand use does not spend the
    // record that the main-hand use is compared with.
    if (*hand != 0) return nothing();
    const auto last = std::exchange(t.last_block_placement, std::nullopt);
    if (last) {
        const auto since = now - last->at;
        if (since <= kDuplicateWindow) return nothing();
        // If the placement had sequence 41, a use with 42 is dropped up to 250 ms later, while one
        // with 43 is dropped only within the 65 ms window.
        if (p >= v1_19 && last->sequenced && sequence && *sequence == last->sequence + 1 &&
            since <= kSequencedWindow)
            return nothing();
    }
    // NaN or infinite angles are not stored, and an older rotation is cleared so that it cannot be
    // applied to this use.
    if (rotation && std::isfinite(rotation->first) && std::isfinite(rotation->second))
        t.use_item_rotation = rotation;
    else
        t.use_item_rotation.reset();
    sbp::PlayerBlockPlacement out;
    // Position and face of -1 are the 1.8 form for using the held item without a target block.
    out.position = types::BlockPos{-1, -1, -1};
    out.face = -1;
    return give(out);
}

Decoded decode_entity_action(VersionTranslator& t, PacketReader& r) {
    auto entity = r.read_varint();
    if (!entity) return fail(entity.error());
    auto action = r.read_varint();
    if (!action) return fail(action.error());
    auto boost = r.read_varint();
    if (!boost) return fail(boost.error());
    std::int32_t mapped = -1;
    const std::int32_t a = *action;
    // Up to 1.21.5 the numbers 0 to 5 agree with 1.8, and 7 becomes 6. Number 6 has no counterpart
    // and is dropped. The sneaking state is tracked here because this packet carries it.
    if (t.protocol() < v1_21_6) {
        if (a == 0) t.sneaking = true;
        if (a == 1) t.sneaking = false;
        if (a >= 0 && a <= 5) mapped = a;
        if (a == 7) mapped = 6;
    } else {
        // From 1.21.6 on the two sneaking actions are gone and the rest moved down by two: 0
        // becomes 2 and 3 becomes 5. Entry 4 is dropped. Sneaking then comes from the input bits
        // in decode_steer_vehicle.
        static constexpr std::int32_t kMap[] = {2, 3, 4, 5, -1, 6};
        if (a >= 0 && a <= 5) mapped = kMap[a];
    }
    if (mapped < 0) return nothing();
    return give(sbp::EntityAction{*entity, static_cast<sbp::EntityActionKind>(mapped), *boost});
}

Decoded decode_steer_vehicle(VersionTranslator& t, PacketReader& r) {
    if (t.protocol() < v1_21_2) {
        // Two floats and a byte; checking the nine bytes at once allows the plain dereferences
        // below.
        if (r.remaining() < 9) return fail(ProtocolError::UnexpectedEof{});
        const float sideways = *r.read_f32();
        const float forward = *r.read_f32();
        const std::uint8_t flags = *r.read_u8();
        return give(sbp::SteerVehicle{sideways, forward, flags});
    }
    auto bits = r.read_u8();
    if (!bits) return fail(bits.error());
    // Opposite keys cancel out to 0, as do two released ones.
    const auto axis = [](bool plus, bool minus) {
        return plus && !minus ? 1.0F : (minus && !plus ? -1.0F : 0.0F);
    };
    const float forward = axis((*bits & 1) != 0, (*bits & 2) != 0);
    const float sideways = axis((*bits & 4) != 0, (*bits & 8) != 0);
    // Moves bits 16 and 32 down to 1 and 2, the jump and unmount flags of the old packet. Input
    // 0x25 gives forward 1, sideways 1 and flags 2.
    const auto flags = static_cast<std::uint8_t>((*bits >> 4) & 3);
    const bool sneak = (*bits & 32) != 0;
    const bool riding = t.player_entity_id && t.passenger_map.contains(*t.player_entity_id);
    // While the player's own id is unknown, riding cannot be decided, so the input is passed on as
    // steering.
    if (!t.player_entity_id || riding) {
        // Sneaking in a vehicle means getting off, so it is not kept as a sneaking state.
        if (riding && sneak) t.sneaking = false;
        return give(sbp::SteerVehicle{sideways, forward, flags});
    }
    // The input packet holds the current state of the keys, so an action is made only when
    // sneaking changes. From 1.21.2 to 1.21.5 the client still sends its own sneaking action, and
    // producing one here would double it.
    if (t.protocol() >= v1_21_6 && sneak != t.sneaking) {
        t.sneaking = sneak;
        return give(sbp::EntityAction{
            *t.player_entity_id,
            sneak ? sbp::EntityActionKind::StartSneaking : sbp::EntityActionKind::StopSneaking, 0});
    }
    return nothing();
}

Decoded decode_client_settings(VersionTranslator& t, PacketReader& r) {
    const std::int32_t p = t.protocol();
    auto locale = r.read_string_bounded(16);
    if (!locale) return fail(locale.error());
    auto view = r.read_i8();
    if (!view) return fail(view.error());
    auto mode = r.read_varint();
    if (!mode) return fail(mode.error());
    // The range is checked before the value is narrowed to one byte.
    if (*mode > 2 || *mode < 0)
        return fail(ProtocolError::InvalidEnumValue{"ClientSettings.chat_mode", *mode});
    auto colours = r.read_bool();
    if (!colours) return fail(colours.error());
    auto skin = r.read_u8();
    if (!skin) return fail(skin.error());
    // Main hand, text filtering, server listing and particles are not used.
    if (!r.empty()) (void)r.read_varint();
    if (p >= v1_17 && !r.empty()) (void)r.read_bool();
    if (p >= v1_18 && !r.empty()) (void)r.read_bool();
    if (p >= v1_21_2 && !r.empty()) (void)r.read_varint();
    return give(sbp::ClientSettings{std::move(*locale), *view, static_cast<std::int8_t>(*mode),
                                    *colours, *skin});
}

Decoded decode_resource_pack(VersionTranslator& t, PacketReader& r) {
    const std::int32_t p = t.protocol();
    std::string hash;
    // Below 1.10 the packet starts with the pack's hash, and from 1.20.3 on with a UUID, which is
    // skipped. Versions in between have neither, and the hash stays empty.
    if (p < v1_10) {
        auto h = r.read_string_bounded(32767);
        if (!h) return fail(h.error());
        hash = std::move(*h);
    } else if (p >= v1_20_3) {
        if (auto u = skip(r, 16); !u) return fail(u.error());
    }
    auto result = r.read_varint();
    if (!result) return fail(result.error());
    // Results 0 to 3 are the same in 1.8. From 1.20.3 on 5 and 6 become 2, and 7 becomes 1.
    // Anything else, such as 4, is reported as 3.
    std::int32_t mapped = 3;
    const std::int32_t v = *result;
    if (v >= 0 && v <= 3) mapped = v;
    if (v == 5 || v == 6) mapped = p >= v1_20_3 ? 2 : 3;
    if (v == 7) mapped = p >= v1_20_3 ? 1 : 3;
    return give(
        sbp::ResourcePackStatus{std::move(hash), static_cast<sbp::ResourcePackResult>(mapped)});
}

ProtocolResult<bool> read_move_flags(PacketReader& r, std::int32_t protocol) {
    auto b = r.read_u8();
    if (!b) return fail(b.error());
    // From 1.21.2 on the byte is a set of flags with on-ground in bit 0. A byte of 2 is therefore
    // true for older versions and false for newer ones.
    if (protocol < v1_21_2) return *b != 0;
    return (*b & 1) != 0;
}

ProtocolResult<void> consume_chat_message_trailing(PacketReader& r, std::int32_t p) {
    // A message that ends after its text is accepted, and versions before 1.19 have nothing to
    // skip.
    if (r.empty() || p < v1_19) return {};
    if (auto s = skip(r, 16); !s) return s;  // timestamp and salt
    // 1.19 and 1.19.1 prefix the signature with its length; later versions send a flag and then
    // exactly 256 bytes.
    if (p == v1_19 || p == v1_19_1) {
        if (auto s = skip_byte_array(r); !s) return s;
        if (auto b = r.read_bool(); !b) return fail(b.error());
        if (p == v1_19_1) return skip_last_seen_760(r, "signed chat last_seen count");
        return {};
    }
    auto has_sig = r.read_bool();
    if (!has_sig) return fail(has_sig.error());
    if (*has_sig)
        if (auto s = skip(r, 256); !s) return s;
    if (auto n = r.read_varint(); !n) return fail(n.error());
    // Three bytes hold the acknowledgement bits that follow the message offset.
    if (auto s = skip(r, 3); !s) return s;
    if (p >= v1_21_5 && !r.empty()) (void)r.read_u8();
    return {};
}

ProtocolResult<void> consume_chat_command_trailing(PacketReader& r, std::int32_t p) {
    // After 1.20.3 the plain command packet has no signature data; signed commands are handled by
    // the function below.
    if (r.empty() || p < v1_19 || p > v1_20_3) return {};
    if (auto s = skip(r, 16); !s) return s;
    auto n = bounded_count(r, "signed chat command arg_count");
    if (!n) return fail(n.error());
    for (std::int32_t i = 0; i < *n; ++i) {
        if (auto a = r.read_string_bounded(32767); !a) return fail(a.error());
        // Each argument is a name and a signature, and the signature changes from length-prefixed
        // to a fixed 256 bytes after 1.19.1.
        if (p <= v1_19_1) {
            if (auto s = skip_byte_array(r); !s) return s;
        } else if (auto s = skip(r, 256); !s) {
            return s;
        }
    }
    if (p == v1_19) {
        if (auto b = r.read_bool(); !b) return fail(b.error());
        return {};
    }
    if (p == v1_19_1) {
        if (auto b = r.read_bool(); !b) return fail(b.error());
        return skip_last_seen_760(r, "signed chat command last_seen count");
    }
    if (auto c = r.read_varint(); !c) return fail(c.error());
    return skip(r, 3);
}

ProtocolResult<void> consume_chat_command_signed_trailing(PacketReader& r, std::int32_t p) {
    // No version test here, unlike the two functions above: signatures have a fixed 256 bytes, and
    // only the last byte depends on the version.
    if (r.empty()) return {};
    if (auto s = skip(r, 16); !s) return s;
    auto n = bounded_count(r, "signed chat command arg_count");
    if (!n) return fail(n.error());
    for (std::int32_t i = 0; i < *n; ++i) {
        if (auto a = r.read_string_bounded(32767); !a) return fail(a.error());
        if (auto s = skip(r, 256); !s) return s;
    }
    if (auto c = r.read_varint(); !c) return fail(c.error());
    if (auto s = skip(r, 3); !s) return s;
    if (p >= v1_21_5 && !r.empty()) (void)r.read_u8();
    return {};
}

}  // namespace detail

// Restores the 1.8 names of channels that were renamed; any other channel is passed on unchanged.
std::string translate_channel_inbound(std::string_view channel) {
    if (channel == "minecraft:brand") return "MC|Brand";
    if (channel == "bungeecord:main") return "BungeeCord";
    if (channel == "minecraft:book_open") return "MC|BOpen";
    return std::string(channel);
}

std::pair<std::int32_t, std::int32_t> compute_tab_complete_span(std::string_view text) {
    // Positions are counted in UTF-16 units, as the client counts them, so a character outside the
    // basic plane counts as two.
    const auto units = [](std::string_view s) { return static_cast<std::int32_t>(utf16_units(s)); };
    const std::int32_t total = units(text);
    // Completion replaces the word after the last space. "/give St" gives start 6 and length 2,
    // and a text ending in a space gives length 0 at its end.
    if (const auto space = text.rfind(' '); space != std::string_view::npos) {
        const std::int32_t start = units(text.substr(0, space + 1));
        return {start, total - start};
    }
    // The slash is not replaced: "/gam" gives start 1 and length 3.
    if (text.starts_with('/')) return {1, total - 1};
    return {0, total};
}

ProtocolResult<types::BlockPos> read_versioned_position(PacketReader& r, std::int32_t protocol) {
    auto w = r.read_u64();
    if (!w) return fail(w.error());
    // Made signed so that the right shifts copy the sign bit and negative coordinates survive.
    const auto word = static_cast<std::int64_t>(*w);
    types::BlockPos p;
    p.x = static_cast<std::int32_t>(word >> 38);
    if (protocol < v1_14) {
        // Before 1.14 the order is x, y, z with 26, 12 and 26 bits; later y moves to the lowest 12
        // bits. Shifting left first removes the fields above. A y field of 0xFFF comes out as -1.
        p.y = static_cast<std::int32_t>((word << 26) >> 52);
        p.z = static_cast<std::int32_t>((word << 38) >> 38);
    } else {
        p.z = static_cast<std::int32_t>((word << 26) >> 38);
        p.y = static_cast<std::int32_t>((word << 52) >> 52);
    }
    return p;
}

ProtocolResult<std::array<double, 3>> read_lp_vec3(PacketReader& r) {
    auto a = r.read_u8();
    if (!a) return fail(a.error());
    // The zero vector is this single byte, and nothing follows it.
    if (*a == 0) return std::array<double, 3>{0, 0, 0};
    auto b = r.read_u8();
    if (!b) return fail(b.error());
    auto f = r.read_u32();
    if (!f) return fail(f.error());
    std::int64_t scale = *a & 3;
    // Bit 2 says that the scale does not fit in two bits and its upper part follows as a varint.
    // With low bits 1 and a varint of 3 the scale is 1 + 4 * 3 = 13.
    if ((*a & 4) != 0) {
        auto v = r.read_varint();
        if (!v) return fail(v.error());
        if (*v < 0) return fail(ProtocolError::InvalidFrame{"negative low-precision vector scale"});
        scale = (*a & 3) + 4 * static_cast<std::int64_t>(*v);
    }
    // Each part is widened before its shift, or the upper bits of the 32-bit word would be lost.
    // Bits 0 to 2 belong to the scale, followed by three components of 15 bits each.
    const std::uint64_t w = std::uint64_t{*a} | std::uint64_t{*b} << 8 | std::uint64_t{*f} << 16;
    const auto component = [&](int shift) {
        // Maps 0 to -scale, 16383 to 0 and 32766 to +scale. The largest 15-bit value, 32767, is
        // lowered to 32766 so that the result never exceeds the scale.
        const double q = static_cast<double>(std::min<std::uint64_t>((w >> shift) & 0x7FFF, 32766));
        return (2.0 * q / 32766.0 - 1.0) * static_cast<double>(scale);
    };
    return std::array<double, 3>{component(3), component(18), component(33)};
}

}  // namespace orvane::protocol::multiversion
