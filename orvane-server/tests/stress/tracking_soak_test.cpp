// Tracking soak on a synthetic server (no sockets): players join, leave, move,
// swing, change equipment and skins while the tick flushes and re-syncs, all
// at once; the lock order is checked as it runs. Afterwards nothing is
// tracked by or tracks anyone who left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/server/tracking/skin.hpp"
#include "orvane/testkit/outbound.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;

constexpr int kSlots = 24;  // concurrent players at most
constexpr auto kRunFor = 3s;
constexpr auto kDeadlockAfter = 45s;

struct Slot {
    std::mutex mutex;  // held for a whole join or leave of this slot; guards the two fields below
    PlayerPtr player;
    std::shared_ptr<OutboundReceiver> queue;
};

class TrackingSoak : public ::testing::Test {
protected:
    TrackingSoak() : server(types::config::ServerConfig{}) {
        common::lock_order::enable_checks();
        install_game_state(server);
    }
    const TrackingContext& ctx() { return server.game->tracking; }

    // The caller holds slot.mutex.
    PlayerPtr join_locked(Slot& slot, int serial, std::mt19937& rng) {
        const std::string name = "S" + std::to_string(serial);
        auto profile = types::GameProfile::offline(name);
        std::uniform_real_distribution<double> at(-40, 40);
        const types::Location loc{at(rng), 64, at(rng), 0, 0, true};
        world::PlayerState state(
            serial, profile, loc, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        for (int x = -4; x <= 4; ++x) {
            for (int z = -4; z <= 4; ++z) state.loaded_chunks.insert({x, z});
        }
        auto created = ConnectedPlayer::create(types::EntityId(serial), profile, 47, "1.8.9",
                                               "world", std::move(state));
        const auto& p = created.player;
        p->mark_movement_synced("world", loc);
        register_online_player(server, p, lower_case_name(name));
        ensure_tab_player_sent(ctx(), *p, *p);
        sync_viewer_tracking(ctx(), p);
        sync_player_visibility_for_target(ctx(), p);
        send_world_passenger_links_to(ctx(), *p, "world");
        slot.player = p;
        slot.queue = std::make_shared<OutboundReceiver>(std::move(created.outbound));
        std::lock_guard lock(all_mutex);
        everyone.push_back(p);
        return p;
    }
    // The caller holds slot.mutex.
    void leave_locked(Slot& slot) {
        PlayerPtr p = std::exchange(slot.player, nullptr);
        slot.queue.reset();
        if (!p) return;
        unregister_online_player(server, p->uuid(), p->entity_id, lower_case_name(p->name()));
        prune_disconnected_player_from_teams(ctx(), p->uuid(), p->name());
        clear_viewer_tracking_on_disconnect(ctx(), *p);
        announce_leave(ctx(), p, std::nullopt);
        detach_all_links(ctx(), p->uuid());
    }
    PlayerPtr pick(std::mt19937& rng, Slot** from = nullptr) {
        Slot& s = slots[std::uniform_int_distribution<int>(0, kSlots - 1)(rng)];
        if (from != nullptr) *from = &s;
        std::lock_guard lock(s.mutex);
        return s.player;
    }

    ServerInner server;
    std::array<Slot, kSlots> slots;
    std::mutex all_mutex;
    std::vector<PlayerPtr> everyone;
    std::atomic<int> serials{1};
};

TEST_F(TrackingSoak, JoinLeaveMoveAndSkinChangesAtOnceLeaveNoTrace) {
    auto& npcs = server.game->entities.npcs;
    for (int i = 0; i < 3; ++i) {
        const types::EntityId id(100000 + i);
        npcs.insert(id, entities::NpcEntry::create(
                            types::NpcSpec::create("n" + std::to_string(i), "N", "world",
                                                   {i * 8.0, 64, 0, 0, 0, true}),
                            id));
    }
    const auto until = std::chrono::steady_clock::now() + kRunFor;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> joins{0}, moves{0}, skins{0};

    auto joiner = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        while (std::chrono::steady_clock::now() < until) {
            Slot& s = slots[std::uniform_int_distribution<int>(0, kSlots - 1)(rng)];
            std::lock_guard lock(s.mutex);
            if (s.player == nullptr) {
                join_locked(s, serials.fetch_add(1), rng);
                joins.fetch_add(1);
            } else {
                leave_locked(s);
            }
        }
    };
    auto mover = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_real_distribution<double> step(-3, 3);
        while (std::chrono::steady_clock::now() < until) {
            Slot* from = nullptr;
            auto p = pick(rng, &from);
            if (!p) continue;
            types::ChunkPos before, after;
            types::Location now;
            {
                auto lock = p->state.lock();
                auto& l = lock->location;
                before = entities::chunk_of(l);
                l.x = std::clamp(l.x + step(rng), -60.0, 60.0);
                l.z = std::clamp(l.z + step(rng), -60.0, 60.0);
                l.yaw += 7.0F;
                after = entities::chunk_of(l);
                now = l;
            }
            p->movement_dirty.store(true);
            if (before != after) sync_player_visibility_for_target(ctx(), p);
            sync_carried_passenger(ctx(), p->uuid(), "world", now);
            const int what = std::uniform_int_distribution<int>(0, 5)(rng);
            if (what == 0) record_player_swing(ctx(), *p, "world");
            if (what == 1) {
                {
                    auto lock = p->state.lock();
                    lock->sneaking = !lock->sneaking;
                }
                record_player_metadata_change(ctx(), *p, "world");
            }
            if (what == 2)
                record_player_equipment_change(ctx(), *p, "world", 4,
                                               types::ItemStack{310, 1, 0, std::nullopt});
            if (what == 3) sync_viewer_tracking(ctx(), p);
            if (what == 4) {
                // Both slots are held, so neither player can leave (and so
                // miss the link) while it is made.
                Slot& mine = *from;
                Slot& theirs = slots[std::uniform_int_distribution<int>(0, kSlots - 1)(rng)];
                if (&mine == &theirs) continue;
                std::scoped_lock both(mine.mutex, theirs.mutex);
                auto other = theirs.player;
                if (mine.player == p && other) {
                    auto& links = server.game->passengers;
                    common::MutexLock lock(links.passenger_lock);
                    if (!links.passenger_by_vehicle.contains(p->uuid()) &&
                        !links.vehicle_by_passenger.contains(other->uuid()) &&
                        !links.passenger_by_vehicle.contains(other->uuid()) &&
                        !links.vehicle_by_passenger.contains(p->uuid())) {
                        links.passenger_by_vehicle.insert(p->uuid(), other->uuid());
                        links.vehicle_by_passenger.insert(other->uuid(), p->uuid());
                        broadcast_attach_to_world(ctx(), "world", other->entity_id.raw(),
                                                  p->entity_id.raw());
                    }
                }
            }
            moves.fetch_add(1);
        }
    };
    auto skinner = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        while (std::chrono::steady_clock::now() < until) {
            auto p = pick(rng);
            if (!p) continue;
            apply_player_skin_change(ctx(), p->uuid(),
                                     make_skin_property("skin" + std::to_string(rng() % 5), "sig"));
            skins.fetch_add(1);
        }
    };
    auto ticker = [&] {
        std::uint64_t tick = 0;
        while (!stop.load()) {
            server.current_tick_value.store(++tick);
            const auto snapshot = server.all_players();
            flush_dirty_player_movements_with_snapshot(ctx(), snapshot);
            flush_dirty_player_visuals_with_snapshot(ctx(), snapshot);
            for (const auto& p : snapshot) {
                if ((tick + static_cast<std::uint64_t>(p->entity_id.raw())) % 10 == 0)
                    sync_viewer_npcs(ctx(), *p);
                if ((tick + static_cast<std::uint64_t>(p->entity_id.raw())) % 40 == 0)
                    sync_viewer_players_for_current_state(ctx(), p);
            }
            flush_pending_npc_tab_removals_with_snapshot(ctx(), tick, snapshot);
            // The connection tasks' side: empty every queue.
            for (auto& s : slots) {
                std::shared_ptr<OutboundReceiver> q;
                {
                    std::lock_guard lock(s.mutex);
                    q = s.queue;
                }
                std::vector<OutboundPacket> drained;
                if (q) q->try_recv_many(drained, 1 << 16);
            }
            std::this_thread::sleep_for(1ms);
        }
    };

    auto all_done = std::async(std::launch::async, [&] {
        std::thread tick_thread(ticker);
        std::vector<std::thread> workers;
        for (int i = 0; i < 2; ++i) workers.emplace_back(joiner, 10 + i);
        for (int i = 0; i < 3; ++i) workers.emplace_back(mover, 20 + i);
        workers.emplace_back(skinner, 30);
        for (auto& t : workers) t.join();
        for (auto& s : slots) {
            std::lock_guard lock(s.mutex);
            leave_locked(s);
        }
        stop.store(true);
        tick_thread.join();
    });
    if (all_done.wait_for(kDeadlockAfter) != std::future_status::ready) {
        std::fprintf(stderr, "tracking soak did not finish: deadlock\n");
        std::abort();
    }
    all_done.get();

    std::printf("soak: %llu joins, %llu moves, %llu skin changes\n",
                static_cast<unsigned long long>(joins.load()),
                static_cast<unsigned long long>(moves.load()),
                static_cast<unsigned long long>(skins.load()));
    EXPECT_GT(joins.load(), 10U);
    EXPECT_GT(moves.load(), 10U);
    EXPECT_GT(skins.load(), 2U);
    EXPECT_EQ(server.online_player_count(), 0U);
    EXPECT_TRUE(server.game->passengers.passenger_by_vehicle.empty());
    EXPECT_TRUE(server.game->passengers.vehicle_by_passenger.empty());
    for (const auto& p : everyone) {
        EXPECT_TRUE(p->closed.load());
        EXPECT_TRUE(p->tracked_players.lock()->empty()) << p->name();
        EXPECT_TRUE(p->player_trackers.lock()->empty()) << p->name();
        EXPECT_TRUE(p->tracked_world_entities.lock()->empty()) << p->name();
        EXPECT_TRUE(p->tracked_npcs.lock()->empty()) << p->name();
    }
    EXPECT_EQ(server.pending_visual_marks.load(), 0);
}

