// A scripted stand-in for the manager: it holds the arena's lock around each
// call, then carries out the queued effects on the recording fake server and
// keeps the events they fire, as the manager does after unlocking.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/dizeraz/arena/hooks.hpp"
#include "orvane/dizeraz/arena/state.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz::test {

using dizeraz_api::DizerazPlayerStats;
using dizeraz_api::TeamArenaConfig;

// Statistics kept in memory; can be told to fail every call.
class MemoryStats : public dizeraz_api::StatsStorageBackend {
public:
    std::map<Uuid, DizerazPlayerStats> records;
    bool failing = false;
    // Counts loads and saves, including those that fail, so a test can tell an attempted call from
    // none at all.
    int calls = 0;

    // The first load of a player creates and keeps a record, using the name if one is given. Later
    // loads return the stored record and ignore the name. While failing is set, no record is
    // created.
    common::Result<DizerazPlayerStats> load_stats(const Uuid& player,
                                                  std::optional<std::string_view> name) override {
        ++calls;
        if (failing) return common::fail("statistics store offline");
        auto it = records.find(player);
        if (it == records.end())
            it = records.emplace(player, DizerazPlayerStats::make(player, name.value_or(""))).first;
        return it->second;
    }
    // Replaces the whole record under the player's id; a failing save leaves the earlier one as it
    // was.
    common::Result<void> save_stats(const DizerazPlayerStats& stats) override {
        ++calls;
        if (failing) return common::fail("statistics store offline");
        records[stats.uuid] = stats;
        return {};
    }
    common::Result<std::vector<dizeraz_api::LeaderboardEntry>> top_leaderboard(
        dizeraz_api::LeaderboardMetric, std::size_t) override {
        return std::vector<dizeraz_api::LeaderboardEntry>{};
    }
};

// A block state packs the block id above four bits of metadata: 26 << 4 is 416, and the head adds
// 8 to make 424.
inline constexpr std::uint16_t kBedFoot = (26 << 4) | 0;  // bed, foot
inline constexpr std::uint16_t kBedHead = (26 << 4) | 8;  // bed, head

// Team i stands at x = 40 * i; its bed at (40i, 64, 10) and (40i, 64, 11).
inline ArenaConfig arena_config(std::vector<TeamColor> colors, std::uint64_t team_size,
                                std::uint64_t max_players) {
    ArenaConfig c;
    c.id = "orvane_ring";
    c.display_name = "Orvane Ring";
    c.world_name = "dz_orvane_ring";
    c.world_dir = "maps/orvane_ring";
    c.team_size = team_size;
    c.min_players = 2;
    c.max_players = max_players;
    c.spectator_spawn = dizeraz_api::LocConfig{0.5, 120.0, 0.5, 0.0F, 0.0F};
    // Teams stand 40 blocks apart so that their coordinates never coincide. For i = 2, x is 80:
    // the spawn is at 80.5, in the middle of its block, and both bed halves are at x 80.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const double x = 40.0 * static_cast<double>(i);
        TeamArenaConfig t;
        t.color = colors[i];
        t.spawn = {x + 0.5, 65.0, 0.5, 0.0F, 0.0F};
        t.forge = {x + 0.5, 65.0, 4.5, 0.0F, 0.0F};
        t.shop_npc = {x + 3.5, 65.0, 0.5, 0.0F, 0.0F};
        t.upgrade_npc = {x - 2.5, 65.0, 0.5, 0.0F, 0.0F};
        t.bed_foot = {static_cast<std::int32_t>(x), 64, 10};
        t.bed_head = {static_cast<std::int32_t>(x), 64, 11};
        c.teams.push_back(t);
    }
    // The generators are at fixed positions whatever the number of teams, so tests can rely on one
    // of each kind.
    c.diamond_generators.push_back({20.0, 65.0, 20.0, std::nullopt});
    c.emerald_generators.push_back({20.0, 65.0, -20.0, std::nullopt});
    return c;
}

class Driver {
public:
    // The config is passed on without a move because the body still reads its world name and
    // teams. Both bed halves are placed in the fake world to match the positions the arena was
    // given.
    explicit Driver(ArenaConfig config, testkit::FakeServer& fake) : server(fake), arena(config) {
        // The same store is shared with the hooks, so a test can change failing or read records
        // while the arena uses it.
        stats = std::make_shared<MemoryStats>();
        hooks.hooks.stats_storage = stats;
        fake.add_world("dz_lobby");
        fake.add_world(config.world_name);
        for (const auto& t : config.teams) {
            fake.put_block(config.world_name, t.bed_foot.to_block_pos(),
                           types::BlockState(kBedFoot));
            fake.put_block(config.world_name, t.bed_head.to_block_pos(),
                           types::BlockState(kBedHead));
        }
    }

    // The context points at this object's own members, so it must not be kept beyond the Driver's
    // lifetime.
    ArenaContext ctx() { return ArenaContext{"/srv/orvane", &global, &hooks, &server}; }

