// Real 1.8.9 clients against a running server: players seeing each other move,
// swing, sneak, sprint and change equipment; view range and hidden pairs; one
// movement update per tick; the crowded-world rule; NPCs, holograms, mobs and
// objects; passengers; and a live skin change.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "orvane/anticheat/engine.hpp"
#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/keepalive.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/skin.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
using nlohmann::json;
namespace cb = protocol::packets::play::clientbound;

class TrackingLive : public ::testing::Test {
protected:
    void start(std::int32_t view_distance) {
        live_.config().world.view_distance = view_distance;
        ASSERT_TRUE(live_.start());
        ASSERT_TRUE(server().game);
    }

    ServerInner& server() { return live_.server(); }
    const TrackingContext& tracking() { return server().game->tracking; }
    std::string world_name() { return server().default_world_name; }
    types::Location spawn() { return server().worlds->get_world(world_name())->spawn_location(); }

    // track-bots.js <mode> [more...]; `clients` must join.
    testkit::PeerRun peer(std::vector<std::string> args, std::vector<std::string> clients) {
        return live_.run_peer(
            {.script = "track-bots.js", .args = std::move(args), .clients = std::move(clients)});
    }
    // Its result, once every needed client joined; null otherwise.
    static json result_of(testkit::PeerRun& run) {
        auto r = run.finish();
        return r.ok ? r.value : json();
    }
    static bool has_chunks(const ConnectedPlayer& p) { return testkit::has_spawn_chunks(p); }
    // What a server-side teleport does: new position, anticheat and client told, chunks and
    // visibility re-synced.
    void place(const PlayerRef& p, types::Location at) {
        {
            // The epoch moves with the position, so a client move being applied meanwhile
            // is dropped instead of undoing this one.
            auto lock = p->state.lock();
            at.yaw = lock->location.yaw;
            at.pitch = lock->location.pitch;
            lock->location = at;
            p->teleport_epoch.fetch_add(1);
        }
        if (server().anticheat)
            server().anticheat->on_player_teleport(p->uuid(), p->current_world(), at);
        p->send(cb::PlayerPosLook{at.x, at.y, at.z, at.yaw, at.pitch, 0});
        p->mark_movement_synced(p->current_world(), at);
        play::handler::sync_chunks_around_current_state_ext(*server().chunks, p, true, true);
        sync_player_visibility_for_target(tracking(), p);
    }
    static std::string uuid_text(const common::Uuid& u) { return u.to_string(); }

    // Fills each watcher's queue to its bound and runs `lose` while they are
    // held full, until every one of them lost state to it; false past the
    // attempts. Only at a tick when no keep-alive, ping, time update or chunk
    // is due to any of them: a critical packet meeting a full queue ends the
    // connection.
    bool lose_while_full(const std::vector<PlayerRef>& watchers,
                         const std::function<void()>& lose) {
        const auto quiet = [&](std::uint64_t n) {
            for (const auto& w : watchers) {
                const auto eid = static_cast<std::uint64_t>(w->entity_id.raw());
                for (std::uint64_t k = 0; k < 8; ++k)
                    if ((n + k) % 20 == 0 || (n + k + eid) % kKeepAliveIntervalTicks == 0)
                        return false;
                if (w->chunk_stream_pending.load()) return false;
            }
            return true;
        };
        std::vector<SharedBytes> time_frames;
        for (const auto& w : watchers) {
            const auto frames = protocol::multiversion::preframe_stateless_broadcast(
                w->protocol_version, w->compression_threshold, cb::TimeUpdate{7, 7});
            if (!frames || frames->size() != 1) return false;
            time_frames.push_back(frames->front());
        }
        for (int attempt = 0; attempt < 50; ++attempt) {
            // The connections may still be writing an earlier attempt's fill.
            if (!live_.wait_ticks(2)) return false;
            if (!testkit::wait_until("a quiet tick", 10s,
                                     [&] { return quiet(server().current_tick()); }))
                return false;
            // Time updates fill the queues to their bound, and the watchers'
            // connections are not woken for them while this scope holds the wake.
            OutboundWakeBatch held;
            bool full = true;
            for (std::size_t i = 0; i < watchers.size() && full; ++i) {
                auto& out = watchers[i]->outbound;
                if (out.queued_entries() != 0) {
                    full = false;
                    break;
                }
                std::size_t filled = 0;
                while (filled < kOutboundQueueEntries) {
                    OutboundPacket filler = OutboundPacket::preframed(time_frames[i]);
                    if (out.try_push(filler) != SendResult::sent) break;
                    ++filled;
                }
                full = filled == kOutboundQueueEntries;
            }
            if (!full) continue;
            lose();
            if (!live_.wait_ticks(2)) return false;
            const bool dropped = std::ranges::all_of(watchers, [](const PlayerRef& w) {
                return w->consecutive_full.load() > 0 && w->outbound.queued_entries() != 0 &&
                       w->state_missed.load();
            });
            if (dropped) return true;
        }
        return false;
    }

