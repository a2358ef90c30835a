// Speed of the common kit's hot paths: filtered-out logging, number text,
// UUID parsing and sharded map reads, also from threads sharing one map.
#include <benchmark/benchmark.h>

#include "orvane/common/log.hpp"
#include "orvane/common/number_format.hpp"
#include "orvane/common/sharded_map.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/common/uuid.hpp"

using namespace orvane::common;

static void BM_LogFilteredOut(benchmark::State& state) {
    log::set_filter(log::Filter::of_level(log::Level::info));
    const Uuid id = Uuid::name_based_md5("OfflinePlayer:Steve");
    for (auto _ : state) {
        log::debug("Move checked", {{"player", "Steve"}, {"uuid", id}, {"vl", 1.5}});
    }
}
BENCHMARK(BM_LogFilteredOut);

static void BM_FormatF64(benchmark::State& state) {
    double v = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_f64(v));
        v += 1.37e-3;
    }
}
BENCHMARK(BM_FormatF64);

static void BM_UuidParse(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Uuid::parse(" 123e4567-e89b-12d3-a456-426614174000 "));
    }
}
BENCHMARK(BM_UuidParse);

static void BM_TrimWhiteSpace(benchmark::State& state) {
    const std::string text = "\xE3\x80\x80  some player text  \xC2\xA0";
    for (auto _ : state) benchmark::DoNotOptimize(trim_white_space(text));
}
BENCHMARK(BM_TrimWhiteSpace);

static void BM_ShardedMapGet(benchmark::State& state) {
    ShardedMap<Uuid, int> map;
    std::vector<Uuid> ids;
    for (int i = 0; i < 1000; ++i) {
        ids.push_back(Uuid::name_based_md5(std::to_string(i)));
        map.insert(ids.back(), i);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.get(ids[i++ % ids.size()]));
    }
}
BENCHMARK(BM_ShardedMapGet)->Threads(1)->Threads(4);

// Lookups of absent keys in one map shared by every thread, as the per-packet
// "does this player ride?" question reads a map that is nearly always empty.
static void BM_ShardedMapSharedMiss(benchmark::State& state) {
    static ShardedMap<Uuid, Uuid> links;
    static const std::vector<Uuid> ids = [] {
        std::vector<Uuid> out;
        for (int i = 0; i < 1000; ++i) out.push_back(Uuid::name_based_md5(std::to_string(i)));
        return out;
    }();
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    for (auto _ : state) benchmark::DoNotOptimize(links.contains(ids[i++ % ids.size()]));
}
BENCHMARK(BM_ShardedMapSharedMiss)->Threads(1)->Threads(4);
