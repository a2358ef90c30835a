// Per-player chunk streams: queue order, lookahead window, nearest-first
// delivery within the send budget, retries of unreadable chunks, stale jobs,
// full queues and delayed resyncs.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <filesystem>
#include <thread>

#include "chunk_fixture.hpp"
#include "orvane/common/log.hpp"
#include "orvane/server/chunks/view.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/tick_deferral.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server::testing {
namespace {

using types::ChunkPos;

struct ChunkStream : ChunkTestBase {};

std::vector<ChunkPos> pending_of(ConnectedPlayer& p) {
    auto s = chunk_stream_of(p);
    std::lock_guard g(s->mutex);
    return {s->pending.begin(), s->pending.end()};
}

TEST_F(ChunkStream, RepeatedPositionsKeepTheirPlaceAndResetStartsAgain) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 0, 0));
    const ChunkPos a{0, 0}, b{1, 0}, c{5, 5};
    queue_player_chunk_stream(services, tp.player, "w", world, {a, b, a}, false);
    EXPECT_EQ(pending_of(*tp.player), (std::vector<ChunkPos>{a, b}));
    EXPECT_TRUE(tp.player->chunk_stream_pending.load());
    EXPECT_EQ(services.pending_chunk_stream_players->load(), 1u);
    const auto gen = chunk_stream_of(*tp.player)->generation;
    queue_player_chunk_stream(services, tp.player, "w", world, {c}, true);
    EXPECT_EQ(pending_of(*tp.player), (std::vector<ChunkPos>{c}));
    EXPECT_GT(chunk_stream_of(*tp.player)->generation, gen);
    clear_player_chunk_stream(services, *tp.player);
    EXPECT_TRUE(pending_of(*tp.player).empty());
    EXPECT_EQ(services.pending_chunk_stream_players->load(), 0u);
    clear_player_chunk_stream(services, *tp.player);  // never below zero
    EXPECT_EQ(services.pending_chunk_stream_players->load(), 0u);
}

// What a 1.8.9 client makes of its queue for one block: a column sets it, a
// block change moves it only while the client holds the column.
std::optional<std::uint16_t> client_block(TestPlayer& tp, types::BlockPos at) {
    const ChunkPos column{at.x >> 4, at.z >> 4};
    std::optional<std::uint16_t> block;
    for (auto& q : testkit::drain_queue(tp.rx, tp.player->protocol_version)) {
        if (!q.packet) continue;
        if (const auto* c = std::get_if<cb::ChunkData>(&*q.packet)) {
            if (c->chunk_x != column.x || c->chunk_z != column.z) continue;
            const int section = at.y >> 4;
            if (c->primary_bit_mask == 0 || ((c->primary_bit_mask >> section) & 1) == 0) {
                block = c->primary_bit_mask == 0 ? std::nullopt : std::optional<std::uint16_t>(0);
                continue;
            }
            const int below =
                std::popcount(static_cast<unsigned>(c->primary_bit_mask & ((1U << section) - 1)));
            const std::size_t i = static_cast<std::size_t>(below) * 8192 +
                                  (((at.y & 15) << 8) | ((at.z & 15) << 4) | (at.x & 15)) * 2;
            EXPECT_LT(i + 1, c->data.size());
            if (i + 1 >= c->data.size()) return std::nullopt;
            block = static_cast<std::uint16_t>(c->data[i] | (c->data[i + 1] << 8));
        } else if (const auto* b = std::get_if<cb::BlockChange>(&*q.packet)) {
            if (b->position == at && block) block = b->block_state.raw();
        }
    }
    return block;
}

// A dig as the server makes it: the world first, then the block change to
// every player of the world holding the column.
void dig(world::World& w, const std::vector<std::shared_ptr<ConnectedPlayer>>& players,
         types::BlockPos at) {
    w.set_block(at, 0);
    for (const auto& p : players) {
        bool holds = false;
        {
            auto g = p->state.read();
            holds = g->loaded_chunks.contains(ChunkPos{at.x >> 4, at.z >> 4});
        }
        if (holds) p->send(cb::BlockChange{at, types::AIR});
    }
}

