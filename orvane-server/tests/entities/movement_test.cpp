// Movement and visual-state broadcast: one movement update per tick, relative
// or absolute, and swing, metadata and equipment at once then coalesced.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "orvane/server/entities/units.hpp"
#include "orvane/server/tick_fan_out.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "tracking_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using testing::all_of;
using testing::TestViewer;
using types::Location;

class Movement : public testing::TrackingFixture {
protected:
    void SetUp() override {
        mover = add_player("Mover", 1, {0.5, 64, 0.5, 0, 0, true});
        viewer = add_player("Viewer", 2, {2.5, 64, 2.5, 0, 0, true});
        viewer.load_chunk(0, 0);
        sync_viewer_tracking(ctx, viewer.player);
        ASSERT_TRUE(viewer.player->is_tracking_player(mover.player->uuid()));
        mover.player->mark_movement_synced("world", {0.5, 64, 0.5, 0, 0, true});
        viewer.take();
        snapshot = {mover.player, viewer.player};
    }
    // Two players that track each other hold each other; a leave would break that.
    void TearDown() override {
        for (const auto& p : server.all_players()) p->player_trackers.lock()->clear();
    }
    std::vector<PlayClientbound> step(const Location& to, std::size_t* low = nullptr) {
        mover.move_to(to);
        mover.player->movement_dirty = true;
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        return viewer.take_all(low);
    }
    TestViewer mover, viewer;
    std::vector<std::shared_ptr<ConnectedPlayer>> snapshot;
};

