// World transfer on a synthetic server: same and different dimensions,
// forced respawns per protocol, chunk unloads, effects, the event.
#include "orvane/server/sim/transfer.hpp"

#include <chrono>
#include <thread>

#include "orvane/types/generated/protocol_versions.hpp"
#include "sim_fixture.hpp"

namespace orvane::server::simtest {

using namespace types::versions;
namespace {

// Adds destination worlds and hooks that note what a transfer asked of its surroundings. Packets
// are checked through the player's queue, and the rest through these fields and the call log.
struct TransferTest : SimFixture {
    std::vector<types::ChunkPos> prepared_centres;  // guarded by log_mutex
    // Empty until the tracking hook runs. Comparing it with true or false therefore also fails
    // when the hook was never called.
    std::optional<bool> destroys_sent;
    std::vector<std::string> world_changes;

    void customise(SimHooks& h) override {
        // Splits the view in the smallest useful way: the centre chunk is immediate and its
        // neighbour at x + 1 is deferred. For centre (1, 2) that gives (1, 2) at once and (2, 2)
        // for the stream, which is logged as "queue arena 1".
        h.prepare_immediate_chunks = [this](const std::shared_ptr<world::World>&, std::int32_t cx,
                                            std::int32_t cz, std::uint8_t, std::int32_t,
                                            std::int32_t) {
            std::lock_guard g(log_mutex);
            prepared_centres.push_back({cx, cz});
            ImmediateChunks out;
            out.immediate.emplace_back(types::ChunkPos{cx, cz}, ChunkWireFrames{});
            out.deferred.push_back({cx + 1, cz});
            return out;
        };
        h.clear_viewer_tracking = [this](const PlayerPtr&, const std::string&, bool destroys) {
            destroys_sent = destroys;
        };
        h.queue_chunk_stream = [this](const PlayerPtr&, const std::string& w,
                                      const std::shared_ptr<world::World>&,
                                      const std::vector<types::ChunkPos>& ps) {
            record("queue " + w + " " + std::to_string(ps.size()));
        };
        h.sync_player_visibility_for_target = [this](const PlayerPtr&) { record("visibility"); };
        h.sync_viewer_tracking = [this](const PlayerPtr&) { record("viewer_tracking"); };
    }
    // The base SetUp comes first because it creates ctx and registers the default world. The two
    // worlds added here join the same server afterwards and are found by name when a transfer
    // runs.
    void SetUp() override {
        SimFixture::SetUp();
        add_world("arena");
        add_world("nether", types::Dimension::Nether);
        server.event_bus->register_listener<plugin::PlayerWorldChangeEvent>(
            "test", plugin::EventPriority::Normal, [this](plugin::PlayerWorldChangeEvent& e) {
                world_changes.push_back(e.from_world + ">" + e.to_world);
            });
    }
    // Fills the chunk set inside the player's state, which decides what a transfer unloads. It
    // leaves alone the separate map player->loaded_chunks, which holds a time stamp per chunk.
    void give_chunks(ConnectedPlayer& p, std::vector<types::ChunkPos> chunks) {
        auto l = p.state.lock();
        for (const auto& c : chunks) l->loaded_chunks.insert(c);
    }
    // An unload shows up as a full column whose section mask is 0. Chunks sent through the batch
    // hook queue no packet, so they cannot be mistaken for one here.
    static std::vector<types::ChunkPos> unloads(const std::vector<PlayClientbound>& ps) {
        std::vector<types::ChunkPos> out;
        for (const auto& c : TestPlayer::only<cb::ChunkData>(ps)) {
            if (c.full_chunk && c.primary_bit_mask == 0) out.push_back({c.chunk_x, c.chunk_z});
        }
        return out;
    }
    // Lies in chunk (1, 2), since 16.5 / 16 and 32.5 / 16 round down to 1 and 2. Several tests
    // rely on that chunk being the immediate one.
    const types::Location dest{16.5, 70, 32.5, 90, 0, false};
};

TEST_F(TransferTest, SameDimensionUnloadsOldChunksAndDestroysTracked) {
    auto& p = add_player("Alice");
    auto& stay = add_player("Stay");
    give_chunks(*p.player, {{0, 0}, {5, 5}});
    ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena", dest, false));
    const auto got = p.drain();
    EXPECT_TRUE(TestPlayer::only<cb::Respawn>(got).empty());
    // Neither (0, 0) nor (5, 5) is the destination chunk (1, 2), so both old chunks have to go.
    EXPECT_EQ(unloads(got).size(), 2U);
    EXPECT_EQ(destroys_sent, true);
    EXPECT_EQ(TestPlayer::only<cb::ServerDifficulty>(got).size(), 1U);
    EXPECT_EQ(TestPlayer::only<cb::SpawnPosition>(got).size(), 1U);
    EXPECT_EQ(TestPlayer::only<cb::TimeUpdate>(got).size(), 1U);
    const auto pos = TestPlayer::only<cb::PlayerPosLook>(got);
    ASSERT_EQ(pos.size(), 1U);
    EXPECT_DOUBLE_EQ(pos[0].x, 16.5);
    EXPECT_EQ(p.player->current_world(), "arena");
    EXPECT_EQ(players_in_world(server, "arena").size(), 1U);
    // Stay is the one left behind. Without a second player, this could not tell moving one player
    // from emptying the old world's index.
    EXPECT_EQ(players_in_world(server, "world").size(), 1U);
    EXPECT_EQ(world_changes, std::vector<std::string>{"world>arena"});
    EXPECT_EQ(p.player->pending_teleports.load(), 1);  // the PlayerPosLook still unanswered
    EXPECT_EQ(count_calls("queue arena 1"), 1U);
    EXPECT_EQ(count_calls("visibility"), 1U);
    // The old entries must be gone and only the batch chunk present. The deferred (2, 2) was
    // merely handed to the recording hook, so it does not count as loaded.
    auto l = p.player->state.read();
    EXPECT_EQ(l->loaded_chunks.size(), 1U);  // the immediate batch
    EXPECT_TRUE(l->loaded_chunks.contains(types::ChunkPos{1, 2}));
    (void)stay;
}

TEST_F(TransferTest, ChunksSentByATransferCarryTheServerClock) {
    auto& p = add_player("Alice");
    // A stamp of 0 would be the missing clock: wait until the clock has left 0.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (server.engine_ms() == 0 && Clock::now() < deadline) std::this_thread::yield();
    // Reading the clock on both sides of the transfer gives bounds for the stamp without fixing an
    // exact time, so a slow machine cannot break the check.
    const std::uint64_t before = server.engine_ms();
    ASSERT_GT(before, 0U) << "the server clock never moved";
    ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena", dest, false));
    const std::uint64_t after = server.engine_ms();
    auto g = p.player->loaded_chunks.read();
    ASSERT_EQ(g->size(), 1U);  // the immediate batch
    for (const auto& [pos, stamp] : *g) {
        EXPECT_GE(stamp, before) << pos.x << "," << pos.z;
        EXPECT_LE(stamp, after) << pos.x << "," << pos.z;
    }
}

TEST_F(TransferTest, OverworldToNetherRespawnsWithoutUnloads) {
    auto& p = add_player("Alice");
    // Chunk (1, 2) is also the destination chunk, so a chunk held before and sent again is covered
    // as well. The respawn into another dimension makes the client drop its old world, which is
    // why neither unloads nor entity destroys may follow.
    give_chunks(*p.player, {{0, 0}, {1, 2}});
    {
        auto g = p.player->potion_effects.lock();
        (*g)[1] = {-1, 500};
        (*g)[5] = {2, 0};  // expired at the current tick
    }
    server.current_tick_value = 0;
    ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "nether", dest, false));
    const auto got = p.drain();
    const auto respawn = TestPlayer::only<cb::Respawn>(got);
    ASSERT_EQ(respawn.size(), 1U);
    EXPECT_EQ(respawn[0].dimension, types::Dimension::Nether);
    EXPECT_TRUE(TestPlayer::only<cb::ChangeGameState>(got).empty());
    EXPECT_TRUE(unloads(got).empty());
    EXPECT_EQ(destroys_sent, false);
    const auto effects = TestPlayer::only<cb::EntityEffect>(got);
    ASSERT_EQ(effects.size(), 1U);
    EXPECT_EQ(effects[0].effect_id, 1);
    // The stored amplifier of -1 goes out as 0, while the second effect is left out because its
    // end tick 0 is not after the current tick.
    EXPECT_EQ(effects[0].amplifier, 0);
    // The map holds an end tick and the packet a remaining time: 500 - 0 = 500.
    EXPECT_EQ(effects[0].duration, 500);
    EXPECT_EQ(TestPlayer::only<cb::WindowItems>(got).back().items.size(), 45U);
    EXPECT_EQ(TestPlayer::only<cb::UpdateHealth>(got).size(), 1U);
    EXPECT_EQ(TestPlayer::only<cb::PlayerAbilities>(got).size(), 1U);
    EXPECT_EQ(world_changes, std::vector<std::string>{"world>nether"});
}

