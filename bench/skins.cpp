// The skin store: cache lookups from 8 threads while another thread stores
// textures and takes snapshots, and a flush of 10,000 entries.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvane/skins/storage.hpp"

namespace {

using namespace orvane::skins;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 10000;
// Each texture holds 1,080 characters, so the 10,000 entries carry about 10.8 million characters
// between them.
const SkinTexture kTexture{std::string(400, 'v'), std::string(680, 's')};

// A fresh folder, removed at the end.
struct BenchDir {
    std::filesystem::path path;
    BenchDir() {
        // mkdtemp replaces the X characters in place, so the template must be a writable string,
        // and the path is read from it only after the call.
        std::string t = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
        path = ::mkdtemp(t.data()) != nullptr
                   ? std::filesystem::path(t)
                   : std::filesystem::temp_directory_path() / "orvane-bench-skins";
    }
    ~BenchDir() {
        // The error_code overload reports a failure instead of throwing, since an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const char* name) const { return path / name; }
};

std::string name_of(int i) {
    return "Orvane" + std::to_string(i);
}

void fill(SkinStorage& store) {
    // The time is read once, so all entries share one timestamp and reach any age limit together.
    const std::uint64_t now = unix_now_secs();
    for (int i = 0; i < kEntries; ++i) {
        store.put_cached_with_timestamp(name_of(i), kTexture, now);
        store.set_override(orvane::common::Uuid::from_u64s(1, static_cast<std::uint64_t>(i)),
                           name_of(i));
    }
}

// Members are destroyed in reverse order, so the store is gone before its folder is removed. The
// writer has to be joined before that, because destroying a joinable thread terminates the
// program.
struct Shared {
    BenchDir dir;
    std::unique_ptr<SkinStorage> store;
    std::atomic<bool> stop{false};
    std::thread writer;
    std::mutex mutex;
    std::vector<double> latencies_us;
};
Shared* shared = nullptr;

void BM_SkinLookupDuringWritesAndSnapshots(benchmark::State& state) {
    if (state.thread_index() == 0) {
        // Thread 0 does the setup alone. The other threads first use the pointer inside the timed
        // loop, which the library starts only when every thread has reached it.
        shared = new Shared;
        shared->store = std::make_unique<SkinStorage>(shared->dir / "skins_cache.json");
        shared->store->start_background_flusher();  // changes only signal the writer thread
        fill(*shared->store);
        shared->writer = std::thread([s = shared] {
            for (int i = 0; !s->stop.load(std::memory_order_relaxed); ++i) {
                s->store->put_cached(name_of(i % kEntries), kTexture);
                // A snapshot follows the first write and then every 64th, so lookups compete with
                // both short writes and passes over the whole store.
                if (i % 64 == 0) benchmark::DoNotOptimize(s->store->snapshot());
            }
        });
    }
    std::vector<double> mine;
    // Spreads the threads over the keys: thread 1 starts at entry 7919 and thread 2 at 15838 %
    // 10000 = 5838.
    int i = static_cast<int>(state.thread_index()) * 7919;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The key string is built between the two clock readings, so its cost is part of each
        // latency. Samples go to a thread's own vector, which needs no lock inside the loop.
        auto t = shared->store->get_valid_cached(name_of(i++ % kEntries), 21600);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(t);
        mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->latencies_us.insert(shared->latencies_us.end(), mine.begin(), mine.end());
    }
    if (state.thread_index() == 0) {
        // The writer loops until it sees the flag, so setting it must come before the join.
        shared->stop = true;
        shared->writer.join();
        auto& all = shared->latencies_us;
        std::sort(all.begin(), all.end());
        // With 1,000 samples this picks index 990 of the sorted list. The index stays below the
        // size for any non-empty list.
        if (!all.empty()) state.counters["p99_us"] = all[all.size() * 99 / 100];
        shared->store->stop_and_flush();
        delete shared;
        shared = nullptr;
    }
}
BENCHMARK(BM_SkinLookupDuringWritesAndSnapshots)->Threads(8)->UseRealTime();

void BM_SkinFlushOfTenThousand(benchmark::State& state) {
    BenchDir dir;
    SkinStorage store(dir / "skins_cache.json");
    store.start_background_flusher();
    fill(store);
    // A prober's longest lookup during the flushes bounds how long they hold a map lock.
    std::atomic<bool> stop{false};
    std::atomic<double> worst_ms{0};
    std::thread prober([&] {
        for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(store.get_valid_cached(name_of(i % kEntries), 21600));
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            // A separate load and store is enough for a maximum here, because the prober is the
            // only thread that writes it.
            if (ms > worst_ms.load()) worst_ms.store(ms);
        }
    });
    for (auto _ : state) {
        store.put_cached(name_of(0), kTexture);  // dirty again
        benchmark::DoNotOptimize(store.flush_if_dirty());
    }
    stop = true;
    prober.join();
    // The figure also includes building the key and any time the prober was not scheduled, so it
    // is an upper limit, not an exact hold time.
    state.counters["lock_held_worst_ms"] = worst_ms.load();
    store.stop_and_flush();
}
// The fixed count gives the prober the same 20 flushes to observe in every run.
BENCHMARK(BM_SkinFlushOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
