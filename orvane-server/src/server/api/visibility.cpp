// Who sees whom: invisibility with its armour hiding, hiding and showing
// players per viewer (one pair or a viewer against a list), and live skins.
#include <array>
#include <string>
#include <vector>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/player_links.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/skin.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Keeps a set of (viewer, target) pairs in hidden_players and brings the tracking links of online
// viewers into line with it. Hiding records the pair, cuts the link and sends a destroy packet;
// showing erases the pair and links the target again only if it is in the viewer's view. Link
// changes here run under the viewer's tracking_lock, and other locks are taken inside it. The
// ServerApi methods at the end resolve ids to online players and pass on to the api functions,
// with a neutral result when the server or player is absent.
types::ChunkPos chunk_of_player(const ConnectedPlayer& p) {
    auto lock = p.state.read();
    return entities::chunk_of(lock->location);
}

// A copy of what the viewer sees, so that a target's state lock can be taken without still holding
// the viewer's.
struct ViewerView {
    std::string world;
    double x = 0, z = 0;
    ChunkSet chunks;
};

ViewerView view_of(const ConnectedPlayer& viewer) {
    ViewerView v;
    v.world = viewer.current_world();
    auto lock = viewer.state.read();
    v.x = lock->location.x;
    v.z = lock->location.z;
    v.chunks = lock->loaded_chunks;
    return v;
}

// In the viewer's world and standing in a chunk the viewer has loaded.
bool in_view(const ViewerView& v, const ConnectedPlayer& target) {
    // The world is compared first, as chunk coordinates repeat from world to world; only on a
    // match is the target's state lock taken.
    return target.current_world() == v.world && v.chunks.contains(chunk_of_player(target));
}

}  // namespace

namespace api {

void set_invisible(ServerInner& server, const PlayerPtr& player, bool invisible) {
    // The flag first, so a spawn racing this one already leaves the armour out.
    player->invisible.store(invisible, std::memory_order_release);
    // Read after the flag is stored, so the metadata sent below is taken with the new value
    // already in place.
    auto metadata = player->current_metadata();
    std::array<std::optional<types::ItemStack>, 4> armour;  // boots, leggings, chestplate, helmet
    if (!invisible) {
        auto lock = player->state.read();
        const auto& slots = lock->inventory.slots;
        // The inventory holds armour from the helmet at 5 to the boots at 8, while the equipment
        // packets below count from the boots at 1, hence the reversed order: packet slot 1 takes
        // slots[8], slot 4 takes slots[5].
        armour = {slots[8], slots[7], slots[6], slots[5]};
    }
    for (auto& item : armour) {
        // An id or count below 1 is an empty slot and must go out as no item.
        if (item && (item->item_id < 1 || item->count < 1)) item.reset();
    }
    const std::string world = player->current_world();
    const auto id = player->entity_id.raw();
    broadcast_world(server, world, cb::EntityMetadataPacket{id, std::move(metadata)});
    // All four slots are sent in either case. When the player turns invisible the array is still
    // empty, so each packet takes a piece off in the other clients' view. The player is left out,
    // as only others need to be told what it wears.
    for (std::int16_t slot = 1; slot <= 4; ++slot) {
        broadcast_world_except(server, world, player->uuid(),
                               cb::EntityEquipment{id, slot, armour[slot - 1]});
    }
}

bool set_player_hidden(ServerInner& server, const common::Uuid& viewer_id,
                       const common::Uuid& target_id, bool hidden) {
    // The only case that returns false. Hiding a pair twice, showing one that was not hidden, or
    // naming offline players all return true.
    if (viewer_id == target_id) return false;
    GameState* game = server.game.get();
    if (hidden) {
        // Recorded before the viewer is looked up, so the choice is kept for a viewer who is
        // offline now.
        server.hidden_players.insert({viewer_id, target_id});
        auto viewer = online_player(server, viewer_id);
        if (!viewer || !game) return true;
        common::MutexLock tracking(viewer->tracking_lock);
        const auto [removed, id] = untrack_player_link(game->tracking, *viewer, target_id, nullptr);
        // Sent only when a link was really removed; a client that never had the entity gets no
        // destroy packet.
        if (removed) viewer->send(cb::DestroyEntities{{id.raw()}});
        return true;
    }
    // A pair that was not hidden ends here, so a repeated show cannot spawn the target a second
    // time.
    if (!server.hidden_players.erase({viewer_id, target_id})) return true;
    auto viewer = online_player(server, viewer_id);
    auto target = online_player(server, target_id);
    if (!viewer || !target || !game) return true;
    common::MutexLock tracking(viewer->tracking_lock);
    // Out of view nothing is spawned; erasing the pair is all that this call does then.
    if (!in_view(view_of(*viewer), *target)) return true;
    if (link_and_spawn_player_locked(game->tracking, viewer, *target))
        send_passenger_links_for_player(game->tracking, *viewer, *target);
    return true;
}

void set_players_hidden_batch(ServerInner& server, const common::Uuid& viewer_id,
                              std::span<const common::Uuid> targets, bool hidden) {
    if (targets.empty()) return;
    GameState* game = server.game.get();
    if (hidden) {
        // The viewer's own id may be in the list and is skipped, here and in the later loops.
        for (const auto& t : targets)
            if (t != viewer_id) server.hidden_players.insert({viewer_id, t});
        auto viewer = online_player(server, viewer_id);
        if (!viewer || !game) return;
        std::vector<std::pair<common::Uuid, PlayerPtr>> records;
        records.reserve(targets.size());
        // Targets are looked up before the tracking lock is taken, which keeps that work out of
        // the locked part. An offline target stays in the list with a null record, since the
        // viewer may still track its entity.
        for (const auto& t : targets)
            if (t != viewer_id) records.emplace_back(t, online_player(server, t));
        std::vector<std::int32_t> destroy;
        {
            common::MutexLock tracking(viewer->tracking_lock);
            // Lock order: the viewer's tracking_lock, then its tracked_players, then one target's
            // player_trackers at a time.
            auto tracked = viewer->tracked_players.lock();
            for (const auto& [uuid, record] : records) {
                auto it = tracked->find(uuid);
                // Also covers a target listed twice: the first pass erased its entry, so its id
                // goes into the destroy packet once.
                if (it == tracked->end()) continue;
                destroy.push_back(it->second.raw());
                // The ids differ if the player came back under a new entity since the viewer began
                // tracking it. The back link then belongs to the new entity and must stay, while
                // the old id is still destroyed on the client.
                if (record && record->entity_id == it->second) {
                    auto trackers = record->player_trackers.lock();
                    trackers->erase(viewer_id);
                }
                tracked->erase(it);
            }
        }
        if (!destroy.empty()) viewer->send(cb::DestroyEntities{std::move(destroy)});
        return;
    }

    std::vector<common::Uuid> revealed;
    for (const auto& t : targets) {
        // erase succeeds once for each hidden pair, so duplicates and targets that were not hidden
        // drop out here.
        if (t != viewer_id && server.hidden_players.erase({viewer_id, t})) revealed.push_back(t);
    }
    if (revealed.empty()) return;
    auto viewer = online_player(server, viewer_id);
    if (!viewer || !game) return;
    const TrackingContext& ctx = game->tracking;
    common::MutexLock tracking(viewer->tracking_lock);
    // Taken once for the whole batch, so every target is judged against the same place and the
    // same loaded chunks.
    const ViewerView view = view_of(*viewer);
    const bool crowded = world_player_count(server, view.world) > kSmallWorldPlayers;
    const double range = player_tracking_range(server);
    std::vector<PlayerPtr> spawned;
    for (const auto& uuid : revealed) {
        auto target = online_player(server, uuid);
        if (!target || !in_view(view, *target)) continue;
        // Range and cap apply only in worlds with more than kSmallWorldPlayers players; in smaller
        // ones being in view is enough.
        if (crowded) {
            double tx = 0, tz = 0;
            {
                auto lock = target->state.read();
                tx = lock->location.x;
                tz = lock->location.z;
            }
            const double dx = tx - view.x, dz = tz - view.z;
            // Squares are compared, which saves a root; height plays no part. With a range of 48,
            // offsets of 30 and 40 give 2500 against 2304, and the target is skipped.
            if (dx * dx + dz * dz > range * range) continue;
            // Only holders of the viewer's tracking lock link for it: the room stays.
            if (viewer->tracked_players.lock()->size() >= kTrackedPlayerCap) continue;
        }
        if (!link_and_spawn_player_locked(ctx, viewer, *target)) continue;
        spawned.push_back(std::move(target));
    }
    // Sent after the loop, so a passenger link between two players of the same batch goes out when
    // both have been handled.
    for (const auto& target : spawned) send_passenger_links_for_player(ctx, *viewer, *target);
}

std::optional<plugin::PlayerSkin> get_player_skin(const ConnectedPlayer& player) {
    auto lock = player.state.read();
    for (const auto& property : lock->profile.properties) {
        if (property.name == kSkinPropertyName)
            return plugin::PlayerSkin{property.value, property.signature};
    }
    return std::nullopt;
}

}  // namespace api

