// Idle-chunk sweeps: the 30 s threshold, keep areas around players and the
// spawn during logins, stream positions, the 128 limit, one sweep at a time and
// the next sweep at once while idle chunks are left over.
#include "orvane/server/chunks/idle.hpp"
#include "chunk_fixture.hpp"

namespace orvane::server::testing {
namespace {

using types::ChunkPos;

struct IdleChunks : ChunkTestBase {
    // Loads the chunks and sets their last access.
    static void load(world::World& w, const std::vector<ChunkPos>& ps, std::uint64_t access_ms) {
        for (const auto& p : ps) {
            auto c = w.get_or_load_chunk(p.x, p.z);
            ASSERT_TRUE(c.has_value());
            (*c)->chunk.last_access_ms.store(access_ms);
        }
    }
    static std::vector<ChunkPos> square(std::int32_t cx, std::int32_t cz, std::int32_t r) {
        std::vector<ChunkPos> out;
        for (std::int32_t x = cx - r; x <= cx + r; ++x)
            for (std::int32_t z = cz - r; z <= cz + r; ++z) out.push_back({x, z});
        return out;
    }
    std::size_t planned(const std::string& world, std::uint64_t cutoff) {
        for (const auto& e : collect_idle_chunk_unload_plan(services, cutoff))
            if (e.world_name == world) return e.positions.size();
        return 0;
    }
};

TEST_F(IdleChunks, TheCutoffIsInclusive) {
    EXPECT_EQ(idle_chunk_cutoff(100), 0u);
    EXPECT_EQ(idle_chunk_cutoff(40000), 10000u);
    auto w = add_world(flat_world("w"));
    load(*w, {{0, 0}}, 10000);
    load(*w, {{1, 0}}, 10001);
    auto plan = collect_idle_chunk_unload_plan(services, 10000);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].positions, std::vector<ChunkPos>{(ChunkPos{0, 0})});
    EXPECT_EQ(plan[0].cutoff, 10000u);
}

TEST_F(IdleChunks, PlayersKeepTheirViewPlusTwo) {
    struct Case {
        std::uint8_t view;
        std::int32_t keep;
    };
    for (const Case c : {Case{10, 12}, Case{1, 4}, Case{20, 18}}) {
        auto w = add_world(flat_world("w" + std::to_string(c.view)));
        load(*w, square(0, 0, c.keep + 1), 1);
        online.clear();
        join(make_player("p", 1, w->name(), 8, 8, c.view));
        const std::size_t ring =
            (2 * (c.keep + 1) + 1) * (2 * (c.keep + 1) + 1) - (2 * c.keep + 1) * (2 * c.keep + 1);
        EXPECT_EQ(planned(w->name(), 5000), std::min<std::size_t>(ring, kIdleChunksPerWorld))
            << int(c.view);
    }
}

TEST_F(IdleChunks, TheSpawnStaysDuringALogin) {
    auto w = add_world(flat_world("w"));
    const auto spawn = chunk_of_position(w->spawn_location().x, w->spawn_location().z);
    load(*w, square(spawn.x, spawn.z, 3), 1);
    EXPECT_EQ(planned("w", 5000), 49u);
    bool login = true;
    services.login_in_progress = [&] { return login; };
    EXPECT_EQ(planned("w", 5000), 49u - 25u);
}

TEST_F(IdleChunks, ChunksHeldByAClientOrItsStreamStay) {
    auto w = add_world(flat_world("w"));
    // Far from the player, so no keep area covers them.
    load(*w, {{100, 0}, {101, 0}, {102, 0}, {103, 0}}, 1);
    auto tp = join(make_player("p", 1, "w", 8, 8, 2));
    {
        auto g = tp.player->state.lock();
        g->loaded_chunks.insert(ChunkPos{100, 0});
    }
    auto stream = chunk_stream_of(*tp.player);
    {
        std::lock_guard g(stream->mutex);
        stream->world_name = "w";
        stream->queued.insert(ChunkPos{101, 0});
        stream->in_flight.insert(ChunkPos{102, 0});
    }
    auto plan = collect_idle_chunk_unload_plan(services, 5000);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].positions, std::vector<ChunkPos>{(ChunkPos{103, 0})});
}