// Both worlds are overworlds, so the respawn comes from the last argument alone. In a wipe case
// the client is expected to lose chunks and entities by itself; otherwise the server still has to
// unload and destroy them.
TEST_F(TransferTest, ForcedRespawnByProtocol) {
    struct Case {
        std::int32_t protocol;
        bool wipe;
        bool change_game_state;
    };
    const Case cases[] = {
        {47, false, false}, {735, true, false}, {764, true, false}, {765, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        auto& p = add_player("P" + std::to_string(c.protocol), "world", c.protocol);
        give_chunks(*p.player, {{9, 9}});
        // The same fixture serves all the cases, so a value left by the previous one could satisfy
        // the check below.
        destroys_sent.reset();
        ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena", dest, true));
        const auto got = p.drain();
        EXPECT_EQ(TestPlayer::only<cb::Respawn>(got).size(), 1U);
        EXPECT_EQ(TestPlayer::only<cb::ChangeGameState>(got).size(), c.change_game_state ? 1U : 0U);
        EXPECT_EQ(unloads(got).size(), c.wipe ? 0U : 1U);
        EXPECT_EQ(destroys_sent, !c.wipe);
    }
}

// The old chunk (1, 2) is sent again by the transfer, while (7, 7) is not. Protocol 47 gets an
// unload for both; protocol 477 gets one for (7, 7) only, so the resent chunk simply replaces the
// old one.
TEST_F(TransferTest, OldChunkInImmediateBatch) {
    for (std::int32_t protocol : {47, 477}) {
        SCOPED_TRACE(protocol);
        auto& p = add_player("Q" + std::to_string(protocol), "world", protocol);
        give_chunks(*p.player, {{1, 2}, {7, 7}});
        ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena", dest, false));
        EXPECT_EQ(unloads(p.drain()).size(), protocol < v1_14 ? 2U : 1U);
    }
}

TEST_F(TransferTest, HugeCoordinateSaturatesTheDestinationChunk) {
    auto& p = add_player("Alice");
    ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena",
                                               {1e12, 70, -1e12, 0, 0, false}, false));
    ASSERT_FALSE(prepared_centres.empty());
    // 1e12 does not fit 32 bits, so the block coordinate stops at 2147483647, and divided by 16
    // and rounded down that is 134217727. On the negative side, -2147483648 / 16 gives -134217728
    // exactly.
    EXPECT_EQ(prepared_centres[0].x, 134217727);
    EXPECT_EQ(prepared_centres[0].z, -134217728);
    EXPECT_EQ(saturating_floor_i32(std::numeric_limits<double>::quiet_NaN()), 0);
    // Rounds towards negative infinity, where a plain cast would give 0 and put the position in
    // the wrong block.
    EXPECT_EQ(saturating_floor_i32(-0.5), -1);
}