void ServerApi::set_invisible(const Uuid& player, bool invisible) {
    auto s = lock();
    if (auto p = s ? online_player(*s, player) : nullptr) api::set_invisible(*s, p, invisible);
}

bool ServerApi::set_player_hidden(const Uuid& viewer, const Uuid& target, bool hidden) {
    auto s = lock();
    // Without a server the answer follows the same rule as api::set_player_hidden: false only when
    // both ids are equal.
    return s ? api::set_player_hidden(*s, viewer, target, hidden) : viewer != target;
}

void ServerApi::set_players_hidden_batch(const Uuid& viewer, std::span<const Uuid> targets,
                                         bool hidden) {
    if (auto s = lock()) api::set_players_hidden_batch(*s, viewer, targets, hidden);
}

bool ServerApi::set_player_skin(const Uuid& player, std::string_view value,
                                std::string_view signature) {
    auto s = lock();
    if (!s || !s->game) return false;
    // No property comes back when the value or signature is not accepted, and the current skin is
    // then left alone.
    auto property = make_skin_property(std::string(value), std::string(signature));
    if (!property) return false;
    return apply_player_skin_change(s->game->tracking, player, std::move(property));
}

bool ServerApi::clear_player_skin(const Uuid& player) {
    auto s = lock();
    if (!s || !s->game) return false;
    // An empty property in the same call that sets a skin stands for taking it away.
    return apply_player_skin_change(s->game->tracking, player, std::nullopt);
}

std::optional<PlayerSkin> ServerApi::get_player_skin(const Uuid& player) const {
    auto s = lock();
    auto p = s ? online_player(*s, player) : nullptr;
    return p ? api::get_player_skin(*p) : std::nullopt;
}

}  // namespace orvane::server
