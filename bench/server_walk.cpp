// A walking player's position packet from its dispatch to done, with the
// anticheat engine the server builds: creative walkers as the load driver's,
// each on a circle of radius 12 at walking speed, every online player one
// packet a round, in turn, on a flat world. A round's records do not fit the
// core's caches, so each packet finds its player's lines cold as the
// connection threads do. Heap allocations are counted per packet. A variant adds
// a plug-in's move listener.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

#include "counted_new.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
namespace sb = protocol::packets::play::serverbound;

// `listener`: a plug-in's PlayerMoveEvent listener, as the lobby and the game register.
void walk_packets(benchmark::State& state, bool listener) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto owner = std::make_shared<ServerInner>(types::config::ServerConfig{});
    ServerInner& server = *owner;
    std::uint64_t heard = 0;
    if (listener)
        server.event_bus->register_listener<plugin::PlayerMoveEvent>(
            "dz_walk", plugin::EventPriority::Normal,
            [&heard](plugin::PlayerMoveEvent& e) { heard += e.cancelled ? 0 : 1; });
    std::uint64_t now_ms = 100000;
    // The engine reads time through this lambda, which captures now_ms by reference, so the time
    // it sees moves only when a round adds to now_ms. Simulated time therefore doesn't depend on
    // how fast the benchmark runs.
    auto engine = std::make_shared<anticheat::CheckEngine>(types::config::AnticheatConfig{}, 1,
                                                           [&now_ms] { return now_ms; });
    auto world =
        world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                             types::Difficulty::Normal, types::Dimension::Overworld);
    // 20 columns of walkers 32 blocks apart, each circle inside its own square.
    constexpr std::size_t kColumns = 20;
    // Rounds up, so a part-filled last row still counts: 300 walkers give (300 + 19) / 20 = 15
    // rows.
    const auto rows = (n + kColumns - 1) / kColumns;
    // A 32-block square is two chunks wide, so 20 columns cover chunks 0 to 39, and the loop adds
    // one chunk of margin on each side, from -1 to 40. Loading them here keeps the cost of
    // generating this ground out of the timed rounds.
    for (int cx = -1; cx <= static_cast<int>(kColumns) * 2; ++cx)
        for (int cz = -1; cz <= static_cast<int>(rows) * 2; ++cz)
            world->ensure_chunk_loaded(cx, cz);
    (void)server.worlds->register_world("world", world);
    server.default_world_name = "world";
    server.anticheat = engine;
    server.handle = std::make_shared<ServerApi>(owner);
    server.permissions = std::make_shared<plugin::DefaultPermissionManager>();
    install_game_state(server);
    struct Walker {
        std::shared_ptr<ConnectedPlayer> player;
        OutboundReceiver outbound;
        double cx, cz;
    };
    std::vector<Walker> walkers;
    // The step is an angle in radians: 4.3 blocks a second over 20 ticks is 0.215 blocks a tick,
    // divided by the radius to give about 0.0179. A full circle takes about 351 ticks. The last
    // 12.0 repeats kRadius, so change both together or the walking speed changes.
    constexpr double kRadius = 12.0, kStep = 4.3 / 20.0 / 12.0;
    // The position depends on the tick number alone, so no rounding error builds up over a long
    // run and a walker needs no stored position.
    const auto at = [&](const Walker& k, std::uint64_t tick) {
        const double a = static_cast<double>(tick) * kStep;
        return sb::PlayerPosition{k.cx + kRadius * std::cos(a), 4.0, k.cz + kRadius * std::sin(a),
                                  true};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "Walker" + std::to_string(i);
        auto profile = types::GameProfile::offline(name);
        const auto id = static_cast<std::int32_t>(1000 + i);
        // Walker 25 falls in column 5 of row 1, with its centre at x = 176, z = 48. The centre is
        // the middle of the 32-block square, so a radius of 12 leaves 4 blocks to each edge and
        // neighbours' circles never meet.
        Walker k{nullptr,
                 {},
                 static_cast<double>(i % kColumns) * 32.0 + 16.0,
                 static_cast<double>(i / kColumns) * 32.0 + 16.0};
        // Tick 0 is the spawn point and the first round sends tick 1, so the first packet is an
        // ordinary step of 0.215 blocks, not a jump from elsewhere.
        const auto spawn = at(k, 0);
        const types::Location loc{spawn.x, spawn.y, spawn.z, 0, 0, true};
        world::PlayerState st(id, profile, loc, types::GameMode::Creative,
                              world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, 47, "1.8.9", "world",
                                               std::move(st));
        register_online_player(server, created.player, lower_case_name(name));
        engine->on_player_join(created.player->uuid(), name, "world", loc, 1);
        // Taken after the join above, which gives the engine this uuid along with the spawn
        // location.
        created.player->anticheat_ref = engine->player_ref(created.player->uuid());
        engine->set_player_protocol(created.player->uuid(), 47);
        engine->on_initial_spawn_teleport(created.player->uuid(), "world", loc, false);
        k.player = created.player;
        k.outbound = std::move(created.outbound);
        walkers.push_back(std::move(k));
    }
    std::uint64_t tick = 0;
    std::vector<OutboundPacket> sink;
    // The tick and the clock advance before the packets go out, so every packet of a round sees
    // the same time, and 20 rounds make one simulated second. The decay comes last, after the
    // round's moves have been checked.
    auto round = [&] {
        ++tick;
        now_ms += 50;
        server.current_tick_value.store(tick, std::memory_order_release);
        for (const Walker& k : walkers)
            play::handler::handle_play_packet(server, k.player, at(k, tick));
        engine->tick_decay(tick, 20);
    };
    // Empties what the packets queued, so the queues don't grow from round to round, and clears
    // the dirty flag, since no movement flush runs here to do it. Each round then starts from the
    // same state. The sink keeps its capacity between walkers.
    auto drain = [&] {
        for (auto& k : walkers) {
            sink.clear();
            k.outbound.try_recv_many(sink, 1U << 20);
            k.player->movement_dirty.store(false, std::memory_order_release);
        }
    };
    // Untimed warm-up: 200 rounds are 10 simulated seconds and take each walker about 43 blocks, a
    // little over half its circle.
    for (int i = 0; i < 200; ++i) {
        round();
        drain();
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The counter is read right before and after the round, so allocations made by the drain
        // are left out.
        const std::uint64_t before =
            orvane::bench::heap_allocations.load(std::memory_order_relaxed);
        round();
        allocations += orvane::bench::heap_allocations.load(std::memory_order_relaxed) - before;
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    // Divided by packets, not rounds: 60,000 allocations over 100 rounds of 300 walkers come to 2
    // per packet.
    state.counters["allocations_per_packet"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * n);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
    // The count includes the warm-up rounds and leaves out cancelled events. Zero means the
    // listener was never really exercised, so the run reports an error instead of a misleading
    // time.
    if (listener && heard == 0) state.SkipWithError("the move listener heard no move");
    for (const auto& k : walkers)
        (void)unregister_online_player(server, k.player->uuid(), k.player->entity_id,
                                       lower_case_name(k.player->name()));
}
void BM_WalkPackets(benchmark::State& state) {
    walk_packets(state, false);
}
// One iteration is a whole round, so the time shown covers 300 packets and one decay; the items
// rate gives packets per second.
BENCHMARK(BM_WalkPackets)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_WalkPacketsMoveListener(benchmark::State& state) {
    walk_packets(state, true);
}
// Differs from the run above only in the registered listener, so the gap between the two is the
// cost of delivering the event.
BENCHMARK(BM_WalkPacketsMoveListener)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
