// A real 1.8.9 bot against a running server receives the chunks around its
// spawn nearest first; a client jumping across the world leaves no chunks
// (and no memory) behind once it stops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/running.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryMeans = false;  // the sanitizer keeps freed memory
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kResidentMemoryMeans = false;
#else
constexpr bool kResidentMemoryMeans = true;
#endif
#else
constexpr bool kResidentMemoryMeans = true;
#endif

// This process's resident memory in MiB (the server runs in it).
double resident_mib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// The join sends one tick's worth of the nearest chunks at once, nearest
// first; the stream sends the rest as they come ready, so a chunk may pass a
// nearer one only while that one is still being encoded (at most the
// lookahead window) or goes out right behind it in the same tick (less than
// one tick's worth). Every chunk of the view comes, once.
TEST(ChunkLive, SpawnChunksArriveNearestFirst) {
    constexpr std::int32_t kView = 3;
    server::ChunkServices limits;
    limits.max_chunks_per_tick = 8;
    const std::size_t budget = limits.send_budget();
    const std::size_t overtaken_at_most = limits.lookahead_window() + budget - 1;
    testkit::LiveServer live;
    live.config().world.view_distance = kView;
    live.config().performance.max_chunks_per_tick = limits.max_chunks_per_tick;
    ASSERT_TRUE(live.start());
    const std::size_t square = (2 * kView + 1) * (2 * kView + 1);
    const auto r = live.peer({.script = "chunks-spawn.js",
                              .args = {"Chunky", std::to_string(square)},
                              .clients = {"Chunky"}});
    ASSERT_TRUE(r.ok);
    const auto& j = r.value;
    ASSERT_TRUE(j["spawn"].is_array()) << j;
    ASSERT_EQ(j["chunks"].size(), square) << j;
    const auto cx = static_cast<std::int32_t>(std::floor(j["spawn"][0].get<double>())) >> 4;
    const auto cz = static_cast<std::int32_t>(std::floor(j["spawn"][1].get<double>())) >> 4;
    std::vector<std::int64_t> d2;
    std::set<std::pair<std::int32_t, std::int32_t>> seen;
    for (const auto& c : j["chunks"]) {
        const std::int32_t x = c[0].get<std::int32_t>(), z = c[1].get<std::int32_t>();
        EXPECT_LE(std::abs(x - cx), kView) << c;
        EXPECT_LE(std::abs(z - cz), kView) << c;
        EXPECT_TRUE(seen.emplace(x, z).second) << "sent twice: " << c;
        const std::int64_t dx = x - cx, dz = z - cz;
        d2.push_back(dx * dx + dz * dz);
    }
    ASSERT_EQ(seen.size(), square) << j;
    EXPECT_EQ(d2[0], 0) << j;
    for (std::size_t i = 1; i < budget; ++i) EXPECT_GE(d2[i], d2[i - 1]) << "at " << i << ": " << j;
    const std::int64_t first_farthest = *std::max_element(d2.begin(), d2.begin() + budget);
    EXPECT_LE(first_farthest, *std::min_element(d2.begin() + budget, d2.end())) << j;
    for (std::size_t i = budget; i < square; ++i) {
        const auto nearer_later = static_cast<std::size_t>(
            std::count_if(d2.begin() + i + 1, d2.end(), [&](std::int64_t d) { return d < d2[i]; }));
        EXPECT_LE(nearer_later, overtaken_at_most) << "at " << i << ": " << j;
    }
}

// One client jumping ±2.9e7 blocks every 100 ms makes the server load a new
// view per jump; once it stands still again, every chunk it jumped over is
// unloaded and the memory goes back to within 20 MiB of where it began.
TEST(ChunkLive, AFarJumpingClientLeavesNoChunksOrMemoryBehind) {
    testkit::LiveServer live;
    live.config().world.view_distance = 6;
    // The movement checks would stop the jumps; memory must stay bounded without them.
    live.config().anticheat.enabled = false;
    ASSERT_TRUE(live.start());
    auto jumper = live.run_peer({.script = "far-jump.js",
                                 .args = {"Springer", "6"},
                                 .clients = {"Springer"},
                                 .limit = std::chrono::minutes(3)});
    ASSERT_TRUE(live.wait_for_spawn(jumper, "Springer"));
    ASSERT_TRUE(jumper.wait_mark("standing", 20s));
    const auto world = live.running_server().world();
    ASSERT_TRUE(world);
    const std::size_t view = 13 * 13;
    ASSERT_TRUE(testkit::wait_until("the spawn's view to be loaded", 20s,
                                    [&] { return world->loaded_chunk_count() >= view; }));
    const std::size_t chunks_before = world->loaded_chunk_count();
    const double mib_before = resident_mib();

    ASSERT_TRUE(jumper.tell("jump"));
    ASSERT_TRUE(jumper.wait_mark("stopped", 40s));
    const std::size_t chunks_at_stop = world->loaded_chunk_count();
    const double mib_at_stop = resident_mib();
    EXPECT_GT(chunks_at_stop, chunks_before + 200)
        << "the jumps loaded too little to show anything";

    // Idle chunks go after 30 s untouched, so within a minute; the spawn's view stays.
    double mib_last = 0;
    std::size_t chunks_last = 0;
    EXPECT_TRUE(testkit::wait_until(
        "the jumped-over chunks to be unloaded and memory to be back near its start", 60s,
        [&] {
            chunks_last = world->loaded_chunk_count();
            mib_last = resident_mib();
            return chunks_last <= chunks_before + 16 &&
                   (!kResidentMemoryMeans || mib_last <= mib_before + 20.0);
        }))
        << "chunks " << chunks_before << " -> " << chunks_at_stop << " -> " << chunks_last
        << ", MiB " << mib_before << " -> " << mib_at_stop << " -> " << mib_last;
    ASSERT_TRUE(jumper.tell("done"));
    const auto r = jumper.finish();
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.value["kicked"].is_null()) << r.value;
    EXPECT_GT(r.value["jumps"].get<int>(), 30) << r.value;
    std::printf(
        "far jump: %d jumps, %d chunks received; chunks %zu -> %zu -> %zu; MiB %.1f -> %.1f -> "
        "%.1f\n",
        r.value["jumps"].get<int>(), r.value["chunks"].get<int>(), chunks_before, chunks_at_stop,
        chunks_last, mib_before, mib_at_stop, mib_last);
}

}  // namespace