    testkit::LiveServer live_;
};

TEST_F(TrackingLive, TwoBotsSeeEachOtherMoveSwingSneakSprintAndChangeEquipment) {
    start(2);
    auto result = peer({"pair"}, {"Alpha", "Bravo"});
    const types::ItemStack sword{276, 1, 0, std::nullopt};
    const types::ItemStack helmet{310, 1, 0, std::nullopt};
    auto alpha = live_.wait_for_spawn(result, "Alpha", 40s);
    ASSERT_TRUE(alpha);
    {
        auto lock = alpha->state.lock();
        lock->inventory.slots[37] = sword;
    }
    result.tell("armed");  // Alpha may take the sword in hand now
    auto bravo = live_.wait_for_spawn(result, "Bravo");
    ASSERT_TRUE(bravo);
    ASSERT_TRUE(testkit::wait_until("Bravo tracking Alpha", 15s,
                                    [&] { return bravo->is_tracking_player(alpha->uuid()); }));
    {
        auto lock = alpha->state.lock();
        lock->inventory.slots[5] = helmet;
    }
    record_player_equipment_change(tracking(), *alpha, alpha->current_world(), 4, helmet);
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(bravo, "helmet");
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    EXPECT_TRUE(r.value("initially_both", false)) << r;
    EXPECT_TRUE(r.value("saw_spawn", false)) << r;
    EXPECT_GE(r.value("animations", 0), 1) << r;
    EXPECT_TRUE(r.value("sneak_on", false)) << r;
    EXPECT_TRUE(r.value("sneak_off", false)) << r;
    EXPECT_TRUE(r.value("sprint_on", false)) << r;
    std::set<std::pair<int, int>> equipment;
    for (const auto& e : r["equipment"])
        equipment.emplace(e["slot"].get<int>(), e["id"].get<int>());
    EXPECT_TRUE(equipment.contains({0, 276})) << r;
    EXPECT_TRUE(equipment.contains({4, 310})) << r;
    EXPECT_GT(r.value("moves", 0), 20) << r;
    EXPECT_TRUE(r.value("despawned_for_alpha", false)) << r;
    EXPECT_TRUE(r.value("despawned_for_bravo", false)) << r;
    EXPECT_TRUE(r.value("respawned_for_alpha", false)) << r;
    EXPECT_TRUE(r.value("respawned_for_bravo", false)) << r;
}

TEST_F(TrackingLive, MovesAreCoalescedToOneUpdatePerTickWithATeleportEvery200) {
    // Two moves a tick are a game running at double speed, which the Timer check sets back.
    live_.config().anticheat.checks["timer"].enabled = false;
    start(4);
    auto result = peer({"coalesce", "11"}, {"Watcher", "Mover"});
    auto watcher = live_.wait_for_spawn(result, "Watcher", 40s);
    auto mover = live_.wait_for_spawn(result, "Mover", 40s);
    ASSERT_TRUE(watcher && mover);
    // After the last move, the tick that sends its update.
    ASSERT_TRUE(result.wait_mark("moved", 60s));
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(watcher, "moved");
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    ASSERT_TRUE(r.value("saw_spawn", false)) << r;
    const int updates = r.value("updates", 0);
    const int sent = r.value("moves_sent", 0);
    const double ticks = r.value("moving_ms", 0) / 50.0;
    // The peer means two moves a tick; on a busy machine its timer slips below that, so the
    // moves are held against the ticks rather than against twice the updates.
    EXPECT_GE(sent, static_cast<int>(ticks * 1.5)) << r;    // more moves than ticks ...
    EXPECT_LE(updates, static_cast<int>(ticks) + 10) << r;  // ... give at most one update per tick
    EXPECT_GE(updates, static_cast<int>(ticks * 0.5)) << r;
    const auto total = static_cast<int>(mover->movement_packets_sent.load());
    ASSERT_GE(total, updates);
    ASSERT_GE(total, 200) << r;
    ASSERT_FALSE(r["teleport_indices"].empty()) << r;
    for (const auto& i : r["teleport_indices"]) {
        EXPECT_EQ((total - updates + i.get<int>()) % 200, 0)
            << "teleport at update " << i << " of " << r;
    }
}