TEST_F(Movement, LooksRelativeMovesAndTeleports) {
    auto head = step({0.5, 64, 0.5, 90, 0, true});
    ASSERT_EQ(head.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityLook>(head[0]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(head[1]));
    auto pitch = step({0.5, 64, 0.5, 90, 30, true});
    ASSERT_EQ(pitch.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityLook>(pitch[0]));
    std::size_t low = 0;
    auto rel = step({0.5 + 127.0 / 32, 64, 0.5, 90, 30, true}, &low);
    ASSERT_EQ(rel.size(), 1U);
    EXPECT_EQ(std::get<cb::EntityRelMove>(rel[0]).dx, 127);
    EXPECT_EQ(low, 1U);
    low = 0;
    auto far = step({0.5 + 127.0 / 32 + 4, 64, 0.5, 90, 30, true}, &low);
    ASSERT_EQ(far.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityTeleport>(far[0]));
    EXPECT_EQ(low, 0U);
    EXPECT_TRUE(step({0.5 + 127.0 / 32 + 4 + 0.001, 64, 0.5, 90.1F, 30, true}).empty());
    EXPECT_FALSE(mover.player->movement_dirty.load());
}

TEST_F(Movement, EveryTwoHundredthUpdateIsATeleport) {
    double x = 0.5;
    for (int i = 1; i <= 200; ++i) {
        x += 1.0 / 32;
        auto out = step({x, 64, 0.5, 0, 0, true});
        ASSERT_EQ(out.size(), 1U);
        EXPECT_EQ(std::holds_alternative<cb::EntityTeleport>(out[0]), i == 200) << i;
    }
}

TEST_F(Movement, NewViewerForcesTeleportWithHeadLook) {
    auto late = add_player("Late", 3, {3, 64, 3, 0, 0, true});
    late.load_chunk(0, 0);
    mover.move_to({1.0, 64, 0.5, 0, 0, true});
    mover.player->movement_dirty = true;
    sync_viewer_tracking(ctx, late.player);  // spawned while a movement is unflushed
    late.take();
    viewer.take();
    snapshot.push_back(late.player);
    flush_dirty_player_movements_with_snapshot(ctx, snapshot);
    auto out = late.take_all();
    ASSERT_EQ(out.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityTeleport>(out[0]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(out[1]));
}

TEST_F(Movement, ATicksMoversReachAViewerAsOneEntry) {
    auto walker = add_player("Walker", 3, {1.5, 64, 1.5, 0, 0, true});
    walker.player->mark_movement_synced("world", {1.5, 64, 1.5, 0, 0, true});
    sync_viewer_tracking(ctx, viewer.player);
    ASSERT_TRUE(viewer.player->is_tracking_player(walker.player->uuid()));
    viewer.take();
    snapshot.push_back(walker.player);
    const auto flush_both = [&](const Location& a, const Location& b) {
        mover.move_to(a);
        walker.move_to(b);
        mover.player->movement_dirty = true;
        walker.player->movement_dirty = true;
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        std::vector<OutboundPacket> entries;
        viewer.rx.try_recv_many(entries, 16);
        return entries;
    };
    // Two relative moves: one low-priority entry that counts as two updates.
    auto moves =
        flush_both({0.5 + 1.0 / 32, 64, 0.5, 0, 0, true}, {1.5, 64, 1.5 + 1.0 / 32, 0, 0, true});
    ASSERT_EQ(moves.size(), 1U);
    EXPECT_EQ(moves[0].kind(), OutboundPacket::Kind::PreframedLowPriority);
    EXPECT_EQ(moves[0].updates(), 2U);
    // A teleport among them: the entry is not to wait for the flush deadline.
    auto far = flush_both({20, 64, 0.5, 0, 0, true}, {1.5, 64, 1.5 + 2.0 / 32, 0, 0, true});
    ASSERT_EQ(far.size(), 1U);
    EXPECT_EQ(far[0].kind(), OutboundPacket::Kind::Preframed);
    EXPECT_EQ(far[0].updates(), 2U);
    // The bytes are both movers' frames in turn.
    mover.move_to({20 + 1.0 / 32, 64, 0.5, 0, 0, true});
    walker.move_to({1.5, 64, 1.5 + 3.0 / 32, 0, 0, true});
    mover.player->movement_dirty = true;
    walker.player->movement_dirty = true;
    flush_dirty_player_movements_with_snapshot(ctx, snapshot);
    auto out = viewer.take_all();
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(std::get<cb::EntityRelMove>(out[0]).entity_id, 1);
    EXPECT_EQ(std::get<cb::EntityRelMove>(out[1]).entity_id, 3);
}

// Viewers of other framings (a compressing connection, a newer client) each
// get the tick's packets framed for them, back to back in one entry, byte for
// byte as each packet's own broadcast framing.
TEST_F(Movement, EachFramingGroupGetsTheMoversPacketsFramedForIt) {
    auto compressing = add_player("Squeezer", 3, {2.5, 64, 1.5, 0, 0, true});
    compressing.player->compression_threshold = 0;
    auto newer = add_player("Newcomer", 4, {1.5, 64, 2.5, 0, 0, true}, "world", 761);
    for (auto* v : {&compressing, &newer}) {
        v->load_chunk(0, 0);
        sync_viewer_tracking(ctx, v->player);
        ASSERT_TRUE(v->player->is_tracking_player(mover.player->uuid()));
        v->take();
        snapshot.push_back(v->player);
    }
    // A move with a turn: a look-and-move and a head look.
    const auto sent = step({0.5 + 3.0 / 32, 64, 0.5, 90, 10, true});
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<cb::EntityLookRelMove>(sent[0]));
    EXPECT_TRUE(std::holds_alternative<cb::EntityHeadLook>(sent[1]));
    for (auto* v : {&compressing, &newer}) {
        protocol::Bytes expected;
        for (const auto& packet : sent) {
            const auto frames = preframe_stateless_broadcast(
                v->player->protocol_version, v->player->compression_threshold, packet);
            ASSERT_TRUE(frames.has_value());
            for (const auto& f : *frames) expected.insert(expected.end(), f->begin(), f->end());
        }
        std::vector<OutboundPacket> entries;
        v->rx.try_recv_many(entries, 16);
        ASSERT_EQ(entries.size(), 1U) << v->player->name();
        EXPECT_EQ(entries[0].updates(), 1U);
        ASSERT_TRUE(entries[0].bytes());
        EXPECT_EQ(*entries[0].bytes(), expected) << v->player->name();
    }
}

// What one viewer has read of each entity: spawned or not, and where.
// A viewer's entry buffer is refilled by a later tick only once its
// connection let it go, and then holds exactly that tick's frames.
TEST_F(Movement, AnEntryBufferIsRefilledOnlyOnceItsConnectionLetItGo) {
    const auto flush_to = [&](const Location& to) {
        mover.move_to(to);
        mover.player->movement_dirty = true;
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        std::vector<OutboundPacket> entries;
        viewer.rx.try_recv_many(entries, 16);
        return entries;
    };
    const auto frames_of = [&](std::initializer_list<PlayClientbound> packets) {
        protocol::Bytes out;
        for (const auto& packet : packets) {
            const auto frames = preframe_stateless_broadcast(
                viewer.player->protocol_version, viewer.player->compression_threshold, packet);
            EXPECT_TRUE(frames.has_value());
            if (frames)
                for (const auto& f : *frames) out.insert(out.end(), f->begin(), f->end());
        }
        return out;
    };
    const auto yaw = static_cast<std::int8_t>(entities::angle_byte(90));
    const std::int32_t x = entities::fixed_point(20.5);
    const std::int32_t y = entities::fixed_point(64.0);
    const std::int32_t z = entities::fixed_point(0.5);
    // A far step: a teleport and a head look, held by a connection that has not written it.
    auto held = flush_to({20.5, 64, 0.5, 90, 0, true});
    ASSERT_EQ(held.size(), 1U);
    const protocol::Bytes teleport =
        frames_of({cb::EntityTeleport{1, x, y, z, yaw, 0, true}, cb::EntityHeadLook{1, yaw}});
    ASSERT_EQ(*held[0].bytes(), teleport);
    const struct {
        Location to;
        std::int8_t dx;
        bool let_go_of_held;
    } steps[] = {
        {{20.5 + 1.0 / 32, 64, 0.5, 90, 0, true}, 1, false},
        {{20.5 + 2.0 / 32, 64, 0.5, 90, 0, true}, 1, true},
        {{20.5 + 1.0 / 32, 64, 0.5, 90, 0, true}, -1, false},
        {{20.5, 64, 0.5, 90, 0, true}, -1, false},
    };
    for (const auto& step : steps) {
        if (step.let_go_of_held) held.clear();
        const auto entries = flush_to(step.to);
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(*entries[0].bytes(), frames_of({cb::EntityRelMove{1, step.dx, 0, 0, true}}));
        if (!held.empty()) {
            EXPECT_EQ(*held[0].bytes(), teleport);
        }
    }
}

// A tick of many movers fills a large entry buffer; once its connection let
// it go, a later tick of one small move does not keep all that room for its
// few bytes, and still carries exactly them.
TEST_F(Movement, AnEntryBufferAfterALargerTickHoldsAboutItsOwnBytes) {
    std::vector<TestViewer> walkers;
    for (std::int32_t i = 0; i < 24; ++i) {
        const Location at{1.5, 64, 1.5 + 0.5 * i, 0, 0, true};
        walkers.push_back(add_player("Walker" + std::to_string(i), 10 + i, at));
        walkers.back().player->mark_movement_synced("world", at);
        snapshot.push_back(walkers.back().player);
    }
    sync_viewer_tracking(ctx, viewer.player);
    for (const auto& w : walkers) ASSERT_TRUE(viewer.player->is_tracking_player(w.player->uuid()));
    viewer.take();
    // Every walker jumps eight blocks, too far for a relative move.
    for (std::int32_t i = 0; i < 24; ++i) {
        walkers[static_cast<std::size_t>(i)].move_to({9.5, 64, 1.5 + 0.5 * i, 90, 0, true});
        walkers[static_cast<std::size_t>(i)].player->movement_dirty = true;
    }
    flush_dirty_player_movements_with_snapshot(ctx, snapshot);
    std::size_t large = 0;
    {
        std::vector<OutboundPacket> entries;
        viewer.rx.try_recv_many(entries, 16);
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].updates(), 24U);
        large = entries[0].bytes()->size();
    }
    for (int tick = 0; tick < 3; ++tick) {
        const double x = 0.5 + (tick + 1) / 32.0;
        mover.move_to({x, 64, 0.5, 0, 0, true});
        mover.player->movement_dirty = true;
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        std::vector<OutboundPacket> entries;
        viewer.rx.try_recv_many(entries, 16);
        ASSERT_EQ(entries.size(), 1U);
        const auto& bytes = *entries[0].bytes();
        const auto frames = preframe_stateless_broadcast(viewer.player->protocol_version,
                                                         viewer.player->compression_threshold,
                                                         cb::EntityRelMove{1, 1, 0, 0, true});
        ASSERT_TRUE(frames.has_value());
        protocol::Bytes expected;
        for (const auto& f : *frames) expected.insert(expected.end(), f->begin(), f->end());
        EXPECT_EQ(bytes, expected) << "tick " << tick;
        EXPECT_LT(bytes.capacity(), large / 2) << "tick " << tick;
    }
}

