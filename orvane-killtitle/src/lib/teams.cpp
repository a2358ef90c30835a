// Kill-title tab-list teams and their synchronisation passes.
#include "orvane/killtitle/teams.hpp"

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/dizeraz_api/api.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "texts.hpp"

namespace orvane::killtitle {

namespace {

// Shows each player's kill title to other players as a tab-list team, sent separately to each
// viewer. Two records in KillTitleState steer the passes: applied_tiers holds the tier last
// announced for a member, and synced_viewers holds the viewers who have received the full list. A
// pass compares the current tier with the announced one, sends the difference to viewers, then
// gives unsynced viewers the whole list and marks them synced. Players in an active match are left
// out, and the passes drop them from synced_viewers so that a later one sends the list afresh.
// Joins go through a queue that is drained in batches over several ticks.
constexpr common::log::Logger logger{"orvane_killtitle"};

using dizeraz_api::ArenaState;
using dizeraz_api::DizerazApi;
using plugin::PlayerSnapshot;

// Yields null when the service is not registered. The callers read that as nobody being in a
// match, so titles work without it.
std::shared_ptr<DizerazApi> dizeraz(const plugin::ServiceRegistry& services) {
    auto found = services.get<std::shared_ptr<DizerazApi>>();
    return found ? *found : nullptr;
}

// Other states, such as Waiting, do not count, so a player standing in an arena that has not
// started still gets teams.
bool is_active(ArenaState state) {
    return state == ArenaState::Playing || state == ArenaState::Ending ||
           state == ArenaState::Restarting;
}

void apply_tier(plugin::ServerHandle& server, const Uuid& viewer, std::string_view member,
                KillTitleTier tier, types::ServerLanguage language) {
    server.set_tablist_team(viewer, team_name(tier), member, team_prefix(tier, language), "",
                            team_color(tier));
}

// The team name depends on the tier, so the caller must pass the tier that was shown, not the
// current one. That is why the passes read applied_tiers before they overwrite it.
void withdraw_tier(plugin::ServerHandle& server, const Uuid& viewer, std::string_view member,
                   KillTitleTier tier) {
    server.remove_tablist_team_entry(viewer, team_name(tier), member);
}

}  // namespace

// The number in the name falls as the tier rises, so in name order kt_01 (Warlord) comes before
// kt_04 (Recruit). withdraw_tier finds a shown entry by the same name, so a name must stay the
// same for as long as entries under it are on display.
std::string_view team_name(KillTitleTier tier) {
    switch (tier) {
        case KillTitleTier::Recruit:
            return "kt_04_newbie";
        case KillTitleTier::Fighter:
            return "kt_03_warrior";
        case KillTitleTier::Elite:
            return "kt_02_elite";
        case KillTitleTier::Warlord:
            return "kt_01_god";
    }
    return "kt_04_newbie";
}

// The text lookup is consteval, so each key has to be a literal at compile time. A key cannot be
// put together from the tier at run time, hence the switch.
std::string_view team_prefix(KillTitleTier tier, types::ServerLanguage language) {
    switch (tier) {
        case KillTitleTier::Recruit:
            return texts::text("title.team.recruit").in(language);
        case KillTitleTier::Fighter:
            return texts::text("title.team.fighter").in(language);
        case KillTitleTier::Elite:
            return texts::text("title.team.elite").in(language);
        case KillTitleTier::Warlord:
            return texts::text("title.team.warlord").in(language);
    }
    return "";
}

// The values match the colour codes in the prefixes read as hexadecimal digits: §7 is 7, §a is 10,
// §b is 11 and §e is 14. Change a prefix colour and its number together.
std::uint8_t team_color(KillTitleTier tier) {
    switch (tier) {
        case KillTitleTier::Recruit:
            return 7;
        case KillTitleTier::Fighter:
            return 10;
        case KillTitleTier::Elite:
            return 11;
        case KillTitleTier::Warlord:
            return 14;
    }
    return 7;
}

// A missing service, a player without an arena and an arena without a snapshot all answer false.
bool is_in_active_dizeraz_match(const Uuid& player, const plugin::ServiceRegistry& services) {
    auto api = dizeraz(services);
    if (!api) return false;
    auto arena = api->player_arena(player);
    if (!arena) return false;
    auto snapshot = api->get_arena(*arena);
    return snapshot && is_active(snapshot->state);
}

// Gives the same answer as is_in_active_dizeraz_match for a whole player list, but looks each
// arena up once. Sixteen players in one arena cost sixteen player_arena calls and a single
// get_arena call.
std::unordered_set<Uuid, SeededUuidHash> collect_active_match_players(
    std::span<const PlayerSnapshot> online, const plugin::ServiceRegistry& services) {
    std::unordered_set<Uuid, SeededUuidHash> out;
    auto api = dizeraz(services);
    if (!api) return out;
    std::unordered_map<std::string, bool> arenas;
    for (const PlayerSnapshot& p : online) {
        auto arena = api->player_arena(p.uuid);
        if (!arena) continue;
        auto it = arenas.find(*arena);
        if (it == arenas.end()) {
            auto snapshot = api->get_arena(*arena);
            // An arena without a snapshot is stored as inactive, so it is not asked for again in
            // this pass.
            it = arenas.emplace(*arena, snapshot && is_active(snapshot->state)).first;
        }
        if (it->second) out.insert(p.uuid);
    }
    return out;
}

// Announces one player's changed tier to the online viewers outside active matches. It does not
// look at synced_viewers and never marks anyone as synced, so it does not replace a full list.
void refresh_player_team(const Uuid& player, plugin::ServerHandle& server,
                         const plugin::ServiceRegistry& services, KillTitleState& state) {
    auto snapshot = server.get_player(player);
    if (!snapshot) return;
    if (is_in_active_dizeraz_match(player, services)) {
        // applied_tiers stays as it was, so a tier change made during the match still shows as a
        // difference afterwards.
        state.synced_viewers.erase(player);
        return;
    }
    const KillTitleTier tier = state.get_tier(player);
    const auto old = state.applied_tiers.get(player);
    // An empty old tier never equals a tier, so a player who has not been announced yet goes on.
    if (old == tier) return;
    const auto online = server.online_players();
    const auto active = collect_active_match_players(online, services);
    const auto language = server.language();
    for (const PlayerSnapshot& viewer : online) {
        if (active.contains(viewer.uuid)) continue;
        if (old) withdraw_tier(server, viewer.uuid, snapshot->name, *old);
        apply_tier(server, viewer.uuid, snapshot->name, tier, language);
    }
    state.applied_tiers.insert_or_assign(player, tier);
}

// Works in both directions: synced viewers learn this player's tier, then this player, if
// unsynced, receives everybody else's.
void sync_player_and_viewers(const Uuid& player, plugin::ServerHandle& server,
                             const plugin::ServiceRegistry& services, KillTitleState& state) {
    // Done before any early return, so a player handled here leaves the join queue whatever
    // happens next.
    state.remove_pending_join(player);
    if (is_in_active_dizeraz_match(player, services)) {
        state.synced_viewers.erase(player);
        return;
    }
    auto snapshot = server.get_player(player);
    if (!snapshot) return;
    const auto online = server.online_players();
    const auto active = collect_active_match_players(online, services);
    if (active.contains(player)) {
        state.synced_viewers.erase(player);
        return;
    }
    const auto language = server.language();
    const KillTitleTier tier = state.get_tier(player);
    const auto old = state.applied_tiers.get(player);
    // Written before the sends. The previous tier is already copied into old, which the
    // withdrawals below still need.
    state.applied_tiers.insert_or_assign(player, tier);
    if (old != tier) {
        for (const PlayerSnapshot& viewer : online) {
            // Unsynced viewers are passed over because their own full list will carry this tier,
            // read from applied_tiers.
            if (viewer.uuid == player || active.contains(viewer.uuid) ||
                !state.synced_viewers.contains(viewer.uuid))
                continue;
            if (old) withdraw_tier(server, viewer.uuid, snapshot->name, *old);
            apply_tier(server, viewer.uuid, snapshot->name, tier, language);
        }
    }
    if (state.synced_viewers.contains(player)) return;
    const auto pending = state.pending_members();
    apply_tier(server, player, snapshot->name, tier, language);
    for (const PlayerSnapshot& other : online) {
        if (other.uuid == player || active.contains(other.uuid)) continue;
        // The announced tier wins over the current one. If another player was announced as Recruit
        // and has since reached Fighter, this viewer is shown Recruit too, and the pass that
        // announces Fighter can withdraw the right entry.
        std::optional<KillTitleTier> shown = state.applied_tiers.get(other.uuid);
        if (!shown) {
            // A queued player who was never announced is left to the join drain, which will reach
            // this viewer as a synced one.
            if (pending.contains(other.uuid)) continue;
            shown = state.get_tier(other.uuid);
        }
        apply_tier(server, player, other.name, *shown, language);
    }
    state.synced_viewers.insert(player);
}

// Repairs the whole server in one pass: changed tiers go to synced viewers first, then full lists
// to unsynced ones. Players still in the join queue are left to the drain.
void resync_unsynced_players(plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                             KillTitleState& state) {
    const auto online = server.online_players();
    if (online.empty()) return;
    const auto active = collect_active_match_players(online, services);
    const auto pending = state.pending_members();
    // The pointer refers into the online list, which must outlive the entries and keep its
    // elements in place.
    struct Entry {
        const PlayerSnapshot* player;
        KillTitleTier tier;
        std::optional<KillTitleTier> old;
        bool changed;
        bool unsynced;
    };
    std::vector<Entry> entries;
    bool any = false;
    for (const PlayerSnapshot& p : online) {
        if (active.contains(p.uuid)) {
            state.synced_viewers.erase(p.uuid);
            continue;
        }
        if (pending.contains(p.uuid)) continue;
        const KillTitleTier tier = state.get_tier(p.uuid);
        const auto old = state.applied_tiers.get(p.uuid);
        Entry e{&p, tier, old, old != tier, !state.synced_viewers.contains(p.uuid)};
        any = any || e.changed || e.unsynced;
        entries.push_back(e);
    }
    // When nothing has changed and everyone is synced, the pass ends here without sending
    // anything.
    if (!any) return;
    const auto language = server.language();
    for (const Entry& e : entries) {
        if (!e.changed) continue;
        for (const Entry& viewer : entries) {
            if (!state.synced_viewers.contains(viewer.player->uuid)) continue;
            if (e.old && *e.old != e.tier)
                withdraw_tier(server, viewer.player->uuid, e.player->name, *e.old);
            apply_tier(server, viewer.player->uuid, e.player->name, e.tier, language);
        }
        state.applied_tiers.insert_or_assign(e.player->uuid, e.tier);
    }
    // Must follow the loop above. Viewers marked as synced any earlier would get the changed tiers
    // there and again in their full list. With 40 entries and 3 of them unsynced, this loop makes
    // 120 calls.
    for (const Entry& w : entries) {
        if (!w.unsynced) continue;
        for (const Entry& e : entries)
            apply_tier(server, w.player->uuid, e.player->name, e.tier, language);
        state.synced_viewers.insert(w.player->uuid);
    }
}

void schedule_join_sync_drain(std::uint64_t delay, std::shared_ptr<plugin::TaskScheduler> scheduler,
                              std::string plugin_id,
                              std::shared_ptr<plugin::ServiceRegistry> services,
                              std::shared_ptr<KillTitleState> state) {
    // The pointer and the id are copied first because the lambda's captures move from scheduler
    // and plugin_id, and the order in which call arguments are evaluated is not fixed.
    auto* sched = scheduler.get();
    const std::string id = plugin_id;
    // The task owns its share of the scheduler, services and state, so they live until it has run
    // or is dropped.
    sched->run_later(
        id, delay,
        [scheduler = std::move(scheduler), plugin_id = std::move(plugin_id),
         services = std::move(services), state = std::move(state)](plugin::ServerHandle& server) {
            drain_pending_join_sync_batch(server, services, scheduler, state, plugin_id);
        });
}

// Takes one batch off the join queue, books the next run if more is waiting, then syncs the batch.
void drain_pending_join_sync_batch(plugin::ServerHandle& server,
                                   const std::shared_ptr<plugin::ServiceRegistry>& services,
                                   const std::shared_ptr<plugin::TaskScheduler>& scheduler,
                                   const std::shared_ptr<KillTitleState>& state,
                                   const std::string& plugin_id) {
    auto take = state->take_pending_batch(join_batch_size);
    std::optional<std::uint64_t> next;
    std::unordered_set<Uuid, SeededUuidHash> still_pending;
    if (take.still_pending) {
        still_pending = std::move(*take.still_pending);
        // Players are left over from this batch, so the drain goes on at the next tick.
        next = 1;
    } else if (!state->pending_empty()) {
        bool expected = false;
        // Reached when the take reported no remainder but the queue has filled since. Only the
        // caller that turns the flag from false to true books a run, so a drain that is already
        // booked is not doubled.
        if (state->join_drain_scheduled.compare_exchange_strong(expected, true)) next = 20;
    }
    if (next) schedule_join_sync_drain(*next, scheduler, plugin_id, services, state);
    if (take.batch.empty()) return;
    // One line a drain, so a join burst's split over ticks can be read from the log.
    logger.debug("join batch", {{"players", take.batch.size()}, {"left", still_pending.size()}});
    sync_join_batch(take.batch, still_pending, server, *services, *state);
}

// Does the work of sync_player_and_viewers for many players while collecting the online list and
// the matches once. still_pending names the players whom later batches will announce.
void sync_join_batch(std::span<const Uuid> batch,
                     const std::unordered_set<Uuid, SeededUuidHash>& still_pending,
                     plugin::ServerHandle& server, const plugin::ServiceRegistry& services,
                     KillTitleState& state) {
    std::vector<Uuid> kept;
    // Players whom another pass has already synced at their current tier drop out here.
    for (const Uuid& p : batch) {
        const auto applied = state.applied_tiers.get(p);
        if (!state.synced_viewers.contains(p) || !applied || *applied != state.get_tier(p))
            kept.push_back(p);
    }
    if (kept.empty()) return;
    const auto online = server.online_players();
    if (online.empty()) return;
    const auto active = collect_active_match_players(online, services);
    std::unordered_map<Uuid, const PlayerSnapshot*, SeededUuidHash> by_id;
    for (const PlayerSnapshot& p : online) by_id.emplace(p.uuid, &p);
    struct Record {
        const PlayerSnapshot* player;
        KillTitleTier tier;
        std::optional<KillTitleTier> old;
        bool newcomer;
    };
    std::vector<Record> records;
    for (const Uuid& p : kept) {
        if (active.contains(p)) {
            state.synced_viewers.erase(p);
            continue;
        }
        auto it = by_id.find(p);
        // The player left between joining and this drain.
        if (it == by_id.end()) continue;
        const KillTitleTier tier = state.get_tier(p);
        const auto old = state.applied_tiers.get(p);
        // Recorded before the full list is built, so that list finds the new tiers of this batch.
        state.applied_tiers.insert_or_assign(p, tier);
        records.push_back({it->second, tier, old, !state.synced_viewers.contains(p)});
    }
    if (records.empty()) return;
    const auto language = server.language();
    // Collected before newcomers are marked as synced. They get their tiers from the full list
    // instead, not twice.
    std::vector<const PlayerSnapshot*> viewers;
    for (const PlayerSnapshot& p : online)
        if (!active.contains(p.uuid) && state.synced_viewers.contains(p.uuid))
            viewers.push_back(&p);
    for (const Record& r : records) {
        if (r.old == r.tier) continue;
        for (const PlayerSnapshot* v : viewers) {
            if (r.old) withdraw_tier(server, v->uuid, r.player->name, *r.old);
            apply_tier(server, v->uuid, r.player->name, r.tier, language);
        }
    }
    bool any_newcomer = false;
    for (const Record& r : records) any_newcomer = any_newcomer || r.newcomer;
    if (!any_newcomer) return;
    // Built once and shared by all newcomers. With 60 players listed and 25 newcomers, the loop
    // below makes 1500 calls.
    std::vector<std::pair<const PlayerSnapshot*, KillTitleTier>> full;
    for (const PlayerSnapshot& q : online) {
        if (active.contains(q.uuid)) continue;
        std::optional<KillTitleTier> tier = state.applied_tiers.get(q.uuid);
        if (!tier) {
            if (still_pending.contains(q.uuid)) continue;
            tier = state.get_tier(q.uuid);
        }
        full.emplace_back(&q, *tier);
    }
    for (const Record& w : records) {
        if (!w.newcomer) continue;
        for (const auto& [q, tier] : full)
            apply_tier(server, w.player->uuid, q->name, tier, language);
        // From now on this player counts as a viewer, so the next batch's members are announced to
        // them.
        state.synced_viewers.insert(w.player->uuid);
    }
}

}  // namespace orvane::killtitle