TEST_F(ChunkStream, ABlockDugAfterItsColumnWasEncodedReachesThePlayerAfterTheColumn) {
    enum class Path { tick_flush, view_sync };
    for (const Path path : {Path::tick_flush, Path::view_sync}) {
        SCOPED_TRACE(path == Path::tick_flush ? "tick flush" : "view sync");
        online.clear();
        services.cache = std::make_shared<ChunkWireCache>(8192);
        auto world = add_world(flat_world(path == Path::tick_flush ? "dizeraz-a" : "dizeraz-b"));
        const std::string name = world->name();
        const types::BlockPos wall{-4, 3, -2};
        const ChunkPos column{-1, -1};
        auto tp = join(make_player("orvane_bot", 2, name, -4.5, -1.5, 2));
        queue_player_chunk_stream(services, tp.player, name, world, {column}, true);
        ASSERT_EQ(pool.run_all(), 1u);  // the column is encoded ahead, the block still there
        const auto before = world->get_block_if_loaded_or_empty(wall);
        ASSERT_TRUE(before && *before != 0);

        dig(*world, online, wall);  // the player holds no column yet: no block change for it
        if (path == Path::tick_flush) {
            flush_pending_chunk_streams_with_snapshot(services, online);
        } else {
            play::handler::sync_chunks_around_current_state(services, tp.player);
        }

        EXPECT_EQ(client_block(tp, wall), std::optional<std::uint16_t>(0));
        clear_player_chunk_stream(services, *tp.player);
        pool.run_all();
    }
}

// What a 1.8.9 client makes of its queue for one column, block by block
// (x, z, then y outermost as the column's data lays them out): empty while it
// holds no column.
std::vector<std::uint16_t> client_column(TestPlayer& tp, ChunkPos column) {
    std::vector<std::uint16_t> blocks;
    for (auto& q : testkit::drain_queue(tp.rx, tp.player->protocol_version)) {
        if (!q.packet) continue;
        if (const auto* c = std::get_if<cb::ChunkData>(&*q.packet)) {
            if (c->chunk_x != column.x || c->chunk_z != column.z) continue;
            blocks.clear();
            if (c->primary_bit_mask == 0) continue;  // an unload
            blocks.assign(16 * 16 * 256, 0);
            std::size_t at = 0;
            for (int section = 0; section < 16; ++section) {
                if (((c->primary_bit_mask >> section) & 1) == 0) continue;
                for (std::size_t i = 0; i < 4096; ++i, at += 2) {
                    if (at + 1 >= c->data.size()) return {};
                    blocks[static_cast<std::size_t>(section) * 4096 + i] =
                        static_cast<std::uint16_t>(c->data[at] | (c->data[at + 1] << 8));
                }
            }
        } else if (const auto* b = std::get_if<cb::BlockChange>(&*q.packet)) {
            const auto& p = b->position;
            if (blocks.empty() || (p.x >> 4) != column.x || (p.z >> 4) != column.z) continue;
            blocks[static_cast<std::size_t>((p.y << 8) | ((p.z & 15) << 4) | (p.x & 15))] =
                b->block_state.raw();
        }
    }
    return blocks;
}

// Bridgers keep building in a column while it goes out to a player, faster
// than one resend can catch up with: each block placed after a resend was
// encoded and told before its frames were queued is missing from them, and
// its block change was spent on the column they replaced. The column is sent
// again until a resend meets no change, at the latest on the following
// passes, also after a setback cleared the player's stream or when a respawn
// sent the column before the player had any stream; a player who leaves
// meanwhile is no longer counted.
TEST_F(ChunkStream, AColumnBuiltInWhileItIsSentEndsAsTheWorldHasIt) {
    enum class Then { next_passes, setback, respawn, leaves };
    int run = 0;
    for (const Then then : {Then::next_passes, Then::setback, Then::respawn, Then::leaves}) {
        SCOPED_TRACE(then == Then::next_passes ? "next passes"
                     : then == Then::setback   ? "setback"
                     : then == Then::respawn   ? "respawn"
                                               : "leaves");
        online.clear();
        services.cache = std::make_shared<ChunkWireCache>(8192);
        auto world = add_world(flat_world("dizeraz-bridge-" + std::to_string(run)));
        const ChunkPos column{0, 0};
        auto tp = join(make_player("orvane_bridger", 3 + run++, world->name(), 8.5, 8.5, 2));
        // Encoded ahead, before any block was placed.
        ChunkBatch immediate;
        if (then == Then::respawn) {
            auto frames = encode_chunk_wire_frames_impl(world->name(), *world, *services.cache,
                                                        column.x, column.z, 47, -1);
            ASSERT_TRUE(frames && *frames);
            immediate.emplace_back(column, std::move(*frames));
        } else {
            queue_player_chunk_stream(services, tp.player, world->name(), world, {column}, true);
            ASSERT_EQ(pool.run_all(), 1u);
        }

        constexpr int kMaxPlaced = 1900;  // within the player's queue
        std::atomic<bool> stop{false};
        std::atomic<int> placed{0};
        std::thread bridgers([&] {
            const types::BlockState cobblestone(static_cast<std::uint16_t>(4 << 4));
            for (int i = 0; i < kMaxPlaced && !stop.load(); ++i) {
                const types::BlockPos at{i & 15, 4 + (i >> 8), (i >> 4) & 15};
                world->set_block(at, cobblestone.raw());
                // Every player of the world hears of it, as a placement's broadcast does.
                for (const auto& p : online) p->send(cb::BlockChange{at, cobblestone});
                placed.fetch_add(1);
            }
        });
        // The pass begins with the building under way.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (placed.load() < 8 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (then == Then::respawn) {
            // As a respawn sends its immediate columns.
            const auto sent = send_preframed_chunk_batch(*tp.player, column, immediate);
            ASSERT_EQ(sent.size(), 1u);
            tp.player->state.lock()->loaded_chunks.insert(column);
            record_loaded_chunks_sent(*tp.player, sent, clock);
            resend_chunks_changed_since_encoded(services, *tp.player, world->name(), *world,
                                                immediate, sent);
        } else {
            flush_pending_chunk_streams_with_snapshot(services, online);
        }
        stop.store(true);
        bridgers.join();
        if (then == Then::setback) clear_player_chunk_stream(services, *tp.player);
        if (then == Then::leaves) tp.player->kick(types::ChatComponent::text("bye"));
        for (int pass = 0; pass < 3 && tp.player->chunk_stream_pending.load(); ++pass)
            flush_pending_chunk_streams_with_snapshot(services, online);
        EXPECT_FALSE(tp.player->chunk_stream_pending.load());
        EXPECT_EQ(services.pending_chunk_stream_players->load(), 0u);
        if (then == Then::leaves) continue;
        EXPECT_FALSE(tp.player->is_closing());

        const auto blocks = client_column(tp, column);
        ASSERT_EQ(blocks.size(), 16u * 16u * 256u);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const auto real = world->get_block_if_loaded_or_empty({x, y, z});
                    ASSERT_TRUE(real);
                    if (blocks[static_cast<std::size_t>((y << 8) | (z << 4) | x)] != *real) ++wrong;
                }
        EXPECT_EQ(wrong, 0) << "of " << placed.load() << " blocks placed";
    }
}

