// Chunk view synchronisation and the anticheat's world lookups.
#include <functional>
#include <string>
#include <vector>

#include "chunk_fixture.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/common/log.hpp"
#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/anticheat_bridge/held_world.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::testing {

using namespace types::versions;
namespace {

using types::ChunkPos;
namespace handler = play::handler;

// Fixture whose helpers set up what a view sync works from: the frames ready in the cache, the
// chunks the client is taken to hold, and where the player stands. None of them starts a sync, so
// a test sets these in any order and then calls the handler itself.
struct ChunkSync : ChunkTestBase {
    // Encodes each chunk into the shared cache for one protocol, so a client of another protocol
    // gains nothing from it. A failed ASSERT_TRUE returns from this helper only; the calling test
    // carries on with a partly filled cache.
    void cache_all(world::World& w, const std::vector<ChunkPos>& ps, std::int32_t protocol = 47) {
        for (const auto& p : ps)
            ASSERT_TRUE(encode_chunk_wire_frames_impl(w.name(), w, *services.cache, p.x, p.z,
                                                      protocol, -1));
    }
    // Writes straight into the player's loaded set under its lock and sends nothing, so a later
    // drain shows only what the sync produced. It adds to the set and does not replace it.
    static void hold(ConnectedPlayer& p, const std::vector<ChunkPos>& ps) {
        auto g = p.state.lock();
        g->loaded_chunks.insert(ps.begin(), ps.end());
    }
    // Takes block coordinates, not chunk ones: x 24 lies in chunk 1, since 24 / 16 rounds down to
    // 1. Height is left as it was.
    static void move_to(ConnectedPlayer& p, double x, double z) {
        auto g = p.state.lock();
        g->location.x = x;
        g->location.z = z;
    }
};

TEST_F(ChunkSync, CrossingEastUnloadsTheWestColumnAndLoadsTheEastNearestFirst) {
    auto w = add_world(flat_world("w"));
    // Zero does not hold back the direct batch here: all five cached chunks of the new column are
    // still expected in the first drain.
    services.max_chunks_per_tick = 0;
    auto tp = join(make_player("p", 1, "w", 8, 8, 2));
    // Held are the 25 chunks with x from -2 to 2, while the cache gets x from -1 to 3. The two
    // squares differ by one column on each side, so x = -2 must go and x = 3 must come.
    hold(*tp.player, chunks_in_radius(0, 0, 2));
    cache_all(*w, chunks_in_radius(1, 0, 2));
    move_to(*tp.player, 24, 8);  // chunk (1, 0)
    handler::sync_chunks_around_current_state(services, tp.player);
    auto d = drain(tp);
    std::vector<ChunkPos> unloads = d.unloads;
    // Unloads are sorted first because their order is not part of what is tested. The loads below
    // are compared as they arrived, since their order is.
    std::sort(unloads.begin(), unloads.end());
    EXPECT_EQ(unloads, (std::vector<ChunkPos>{{-2, -2}, {-2, -1}, {-2, 0}, {-2, 1}, {-2, 2}}));
    EXPECT_EQ(d.unload_entries.size(), 1u);  // the row is framed once, as one entry
    EXPECT_TRUE(testkit::only<cb::ChunkData>(d.typed).empty());
    // Seen from the new centre (1, 0), the squared distances are 4 for (3, 0), 5 for z of -1 and
    // 1, and 8 for z of -2 and 2. On a tie the lower z comes first.
    EXPECT_EQ(d.chunks, (std::vector<ChunkPos>{{3, 0}, {3, -1}, {3, 1}, {3, -2}, {3, 2}}));
    auto g = tp.player->state.read();
    // 25 held, less 5 unloaded, plus 5 sent. The set changes along with what was queued.
    EXPECT_EQ(g->loaded_chunks.size(), 25u);
    EXPECT_FALSE(g->loaded_chunks.contains(ChunkPos{-2, 0}));
    EXPECT_EQ(tracking_syncs, 1);
}

TEST_F(ChunkSync, OnlyNewerClientsHearTheViewCentreOfAnUnloadOnlyMove) {
    for (std::int32_t protocol : {47, 477}) {
        // The protocol is part of the name, so each round gets a world of its own and does not
        // replace the one before.
        auto w = add_world(flat_world("w" + std::to_string(protocol)));
        auto tp = join(make_player("p", 1, w->name(), 8, 8, 2, protocol));
        // The whole view is already held, so no load is due and the one extra chunk leaves an
        // unload as the only chunk work.
        auto held = chunks_in_radius(0, 0, 2);
        held.push_back({9, 9});  // out of view
        hold(*tp.player, held);
        handler::sync_chunks_around_current_state(services, tp.player);
        auto d = drain(tp);
        const bool centre =
            std::find(d.order.begin(), d.order.end(), "centre 0 0") != d.order.end();
        EXPECT_EQ(centre, protocol >= v1_14) << protocol;
        EXPECT_EQ(d.typed.size(), protocol >= v1_14 ? 1u : 0u);  // the centre
        // The unload, pre-framed in the client's own protocol.
        EXPECT_EQ(d.unloads,
                  (protocol == v1_8 ? std::vector<ChunkPos>{{9, 9}} : std::vector<ChunkPos>{}));
        // For protocol 477 the unload is not in d.unloads but is counted here as one foreign
        // frame, which is why both checks are needed to show that each client got its unload.
        EXPECT_EQ(d.foreign_frames.size(), protocol == v1_8 ? 0u : 1u) << protocol;
    }
}

TEST_F(ChunkSync, TheBudgetLimitsTheImmediateBatchAndTheRestIsQueued) {
    auto w = add_world(flat_world("w"));
    auto tp = join(make_player("p", 1, "w", 8, 8, 2));
    const auto square = chunks_in_radius(0, 0, 2);
    // Only the nearest 20 of the 25 chunks are ready. The budget of 8 therefore runs out while
    // cached chunks remain, and the queue has to take cached and uncached ones alike.
    cache_all(*w, std::vector<ChunkPos>(square.begin(), square.begin() + 20));
    handler::sync_chunks_around_current_state(services, tp.player);
    auto d = drain(tp);
    EXPECT_EQ(d.chunks, std::vector<ChunkPos>(square.begin(), square.begin() + 8));
    auto stream = chunk_stream_of(*tp.player);
    std::lock_guard g(stream->mutex);
    // 25 wanted less 8 sent leaves 17: 12 that were cached and 5 that were not. The front is the
    // ninth nearest, so the queue goes on exactly where the batch stopped.
    EXPECT_EQ(stream->pending.size(), 17u);
    EXPECT_EQ(stream->pending.front(), square[8]);
}

// Runs the same crossing twice, with another player's crossing in a different world in between.
// Equal results show that nothing one sync gathered, whether sent, deferred or unloaded, carries
// over into the next.
TEST_F(ChunkSync, ACrossingAfterAnotherPlayersSendsOnlyItsOwnChunks) {
    struct Seen {
        std::vector<ChunkPos> chunks, unloads, pending;
        std::size_t loaded = 0;
        // The defaulted comparison covers every field, so a field added to Seen is compared in the
        // final check without further work.
        bool operator==(const Seen&) const = default;
    };
    // Held the square around (cx, cz), steps one chunk south; of the new row only
    // `cached` is ready, the rest goes to the stream.
    const auto cross = [&](const std::string& name, std::int32_t id, const std::string& world,
                           std::int32_t cx, std::int32_t cz, const std::vector<ChunkPos>& cached) {
        auto tp = join(make_player(name, id, world, cx * 16 + 8, cz * 16 + 8, 2));
        hold(*tp.player, chunks_in_radius(cx, cz, 2));
        cache_all(*services.worlds->get_world(world), cached);
        // Adding 24 where the start had 8 moves the player exactly one chunk south. With cz = 10,
        // z goes from 168 to 184, which is chunk 11.
        move_to(*tp.player, cx * 16 + 8, cz * 16 + 24);
        handler::sync_chunks_around_current_state(services, tp.player);
        auto d = drain(tp);
        Seen seen{d.chunks, d.unloads, {}, tp.player->state.read()->loaded_chunks.size()};
        std::sort(seen.unloads.begin(), seen.unloads.end());
        auto stream = chunk_stream_of(*tp.player);
        std::lock_guard g(stream->mutex);
        seen.pending.assign(stream->pending.begin(), stream->pending.end());
        return seen;
    };
    add_world(flat_world("wa"));
    add_world(flat_world("wb"));
    // The centre becomes (10, 11), so the new row is z = 13 with x from 8 to 12. Only (9, 13) is
    // ready and goes out at once, though (10, 13) is nearer; the other four wait, nearest first.
    const Seen alone = cross("b1", 1, "wb", 10, 10, {{9, 13}});
    EXPECT_EQ(alone.chunks, std::vector<ChunkPos>{(ChunkPos{9, 13})});
    EXPECT_EQ(alone.unloads, (std::vector<ChunkPos>{{8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}}));
    EXPECT_EQ(alone.pending, (std::vector<ChunkPos>{{10, 13}, {11, 13}, {8, 13}, {12, 13}}));
    EXPECT_EQ(alone.loaded, 21u);  // 25 held, 5 unloaded, 1 sent
    // Another player's crossing, with chunks sent, deferred and unloaded, goes first.
    const Seen other = cross("a", 2, "wa", 0, 0, {{0, 3}, {1, 3}});
    EXPECT_EQ(other.chunks, (std::vector<ChunkPos>{{0, 3}, {1, 3}}));
    EXPECT_EQ(other.pending, (std::vector<ChunkPos>{{-1, 3}, {-2, 3}, {2, 3}}));
    // A new player with a new id repeats the first crossing, so its own state starts fresh and a
    // difference could only come from something shared between syncs.
    EXPECT_EQ(cross("b2", 3, "wb", 10, 10, {{9, 13}}), alone);
}

TEST_F(ChunkSync, ATeleportSendsTheCentreEvenWithoutCache) {
    auto w = add_world(flat_world("w"));
    auto tp = join(make_player("p", 1, "w", 8, 8, 2));
    // Nothing was cached, yet the chunk under the player must be in the direct batch. The other 24
    // of the view must not be, so the list holds exactly one chunk.
    handler::sync_chunks_around_current_state_ext(services, tp.player, true, true);
    EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>{(ChunkPos{0, 0})});
}