struct SeenEntities {
    std::map<std::int32_t, std::int32_t> x;  // the spawned ones
    void read(const std::vector<PlayClientbound>& packets, const std::string& who) {
        const auto spawned = [&](std::int32_t id, const char* what) {
            EXPECT_TRUE(x.contains(id)) << who << ": " << what << " of " << id << " unspawned";
            return x.contains(id);
        };
        for (const auto& packet : packets) {
            if (const auto* s = std::get_if<cb::SpawnPlayer>(&packet)) {
                EXPECT_FALSE(x.contains(s->entity_id)) << who << ": spawned twice " << s->entity_id;
                x[s->entity_id] = s->x;
            } else if (const auto* m = std::get_if<cb::EntityRelMove>(&packet)) {
                if (spawned(m->entity_id, "move")) x[m->entity_id] += m->dx;
            } else if (const auto* l = std::get_if<cb::EntityLookRelMove>(&packet)) {
                if (spawned(l->entity_id, "move")) x[l->entity_id] += l->dx;
            } else if (const auto* t = std::get_if<cb::EntityTeleport>(&packet)) {
                if (spawned(t->entity_id, "teleport")) x[t->entity_id] = t->x;
            } else if (const auto* h = std::get_if<cb::EntityHeadLook>(&packet)) {
                spawned(h->entity_id, "head look");
            } else if (const auto* d = std::get_if<cb::DestroyEntities>(&packet)) {
                for (const auto id : d->entity_ids)
                    if (spawned(id, "destroy")) x.erase(id);
            }
        }
    }
};

