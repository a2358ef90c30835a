// The online-player registry (by UUID, lower-case name, entity id and world)
// and the broadcasts built on it. Broadcasts never wait: each viewer's
// congestion is handled by its own outbound queue.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

using PlayerRef = std::shared_ptr<ConnectedPlayer>;

// A to Z become a to z; every other character stays.
std::string lower_case_name(std::string_view name);

// Under registry_lock: inserts into all four indexes (replacing earlier values).
void register_online_player(ServerInner& server, const PlayerRef& player,
                            const std::string& lower_name);
// None when the UUID is not registered or a newer login (another entity id) holds it.
PlayerRef unregister_online_player(ServerInner& server, const common::Uuid& uuid,
                                   types::EntityId entity_id, const std::string& lower_name);
// Caller holds registry_lock.
void move_player_world_index_locked(ServerInner& server, const PlayerRef& player,
                                    const std::string& old_world, const std::string& new_world);

PlayerRef online_player(const ServerInner& server, const common::Uuid& uuid);
PlayerRef player_by_name(const ServerInner& server, std::string_view name);
PlayerRef player_by_entity_id(const ServerInner& server, types::EntityId id);
std::vector<PlayerRef> players_in_world(const ServerInner& server, const std::string& world);
// The players of the world as one shared list (never null); cheap to take
// often, since it is rebuilt only after the world's players change.
std::shared_ptr<const std::vector<PlayerRef>> world_player_list(const ServerInner& server,
                                                                const std::string& world);
// The same list with each player's tracked count beside it.
std::shared_ptr<const WorldPlayerList> world_players_with_counts(const ServerInner& server,
                                                                 const std::string& world);
std::size_t world_player_count(const ServerInner& server, const std::string& world);

// Whether a world entity (NPC, hologram, item, mob, object, arrow) holds this id.
// No world entities are registered by the server yet, so this is false.
bool is_registered_world_entity(const ServerInner& server, types::EntityId id);

// Variants that carry one entity id and go only to that entity's viewers.
std::optional<types::EntityId> entity_packet_subject(const PlayClientbound& packet);
// Variants that depend on or change per-connection translation state.
bool is_stateful_packet(const PlayClientbound& packet);

// The packet framed once for one (protocol, threshold) group: a list of
// complete frames (empty when the protocol has no such packet), or none
// when it cannot be framed without a connection's translator.
std::optional<std::vector<SharedBytes>> preframe_stateless_broadcast(std::int32_t protocol,
                                                                     std::int32_t threshold,
                                                                     const PlayClientbound& packet);

// One packet for many viewers that are sent it one at a time (each under a
// lock of its own): framed once per (protocol, threshold) group, on the first
// viewer of the group, as a broadcast is.
class SharedPacket {
public:
    explicit SharedPacket(PlayClientbound packet);
    // `full` when the viewer's full queue lost it, or any of its frames.
    SendResult send_to(ConnectedPlayer& viewer);

private:
    struct Group {
        std::int32_t protocol;
        std::int32_t threshold;
        std::optional<std::vector<SharedBytes>> frames;
    };
    PlayClientbound packet_;
    bool stateful_;
    bool critical_;
    bool block_change_;
    std::vector<Group> groups_;
};

void broadcast_packet(ServerInner& server, PlayClientbound packet);
void broadcast_world(ServerInner& server, const std::string& world, PlayClientbound packet);
void broadcast_world_except(ServerInner& server, const std::string& world,
                            const common::Uuid& except, PlayClientbound packet);
void send_packet_to_viewers(std::span<const PlayerRef> viewers, PlayClientbound packet);

// What a packet about an entity tells of its state that a viewer who lost it
// would keep wrong until the next one: `missed_kind` bits, 0 for any other
// packet. A world entity's moves and looks all tell where it stands.
std::uint16_t missed_state_kinds(const PlayClientbound& packet);
// Notes that the viewer's full queue lost `kinds` of the subject's state: the
// tick sends it again, as it then stands, once the queue has room.
void note_missed_state(ServerInner& server, ConnectedPlayer& viewer, ConnectedPlayer& subject,
                       std::uint16_t kinds);
// The same for a world entity (an NPC, a hologram line, an item, a mob...).
void note_missed_world_entity_state(ServerInner& server, ConnectedPlayer& viewer,
                                    types::EntityId entity, std::uint16_t kinds);
// Sends the viewer a packet about the subject (a player, or a world entity)
// outside a broadcast, as its spawn, noting what it told when the viewer's
// full queue lost it.
SendResult send_noting_loss(ServerInner& server, ConnectedPlayer& viewer,
                            const ConnectedPlayer& subject, PlayClientbound packet);
SendResult send_noting_loss(ServerInner& server, ConnectedPlayer& viewer, types::EntityId entity,
                            PlayClientbound packet);

}  // namespace orvane::server
