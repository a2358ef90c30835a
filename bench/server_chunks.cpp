// Chunk wire frames: encoding and pre-framing one terrain chunk (uncached, with
// and without compression), and the cost of a cache hit; and what a player's
// step into the next chunk costs its view square.
#include <benchmark/benchmark.h>

#include <memory>

#include "orvane/server/chunks/view.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/world/entity.hpp"
#include "orvane/world/generator.hpp"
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

}  // namespace