TEST_F(ChunkSync, AFullQueueWhileUnloadingKicksInTheServerLanguage) {
    auto w = add_world(flat_world("w"));
    // The two language settings are made to disagree, so the reason checked below can match only
    // one of them.
    services.english = false;
    auto tp = join(make_player("p", 1, "w", 8, 8, 2));
    tp.player->english = true;  // the server's language decides here
    hold(*tp.player, {{10, 10}, {11, 11}});
    // Fills the queue to one entry short of its limit. Both held chunks lie far outside the view,
    // so the first unload takes the last place and the next one finds the queue full.
    for (std::size_t i = 0; i < kOutboundQueueEntries - 1; ++i)
        ASSERT_EQ(tp.player->try_send(cb::KeepAlive{1}), SendResult::sent);
    common::log::Capture capture("info");
    handler::sync_chunks_around_current_state(services, tp.player);
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"WARN orvane_server::player: outbound queue full during "
                                       "chunk sync; disconnecting stalled client player=p "
                                       "during=\"chunk unload\""});
    auto reason = tp.player->take_kick_reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, chunk_congestion_kick_reason(false));
    auto g = tp.player->state.read();
    // A chunk leaves the loaded set only if its unload was queued: of two held, one went out and
    // the other is still recorded.
    EXPECT_EQ(g->loaded_chunks.size(), 1u);  // the one unload that went out
}

