// World benchmarks: chunk payload encoding (against a memcpy of the same
// size), full relight of a terrain chunk, terrain generation, region load and
// save, block reads from loaded chunks across threads, a view edge's touches
// and revision reads.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>

#include "orvane/world/anvil.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane::world;

Chunk terrain_chunk() {
    TerrainGenerator g(1234, true);
    return g.generate_chunk(3, 7);
}

void BM_EncodePayload(benchmark::State& state) {
    Chunk c = terrain_chunk();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto p = c.encode_1_8_9_chunk_data(true, true);
        bytes = p.data.size();
        benchmark::DoNotOptimize(p.data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodePayload);

void BM_MemcpySamePayloadSize(benchmark::State& state) {
    Chunk c = terrain_chunk();
    const std::size_t n = c.encode_1_8_9_chunk_data(true, true).data.size();
    std::vector<std::uint8_t> src(n, 7);
    for (auto _ : state) {
        std::vector<std::uint8_t> dst(n);
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_MemcpySamePayloadSize);

void BM_FullRelightTerrainChunk(benchmark::State& state) {
    Chunk c = terrain_chunk();
    for (auto _ : state) {
        c.recalculate_skylight_inner(true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullRelightTerrainChunk);

// Generation as a world does it on first load: terrain, structures and light.
void BM_GenerateTerrainChunk(benchmark::State& state) {
    TerrainGenerator g(1234, true);
    std::int32_t x = 0;
    for (auto _ : state) {
        Chunk c = g.generate_chunk(x++, 7);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(BM_GenerateTerrainChunk);

struct Region {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("orvane-bench-world-" + std::to_string(::getpid()));
    Region() { std::filesystem::create_directories(dir); }
    ~Region() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_RegionSave(benchmark::State& state) {
    Region r;
    AnvilStorage st(r.dir);
    Chunk c = terrain_chunk();
    for (auto _ : state) {
        auto ok = st.save_chunk(c);
        if (!ok) state.SkipWithError(ok.error().message().c_str());
    }
}
BENCHMARK(BM_RegionSave);

void BM_RegionLoad(benchmark::State& state) {
    Region r;
    AnvilStorage st(r.dir);
    Chunk c = terrain_chunk();
    (void)st.save_chunk(c);
    for (auto _ : state) {
        auto loaded = st.load_chunk(c.x, c.z);
        if (!loaded || !loaded->has_value()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_RegionLoad);

// 16 x 16 loaded terrain chunks, so they spread over every shard of the
// chunk table. Each iteration reads one chunk's 16 x 32 x 16 blocks; each
// thread walks all chunks from its own starting point, so threads read
// different chunks of different shards at once.
constexpr int kReadGrid = 16;

World& read_world() {
    static const std::shared_ptr<World> world = [] {
        auto w =
            World::create("bench", std::make_shared<TerrainGenerator>(1234, true), std::nullopt,
                          orvane::types::Difficulty::Normal, orvane::types::Dimension::Overworld);
        for (int x = 0; x < kReadGrid; ++x)
            for (int z = 0; z < kReadGrid; ++z) w->ensure_chunk_loaded(x, z);
        return w;
    }();
    return *world;
}

void BM_WorldGetBlockManyShards(benchmark::State& state) {
    World& w = read_world();
    int chunk = state.thread_index() * (kReadGrid * kReadGrid / 8);
    std::int64_t reads = 0;
    for (auto _ : state) {
        const int cx = chunk % kReadGrid, cz = (chunk / kReadGrid) % kReadGrid;
        std::uint32_t sum = 0;
        for (int x = cx * 16; x < cx * 16 + 16; ++x)
            for (int z = cz * 16; z < cz * 16 + 16; ++z)
                for (int y = 48; y < 80; ++y) sum += w.get_block(orvane::types::BlockPos{x, y, z});
        benchmark::DoNotOptimize(sum);
        reads += 16 * 16 * 32;
        ++chunk;
    }
    state.SetItemsProcessed(reads);
}
BENCHMARK(BM_WorldGetBlockManyShards)->ThreadRange(1, 8)->UseRealTime();

// A view edge's chunks as a crossing handles them: each touched (the row
// left behind) and its revision read (the row coming in, for the wire
// cache). Every thread works on the same row, as players walking near one
// another do.
void BM_WorldTouchAndRevisionSharedRow(benchmark::State& state) {
    World& w = read_world();
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (int z = 0; z < kReadGrid; ++z) {
            w.touch_chunk(3, z);
            sum += w.get_chunk_revision(4, z).value_or(0);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kReadGrid);
}
BENCHMARK(BM_WorldTouchAndRevisionSharedRow)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
