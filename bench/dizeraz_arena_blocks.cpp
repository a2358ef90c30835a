// A TNT explosion over a field of placed blocks (every position read once per
// explosion), and the rollback of 10,000 tracked block changes.
#include <benchmark/benchmark.h>

#include "orvane/dizeraz/special_items/explosion.hpp"
#include "orvane/dizeraz/special_items/tracker.hpp"
#include "orvane/testkit/fake_server.hpp"

using namespace orvane;
using namespace orvane::dizeraz;

namespace {

constexpr std::string_view kWorld = "dz_orvane";

void TntExplosionOverBlockField(benchmark::State& state) {
    testkit::FakeServer server;
    server.set_call_log(false);
    ArenaBlockTracker tracker;
    // Map wool everywhere: the rays go deep (resistance 0.25) and break
    // nothing nobody placed, so the field stays the same between runs.
    for (int x = -8; x <= 8; ++x)
        for (int y = 56; y <= 72; ++y)
            for (int z = -8; z <= 8; ++z)
                server.put_block(kWorld, {x, y, z}, types::BlockState::from_id_meta(35, 4));
    std::size_t reads = 0;
    for (auto _ : state) {
        const std::size_t before = server.block_reads();
        auto damage = detonate_explosion_v2(server, kWorld, 0.5, 64.5, 0.5, true, std::nullopt,
                                            std::nullopt, tracker, {});
        reads = server.block_reads() - before;
        benchmark::DoNotOptimize(damage);
    }
    state.counters["reads"] = static_cast<double>(reads);
}
BENCHMARK(TntExplosionOverBlockField)->Unit(benchmark::kMicrosecond);

void RollbackOfTenThousandChanges(benchmark::State& state) {
    testkit::FakeServer server;
    server.set_call_log(false);
    server.add_world(std::string(kWorld));
    const auto changes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ArenaBlockTracker tracker;
        for (int i = 0; i < changes; ++i)
            tracker.record_change({i % 100, 64 + i / 10000, i / 100 % 100}, types::AIR, true);
        state.ResumeTiming();
        auto written = tracker.rollback(kWorld, server);
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * changes);
}
BENCHMARK(RollbackOfTenThousandChanges)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