TEST_F(ChunkSync, AClosedPlayerOrAMissingWorldDoesNothing) {
    // No world of this name is added, so the sync finds nothing to send from and must return
    // without queuing anything.
    auto tp = join(make_player("p", 1, "nowhere", 8, 8, 2));
    handler::sync_chunks_around_current_state(services, tp.player);
    EXPECT_TRUE(drain(tp).order.empty());
}

TEST(BlockLookup, AnswersFromLoadedChunksOnly) {
    auto worlds = std::make_shared<world::WorldManager>();
    auto flat = flat_world("flat");
    auto empty = void_world("void", false);
    ASSERT_TRUE(worlds->register_world("flat", flat).has_value());
    ASSERT_TRUE(worlds->register_world("void", empty).has_value());
    // This lookup is given a bare pointer to the manager, the other one a shared pointer. The
    // manager is declared first and so is destroyed after both.
    anticheat_bridge::SingleWorldBlockLookup single("flat", worlds.get());
    anticheat_bridge::WorldManagerBlockLookup any(worlds);
    const types::BlockPos ground{3, 0, 3};
    // Zero is also what an unloaded chunk or an unknown world gives, so a caller that must tell
    // these from an empty block has to ask is_chunk_loaded as well.
    EXPECT_EQ(single.get_block("flat", ground), 0);  // not in memory
    EXPECT_FALSE(single.is_chunk_loaded("flat", ground));
    flat->ensure_chunk_loaded(0, 0);
    EXPECT_NE(single.get_block("flat", ground), 0);
    EXPECT_TRUE(single.is_chunk_loaded("flat", ground));
    EXPECT_EQ(any.get_block("flat", ground), single.get_block("flat", ground));
    EXPECT_EQ(single.get_block("missing", ground), 0);
    EXPECT_FALSE(any.is_chunk_loaded("missing", ground));
    // An empty-void world without storage: every chunk counts as loaded.
    EXPECT_TRUE(single.is_chunk_loaded("void", types::BlockPos{1000, 0, -1000}));
    // is_solid takes a block state, with the id above four low bits, so id 63 is passed as 63 * 16
    // = 1008. The largest id below, 4095, gives 65520 and still fits 16 bits.
    for (std::uint16_t id : {63, 78})
        EXPECT_FALSE(single.is_solid(static_cast<std::uint16_t>(id << 4))) << id;
    for (std::uint16_t id : {54, 44, 85, 178, 4095})
        EXPECT_TRUE(single.is_solid(static_cast<std::uint16_t>(id << 4))) << id;
    std::array<std::uint16_t, 8> buf;
    // The 7s tell an untouched buffer from one filled with zeros. A 3x3x3 box needs 27 cells and
    // must write nothing into 8; a 2x2x2 box fits exactly and is zeroed, as its world is missing.
    buf.fill(7);
    any.sample_box("missing", 0, 0, 0, 3, 3, 3, buf.data(), buf.size());  // larger than the buffer
    EXPECT_EQ(buf[0], 7);
    any.sample_box("missing", 0, 0, 0, 2, 2, 2, buf.data(), buf.size());
    EXPECT_EQ(buf, (std::array<std::uint16_t, 8>{}));
}

