// The DizEraz load driver as a benchmark: prepares a server folder with eight
// two-island arenas (two teams of four), each with a world of its own, runs
// bench/dizeraz_load.js, whose 64 bots queue with /dz join and play the
// matches, and reports the server's tick meter and CPU over the running
// matches. Bots, arenas and measured seconds can be set with
// ORVANE_DZ_LOAD_BOTS, ORVANE_DZ_LOAD_ARENAS and ORVANE_DZ_LOAD_SECONDS;
// ORVANE_DZ_LOAD_ARGS adds driver options (--cpus 0-3, --perf FILE, --idle);
// ORVANE_DZ_LOAD_KEEP=1 keeps the folder and its server log.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "node_driver.hpp"
#include "orvane/testkit/arena_world.hpp"
#include "orvane/testkit/dizeraz_files.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::bench::env_or;
using orvane::bench::num;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Two islands joined by a bridge, a bed on each, a glass waiting platform.
bool build_arena_world(const fs::path& folder) {
    orvane::testkit::BlockCanvas canvas;
    orvane::testkit::draw_duel_arena(canvas);
    return canvas.save(folder);
}

// The duel arena for two teams of four.
std::string arena_file(int n) {
    return orvane::testkit::duel_arena_toml({.id = "load_" + std::to_string(n),
                                             .display_name = "Orvane Load " + std::to_string(n),
                                             .mode = "Quads",
                                             .players = 8,
                                             .team_size = 4});
}

std::string extra_args() {
    const char* v = std::getenv("ORVANE_DZ_LOAD_ARGS");
    return v ? v : "";
}

void BM_DizerazLoad(benchmark::State& state) {
    const orvane::bench::NodeDriver driver("dizeraz_load.js", "orvane-dz-load-");
    if (!driver.ready(state)) return;
    const long bots = env_or("ORVANE_DZ_LOAD_BOTS", 64);
    const long arenas = env_or("ORVANE_DZ_LOAD_ARENAS", 8);
    const long secs = env_or("ORVANE_DZ_LOAD_SECONDS", 30);
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("orvane-dz-load-" + std::to_string(rd()));
    write(dir / "server.toml",
          "language = \"en\"\n[network]\nbind_address = \"127.0.0.1:0\"\n"
          "max_players = " +
              std::to_string(bots + 16) +
              "\nonline_mode = false\nmax_unauthenticated_conns_per_ip = 0\n"
              "[world]\nlevel_type = \"flat\"\nview_distance = 4\n"
              "auto_save_interval_secs = 0\n[plugins]\nenabled = true\n"
              "directory = \"plugins\"\n");
    write(dir / "config/dizeraz/dizeraz.toml",
          "lobby_world = \"world\"\ncountdown_seconds = 3\nfast_countdown_seconds = 2\n");
    for (long n = 0; n < arenas; ++n) {
        write(dir / ("config/dizeraz/arenas/load_" + std::to_string(n) + ".toml"),
              arena_file(static_cast<int>(n)));
        if (!build_arena_world(dir / ("maps/load_" + std::to_string(n)))) {
            state.SkipWithError("the arena world could not be written");
            return;
        }
    }
    fs::create_directories(dir / "plugins");
    for (auto _ : state) {
        const auto report = driver.run(
            state,
            "--dir '" + dir.string() + "' --bots " + std::to_string(bots) + " --arenas " +
                std::to_string(arenas) + " --secs " + std::to_string(secs) + " " + extra_args(),
            "tick", "the DizEraz load driver");
        if (!report) break;
        const auto& j = *report;
        state.counters["bots_joined"] = num(j, "joined");
        state.counters["bots_started"] = num(j, "started");
        state.counters["kicked"] = num(j, "kicked");
        state.counters["tps"] = num(j["tick"], "tps");
        state.counters["tps_min"] = num(j["tick"], "tpsMin");
        state.counters["tick_p99_ms"] = num(j["tick"], "p99");
        state.counters["tick_max_ms"] = num(j["tick"], "max");
        state.counters["server_cores"] = num(j, "serverCpuCores");
    }
    if (env_or("ORVANE_DZ_LOAD_KEEP", 0) != 0) {
        state.SetLabel(dir.string());  // the folder with the server's log
        return;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(BM_DizerazLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