// A watcher whose queue is full when a tick's moves are due loses them; his
// client still ends up holding the walker where the server says he stands,
// not short by the lost moves until the next periodic teleport. The walker's
// sneaking, broadcast to the same full queue, reaches it once the queue has
// drained, not only with his next change; so do a mob's new name and the
// step it took then, the mob's later steps coming on top of the lost one.
TEST_F(TrackingLive, AWatcherWhoseFullQueueLostMovesSeesTheWalkerWhereHeStands) {
    start(4);
    auto result = peer({"follow"}, {"Watcher", "Walker"});
    auto watcher = live_.wait_for_spawn(result, "Watcher", 40s);
    auto walker = live_.wait_for_spawn(result, "Walker", 40s);
    ASSERT_TRUE(watcher && walker);
    ASSERT_TRUE(result.wait_mark("watching", 30s));
    GameState& game = *server().game;
    const std::string world = walker->current_world();
    types::Location mob_at = walker->state.read()->location;
    mob_at.z += 2;
    const auto mob = api::spawn_mob(server(), game, world, 54, mob_at, std::nullopt);
    ASSERT_TRUE(testkit::wait_until("Watcher tracking the mob", 10s,
                                    [&] { return watcher->is_tracking_world_entity(mob); }));
    const auto step = [&](double dx) {
        {
            auto lock = walker->state.lock();
            lock->location.x += dx;
        }
        walker->movement_dirty = true;
        mob_at.x += dx / 3;
        api::move_entity(server(), game, world, mob, mob_at, std::nullopt);
    };
    ASSERT_TRUE(lose_while_full({watcher}, [&] {
        step(1.5);
        walker->state.lock()->sneaking = true;
        record_player_metadata_change(tracking(), *walker, walker->current_world());
        api::update_mob_name(server(), game, world, mob, "§cRaider");
    })) << "the watcher's queue never held the filler over a tick";
    if (watcher->is_closing()) {
        live_.barrier(walker, "seen");
        FAIL() << result.finish().describe();
    }
    for (int i = 0; i < 3; ++i) {
        step(0.25);
        ASSERT_TRUE(live_.wait_ticks(1));
    }
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(watcher, "seen");
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    const auto told = [&] {
        auto sync = walker->movement_sync.lock();
        return json::array({sync->x, sync->y, sync->z});
    }();
    const types::Location stands = walker->state.read()->location;
    EXPECT_EQ(told[0].get<std::int32_t>(), entities::fixed_point(stands.x));
    EXPECT_EQ(r["at"], told) << r;
    EXPECT_TRUE(r.value("sneaking", false)) << r;
    const json& shown = r["mobs"][std::to_string(mob.raw())];
    const auto mob_now = game.entities.mobs.get(mob);
    ASSERT_TRUE(mob_now);
    EXPECT_EQ(shown["at"], json::array({entities::fixed_point(mob_now->location.x),
                                        entities::fixed_point(mob_now->location.y),
                                        entities::fixed_point(mob_now->location.z)}))
        << r;
    EXPECT_EQ(shown["name"], std::string("§cRaider")) << r;
}

