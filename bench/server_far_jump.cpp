// The far-jumping client as a benchmark: runs bench/far_jump.js against the
// orvane-server program built next to this binary and reports the server's
// memory before, during and after one client jumps across the world every
// 100 ms. `within_bound` is 1 when RSS was back under the baseline plus the
// margin within the settle time and stayed there. Jump and settle seconds can
// be set with ORVANE_JUMP_SECONDS and ORVANE_JUMP_SETTLE.
#include <benchmark/benchmark.h>

#include <chrono>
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

void BM_FarJumpingClient(benchmark::State& state) {
    const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto program = here / "orvane-server";
    const auto script = std::filesystem::path(ORVANE_BENCH_DIR) / "far_jump.js";
    const auto report =
        std::filesystem::temp_directory_path() /
        ("orvane-far-jump-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".json");
    if (!std::filesystem::exists(program)) {
        state.SkipWithError("orvane-server is not built next to this benchmark");
        return;
    }
    for (auto _ : state) {
        const std::string cmd = "node '" + script.string() + "' --server '" + program.string() +
                                "' --jump " + std::to_string(env_or("ORVANE_JUMP_SECONDS", 60)) +
                                " --settle " + std::to_string(env_or("ORVANE_JUMP_SETTLE", 60)) +
                                " --json '" + report.string() + "' 1>&2";
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("the far-jump driver failed");
            break;
        }
        std::ifstream in(report);
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded() || !j.contains("baselineMiB")) {
            state.SkipWithError("the far-jump driver wrote no report");
            break;
        }
        state.counters["baseline_rss_mib"] = j["baselineMiB"].get<double>();
        state.counters["peak_rss_mib"] = j["peakMiB"].get<double>();
        state.counters["final_rss_mib"] = j["finalMiB"].get<double>();
        state.counters["back_under_s"] =
            j["backUnderSecs"].is_number() ? j["backUnderSecs"].get<double>() : -1.0;
        state.counters["jumps"] = j["jumps"].get<double>();
        state.counters["within_bound"] = j["withinBound"].get<bool>() ? 1.0 : 0.0;
    }
    std::error_code ec;
    std::filesystem::remove(report, ec);
}

BENCHMARK(BM_FarJumpingClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
