// Chunk wire frames: encoding and pre-framing one terrain chunk (uncached, with
// and without compression), and the cost of a cache hit; and what a player's
// step into the next chunk costs its view square; and a move's block sample
// through the anticheat's view of the world (blocks and loaded columns).
#include <benchmark/benchmark.h>

#include <memory>

#include "orvane/anticheat/collision.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/player.hpp"
#include "orvane/world/entity.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/manager.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;

std::shared_ptr<world::World> terrain_world() {
    auto w =
        world::World::create("bench", std::make_shared<world::TerrainGenerator>(12345, false),
                             std::nullopt, types::Difficulty::Normal, types::Dimension::Overworld);
    w->ensure_chunk_loaded(0, 0);
    return w;
}

void encode_terrain_chunk(benchmark::State& state) {
    auto world = terrain_world();
    const auto threshold = static_cast<std::int32_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        server::ChunkWireCache cache(64);  // a fresh cache: every round encodes and frames
        auto frames =
            server::encode_chunk_wire_frames_impl("bench", *world, cache, 0, 0, 47, threshold);
        benchmark::DoNotOptimize(frames);
        bytes = frames ? (*frames)->front()->size() : 0;
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(encode_terrain_chunk)->Arg(-1)->Arg(256)->Unit(benchmark::kMicrosecond);

void cache_hit(benchmark::State& state) {
    auto world = terrain_world();
    server::ChunkWireCache cache(8192);
    (void)server::encode_chunk_wire_frames_impl("bench", *world, cache, 0, 0, 47, 256);
    for (auto _ : state) {
        auto frames =
            server::try_get_cached_chunk_wire_frames(cache, "bench", *world, 0, 0, 47, 256);
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(cache_hit);

// A walking player's chunk crossing at view distance 10: the row it leaves and
// the row it enters, out of a full 21 x 21 square.
void view_delta_step(benchmark::State& state) {
    world::PlayerState player(1, types::GameProfile::offline("Walker"), types::Location{},
                              types::GameMode::Creative, world::SocketAddress{});
    for (const auto& p : server::chunks_in_radius(0, 0, 10)) player.loaded_chunks.insert(p);
    const types::ChunkPos next{static_cast<std::int32_t>(state.range(0)), 0};
    for (auto _ : state) {
        auto delta = server::view_delta(player, next, 10);
        benchmark::DoNotOptimize(delta);
    }
}
BENCHMARK(view_delta_step)->Arg(1);

// One walking move's sample as the play loop makes it: the lookup built for the move, the
// body's box read with the columns' loaded answers. Arg 0: inside one column; 1: at the
// corner of four.
void move_block_sample(benchmark::State& state) {
    auto worlds = std::make_shared<world::WorldManager>();
    auto w = world::World::create("bench", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                  types::Difficulty::Normal, types::Dimension::Overworld);
    (void)worlds->register_world("bench", w);
    std::vector<types::ChunkPos> held;
    for (std::int32_t x = -2; x <= 2; ++x)
        for (std::int32_t z = -2; z <= 2; ++z) {
            w->ensure_chunk_loaded(x, z);
            held.push_back({x, z});
        }
    auto profile = types::GameProfile::offline("Orvane");
    world::PlayerState ps(1, profile, types::Location{8, 4, 8, 0.0F, 0.0F, true},
                          types::GameMode::Survival, world::SocketAddress{});
    auto created = server::ConnectedPlayer::create(types::EntityId{1}, profile, 47, "1.8.9",
                                                   "bench", std::move(ps));
    {
        auto g = created.player->state.lock();
        g->loaded_chunks.insert(held.begin(), held.end());
    }
    server::record_loaded_chunks_sent(*created.player, held, 1000);
    const double at = state.range(0) == 0 ? 8.0 : 16.0;
    std::size_t loaded = 0;
    for (auto _ : state) {
        const server::play::handler::ChunkGraceBlockLookup lookup(
            server::anticheat_bridge::SingleWorldBlockLookup("bench", worlds.get()),
            created.player.get(), 100000, 300);
        const auto cache = anticheat::LocalWorldCache::sample(
            lookup, "bench", anticheat::Aabb{at - 0.3, 4, at - 0.3, at + 0.5, 5.8, at + 0.5});
        benchmark::DoNotOptimize(cache.states.data());
        loaded += cache.all_chunks_loaded ? 1 : 0;
    }
    state.counters["all_loaded"] =
        benchmark::Counter(static_cast<double>(loaded), benchmark::Counter::kAvgIterations);
}
BENCHMARK(move_block_sample)->Arg(0)->Arg(1);

}  // namespace