// Watchers of each client version whose full queues lost a mob's spawn and a
// rider's mount on another player: once their queues have room each client
// shows the mob, spawned once, and the rider on his mount, and its library
// reads every packet it was sent through the translator.
TEST_F(TrackingLive, WatchersOfEachVersionWhoseQueuesLostASpawnAndAMountShowBothOnce) {
    start(4);
    const std::vector<std::string> versions{"1.8.9", "1.12.2", "1.20.4", "26.1"};
    std::vector<std::string> args{"lost"}, clients{"Mount", "Rider"};
    for (const auto& v : versions) {
        args.push_back(v);
        std::string name = "W" + v;
        std::ranges::replace(name, '.', '_');
        clients.push_back(name);
    }
    auto result = peer(args, clients);
    std::map<std::string, PlayerRef> joined;
    for (const auto& name : clients) {
        joined[name] = live_.wait_for_spawn(result, name, 60s);
        ASSERT_TRUE(joined[name]) << name;
    }
    ASSERT_TRUE(result.wait_mark("watching", 60s));
    std::vector<PlayerRef> watchers;
    for (std::size_t i = 2; i < clients.size(); ++i) watchers.push_back(joined[clients[i]]);
    const PlayerRef mount = joined["Mount"], rider = joined["Rider"];
    GameState& game = *server().game;
    const std::string world = rider->current_world();
    types::Location mob_at = rider->state.read()->location;
    mob_at.z += 2;
    types::EntityId mob;
    ASSERT_TRUE(lose_while_full(watchers, [&] {
        if (mob.raw() == 0) mob = api::spawn_mob(server(), game, world, 54, mob_at, std::nullopt);
        api::set_passenger(server(), game, mount->uuid(), rider->uuid());
    })) << "the watchers' queues never held the filler over a tick";
    for (const auto& w : watchers) EXPECT_FALSE(w->is_closing()) << w->name();
    ASSERT_TRUE(testkit::wait_until("the watchers sent all they lost", 20s, [&] {
        return std::ranges::none_of(watchers,
                                    [](const PlayerRef& w) { return w->state_missed.load(); });
    }));
    for (const auto& w : watchers) live_.barrier(w, "seen");
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    const std::string rider_id = std::to_string(rider->entity_id.raw());
    for (std::size_t i = 2; i < clients.size(); ++i) {
        SCOPED_TRACE(clients[i]);
        const json& seen = r[clients[i]];
        EXPECT_TRUE(seen["errors"].empty()) << seen;
        EXPECT_EQ(seen["spawns"].value(std::to_string(mob.raw()), 0), 1) << seen;
        EXPECT_EQ(seen["vehicle"].value(rider_id, -1), mount->entity_id.raw()) << seen;
    }
}

TEST_F(TrackingLive, AHiddenPairNeverSeesEachOther) {
    start(4);
    const auto a = types::offline_uuid("Hide1"), b = types::offline_uuid("Hide2");
    server().hidden_players.insert({a, b});
    server().hidden_players.insert({b, a});
    auto run = peer({"hidden"}, {"Hide1", "Hide2", "Witness"});
    auto hide1 = live_.wait_for_spawn(run, "Hide1");
    auto hide2 = live_.wait_for_spawn(run, "Hide2");
    ASSERT_TRUE(hide1 && hide2);
    ASSERT_TRUE(live_.wait_for_spawn(run, "Witness"));
    // A second of ticks on top: visibility the tick loop would sync has come by then.
    ASSERT_TRUE(live_.wait_ticks(20));
    live_.barrier(hide1, "watched");
    live_.barrier(hide2, "watched");
    json r = result_of(run);
    ASSERT_TRUE(r.is_object()) << r;
    EXPECT_TRUE(r.value("a_saw_witness", false)) << r;
    EXPECT_TRUE(r.value("b_saw_witness", false)) << r;
    EXPECT_FALSE(r.value("a_saw_b", true)) << r;
    EXPECT_FALSE(r.value("b_saw_a", true)) << r;
}

