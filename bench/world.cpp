// World benchmarks: chunk payload encoding (against a memcpy of the same
// size), full relight of a terrain chunk, terrain generation, region load and save.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>

#include "orvane/world/anvil.hpp"
#include "orvane/world/generator.hpp"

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

}  // namespace