// Ticks of moves with spawns and destroys among them (a late viewer, a walker
// leaving the loaded chunks and coming back, one quitting): each viewer reads
// each entity's spawn, then its moves in order, then its destroy, and the
// moves add up to where the entity stands.
TEST_F(Movement, EachViewerReadsSpawnMovesAndDestroyOfEachEntityInOrder) {
    auto walker = add_player("Walker", 3, {1.5, 64, 1.5, 0, 0, true});
    auto runner = add_player("Runner", 4, {3.5, 64, 3.5, 0, 0, true});
    auto late = add_player("Late", 5, {6.5, 64, 6.5, 0, 0, true});
    walker.player->mark_movement_synced("world", {1.5, 64, 1.5, 0, 0, true});
    runner.player->mark_movement_synced("world", {3.5, 64, 3.5, 0, 0, true});
    sync_viewer_tracking(ctx, viewer.player);
    snapshot = {mover.player, viewer.player, walker.player, runner.player, late.player};
    std::vector<TestViewer*> walkers{&mover, &walker, &runner};
    std::map<std::int32_t, double> at{{1, 0.5}, {3, 1.5}, {4, 3.5}};
    SeenEntities by_viewer, by_late;
    by_viewer.read(viewer.take_all(), "Viewer");
    by_viewer.x.emplace(1, entities::fixed_point(0.5));  // spawned before the fixture's take
    for (int tick = 1; tick <= 10; ++tick) {
        for (auto* w : walkers) {
            const std::int32_t id = w->player->entity_id.raw();
            at[id] += id / 32.0;
            w->move_to({at[id], 64, 1.5, 0, 0, true});
            w->player->movement_dirty = true;
        }
        if (tick == 3) {  // spawned while the moves wait for the flush
            late.load_chunk(0, 0);
            sync_viewer_tracking(ctx, late.player);
        }
        if (tick == 5 || tick == 7) {  // out of every loaded chunk and back
            at[4] += tick == 5 ? 16 : -16;
            runner.move_to({at[4], 64, 1.5, 0, 0, true});
            sync_player_visibility_for_target(ctx, runner.player);
        }
        if (tick == 8) {  // quits with a move not yet flushed
            unregister_online_player(server, walker.player->uuid(), walker.player->entity_id,
                                     "walker");
            announce_leave(ctx, walker.player, std::nullopt);
            walkers.erase(std::find(walkers.begin(), walkers.end(), &walker));
        }
        flush_dirty_player_movements_with_snapshot(ctx, snapshot);
        by_viewer.read(viewer.take_all(), "Viewer");
        by_late.read(late.take_all(), "Late");
    }
    const std::int32_t one = entities::fixed_point(at[1]), four = entities::fixed_point(at[4]);
    EXPECT_EQ(by_viewer.x, (std::map<std::int32_t, std::int32_t>{{1, one}, {4, four}, {5, 208}}));
    EXPECT_EQ(by_late.x, (std::map<std::int32_t, std::int32_t>{{1, one}, {2, 80}, {4, four}}));
    // Those who saw each other hold each other as trackers until they leave.
    for (auto* p : {&mover, &viewer, &runner, &late}) {
        clear_viewer_tracking_on_disconnect(ctx, *p->player);
        announce_leave(ctx, p->player, std::nullopt);
    }
}