TEST_F(IdleChunks, ThreeHundredIdleChunksTakeThreeSweeps) {
    auto w = add_world(flat_world("w"));
    std::vector<ChunkPos> ps;
    for (int i = 0; i < 300; ++i) ps.push_back({i, 50});
    load(*w, ps, 1);
    // Encoded frames of an unloaded chunk leave the cache.
    ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *w, *services.cache, 0, 50, 47, -1));
    load(*w, {{0, 50}}, 1);
    std::vector<std::size_t> counts;
    for (int sweep = 0; sweep < 4; ++sweep) {
        auto plan = collect_idle_chunk_unload_plan(services, 5000);
        counts.push_back(execute_idle_chunk_unload_plan(plan, *services.cache));
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{128, 128, 44, 0}));
    EXPECT_EQ(w->loaded_chunk_count(), 0u);
    EXPECT_TRUE(services.cache->is_empty());
}

// While a sweep leaves idle chunks behind, the tick asks for the next one at once.
TEST_F(IdleChunks, ALeftoverBacklogAsksForTheNextSweep) {
    auto w = add_world(flat_world("w"));
    std::vector<ChunkPos> ps;
    for (int i = 0; i < 300; ++i) ps.push_back({i, 50});
    load(*w, ps, 0);
    std::vector<bool> backlog;
    std::vector<std::size_t> loaded;
    for (int sweep = 0; sweep < 3; ++sweep) {
        schedule_idle_chunk_sweep(services);
        backlog.push_back(services.idle_sweep_backlog->load());
        pool.run_all();
        loaded.push_back(w->loaded_chunk_count());
    }
    EXPECT_EQ(backlog, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(loaded, (std::vector<std::size_t>{172, 44, 0}));
    EXPECT_FALSE(services.idle_sweep_running->load());
}

TEST_F(IdleChunks, AChunkTouchedAfterPlanningStays) {
    auto w = add_world(flat_world("w"));
    load(*w, {{7, 7}}, 0);
    auto plan = collect_idle_chunk_unload_plan(services, 0);
    w->touch_chunk(7, 7);
    EXPECT_EQ(execute_idle_chunk_unload_plan(plan, *services.cache), 0u);
    EXPECT_TRUE(w->is_chunk_loaded(7, 7));
}

TEST_F(IdleChunks, OneSweepAtATime) {
    auto w = add_world(flat_world("w"));
    // Last touched at the clock's origin: idle against any real cutoff.
    load(*w, {{0, 0}}, 0);
    schedule_idle_chunk_sweep(services);
    EXPECT_TRUE(services.idle_sweep_running->load());
    EXPECT_EQ(pool.size(), 1u);
    schedule_idle_chunk_sweep(services);  // still queued: nothing new
    EXPECT_EQ(pool.size(), 1u);
    pool.run_all();
    EXPECT_FALSE(services.idle_sweep_running->load());
    EXPECT_FALSE(w->is_chunk_loaded(0, 0));
}

TEST_F(IdleChunks, ADroppedSweepClearsItsFlag) {
    services.idle_sweep_running->store(false);
    auto w = add_world(flat_world("w"));
    load(*w, {{0, 0}}, world::monotonic_now_ms());
    // An empty plan never submits and leaves the flag clear.
    schedule_idle_chunk_sweep(services);
    EXPECT_FALSE(services.idle_sweep_running->load());
    // A refused job is dropped unrun and its guard clears the flag.
    services.pool.spawn = [](ChunkJobPool::Job) { return false; };
    services.pool.is_closed = [] { return false; };
    load(*w, {{1, 1}}, 0);
    schedule_idle_chunk_sweep(services);
    EXPECT_FALSE(services.idle_sweep_running->load());
}

}  // namespace
}  // namespace orvane::server::testing
