// Broadcasts: who receives a packet, and sending it to many players framed
// once per (protocol, compression threshold) group with shared bytes.
#include <algorithm>

#include "orvane/common/log.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/server/registry.hpp"

namespace orvane::server {

namespace {

namespace cb = protocol::packets::play::clientbound;

// Works out which players should receive a packet, sends it to them and notes entity state that a
// full queue lost. World broadcasts pick viewers by the packet's subject: a player's trackers, the
// trackers of a registered world entity, or the whole world. They then go through send_to_viewers,
// which either sends a copy to each viewer or shares frames through SharedPacket. A `full` result
// for a packet with a state kind becomes a note in the viewer's missed_state, kept under that
// list's lock.
constexpr common::log::Logger logger{"orvane_server::broadcast"};

// Packets about one entity, named by their `entity_id`.
constexpr std::uint64_t kEntityPacketMask =
    protocol::packets::packet_mask<PlayClientbound::variant, cb::EntityEquipment, cb::Animation,
                                   cb::EntityVelocity, cb::EntityRelMove, cb::EntityLook,
                                   cb::EntityLookRelMove, cb::EntityTeleport, cb::EntityHeadLook,
                                   cb::EntityStatus, cb::EntityMetadataPacket, cb::EntityEffect,
                                   cb::RemoveEntityEffect, cb::EntityProperties>();
// Packets translated with the viewer's own state: never framed once for many.
constexpr std::uint64_t kStatefulMask = protocol::packets::packet_mask<
    PlayClientbound::variant, cb::JoinGame, cb::SpawnPosition, cb::Respawn, cb::PlayerPosLook,
    cb::HeldItemChange, cb::SpawnPlayer, cb::SpawnObject, cb::SpawnMob, cb::DestroyEntities,
    cb::AttachEntity, cb::EntityMetadataPacket, cb::ChunkData, cb::MapChunkBulk, cb::Explosion,
    cb::OpenWindow, cb::CloseWindow, cb::SetSlot, cb::WindowItems, cb::ConfirmTransaction,
    cb::TabComplete, cb::ChunkDataWithBlockEntities>();

void log_drop(const ConnectedPlayer& p, bool queue_full) {
    logger.debug("dropping preframed outbound packet for slow/closed player channel",
                 {{"player", p.name()}, {"queue_full", queue_full}});
}

// Takes the list by value, so callers move theirs in and get the same storage back filtered.
std::vector<PlayerRef> without(std::vector<PlayerRef> players, const common::Uuid& except) {
    std::erase_if(players, [&](const PlayerRef& p) { return p->uuid() == except; });
    return players;
}

// Who receives a world broadcast about an online player's entity: its trackers,
// less hidden pairs, closing viewers and `except`.
std::vector<PlayerRef> subject_viewers(const ServerInner& server, const PlayerRef& subject,
                                       const common::Uuid* except) {
    std::vector<PlayerRef> out;
    // Read once, so that with no hidden pairs the loop skips a lookup per tracker.
    const bool any_hidden = server.hidden_players.size() != 0;
    {
        // The lock covers only the copying of references; sending happens after it is released.
        auto g = subject->player_trackers.lock();
        out.reserve(g->size() + 1);
        for (const auto& [uuid, tracker] : *g) {
            if (tracker->closed.load(std::memory_order_acquire)) continue;
            if (except && uuid == *except) continue;
            // The pair is ordered: viewer first, then the subject hidden from it.
            if (any_hidden && server.hidden_players.contains({uuid, subject->uuid()})) continue;
            out.push_back(tracker);
        }
    }
    // The subject is added apart from its trackers and so receives packets about itself, unless it
    // is closing or is `except`.
    if (!subject->closed.load(std::memory_order_acquire) && !(except && subject->uuid() == *except))
        out.push_back(subject);
    return out;
}

// Sends the packet to each viewer, framed once per group where it can be,
// telling `sent` each viewer's result.
template <class Sent>
void send_to_viewers(std::span<const PlayerRef> viewers, PlayClientbound packet, Sent&& sent) {
    if (viewers.empty()) return;
    // One viewer has nobody to share frames with, and a stateful packet must be translated for
    // each viewer, so both cases use plain sends.
    if (viewers.size() == 1 || is_stateful_packet(packet)) {
        // All but the last viewer get a copy and the last gets the original: five viewers cost
        // four copies. The empty check above makes viewers.back() valid.
        for (std::size_t i = 0; i + 1 < viewers.size(); ++i)
            sent(*viewers[i], viewers[i]->send(PlayClientbound(packet)));
        sent(*viewers.back(), viewers.back()->send(std::move(packet)));
        return;
    }
    SharedPacket shared(std::move(packet));
    for (const PlayerRef& viewer : viewers) sent(*viewer, shared.send_to(*viewer));
}

// Notes for each viewer whose full queue lost it the subject's state it told.
void send_state_to_viewers(ServerInner& server, std::span<const PlayerRef> viewers,
                           ConnectedPlayer& subject, std::uint16_t kinds, PlayClientbound packet) {
    // Only `full` leaves a note. A closed viewer is not noted, as it has no further use for the
    // state.
    send_to_viewers(viewers, std::move(packet), [&](ConnectedPlayer& v, SendResult r) {
        if (r == SendResult::full) [[unlikely]]
            note_missed_state(server, v, subject, kinds);
    });
}

void send_world_entity_state_to_viewers(ServerInner& server, std::span<const PlayerRef> viewers,
                                        types::EntityId entity, std::uint16_t kinds,
                                        PlayClientbound packet) {
    send_to_viewers(viewers, std::move(packet), [&](ConnectedPlayer& v, SendResult r) {
        if (r == SendResult::full) [[unlikely]]
            note_missed_world_entity_state(server, v, entity, kinds);
    });
}

// A spawn that reached the viewer's queue after one of the same entity was
// lost (the entity left its view and came back, or its world was sent anew):
// the client holds it, and the lost one must not be sent on top of it.
void forget_missed_spawn(ConnectedPlayer& viewer, types::EntityId entity) {
    // Clears only the spawn bit: a note holding spawn and metadata keeps metadata, and one holding
    // spawn alone is erased. Notes about players are not touched. viewer.state_missed stays as it
    // was, even if the list ends up empty.
    auto g = viewer.missed_state.lock();
    for (MissedState& n : *g)
        if (n.world_entity && n.entity_id == entity.raw())
            n.kinds = static_cast<std::uint16_t>(n.kinds & ~missed_kind::spawn);
    std::erase_if(*g, [](const MissedState& n) { return n.kinds == 0; });
}

// Adds a loss to the viewer's list and marks the viewer as having some. The flag and the counter
// change while the list's lock is held, so they stay in step with the list.
void note(ServerInner& server, ConnectedPlayer& viewer, MissedState missed) {
    auto g = viewer.missed_state.lock();
    // Checked under the lock the unregistration clears the notes under.
    if (viewer.is_closing()) return;
    // A refused note returns before the flag and counter are touched.
    if (!add_missed_state(*g, std::move(missed))) {
        logger.debug("too many entities with lost state to note for a viewer",
                     {{"player", viewer.name()}});
        return;
    }
    // exchange returns the old flag, so the server counter rises once per flagged viewer: three
    // losses in a row add 1, not 3.
    if (!viewer.state_missed.exchange(true, std::memory_order_acq_rel))
        server.viewers_missing_state.fetch_add(1, std::memory_order_acq_rel);
}

// A null `except` leaves nobody out. The subject is looked up first as an online player, then as a
// registered world entity; a packet with no subject goes to the whole world.
void broadcast_world_impl(ServerInner& server, const std::string& world, const common::Uuid* except,
                          PlayClientbound packet) {
    const auto subject = entity_packet_subject(packet);
    if (!subject) {
        auto viewers = players_in_world(server, world);
        if (except) viewers = without(std::move(viewers), *except);
        send_packet_to_viewers(viewers, std::move(packet));
        return;
    }
    if (auto p = player_by_entity_id(server, *subject)) {
        // The subject has moved to another world, so nobody in this one is sent the packet.
        if (p->current_world() != world) return;
        const auto viewers = subject_viewers(server, p, except);
        // The kinds are read before the packet is moved away; zero means a loss needs no note.
        if (const std::uint16_t kinds = missed_state_kinds(packet); kinds != 0)
            send_state_to_viewers(server, viewers, *p, kinds, std::move(packet));
        else
            send_packet_to_viewers(viewers, std::move(packet));
        return;
    }
    auto viewers = players_in_world(server, world);
    if (except) viewers = without(std::move(viewers), *except);
    // For a registered entity the list shrinks to the viewers tracking it, since the others were
    // not shown it.
    if (is_registered_world_entity(server, *subject)) {
        std::erase_if(viewers,
                      [&](const PlayerRef& v) { return !v->is_tracking_world_entity(*subject); });
        if (const std::uint16_t kinds = missed_state_kinds(packet); kinds != 0) {
            send_world_entity_state_to_viewers(server, viewers, *subject, kinds, std::move(packet));
            return;
        }
    }
    // An entity nobody registered (its subject just left): every player of the world but `except`.
    send_packet_to_viewers(viewers, std::move(packet));
}

}  // namespace

// Returns the entity a packet is about, or nullopt. The mask test settles other packets without a
// visit.
std::optional<types::EntityId> entity_packet_subject(const PlayClientbound& packet) {
    const std::size_t i = packet.index();
    if (!protocol::packets::in_packet_mask(kEntityPacketMask, i)) return std::nullopt;
    return std::visit(
        [](const auto& p) -> std::optional<types::EntityId> {
            // std::visit instantiates the lambda for every packet type, including those with no
            // entity_id, so the member is tested at compile time. An entity_id of a type other
            // than std::int32_t also yields nullopt.
            if constexpr (requires { p.entity_id; }) {
                if constexpr (std::is_same_v<std::decay_t<decltype(p.entity_id)>, std::int32_t>)
                    return types::EntityId(p.entity_id);
            }
            return std::nullopt;
        },
        static_cast<const PlayClientbound::variant&>(packet));
}

bool is_stateful_packet(const PlayClientbound& packet) {
    const std::size_t i = packet.index();
    if (!protocol::packets::in_packet_mask(kStatefulMask, i)) return false;
    // An explosion depends on the viewer only through its motion. With all three components zero
    // it can be framed once for many; any other value makes it stateful.
    if (const auto* e = std::get_if<cb::Explosion>(&packet))
        return !(e->motion_x == 0.0F && e->motion_y == 0.0F && e->motion_z == 0.0F);
    return true;
}

// nullopt means the packet cannot be framed ahead for this protocol and threshold, and the caller
// has to send it the ordinary way.
std::optional<std::vector<SharedBytes>> preframe_stateless_broadcast(
    std::int32_t protocol, std::int32_t threshold, const PlayClientbound& packet) {
    return protocol::multiversion::preframe_stateless_broadcast(protocol, threshold, packet);
}

// The flags are worked out once here and reused for every viewer. They read packet_, not the
// moved-from parameter, so packet_ must be declared before them in the class.
SharedPacket::SharedPacket(PlayClientbound packet)
    : packet_(std::move(packet)),
      stateful_(is_stateful_packet(packet_)),
      critical_(is_critical_packet(packet_) || std::holds_alternative<cb::Explosion>(packet_)),
      block_change_(std::holds_alternative<cb::BlockChange>(packet_) ||
                    std::holds_alternative<cb::MultiBlockChange>(packet_)) {}

// Sends to one viewer, framing the packet the first time its group is met. Fifty viewers over two
// protocol versions with one threshold cost two framings. groups_ is changed without a lock, so
// one SharedPacket must not be used from two threads at once.
SendResult SharedPacket::send_to(ConnectedPlayer& viewer) {
    if (stateful_) return viewer.send(PlayClientbound(packet_));
    // From 1.13 a block change is translated with the viewer's own world around it.
    if (block_change_ && viewer.neighbour_blocks) return viewer.send(PlayClientbound(packet_));
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
        return g.protocol == viewer.protocol_version && g.threshold == viewer.compression_threshold;
    });
    if (it == groups_.end()) {
        // A nullopt is stored as well, so a packet that cannot be framed is not tried again for
        // the next viewer of the group.
        groups_.push_back({viewer.protocol_version, viewer.compression_threshold,
                           preframe_stateless_broadcast(viewer.protocol_version,
                                                        viewer.compression_threshold, packet_)});
        it = std::prev(groups_.end());
    }
    if (!it->frames) return viewer.send(PlayClientbound(packet_));
    // One result stands for all frames. `full` replaces anything, while `closed` replaces only
    // `sent`; a later success does not erase an earlier loss.
    SendResult result = SendResult::sent;
    for (const SharedBytes& frame : *it->frames) {
        // Loaded again for each frame, because the viewer may close between two of them.
        if (viewer.closed.load(std::memory_order_acquire)) {
            log_drop(viewer, false);
            if (result == SendResult::sent) result = SendResult::closed;
            continue;
        }
        OutboundPacket entry = OutboundPacket::preframed(frame);
        const SendResult r = viewer.outbound.try_push(entry);
        if (r == SendResult::sent) {
            // A single accepted frame ends the run of consecutive full results.
            viewer.consecutive_full.store(0, std::memory_order_release);
            continue;
        }
        // `full` has to win over `closed`, because callers note lost state on `full` alone.
        if (r == SendResult::full || result == SendResult::sent) result = r;
        if (r == SendResult::full) {
            viewer.handle_outbound_full(critical_);
            // A critical packet gives up its remaining frames here, before log_drop; for others
            // the next frame is still tried.
            if (critical_) break;
        }
        log_drop(viewer, r == SendResult::full);
    }
    return result;
}