TEST(ChunkStreamWindow, FollowsTheSendBudget) {
    struct Case {
        std::uint64_t max_per_tick;
        std::size_t window;
    };
    for (const Case c : {Case{8, 16}, Case{1, 8}, Case{20, 40}, Case{40, 64}, Case{0, 64}}) {
        ChunkServices s;
        s.max_chunks_per_tick = c.max_per_tick;
        EXPECT_EQ(s.lookahead_window(), c.window) << c.max_per_tick;
    }
    ChunkServices s;
    s.max_chunks_per_tick = 0;
    EXPECT_EQ(s.send_budget(), SIZE_MAX);
    EXPECT_EQ(s.nearby_radius(), 4);
    s.entity_activation_range = 64.0;
    EXPECT_EQ(s.nearby_radius(), 6);
}

TEST_F(ChunkStream, SendsNearestFirstWithinTheBudgetBetweenMarkers) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    const auto square = chunks_in_radius(0, 0, 2);
    queue_player_chunk_stream(services, tp.player, "w", world, square, true);
    EXPECT_EQ(pool.size(), 16u);  // the lookahead window with the default budget 8
    pool.run_all();
    flush_pending_chunk_streams_with_snapshot(services, online);
    auto d = drain(tp);
    ASSERT_EQ(d.chunks.size(), 8u);
    EXPECT_EQ(d.chunks, std::vector<ChunkPos>(square.begin(), square.begin() + 8));
    EXPECT_EQ(d.order.front(), "start");
    EXPECT_EQ(d.order.back(), "finished 8");
    EXPECT_EQ(tracking_syncs, 1);
    {
        auto g = tp.player->loaded_chunks.lock();
        EXPECT_EQ(g->size(), 8u);
        EXPECT_EQ(g->at(square[0]), clock);
    }
    // Further ticks deliver the rest in order; the last leaves the stream complete.
    for (int tick = 0; tick < 5; ++tick) {
        pool.run_all();
        flush_pending_chunk_streams_with_snapshot(services, online);
    }
    auto rest = drain(tp);
    EXPECT_EQ(rest.chunks, std::vector<ChunkPos>(square.begin() + 8, square.end()));
    EXPECT_FALSE(tp.player->chunk_stream_pending.load());
    EXPECT_EQ(services.pending_chunk_stream_players->load(), 0u);
    auto g = tp.player->state.read();
    EXPECT_EQ(g->loaded_chunks.size(), 25u);
}

