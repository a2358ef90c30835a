// The anticheat's per-tick decay over 100 and 1000 online players, and
// recent-place writers with the pruner.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "orvane/anticheat/check_engine.hpp"

using namespace orvane::anticheat;

namespace {

orvane::common::Uuid id_of(std::int64_t n) {
    orvane::common::Uuid id;
    for (int i = 0; i < 8; ++i) id.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return id;
}

void BM_TickDecay(benchmark::State& state) {
    auto engine = CheckEngine::with_language({}, 1);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        engine->on_player_join(id_of(i), "Bot", "dz_arena", orvane::types::Location{}, 0);
        engine->with_player(id_of(i), [](PlayerCheckData& p) {
            p.vl_of(CheckType::Speed) = 3.0;
            p.combat.reach_buffer = 1.0;
            p.speed_ticks = 400;
        });
    }
    std::uint64_t tick = 0;
    for (auto _ : state) engine->tick_decay(++tick, 20);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TickDecay)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Each thread records places in its own world; thread 0 also prunes.
void BM_RecentPlaces(benchmark::State& state) {
    static RecentWorldPlaces* places = nullptr;
    if (state.thread_index() == 0) places = new RecentWorldPlaces();
    std::uint64_t now = 0;
    std::int32_t i = 0;
    const std::string world = "dz_" + std::to_string(state.thread_index() % 2);
    for (auto _ : state) {
        const orvane::types::BlockPos pos{i++ % 4096, 64, state.thread_index()};
        record_places(*places, world, std::span(&pos, 1), now += 5);
        if (state.thread_index() == 0 && i % 64 == 0) places->maybe_prune(now + 2000);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete places;
        places = nullptr;
    }
}
BENCHMARK(BM_RecentPlaces)->Threads(1)->Threads(4);

}  // namespace