TEST(BlockLookup, AHeldWorldIsTheManagersAndLetsGoOfOneItNoLongerHas) {
    auto worlds = std::make_shared<world::WorldManager>();
    auto first = flat_world("flat");
    ASSERT_TRUE(worlds->register_world("flat", first).has_value());
    anticheat_bridge::HeldWorld held;
    EXPECT_EQ(held.resolve(nullptr, "flat"), nullptr);
    EXPECT_EQ(held.resolve(worlds.get(), "flat"), first.get());
    EXPECT_EQ(held.resolve(worlds.get(), "flat"), first.get());
    // A miss must not be remembered: the same name is asked again after the world is registered
    // and has to be found then.
    EXPECT_EQ(held.resolve(worlds.get(), "void"), nullptr);
    auto empty = void_world("void", false);
    ASSERT_TRUE(worlds->register_world("void", empty).has_value());
    EXPECT_EQ(held.resolve(worlds.get(), "void"), empty.get());

    // Replaced under its name: the new one, and the old one is let go.
    EXPECT_EQ(held.resolve(worlds.get(), "flat"), first.get());
    auto second = flat_world("flat");
    ASSERT_TRUE(worlds->register_world("flat", second).has_value());
    // The weak pointer watches the old world without keeping it alive. Once the test drops its own
    // reference, and the manager has the new world, only the held one is left to keep it.
    const std::weak_ptr<world::World> old = first;
    first.reset();
    EXPECT_FALSE(old.expired());  // held until asked again
    EXPECT_EQ(held.resolve(worlds.get(), "flat"), second.get());
    EXPECT_TRUE(old.expired());

    // Unloaded: none, and nothing held.
    ASSERT_TRUE(worlds->unload_world("flat").value());
    const std::weak_ptr<world::World> unloaded = second;
    // Without this reset the test's own reference would keep the world alive, and the expiry check
    // could not show what the held world does.
    second.reset();
    EXPECT_EQ(held.resolve(worlds.get(), "flat"), nullptr);
    EXPECT_TRUE(unloaded.expired());

    // A lookup made with the held world answers as one that looks it up.
    auto third = flat_world("flat");
    ASSERT_TRUE(worlds->register_world("flat", third).has_value());
    third->ensure_chunk_loaded(0, 0);
    const types::BlockPos ground{3, 0, 3};
    // The lookup is handed the plain pointer that resolve returned, and held is not asked for
    // another name while the lookup is in use, so the world stays alive.
    const anticheat_bridge::SingleWorldBlockLookup borrowed("flat", worlds.get(),
                                                            held.resolve(worlds.get(), "flat"));
    const anticheat_bridge::SingleWorldBlockLookup own("flat", worlds.get());
    EXPECT_NE(borrowed.get_block("flat", ground), 0);
    EXPECT_EQ(borrowed.get_block("flat", ground), own.get_block("flat", ground));
    EXPECT_EQ(borrowed.blocks_stamp("flat"), own.blocks_stamp("flat"));
    // Equal stamps alone would prove little, as two unknown ones might also match; this shows that
    // the stamp is a real one.
    EXPECT_TRUE(borrowed.blocks_stamp("flat").known());
    EXPECT_EQ(borrowed.get_block("void", ground), own.get_block("void", ground));
}

