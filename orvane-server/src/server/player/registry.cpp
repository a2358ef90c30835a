// The online-player registry: the four indexes change together under
// registry_lock; lookups use the sharded maps and never wait for it.
#include "orvane/server/registry.hpp"

#include <algorithm>

#include "orvane/server/game.hpp"

namespace orvane::server {

namespace {

// Subtracts without going below zero: a counter at 2 lowered by 5 ends at 0 instead of wrapping to
// a huge unsigned value. A failed exchange reloads v, so the clamp is worked out again from the
// current count.
void lower_counter(std::atomic<std::uint64_t>& counter, std::uint64_t by) {
    if (by == 0) return;
    std::uint64_t v = counter.load(std::memory_order_acquire);
    while (!counter.compare_exchange_weak(v, v > by ? v - by : 0, std::memory_order_acq_rel)) {
    }
}

void add_to_world_map(ServerInner& server, const std::string& world, const PlayerRef& player) {
    server.players_by_world.with_value_or_insert(
        world, [] { return std::make_shared<PlayerWorldMap>(); },
        [&](std::shared_ptr<PlayerWorldMap>& map) {
            auto players = map->players.lock();
            players->insert_or_assign(player->uuid(), player);
            // Dropping the cached list while the players lock is held keeps a reader in
            // world_players_with_counts, which builds and stores its list under the read lock,
            // from putting an outdated list back after this reset.
            map->list.lock()->reset();
        });
}

void remove_from_world_map(ServerInner& server, const std::string& world,
                           const common::Uuid& uuid) {
    auto map = server.players_by_world.get(world);
    if (!map) return;
    bool empty = false;
    {
        auto players = (*map)->players.lock();
        players->erase(uuid);
        (*map)->list.lock()->reset();
        empty = players->empty();
    }
    // Writers all hold registry_lock, so nobody refills the map before the entry goes.
    if (empty) server.players_by_world.erase(world);
}

}  // namespace

// Folds ASCII letters alone and ignores the locale; other bytes, such as those of UTF-8 sequences,
// pass through unchanged. player_by_name looks names up in this form, so the lower_name given at
// registration must be folded the same way.
std::string lower_case_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void register_online_player(ServerInner& server, const PlayerRef& player,
                            const std::string& lower_name) {
    common::MutexLock lock(server.registry_lock);
    const std::string world = player->current_world();
    server.players.insert_or_assign(player->uuid(), player);
    server.online_players_changed();
    server.players_by_name.insert_or_assign(lower_name, player->uuid());
    server.players_by_entity_id.insert_or_assign(player->entity_id, player);
    add_to_world_map(server, world, player);
}

// Takes the player out of the indexes under registry_lock, then settles its share of the
// server-wide counters after the lock is released. Returns the removed record, or null when
// nothing was removed.
PlayerRef unregister_online_player(ServerInner& server, const common::Uuid& uuid,
                                   types::EntityId entity_id, const std::string& lower_name) {
    PlayerRef removed;
    {
        common::MutexLock lock(server.registry_lock);
        auto current = server.players.get(uuid);
        // The entity id tells two sessions of one UUID apart. If the UUID was registered again as
        // entity 15, a late call for entity 12 stops here and leaves the newer session's entries
        // alone.
        if (!current || (*current)->entity_id != entity_id) return nullptr;
        removed = *current;
        server.players.erase(uuid);
        server.online_players_changed();
        server.players_by_name.erase(lower_name);
        auto by_id = server.players_by_entity_id.get(entity_id);
        if (by_id && (*by_id)->uuid() == uuid) server.players_by_entity_id.erase(entity_id);
        // From here on try_send and the preframed sends refuse packets for this record, and a
        // later kick returns without storing a reason.
        removed->closed.store(true, std::memory_order_release);
        remove_from_world_map(server, removed->current_world(), uuid);
        server.dirty_pings.erase(uuid);
    }
    // The tick loop's pending counters lose this player's share.
    std::int64_t marks = 0;
    // Each exchange clears its mark and tells whether it was set, so a mark is given back at most
    // once. equipment_dirty counts as one mark however many bits it holds: a swing plus two
    // equipment bits lowers the total by 2.
    if (removed->swing_dirty.exchange(false, std::memory_order_acq_rel)) ++marks;
    if (removed->metadata_dirty.exchange(false, std::memory_order_acq_rel)) ++marks;
    if (removed->equipment_dirty.exchange(0, std::memory_order_acq_rel) != 0) ++marks;
    if (marks != 0) server.pending_visual_marks.fetch_sub(marks, std::memory_order_acq_rel);
    {
        auto g = removed->missed_state.lock();
        g->clear();
        if (removed->state_missed.exchange(false, std::memory_order_acq_rel))
            server.viewers_missing_state.fetch_sub(1, std::memory_order_acq_rel);
    }
    {
        auto g = removed->chunk_stream.lock();
        g->reset();
    }
    // The flag carries the answer out of the lock, so the shared counter is lowered after the
    // guard is released, and by one at most.
    bool resync_due = false;
    {
        auto g = removed->chunk_resync_due_at.lock();
        resync_due = g->has_value();
        g->reset();
    }
    if (resync_due) lower_counter(server.pending_chunk_resyncs, 1);
    std::size_t removals = 0;
    {
        auto g = removed->pending_npc_tab_removals.lock();
        removals = g->size();
        g->clear();
    }
    lower_counter(server.pending_npc_tab_removal_count, removals);
    return removed;
}

// The caller must already hold registry_lock, because the removal of an emptied world entry relies
// on no other writer running. The player is added to the new world while the registry still holds
// this same record; one unregistered meanwhile is not put back.
void move_player_world_index_locked(ServerInner& server, const PlayerRef& player,
                                    const std::string& old_world, const std::string& new_world) {
    if (old_world == new_world) return;
    remove_from_world_map(server, old_world, player->uuid());
    auto current = server.players.get(player->uuid());
    if (current && *current == player) add_to_world_map(server, new_world, player);
}

PlayerRef online_player(const ServerInner& server, const common::Uuid& uuid) {
    auto p = server.players.get(uuid);
    return p ? *p : nullptr;
}

// Two separate lookups, not one snapshot: a player who leaves between them gives null, just like
// an unknown name.
PlayerRef player_by_name(const ServerInner& server, std::string_view name) {
    auto uuid = server.players_by_name.get(lower_case_name(name));
    return uuid ? online_player(server, *uuid) : nullptr;
}

PlayerRef player_by_entity_id(const ServerInner& server, types::EntityId id) {
    auto p = server.players_by_entity_id.get(id);
    return p ? *p : nullptr;
}

// Returns the world's immutable player list, built on first use after a change and then shared by
// later callers. Two readers may build it at once under their read locks; both copies describe the
// same players, so either may stay cached. The result is never null, which lets callers
// dereference it unchecked.
std::shared_ptr<const WorldPlayerList> world_players_with_counts(const ServerInner& server,
                                                                 const std::string& world) {
    static const auto empty = std::make_shared<const WorldPlayerList>();
    auto map = server.players_by_world.get(world);
    if (!map) return empty;
    // The list lock is a temporary, released at the end of this initialiser, before the players
    // lock is taken. Writers take players first and then list, so holding list across the next
    // line could deadlock with them.
    if (auto list = *(*map)->list.lock()) return list;
    auto players = (*map)->players.read();
    WorldPlayerList out;
    out.players.reserve(players->size());
    out.tracked_counts.reserve(players->size());
    std::uint32_t lo = UINT32_MAX, hi = 0;
    for (const auto& [uuid, p] : *players) {
        out.players.push_back(p);
        out.tracked_counts.push_back(p->tracked_player_count.get());
        lo = std::min(lo, p->tracked_player_count.index());
        hi = std::max(hi, p->tracked_player_count.index());
    }
    if (!out.players.empty()) {
        // The slot tables start at the word of the lowest index, to stay short when indices are
        // high. Indices 70 and 130 give first_word 1 and two words: 70 becomes offset 6 (word 0,
        // bit 6), 130 becomes offset 66 (word 1, bit 2). Of the 128 at_slot entries, the other 126
        // stay npos.
        out.first_word = lo / 64;
        const std::size_t words = hi / 64 - out.first_word + 1;
        out.slot_words.assign(words, 0);
        out.at_slot.assign(64 * words, WorldPlayerList::npos);
        for (std::uint32_t i = 0; i < out.players.size(); ++i) {
            const std::size_t at =
                out.players[i]->tracked_player_count.index() - 64 * out.first_word;
            out.slot_words[at / 64] |= std::uint64_t{1} << (at % 64);
            out.at_slot[at] = i;
        }
    }
    auto list = std::make_shared<const WorldPlayerList>(std::move(out));
    // Still under the read lock: no change can come between the copy and the store.
    *(*map)->list.lock() = list;
    return list;
}

std::shared_ptr<const std::vector<PlayerRef>> world_player_list(const ServerInner& server,
                                                                const std::string& world) {
    auto list = world_players_with_counts(server, world);
    // The returned pointer aims at the players vector but shares ownership of the whole
    // WorldPlayerList, so nothing is copied and the list lives as long as the caller keeps it.
    return {list, &list->players};
}

std::vector<PlayerRef> players_in_world(const ServerInner& server, const std::string& world) {
    auto list = world_player_list(server, world);
    return *list;
}

// Counts the live map, so asking for a number does not build the cached list.
std::size_t world_player_count(const ServerInner& server, const std::string& world) {
    auto map = server.players_by_world.get(world);
    if (!map) return 0;
    return (*map)->players.read()->size();
}

bool is_registered_world_entity(const ServerInner& server, types::EntityId id) {
    return server.game && server.game->entities.is_registered(id);
}

}  // namespace orvane::server
