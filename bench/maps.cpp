// Map tool benchmarks: building each built-in map and all eighteen, the
// validator with and without its lighting audit, the whole write of the
// eighteen maps with peak memory, an eight-team import phase by phase, the
// import of seventy fixture maps with one and with eight workers, and block
// reads from loaded chunks.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "import_fixture.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/map_importer.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "orvane/world/world.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::world;
namespace om = orvane::world::original_maps;
namespace mi = orvane::world::map_importer;

// Linux reports ru_maxrss in KiB, so dividing by 1024 gives MiB. The value is the highest the
// process has ever reached and does not fall when memory is freed: a benchmark that runs later in
// the same process also sees the peaks of the earlier ones.
double peak_rss_mib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A folder of its own under the temporary folder, removed at the end.
struct Scratch {
    fs::path path;
    // The process id keeps two runs at the same time apart. Since ids are used again, a folder
    // left behind by an earlier process is deleted first, and the new one starts empty.
    explicit Scratch(std::string_view name)
        : path(fs::temp_directory_path() / (std::string("orvane-bench-") + std::string(name) + "-" +
                                            std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() {
        // The overload with an error code is used because a destructor must not throw; a folder
        // that cannot be removed is simply left.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Runs once for each slug that the registration at the end of the file passes in. The block count
// is that of the last pass.
void BM_BuildMap(benchmark::State& state, std::string_view slug) {
    std::size_t blocks = 0;
    for (auto _ : state) {
        auto w = om::build_raw_world_data(slug);
        blocks = w->canvas.blocks().size();
        benchmark::DoNotOptimize(w);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
}

void BM_BuildAll18(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& map_row : om::original_world_rows()) {
            auto w = om::build_raw_world_data(map_row.slug);
            benchmark::DoNotOptimize(w);
        }
}
BENCHMARK(BM_BuildAll18)->Unit(benchmark::kMillisecond);

// All eighteen validated; range(0) = 1 with the lighting audit.
void BM_ValidateAll18(benchmark::State& state) {
    // Building the maps is kept out of the timing. Each world is moved out of its result, so its
    // canvas need not be copied.
    std::vector<om::BuiltArenaWorld> worlds;
    for (const auto& map_row : om::original_world_rows())
        worlds.push_back(std::move(*om::build_raw_world_data(map_row.slug)));
    const om::ValidateOptions options{state.range(0) != 0};
    for (auto _ : state)
        for (const auto& w : worlds) {
            auto r = om::validate_built_world(w, options);
            if (!r) state.SkipWithError(r.error().message().c_str());
            benchmark::DoNotOptimize(r);
        }
}
BENCHMARK(BM_ValidateAll18)->ArgName("lighting")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What `orvane-maps build --all` does: build, validate with lighting, flush
// into a world and write its regions, for all eighteen.
void BM_BuildValidateWriteAll18(benchmark::State& state) {
    // Lives across all passes, so the second and third pass write into the world folders that the
    // first one created.
    Scratch dir("write18");
    for (auto _ : state)
        for (const auto& map_row : om::original_world_rows()) {
            auto w = om::build_original_world_data(map_row.slug);
            if (!w) {
                state.SkipWithError(w.error().message().c_str());
                break;
            }
            const fs::path world_dir = dir.path / std::string(map_row.slug);
            // Made before the World is set up on this folder, so the region files have a place to
            // go.
            fs::create_directories(world_dir / "region");
            World world("bench", std::make_shared<EmptyGenerator>(), AnvilStorage(world_dir),
                        orvane::types::Difficulty::Normal, orvane::types::Dimension::Overworld);
            // The flush must come first: save_all_dirty writes what the world holds as changed,
            // and until the flush the blocks exist only in the canvas.
            w->canvas.flush_to_world(world);
            benchmark::DoNotOptimize(world.save_all_dirty());
        }
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_BuildValidateWriteAll18)->Iterations(3)->Unit(benchmark::kMillisecond);

mi::ImportMapSpec keep_import_request(std::uint8_t category) {
    return {"bench/Orvane Keep", "orvane_keep", "Orvane Keep", "奥凡要塞", category};
}

// The eight-team fixture, written once.
const fs::path& eight_team_map() {
    // The folder is a static of its own, declared before the flag because the lambda writes into
    // it. It is removed when the process ends. Callers get the parent folder: the source lies in
    // "src", and the import puts "maps" and "config" beside it.
    static Scratch dir("eight");
    static const bool written = [] {
        orvane::world::maps_test::write_fixture(
            orvane::world::maps_test::make_fixture(
                [](orvane::world::maps_test::FixtureOptions& o) { o.teams = 8; }),
            dir.path / "src");
        return true;
    }();
    (void)written;
    return dir.path;
}

// Times the complete import. Every pass writes to the same target folders, so passes after the
// first find the earlier output there.
void BM_ImportEightTeams_Whole(benchmark::State& state) {
    const fs::path& dir = eight_team_map();
    fs::create_directories(dir / "config");
    for (auto _ : state) {
        auto r = mi::import_single_map(keep_import_request(0), dir / "src", dir / "maps",
                                       dir / "config");
        if (!r) state.SkipWithError(r.error().message().c_str());
    }
}
BENCHMARK(BM_ImportEightTeams_Whole)->Unit(benchmark::kMillisecond);

// Loads the chunks that exist on disk up front, so the benchmarks of the later phases measure work
// on memory and not on files. Each call gives a separate World that belongs to the caller.
std::unique_ptr<World> open_source() {
    auto w = std::make_unique<World>(
        "bench", std::make_shared<EmptyGenerator>(), AnvilStorage(eight_team_map() / "src"),
        orvane::types::Difficulty::Normal, orvane::types::Dimension::Overworld);
    (void)w->prewarm_existing_chunks();
    return w;
}

// The world is a temporary, so each pass pays for loading it and for destroying it again.
void BM_ImportEightTeams_Load(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(open_source());
}
BENCHMARK(BM_ImportEightTeams_Load)->Unit(benchmark::kMillisecond);

void BM_ImportEightTeams_Scan(benchmark::State& state) {
    auto w = open_source();
    for (auto _ : state) benchmark::DoNotOptimize(mi::scan_world_geometry(*w));
}
BENCHMARK(BM_ImportEightTeams_Scan)->Unit(benchmark::kMillisecond);

// The phases build on each other: the scan finds the beds, the selection picks up to eight of
// them, and the colours are assigned to that selection. This and the following phase benchmarks
// work out what they need before the loop and time only their own step.
void BM_ImportEightTeams_BedsAndColours(benchmark::State& state) {
    auto w = open_source();
    const auto scan = mi::scan_world_geometry(*w);
    for (auto _ : state) {
        auto beds = mi::select_team_beds(scan.beds, 8);
        benchmark::DoNotOptimize(mi::assign_team_colors(*w, beds, 8));
    }
}
BENCHMARK(BM_ImportEightTeams_BedsAndColours)->Unit(benchmark::kMillisecond);

// Needs the results of all earlier phases; beds and colours must come from the same selection, as
// they are handed over together.
void BM_ImportEightTeams_Teams(benchmark::State& state) {
    auto w = open_source();
    const auto scan = mi::scan_world_geometry(*w);
    const auto beds = mi::select_team_beds(scan.beds, 8);
    const auto colors = mi::assign_team_colors(*w, beds, 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(mi::analyze_all_teams(*w, beds, colors, scan.chests,
                                                       scan.ender_chests, scan.barriers, 0, 0));
}
BENCHMARK(BM_ImportEightTeams_Teams)->Unit(benchmark::kMillisecond);

// Needs the scan and the chosen beds, but not the colours, so that phase is left out here. Diamond
// and emerald generators are timed as one figure.
void BM_ImportEightTeams_Generators(benchmark::State& state) {
    auto w = open_source();
    const auto scan = mi::scan_world_geometry(*w);
    const auto beds = mi::select_team_beds(scan.beds, 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            mi::resolve_diamond_generators(*w, scan.diamond_blocks, beds, 0, 0, 64, 65.0, 115, 0));
        benchmark::DoNotOptimize(mi::resolve_emerald_generators(*w, scan.emerald_blocks, beds, 0, 0,
                                                                64, 115, 0, "orvane_keep"));
    }
}
BENCHMARK(BM_ImportEightTeams_Generators)->Unit(benchmark::kMillisecond);

// Seventy fixture maps under the table's folders, written once.
const fs::path& seventy_maps() {
    // Generates only three fixtures, for eight, four and two teams, and copies the matching region
    // files for each row of the import table. A row for four teams, for example, takes
    // templates/4/region to src/<its subfolder>/region. A category with another team count would
    // need its own template here, as listing a folder that does not exist throws.
    static Scratch dir("seventy");
    static const bool written = [] {
        for (const int teams : {8, 4, 2})
            orvane::world::maps_test::write_fixture(
                orvane::world::maps_test::make_fixture(
                    [&](orvane::world::maps_test::FixtureOptions& o) { o.teams = teams; }),
                dir.path / "templates" / std::to_string(teams));
        for (const auto& row : mi::import_maps()) {
            const fs::path from =
                dir.path / "templates" / std::to_string(mi::team_count_of(row.category)) / "region";
            const fs::path to = dir.path / "src" / row.source_subdir / "region";
            fs::create_directories(to);
            // copy_file refuses to overwrite, which is fine because Scratch starts with an empty
            // folder; two rows with the same source_subdir would fail here.
            for (const auto& e : fs::directory_iterator(from))
                fs::copy_file(e.path(), to / e.path().filename());
        }
        return true;
    }();
    (void)written;
    return dir.path;
}

// range(0) workers; run each worker count in its own process
// (--benchmark_filter) to read the peak memory of that count alone.
void BM_ImportSeventy(benchmark::State& state) {
    // Called before the first memory reading, so that writing the fixtures counts towards the
    // starting value and not towards the workers.
    const fs::path& dir = seventy_maps();
    const double before = peak_rss_mib();
    mi::DriverOptions options;
    options.available_parallelism = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        auto r = mi::import_all_maps(dir / "src", dir / "maps", dir / "config", options);
        if (!r) state.SkipWithError(r.error().message().c_str());
    }
    state.counters["peak_rss_mib"] = peak_rss_mib();
    // The growth of the peak, shared out over the workers: from 100 to 500 MiB with 8 workers
    // gives 50. If something earlier in the process had already reached a higher peak, the growth
    // would read 0.
    state.counters["rss_growth_per_worker_mib"] =
        (peak_rss_mib() - before) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_ImportSeventy)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Block reads from loaded chunks of the eight-team fixture: each thread reads
// a chunk of its own (Loaded), or all threads the same four chunks (Shared).
const World& read_world(benchmark::State& state) {
    // Thread 0 opens the world and only then sets ready; the others spin until they see the flag,
    // so none of them uses the pointer before it is set. Both statics stay, so later calls with
    // other thread counts use the same loaded world.
    static std::unique_ptr<World> world;
    static std::atomic<bool> ready{false};
    if (state.thread_index() == 0 && !world) world = open_source();
    if (state.thread_index() == 0) ready = true;
    while (!ready) std::this_thread::yield();
    return *world;
}

template <class Read>
void read_blocks(benchmark::State& state, bool own_chunk, Read read) {
    const World& w = read_world(state);
    // The shared area runs from -16 to 15 on both axes, which is the four chunks around the
    // origin.
    int x0 = -16, z0 = -16, size = 32;
    if (own_chunk) {
        const auto chunks = w.loaded_chunk_positions();
        // The thread index picks the chunk, and the modulo starts again from the front if there
        // are more threads than chunks. Chunk (-1, 2), for example, gives x from -16 to -1 and z
        // from 32 to 47.
        const auto c = chunks[static_cast<std::size_t>(state.thread_index()) % chunks.size()];
        x0 = c.x * 16;
        z0 = c.z * 16;
        size = 16;
    }
    std::int64_t reads = 0;
    for (auto _ : state) {
        // Adding up every value read and passing on the sum keeps the compiler from dropping the
        // reads.
        std::uint32_t sum = 0;
        for (int x = x0; x < x0 + size; ++x)
            for (int z = z0; z < z0 + size; ++z)
                for (int y = 48; y < 80; ++y) sum += read(w, orvane::types::BlockPos{x, y, z});
        benchmark::DoNotOptimize(sum);
        // One pass makes 16 * 16 * 32 = 8,192 reads in a chunk of the thread's own, or 32 * 32 *
        // 32 = 32,768 in the shared area. Reporting items makes the two comparable per read.
        reads += std::int64_t{size} * size * 32;
    }
    state.SetItemsProcessed(reads);
}

void BM_WorldGetBlockLoaded(benchmark::State& state) {
    read_blocks(state, true, [](const World& w, const orvane::types::BlockPos& p) {
        // get_block is not a const method, hence the cast. It is well defined because the World
        // behind the reference was created as a non-const object.
        return const_cast<World&>(w).get_block(p);
    });
}
BENCHMARK(BM_WorldGetBlockLoaded)->ThreadRange(1, 8);

void BM_WorldGetBlockShared(benchmark::State& state) {
    read_blocks(state, false, [](const World& w, const orvane::types::BlockPos& p) {
        return const_cast<World&>(w).get_block(p);
    });
}
BENCHMARK(BM_WorldGetBlockShared)->ThreadRange(1, 8);

// The loaded-only path the import tool takes.
void BM_WorldGetBlockIfLoaded(benchmark::State& state) {
    // An empty answer counts as 0. The chunks come from the list of loaded ones, so the fallback
    // is not the expected case.
    read_blocks(state, true, [](const World& w, const orvane::types::BlockPos& p) {
        return w.get_block_if_loaded(p).value_or(0);
    });
}
BENCHMARK(BM_WorldGetBlockIfLoaded)->ThreadRange(1, 8);

// Runs while the program's statics are initialised, before main, so the benchmarks are known by
// the time the library looks for them. The constant exists only to trigger that. The slugs are
// passed on as views, so the text behind them must stay alive until the benchmarks have run.
const bool registered = [] {
    for (const auto& map_row : om::original_world_rows())
        benchmark::RegisterBenchmark(("BM_BuildMap/" + std::string(map_row.slug)).c_str(),
                                     BM_BuildMap, map_row.slug)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
