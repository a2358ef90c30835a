// The far-jumping client as a benchmark: runs bench/far_jump.js against the
// orvane-server program built next to this binary and reports the server's
// memory before, during and after one client jumps across the world every
// 100 ms. `within_bound` is 1 when RSS was back under the baseline plus the
// margin within the settle time and stayed there. Jump and settle seconds can
// be set with ORVANE_JUMP_SECONDS and ORVANE_JUMP_SETTLE.
#include "node_driver.hpp"

namespace {

using orvane::bench::env_or;

void BM_FarJumpingClient(benchmark::State& state) {
    const orvane::bench::NodeDriver driver("far_jump.js", "orvane-far-jump-");
    if (!driver.ready(state)) return;
    for (auto _ : state) {
        const auto j =
            driver.run(state,
                       "--jump " + std::to_string(env_or("ORVANE_JUMP_SECONDS", 60)) +
                           " --settle " + std::to_string(env_or("ORVANE_JUMP_SETTLE", 60)),
                       "baselineMiB", "the far-jump driver");
        if (!j) break;
        state.counters["baseline_rss_mib"] = (*j)["baselineMiB"].get<double>();
        state.counters["peak_rss_mib"] = (*j)["peakMiB"].get<double>();
        state.counters["final_rss_mib"] = (*j)["finalMiB"].get<double>();
        state.counters["back_under_s"] = orvane::bench::num(*j, "backUnderSecs");
        state.counters["jumps"] = (*j)["jumps"].get<double>();
        state.counters["within_bound"] = (*j)["withinBound"].get<bool>() ? 1.0 : 0.0;
    }
}

BENCHMARK(BM_FarJumpingClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