TEST_F(TrackingLive, CrowdedWorldTracksOnlyTheNearestWithinRange) {
    start(4);
    constexpr int kCount = 40;
    constexpr double kBase = 1000.5, kSpacing = 10.0;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) names.push_back(fmt::format("C{:02}", i));
    auto result = peer({"crowd", std::to_string(kCount), "1000.5", "10"}, names);
    const double y = spawn().y;
    std::set<std::string> placed;
    // Moved once all have spawned: each move comes after the client's join, in a
    // world already crowded.
    for (const auto& name : names) ASSERT_TRUE(result.wait_spawned(name, 120s));
    std::vector<PlayerRef> players;
    for (int i = 0; i < kCount; ++i) {
        auto p = player_by_name(server(), names[i]);
        ASSERT_TRUE(p) << names[i];
        place(p, {kBase + i * kSpacing, y, 0.5, 0, 0, true});
        placed.insert(names[i]);
        players.push_back(std::move(p));
    }
    ASSERT_EQ(placed.size(), static_cast<std::size_t>(kCount));
    const double range = player_tracking_range(server());
    // The server's side first; the barrier then shows each client all it was sent.
    EXPECT_TRUE(
        testkit::wait_until("each crowd player tracking exactly those within range", 30s, [&] {
            for (int i = 0; i < kCount; ++i) {
                for (int j = 0; j < kCount; ++j) {
                    const bool near = j != i && std::abs(i - j) * kSpacing <= range;
                    if (j != i && players[i]->is_tracking_player(players[j]->uuid()) != near)
                        return false;
                }
            }
            return true;
        }));
    for (const auto& p : players) live_.barrier(p, "settled");
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    ASSERT_TRUE(r.value("all_placed", false)) << r;
    ASSERT_EQ(r["clients"].size(), static_cast<std::size_t>(kCount));
    std::map<int, double> x_of;
    for (const auto& c : r["clients"]) x_of[c["eid"].get<int>()] = c["x"].get<double>();
    for (const auto& c : r["clients"]) {
        const int me = c["eid"].get<int>();
        std::set<int> got, want;
        for (const auto& id : c["tracked"]) {
            if (x_of.contains(id.get<int>())) got.insert(id.get<int>());
        }
        for (const auto& [id, x] : x_of) {
            if (id != me && std::abs(x - x_of[me]) <= range) want.insert(id);
        }
        EXPECT_LE(got.size(), kTrackedPlayerCap);
        EXPECT_EQ(got, want) << c["name"] << " at x " << x_of[me];
    }
}

TEST_F(TrackingLive, NpcHologramMobAndObjectAreShownWithTheirTypesSkinsNamesAndTeam) {
    start(4);
    const std::string world = world_name();
    const types::Location at = spawn();
    auto& reg = server().game->entities;
    const auto npc_id = server().allocate_entity_id();
    auto guide =
        types::NpcSpec::create("guide", "§aGuide", world, {at.x + 2, at.y, at.z, 0, 0, true});
    guide.skin_value = "dGV4dHVyZXM=";
    guide.skin_signature = "c2lnbmF0dXJl";
    const auto npc = entities::NpcEntry::create(guide, npc_id);
    reg.npcs.insert(npc_id, npc);
    const auto holo_id = server().allocate_entity_id();
    reg.holograms.insert(holo_id,
                         entities::HologramLineEntry{
                             world, "§eWelcome", {at.x - 2, at.y + 1, at.z, 0, 0, true}, holo_id});
    const auto mob_id = server().allocate_entity_id();
    reg.mobs.insert(
        mob_id, entities::MobEntry{world, "Zed", {at.x, at.y, at.z + 3, 90, 0, true}, mob_id, 54});

    auto result = peer({"entities"}, {"Looker"});
    auto looker = live_.wait_for_spawn(result, "Looker", 40s);
    ASSERT_TRUE(looker);
    ASSERT_TRUE(testkit::wait_until("Looker tracking the mob", 10s,
                                    [&] { return looker->is_tracking_world_entity(mob_id); }));
    // Placed while the client is in: the spawn broadcast reaches it.
    const auto object_id = server().allocate_entity_id();
    const entities::ObjectEntityEntry boat{
        world, {at.x + 1, at.y, at.z - 3, 0, 0, true}, {}, object_id, 0, 1};
    reg.objects.insert(object_id, boat);
    const auto chunk = entities::chunk_of(boat.location);
    broadcast_spawn_world_entity(tracking(), world, object_id, chunk.x, chunk.z,
                                 boat.spawn_packets());
    // The NPC's tab entry goes some ticks after its spawn.
    EXPECT_TRUE(testkit::wait_until("the NPC's tab entry removed at Looker", 10s, [&] {
        return looker->pending_npc_tab_removals.lock()->empty();
    }));
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(looker, "shown");

    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    const std::string npc_uuid = uuid_text(npc.uuid);
    std::optional<double> added_at, removed_at;
    for (const auto& e : r["tab"]) {
        if (e["uuid"] != npc_uuid) continue;
        if (e["action"] == 0 && !added_at) {
            added_at = e["t"].get<double>();
            EXPECT_EQ(e["name"], "NPC_" + std::to_string(npc_id.raw()));
            ASSERT_EQ(e["props"].size(), 1U) << e;
            EXPECT_EQ(e["props"][0]["name"], "textures");
            EXPECT_EQ(e["props"][0]["value"], "dGV4dHVyZXM=");
            EXPECT_EQ(e["props"][0]["signature"], "c2lnbmF0dXJl");
        }
        if (e["action"] == 4) removed_at = e["t"].get<double>();
    }
    ASSERT_TRUE(added_at) << r;
    ASSERT_TRUE(removed_at) << "the legacy client keeps the NPC tab entry: " << r;
    // 20 ticks (1 s) on the server; the client's clock of arrival jitters on a busy machine.
    EXPECT_GE(*removed_at - *added_at, 500.0) << r;
    EXPECT_LE(*removed_at - *added_at, 5000.0) << r;
    bool npc_spawned = false;
    for (const auto& p : r["players"])
        npc_spawned |= p["id"] == npc_id.raw() && p["uuid"] == npc_uuid;
    EXPECT_TRUE(npc_spawned) << r;
    for (const auto& id : r["destroys"])
        EXPECT_NE(id, npc_id.raw()) << "the NPC entity stays after its tab entry";
    std::map<int, json> mobs;
    for (const auto& m : r["mobs"]) mobs[m["id"].get<int>()] = m;
    ASSERT_TRUE(mobs.contains(holo_id.raw())) << r;
    ASSERT_TRUE(mobs.contains(mob_id.raw())) << r;
    EXPECT_EQ(mobs[holo_id.raw()]["type"], 30);
    EXPECT_EQ(mobs[mob_id.raw()]["type"], 54);
    const auto name_of = [](const json& metadata) {
        for (const auto& m : metadata) {
            if (m["key"] == 2) return m["value"].get<std::string>();
        }
        return std::string{};
    };
    EXPECT_EQ(name_of(mobs[holo_id.raw()]["metadata"]), "§eWelcome");
    EXPECT_EQ(name_of(mobs[mob_id.raw()]["metadata"]), "Zed");
    bool boat_seen = false;
    for (const auto& o : r["objects"]) boat_seen |= o["id"] == object_id.raw() && o["type"] == 1;
    EXPECT_TRUE(boat_seen) << r;
    bool team_ok = false;
    for (const auto& t : r["teams"]) {
        if (t["team"] != "_orvane_npcs" || t["mode"] != 0) continue;
        team_ok = t["tag"] == "never" &&
                  t["players"] == json::array({"NPC_" + std::to_string(npc_id.raw())});
    }
    EXPECT_TRUE(team_ok) << r;
}