// A viewer whose tracking lock its connection holds (a chunk crossing, a
// join's sync) is served after the others: the tick's movement pass and a
// join announcement reach every other viewer meanwhile, the busy one once
// its lock is free.
TEST_F(Movement, AViewerBusyUnderItsTrackingLockIsServedAfterTheOthers) {
    auto watcher = add_player("Watcher", 3, {1.5, 64, 2.5, 0, 0, true});
    watcher.load_chunk(0, 0);
    sync_viewer_tracking(ctx, watcher.player);
    ASSERT_TRUE(watcher.player->is_tracking_player(mover.player->uuid()));
    snapshot.push_back(watcher.player);
    auto newcomer = add_player("Newcomer", 4, {200.5, 64, 200.5, 0, 0, true});
    for (auto* t : {&mover, &viewer, &watcher, &newcomer}) t->take_all();
    struct Case {
        const char* what;
        std::function<void()> pass;
        std::function<std::vector<PlayerRef>()> order;  // the order the pass walks
        std::vector<TestViewer*> served;
        std::function<bool(const std::vector<PlayClientbound>&)> got;
    };
    const std::vector<Case> cases{
        {"movement",
         [&] {
             mover.move_to({0.5 + 1.0 / 32, 64, 0.5, 0, 0, true});
             mover.player->movement_dirty = true;
             flush_dirty_player_movements_with_snapshot(ctx, snapshot);
         },
         [&] { return *world_player_list(server, "world"); },
         {&viewer, &watcher},
         [](const auto& out) { return !all_of<cb::EntityRelMove>(out).empty(); }},
        {"join",
         [&] { announce_join(ctx, newcomer.player, std::nullopt); },
         [&] { return *server.online_list(); },
         {&mover, &viewer, &watcher},
         [](const auto& out) { return !all_of<cb::PlayerListItem>(out).empty(); }},
    };
    for (const auto& c : cases) {
        ConnectedPlayer* busy = c.order().front().get();
        std::atomic<bool> holding{false}, release{false};
        std::thread holder([&] {
            std::lock_guard lock(busy->tracking_lock);
            holding = true;
            while (!release) std::this_thread::yield();
        });
        while (!holding) std::this_thread::yield();
        std::thread pass(c.pass);
        std::map<TestViewer*, std::vector<PlayClientbound>> seen;
        const auto others_served = [&] {
            for (auto* t : c.served) {
                if (t->player.get() == busy) continue;
                auto& out = seen[t];
                for (auto& p : t->take_all()) out.push_back(std::move(p));
                if (!c.got(out)) return false;
            }
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool served = others_served();
        while (!served && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            served = others_served();
        }
        EXPECT_TRUE(served) << c.what << ": the others waited for the busy viewer";
        release = true;
        holder.join();
        pass.join();
        for (auto* t : c.served) {
            auto& out = seen[t];
            for (auto& p : t->take_all()) out.push_back(std::move(p));
            EXPECT_TRUE(c.got(out)) << c.what << ": " << t->player->name();
        }
    }
}

// A crowded world's pass cut into parts for helper threads gives each viewer
// what the whole pass on the tick's thread gives: the same one entry, byte
// for byte, in each framing group. What the tick sends a viewer after the
// pass queues behind it, and no viewer is woken before the tick's batch ends.
TEST_F(Movement, APassSplitOverHelpersGivesEachViewerTheWholePassesEntryAheadOfLaterSends) {
    auto walker = add_player("Walker", 3, {1.5, 64, 1.5, 0, 0, true});
    walker.player->mark_movement_synced("world", {1.5, 64, 1.5, 0, 0, true});
    snapshot.push_back(walker.player);
    std::vector<TestViewer> crowd;
    for (std::int32_t i = 0; i < 9; ++i) {
        const std::int32_t protocol = i == 4 ? 761 : 47;
        crowd.push_back(add_player("Crowd" + std::to_string(i), 10 + i,
                                   {2.5 + i * 0.25, 64, 3.5, 0, 0, true}, "world", protocol));
        if (i == 7) crowd.back().player->compression_threshold = 0;
    }
    std::vector<TestViewer*> viewers{&viewer};
    for (auto& c : crowd) viewers.push_back(&c);
    for (auto* v : viewers) {
        v->load_chunk(0, 0);
        sync_viewer_tracking(ctx, v->player);
        ASSERT_TRUE(v->player->is_tracking_player(mover.player->uuid()));
        ASSERT_TRUE(v->player->is_tracking_player(walker.player->uuid()));
        if (v != &viewer) snapshot.push_back(v->player);
    }
    for (auto* t : {&mover, &walker}) t->take_all();
    for (auto* v : viewers) v->take_all();
    asio::thread_pool pool(3);
    double x = 0.5;
    // Each tick both walk the same step: the same packets, the same bytes.
    const auto tick = [&](bool split) {
        x += 1.0 / 32;
        mover.move_to({x, 64, 0.5, 0, 0, true});
        walker.move_to({x + 1, 64, 1.5, 0, 0, true});
        mover.player->movement_dirty = true;
        walker.player->movement_dirty = true;
        for (auto* v : viewers) v->rx.arm();
        std::map<TestViewer*, std::vector<OutboundPacket>> got;
        {
            OutboundWakeBatch wakes;
            std::optional<TickFanOut> fan_out;
            if (split)
                fan_out.emplace([&](TickFanOut::Job job) { asio::post(pool, std::move(job)); }, 3,
                                1);
            flush_dirty_player_movements_with_snapshot(ctx, snapshot);
            for (auto* v : viewers) v->player->send(cb::TimeUpdate{7, 7});
            for (auto* v : viewers)
                EXPECT_FALSE(v->rx.woken()) << split << " " << v->player->name();
        }
        for (auto* v : viewers) {
            EXPECT_TRUE(v->rx.woken()) << split << " " << v->player->name();
            v->rx.try_recv_many(got[v], 16);
        }
        return got;
    };
    const auto whole = tick(false);
    for (int round = 0; round < 3; ++round) {
        auto split = tick(true);
        for (auto* v : viewers) {
            const auto& entries = split[v];
            const auto& expected = whole.at(v);
            ASSERT_EQ(entries.size(), 2U) << v->player->name();
            ASSERT_EQ(expected.size(), 2U) << v->player->name();
            ASSERT_TRUE(entries[0].bytes()) << v->player->name();
            EXPECT_EQ(entries[0].updates(), 2U) << v->player->name();
            EXPECT_EQ(entries[0].kind(), expected[0].kind()) << v->player->name();
            EXPECT_EQ(*entries[0].bytes(), *expected[0].bytes()) << v->player->name();
            EXPECT_EQ(entries[1].kind(), OutboundPacket::Kind::Packet) << v->player->name();
        }
    }
}

// A viewer whose queue was full when a tick's moves were due lost them; the
// moves after it are relative to where the others were told the mover is.
// By the first pass that finds room in its queue it is told where the mover
// stands, whether he walks on, stands still or is put elsewhere by the server
// meanwhile; a pass that finds the queue still full and has nothing new for
// it adds nothing to its drop streak. So too for a viewer the pass cannot
// frame for, who gets the moves as typed packets.
TEST_F(Movement, AViewerThatMissedMovesForAFullQueueIsToldWhereTheMoverIsOnceItHasRoom) {
    struct Case {
        const char* what;
        int full_ticks;        // ticks the queue stays full, the mover walking
        int steps_after;       // steps he walks once it has room
        bool server_put_away;  // the server moves him while the queue is full
        std::uint32_t streak;  // the viewer's drop streak before it has room
    };
    const Case cases[] = {
        {"walks on", 1, 3, false, 1},
        {"stands still", 1, 0, false, 1},
        {"full for a while", 4, 2, false, 4},
        {"put elsewhere", 2, 1, true, 3},
    };
    struct Unframed {
        explicit Unframed(bool on) { unframed_movement_protocol = on ? 47 : -1; }
        ~Unframed() { unframed_movement_protocol = -1; }
    };
    std::int32_t next_id = 10;
    for (const bool typed : {false, true})
        for (const auto& c0 : cases) {
            const Unframed unframed(typed);
            Case c = c0;
            const std::string what = std::string(c0.what) + (typed ? ", typed" : "");
            c.what = what.c_str();
            auto walker = add_player("Walker", next_id, {1.5, 64, 1.5, 0, 0, true});
            const std::int32_t id = next_id++;
            walker.player->mark_movement_synced("world", {1.5, 64, 1.5, 0, 0, true});
            sync_viewer_tracking(ctx, viewer.player);
            ASSERT_TRUE(viewer.player->is_tracking_player(walker.player->uuid())) << c.what;
            SeenEntities seen;
            seen.x.emplace(id, entities::fixed_point(1.5));
            for (auto& p : viewer.take_all())
                if (!std::holds_alternative<cb::SpawnPlayer>(p)) seen.read({p}, c.what);
            snapshot = {walker.player, viewer.player};
            double x = 1.5;
            const auto walk = [&] {
                x += 3.0 / 32;
                walker.move_to({x, 64, 1.5, 0, 0, true});
                walker.player->movement_dirty = true;
                flush_dirty_player_movements_with_snapshot(ctx, snapshot);
            };
            // Filled to its bound by one entry: every later push meets it full.
            OutboundPacket filler =
                OutboundPacket::preframed(std::make_shared<const protocol::Bytes>(),
                                          static_cast<std::uint32_t>(kOutboundQueueEntries));
            ASSERT_EQ(viewer.player->outbound.try_push(filler), SendResult::sent) << c.what;
            viewer.player->consecutive_full = 0;
            for (int t = 0; t < c.full_ticks; ++t) {
                walk();
                if (t == 0 && c.server_put_away) {
                    // Its teleport meets the full queue too.
                    x += 6;
                    const Location to{x, 64, 1.5, 0, 0, true};
                    walker.move_to(to);
                    walker.player->mark_movement_synced("world", to);
                    broadcast_world_except(
                        server, "world", walker.player->uuid(),
                        cb::EntityTeleport{id, entities::fixed_point(x),
                                           entities::fixed_point(64.0), entities::fixed_point(1.5),
                                           0, 0, true});
                }
            }
            // The viewer's own turns make ticks with nothing new for it, its queue still full.
            float yaw = 0;
            const auto turn = [&] {
                yaw += 10;
                viewer.move_to({2.5, 64, 2.5, yaw, 0, true});
                viewer.player->movement_dirty = true;
                flush_dirty_player_movements_with_snapshot(ctx, snapshot);
            };
            for (int t = 0; t < 3; ++t) turn();
            EXPECT_EQ(viewer.player->consecutive_full.load(), c.streak) << c.what;
            std::vector<OutboundPacket> drained;
            viewer.rx.try_recv_many(drained, 16);
            ASSERT_EQ(drained.size(), 1U) << c.what;  // only the filler
            turn();
            for (int t = 0; t < c.steps_after; ++t) walk();
            seen.read(viewer.take_all(), c.what);
            EXPECT_EQ(seen.x[id], entities::fixed_point(x)) << c.what;
            EXPECT_EQ(viewer.player->consecutive_full.load(), 0U) << c.what;
            unregister_online_player(server, walker.player->uuid(), walker.player->entity_id,
                                     "walker");
            announce_leave(ctx, walker.player, std::nullopt);
            viewer.take_all();
        }
}

// A viewer whose full queue lost a broadcast of a tracked player's state
// (his sneaking, his held item or armour, his head, where the server put him)
// gets that state as it stands once its queue has room, on the tick's pass:
// not the lost packet, so a newer state that reached it meanwhile is what it
// reads last. A pass that finds the queue still full adds nothing to its drop
// streak and keeps the note.
TEST_F(Movement, AViewerWhoseFullQueueLostAPlayersStateGetsItAsItStandsOnceItHasRoom) {
    using Seen = std::optional<std::int32_t>;
    const std::int32_t id = mover.player->entity_id.raw();
    const auto item = [](bool on) {
        return types::ItemStack{static_cast<std::int16_t>(on ? 276 : 1), 1, 0, std::nullopt};
    };
    const auto place = [&](bool on) {
        const Location at{on ? 9.5 : 0.5, 64, 0.5, on ? 90.0F : 0.0F, 0, true};
        mover.move_to(at);
        mover.player->mark_movement_synced("world", at);
        return at;
    };
    struct Case {
        const char* what;
        std::function<void(bool)> change;  // sets the state and broadcasts it
        std::function<Seen(const PlayClientbound&)> read;
    };
    // What he holds or wears in an equipment slot, kept in an inventory slot.
    const auto worn = [&](const char* what, std::int16_t slot, std::size_t kept) {
        return Case{what,
                    [&, slot, kept](bool on) {
                        mover.player->state.lock()->inventory.slots[kept] = item(on);
                        record_player_equipment_change(ctx, *mover.player, "world", slot, item(on));
                    },
                    [&, slot](const PlayClientbound& p) -> Seen {
                        const auto* e = std::get_if<cb::EntityEquipment>(&p);
                        if (e == nullptr || e->entity_id != id || e->slot != slot)
                            return std::nullopt;
                        return e->item ? e->item->item_id : 0;
                    }};
    };
    const Case kinds[] = {
        {"sneaking",
         [&](bool on) {
             mover.player->state.lock()->sneaking = on;
             record_player_metadata_change(ctx, *mover.player, "world");
         },
         [&](const PlayClientbound& p) -> Seen {
             const auto* m = std::get_if<cb::EntityMetadataPacket>(&p);
             if (m == nullptr || m->entity_id != id) return std::nullopt;
             return std::get<std::int8_t>(*m->metadata.get(0)) & 0x02;
         }},
        worn("held item", 0,
             static_cast<std::size_t>(36 + mover.player->state.read()->inventory.held_slot)),
        worn("helmet", 4, 5),
        {"head look",
         [&](bool on) {
             const Location at = place(on);
             broadcast_world_except(
                 server, "world", mover.player->uuid(),
                 cb::EntityHeadLook{id, static_cast<std::int8_t>(entities::angle_byte(at.yaw))});
         },
         [&](const PlayClientbound& p) -> Seen {
             const auto* h = std::get_if<cb::EntityHeadLook>(&p);
             if (h == nullptr || h->entity_id != id) return std::nullopt;
             return h->head_yaw;
         }},
        {"server teleport",
         [&](bool on) {
             const Location at = place(on);
             broadcast_world_except(
                 server, "world", mover.player->uuid(),
                 cb::EntityTeleport{id, entities::fixed_point(at.x), entities::fixed_point(at.y),
                                    entities::fixed_point(at.z),
                                    static_cast<std::int8_t>(entities::angle_byte(at.yaw)), 0,
                                    true});
         },
         [&](const PlayClientbound& p) -> Seen {
             const auto* t = std::get_if<cb::EntityTeleport>(&p);
             if (t == nullptr || t->entity_id != id) return std::nullopt;
             return t->x;
         }},
    };
    std::uint64_t tick = 100;
    for (const Case& c : kinds) {
        for (const bool newer_got_through : {false, true}) {
            const std::string what =
                std::string(c.what) + (newer_got_through ? ", a newer one got through" : "");
            const auto last_seen = [&](const std::vector<PlayClientbound>& packets) {
                Seen seen;
                std::size_t n = 0;
                for (const auto& p : packets)
                    if (const Seen v = c.read(p)) seen = v, ++n;
                return std::pair{seen, n};
            };
            // Each change in a tick of its own: none is held for the tick's end.
            const auto change = [&](bool on) {
                server.current_tick_value = ++tick;
                c.change(on);
            };
            change(true);
            const Seen on = last_seen(viewer.take_all()).first;
            change(false);
            const Seen off = last_seen(viewer.take_all()).first;
            ASSERT_TRUE(on && off && on != off) << what;
            OutboundPacket filler =
                OutboundPacket::preframed(std::make_shared<const protocol::Bytes>(),
                                          static_cast<std::uint32_t>(kOutboundQueueEntries));
            ASSERT_EQ(viewer.player->outbound.try_push(filler), SendResult::sent) << what;
            viewer.player->consecutive_full = 0;
            change(true);
            EXPECT_EQ(viewer.player->consecutive_full.load(), 1U) << what;
            EXPECT_EQ(server.viewers_missing_state.load(), 1U) << what;
            resend_missed_state_with_snapshot(ctx, snapshot);  // still full
            EXPECT_EQ(viewer.player->consecutive_full.load(), 1U) << what;
            std::vector<OutboundPacket> drained;
            viewer.rx.try_recv_many(drained, 16);
            ASSERT_EQ(drained.size(), 1U) << what;  // only the filler
            if (newer_got_through) change(false);
            resend_missed_state_with_snapshot(ctx, snapshot);
            const auto [seen, packets] = last_seen(viewer.take_all());
            EXPECT_EQ(seen, newer_got_through ? off : on) << what;
            EXPECT_EQ(packets, newer_got_through ? 2U : 1U) << what;
            EXPECT_EQ(server.viewers_missing_state.load(), 0U) << what;
            EXPECT_FALSE(viewer.player->state_missed.load()) << what;
            resend_missed_state_with_snapshot(ctx, snapshot);
            EXPECT_TRUE(viewer.take_all().empty()) << what;
        }
    }
}

// A new viewer whose queue had room for a player's spawn but not for what
// follows it (his head look, his held item) is sent those once it has room.
TEST_F(Movement, ASpawnsHeadLookAndItemAFullQueueLostReachTheViewerOnceItHasRoom) {
    const std::int32_t id = mover.player->entity_id.raw();
    {
        auto lock = mover.player->state.lock();
        lock->inventory.slots[36 + lock->inventory.held_slot] =
            types::ItemStack{276, 1, 0, std::nullopt};
        lock->location.yaw = 90;
    }
    const types::Location at = mover.player->state.read()->location;
    mover.player->mark_movement_synced("world", at);
    // Each new viewer sees only the mover.
    const auto newcomer = [&](const std::string& name, std::int32_t eid) {
        TestViewer v = add_player(name, eid, {3, 64, 3, 0, 0, true});
        v.load_chunk(0, 0);
        for (const auto& p : server.all_players())
            if (p != mover.player && p != v.player) {
                server.hidden_players.insert({v.player->uuid(), p->uuid()});
                server.hidden_players.insert({p->uuid(), v.player->uuid()});
            }
        return v;
    };
    // How many entries a viewer with room is sent before the head look.
    TestViewer probe = newcomer("Probe", 3);
    sync_viewer_tracking(ctx, probe.player);
    const auto got = probe.take();
    const auto head = std::find_if(got.begin(), got.end(), [&](const PlayClientbound& p) {
        return std::holds_alternative<cb::EntityHeadLook>(p);
    });
    ASSERT_NE(head, got.end());
    ASSERT_EQ(all_of<cb::EntityEquipment>(got).size(), 1U);
    const auto room = static_cast<std::uint32_t>(head - got.begin());

    TestViewer late = newcomer("Late", 4);
    OutboundPacket filler =
        OutboundPacket::preframed(std::make_shared<const protocol::Bytes>(),
                                  static_cast<std::uint32_t>(kOutboundQueueEntries) - room);
    ASSERT_EQ(late.player->outbound.try_push(filler), SendResult::sent);
    sync_viewer_tracking(ctx, late.player);
    ASSERT_TRUE(late.player->is_tracking_player(mover.player->uuid()));
    ASSERT_FALSE(late.player->is_closing());
    EXPECT_TRUE(late.player->state_missed.load());
    const auto spawned = late.take_all();
    EXPECT_EQ(all_of<cb::SpawnPlayer>(spawned).size(), 1U);
    EXPECT_TRUE(all_of<cb::EntityHeadLook>(spawned).empty());
    EXPECT_TRUE(all_of<cb::EntityEquipment>(spawned).empty());
    snapshot.push_back(late.player);
    resend_missed_state_with_snapshot(ctx, snapshot);
    const auto resent = late.take_all();
    const auto looks = all_of<cb::EntityHeadLook>(resent);
    const auto items = all_of<cb::EntityEquipment>(resent);
    ASSERT_EQ(looks.size(), 1U);
    EXPECT_EQ(looks[0]->entity_id, id);
    EXPECT_EQ(looks[0]->head_yaw, static_cast<std::int8_t>(entities::angle_byte(90)));
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0]->slot, 0);
    ASSERT_TRUE(items[0]->item);
    EXPECT_EQ(items[0]->item->item_id, 276);
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
}