// The tick flushes a walker's moves while the viewer's connection keeps
// spawning and destroying him (his chunk loaded, then not): whatever the
// interleaving, the viewer reads no move of his outside a spawn and its destroy.
TEST_F(TrackingSoak, AViewerReadsNoMoveOutsideTheSpawnAndDestroyItWasSent) {
    namespace cb = protocol::packets::play::clientbound;
    std::mt19937 rng(7);
    PlayerPtr walker, viewer;
    std::shared_ptr<OutboundReceiver> queue;
    const types::Location home{8.5, 64, 8.5, 0, 0, true};
    {
        std::scoped_lock both(slots[0].mutex, slots[1].mutex);
        walker = join_locked(slots[0], serials.fetch_add(1), rng);
        viewer = join_locked(slots[1], serials.fetch_add(1), rng);
        queue = slots[1].queue;
    }
    {
        auto lock = walker->state.lock();
        lock->location = home;
    }
    walker->mark_movement_synced("world", home);
    const std::int32_t id = walker->entity_id.raw();
    // A second of churn at least, longer until the reader has seen enough: a
    // loaded machine can starve any of the three threads.
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> enough{false}, stop{false};
    const auto running = [&] {
        const auto now = std::chrono::steady_clock::now();
        return now < start + 30s && (now < start + 1s || !enough.load());
    };
    // The writers wait for a starved reader rather than fill the viewer's
    // queue, which the server would rightly close as a stalled client's.
    const auto let_reader_catch_up = [&] {
        while (viewer->outbound.queued_entries() > kOutboundQueueEntries / 4 && running())
            std::this_thread::yield();
    };

    std::thread tick([&] {
        const std::vector<PlayerPtr> snapshot{walker, viewer};
        for (int n = 0; running(); ++n) {
            {
                auto lock = walker->state.lock();
                lock->location.x = home.x + (n % 2) * 0.25;
                lock->location.yaw = static_cast<float>(n % 8) * 45.0F;
            }
            walker->movement_dirty.store(true);
            flush_dirty_player_movements_with_snapshot(ctx(), snapshot);
            let_reader_catch_up();
            std::this_thread::sleep_for(20us);
        }
    });
    std::thread connection([&] {
        for (bool seen = false; running(); seen = !seen) {
            {
                auto lock = viewer->state.lock();
                if (seen)
                    lock->loaded_chunks.insert({0, 0});
                else
                    lock->loaded_chunks.erase({0, 0});
            }
            sync_viewer_tracking(ctx(), viewer);
            let_reader_catch_up();
            std::this_thread::sleep_for(20us);
        }
    });
    bool spawned = true;  // by the join
    std::uint64_t spawns = 0, moves = 0, outside = 0;
    const auto read = [&] {
        for (const auto& packet : testkit::drain(*queue)) {
            const bool move = std::visit(
                [&](const auto& p) {
                    using P = std::decay_t<decltype(p)>;
                    if constexpr (std::is_same_v<P, cb::EntityRelMove> ||
                                  std::is_same_v<P, cb::EntityLookRelMove> ||
                                  std::is_same_v<P, cb::EntityLook> ||
                                  std::is_same_v<P, cb::EntityTeleport> ||
                                  std::is_same_v<P, cb::EntityHeadLook>) {
                        return p.entity_id == id;
                    } else {
                        return false;
                    }
                },
                packet);
            if (move) {
                ++moves;
                if (!spawned) ++outside;
            } else if (const auto* s = std::get_if<cb::SpawnPlayer>(&packet)) {
                if (s->entity_id == id) {
                    spawned = true;
                    ++spawns;
                }
            } else if (const auto* d = std::get_if<cb::DestroyEntities>(&packet)) {
                if (std::find(d->entity_ids.begin(), d->entity_ids.end(), id) !=
                    d->entity_ids.end())
                    spawned = false;
            }
        }
    };
    std::thread reader([&] {
        while (!stop.load()) {
            read();
            if (spawns > 20 && moves > 20) enough.store(true);
        }
    });
    tick.join();
    connection.join();
    stop.store(true);
    reader.join();
    read();

    EXPECT_EQ(outside, 0U) << "of " << moves << " moves, across " << spawns << " spawns";
    EXPECT_GT(spawns, 10U);
    EXPECT_GT(moves, 10U);
    EXPECT_FALSE(viewer->is_closing()) << "the viewer's queue overflowed";
    for (auto& s : slots) {
        std::lock_guard lock(s.mutex);
        leave_locked(s);
    }
}

