// The load driver as a benchmark: runs bench/server_load.js against the
// orvane-server program built next to this binary (a separate process, as a
// user runs it) and turns its report into counters. Bots, walk time, join
// rate, view distance and rounds can be set with ORVANE_LOAD_BOTS,
// ORVANE_LOAD_SECONDS, ORVANE_LOAD_RATE, ORVANE_LOAD_VIEW and ORVANE_LOAD_ROUNDS.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

long env_or(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

double num(const nlohmann::json& j, const char* key) {
    return j.contains(key) && j[key].is_number() ? j[key].get<double>() : -1.0;
}

void BM_ServerLoad(benchmark::State& state) {
    const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto program = here / "orvane-server";
    const auto script = std::filesystem::path(ORVANE_BENCH_DIR) / "server_load.js";
    const auto report =
        std::filesystem::temp_directory_path() /
        ("orvane-load-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".json");
    if (!std::filesystem::exists(program)) {
        state.SkipWithError("orvane-server is not built next to this benchmark");
        return;
    }
    for (auto _ : state) {
        const std::string cmd = "node '" + script.string() + "' --server '" + program.string() +
                                "' --bots " + std::to_string(env_or("ORVANE_LOAD_BOTS", 100)) +
                                " --walk " + std::to_string(env_or("ORVANE_LOAD_SECONDS", 60)) +
                                " --join-rate " + std::to_string(env_or("ORVANE_LOAD_RATE", 50)) +
                                " --view " + std::to_string(env_or("ORVANE_LOAD_VIEW", 10)) +
                                " --rounds " + std::to_string(env_or("ORVANE_LOAD_ROUNDS", 1)) +
                                " --json '" + report.string() + "' 1>&2";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("the load driver failed");
            break;
        }
        std::ifstream in(report);
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.contains("rounds") || j["rounds"].empty()) {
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
    std::error_code ec;
    std::filesystem::remove(report, ec);
}

BENCHMARK(BM_ServerLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
