// Player tracking on a synthetic server (no sockets): one tick's movement
// flush with every player moving (spread and crowded), the crowded re-sync share of one tick, a
// full re-sync of every viewer, and one mover's visibility sync, for 33, 200
// and 1000 players in one world. The crowd_* runs put everyone within 24
// blocks of the spawn, as the load driver's bots stand: every viewer is full
// and the tick's taken positions are used; crowd_chunk_crossing is one whole
// step into the next chunk at view distance 10. The tick budget is 50 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/context.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

#include "counted_new.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;

constexpr std::int32_t kViewRadius = 8;
constexpr std::uint64_t kResyncPeriod = 40;

struct Bench {
    ServerInner server{types::config::ServerConfig{}};
    entities::WorldEntities entities;
    entities::PassengerLinks passengers;
    TrackingContext ctx{server, entities, passengers, {}};
    std::vector<PlayerPtr> players;
    std::vector<OutboundReceiver> queues;

    // Players spread over a square sized so that each has a few dozen others
    // within range, or over one of `crowd_half` blocks around the spawn.
    explicit Bench(std::size_t n, double crowd_half = 0) {
        const double half = crowd_half > 0 ? crowd_half : 5.0 * std::sqrt(static_cast<double>(n));
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> at(-half, half);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = "P" + std::to_string(i);
            auto profile = types::GameProfile::offline(name);
            const types::Location loc{at(rng), 64, at(rng), 0, 0, true};
            world::PlayerState state(
                static_cast<std::int32_t>(i + 1), profile, loc, types::GameMode::Survival,
                world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
            const auto c = entities::chunk_of(loc);
            for (std::int32_t dx = -kViewRadius; dx <= kViewRadius; ++dx) {
                for (std::int32_t dz = -kViewRadius; dz <= kViewRadius; ++dz)
                    state.loaded_chunks.insert({c.x + dx, c.z + dz});
            }
            auto created =
                ConnectedPlayer::create(types::EntityId(static_cast<std::int32_t>(i + 1)), profile,
                                        47, "1.8.9", "world", std::move(state));
            created.player->mark_movement_synced("world", loc);
            register_online_player(server, created.player, lower_case_name(name));
            players.push_back(created.player);
            queues.push_back(std::move(created.outbound));
        }
        if (crowd_half > 0) publish_world_player_positions(server, "world");
        for (const auto& p : players) sync_viewer_tracking(ctx, p);
        drain();
    }
    // As the tick does for a world of more than 32 players.
    void next_tick() {
        server.current_tick_value.fetch_add(1);
        publish_world_player_positions(server, "world");
    }
    std::size_t drain() {
        std::size_t n = 0;
        std::vector<OutboundPacket> buf;
        for (auto& q : queues) {
            buf.clear();
            q.try_recv_many(buf, 1 << 20);
            n += buf.size();
            q.recycle(buf);  // as a connection gives the written boxes back
        }
        return n;
    }
    double mean_tracked() const {
        std::size_t total = 0;
        for (const auto& p : players) {
            auto lock = p->tracked_players.lock();
            total += lock->size();
        }
        return static_cast<double>(total) / static_cast<double>(players.size());
    }
};

void movement_ticks(benchmark::State& state, Bench& b) {
    double step = 0.1;
    std::size_t queued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        step = -step;
        for (const auto& p : b.players) {
            {
                auto lock = p->state.lock();
                lock->location.x += step;
                lock->location.yaw += 3.0F;
            }
            p->movement_dirty.store(true);
        }
        state.ResumeTiming();
        flush_dirty_player_movements_with_snapshot(b.ctx, b.players);
        state.PauseTiming();
        queued += b.drain();
        state.ResumeTiming();
    }
    state.counters["tracked_per_viewer"] = b.mean_tracked();
    state.counters["entries_per_tick"] =
        benchmark::Counter(static_cast<double>(queued), benchmark::Counter::kAvgIterations);
}
void movement_flush(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)));
    movement_ticks(state, b);
}
BENCHMARK(movement_flush)
    ->Arg(33)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The periodic crowded re-sync: each tick, the players whose entity id falls on
// it; `moving` takes the tick's position snapshot first, as the crowd does.
void resync_ticks(benchmark::State& state, Bench& b, bool moving) {
    std::uint64_t tick = 0;
    for (auto _ : state) {
        if (moving) b.next_tick();
        for (const auto& p : b.players) {
            if ((tick + static_cast<std::uint64_t>(p->entity_id.raw())) % kResyncPeriod == 0)
                sync_viewer_players_for_current_state(b.ctx, p);
        }
        ++tick;
        state.PauseTiming();
        b.drain();
        state.ResumeTiming();
    }
    state.counters["tracked_per_viewer"] = b.mean_tracked();
}
void visibility_resync_tick(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)));
    resync_ticks(state, b, false);
}
BENCHMARK(visibility_resync_tick)
    ->Arg(33)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every viewer at once (a burst of joins or a mass teleport), with the world-entity half.
void visibility_sync_all(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (const auto& p : b.players) sync_viewer_tracking(b.ctx, p);
        state.PauseTiming();
        b.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(visibility_sync_all)
    ->Arg(33)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One player after another crossing into a new chunk: who of its world sees it now.
void chunk_crossings(benchmark::State& state, Bench& b) {
    std::size_t i = 0;
    for (auto _ : state) {
        sync_player_visibility_for_target(b.ctx, b.players[i++ % b.players.size()]);
        if (i % 64 == 0) {
            state.PauseTiming();
            b.drain();
            state.ResumeTiming();
        }
    }
    state.counters["tracked_per_viewer"] = b.mean_tracked();
}
void visibility_for_target(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)));
    chunk_crossings(state, b);
}
BENCHMARK(visibility_for_target)
    ->Arg(33)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