// A crowd of more than 32 walks, joins and leaves while each walker syncs what
// it sees from the positions the tick takes every tick: each viewer ends within
// the cap, every player it tracks tracks it back as a link, and once all have
// left nobody is tracked.
TEST_F(TrackingSoak, ACrowdSyncedFromTakenPositionsKeepsItsLinksWhileItChanges) {
    std::array<Slot, 48> crowd;
    std::mt19937 setup(5);
    for (auto& s : crowd) {
        std::lock_guard lock(s.mutex);
        join_locked(s, serials.fetch_add(1), setup);
    }
    const auto each_slot = [&](const auto& f) {
        for (auto& s : slots) f(s);
        for (auto& s : crowd) f(s);
    };
    const auto until = std::chrono::steady_clock::now() + kRunFor;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> syncs{0}, taken{0};
    auto joiner = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        while (std::chrono::steady_clock::now() < until) {
            Slot& s = slots[std::uniform_int_distribution<int>(0, kSlots - 1)(rng)];
            std::lock_guard lock(s.mutex);
            if (s.player == nullptr)
                join_locked(s, serials.fetch_add(1), rng);
            else
                leave_locked(s);
            // Paced, so that most syncs find the taken positions of the list they read.
            std::this_thread::sleep_for(5ms);
        }
    };
    auto walker = [&](int seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_real_distribution<double> step(-6, 6);
        while (std::chrono::steady_clock::now() < until) {
            const bool from_crowd = rng() % 2 == 0;
            Slot& s = from_crowd ? crowd[rng() % crowd.size()] : slots[rng() % kSlots];
            PlayerPtr p;
            {
                std::lock_guard lock(s.mutex);
                p = s.player;
            }
            if (!p) continue;
            {
                auto lock = p->state.lock();
                auto& l = lock->location;
                l.x = std::clamp(l.x + step(rng), -60.0, 60.0);
                l.z = std::clamp(l.z + step(rng), -60.0, 60.0);
            }
            p->movement_dirty.store(true);
            sync_viewer_tracking(ctx(), p);
            sync_player_visibility_for_target(ctx(), p);
            syncs.fetch_add(1);
        }
    };
    auto ticker = [&] {
        std::uint64_t tick = 0;
        while (!stop.load()) {
            server.current_tick_value.store(++tick);
            if (publish_world_player_positions(server, "world")) taken.fetch_add(1);
            flush_dirty_player_movements_with_snapshot(ctx(), server.all_players());
            each_slot([](Slot& s) {
                std::shared_ptr<OutboundReceiver> q;
                {
                    std::lock_guard lock(s.mutex);
                    q = s.queue;
                }
                std::vector<OutboundPacket> drained;
                if (q) q->try_recv_many(drained, 1 << 16);
            });
            std::this_thread::sleep_for(1ms);
        }
    };
    auto all_done = std::async(std::launch::async, [&] {
        std::thread tick_thread(ticker);
        std::vector<std::thread> workers;
        workers.emplace_back(joiner, 40);
        for (int i = 0; i < 3; ++i) workers.emplace_back(walker, 50 + i);
        for (auto& t : workers) t.join();
        stop.store(true);
        tick_thread.join();
    });
    if (all_done.wait_for(kDeadlockAfter) != std::future_status::ready) {
        std::fprintf(stderr, "crowd soak did not finish: deadlock\n");
        std::abort();
    }
    all_done.get();
    EXPECT_GT(syncs.load(), 10U);
    EXPECT_GT(taken.load(), 10U);
    for (const auto& v : server.all_players()) {
        std::vector<common::Uuid> ids;
        {
            auto tracked = v->tracked_players.lock();
            for (const auto& [uuid, _] : *tracked) ids.push_back(uuid);
        }
        EXPECT_LE(ids.size(), kTrackedPlayerCap) << v->name();
        for (const auto& uuid : ids) {
            const auto t = online_player(server, uuid);
            ASSERT_TRUE(t) << v->name();
            EXPECT_TRUE(t->player_trackers.lock()->contains(v->uuid())) << v->name();
        }
    }
    each_slot([&](Slot& s) {
        std::lock_guard lock(s.mutex);
        leave_locked(s);
    });
    EXPECT_EQ(server.online_player_count(), 0U);
    for (const auto& p : everyone) {
        EXPECT_TRUE(p->tracked_players.lock()->empty()) << p->name();
        EXPECT_TRUE(p->player_trackers.lock()->empty()) << p->name();
    }
}

}  // namespace
}  // namespace orvane::server
