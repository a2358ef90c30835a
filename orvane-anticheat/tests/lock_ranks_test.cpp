// The engine's locks under the order checker: a plug-in's lock and the
// server's locks up to a player's state may be held over any entry, the engine
// reads the server's and the world's block views holding a player's check
// state (and a world's recent places), and the server may not call in holding
// a lock of its own that ranks after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "orvane/anticheat/lock_ranks.hpp"
#include "orvane/common/lock_order.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat::testing {
namespace {

namespace lock_order = common::lock_order;
using common::LockRank;
using common::RankedMutex;

constexpr LockRank kPluginLock{400, "dizeraz arena"};
constexpr LockRank kServerLoadedChunks{1070, "loaded_chunks"};
constexpr LockRank kWorldChunk{3030, "chunk"};
constexpr LockRank kServerWorld{1050, "world"};
constexpr LockRank kServerState{1060, "state"};

// A block view as the server gives it: each read takes the server's
// loaded-chunks lock and a world chunk's lock, and notes what the engine holds.
class RankedView final : public world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view w, const types::BlockPos& p) const override {
        note();
        return world.get_block(w, p);
    }
    bool is_chunk_loaded(std::string_view w, const types::BlockPos& p) const override {
        note();
        return world.is_chunk_loaded(w, p);
    }
    void sample_box(std::string_view w, std::int32_t x, std::int32_t y, std::int32_t z,
                    std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out,
                    std::size_t len) const override {
        note();
        world.sample_box(w, x, y, z, sx, sy, sz, out, len);
    }

    VoxelWorld world;
    mutable int reads = 0;
    mutable int reads_under_player = 0;
    mutable int reads_under_recent = 0;

private:
    void note() const {
        std::lock_guard server(loaded_chunks_);
        std::lock_guard chunk(chunk_);
        ++reads;
        if (lock_order::holds(ranks::player_state)) ++reads_under_player;
        if (lock_order::holds(ranks::recent_places)) ++reads_under_recent;
    }
    mutable RankedMutex loaded_chunks_{kServerLoadedChunks};
    mutable RankedMutex chunk_{kWorldChunk};
};

class AnticheatLockRanks : public EngineTest {};

TEST_F(AnticheatLockRanks, PluginAndServerLocksAreHeldOverEveryEntryAndTheViewsReadUnderIt) {
    lock_order::enable_checks();
    RankedView view;
    view.world.fill(90, 63, -30, 110, 63, -10, state_of(1));
    view.world.set(102, 64, -20, state_of(26));  // a bed: its check reads recent places
    tick(200);
    RankedMutex plugin(kPluginLock), player_world(kServerWorld), player_state(kServerState);
    std::lock_guard held(plugin);
    std::lock_guard world_held(player_world);
    std::lock_guard state_held(player_state);
    const std::string world = "dz_lobby";
    engine->record_recent_block_places(world, std::vector<types::BlockPos>{{101, 64, -20}});
    // Blocks another player broke: a move the prediction doubts is tried
    // again with them, the recent places still read-locked.
    engine->record_recent_block_breaks(world,
                                       std::vector<BlockBreak>{{{100, 63, -19}, state_of(1)}});
    const PlayerRef ref = engine->player_ref(steve);
    types::Location at = start;
    for (int i = 0; i < 10; ++i) {
        at.x += i < 6 ? 0.1 : 0.9;
        advance(50);
        if (i % 2 == 0)
            (void)engine->check_movement_detailed(steve, world, at, view, clock->load(), ticks_,
                                                  true);
        else
            (void)engine->check_movement_with_ref(ref, steve, world, at, view, clock->load(),
                                                  ticks_, true);
        tick();
    }
    EXPECT_GT(engine->movement_counts().full_check, 0U);
    EXPECT_TRUE(engine->last_location(steve));
    (void)engine->check_held_slot(steve, 9);
    for (const types::BlockPos pos : {types::BlockPos{101, 63, -20}, types::BlockPos{102, 64, -20}})
        (void)engine->check_dig_with_tool(steve, world, pos, view, 0, 1, std::nullopt, 0,
                                          clock->load(), ticks_);
    (void)engine->check_block_place_with_cursor_no_record(
        steve, world, {100, 64, -21}, 1, false, PlaceCursor{0.5F, 1.0F, 0.5F}, view, clock->load());
    (void)engine->on_transaction_response(steve, -1, clock->load());
    auto c = engine->config();
    engine->update_config(c);
    tick(400);
    EXPECT_GT(view.reads, 0);
    EXPECT_EQ(view.reads, view.reads_under_player);
    EXPECT_GT(view.reads_under_recent, 0);
    EXPECT_EQ(lock_order::held_count(), 3U);
}

TEST(AnticheatLockRanksDeath, TheServerHoldingItsLoadedChunksMayNotCallIn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            lock_order::enable_checks();
            auto engine = std::make_shared<CheckEngine>(types::config::AnticheatConfig{}, 1);
            engine->on_player_join(player_id(2), "Alex", "dz_lobby", {0.5, 64.0, 0.5, 0, 0, true},
                                   0);
            RankedMutex chunks(kServerLoadedChunks);
            std::lock_guard held(chunks);
            (void)engine->check_held_slot(player_id(2), 3);
        },
        "lock order violation taking anticheat_settings_compiled \\(rank 1062\\) while holding "
        "loaded_chunks \\(rank 1070\\)");
}

}  // namespace
}  // namespace orvane::anticheat::testing