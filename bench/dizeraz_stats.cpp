// Statistics JSON: writing and reading a file-sized array of 100,000 records.
#include <benchmark/benchmark.h>

#include "orvane/dizeraz_api/stats.hpp"

using namespace orvane;
using namespace orvane::dizeraz_api;

namespace {

std::vector<DizerazPlayerStats> records(std::size_t n) {
    std::vector<DizerazPlayerStats> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        DizerazPlayerStats s = DizerazPlayerStats::make(common::Uuid::from_u64s(i, i * 7919),
                                                        "Orvane" + std::to_string(i));
        s.kills = i;
        s.coins = i * 13;
        s.level = static_cast<std::uint32_t>(i % 1200);
        if (i % 3 == 0) s.quick_buy = {{19, "wool"}, {20, "stone_sword"}, {34, "bridge_egg"}};
        out.push_back(std::move(s));
    }
    return out;
}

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

}  // namespace