// On the tick a pass goes to the connection workers; a tick that comes
// before they ran it starts none, and the one after they did hands on the next.
TEST_F(ChunkStream, OnTheTickAPassIsHandedOnAndTheNextWaitsForIt) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    const auto square = chunks_in_radius(0, 0, 2);
    queue_player_chunk_stream(services, tp.player, "w", world, square, true);
    pool.run_all();
    const auto tick = [&] {
        TickDeferral deferral;
        flush_pending_chunk_streams_with_snapshot(services, online);
        return deferral.take();
    };
    auto handed = tick();
    ASSERT_FALSE(handed.empty());
    EXPECT_TRUE(drain(tp).chunks.empty());
    EXPECT_TRUE(tick().empty());
    for (auto& job : handed) job();
    handed.clear();
    EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>(square.begin(), square.begin() + 8));
    pool.run_all();
    handed = tick();
    ASSERT_FALSE(handed.empty());
    for (auto& job : handed) job();
    handed.clear();
    EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>(square.begin() + 8, square.begin() + 16));
}

// A long stream goes out a budget a tick in its order, whatever changes under it
// midway: what leaves the view, reaches the client another way or is pruned is
// never sent, a repeat keeps its place, and the stream ends with the last one.
TEST_F(ChunkStream, ALongStreamGoesOutInOrderWhateverChangesMidway) {
    struct Case {
        const char* name;
        // Runs after the first ticks; returns the positions still to come, in order.
        std::vector<ChunkPos> (*change)(ChunkTestBase&, TestPlayer&,
                                        const std::shared_ptr<world::World>&,
                                        std::vector<ChunkPos> rest);
    };
    const Case cases[] = {
        {"nothing", [](ChunkTestBase&, TestPlayer&, const std::shared_ptr<world::World>&,
                       std::vector<ChunkPos> rest) { return rest; }},
        {"the player walks three chunks east",
         [](ChunkTestBase&, TestPlayer& tp, const std::shared_ptr<world::World>&,
            std::vector<ChunkPos> rest) {
             tp.player->state.lock()->location.x = 3 * 16 + 8;
             std::erase_if(rest, [](ChunkPos p) { return !in_view_square(p, {3, 0}, 6); });
             return rest;
         }},
        {"far chunks reach the client another way",
         [](ChunkTestBase&, TestPlayer& tp, const std::shared_ptr<world::World>&,
            std::vector<ChunkPos> rest) {
             auto g = tp.player->state.lock();
             for (std::size_t i = 40; i < rest.size(); i += 3) g->loaded_chunks.insert(rest[i]);
             std::vector<ChunkPos> left;
             for (const auto& p : rest)
                 if (!g->loaded_chunks.contains(p)) left.push_back(p);
             return left;
         }},
        {"the stream is pruned to a smaller square",
         [](ChunkTestBase& t, TestPlayer& tp, const std::shared_ptr<world::World>&,
            std::vector<ChunkPos> rest) {
             prune_player_chunk_stream_to_square(t.services, *tp.player, {0, 0}, 4);
             std::erase_if(rest, [](ChunkPos p) { return !in_view_square(p, {0, 0}, 4); });
             return rest;
         }},
        {"queued again with two new positions beyond the view",
         [](ChunkTestBase& t, TestPlayer& tp, const std::shared_ptr<world::World>& w,
            std::vector<ChunkPos> rest) {
             std::vector<ChunkPos> again(rest.rbegin(), rest.rbegin() + 20);
             again.push_back({0, 9});
             again.push_back({9, 0});
             queue_player_chunk_stream(t.services, tp.player, tp.player->current_world(), w, again,
                                       false);
             return rest;  // repeats keep their place; the new two are out of view
         }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "w" + std::to_string(round++);
        online.clear();
        auto world = add_world(flat_world(name));
        auto tp = join(make_player("alice", 1, name, 8, 8, 6));
        const auto square = chunks_in_radius(0, 0, 6);
        for (const auto& p : square)
            ASSERT_TRUE(
                encode_chunk_wire_frames_impl(name, *world, *services.cache, p.x, p.z, 47, -1));
        queue_player_chunk_stream(services, tp.player, name, world, square, true);
        std::vector<ChunkPos> sent;
        for (int tick = 0; tick < 3; ++tick) {
            flush_pending_chunk_streams_with_snapshot(services, online);
            auto d = drain(tp);
            EXPECT_EQ(d.chunks.size(), 8u);
            sent.insert(sent.end(), d.chunks.begin(), d.chunks.end());
        }
        ASSERT_EQ(sent, std::vector<ChunkPos>(square.begin(), square.begin() + 24));
        const auto rest =
            c.change(*this, tp, world, std::vector<ChunkPos>(square.begin() + 24, square.end()));
        sent.clear();
        for (int tick = 0; tick < 100 && tp.player->chunk_stream_pending.load(); ++tick) {
            flush_pending_chunk_streams_with_snapshot(services, online);
            auto d = drain(tp);
            EXPECT_LE(d.chunks.size(), 8u);
            sent.insert(sent.end(), d.chunks.begin(), d.chunks.end());
        }
        EXPECT_EQ(sent, rest);
        EXPECT_FALSE(tp.player->chunk_stream_pending.load());
        EXPECT_EQ(services.pending_chunk_stream_players->load(), 0u);
        EXPECT_TRUE(pending_of(*tp.player).empty());
    }
}

// A player whose connection holds its chunk sync lock does not hold up the
// others' streams: they are sent while it is held, and its own after.
TEST_F(ChunkStream, APlayerBusyUnderItsChunkLockIsServedAfterTheOthers) {
    auto world = add_world(flat_world("w"));
    auto busy = join(make_player("alice", 1, "w", 8, 8, 2));
    auto other = join(make_player("bob", 2, "w", 8, 8, 2));
    const auto square = chunks_in_radius(0, 0, 2);
    for (const auto& p : square)
        ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *world, *services.cache, p.x, p.z, 47, -1));
    for (auto* tp : {&busy, &other})
        queue_player_chunk_stream(services, tp->player, "w", world, square, true);
    const std::vector<ChunkPos> first(square.begin(), square.begin() + 8);
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        std::lock_guard lock(busy.player->chunk_sync_lock);
        holding = true;
        while (!release) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    std::thread pass([&] { flush_pending_chunk_streams_with_snapshot(services, online); });
    std::vector<ChunkPos> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < first.size() && std::chrono::steady_clock::now() < deadline) {
        const auto d = drain(other);
        got.insert(got.end(), d.chunks.begin(), d.chunks.end());
        if (got.size() < first.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, first) << "the other player waited for the busy one";
    EXPECT_TRUE(drain(busy).chunks.empty());
    release = true;
    holder.join();
    pass.join();
    EXPECT_EQ(drain(busy).chunks, first);
}

