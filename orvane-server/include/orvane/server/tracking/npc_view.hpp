// NPC visibility per viewer, the per-viewer name-tag team "_orvane_npcs" that
// hides the figures' name tags, and for clients of protocol 760 or lower the
// removal of an NPC's tab-list entry 20 ticks after it was first in sight.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane/server/tracking/context.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {

inline constexpr std::string_view kNpcTeamName = "_orvane_npcs";
inline constexpr std::int32_t kLegacyNpcTabProtocol = types::versions::v1_19_1;  // inclusive
inline constexpr std::uint64_t kNpcTabRemovalDelayTicks = 20;
inline constexpr std::uint64_t kNotArmedTick = std::numeric_limits<std::uint64_t>::max();

// Brings the viewer's spawned NPCs in line with distance and loaded chunks.
void sync_viewer_npcs(const TrackingContext& ctx, ConnectedPlayer& viewer);

// An NPC shown to a viewer, by its tab-list name "NPC_<entity id>".
struct NpcTag {
    types::EntityId entity_id;
    std::string_view name;
};

// Makes the NPCs' names members of the viewer's NPC team, creating it first,
// after their spawns; a tag the viewer's full queue lost is noted for the
// tick to send again.
void send_npc_team_add(ServerInner& server, ConnectedPlayer& viewer, std::span<const NpcTag> tags);
// The tick's send of a lost tag, if the viewer still shows the NPC and its
// name is not yet in the team; false while the queue is still full.
bool resend_npc_name_tag(ConnectedPlayer& viewer, types::EntityId id);
// Removes one name from the viewer's NPC team; the team itself stays.
void send_npc_team_remove(ConnectedPlayer& viewer, const std::string& name);

// (NPC uuid, in sight now) pairs; nothing for viewers above protocol 760.
void schedule_legacy_npc_tab_removals_checked(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                              std::span<const std::pair<common::Uuid, bool>> pairs);
void cancel_legacy_npc_tab_removals(const TrackingContext& ctx, ConnectedPlayer& viewer,
                                    std::span<const common::Uuid> uuids);

// Tick phase: arms entries whose NPC came into sight, removes due entries.
void flush_pending_npc_tab_removals_with_snapshot(
    const TrackingContext& ctx, std::uint64_t tick,
    std::span<const std::shared_ptr<ConnectedPlayer>> players);

// The block state at a position, none when its chunk is not in memory.
using BlockQuery = std::function<std::optional<std::uint16_t>(const types::BlockPos&)>;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

bool is_npc_in_legacy_skin_view(const types::Location& viewer, const types::Location& npc,
                                const BlockQuery* blocks);
bool is_npc_in_legacy_skin_view(const types::Location& viewer, const types::Location& npc,
                                const world::World* world);
bool ray_blocked_by_opaque_block(const BlockQuery& blocks, Vec3 from, Vec3 to);
bool ray_blocked_by_opaque_block(const world::World& world, Vec3 from, Vec3 to);
// Block ids that stop the legacy sight rays.
bool is_sight_opaque_block_id(std::uint32_t id);

// The longest prefix of whole characters within max UTF-16 units, without
// trailing section signs; unchanged when it already fits.
std::string clamp_legacy_scoreboard_str(std::string_view text, std::size_t max_units);

// Queue entry helpers that work on the player record's PendingNpcTabRemoval.
namespace npc_tab {
template <class E>
const common::Uuid& uuid_of(const E& e) {
    if constexpr (requires { e.npc_uuid; })
        return e.npc_uuid;
    else
        return e.uuid;
}
template <class E>
bool is_armed(const E& e) {
    if constexpr (requires { e.armed; })
        return e.armed;
    else
        return e.due_tick != kNotArmedTick;
}
template <class E>
E make(const common::Uuid& uuid, bool armed, std::uint64_t due_tick) {
    E e{};
    if constexpr (requires { e.npc_uuid; })
        e.npc_uuid = uuid;
    else
        e.uuid = uuid;
    if constexpr (requires { e.armed; }) e.armed = armed;
    e.due_tick = due_tick;
    return e;
}
}  // namespace npc_tab

}  // namespace orvane::server