// Maps a packet to the state a viewer lacks if it is lost, or 0 when no note is needed. The four
// movement packets share one kind, so losing several of them still marks just the position.
std::uint16_t missed_state_kinds(const PlayClientbound& packet) {
    const auto is = [&]<class... T>() { return (std::holds_alternative<T>(packet) || ...); };
    if (is.template
        operator()<cb::EntityTeleport, cb::EntityRelMove, cb::EntityLook, cb::EntityLookRelMove>())
        return missed_kind::position;
    if (std::holds_alternative<cb::EntityHeadLook>(packet)) return missed_kind::head_look;
    if (std::holds_alternative<cb::EntityMetadataPacket>(packet)) return missed_kind::metadata;
    // Slots 0 to 4 each have a kind; slot 5 or -1 gives 0, which keeps missed_kind::equipment
    // within its range.
    if (const auto* e = std::get_if<cb::EntityEquipment>(&packet))
        return e->slot >= 0 && e->slot <= 4 ? missed_kind::equipment(e->slot) : std::uint16_t{0};
    if (is.template operator()<cb::SpawnMob, cb::SpawnObject>()) return missed_kind::spawn;
    // A leash gives 0; only the riding form of the packet is noted.
    if (const auto* a = std::get_if<cb::AttachEntity>(&packet))
        return a->leash ? std::uint16_t{0} : missed_kind::passenger;
    return 0;
}

