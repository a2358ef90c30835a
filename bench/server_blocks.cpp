// A plug-in's block batch (set_blocks_batch) of 10k and 100k blocks in a
// 100 x 100 area of a flat world, seen by 16 players who have every chunk of
// it loaded: blocks per second, and the packets each viewer gets (one
// multi-block change per chunk group).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;

// Times block batches against an in-process server with no network. BlocksBench builds a world,
// loads the chunks under the area and registers the viewers, keeping the receiving end of each
// one's packet queue. The benchmark then alternates two prepared batches and empties the queues
// between passes with the clock stopped.
constexpr int kSide = 100;
constexpr int kViewers = 16;

struct BlocksBench {
    ServerInner server{types::config::ServerConfig{}};
    std::shared_ptr<world::World> world;
    std::vector<PlayerPtr> players;
    std::vector<OutboundReceiver> queues;

    BlocksBench() {
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        (void)server.worlds->register_world("world", world);
        server.default_world_name = "world";
        // The inclusive bound covers the partly filled last chunk: 100 / 16 is 6, so chunks 0 to 6
        // are loaded on each axis, 49 in all, and block 99 lies in chunk 6. The viewers'
        // loaded_chunks and the chunk_groups counter use the same arithmetic and must change with
        // it. It is exact only while kSide is not a multiple of 16.
        for (int cx = 0; cx <= kSide / 16; ++cx)
            for (int cz = 0; cz <= kSide / 16; ++cz) world->ensure_chunk_loaded(cx, cz);
        install_game_state(server);
        for (int i = 0; i < kViewers; ++i) {
            const std::string name = "Builder" + std::to_string(i);
            auto profile = types::GameProfile::offline(name);
            world::PlayerState state(
                200000 + i, profile, types::Location{50.5, 4.0, 50.5, 0, 0, true},
                types::GameMode::Survival,
                world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
            for (int cx = 0; cx <= kSide / 16; ++cx)
                for (int cz = 0; cz <= kSide / 16; ++cz) state.loaded_chunks.insert({cx, cz});
            auto created = ConnectedPlayer::create(types::EntityId(200000 + i), profile, 47,
                                                   "1.8.9", "world", std::move(state));
            register_online_player(server, created.player, lower_case_name(name));
            players.push_back(created.player);
            // The receiver is kept as long as the bench, so that drain() can read what was queued
            // for this player.
            queues.push_back(std::move(created.outbound));
        }
    }

    // Packets queued for each viewer since the last call (the same for all).
    std::size_t drain() {
        std::vector<OutboundPacket> sink;
        std::size_t first = 0;
        // Every queue is emptied, though only the first is counted, so that packets don't pile up
        // from pass to pass.
        for (std::size_t i = 0; i < queues.size(); ++i) {
            sink.clear();
            queues[i].try_recv_many(sink, 1000000);
            if (i == 0) first = sink.size();
        }
        return first;
    }
};

// `layers` layers of kSide x kSide blocks, alternating between two states so
// every run changes every block.
std::vector<plugin::BlockChange> layers_of(int layers, std::uint16_t id) {
    std::vector<plugin::BlockChange> out;
    // The cast comes first so that the whole product is computed as std::size_t. Ten layers give
    // 100,000 entries.
    out.reserve(static_cast<std::size_t>(layers) * kSide * kSide);
    for (int y = 0; y < layers; ++y)
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x)
                out.push_back({{x, 10 + y, z}, types::BlockState::from_id_meta(id)});
    return out;
}

void BM_SetBlocksBatch(benchmark::State& state) {
    BlocksBench bench;
    const int layers = static_cast<int>(state.range(0));
    // Both batches are built before the loop, so filling the vectors is not timed.
    const auto stone = layers_of(layers, 1);
    const auto glass = layers_of(layers, 20);
    std::size_t packets = 0;
    bool flip = false;
    for (auto _ : state) {
        // The first pass places id 1, the next id 20, and so on. Repeating one batch would write
        // states that are already there.
        const auto& changes = flip ? glass : stone;
        flip = !flip;
        const std::size_t applied = api::set_blocks_batch(bench.server.game->sim, "world", changes);
        benchmark::DoNotOptimize(applied);
        state.PauseTiming();
        packets = bench.drain();
        state.ResumeTiming();
    }
    const auto blocks = static_cast<std::int64_t>(stone.size());
    state.SetItemsProcessed(state.iterations() * blocks);
    // This flag multiplies the value by the iteration count and divides by the elapsed time, so
    // the per-pass block count is passed. 10,000 blocks at 2 ms a pass show as 5,000,000 per
    // second.
    state.counters["blocks_per_second"] = benchmark::Counter(
        static_cast<double>(blocks), benchmark::Counter::kIsIterationInvariantRate);
    // This is the count from the last pass only, not a sum, so it can be read directly against
    // chunk_groups.
    state.counters["packets_per_viewer"] = static_cast<double>(packets);
    state.counters["chunk_groups"] = static_cast<double>((kSide / 16 + 1) * (kSide / 16 + 1));
}
BENCHMARK(BM_SetBlocksBatch)->Arg(1)->Arg(10)->ArgNames({"layers"})->Unit(benchmark::kMillisecond);

}  // namespace