// Source and destination share one index here, so leaving and entering must neither lose the
// player nor list it twice. The old chunk is still unloaded and the event still fires.
TEST_F(TransferTest, IntoTheCurrentWorldKeepsTheIndex) {
    auto& p = add_player("Alice");
    give_chunks(*p.player, {{4, 4}});
    ASSERT_TRUE(transfer_player_world_internal(*ctx, p.player->uuid(), "world", dest, false));
    EXPECT_EQ(unloads(p.drain()).size(), 1U);
    EXPECT_EQ(players_in_world(server, "world").size(), 1U);
    EXPECT_EQ(world_changes, std::vector<std::string>{"world>world"});
}

TEST_F(TransferTest, RefusedTransfers) {
    auto& p = add_player("Alice");
    EXPECT_FALSE(transfer_player_world_internal(*ctx, p.player->uuid(), "missing", dest, false));
    EXPECT_FALSE(transfer_player_world_internal(*ctx, common::Uuid{}, "arena", dest, false));
    // Closing before the re-check: the early teardown stays, nothing else moves.
    *p.player->cursor_item.lock() = types::ItemStack{1, 3, 0, std::nullopt};
    p.player->closed = true;
    EXPECT_FALSE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena", dest, false));
    EXPECT_FALSE(p.player->cursor_item.lock()->has_value());
    EXPECT_EQ(p.player->current_world(), "world");
    EXPECT_TRUE(world_changes.empty());
}

TEST_F(TransferTest, FullQueueDuringUnloadKicks) {
    auto& p = add_player("Alice");
    std::vector<types::ChunkPos> many;
    for (int x = 0; x < 100; ++x) {
        // The offset of 50 keeps all 10000 chunks, from (50, 50) to (149, 149), clear of the
        // destination chunk. Nothing drains the queue meanwhile, so the unloads alone overfill it.
        for (int z = 0; z < 100; ++z) many.push_back({x + 50, z + 50});
    }
    give_chunks(*p.player, many);
    EXPECT_FALSE(transfer_player_world_internal(*ctx, p.player->uuid(), "arena", dest, false));
    EXPECT_TRUE(p.player->take_kick_reason().has_value());
    // The world had already changed when the queue overflowed. A false result therefore does not
    // mean the player stayed where it was; what is missing is the teleport and the event, as the
    // next two checks show.
    EXPECT_EQ(p.player->current_world(), "arena");
    EXPECT_EQ(p.player->pending_teleports.load(), 0);
    EXPECT_TRUE(world_changes.empty());
}

}  // namespace
}  // namespace orvane::server::simtest