// The note holds a weak pointer, so it does not keep a departed player alive. The subject must be
// owned by a shared_ptr for that pointer to be usable.
void note_missed_state(ServerInner& server, ConnectedPlayer& viewer, ConnectedPlayer& subject,
                       std::uint16_t kinds) {
    note(server, viewer,
         {subject.uuid(), subject.entity_id.raw(), subject.weak_from_this(), kinds});
}

// World entities have no player to point at: the uuid and weak pointer stay empty, and the raw
// entity id with the final `true` identifies the note.
void note_missed_world_entity_state(ServerInner& server, ConnectedPlayer& viewer,
                                    types::EntityId entity, std::uint16_t kinds) {
    note(server, viewer, {common::Uuid{}, entity.raw(), {}, kinds, true});
}

// Single-viewer counterpart of the noting broadcasts. The kinds are taken before the send because
// the packet is moved into it.
SendResult send_noting_loss(ServerInner& server, ConnectedPlayer& viewer,
                            const ConnectedPlayer& subject, PlayClientbound packet) {
    const std::uint16_t kinds = missed_state_kinds(packet);
    const SendResult r = viewer.send(std::move(packet));
    if (r == SendResult::full && kinds != 0) [[unlikely]]
        note_missed_state(server, viewer, const_cast<ConnectedPlayer&>(subject), kinds);
    return r;
}

