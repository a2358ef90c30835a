// The load driver as a benchmark: runs bench/server_load.js against the
// orvane-server program built next to this binary (a separate process, as a
// user runs it) and turns its report into counters. Bots, walk time, join
// rate, view distance and rounds can be set with ORVANE_LOAD_BOTS,
// ORVANE_LOAD_SECONDS, ORVANE_LOAD_RATE, ORVANE_LOAD_VIEW and ORVANE_LOAD_ROUNDS.
#include "node_driver.hpp"

namespace {

using orvane::bench::env_or;
using orvane::bench::num;

void BM_ServerLoad(benchmark::State& state) {
    const orvane::bench::NodeDriver driver("server_load.js", "orvane-load-");
    if (!driver.ready(state)) return;
    for (auto _ : state) {
        const auto report =
            driver.run(state,
                       "--bots " + std::to_string(env_or("ORVANE_LOAD_BOTS", 100)) + " --walk " +
                           std::to_string(env_or("ORVANE_LOAD_SECONDS", 60)) + " --join-rate " +
                           std::to_string(env_or("ORVANE_LOAD_RATE", 50)) + " --view " +
                           std::to_string(env_or("ORVANE_LOAD_VIEW", 10)) + " --rounds " +
                           std::to_string(env_or("ORVANE_LOAD_ROUNDS", 1)),
                       "rounds", "the load driver");
        if (!report) break;
        const auto& j = *report;
        if (j["rounds"].empty()) {
            state.SkipWithError("the load driver wrote no report");
            break;
        }
        double joined = 0, kicked = 0;
        for (const auto& r : j["rounds"]) {
            joined += num(r, "joined");
            kicked += num(r, "kicked");
        }
        const auto& first = j["rounds"][0];
        const auto& steady = first["steady"];
        state.counters["bots_joined"] = joined;
        state.counters["kicked"] = kicked;
        state.counters["join_p95_ms"] = num(first, "joinP95");
        state.counters["first_chunk_p95_ms"] = num(first, "firstChunkP95");
        if (steady.is_object()) {
            state.counters["server_cpu_cores"] = num(steady, "cores");
            state.counters["server_sys_cores"] = num(steady, "sys");
            state.counters["packets_per_s"] = num(steady, "packetsPerSec");
            state.counters["ctx_switches_per_s"] =
                num(steady, "volPerSec") + num(steady, "involPerSec");
        }
        state.counters["tps"] = num(j["tick"], "tps");
        state.counters["tick_p99_ms"] = num(j["tick"], "p99");
        state.counters["peak_rss_mib"] = num(j, "peakRssMiB");
    }
}

BENCHMARK(BM_ServerLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