constexpr double kCrowdHalf = 24;

// Everyone moving among full viewers: each mover reaches the cap of viewers.
void crowd_movement_flush(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)), kCrowdHalf);
    movement_ticks(state, b);
}
BENCHMARK(crowd_movement_flush)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The crowded re-sync of one tick as the tick runs it: positions taken, then the due viewers.
void crowd_resync_tick(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)), kCrowdHalf);
    resync_ticks(state, b, true);
}
BENCHMARK(crowd_resync_tick)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One player crossing into a new chunk among full viewers.
void crowd_visibility_for_target(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)), kCrowdHalf);
    chunk_crossings(state, b);
}
BENCHMARK(crowd_visibility_for_target)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A viewer's chunk edge crossing: the row of chunks it leaves behind holds
// nobody, so each tracked player is looked at and stays.
void crowd_despawn_on_unload(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)), kCrowdHalf);
    ChunkServices services;
    services.find_player = [&](const common::Uuid& id) { return online_player(b.server, id); };
    std::vector<types::ChunkPos> row;
    for (std::int32_t z = -10; z <= 10; ++z) row.push_back({-11, z});
    std::size_t i = 0;
    for (auto _ : state)
        despawn_entities_in_unloading_chunks(services, b.players[i++ % b.players.size()], "world",
                                             row);
    state.counters["tracked_per_viewer"] = b.mean_tracked();
}
BENCHMARK(crowd_despawn_on_unload)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A leave and a join among 1000 as the server runs them: the leaver is taken
// off every viewer (its trackers' links, its tab entry, a quit line), then
// comes back and its entry and a join line go to every viewer again.
void crowd_leave_and_join_fanout(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)), kCrowdHalf);
    for (const auto& v : b.players)
        for (const auto& t : b.players) ensure_tab_player_sent(b.ctx, *v, *t);
    b.drain();
    std::size_t i = 0;
    for (auto _ : state) {
        const PlayerPtr& p = b.players[i++ % b.players.size()];
        const std::string name = lower_case_name(p->name());
        unregister_online_player(b.server, p->uuid(), p->entity_id, name);
        clear_viewer_tracking_on_disconnect(b.ctx, *p);
        announce_leave(b.ctx, p, types::ChatComponent::from_legacy_str(p->name() + " left"));
        p->closed.store(false);
        register_online_player(b.server, p, name);
        announce_join(b.ctx, p, types::ChatComponent::from_legacy_str(p->name() + " joined"));
        state.PauseTiming();
        b.drain();
        state.ResumeTiming();
    }
}
BENCHMARK(crowd_leave_and_join_fanout)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A timed step on its own, so a profiler can count it apart from the warm-up.
template <class Step>
[[gnu::noinline]] void crossing_step(const Step& step, double x) {
    step(x);
}

// One player of the crowd stepping over a chunk edge and back, each step as
// the server runs it: the view re-centred around the new chunk (the left row
// unloaded, the new row sent and streamed over the next ticks at 8 chunks a
// tick, the player's own sync) and who of the crowd sees it now. The wire
// cache holds every chunk, as near the spawn of a running server.
void crowd_chunk_crossing(benchmark::State& state) {
    Bench b(static_cast<std::size_t>(state.range(0)), kCrowdHalf);
    auto world =
        world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                             types::Difficulty::Normal, types::Dimension::Overworld);
    (void)b.server.worlds->register_world("world", world);
    b.server.chunks = make_chunk_services(b.server);
    ChunkServices& services = *b.server.chunks;
    services.pool.spawn = [](ChunkJobPool::Job job) {
        job();
        return true;
    };
    services.sync_viewer_tracking = [&](const PlayerPtr& p) { sync_viewer_tracking(b.ctx, p); };
    services.sync_viewer_world_entities = [&](const PlayerPtr& p) {
        send_world_entities_to(b.ctx, *p, p->current_world());
    };
    const PlayerPtr& mover = b.players.front();
    const auto step_to = [&](double x) {
        {
            auto lock = mover->state.lock();
            lock->view_distance = 10;
            lock->location.x = x;
            lock->location.z = 8.5;
        }
        play::handler::sync_chunks_around_current_state_ext(services, mover, false, false);
        sync_player_visibility_for_target(b.ctx, mover);
        for (int tick = 0; tick < 3; ++tick)
            flush_pending_chunk_streams_with_snapshot(services, b.players);
    };
    // Every chunk either step can see, encoded and sent once: the timed steps
    // then stream only their new row, as on a running server.
    for (double x : {15.5, 16.5}) {
        step_to(x);
        for (int tick = 0; tick < 4096 && mover->chunk_stream_pending.load(); ++tick) {
            flush_pending_chunk_streams_with_snapshot(services, b.players);
            b.drain();
        }
        b.drain();
    }
    bool east = false;
    std::size_t steps = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        east = !east;
        const std::uint64_t before = bench::heap_allocations.load(std::memory_order_relaxed);
        crossing_step(step_to, east ? 16.5 : 15.5);
        allocations += bench::heap_allocations.load(std::memory_order_relaxed) - before;
        if (++steps % 16 == 0) {
            state.PauseTiming();
            b.drain();
            state.ResumeTiming();
        }
    }
    state.counters["tracked_per_viewer"] = b.mean_tracked();
    state.counters["allocations_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(crowd_chunk_crossing)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
