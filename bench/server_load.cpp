// Load driver: a server in this process on 127.0.0.1, 100 offline 1.8.8 bots
// (server_load.js) that join one after another and walk in circles for a
// minute. Reports join latency, chunk columns per second, the server's CPU
// and its peak resident memory. Bots, walk time and view distance can be set
// with ORVANE_LOAD_BOTS, ORVANE_LOAD_SECONDS and ORVANE_LOAD_VIEW.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "orvane/server/builder.hpp"
#include "orvane/server/running.hpp"
#include "orvane/server/runtime.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;

long env_or(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Runs the bots and reads their "key value" lines.
std::map<std::string, std::string> run_bots(std::uint16_t port, long bots, long seconds,
                                            std::string& raw) {
    const auto script = std::filesystem::path(__FILE__).parent_path() / "server_load.js";
    const std::string cmd = "node '" + script.string() + "' 127.0.0.1 " + std::to_string(port) +
                            " " + std::to_string(bots) + " " + std::to_string(seconds);
    std::map<std::string, std::string> out;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        raw += line;
        std::istringstream in(line);
        std::string key, value;
        if (in >> key >> value && key[0] != '#') out[key] = value;
    }
    ::pclose(pipe);
    return out;
}

double num(const std::map<std::string, std::string>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? -1.0 : std::strtod(it->second.c_str(), nullptr);
}

void BM_ServerLoad(benchmark::State& state) {
    const long bots = env_or("ORVANE_LOAD_BOTS", 100);
    const long seconds = env_or("ORVANE_LOAD_SECONDS", 60);
    const long view = env_or("ORVANE_LOAD_VIEW", 8);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvane-load-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (auto _ : state) {
        ServerConfig cfg;
        cfg.language = types::ServerLanguage::En;
        cfg.network.bind_address = "127.0.0.1:0";
        cfg.network.online_mode = false;
        cfg.network.max_players = static_cast<std::uint32_t>(bots + 10);
        cfg.network.max_unauthenticated_conns_per_ip = 0;  // every bot comes from 127.0.0.1
        cfg.world.level_type = "flat";
        cfg.world.view_distance = static_cast<std::uint8_t>(view);
        cfg.world.maps_dir = (dir / "maps").string();
        cfg.plugins.directory = (dir / "plugins").string();
        cfg.plugins.enabled = false;
        Runtime runtime{4, 4};
        auto built = ServerBuilder(cfg).with_saving(false).build();
        if (!built) {
            state.SkipWithError(built.error().full().c_str());
            break;
        }
        auto running = Server::start(std::move(*built), runtime.executor());
        if (!running) {
            state.SkipWithError(running.error().full().c_str());
            break;
        }
        const double rss_idle = peak_rss_mib();
        const double cpu0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::string raw;
        const auto m = run_bots((*running)->local_address().port(), bots, seconds, raw);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpu_seconds() - cpu0;
        (*running)->shutdown();
        runtime.block_on((*running)->wait_stopped());
        runtime.shutdown();

        const double chunk_seconds = num(m, "chunk_seconds");
        state.counters["bots_joined"] = num(m, "joined");
        state.counters["join_p50_ms"] = num(m, "join_p50_ms");
        state.counters["join_p95_ms"] = num(m, "join_p95_ms");
        state.counters["chunks"] = num(m, "chunks");
        state.counters["chunks_per_s"] = chunk_seconds > 0 ? num(m, "chunks") / chunk_seconds : 0;
        state.counters["kicked"] = num(m, "kicked");
        state.counters["ended_early"] = num(m, "ended_early");
        state.counters["server_cpu_cores"] = wall > 0 ? cpu / wall : 0;
        state.counters["server_cpu_s"] = cpu;
        state.counters["rss_idle_mib"] = rss_idle;
        state.counters["peak_rss_mib"] = peak_rss_mib();
        std::fprintf(stderr, "%s", raw.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_ServerLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