TEST_F(ChunkStream, AnUnreadableChunkStaysQueuedAndIsRetried) {
    testkit::TempDir dir;
    write_corrupt_region(dir.path());
    auto world = add_world(flat_world("broken", dir.path()));
    auto tp = join(make_player("alice", 1, "broken", 8, 8, 2));
    common::log::Capture capture;
    queue_player_chunk_stream(services, tp.player, "broken", world,
                              {ChunkPos{0, 0}, ChunkPos{1, 0}}, true);
    pool.run_all();
    flush_pending_chunk_streams_with_snapshot(services, online);
    auto d = drain(tp);
    EXPECT_EQ(d.chunks, std::vector<ChunkPos>{(ChunkPos{1, 0})});  // no empty column for (0, 0)
    EXPECT_EQ(pending_of(*tp.player), std::vector<ChunkPos>{(ChunkPos{0, 0})});
    {
        auto g = tp.player->state.read();
        EXPECT_FALSE(g->loaded_chunks.contains(ChunkPos{0, 0}));
    }
    // Still unreadable: tried again and still queued; the region file's failure was
    // logged once, and its repeats wait for the once-a-minute report.
    EXPECT_EQ(pool.run_all(), 1u);
    flush_pending_chunk_streams_with_snapshot(services, online);
    EXPECT_TRUE(drain(tp).chunks.empty());
    std::size_t errors = 0;
    for (const auto& r : capture.records()) errors += r.level == common::log::Level::error;
    EXPECT_EQ(errors, 1u);
    // The storage recovers: the next attempt delivers the real chunk.
    std::filesystem::remove(dir.path() / "region" / "r.0.0.mca");
    pool.run_all();
    flush_pending_chunk_streams_with_snapshot(services, online);
    EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>{(ChunkPos{0, 0})});
    EXPECT_FALSE(tp.player->chunk_stream_pending.load());
}

TEST_F(ChunkStream, RetriesWaitForTheDelay) {
    testkit::TempDir dir;
    write_corrupt_region(dir.path());
    auto world = add_world(flat_world("broken", dir.path()));
    services.storage_retry_delay = std::chrono::hours(1);
    auto tp = join(make_player("alice", 1, "broken", 8, 8, 2));
    common::log::Capture capture;
    queue_player_chunk_stream(services, tp.player, "broken", world, {ChunkPos{0, 0}}, true);
    EXPECT_EQ(pool.run_all(), 1u);
    flush_pending_chunk_streams_with_snapshot(services, online);
    EXPECT_EQ(pool.run_all(), 0u);
    EXPECT_EQ(pending_of(*tp.player), std::vector<ChunkPos>{(ChunkPos{0, 0})});
}

