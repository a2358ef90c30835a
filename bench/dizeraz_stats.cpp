// Statistics JSON: writing and reading a file-sized array of 100,000 records,
// and the store's flush of a full 50,000-record file to disk.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#include "orvane/dizeraz_api/stats.hpp"

using namespace orvane;
using namespace orvane::dizeraz_api;

namespace {

// Record i is computed from i alone, so each run works on the same data and no two records share
// an id.
std::vector<DizerazPlayerStats> records(std::size_t n) {
    std::vector<DizerazPlayerStats> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        DizerazPlayerStats s = DizerazPlayerStats::make(common::Uuid::from_u64s(i, i * 7919),
                                                        "Orvane" + std::to_string(i));
        s.kills = i;
        s.coins = i * 13;
        // Wraps after 1199, so record 1200 is at level 0 again.
        s.level = static_cast<std::uint32_t>(i % 1200);
        // Only every third record gets these three entries, which gives the array records of
        // different lengths.
        if (i % 3 == 0) s.quick_buy = {{19, "wool"}, {20, "stone_sword"}, {34, "bridge_egg"}};
        out.push_back(std::move(s));
    }
    return out;
}

// Each record appends to the one growing string, so no separate string is made per record. The
// comma goes in front of every record but the first; an empty list therefore gives "[]".
std::string encode(const std::vector<DizerazPlayerStats>& all) {
    std::string text = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0) text += ',';
        all[i].append_json(text);
    }
    text += ']';
    return text;
}

void StatsEncode100k(benchmark::State& state) {
    const auto all = records(100'000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = encode(all);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(StatsEncode100k)->Unit(benchmark::kMillisecond);

// The text is made once, but each pass needs a new reader, since reading uses it up. A record that
// fails to parse ends the inner loop early and leaves n short, so the one check on n covers a bad
// opening, a bad record and a missing one.
void StatsDecode100k(benchmark::State& state) {
    const std::string text = encode(records(100'000));
    for (auto _ : state) {
        auto reader = common::JsonReader::from_text(text);
        std::size_t n = 0;
        if (reader && reader->begin_array()) {
            while (reader->next_element()) {
                auto s = DizerazPlayerStats::read(*reader);
                if (!s) break;
                ++n;
            }
        }
        if (n != 100'000) state.SkipWithError("not every record was read");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(StatsDecode100k)->Unit(benchmark::kMillisecond);

// One flush of the store at its default cap: copy, format, write, sync, rename.
void StatsStoreFlush50k(benchmark::State& state) {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; afterwards dir
    // holds the name of the folder that was really created.
    std::string dir = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // An hour is far longer than the run, so that the writer's own schedule does not flush between
    // the measured calls.
    const dizeraz::stats::WriterTimings quiet{std::chrono::hours(1), std::chrono::hours(1)};
    auto store = dizeraz::stats::FileStatsStorage::open_with_max_entries(
        std::filesystem::path(dir) / "dizeraz_stats.json", dizeraz::stats::kDefaultMaxEntries,
        quiet);
    if (!store) {
        state.SkipWithError("the store did not open");
        return;
    }
    // Exactly as many records as the store may hold, each with its own id, so the store is full
    // without going over its cap.
    auto all = records(dizeraz::stats::kDefaultMaxEntries);
    for (auto& s : all) {
        s.games_played = 1;
        (void)(*store)->save_stats(s);
    }
    std::uint64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The count goes up on every pass, so the saved record always differs from the one flushed
        // before. Saving it happens with the clock paused; only the flush is timed.
        all[0].wins = ++round;  // something to write
        (void)(*store)->save_stats(all[0]);
        state.ResumeTiming();
        auto wrote = (*store)->flush_now();
        // Two outcomes fail the run: an error, and a flush that succeeded but reported that
        // nothing was written.
        if (!wrote || !*wrote) state.SkipWithError("the flush wrote nothing");
    }
    state.counters["records"] = static_cast<double>((*store)->len());
    // Lets go of the store before its folder is deleted; the record count had to be read before
    // this.
    store->reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(StatsStoreFlush50k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
