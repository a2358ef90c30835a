// Plug-in operations a game calls many times a second: a 15-line sidebar
// redrawn unchanged and with one changed line (packets per call), a mob moved
// while 100 players watch it, and a player's entity packet broadcast to 100
// trackers of whom some have it hidden.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
namespace cb = protocol::packets::play::clientbound;

// Stands in for a live server: viewers are registered directly, without a network connection, and
// their outbound receivers are kept here, so what the server sends piles up until drain() empties
// it. server is declared first and therefore destroyed last, after the players and queues that
// were made against it.
struct IfaceBench {
    ServerInner server{types::config::ServerConfig{}};
    std::shared_ptr<world::World> world;
    std::vector<PlayerPtr> players;
    std::vector<OutboundReceiver> queues;

    explicit IfaceBench(int viewers) {
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        (void)server.worlds->register_world("world", world);
        server.default_world_name = "world";
        world->ensure_chunk_loaded(0, 0);
        install_game_state(server);
        for (int i = 0; i < viewers; ++i) {
            const std::string name = "Watcher" + std::to_string(i);
            auto profile = types::GameProfile::offline(name);
            // Each viewer stands in chunk 0,0, since 8.5 lies between 0 and 16 on both axes. The
            // entity number must be the same here and in the create() call below.
            world::PlayerState state(
                300000 + i, profile, types::Location{8.5, 4.0, 8.5, 0, 0, true},
                types::GameMode::Survival,
                world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
            // No chunk stream runs in this setup, so the chunk is marked as held by hand. This has
            // to happen before state is moved into create().
            state.loaded_chunks.insert({0, 0});
            auto created = ConnectedPlayer::create(types::EntityId(300000 + i), profile, 47,
                                                   "1.8.9", "world", std::move(state));
            register_online_player(server, created.player, lower_case_name(name));
            players.push_back(created.player);
            // created ends with this round of the loop, so the receiver is moved out to keep the
            // queue readable afterwards.
            queues.push_back(std::move(created.outbound));
        }
    }

    // Packets queued for the first viewer since the last call; the others' queues are emptied.
    std::size_t drain() {
        std::vector<OutboundPacket> sink;
        std::size_t first = 0;
        for (std::size_t i = 0; i < queues.size(); ++i) {
            // Cleared for each queue, so the size read for queue 0 holds that viewer's packets
            // alone and the buffer is reused for the rest.
            sink.clear();
            queues[i].try_recv_many(sink, 1000000);
            if (i == 0) first = sink.size();
        }
        return first;
    }
};

// Only the parity of `changed` matters: 0 and 1 give lists that differ in entry 7 and nowhere
// else, while 0 and 2 give equal lists.
std::vector<std::string> sidebar_lines(int changed) {
    std::vector<std::string> lines;
    for (int i = 0; i < 15; ++i) lines.push_back("§7DizEraz line " + std::to_string(i));
    lines[7] = changed % 2 == 0 ? "§cRed: 4 beds" : "§cRed: 3 beds";
    return lines;
}

void BM_SidebarRedrawUnchanged(benchmark::State& state) {
    IfaceBench bench(1);
    auto& p = *bench.players[0];
    const auto lines = sidebar_lines(0);
    // The first call draws the whole sidebar. Its packets are drained before the loop, so the
    // counter covers the redraws alone.
    api::set_sidebar_scoreboard(p, "§eOrvane", lines);
    bench.drain();
    for (auto _ : state) api::set_sidebar_scoreboard(p, "§eOrvane", lines);
    // The loop leaves the queue alone, so this one drain returns the packets of all rounds, and
    // kAvgIterations divides them by the number of rounds.
    state.counters["packets_per_call"] =
        benchmark::Counter(static_cast<double>(bench.drain()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SidebarRedrawUnchanged);

void BM_SidebarOneLineChanged(benchmark::State& state) {
    IfaceBench bench(1);
    auto& p = *bench.players[0];
    const std::vector<std::string> frames[] = {sidebar_lines(0), sidebar_lines(1)};
    api::set_sidebar_scoreboard(p, "§eOrvane", frames[0]);
    bench.drain();
    std::size_t packets = 0;
    int n = 0;
    for (auto _ : state) {
        // n is raised before use, so the first round shows frames[1] against the frames[0] already
        // drawn. Each later round flips again, so no call repeats the frame before it.
        api::set_sidebar_scoreboard(p, "§eOrvane", frames[++n % 2]);
        // Emptying the queue every 256 calls limits its growth without timing the drain. The count
        // has to be added up, because a drained packet is gone from the queue.
        if (n % 256 == 0) {
            state.PauseTiming();
            packets += bench.drain();
            state.ResumeTiming();
        }
    }
    // Collects the rounds since the last full 256: after 1000 rounds, 768 were drained in the loop
    // and 232 are still queued.
    packets += bench.drain();
    state.counters["packets_per_call"] =
        benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SidebarOneLineChanged);

void BM_MoveMobWatchedBy100(benchmark::State& state) {
    IfaceBench bench(100);
    auto& game = *bench.server.game;
    const auto mob =
        api::spawn_mob(bench.server, game, "world", 54, {4.5, 4, 4.5, 0, 0, true}, std::nullopt);
    bench.drain();
    int n = 0;
    for (auto _ : state) {
        // The mob spawns at 4.5, so round one goes to 5.5 and round two back to 4.5. Each call is
        // a real move of one block and stays inside the chunk the viewers hold.
        const double x = (++n % 2 == 0) ? 4.5 : 5.5;
        api::move_entity(bench.server, game, "world", mob, {x, 4, 4.5, 0, 0, true}, std::nullopt);
        if (n % 64 == 0) {
            state.PauseTiming();
            bench.drain();
            state.ResumeTiming();
        }
    }
    state.counters["viewers"] = static_cast<double>(bench.players.size());
}
BENCHMARK(BM_MoveMobWatchedBy100);

void BM_BroadcastTo100WithHiddenPairs(benchmark::State& state) {
    const int hidden = static_cast<int>(state.range(0));
    // One more than the 100 receivers: the last player is the target whose packet is broadcast,
    // and the others track it.
    IfaceBench bench(101);
    const PlayerPtr target = bench.players.back();
    for (std::size_t i = 0; i + 1 < bench.players.size(); ++i) {
        (void)track_player_link(bench.players[i], *target);
        // The pair is ordered viewer first, then the player hidden from that viewer. With an
        // argument of 10, viewers 0 to 9 get a pair and 10 to 99 do not.
        if (static_cast<int>(i) < hidden)
            bench.server.hidden_players.insert({bench.players[i]->uuid(), target->uuid()});
    }
    const auto metadata = target->current_metadata();
    int n = 0;
    for (auto _ : state) {
        broadcast_world(bench.server, "world",
                        cb::EntityMetadataPacket{target->entity_id.raw(), metadata});
        if (++n % 64 == 0) {
            state.PauseTiming();
            bench.drain();
            state.ResumeTiming();
        }
    }
    // Worked out from the argument, not counted from the queues: 10 hidden pairs give 90.
    state.counters["receivers"] = 100.0 - hidden;
}
BENCHMARK(BM_BroadcastTo100WithHiddenPairs)->Arg(0)->Arg(10)->Arg(50)->ArgNames({"hidden"});

}  // namespace