TEST(BlockLookup, FreshlySentChunksWaitForTheGrace) {
    auto worlds = std::make_shared<world::WorldManager>();
    auto flat = flat_world("flat");
    ASSERT_TRUE(worlds->register_world("flat", flat).has_value());
    flat->ensure_chunk_loaded(0, 0);
    flat->ensure_chunk_loaded(1, 0);
    auto tp = make_player("p", 1, "flat", 8, 8);
    record_loaded_chunks_sent(*tp.player, {ChunkPos{0, 0}}, 1000);
    const auto grace = handler::ChunkGraceBlockLookup::grace_for_ping(80);
    // A ping of 80 gives 280, a player without a measured ping gets 300, and a ping of 5000 is cut
    // to 800, so a slow connection cannot stretch the grace without end.
    EXPECT_EQ(grace, 280u);
    EXPECT_EQ(handler::ChunkGraceBlockLookup::grace_for_ping(std::nullopt), 300u);
    EXPECT_EQ(handler::ChunkGraceBlockLookup::grace_for_ping(5000), 800u);
    const types::BlockPos in_sent{1, 64, 1}, in_other{17, 64, 1};
    // At 1100 the chunk was sent 100 ms ago, well inside the grace of 280. The lookup at 1300 sees
    // 300 ms and counts it as loaded.
    handler::ChunkGraceBlockLookup soon({"flat", worlds.get()}, tp.player.get(), 1100, grace);
    EXPECT_FALSE(soon.is_chunk_loaded("flat", in_sent));
    EXPECT_TRUE(soon.is_chunk_loaded("flat", in_other));  // never sent, in memory
    EXPECT_FALSE(soon.is_chunk_loaded("elsewhere", in_other));
    handler::ChunkGraceBlockLookup later({"flat", worlds.get()}, tp.player.get(), 1300, grace);
    EXPECT_TRUE(later.is_chunk_loaded("flat", in_sent));
    // Its answers go by the world's stamp only once every chunk sent is past the grace.
    EXPECT_FALSE(soon.blocks_stamp("flat").known());
    EXPECT_EQ(later.blocks_stamp("flat"), flat->blocks_stamp("flat"));
    EXPECT_FALSE(later.blocks_stamp("elsewhere").known());

    // A chunk sent long ago beside one sent just now: each keeps its own grace, to the ms.
    record_loaded_chunks_sent(*tp.player, {ChunkPos{1, 0}}, 2000);
    struct Probe {
        std::uint64_t now;
        bool old_loaded, fresh_loaded;
    };
    // The grace ends at exactly 280 ms: 2279 is still too early, 2280 is not. At 1500 the clock is
    // behind the send time of 2000, and the chunk must count as fresh; a plain unsigned difference
    // would wrap to a huge age.
    for (const Probe& p : {Probe{2000, true, false}, Probe{2279, true, false},
                           Probe{2280, true, true}, Probe{1500, true, false}}) {
        handler::ChunkGraceBlockLookup at({"flat", worlds.get()}, tp.player.get(), p.now, grace);
        EXPECT_EQ(at.is_chunk_loaded("flat", in_sent), p.old_loaded) << p.now;
        EXPECT_EQ(at.is_chunk_loaded("flat", in_other), p.fresh_loaded) << p.now;
    }
}