TEST_F(ChunkStream, AJobFinishingAfterAWorldChangeIsDiscarded) {
    auto w1 = add_world(flat_world("one"));
    auto w2 = add_world(flat_world("two"));
    auto tp = join(make_player("alice", 1, "one", 8, 8, 2));
    queue_player_chunk_stream(services, tp.player, "one", w1, {ChunkPos{0, 0}}, true);
    queue_player_chunk_stream(services, tp.player, "two", w2, {ChunkPos{3, 3}}, false);
    pool.run_all();
    auto s = chunk_stream_of(*tp.player);
    std::lock_guard g(s->mutex);
    EXPECT_EQ(s->world_name, "two");
    EXPECT_FALSE(s->ready.contains(ChunkPos{0, 0}));
    EXPECT_TRUE(s->ready.contains(ChunkPos{3, 3}));
    EXPECT_TRUE(s->in_flight.empty());
}

TEST_F(ChunkStream, ARefusedOrDroppedJobLeavesNothingInFlight) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    queue_player_chunk_stream(services, tp.player, "w", world, {ChunkPos{0, 0}, ChunkPos{1, 0}},
                              true);
    {
        // Shut down with the jobs still queued: dropping them clears their in-flight marks.
        std::lock_guard g(pool.mutex);
        pool.closed = true;
        pool.jobs.clear();
    }
    auto s = chunk_stream_of(*tp.player);
    std::lock_guard g(s->mutex);
    EXPECT_TRUE(s->in_flight.empty());
    EXPECT_EQ(s->pending.size(), 2u);
}

TEST_F(ChunkStream, ChunksTheClientHoldsOrOutOfViewAreDropped) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 1));  // radius 2
    {
        auto g = tp.player->state.lock();
        g->loaded_chunks.insert(ChunkPos{1, 1});
    }
    queue_player_chunk_stream(services, tp.player, "w", world,
                              {ChunkPos{1, 1}, ChunkPos{2, 2}, ChunkPos{3, 0}}, true);
    pool.run_all();
    flush_pending_chunk_streams_with_snapshot(services, online);
    EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>{(ChunkPos{2, 2})});
    EXPECT_FALSE(tp.player->chunk_stream_pending.load());
}

// The stream's position sets lose only what the pick names, whichever
// positions the erases move, and still find every position they keep.
struct PickCase {
    const char* name;
    bool (*drop)(ChunkPos);
};
const PickCase kPickCases[] = {
    {"none", [](ChunkPos) { return false; }},
    {"all", [](ChunkPos) { return true; }},
    {"a checkerboard", [](ChunkPos p) { return ((p.x + p.z) & 1) == 0; }},
    {"the first inserted", [](ChunkPos p) { return p.x == -3 && p.z == -3; }},
    {"the last inserted", [](ChunkPos p) { return p.x == 3 && p.z == 3; }},
    {"a row, as a crossing leaves", [](ChunkPos p) { return p.x == -3; }},
};

TEST(ChunkStreamPositions, ErasingByAPickKeepsTheRestFindable) {
    for (const auto& c : kPickCases) {
        SCOPED_TRACE(c.name);
        world::ChunkPosSet set;
        std::vector<ChunkPos> all;
        for (std::int32_t x = -3; x <= 3; ++x)
            for (std::int32_t z = -3; z <= 3; ++z) {
                all.push_back({x, z});
                set.insert(ChunkPos{x, z});
            }
        erase_positions_if(set, c.drop);
        std::size_t kept = 0;
        for (const auto& p : all) {
            EXPECT_EQ(set.contains(p), !c.drop(p)) << p.x << "," << p.z;
            if (!c.drop(p)) ++kept;
        }
        EXPECT_EQ(set.size(), kept);
        for (const auto& p : set) EXPECT_FALSE(c.drop(p));
    }
}

// Each erase moves the last position into the hole: the frames held for the
// positions left must move with them, and a position given frames again holds
// the new ones.
TEST(ChunkStreamPositions, HeldFramesStayWithTheirPositionsThroughErases) {
    const auto id_of = [](ChunkPos p) {
        return static_cast<std::uint64_t>((p.x + 3) * 7 + p.z + 4);
    };
    for (const auto& c : kPickCases) {
        SCOPED_TRACE(c.name);
        HeldChunkFramesMap held;
        std::vector<ChunkPos> all;
        for (std::int32_t x = -3; x <= 3; ++x)
            for (std::int32_t z = -3; z <= 3; ++z) {
                all.push_back({x, z});
                held.insert_or_assign({x, z}, HeldChunkFrames{nullptr, 1000 + id_of({x, z})});
            }
        // Given again: the newer frames replace the older.
        for (const auto& p : all) held.insert_or_assign(p, HeldChunkFrames{nullptr, id_of(p)});
        erase_positions_if(held, c.drop);
        std::size_t kept = 0;
        for (const auto& p : all) {
            const HeldChunkFrames* f = held.find(p);
            if (c.drop(p)) {
                EXPECT_EQ(f, nullptr) << p.x << "," << p.z;
                continue;
            }
            ++kept;
            ASSERT_NE(f, nullptr) << p.x << "," << p.z;
            EXPECT_EQ(f->world_instance_id, id_of(p)) << p.x << "," << p.z;
        }
        EXPECT_EQ(held.size(), kept);
        for (const auto& p : held) EXPECT_FALSE(c.drop(p));
        EXPECT_EQ(held.erase(ChunkPos{99, 99}), 0u);
    }
}