// Also handles the opposite case: a spawn that got through cancels a noted lost one. The
// state_missed test spares viewers with no losses the lock on their list.
SendResult send_noting_loss(ServerInner& server, ConnectedPlayer& viewer, types::EntityId entity,
                            PlayClientbound packet) {
    const std::uint16_t kinds = missed_state_kinds(packet);
    const SendResult r = viewer.send(std::move(packet));
    if (r == SendResult::full && kinds != 0) [[unlikely]]
        note_missed_world_entity_state(server, viewer, entity, kinds);
    else if (r == SendResult::sent && kinds == missed_kind::spawn &&
             viewer.state_missed.load(std::memory_order_acquire)) [[unlikely]]
        forget_missed_spawn(viewer, entity);
    return r;
}

// Ignores the results, so state lost here leaves no note; callers that need one use the noting
// variants.
void send_packet_to_viewers(std::span<const PlayerRef> viewers, PlayClientbound packet) {
    send_to_viewers(viewers, std::move(packet), [](ConnectedPlayer&, SendResult) {});
}

// Goes to the players of every world and skips the subject lookup, so trackers and hidden pairs
// play no part.
void broadcast_packet(ServerInner& server, PlayClientbound packet) {
    const auto viewers = server.all_players();
    send_packet_to_viewers(viewers, std::move(packet));
}

void broadcast_world(ServerInner& server, const std::string& world, PlayClientbound packet) {
    broadcast_world_impl(server, world, nullptr, std::move(packet));
}

// Passing the address of `except` is fine, as it is used only until this call returns.
void broadcast_world_except(ServerInner& server, const std::string& world,
                            const common::Uuid& except, PlayClientbound packet) {
    broadcast_world_impl(server, world, &except, std::move(packet));
}

}  // namespace orvane::server