TEST_F(TrackingLive, PassengerRidesItsVehicleAndFollowsIt) {
    start(4);
    auto result = peer({"ride", "15"}, {"Horse", "Rider", "Seer"});
    auto horse = live_.wait_for_spawn(result, "Horse", 40s);
    auto rider = live_.wait_for_spawn(result, "Rider", 40s);
    auto seer = live_.wait_for_spawn(result, "Seer", 40s);
    ASSERT_TRUE(horse && rider && seer);
    ASSERT_TRUE(testkit::wait_until("Seer tracking Horse and Rider", 10s, [&] {
        return seer->is_tracking_player(horse->uuid()) && seer->is_tracking_player(rider->uuid());
    }));
    auto& links = server().game->passengers;
    {
        common::MutexLock lock(links.passenger_lock);
        links.passenger_by_vehicle.insert(horse->uuid(), rider->uuid());
        links.vehicle_by_passenger.insert(rider->uuid(), horse->uuid());
    }
    broadcast_attach_to_world(tracking(), world_name(), rider->entity_id.raw(),
                              horse->entity_id.raw());
    double start_x = 0;
    {
        auto lock = horse->state.read();
        start_x = lock->location.x;
    }
    const auto position = [](const PlayerRef& p) {
        auto lock = p->state.read();
        return lock->location;
    };
    ASSERT_TRUE(result.wait_mark("ridden", 30s));
    // The horse's last step, and the rider carried along with it.
    const auto carried = [&] {
        const auto h = position(horse), p = position(rider);
        return h.x >= start_x + 5.5 && p.x == h.x && p.y == h.y + kPassengerHeight && p.z == h.z;
    };
    EXPECT_TRUE(testkit::wait_until("Horse 5.5 blocks further east carrying Rider", 20s, carried));
    const auto h = position(horse), p = position(rider);
    EXPECT_DOUBLE_EQ(p.x, h.x);
    EXPECT_DOUBLE_EQ(p.y, h.y + kPassengerHeight);
    EXPECT_DOUBLE_EQ(p.z, h.z);
    // The rider sneaks off while everyone is still online.
    result.tell("dismount");
    EXPECT_TRUE(testkit::wait_until("Rider off his vehicle", 10s, [&] {
        return links.passenger_by_vehicle.empty() && links.vehicle_by_passenger.empty();
    }));
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    const json attach = {
        {"id", rider->entity_id.raw()}, {"vehicle", horse->entity_id.raw()}, {"leash", false}};
    const json detach = {{"id", rider->entity_id.raw()}, {"vehicle", -1}, {"leash", false}};
    for (const char* who : {"rider", "seer"}) {
        EXPECT_EQ(r[who], json::array({attach, detach})) << who << ": " << r;
    }
}