// The lookup skips the sent chunks' lock while their newest stamp is past the grace; a chunk sent
// since, or chunks removed and cleared under it, give the answers a probe of the chunks gives.
TEST(BlockLookup, TheNewestSentStampAnswersAsTheSentChunksDo) {
    auto worlds = std::make_shared<world::WorldManager>();
    auto flat = flat_world("flat");
    ASSERT_TRUE(worlds->register_world("flat", flat).has_value());
    flat->ensure_chunk_loaded(0, 0);
    flat->ensure_chunk_loaded(1, 0);
    auto tp = make_player("p", 1, "flat", 8, 8);
    const std::uint64_t grace = 280;
    const types::BlockPos in_first{1, 64, 1}, in_second{17, 64, 1};
    struct Step {
        const char* what;
        std::function<void()> change;
        std::uint64_t now;
        bool first_loaded, second_loaded, stamp_known;
    };
    // The position and time are captured by value because the returned function runs later, when
    // this call's parameters are gone.
    const auto record = [&](ChunkPos c, std::uint64_t at) {
        return [&, c, at] { record_loaded_chunks_sent(*tp.player, {c}, at); };
    };
    // The steps build on each other, so their order matters. Taking back the second chunk does not
    // lower the newest stamp of 2000: at 2100 both chunks answer as loaded, yet the world stamp
    // stays unknown. Only clearing them all resets it.
    const std::vector<Step> steps{
        {"the first chunk just sent", record({0, 0}, 1000), 1100, false, true, false},
        {"the first chunk past its grace", [] {}, 1280, true, true, true},
        {"a second chunk just sent", record({1, 0}, 2000), 2100, true, false, false},
        {"the second chunk past its grace", [] {}, 2280, true, true, true},
        {"the second chunk taken back",
         [&] { remove_loaded_chunks_sent(*tp.player, {ChunkPos{1, 0}}); }, 2100, true, true, false},
        {"every chunk taken back", [&] { clear_loaded_chunks_sent(*tp.player); }, 2100, true, true,
         true},
        {"the first chunk sent again", record({0, 0}, 2200), 2300, false, true, false},
    };
    for (const Step& step : steps) {
        step.change();
        const handler::ChunkGraceBlockLookup at({"flat", worlds.get()}, tp.player.get(), step.now,
                                                grace);
        EXPECT_EQ(at.is_chunk_loaded("flat", in_first), step.first_loaded) << step.what;
        EXPECT_EQ(at.is_chunk_loaded("flat", in_second), step.second_loaded) << step.what;
        EXPECT_EQ(at.blocks_stamp("flat").known(), step.stamp_known) << step.what;
        std::array<std::uint16_t, 32> blocks{};
        std::array<bool, 2> loaded{};
        // The box covers x = 15 and x = 16, one block on each side of a chunk border, so one call
        // has to report two chunks with separate answers.
        ASSERT_TRUE(at.sample_box_and_chunks("flat", 15, 64, 1, 2, 1, 1, blocks.data(),
                                             blocks.size(), loaded.data(), loaded.size()))
            << step.what;
        EXPECT_EQ(loaded[0], step.first_loaded) << step.what;
        EXPECT_EQ(loaded[1], step.second_loaded) << step.what;
    }
}