TEST_F(ChunkStream, CachedChunksAreSentWithoutThePool) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *world, *services.cache, 0, 0, 47, -1));
    queue_player_chunk_stream(services, tp.player, "w", world, {ChunkPos{0, 0}}, true);
    EXPECT_EQ(pool.size(), 0u);
    flush_pending_chunk_streams_with_snapshot(services, online);
    EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>{(ChunkPos{0, 0})});
}

// A queued chunk the cache served the stream's lookahead goes out on the next
// flush from those frames while they show the chunk, even when the cache has
// dropped them since; once the chunk changed it is encoded again on the pool.
TEST_F(ChunkStream, TheLookaheadsCachedFramesGoOutWhileTheyShowTheChunk) {
    struct Case {
        const char* name;
        bool dug;  // a block of the column is dug after the lookahead
    };
    const Case cases[] = {{"the cache dropped the column since", false},
                          {"a block of the column was dug since", true}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        online.clear();
        const std::string name = "dizeraz-" + std::to_string(round++);
        auto world = add_world(flat_world(name));
        const ChunkPos column{0, 0};
        const types::BlockPos floor{3, 3, 5};
        auto tp = join(make_player("orvane_bot", 2, name, 8, 8, 2));
        ASSERT_TRUE(encode_chunk_wire_frames_impl(name, *world, *services.cache, column.x, column.z,
                                                  47, -1));
        queue_player_chunk_stream(services, tp.player, name, world, {column}, true);
        EXPECT_EQ(pool.size(), 0u);
        services.cache->invalidate_world(name);
        if (c.dug) {
            const auto before = world->get_block_if_loaded_or_empty(floor);
            ASSERT_TRUE(before && *before != 0);
            dig(*world, online, floor);
            flush_pending_chunk_streams_with_snapshot(services, online);
            EXPECT_TRUE(drain(tp).chunks.empty());
            ASSERT_EQ(pool.run_all(), 1u);
        }
        flush_pending_chunk_streams_with_snapshot(services, online);
        EXPECT_EQ(pool.size(), 0u);
        if (c.dug)
            EXPECT_EQ(client_block(tp, floor), std::optional<std::uint16_t>(0));
        else
            EXPECT_EQ(drain(tp).chunks, std::vector<ChunkPos>{column});
        EXPECT_FALSE(tp.player->chunk_stream_pending.load());
        EXPECT_TRUE(chunk_stream_of(*tp.player)->cached.empty());
    }
}

// The players of one pass are served one after another on the same memory:
// each gets its own chunks, and one with nothing ready yet gets none at all.
TEST_F(ChunkStream, EachPlayerOfAPassGetsOnlyItsOwnChunks) {
    auto world = add_world(flat_world("w"));
    auto alice = join(make_player("alice", 1, "w", 8, 8, 2));
    auto bob = join(make_player("bob", 2, "w", 10 * 16 + 8, 8, 2));
    auto carol = join(make_player("carol", 3, "w", 20 * 16 + 8, 8, 2));
    const std::vector<ChunkPos> alices{{0, 0}, {1, 0}}, bobs{{10, 0}, {10, 1}},
        carols{{20, 0}, {21, 1}, {19, 0}};
    for (const auto* set : {&alices, &carols})
        for (const auto& p : *set)
            ASSERT_TRUE(
                encode_chunk_wire_frames_impl("w", *world, *services.cache, p.x, p.z, 47, -1));
    queue_player_chunk_stream(services, alice.player, "w", world, alices, true);
    queue_player_chunk_stream(services, bob.player, "w", world, bobs, true);
    queue_player_chunk_stream(services, carol.player, "w", world, carols, true);
    flush_pending_chunk_streams_with_snapshot(services, online);
    const auto a = drain(alice), b = drain(bob), c = drain(carol);
    const auto same = [](const std::vector<ChunkPos>& got, const std::vector<ChunkPos>& want) {
        return got.size() == want.size() && std::ranges::is_permutation(got, want);
    };
    EXPECT_TRUE(same(a.chunks, alices));
    EXPECT_TRUE(b.chunks.empty());
    EXPECT_TRUE(b.order.empty());
    EXPECT_TRUE(same(c.chunks, carols));
    EXPECT_EQ(c.order.back(), "finished 3");
    // Bob's chunks are read now; the next pass sends them, and only them.
    pool.run_all();
    flush_pending_chunk_streams_with_snapshot(services, online);
    EXPECT_TRUE(drain(alice).chunks.empty());
    const auto b2 = drain(bob);
    EXPECT_TRUE(same(b2.chunks, bobs));
    EXPECT_EQ(b2.order.back(), "finished 2");
    EXPECT_TRUE(drain(carol).chunks.empty());
}

