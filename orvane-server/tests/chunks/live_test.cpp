// A real 1.8.9 bot against a running server receives the chunks around its
// spawn nearest first; a client jumping across the world leaves no chunks
// (and no memory) behind once it stops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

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

TEST(ChunkLive, SpawnChunksArriveNearestFirst) {
    testkit::LiveServer live;
    live.config().world.view_distance = 3;
    ASSERT_TRUE(live.start());
    const auto r =
        live.peer({.script = "chunks-spawn.js", .args = {"Chunky", "25"}, .clients = {"Chunky"}});
    ASSERT_TRUE(r.ok);
    const auto& j = r.value;
    ASSERT_TRUE(j["spawn"].is_array()) << j;
    ASSERT_GE(j["chunks"].size(), 25u) << j;
    const auto cx = static_cast<std::int32_t>(std::floor(j["spawn"][0].get<double>())) >> 4;
    const auto cz = static_cast<std::int32_t>(std::floor(j["spawn"][1].get<double>())) >> 4;
    std::int64_t last = -1;
    for (std::size_t i = 0; i < 25; ++i) {
        const auto& c = j["chunks"][i];
        const std::int64_t dx = c[0].get<std::int32_t>() - cx, dz = c[1].get<std::int32_t>() - cz;
        const std::int64_t d2 = dx * dx + dz * dz;
        EXPECT_GE(d2, last) << j;
        last = d2;
    }
    EXPECT_EQ(j["chunks"][0][0].get<std::int32_t>(), cx);
    EXPECT_EQ(j["chunks"][0][1].get<std::int32_t>(), cz);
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