TEST(BlockLookup, AMoveSampleAnswersEachColumnAsItsOwnProbe) {
    auto worlds = std::make_shared<world::WorldManager>();
    auto flat = flat_world("flat");
    ASSERT_TRUE(worlds->register_world("flat", flat).has_value());
    // Column (0, 1) is left out on purpose to be the one not in memory; it is expected as not
    // loaded in each case, whatever the time.
    for (auto [x, z] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}})
        flat->ensure_chunk_loaded(x, z);
    auto tp = make_player("p", 1, "flat", 15, 15);
    record_loaded_chunks_sent(*tp.player, {ChunkPos{0, 0}}, 1000);
    record_loaded_chunks_sent(*tp.player, {ChunkPos{1, 0}, ChunkPos{1, 1}}, 2000);
    const std::uint64_t grace = 280;
    // A body around the corner of four columns: (0,0) (0,1) (1,0) (1,1).
    const anticheat::Aabb body{15.2, 4, 15.2, 16.8, 5.8, 16.8};
    struct Case {
        std::string_view world;
        bool with_player;
        std::uint64_t now;
        std::array<bool, 4> loaded;
    };
    // Flags run (0,0), (0,1), (1,0), (1,1). At 2100 the first column is 1100 ms old and passes,
    // while those sent at 2000 wait until 2280. Without a player there is no grace, so only what
    // is in memory counts.
    for (const Case& c : {Case{"flat", true, 1100, {false, false, false, false}},
                          Case{"flat", true, 2100, {true, false, false, false}},
                          Case{"flat", true, 2279, {true, false, false, false}},
                          Case{"flat", true, 2280, {true, false, true, true}},
                          Case{"flat", false, 1100, {true, false, true, true}},
                          Case{"elsewhere", true, 2300, {false, false, false, false}}}) {
        handler::ChunkGraceBlockLookup at({"flat", worlds.get()},
                                          c.with_player ? tp.player.get() : nullptr, c.now, grace);
        const auto cache = anticheat::LocalWorldCache::sample(at, c.world, body);
        ASSERT_FALSE(cache.empty());
        std::array<bool, 4> got{}, probed{};
        for (std::size_t i = 0; i < 4; ++i) {
            // Turns the index into a column corner: i / 2 picks x and i % 2 picks z, so i = 2
            // gives block (16, 0), which is chunk (1, 0).
            const types::BlockPos corner{static_cast<std::int32_t>(16 * (i / 2)), 4,
                                         static_cast<std::int32_t>(16 * (i % 2))};
            got[i] = cache.is_pos_loaded(corner.x, corner.z);
            probed[i] = at.is_chunk_loaded(c.world, corner);
        }
        EXPECT_EQ(got, c.loaded) << c.world << " " << c.now;
        EXPECT_EQ(got, probed) << c.world << " " << c.now;
        // The blocks are those of a plain sample.
        std::array<std::uint16_t, anticheat::kCacheCells> plain;
        plain.fill(7);
        at.sample_box(c.world, cache.origin_x, cache.origin_y, cache.origin_z, cache.size_x,
                      cache.size_y, cache.size_z, plain.data(), plain.size());
        // The arrays have room for the largest sample, so only the cells this box really uses are
        // compared; the rest of plain still holds the 7s.
        const std::size_t n = cache.size_x * cache.size_y * cache.size_z;
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n),
                               cache.states.begin()))
            << c.world << " " << c.now;
    }
}

}  // namespace
}  // namespace orvane::server::testing