TEST_F(TrackingLive, SkinChangeIsAnnouncedToViewersAndThePlayerIsResynced) {
    start(4);
    auto result = peer({"skin"}, {"Viewer", "Model"});
    auto viewer = live_.wait_for_spawn(result, "Viewer", 40s);
    auto model = live_.wait_for_spawn(result, "Model", 40s);
    ASSERT_TRUE(viewer && model);
    ASSERT_TRUE(testkit::wait_until("Viewer and Model tracking each other", 10s, [&] {
        return viewer->is_tracking_player(model->uuid()) &&
               model->is_tracking_player(viewer->uuid());
    }));
    ASSERT_TRUE(result.wait_mark("watching", 10s));
    EXPECT_TRUE(apply_player_skin_change(tracking(), model->uuid(),
                                         make_skin_property("bmV3IHNraW4=", "c2ln")));
    EXPECT_TRUE(testkit::wait_until("Viewer and Model tracking each other again", 10s, [&] {
        return viewer->is_tracking_player(model->uuid()) &&
               model->is_tracking_player(viewer->uuid());
    }));
    ASSERT_TRUE(live_.wait_ticks(2));
    live_.barrier(viewer, "changed");
    live_.barrier(model, "changed");
    json r = result_of(result);
    ASSERT_TRUE(r.is_object()) << r;
    const std::string me = uuid_text(model->uuid());
    const auto last_two = [&](const json& tab) {
        std::vector<json> mine;
        for (const auto& e : tab) {
            // Latency updates may come at any time; only adds and removes count here.
            if (e["uuid"] == me && (e["action"] == 0 || e["action"] == 4)) mine.push_back(e);
        }
        return mine;
    };
    for (const char* key : {"viewer_tab", "model_tab"}) {
        const auto mine = last_two(r[key]);
        ASSERT_GE(mine.size(), 2U) << key << ": " << r;
        EXPECT_EQ(mine[mine.size() - 2]["action"], 4) << key;
        EXPECT_EQ(mine.back()["action"], 0) << key;
        ASSERT_EQ(mine.back()["props"].size(), 1U) << key;
        EXPECT_EQ(mine.back()["props"][0]["value"], "bmV3IHNraW4=") << key;
        EXPECT_EQ(mine.back()["props"][0]["signature"], "c2ln") << key;
    }
    const int model_eid = r["model_eid"].get<int>(), viewer_eid = r["viewer_eid"].get<int>();
    int destroyed = 0, spawned = 0;
    for (const auto& d : r["viewer_destroys"]) destroyed += d["id"] == model_eid;
    for (const auto& s : r["viewer_spawns"]) spawned += s["id"] == model_eid;
    EXPECT_EQ(destroyed, 1) << r;
    EXPECT_EQ(spawned, 2) << r;
    ASSERT_EQ(r["model_respawns"].size(), 2U) << r;
    EXPECT_EQ(r["model_respawns"][0]["dimension"], -1);
    EXPECT_EQ(r["model_respawns"][1]["dimension"], 0);
    EXPECT_GE(r["model_positions"].get<int>(), 1) << r;  // the respawn puts it back in place
    int seen_again = 0;
    for (const auto& s : r["model_spawns"]) seen_again += s["id"] == viewer_eid;
    EXPECT_EQ(seen_again, 2) << r;
    EXPECT_TRUE(r.value("viewer_tracks_model", false)) << r;
    EXPECT_TRUE(r.value("model_tracks_viewer", false)) << r;
    auto lock = model->state.read();
    ASSERT_EQ(lock->profile.properties.size(), 1U);
    EXPECT_EQ(lock->profile.properties[0].value, "bmV3IHNraW4=");
}

}  // namespace