    // Lock, call, unlock, run the effects.
    template <class F>
    auto call(F&& f) {
        // A unique_lock is used because it has to be released before the effects run. The mutex is
        // not recursive, so f must not use call itself.
        std::unique_lock lock(arena_lock);
        // A void result cannot be stored in a variable, hence the two branches. The decltype only
        // inspects the type and does not run f.
        if constexpr (std::is_void_v<decltype(f(arena, ctx()))>) {
            f(arena, ctx());
            auto effects = std::exchange(arena.pending_effects, {});
            arena.placement_invalidations.clear();
            lock.unlock();
            run(effects);
        } else {
            auto r = f(arena, ctx());
            // Swapping in an empty list while the lock is held means each queued effect is run
            // once and not again by the next call.
            auto effects = std::exchange(arena.pending_effects, {});
            arena.placement_invalidations.clear();
            lock.unlock();
            run(effects);
            return r;
        }
    }

    // Both join steps happen under one lock, and the second runs only if the first succeeds. A
    // refused join throws, so a test cannot go on with a player who is not in the arena.
    Uuid join(const std::string& name) {
        const Uuid u = server.add_player(name, "dz_lobby");
        auto ok = call([&](ArenaRuntime& a, const ArenaContext& c) {
            auto r = a.prepare_join(c);
            if (r) r = a.commit_join(u, name, c);
            return r;
        });
        if (!ok) throw std::runtime_error(ok.error().message());
        return u;
    }
    // Plays one second of the arena. The spawns field holds the result of the latest tick only, so
    // read it before the next call. The scoreboard is drawn after the lock has been released.
    void second() {
        auto r = call([](ArenaRuntime& a, const ArenaContext& c) { return a.tick_1s(c); });
        spawns = std::move(r.generator_spawns);
        if (r.scoreboard) ArenaRuntime::render_scoreboard_batch(*r.scoreboard, server);
    }
    // Each tick is its own locked call, so the effects of one tick are carried out before the next
    // begins.
    void fast(int n = 1) {
        for (int i = 0; i < n; ++i)
            call([](ArenaRuntime& a, const ArenaContext& c) { (void)a.tick_fast(c); });
    }
    // The loop has no limit, so the arena must be able to start: join enough players first, or it
    // never returns.
    void start() {
        while (arena.state != ArenaState::Playing) second();
    }

    // Works through the effects in the order they were queued. Events are only noted down in the
    // lists below for tests to examine, and kinds not named here are passed over.
    void run(std::vector<DeferredEffect>& effects) {
        for (auto& e : effects) {
            if (auto* move = std::get_if<PlacePlayer>(&e)) {
                // A player may have left the arena after the move was queued; with check_arena
                // set, such a player is not pulled back in.
                if (move->check_arena && !arena.players.contains(move->player)) continue;
                // The inventory is cleared first and the kit handed out last, since clearing
                // afterwards would take the new kit away.
                if (move->clear_inventory) server.clear_inventory(move->player);
                server.transfer_player_world(move->player, move->world, move->location);
                if (move->gamemode) (void)server.set_gamemode(move->player, *move->gamemode);
                if (move->health) server.set_health(move->player, *move->health, move->food);
                if (move->kit)
                    shop::grant_spawn_kit_with_upgrades(server, move->player, move->kit->team,
                                                        move->kit->gear, {});
            } else if (auto* change = std::get_if<FireArenaStateChange>(&e)) {
                // Just the new state is kept, so states reads as the sequence of states the arena
                // entered.
                states.push_back(change->event.to);
            } else if (auto* end = std::get_if<FireGameEnd>(&e)) {
                game_ends.push_back(end->event);
            } else if (auto* kill = std::get_if<FirePlayerKill>(&e)) {
                kills.push_back(kill->event);
            } else if (auto* out = std::get_if<FireTeamEliminated>(&e)) {
                eliminated.push_back(out->event.team);
            } else if (auto* reset = std::get_if<FireArenaReset>(&e)) {
                resets.push_back(reset->event.restored_blocks);
            } else if (std::holds_alternative<FirePlayerRespawn>(e)) {
                ++respawns;
            } else if (std::holds_alternative<FireGameStart>(e)) {
                ++starts;
            }
        }
    }

    // A reference, so the fake server must outlive the Driver.
    testkit::FakeServer& server;
    ArenaRuntime arena;
    std::mutex arena_lock;
    dizeraz_api::DizerazGlobalConfig global;
    SharedHooks hooks;
    std::shared_ptr<MemoryStats> stats;
    std::vector<PendingGeneratorSpawn> spawns;

    std::vector<ArenaState> states;
    std::vector<dizeraz_api::DizerazGameEndEvent> game_ends;
    std::vector<dizeraz_api::DizerazPlayerKillEvent> kills;
    std::vector<TeamColor> eliminated;
    std::vector<std::uint64_t> resets;
    int respawns = 0;
    int starts = 0;
};

// The plain texts a player received, in order.
inline std::vector<std::string> texts(const testkit::FakeServer& fake, const Uuid& u) {
    return fake.plain_messages(u);
}

// The whole message must be equal to the text; finding it as part of a longer message does not
// count.
inline bool has_text(const testkit::FakeServer& fake, const Uuid& u, std::string_view text) {
    for (const auto& t : fake.plain_messages(u))
        if (t == text) return true;
    return false;
}

}  // namespace orvane::dizeraz::test