TEST_F(ChunkStream, AnUnregisteredOrReplacedPlayerHasItsStreamCleared) {
    auto world = add_world(flat_world("w"));
    auto tp = make_player("alice", 1, "w", 8, 8, 2);  // never registered
    queue_player_chunk_stream(services, tp.player, "w", world, {ChunkPos{0, 0}}, true);
    pool.run_all();
    flush_pending_chunk_streams_with_snapshot(services, {tp.player});
    EXPECT_TRUE(drain(tp).chunks.empty());
    EXPECT_TRUE(pending_of(*tp.player).empty());
    EXPECT_EQ(services.pending_chunk_stream_players->load(), 0u);
}

// The kick is logged once, with who and during what, so that the operator
// does not see the player vanish without a reason.
TEST_F(ChunkStream, AFullQueueMidBatchKicksAfterTheFinishedMarker) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    tp.player->english = true;
    common::log::Capture capture("info");
    ChunkBatch batch;
    for (int i = 0; i < 3; ++i)
        batch.emplace_back(ChunkPos{i, 0}, *encode_chunk_wire_frames_impl(
                                               "w", *world, *services.cache, i, 0, 47, -1));
    // Room for the start marker and two chunks.
    for (std::size_t i = 0; i < kOutboundQueueEntries - 3; ++i)
        ASSERT_EQ(tp.player->try_send(cb::KeepAlive{1}), SendResult::sent);
    const auto sent = send_preframed_chunk_batch(*tp.player, std::nullopt, batch);
    EXPECT_EQ(sent, (std::vector<ChunkPos>{{0, 0}, {1, 0}}));
    EXPECT_TRUE(tp.player->is_closing());
    auto reason = tp.player->take_kick_reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, chunk_congestion_kick_reason(true));
    EXPECT_NE(chunk_congestion_kick_reason(true), chunk_congestion_kick_reason(false));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, common::log::Level::warn);
    EXPECT_EQ(records[0].message,
              "outbound queue full during chunk sync; disconnecting stalled client");
    ASSERT_TRUE(records[0].field("player"));
    EXPECT_EQ(*records[0].field("player"), "alice");
    ASSERT_TRUE(records[0].field("during"));
    EXPECT_EQ(*records[0].field("during"), "chunk batch");
}

TEST_F(ChunkStream, AClosedPlayerEndsABatchSilently) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    tp.rx.close();
    ChunkBatch batch{{ChunkPos{0, 0},
                      *encode_chunk_wire_frames_impl("w", *world, *services.cache, 0, 0, 47, -1)}};
    EXPECT_TRUE(send_preframed_chunk_batch(*tp.player, ChunkPos{0, 0}, batch).empty());
    EXPECT_FALSE(tp.player->take_kick_reason().has_value());
}

TEST_F(ChunkStream, ADueResyncRunsAndOneDueLaterWaits) {
    auto world = add_world(flat_world("w"));
    auto tp = join(make_player("alice", 1, "w", 8, 8, 2));
    auto later = join(make_player("bob", 2, "w", 8, 8, 2));
    const Instant now = Clock::now();
    *tp.player->chunk_resync_due_at.lock() = now;
    *later.player->chunk_resync_due_at.lock() = now + std::chrono::milliseconds(1);
    services.pending_chunk_resyncs->store(2);
    EXPECT_EQ(flush_due_chunk_resyncs_with_snapshot(services, now, online), 1u);
    EXPECT_EQ(services.pending_chunk_resyncs->load(), 1u);
    EXPECT_FALSE(tp.player->chunk_resync_due_at.lock()->has_value());
    EXPECT_EQ(*tp.player->last_chunk_resync_at.lock(), now);
    EXPECT_TRUE(later.player->chunk_resync_due_at.lock()->has_value());
    // The resync re-centred the view: the square went to the stream.
    EXPECT_EQ(pending_of(*tp.player).size(), 25u);
}

}  // namespace
}  // namespace orvane::server::testing