TEST_F(Movement, NoMovementAfterWorldChangeUntilResynced) {
    {
        auto lock = mover.player->world.lock();
        *lock = "nether";
    }
    EXPECT_TRUE(step({5, 64, 5, 0, 0, true}).empty());
}

TEST_F(Movement, SwingsAtOnceThenCoalesced) {
    server.current_tick_value = 10;
    for (int i = 0; i < 3; ++i) record_player_swing(ctx, *mover.player, "world");
    EXPECT_EQ(all_of<cb::Animation>(viewer.take()).size(), 1U);
    EXPECT_EQ(server.pending_visual_marks.load(), 1);
    flush_dirty_player_visuals_with_snapshot(ctx, snapshot);
    EXPECT_EQ(all_of<cb::Animation>(viewer.take()).size(), 1U);
    EXPECT_EQ(server.pending_visual_marks.load(), 0);
    flush_dirty_player_visuals_with_snapshot(ctx, snapshot);
    EXPECT_TRUE(viewer.take().empty());
}

TEST_F(Movement, InvisibleArmourIsNeverSent) {
    mover.player->invisible = true;
    record_player_equipment_change(ctx, *mover.player, "world", 4,
                                   types::ItemStack{310, 1, 0, std::nullopt});
    EXPECT_TRUE(viewer.take().empty());
    record_player_equipment_change(ctx, *mover.player, "world", 0,
                                   types::ItemStack{276, 1, 0, std::nullopt});
    const auto out = viewer.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::EntityEquipment>(out[0]).slot, 0);
}

TEST_F(Movement, ItemUseStartsOnceAndClearingTellsTheAnticheat) {
    int told = 0;
    ctx.hooks.on_item_use_end = [&](const common::Uuid&) { ++told; };
    EXPECT_FALSE(clear_active_item_use(ctx, *mover.player).has_value());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(mover.take().empty());
    ActiveItemUse use;
    use.kind = 1;
    use.item = types::ItemStack{260, 1, 0, std::nullopt};
    server.current_tick_value = 5;
    start_active_item_use(ctx, *mover.player, use);
    server.current_tick_value = 6;
    start_active_item_use(ctx, *mover.player, use);
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(viewer.take()).size(), 1U);
    EXPECT_TRUE(clear_active_item_use(ctx, *mover.player).has_value());
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(mover.take()).size(), 1U);
    EXPECT_EQ(all_of<cb::EntityMetadataPacket>(viewer.take()).size(), 1U);
}

}  // namespace
}  // namespace orvane::server
