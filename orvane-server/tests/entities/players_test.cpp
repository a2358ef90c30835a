// Player visibility: the small-world and crowded rules, spawn packets,
// hidden pairs, unlinking and the disconnect clean-up.
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/preframe.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "tracking_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;
using testing::all_of;
using testing::TestViewer;
using types::EntityId;
using types::Location;

// What a viewer's connection writes for its queued entries: pre-framed bytes as
// they are, typed packets through a translator of the viewer's own, which so
// keeps the state the connection's would.
struct WireReader {
    explicit WireReader(TestViewer& v) : viewer(v), translator(v.player->protocol_version) {}

    // The bytes of everything queued since the last call.
    protocol::Bytes take() {
        std::vector<OutboundPacket> entries;
        viewer.rx.try_recv_many(entries, 4096);
        protocol::Bytes out;
        for (const auto& e : entries) {
            if (e.kind() != OutboundPacket::Kind::Packet)
                out.insert(out.end(), e.bytes()->begin(), e.bytes()->end());
            else
                append(out, *e.packet(), translator);
        }
        return out;
    }
    // The packets framed as a connection of this viewer's kind writes them, from a fresh
    // translator.
    protocol::Bytes expected(const std::vector<PlayClientbound>& packets) const {
        protocol::multiversion::VersionTranslator fresh(viewer.player->protocol_version);
        protocol::Bytes out;
        for (const auto& p : packets) append(out, p, fresh);
        return out;
    }

    // The same through the viewer's own translator, as its connection would write them next.
    protocol::Bytes next(const std::vector<PlayClientbound>& packets) {
        protocol::Bytes out;
        for (const auto& p : packets) append(out, p, translator);
        return out;
    }

    TestViewer& viewer;
    protocol::multiversion::VersionTranslator translator;

private:
    void append(protocol::Bytes& out, const PlayClientbound& packet,
                protocol::multiversion::VersionTranslator& t) const {
        auto pairs = t.encode_play_clientbound(packet);
        ASSERT_TRUE(pairs);
        const std::int32_t protocol = viewer.player->protocol_version;
        for (const auto& raw : *pairs) {
            auto frame = protocol::try_preframe_packet_with_limit(
                viewer.player->compression_threshold,
                protocol::multiversion::preframe_limit(protocol), raw.id, raw.payload);
            ASSERT_TRUE(frame);
            out.insert(out.end(), (*frame)->begin(), (*frame)->end());
        }
    }
};

// A server of its own, for checks that run two alike servers side by side.
struct Twin {
    ServerInner server{types::config::ServerConfig{}};
    entities::WorldEntities entities;
    entities::PassengerLinks passengers;
    TrackingContext ctx{server, entities, passengers, {}};
    std::vector<TestViewer> all;

    // Everyone gone, or the trackers' links keep the records alive past the test.
    void leave_all() {
        for (auto& p : all) {
            unregister_online_player(server, p.player->uuid(), p.player->entity_id,
                                     lower_case_name(p.player->name()));
            clear_viewer_tracking_on_disconnect(ctx, *p.player);
        }
    }
};

class PlayerTracking : public testing::TrackingFixture {
protected:
    // Far outside the chunks the viewers load.
    static constexpr Location kApart{-300, 64, -300, 0, 0, true};
    // A viewer at the origin with chunks -8..8 loaded in both directions.
    TestViewer add_viewer(const std::string& name, std::int32_t id,
                          Location at = {0.5, 64, 0.5, 0, 0, true}) {
        auto v = add_player(name, id, at);
        for (int x = -8; x <= 8; ++x)
            for (int z = -8; z <= 8; ++z) v.load_chunk(x, z);
        return v;
    }
    // `count` players on a ring of the given radius around the origin.
    std::vector<TestViewer> add_ring(int count, double radius, std::int32_t first_id) {
        std::vector<TestViewer> out;
        for (int i = 0; i < count; ++i) {
            const double a = 2 * 3.141592653589793 * i / count;
            out.push_back(add_player(
                "P" + std::to_string(first_id + i), first_id + i,
                {0.5 + radius * std::cos(a), 64, 0.5 + radius * std::sin(a), 0, 0, true}));
        }
        return out;
    }
    static std::size_t tracked_count(const TestViewer& v) {
        auto lock = v.player->tracked_players.lock();
        return lock->size();
    }
    // The player gone as a disconnect takes it away, its leave announced.
    void leave(const TestViewer& p) {
        unregister_online_player(server, p.player->uuid(), p.player->entity_id,
                                 lower_case_name(p.player->name()));
        clear_viewer_tracking_on_disconnect(ctx, *p.player);
        announce_leave(ctx, p.player, std::nullopt);
    }
    void expect_links_consistent(const std::vector<std::shared_ptr<ConnectedPlayer>>& all) {
        for (const auto& v : all) {
            auto lock = v->tracked_players.lock();
            for (const auto& [uuid, _] : *lock) {
                auto t = online_player(server, uuid);
                ASSERT_TRUE(t);
                auto tl = t->player_trackers.lock();
                EXPECT_TRUE(tl->contains(v->uuid()));
            }
        }
    }
};

TEST_F(PlayerTracking, RangeFromActivationRange) {
    EXPECT_EQ(player_tracking_range(16.0), 32.0);
    EXPECT_EQ(player_tracking_range(40.0), 40.0);
    EXPECT_EQ(player_tracking_range(100.0), 64.0);
}

TEST_F(PlayerTracking, SmallWorldTracksEveryoneInLoadedChunksCrowdedUsesRange) {
    auto v = add_viewer("Viewer", 1);
    auto ring = add_ring(31, 100.0, 100);  // 32 players in the world
    sync_viewer_tracking(ctx, v.player);
    EXPECT_EQ(tracked_count(v), 31U);
    auto extra = add_player("Extra", 200, {5, 64, 5, 0, 0, true});  // 33: crowded
    sync_viewer_tracking(ctx, v.player);
    EXPECT_EQ(tracked_count(v), 1U);
    EXPECT_TRUE(v.player->is_tracking_player(extra.player->uuid()));
    std::vector<std::shared_ptr<ConnectedPlayer>> all{v.player, extra.player};
    for (auto& r : ring) all.push_back(r.player);
    expect_links_consistent(all);
    for (auto& r : ring) {
        auto lock = r.player->player_trackers.lock();
        EXPECT_TRUE(lock->empty());
    }
}

TEST_F(PlayerTracking, CrowdedMarginKeepsTrackedButDoesNotAdd) {
    auto v = add_viewer("Viewer", 1);
    auto ring = add_ring(32, 80.0, 100);  // far away, out of range
    auto a = add_player("Alpha", 2, {0.5 + 30, 64, 0.5, 0, 0, true});
    auto b = add_player("Beta", 3, {0.5, 64, 0.5 + 34, 0, 0, true});
    sync_viewer_tracking(ctx, v.player);
    EXPECT_TRUE(v.player->is_tracking_player(a.player->uuid()));
    EXPECT_FALSE(v.player->is_tracking_player(b.player->uuid()));
    a.move_to({0.5 + 34, 200, 0.5, 0, 0, true});  // between R and R + 4; height never counts
    sync_viewer_tracking(ctx, v.player);
    EXPECT_TRUE(v.player->is_tracking_player(a.player->uuid()));
    a.move_to({0.5 + 36.5, 64, 0.5, 0, 0, true});
    sync_viewer_tracking(ctx, v.player);
    EXPECT_FALSE(v.player->is_tracking_player(a.player->uuid()));
}

TEST_F(PlayerTracking, CrowdedCapKeepsNearestWithTrackedBias) {
    for (double rival : {9.5, 9.0}) {
        SetUp();
        auto v = add_viewer("Viewer", 1);
        auto tracked = add_player("Tracked", 2, {0.5 + 10, 64, 0.5, 0, 0, true});
        sync_viewer_tracking(ctx, v.player);  // alone: tracked
        ASSERT_TRUE(v.player->is_tracking_player(tracked.player->uuid()));
        auto ring = add_ring(63, 3.0, 100);
        auto other = add_player("Rival", 3, {0.5 - rival, 64, 0.5, 0, 0, true});
        auto far = add_ring(5, 20.0, 300);  // 70 eligible in all
        sync_viewer_tracking(ctx, v.player);
        EXPECT_EQ(tracked_count(v), 64U);
        for (auto& r : ring) EXPECT_TRUE(v.player->is_tracking_player(r.player->uuid()));
        EXPECT_EQ(v.player->is_tracking_player(tracked.player->uuid()), rival == 9.5) << rival;
        EXPECT_EQ(v.player->is_tracking_player(other.player->uuid()), rival == 9.0) << rival;
        for (auto& r : ring)
            unregister_online_player(server, r.player->uuid(), r.player->entity_id,
                                     lower_case_name(r.player->name()));
        for (auto& r : far)
            unregister_online_player(server, r.player->uuid(), r.player->entity_id,
                                     lower_case_name(r.player->name()));
        for (auto* p : {&v, &tracked, &other})
            unregister_online_player(server, p->player->uuid(), p->player->entity_id,
                                     lower_case_name(p->player->name()));
    }
}

TEST_F(PlayerTracking, CrowdedTargetMovesOnlyChangeTrackersAndViewersWithRoom) {
    auto full = add_viewer("Full", 1);
    auto ring = add_ring(64, 3.0, 100);
    auto far = add_ring(32, 90.0, 300);  // crowded either way
    sync_viewer_tracking(ctx, full.player);
    ASSERT_EQ(tracked_count(full), 64U);
    auto roomy = add_viewer("Roomy", 2);
    auto target = add_player("Target", 3, {0.5 + 80, 64, 0.5, 0, 0, true});
    sync_player_visibility_for_target(ctx, target.player);  // out of range: nobody
    ASSERT_FALSE(roomy.player->is_tracking_player(target.player->uuid()));
    ASSERT_EQ(tracked_count(roomy), 0U);
    // It walks into range: the viewer with room sees it, the full one does not.
    target.move_to({0.5 + 20, 64, 0.5, 0, 0, true});
    sync_player_visibility_for_target(ctx, target.player);
    EXPECT_TRUE(roomy.player->is_tracking_player(target.player->uuid()));
    EXPECT_FALSE(full.player->is_tracking_player(target.player->uuid()));
    EXPECT_EQ(tracked_count(full), 64U);
    // A tracker that is full drops it once it walks beyond the margin.
    const auto r = ring.front().player;
    ASSERT_TRUE(full.player->is_tracking_player(r->uuid()));
    {
        auto lock = r->state.lock();
        lock->location = {0.5 + 70, 64, 0.5, 0, 0, true};
    }
    full.take();
    sync_player_visibility_for_target(ctx, r);
    EXPECT_FALSE(full.player->is_tracking_player(r->uuid()));
    const auto out = full.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::DestroyEntities>(out[0]).entity_ids,
              std::vector<std::int32_t>{r->entity_id.raw()});
    std::vector<std::shared_ptr<ConnectedPlayer>> all{full.player, roomy.player, target.player};
    for (auto& p : ring) all.push_back(p.player);
    expect_links_consistent(all);
}

// A crowded world's target walking across chunks leaves every viewer with
// room tracking just what a full sync of that viewer would: near and far of
// the range and of its kept margin, into a chunk a viewer has not loaded,
// hidden from one, past a spectator and a viewer of another world. A full
// viewer is never given it by the walk.
TEST_F(PlayerTracking, CrowdedWalkLeavesViewersWithRoomTrackingAsAFullSyncWould) {
    const double r = player_tracking_range(server);
    std::vector<TestViewer> all;
    const auto join = [&](const std::string& name, std::int32_t id, Location at,
                          std::string world = "world") {
        all.push_back(add_player(name, id, at, std::move(world)));
        return all.size() - 1;
    };
    const auto load_all = [&](std::size_t i, int x0, int x1, int z0, int z1) {
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z) all[i].load_chunk(x, z);
    };
    all.reserve(160);
    const std::size_t target = join("Walker", 2, {0.5, 64, 0.5, 0, 0, true});
    struct Spot {
        const char* name;
        double x, z;
    };
    const Spot spots[] = {{"Near", 0.5, 0.5},    {"East", 40.5, 0.5},    {"West", -45.5, 10.5},
                          {"North", 0.5, -70.5}, {"Hidden", 10.5, 10.5}, {"Ghost", -10.5, -10.5},
                          {"Patchy", 20.5, 20.5}};
    std::vector<std::size_t> viewers;
    std::int32_t id = 10;
    for (const Spot& s : spots) {
        viewers.push_back(join(s.name, id++, {s.x, 64, s.z, 0, 0, true}));
        load_all(viewers.back(), -8, 8, -8, 8);
    }
    const std::size_t patchy = viewers.back();
    {
        auto lock = all[patchy].player->state.lock();
        lock->loaded_chunks.clear();
    }
    load_all(patchy, 0, 4, 0, 4);
    server.hidden_players.insert({all[viewers[4]].player->uuid(), all[target].player->uuid()});
    all[viewers[5]].player->state.lock()->gamemode = types::GameMode::Spectator;
    const std::size_t arena = join("Arena", id++, {5.5, 64, 5.5, 0, 0, true}, "orvane_arena");
    load_all(arena, -8, 8, -8, 8);
    // A full viewer with 64 around it, far from the others.
    const std::size_t full = join("Full", id++, {200.5, 64, 200.5, 0, 0, true});
    load_all(full, 4, 20, 4, 20);
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * 3.141592653589793 * i / 64;
        join("Crowd" + std::to_string(i), 100 + i,
             {200.5 + 3 * std::cos(a), 64, 200.5 + 3 * std::sin(a), 0, 0, true});
    }
    const auto sync_everyone = [&] {
        for (auto& p : all) sync_viewer_tracking(ctx, p.player);
    };
    const auto tracked_sets = [&] {
        std::vector<std::set<common::Uuid>> out;
        for (auto& p : all) {
            auto lock = p.player->tracked_players.lock();
            std::set<common::Uuid> ids;
            for (const auto& [uuid, _] : *lock) ids.insert(uuid);
            out.push_back(std::move(ids));
        }
        return out;
    };
    sync_everyone();
    ASSERT_EQ(tracked_count(all[full]), 64U);
    // East's range and margin, out along x; West's, along z; into Patchy's
    // unloaded chunks and back; past the full viewer; home.
    const Spot walk[] = {
        {"by Near", 20.5, 0.5},
        {"just inside East's range", 40.5 + r - 0.25, 0.5},
        {"in East's margin", 40.5 + r + 3.75, 0.5},
        {"just past East's margin", 40.5 + r + 4.25, 0.5},
        {"back inside East's range", 40.5 + r - 0.25, 0.5},
        {"just inside West's range", -45.5, 10.5 + r - 0.25},
        {"in West's margin", -45.5, 10.5 + r + 3.75},
        {"inside North's range", 0.5, -70.5 + r - 1.0},
        {"in Patchy's loaded corner", 30.5, 30.5},
        {"beyond Patchy's chunks", 90.5, 30.5},
        {"by the full viewer", 180.5, 200.5},
        {"home", 0.5, 0.5},
    };
    for (const Spot& step : walk) {
        SCOPED_TRACE(step.name);
        all[target].move_to({step.x, 64, step.z, 0, 0, true});
        sync_player_visibility_for_target(ctx, all[target].player);
        const auto walked = tracked_sets();
        EXPECT_FALSE(walked[full].contains(all[target].player->uuid()));
        EXPECT_FALSE(walked[viewers[4]].contains(all[target].player->uuid()));
        EXPECT_FALSE(walked[arena].contains(all[target].player->uuid()));
        sync_everyone();
        const auto synced = tracked_sets();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (i == full) continue;
            EXPECT_EQ(walked[i], synced[i]) << all[i].player->name();
        }
    }
    std::vector<std::shared_ptr<ConnectedPlayer>> links;
    for (auto& p : all) links.push_back(p.player);
    expect_links_consistent(links);
    // Everyone synced tracks everyone near: each leaves, or the trackers'
    // links keep the players alive past the test.
    for (auto& p : all) leave(p);
}

// The walker syncs from the tick's taken positions on one server and from the
// records of everyone on a twin with the same players, which never takes
// them. Each step of the walk changes something first: a join, a leave, a
// hidden pair, a spectator, a closing player. After each step both must
// track the same players, within the cap, ties in score included.
TEST_F(PlayerTracking, CrowdedWalkerSyncedFromTakenPositionsTracksAsAScanOfEveryoneWould) {
    Twin taken, scan;
    const double r = player_tracking_range(taken.server);
    const auto join = [&](const std::string& name, std::int32_t id, double x, double z,
                          const std::string& world = "world") {
        for (Twin* s : {&taken, &scan})
            s->all.push_back(
                testing::add_test_player(s->server, name, id, {x, 64, z, 0, 0, true}, world));
        return taken.all.size() - 1;
    };
    const std::size_t walker = join("Walker", 1, 0.5, 0.5);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> spread(-40.0, 40.0);
    std::int32_t next_id = 100;
    for (int i = 0; i < 160; ++i) {
        const double x = spread(rng), z = spread(rng);
        join("Crowd" + std::to_string(i), next_id++, x, z);
    }
    // Pairs on one spot score alike: the cap falls between them on some steps.
    for (int i = 0; i < 12; ++i) {
        const double a = 0.7 * i, d = 3.0 + 1.5 * i;
        for (int k = 0; k < 2; ++k)
            join("Pair" + std::to_string(i) + "_" + std::to_string(k), next_id++,
                 0.5 + d * std::cos(a), 0.5 + d * std::sin(a));
    }
    // Just inside and just past the range and the kept margin, east of the walk's end.
    for (double d : {r - 0.1, r + 0.1, r + kKeepMargin - 0.1, r + kKeepMargin + 0.1}) {
        const std::int32_t id = next_id++;
        join("Edge" + std::to_string(id), id, 100.5 + d, 0.5);
    }
    for (int i = 0; i < 20; ++i) {
        const double x = spread(rng) / 4, z = spread(rng) / 4;
        join("Arena" + std::to_string(i), next_id++, x, z, "orvane_arena");
    }
    // Four stacks of 32 on one spot each, all alike from the corner their
    // chunks share: the cap falls inside a tie that spans chunks.
    for (double x : {205.0, 211.0})
        for (double z : {205.0, 211.0})
            for (int i = 0; i < 32; ++i) {
                const std::int32_t id = next_id++;
                join("Stack" + std::to_string(id), id, x, z);
            }
    // A ring of 64 filling a chunk, and one beyond its edge whom only the
    // tracked bias keeps ahead of them, with a row farther off in his chunk.
    for (int i = 0; i < 64; ++i) {
        const double a = 2 * 3.141592653589793 * i / 64;
        join("Ring" + std::to_string(i), next_id++, 408.0 + 7.9 * std::cos(a),
             408.0 + 7.9 * std::sin(a));
    }
    const std::size_t kept = join("Kept", next_id++, 408.0, 416.5);
    for (int i = 0; i < 64; ++i) join("Row" + std::to_string(i), next_id++, 400.5 + i / 4.5, 431.0);
    // The walker's view, a square around its chunk less one chunk beside it.
    const auto view_around = [&](double x, double z) {
        const auto c = entities::chunk_of(x, z);
        for (Twin* s : {&taken, &scan}) {
            auto lock = s->all[walker].player->state.lock();
            lock->loaded_chunks.clear();
            for (int dx = -4; dx <= 4; ++dx)
                for (int dz = -4; dz <= 4; ++dz)
                    if (dx != 1 || dz != 0) lock->loaded_chunks.insert({c.x + dx, c.z + dz});
        }
    };
    const auto tracked_by = [&](Twin& s) {
        std::set<common::Uuid> ids;
        auto lock = s.all[walker].player->tracked_players.lock();
        for (const auto& [uuid, _] : *lock) ids.insert(uuid);
        return ids;
    };
    const auto nearest_tracked = [&](double x, double z) {
        const auto ids = tracked_by(taken);
        std::size_t best = 0;
        double best_d = 1e18;
        for (std::size_t i = 0; i < taken.all.size(); ++i) {
            const auto& p = taken.all[i].player;
            if (!ids.contains(p->uuid())) continue;
            const auto at = p->state.read()->location;
            const double d = (at.x - x) * (at.x - x) + (at.z - z) * (at.z - z);
            if (d < best_d) best = i, best_d = d;
        }
        return best;
    };
    enum class Change { none, arrive, leave, hide, spectate, close, unhide };
    struct Step {
        const char* name;
        double x, z;
        Change change;
        bool keeps = false;  // tracks the one beyond the ring
    };
    const Step walk[] = {
        {"in the crowd", 0.5, 0.5, Change::none},
        {"east over a chunk edge", 16.5, 0.5, Change::none},
        {"and back", 15.5, 0.5, Change::arrive},
        {"north over a chunk edge", 15.5, -0.5, Change::leave},
        {"by the view's gap", 30.5, 4.5, Change::hide},
        {"over a corner", 32.1, 16.1, Change::spectate},
        {"to the crowd's edge", 44.5, 0.5, Change::close},
        {"out of the crowd", 80.5, 0.5, Change::arrive},
        {"by the edge players", 100.5, 0.5, Change::none},
        {"a step on", 100.9, 0.5, Change::unhide},
        {"back into the crowd", 8.5, 8.5, Change::leave},
        {"west", -20.5, 3.5, Change::arrive},
        {"over the west edge", -16.5, 3.5, Change::close},
        {"by the ring, its chunk out of view", 396.0, 412.0, Change::none},
        {"inside the ring", 408.0, 408.0, Change::none, true},
        {"at the stacks' corner", 208.0, 208.0, Change::none},
        {"a step off the corner", 208.2, 208.0, Change::none},
        {"home", 0.5, 0.5, Change::none},
    };
    const auto sync_walker = [&] {
        const auto at = taken.all[walker].player->state.read()->location;
        view_around(at.x, at.z);
        ASSERT_TRUE(publish_world_player_positions(taken.server, "world"));
        sync_viewer_tracking(taken.ctx, taken.all[walker].player);
        sync_viewer_tracking(scan.ctx, scan.all[walker].player);
    };
    sync_walker();
    std::size_t hidden = 0;
    bool capped = false;
    for (const Step& step : walk) {
        SCOPED_TRACE(step.name);
        const auto here = taken.all[walker].player->state.read()->location;
        const std::size_t who = nearest_tracked(here.x, here.z);
        if (step.change != Change::none && step.change != Change::arrive &&
            step.change != Change::unhide) {
            ASSERT_NE(who, walker);
        }
        switch (step.change) {
            case Change::none:
                break;
            case Change::arrive: {  // beside where the walker goes
                const std::int32_t id = next_id++;
                join("Late" + std::to_string(id), id, step.x + 1.25, step.z - 0.75);
                break;
            }
            case Change::leave:
                for (Twin* s : {&taken, &scan}) {
                    const auto& p = s->all[who].player;
                    unregister_online_player(s->server, p->uuid(), p->entity_id,
                                             lower_case_name(p->name()));
                    clear_viewer_tracking_on_disconnect(s->ctx, *p);
                    announce_leave(s->ctx, p, std::nullopt);
                }
                break;
            case Change::hide:
                hidden = who;
                [[fallthrough]];
            case Change::unhide:
                for (Twin* s : {&taken, &scan}) {
                    const std::pair pair{s->all[walker].player->uuid(),
                                         s->all[hidden].player->uuid()};
                    if (step.change == Change::hide)
                        s->server.hidden_players.insert(pair);
                    else
                        s->server.hidden_players.erase(pair);
                }
                break;
            case Change::spectate:
                for (Twin* s : {&taken, &scan})
                    s->all[who].player->state.lock()->gamemode = types::GameMode::Spectator;
                break;
            case Change::close:
                for (Twin* s : {&taken, &scan}) s->all[who].player->closed.store(true);
                break;
        }
        for (Twin* s : {&taken, &scan}) s->all[walker].move_to({step.x, 64, step.z, 0, 0, true});
        sync_walker();
        const auto seen = tracked_by(taken);
        EXPECT_EQ(seen, tracked_by(scan));
        EXPECT_LE(seen.size(), kTrackedPlayerCap);
        capped = capped || seen.size() == kTrackedPlayerCap;
        if (step.change == Change::hide) {
            EXPECT_FALSE(seen.contains(taken.all[hidden].player->uuid()));
        }
        if (step.keeps) {
            EXPECT_TRUE(seen.contains(taken.all[kept].player->uuid()));
        }
        for (const auto& p : taken.all) {
            if (p.player->world.unlocked() != "world") {
                EXPECT_FALSE(seen.contains(p.player->uuid()));
            }
        }
    }
    EXPECT_TRUE(capped);
    taken.leave_all();
    scan.leave_all();
}

// Each crossing of a crowded world's walkers looks only at their trackers and
// the viewers with room on one server, and at every viewer of the list on a
// twin with the same players. Each step changes something first: a join, a
// leave, a pair hidden or shown, a spectator, a tracker gone to another world
// or only named there, a closing viewer, a re-sync of everyone. After each
// step every player must track the same players, be tracked by the same and
// have been sent the same bytes on both.
TEST_F(PlayerTracking, CrowdedCrossingLooksAtTrackersAndViewersWithRoomAsAPassOverEveryone) {
    Twin narrow, every;
    const auto view_around = [&](std::size_t i, double x, double z) {
        const auto c = entities::chunk_of(x, z);
        for (Twin* s : {&narrow, &every}) {
            auto lock = s->all[i].player->state.lock();
            lock->loaded_chunks.clear();
            for (int dx = -5; dx <= 5; ++dx)
                for (int dz = -5; dz <= 5; ++dz)
                    if (i % 7 != 3 || dx != 1 || dz != 0)
                        lock->loaded_chunks.insert({c.x + dx, c.z + dz});
        }
    };
    std::int32_t next_id = 1;
    const auto join = [&](const std::string& name, double x, double z,
                          const std::string& world = "world") {
        const std::int32_t id = next_id++;
        for (Twin* s : {&narrow, &every})
            s->all.push_back(testing::add_test_player(s->server, name + std::to_string(id), id,
                                                      {x, 64, z, 0, 0, true}, world));
        view_around(narrow.all.size() - 1, x, z);
        return narrow.all.size() - 1;
    };
    narrow.all.reserve(400);
    every.all.reserve(400);
    std::vector<std::size_t> walkers;
    for (int i = 0; i < 3; ++i) walkers.push_back(join("Walker", 0.5 + 5 * i, 0.5));
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> near(-20.0, 20.0), far(-70.0, 70.0);
    for (int i = 0; i < 110; ++i) {  // full viewers
        const double x = near(rng), z = near(rng);
        join("Crowd", x, z);
    }
    for (int i = 0; i < 50; ++i) {  // viewers with room
        const double x = 300 + far(rng), z = far(rng);
        join("Sparse", x, z);
    }
    for (int i = 0; i < 8; ++i) {  // alike to a walker on the spot between them
        const double x = 300.5 + 9 * i, z = 0.5;
        join("Pair", x, z);
        join("Pair", x, z);
    }
    for (int i = 0; i < 12; ++i) {
        const double x = near(rng), z = near(rng);
        join("Arena", x, z, "orvane_arena");
    }
    const auto sync_everyone = [&] {
        for (Twin* s : {&narrow, &every})
            for (auto& p : s->all) sync_viewer_tracking(s->ctx, p.player);
    };
    sync_everyone();
    const auto ids_of = [](const auto& map) {
        std::set<common::Uuid> ids;
        for (const auto& [uuid, _] : map) ids.insert(uuid);
        return ids;
    };
    const auto expect_same = [&] {
        for (std::size_t i = 0; i < narrow.all.size(); ++i) {
            const auto& a = narrow.all[i].player;
            const auto& b = every.all[i].player;
            SCOPED_TRACE(a->name());
            std::set<std::pair<common::Uuid, std::int32_t>> tracked_a, tracked_b;
            for (const auto& [uuid, id] : *a->tracked_players.lock())
                tracked_a.insert({uuid, id.raw()});
            for (const auto& [uuid, id] : *b->tracked_players.lock())
                tracked_b.insert({uuid, id.raw()});
            EXPECT_EQ(tracked_a, tracked_b);
            EXPECT_LE(tracked_a.size(), kTrackedPlayerCap);
            // One trackers lock at a time: they share a rank.
            const auto trackers_a = ids_of(*a->player_trackers.lock());
            EXPECT_EQ(trackers_a, ids_of(*b->player_trackers.lock()));
            const auto sent_a = WireReader(narrow.all[i]).take();
            const auto sent_b = WireReader(every.all[i]).take();
            EXPECT_TRUE(sent_a == sent_b) << sent_a.size() << " and " << sent_b.size() << " bytes";
        }
    };
    expect_same();
    // The first of the walker's trackers by uuid, or the walker when none.
    const auto a_tracker = [&](std::size_t walker) {
        const auto ids = ids_of(*narrow.all[walker].player->player_trackers.lock());
        for (std::size_t i = 0; i < narrow.all.size(); ++i)
            if (!ids.empty() && narrow.all[i].player->uuid() == *ids.begin()) return i;
        return walker;
    };
    enum class Change { none, arrive, leave, hide, show, spectate, away, renamed, close, resync };
    struct Step {
        const char* name;
        std::size_t walker;
        double x, z;
        Change change;
    };
    const Step walk[] = {
        {"over a chunk edge in the crowd", 0, 16.5, 0.5, Change::none},
        {"and back, someone joining beside him", 0, 15.5, 0.5, Change::arrive},
        {"north, a tracker leaving", 1, 5.5, -0.5, Change::leave},
        {"hidden from a tracker", 0, 20.5, 8.5, Change::hide},
        {"shown to him again", 0, 30.5, 8.5, Change::show},
        {"a tracker a spectator", 2, 10.5, 17.5, Change::spectate},
        {"a tracker gone to the arena", 1, -16.5, 3.5, Change::away},
        {"a tracker named in the arena, still listed here", 2, -0.5, -16.5, Change::renamed},
        {"a tracker closing", 0, 40.5, 0.5, Change::close},
        {"out of the crowd, its trackers left with room", 0, 150.5, 0.5, Change::none},
        {"another into the crowd's room", 1, 3.5, 3.5, Change::none},
        {"and the third", 2, -3.5, -3.5, Change::none},
        {"among the sparse viewers", 0, 300.5, 0.5, Change::none},
        {"between a pair", 1, 327.5, 0.5, Change::arrive},
        {"a step on", 1, 336.5, 16.5, Change::none},
        {"back, everyone re-synced", 0, 0.5, 0.5, Change::resync},
        {"out again", 2, 120.5, -40.5, Change::leave},
        {"home", 2, 10.5, 0.5, Change::none},
    };
    for (const Step& step : walk) {
        SCOPED_TRACE(step.name);
        const std::size_t walker = walkers[step.walker];
        const std::size_t who = a_tracker(walker);
        const auto both = [&](auto&& f) {
            for (Twin* s : {&narrow, &every}) f(*s);
        };
        switch (step.change) {
            case Change::none:
                break;
            case Change::arrive: {
                const std::size_t i = join("Late", step.x + 1.25, step.z - 0.75);
                both([&](Twin& s) { sync_viewer_tracking(s.ctx, s.all[i].player); });
                break;
            }
            case Change::leave:
                ASSERT_NE(who, walker);
                both([&](Twin& s) {
                    const auto& p = s.all[who].player;
                    unregister_online_player(s.server, p->uuid(), p->entity_id,
                                             lower_case_name(p->name()));
                    clear_viewer_tracking_on_disconnect(s.ctx, *p);
                    announce_leave(s.ctx, p, std::nullopt);
                });
                break;
            case Change::hide:
            case Change::show:
                both([&](Twin& s) {
                    const std::pair pair{s.all[who].player->uuid(), s.all[walker].player->uuid()};
                    if (step.change == Change::hide)
                        s.server.hidden_players.insert(pair);
                    else
                        s.server.hidden_players.clear();
                });
                break;
            case Change::spectate:
                both([&](Twin& s) {
                    s.all[who].player->state.lock()->gamemode = types::GameMode::Spectator;
                });
                break;
            case Change::away:
                ASSERT_NE(who, walker);
                both([&](Twin& s) {
                    *s.all[who].player->world.lock() = "orvane_arena";
                    common::MutexLock g(s.server.registry_lock);
                    move_player_world_index_locked(s.server, s.all[who].player, "world",
                                                   "orvane_arena");
                });
                break;
            case Change::renamed:
                ASSERT_NE(who, walker);
                both([&](Twin& s) { *s.all[who].player->world.lock() = "orvane_arena"; });
                break;
            case Change::close:
                ASSERT_NE(who, walker);
                both([&](Twin& s) { s.all[who].player->closed.store(true); });
                break;
            case Change::resync:
                sync_everyone();
                break;
        }
        expect_same();
        both([&](Twin& s) { s.all[walker].move_to({step.x, 64, step.z, 0, 0, true}); });
        view_around(walker, step.x, step.z);
        sync_player_visibility_for_target(narrow.ctx, narrow.all[walker].player);
        tracking_detail::sync_player_visibility_for_target_over_all(every.ctx,
                                                                    every.all[walker].player);
        expect_same();
    }
    narrow.leave_all();
    every.leave_all();
}

// A tracker of a crowded world keeps a target that crosses into another chunk
// while it still may see it there, and the pass sends it nothing; it loses
// the target, with one despawn, for each reason not to see it.
TEST_F(PlayerTracking, CrowdedTrackerKeepsOrLosesACrossingTargetAsItsViewAllows) {
    struct Case {
        const char* name;
        Location to;
        void (*change)(ServerInner&, TestViewer& viewer, const TestViewer& target);
        bool keeps;
    };
    const auto none = +[](ServerInner&, TestViewer&, const TestViewer&) {};
    const Case cases[] = {
        {"a near chunk it has loaded", {0.5 + 20, 64, 0.5 + 20, 0, 0, true}, none, true},
        {"a loaded chunk within the margin", {0.5 + 34, 64, 0.5, 0, 0, true}, none, true},
        {"beyond the margin", {0.5 + 70, 64, 0.5, 0, 0, true}, none, false},
        {"a chunk the tracker has not loaded",
         {0.5 + 20, 64, 0.5, 0, 0, true},
         +[](ServerInner&, TestViewer& v, const TestViewer&) {
             auto lock = v.player->state.lock();
             lock->loaded_chunks.erase({1, 0});
         },
         false},
        {"hidden from the tracker",
         {0.5 + 20, 64, 0.5, 0, 0, true},
         +[](ServerInner& s, TestViewer& v, const TestViewer& t) {
             s.hidden_players.insert({v.player->uuid(), t.player->uuid()});
         },
         false},
        // Left to the tracker's own change of world, which clears its links.
        {"the tracker now in another world",
         {0.5 + 20, 64, 0.5, 0, 0, true},
         +[](ServerInner&, TestViewer& v, const TestViewer&) {
             *v.player->world.lock() = "orvane_arena";
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerInner fresh(types::config::ServerConfig{});
        TrackingContext here{fresh, entities, passengers, {}};
        std::vector<TestViewer> keep;
        const auto join = [&](const std::string& name, std::int32_t id, Location at) {
            keep.push_back(testing::add_test_player(fresh, name, id, at));
            return keep.size() - 1;
        };
        keep.reserve(80);
        const std::size_t v = join("Tracker", 1, {0.5, 64, 0.5, 0, 0, true});
        for (int x = -8; x <= 8; ++x)
            for (int z = -8; z <= 8; ++z) keep[v].load_chunk(x, z);
        const std::size_t t = join("Target", 2, {0.5 + 2, 64, 0.5 + 2, 0, 0, true});
        for (int i = 0; i < 40; ++i) {  // crowded, and the tracker has room for all
            const double a = 2 * 3.141592653589793 * i / 40;
            join("P" + std::to_string(100 + i), 100 + i,
                 {0.5 + 6 * std::cos(a), 64, 0.5 + 6 * std::sin(a), 0, 0, true});
        }
        sync_viewer_tracking(here, keep[v].player);
        ASSERT_TRUE(keep[v].player->is_tracking_player(keep[t].player->uuid()));
        keep[v].take();
        c.change(fresh, keep[v], keep[t]);
        keep[t].move_to(c.to);
        sync_player_visibility_for_target(here, keep[t].player);
        EXPECT_EQ(keep[v].player->is_tracking_player(keep[t].player->uuid()), c.keeps);
        EXPECT_EQ(keep[t].player->player_trackers.lock()->contains(keep[v].player->uuid()),
                  c.keeps);
        const auto out = keep[v].take();
        if (c.keeps) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1U);
            EXPECT_EQ(std::get<cb::DestroyEntities>(out[0]).entity_ids,
                      std::vector<std::int32_t>{2});
        }
        for (auto& p : keep)
            unregister_online_player(fresh, p.player->uuid(), p.player->entity_id,
                                     lower_case_name(p.player->name()));
    }
}

// The tick's re-sync of a crowded world: a viewer whose view changed without a
// sync of its own (a chunk came in, a tracked player walked off without a
// crossing) gets the spawn and the despawn from it more than half a period,
// and at most a whole period, after its last full sync, whichever tick that
// sync fell on.
TEST_F(PlayerTracking, CrowdedResyncFollowsTheLastFullSyncWithinAPeriod) {
    // Entity id 1 is looked at on ticks 19, 39, 59, ...
    const std::uint64_t own_sync_ticks[] = {1, 5, 18, 19, 20, 21, 38, 39, 40};
    for (const std::uint64_t own : own_sync_ticks) {
        SCOPED_TRACE(own);
        ServerInner fresh(types::config::ServerConfig{});
        TrackingContext here{fresh, entities, passengers, {}};
        std::vector<TestViewer> keep;
        std::vector<PlayerPtr> players;
        const auto join = [&](const std::string& name, std::int32_t id, Location at) {
            keep.push_back(testing::add_test_player(fresh, name, id, at));
            players.push_back(keep.back().player);
            return keep.size() - 1;
        };
        keep.reserve(48);
        const std::size_t v = join("Viewer", 1, {0.5, 64, 0.5, 0, 0, true});
        for (int x = -8; x <= 8; ++x)
            for (int z = -8; z <= 8; ++z)
                if (x != 1 || z != 0) keep[v].load_chunk(x, z);
        const std::size_t t = join("Arrival", 2, {0.5 + 20, 64, 0.5, 0, 0, true});  // chunk (1, 0)
        for (int i = 0; i < 40; ++i) {
            const double a = 2 * 3.141592653589793 * i / 40;
            join("P" + std::to_string(100 + i), 100 + i,
                 {0.5 + 6 * std::cos(a), 64, 0.5 + 6 * std::sin(a), 0, 0, true});
        }
        const std::size_t walker = t + 1;
        const std::vector<std::string> crowded{"world"};
        std::optional<std::uint64_t> spawned_at, despawned_at;
        for (std::uint64_t n = 1; n <= 100 && !(spawned_at && despawned_at); ++n) {
            fresh.current_tick_value.store(n);
            if (n == 1 || n == own) {
                sync_viewer_tracking(here, keep[v].player);
                ASSERT_TRUE(keep[v].player->is_tracking_player(keep[walker].player->uuid()));
                ASSERT_FALSE(keep[v].player->is_tracking_player(keep[t].player->uuid()));
            }
            if (n == own) {
                // Changes no pass of their own answers.
                keep[v].load_chunk(1, 0);
                keep[walker].move_to({0.5 + 70, 64, 0.5, 0, 0, true});
            }
            keep[v].take();
            sync_due_viewer_players(here, players, n, crowded);
            for (const auto& p : keep[v].take()) {
                if (auto* s = std::get_if<cb::SpawnPlayer>(&p); s && s->entity_id == 2)
                    spawned_at = n;
                if (auto* d = std::get_if<cb::DestroyEntities>(&p);
                    d && d->entity_ids == std::vector<std::int32_t>{100})
                    despawned_at = n;
            }
        }
        ASSERT_TRUE(spawned_at);
        ASSERT_TRUE(despawned_at);
        EXPECT_EQ(*spawned_at, *despawned_at);
        EXPECT_GT(*spawned_at, own + kViewerResyncTicks / 2);
        EXPECT_LE(*spawned_at, own + kViewerResyncTicks);
        EXPECT_EQ(*spawned_at % (kViewerResyncTicks / 2), 19U);  // on one of its ticks
        for (auto& p : keep)
            unregister_online_player(fresh, p.player->uuid(), p.player->entity_id,
                                     lower_case_name(p.player->name()));
    }
}

TEST_F(PlayerTracking, CrowdedSyncFromTakenPositionsRanksAsTheRecordsDo) {
    // Two viewers on one spot, one synced from the records, one from the taken
    // positions: near, far, beyond the cap and outside the loaded chunks alike.
    auto live = add_viewer("Live", 1);
    auto taken = add_viewer("Taken", 2);
    std::vector<TestViewer> rings;  // 63 nearest fill the cap beside the twin
    for (int r = 0; r < 7; ++r)
        for (auto& p : add_ring(9, 2.0 + 2 * r, 100 + 10 * r)) rings.push_back(std::move(p));
    auto beyond_cap = add_ring(7, 20.0, 200);
    auto edge = add_ring(12, 33.0, 300);   // just outside the range
    auto away = add_ring(12, 150.0, 400);  // outside the loaded chunks
    sync_viewer_tracking(ctx, live.player);
    const auto positions = publish_world_player_positions(server, "world");
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->entries.size(), 96U);
    sync_viewer_tracking(ctx, taken.player);
    const auto tracked_ids = [](const TestViewer& v, const TestViewer& twin) {
        std::set<std::int32_t> ids;
        auto lock = v.player->tracked_players.lock();
        for (const auto& [uuid, id] : *lock)
            if (uuid != twin.player->uuid()) ids.insert(id.raw());
        return ids;
    };
    const auto seen = tracked_ids(live, taken);
    EXPECT_EQ(seen.size(), 63U);  // the cap, less the twin on the same spot
    EXPECT_EQ(tracked_ids(taken, live), seen);
    for (int id : seen) EXPECT_LT(id, 200) << id;
    // The twins track each other; a disconnect would break that cycle.
    for (auto* v : {&live, &taken}) v->player->player_trackers.lock()->clear();
}

TEST_F(PlayerTracking, CrowdedSyncFromTakenPositionsReachesIntoEveryNearChunk) {
    // Twins near a chunk corner: the rings cross many chunks, some only by a
    // hair, so a chunk is passed over only when all of it is out of reach.
    const double cx = -1.0, cz = -1.0;
    const auto around = [&](double r, double a) {
        return Location{cx + r * std::cos(a), 64, cz + r * std::sin(a), 0, 0, true};
    };
    auto live = add_viewer("Live", 1, around(0, 0));
    auto taken = add_viewer("Taken", 2, around(0, 0));
    std::vector<TestViewer> inside;
    for (int i = 0; i < 40; ++i)
        inside.push_back(add_player("In" + std::to_string(i), 100 + i,
                                    around(31.9, 2 * 3.141592653589793 * i / 40)));
    std::vector<TestViewer> outside;
    for (int i = 0; i < 20; ++i)
        outside.push_back(add_player("Out" + std::to_string(i), 200 + i,
                                     around(32.2, 2 * 3.141592653589793 * (i + 0.5) / 20)));
    const auto tracked_ids = [](const TestViewer& v, const TestViewer& twin) {
        std::set<std::int32_t> ids;
        auto lock = v.player->tracked_players.lock();
        for (const auto& [uuid, id] : *lock)
            if (uuid != twin.player->uuid()) ids.insert(id.raw());
        return ids;
    };
    sync_viewer_tracking(ctx, live.player);
    ASSERT_TRUE(publish_world_player_positions(server, "world"));
    sync_viewer_tracking(ctx, taken.player);
    std::set<std::int32_t> want;
    for (int i = 0; i < 40; ++i) want.insert(100 + i);
    EXPECT_EQ(tracked_ids(live, taken), want);
    EXPECT_EQ(tracked_ids(taken, live), want);
    // Tracked ones that step out past the range but within the kept margin stay.
    for (int i = 0; i < 40; ++i) inside[i].move_to(around(35.5, 2 * 3.141592653589793 * i / 40));
    sync_viewer_tracking(ctx, live.player);
    ASSERT_TRUE(publish_world_player_positions(server, "world"));
    sync_viewer_tracking(ctx, taken.player);
    EXPECT_EQ(tracked_ids(live, taken), want);
    EXPECT_EQ(tracked_ids(taken, live), want);
    for (auto* v : {&live, &taken}) v->player->player_trackers.lock()->clear();
}

TEST_F(PlayerTracking, TakenPositionsKeepNoLeftPlayerAlive) {
    auto v = add_viewer("Viewer", 1);
    auto ring = add_ring(40, 10.0, 100);
    ASSERT_TRUE(publish_world_player_positions(server, "world"));
    const std::weak_ptr<ConnectedPlayer> gone = ring.back().player;
    unregister_online_player(server, ring.back().player->uuid(), ring.back().player->entity_id,
                             lower_case_name(ring.back().player->name()));
    ring.pop_back();
    EXPECT_TRUE(gone.expired());
}

TEST_F(PlayerTracking, CrowdedSyncFromTakenPositionsKeepsTheCurrentChecks) {
    auto v = add_viewer("Viewer", 1);
    auto ring = add_ring(40, 10.0, 100);
    ASSERT_TRUE(publish_world_player_positions(server, "world"));
    // After the positions were taken: one closes, one is hidden, one walks off.
    ring[0].player->closed.store(true);
    server.hidden_players.insert({v.player->uuid(), ring[1].player->uuid()});
    ring[2].move_to({0.5 + 60, 64, 0.5, 0, 0, true});
    sync_viewer_tracking(ctx, v.player);
    EXPECT_EQ(tracked_count(v), 38U);
    EXPECT_FALSE(v.player->is_tracking_player(ring[0].player->uuid()));
    EXPECT_FALSE(v.player->is_tracking_player(ring[1].player->uuid()));
    EXPECT_TRUE(v.player->is_tracking_player(ring[2].player->uuid()));  // ranked where it stood
    // Taken two ticks ago: the records answer, and the one that walked off goes.
    server.current_tick_value.store(2);
    sync_viewer_tracking(ctx, v.player);
    EXPECT_FALSE(v.player->is_tracking_player(ring[2].player->uuid()));
    EXPECT_EQ(tracked_count(v), 37U);
    // Fresh ones, then someone joins: the world's list changed, so the records answer.
    ASSERT_TRUE(publish_world_player_positions(server, "world"));
    ring[3].move_to({0.5 - 60, 64, 0.5, 0, 0, true});
    auto late = add_player("Late", 500, {3.5, 64, 0.5, 0, 0, true});
    sync_viewer_tracking(ctx, v.player);
    EXPECT_TRUE(v.player->is_tracking_player(late.player->uuid()));
    EXPECT_FALSE(v.player->is_tracking_player(ring[3].player->uuid()));
    EXPECT_EQ(tracked_count(v), 37U);
}

// A crowd walks after it was seen: the target scan, a sync from the records
// and one from the taken positions all answer as the locations under the
// state lock say, not as the crowd stood when it came.
TEST_F(PlayerTracking, CrowdedScansSeeWhereTheCrowdWalkedTo) {
    auto seer = add_viewer("Seer", 1);
    auto crowd = add_ring(40, 10.0, 100);
    sync_viewer_tracking(ctx, seer.player);
    ASSERT_EQ(tracked_count(seer), 40U);
    // In range, past the range inside the margin, past the margin, outside the loaded chunks.
    const double radius[] = {20.0, 34.0, 50.0, 200.0};
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        const double a = 0.3 + 2 * 3.141592653589793 * static_cast<double>(i) / 40;
        auto lock = crowd[i].player->state.lock();
        lock->location.x = 0.5 + radius[i % 4] * std::cos(a);
        lock->location.z = 0.5 + radius[i % 4] * std::sin(a);
    }
    const auto distance_sq = [](const ConnectedPlayer& p) {
        const Location at = p.state.read()->location;
        return (at.x - 0.5) * (at.x - 0.5) + (at.z - 0.5) * (at.z - 0.5);
    };
    const auto in_view = [](const ConnectedPlayer& p) {
        const types::ChunkPos c = entities::chunk_of(p.state.read()->location);
        return std::abs(c.x) <= 8 && std::abs(c.z) <= 8;
    };
    const auto crowd_seen = [&](const TestViewer& v) {
        std::set<std::int32_t> ids;
        for (const auto& c : crowd)
            if (v.player->is_tracking_player(c.player->uuid()))
                ids.insert(c.player->entity_id.raw());
        return ids;
    };
    for (const auto& c : crowd) sync_player_visibility_for_target(ctx, c.player);
    std::set<std::int32_t> kept, added;
    for (const auto& c : crowd) {
        const double d = distance_sq(*c.player);
        if (in_view(*c.player) && d <= 36.0 * 36.0) kept.insert(c.player->entity_id.raw());
        if (in_view(*c.player) && d <= 32.0 * 32.0) added.insert(c.player->entity_id.raw());
    }
    ASSERT_EQ(kept.size(), 20U);
    ASSERT_EQ(added.size(), 10U);
    EXPECT_EQ(crowd_seen(seer), kept);
    auto records = add_viewer("Records", 2);
    sync_viewer_tracking(ctx, records.player);
    EXPECT_EQ(crowd_seen(records), added);
    auto taken = add_viewer("Taken", 3);
    const auto positions = publish_world_player_positions(server, "world");
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->entries.size(), 43U);
    const auto list = positions->list.lock();
    ASSERT_TRUE(list);
    for (const auto& e : positions->entries) {
        const Location now = (*list)[e.index]->state.read()->location;
        EXPECT_EQ(e.x, now.x);
        EXPECT_EQ(e.z, now.z);
        EXPECT_EQ(e.chunk, entities::chunk_of(now));
    }
    sync_viewer_tracking(ctx, taken.player);
    EXPECT_EQ(crowd_seen(taken), added);
    for (auto* v : {&seer, &records, &taken}) v->player->player_trackers.lock()->clear();
}

TEST_F(PlayerTracking, TrackedCountFollowsEveryChangeOfTheMap) {
    auto v = add_player("Viewer", 1);
    const auto a = common::Uuid::from_u64s(1, 1), b = common::Uuid::from_u64s(2, 2);
    const auto count = [&] { return v.player->tracked_player_count.load(); };
    auto lock = v.player->tracked_players.lock();
    lock->emplace(a, EntityId{2});
    lock->emplace(a, EntityId{3});  // already there
    EXPECT_EQ(count(), 1U);
    *lock = {{a, EntityId{2}}, {b, EntityId{3}}};
    EXPECT_EQ(count(), 2U);
    lock->erase(lock->find(a));
    EXPECT_EQ(count(), 1U);
    EXPECT_EQ(lock->erase(a), 0U);
    EXPECT_EQ(lock->take().size(), 1U);
    EXPECT_EQ(count(), 0U);
    lock->emplace(b, EntityId{3});
    lock->clear();
    EXPECT_EQ(count(), 0U);
}

TEST_F(PlayerTracking, UnloadedChunkAndHiddenPairsAreNeverLinked) {
    auto v = add_player("Viewer", 1);  // no chunks loaded
    auto t = add_player("Target", 2, {1.5, 64, 0.5, 0, 0, true});
    sync_viewer_tracking(ctx, v.player);
    EXPECT_FALSE(v.player->is_tracking_player(t.player->uuid()));
    v.load_chunk(0, 0);
    sync_viewer_tracking(ctx, v.player);
    EXPECT_TRUE(v.player->is_tracking_player(t.player->uuid()));
    v.take();
    sync_viewer_tracking(ctx, v.player);
    EXPECT_TRUE(v.take().empty());  // nothing removed, nothing sent
    server.hidden_players.insert({v.player->uuid(), t.player->uuid()});
    sync_viewer_tracking(ctx, v.player);
    const auto out = v.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::DestroyEntities>(out[0]).entity_ids, std::vector<std::int32_t>{2});
    {
        common::MutexLock lock(v.player->tracking_lock);
        send_player_spawn_and_equipment_locked(ctx, *v.player, *t.player);
    }
    EXPECT_TRUE(v.take().empty());
    sync_player_visibility_for_target(ctx, t.player);
    EXPECT_FALSE(v.player->is_tracking_player(t.player->uuid()));
}

TEST_F(PlayerTracking, SpawnPacketsForInvisibleAndEmptyHanded) {
    auto v = add_player("Viewer", 1);
    auto t = add_player("Target", 2, {1.5, 64, -0.25, -90, 0, true});
    {
        auto lock = t.player->state.lock();
        lock->inventory.slots[5] = types::ItemStack{310, 1, 0, std::nullopt};  // helmet
        lock->inventory.slots[8] = types::ItemStack{309, 1, 0, std::nullopt};  // boots
    }
    const auto spawn = [&] {
        {
            auto lock = v.player->tab_entries_sent.lock();
            lock->clear();
        }
        common::MutexLock lock(v.player->tracking_lock);
        send_player_spawn_and_equipment_locked(ctx, *v.player, *t.player);
        return v.take();
    };
    auto plain = spawn();
    ASSERT_EQ(plain.size(), 5U);  // tab entry, spawn, head look, boots, helmet
    EXPECT_TRUE(std::holds_alternative<cb::PlayerListItem>(plain[0]));
    const auto& sp = std::get<cb::SpawnPlayer>(plain[1]);
    EXPECT_EQ(sp.current_item, 0);
    EXPECT_EQ(sp.x, 48);
    EXPECT_EQ(sp.z, -8);
    EXPECT_EQ(std::get<cb::EntityHeadLook>(plain[2]).head_yaw, sp.yaw);
    EXPECT_EQ(std::get<cb::EntityEquipment>(plain[3]).slot, 1);
    EXPECT_EQ(std::get<cb::EntityEquipment>(plain[4]).slot, 4);
    {
        auto lock = t.player->state.lock();
        lock->inventory.held_slot = 2;
        lock->inventory.slots[38] = types::ItemStack{276, 1, 0, std::nullopt};
    }
    t.player->invisible = true;
    auto hidden = spawn();
    ASSERT_EQ(hidden.size(), 4U);  // tab entry, spawn, head look, hand
    EXPECT_EQ(std::get<cb::SpawnPlayer>(hidden[1]).current_item, 276);
    EXPECT_EQ(std::get<cb::EntityEquipment>(hidden[3]).slot, 0);
}

TEST_F(PlayerTracking, UntrackIgnoresStaleEntityId) {
    auto v = add_viewer("Viewer", 1);
    auto t = add_player("Target", 2);
    sync_viewer_tracking(ctx, v.player);
    ASSERT_TRUE(v.player->is_tracking_player(t.player->uuid()));
    auto again = add_player("Target", 3);  // same uuid, new session
    common::MutexLock lock(v.player->tracking_lock);
    EXPECT_FALSE(untrack_player_link(ctx, *v.player, t.player->uuid(), again.player.get()).first);
    EXPECT_TRUE(v.player->is_tracking_player(t.player->uuid()));
    const auto [removed, id] =
        untrack_player_link(ctx, *v.player, t.player->uuid(), t.player.get());
    EXPECT_TRUE(removed);
    EXPECT_EQ(id, EntityId(2));
    auto tl = t.player->player_trackers.lock();
    EXPECT_TRUE(tl->empty());
}

// A login that is back before its old session's leave reached the viewers
// replaces the old entity at once; the old leave then leaves the new link alone.
TEST_F(PlayerTracking, ARejoinBeforeItsLeaveWentOutReplacesTheOldEntity) {
    auto v = add_viewer("Viewer", 1);
    auto old_login = add_player("Target", 2);
    sync_viewer_tracking(ctx, v.player);
    ASSERT_TRUE(v.player->is_tracking_player(old_login.player->uuid()));
    v.take_all();
    auto again = add_player("Target", 3);  // registered over the old one
    sync_player_visibility_for_target(ctx, again.player);
    const auto out = v.take_all();
    ASSERT_GE(out.size(), 2U);
    ASSERT_TRUE(std::holds_alternative<cb::DestroyEntities>(out[0]));
    EXPECT_EQ(std::get<cb::DestroyEntities>(out[0]).entity_ids, (std::vector<std::int32_t>{2}));
    ASSERT_TRUE(std::holds_alternative<cb::SpawnPlayer>(out[1]));
    EXPECT_EQ(std::get<cb::SpawnPlayer>(out[1]).entity_id, 3);
    announce_leave(ctx, old_login.player, std::nullopt);
    EXPECT_TRUE(all_of<cb::DestroyEntities>(v.take_all()).empty());
    auto lock = v.player->tracked_players.lock();
    const auto it = lock->find(again.player->uuid());
    ASSERT_NE(it, lock->end());
    EXPECT_EQ(it->second, EntityId(3));
}

TEST_F(PlayerTracking, DisconnectLeavesNoLinksAndRemovesTabEntry) {
    auto a = add_viewer("Alpha", 1);
    auto b = add_viewer("Beta", 2);
    sync_viewer_tracking(ctx, a.player);
    sync_viewer_tracking(ctx, b.player);
    a.take();
    unregister_online_player(server, b.player->uuid(), b.player->entity_id, "beta");
    clear_viewer_tracking_on_disconnect(ctx, *b.player);
    announce_leave(ctx, b.player, std::nullopt);
    // The tab removal is framed once for every viewer, after each one's own destroy.
    const auto out = a.take_all();
    ASSERT_EQ(out.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<cb::DestroyEntities>(out[0]));
    EXPECT_TRUE(std::holds_alternative<cb::player_list::RemovePlayer>(
        std::get<cb::PlayerListItem>(out[1]).action));
    EXPECT_EQ(tracked_count(a), 0U);
    EXPECT_TRUE(a.player->player_trackers.lock()->empty());
    EXPECT_TRUE(b.player->player_trackers.lock()->empty());
}

// At a leave only the viewers that track the leaver destroy it; every viewer
// loses its tab entry and sees the quit line, and no link to it is left.
TEST_F(PlayerTracking, ALeaveDestroysAtTrackersOnlyAndReachesEveryone) {
    struct Case {
        const char* name;
        bool loads_leaver;  // has the leaver's chunk loaded
        bool hidden;        // the leaver is hidden from it
        bool tracks;
    };
    const Case cases[] = {
        {"Near", true, false, true},    {"Away", false, false, false},
        {"Hidden", true, true, false},  {"AwayToo", false, false, false},
        {"NearToo", true, false, true},
    };
    auto leaver = add_player("Leaver", 50, {2, 64, 2, 0, 0, true});
    std::vector<TestViewer> viewers;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Out of each other's sight: only the leaver may be tracked.
        viewers.push_back(add_player(c.name, static_cast<std::int32_t>(i + 1), kApart));
        if (c.loads_leaver) viewers.back().load_chunk(0, 0);
        if (c.hidden)
            server.hidden_players.insert({viewers.back().player->uuid(), leaver.player->uuid()});
    }
    for (auto& v : viewers) {
        sync_viewer_tracking(ctx, v.player);
        ensure_tab_player_sent(ctx, *v.player, *leaver.player);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(viewers[i].player->is_tracking_player(leaver.player->uuid()), cases[i].tracks);
        viewers[i].take_all();
    }
    const auto line = types::ChatComponent::from_legacy_str("§eLeaver left the arena");
    unregister_online_player(server, leaver.player->uuid(), leaver.player->entity_id, "leaver");
    clear_viewer_tracking_on_disconnect(ctx, *leaver.player);
    announce_leave(ctx, leaver.player, line);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::vector<PlayClientbound> want;
        if (cases[i].tracks) want.push_back(cb::DestroyEntities{{50}});
        want.push_back(cb::PlayerListItem{cb::player_list::RemovePlayer{{leaver.player->uuid()}}});
        want.push_back(cb::ChatMessage{line, cb::ChatPosition::Chat});
        EXPECT_EQ(viewers[i].take_all(), want);
        EXPECT_FALSE(viewers[i].player->is_tracking_player(leaver.player->uuid()));
        EXPECT_FALSE(viewers[i].player->tab_entries_sent.lock()->contains(leaver.player->uuid()));
    }
    EXPECT_TRUE(leaver.player->player_trackers.lock()->empty());
}

// A viewer that logs in again while its old session is still being torn down
// may link a player before the old session's links are cleared: that clean-up
// leaves the new link in the player's trackers, and the player's leave then
// destroys it at the new login.
TEST_F(PlayerTracking, ANewerLoginsLinkOutlivesTheOldSessionsCleanUp) {
    auto old_login = add_viewer("Viewer", 1);
    auto target = add_player("Target", 2, {2, 64, 2, 0, 0, true});
    sync_viewer_tracking(ctx, old_login.player);
    ASSERT_TRUE(old_login.player->is_tracking_player(target.player->uuid()));
    unregister_online_player(server, old_login.player->uuid(), old_login.player->entity_id,
                             "viewer");
    auto again = add_viewer("Viewer", 3);
    sync_viewer_tracking(ctx, again.player);
    ASSERT_TRUE(again.player->is_tracking_player(target.player->uuid()));
    clear_viewer_tracking_on_disconnect(ctx, *old_login.player);
    {
        auto trackers = target.player->player_trackers.lock();
        const auto* named = trackers->find(again.player->uuid());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->get(), again.player.get());
    }
    again.take_all();
    leave(target);
    const auto out = again.take_all();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], PlayClientbound(cb::DestroyEntities{{2}}));
    EXPECT_FALSE(again.player->is_tracking_player(target.player->uuid()));
    EXPECT_TRUE(target.player->player_trackers.lock()->empty());
}

// A joiner's tab entry, framed once for all viewers, reaches each of them once
// and before the joiner's spawn.
TEST_F(PlayerTracking, AJoinersSharedTabEntryGoesOnceAndBeforeItsSpawn) {
    auto a = add_viewer("Alpha", 1);
    auto b = add_viewer("Beta", 2);
    auto c = add_viewer("Gamma", 3);
    auto joiner = add_player("Joiner", 4, {2, 64, 2, 0, 0, true});
    for (auto* v : {&a, &b, &c}) v->take_all();
    for (int round = 0; round < 2; ++round) announce_join(ctx, joiner.player, std::nullopt);
    sync_player_visibility_for_target(ctx, joiner.player);
    for (auto* v : {&a, &b, &c}) {
        SCOPED_TRACE(v->player->name());
        const auto out = v->take_all();
        ASSERT_GE(out.size(), 2U);
        const auto* item = std::get_if<cb::PlayerListItem>(&out[0]);
        ASSERT_NE(item, nullptr);
        const auto* add = std::get_if<cb::player_list::AddPlayer>(&item->action);
        ASSERT_NE(add, nullptr);
        ASSERT_EQ(add->entries.size(), 1U);
        EXPECT_EQ(add->entries[0].uuid, joiner.player->uuid());
        EXPECT_EQ(add->entries[0].name, "Joiner");
        EXPECT_TRUE(std::holds_alternative<cb::SpawnPlayer>(out[1]));
        EXPECT_EQ(all_of<cb::PlayerListItem>(out).size(), 1U);
        EXPECT_TRUE(v->player->tab_entries_sent.lock()->contains(joiner.player->uuid()));
    }
}

TEST_F(PlayerTracking, PruneRemovesOnlyTeamsLeftEmpty) {
    auto v = add_player("Viewer", 1);
    {
        auto lock = v.player->tracked_teams.lock();
        (*lock)["solo"].members = {"Gone"};
        (*lock)["shared"].members = {"Gone", "Other"};
        (*lock)["_orvane_npcs"].members = {"Gone"};
    }
    prune_disconnected_player_from_teams(ctx, types::offline_uuid("Gone"), "Gone");
    const auto out = v.take();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(std::get<cb::Teams>(out[0]).name, "solo");
    EXPECT_TRUE(std::holds_alternative<cb::team::Remove>(std::get<cb::Teams>(out[0]).mode));
    auto lock = v.player->tracked_teams.lock();
    EXPECT_FALSE(lock->contains("solo"));
    EXPECT_EQ((*lock)["shared"].members, (std::set<std::string>{"Other"}));
    EXPECT_TRUE(lock->contains("_orvane_npcs"));
}

TEST_F(PlayerTracking, ClearWithoutDestroyStillRemovesNpcTabAndTeam) {
    auto v = add_viewer("Viewer", 1);
    auto t = add_player("Target", 2);
    entities.npcs.insert(
        EntityId(10),
        entities::NpcEntry::create(
            types::NpcSpec::create("guide", "G", "world", {2, 64, 2, 0, 0, true}), EntityId(10)));
    sync_viewer_tracking(ctx, v.player);
    ASSERT_TRUE(v.player->is_tracking_world_entity(EntityId(10)));
    v.take();
    clear_viewer_tracking(ctx, *v.player, "world", false);
    const auto out = v.take();
    EXPECT_TRUE(all_of<cb::DestroyEntities>(out).empty());
    ASSERT_EQ(all_of<cb::PlayerListItem>(out).size(), 1U);
    ASSERT_EQ(all_of<cb::Teams>(out).size(), 1U);
    EXPECT_EQ(tracked_count(v), 0U);
    EXPECT_FALSE(v.player->is_tracking_world_entity(EntityId(10)));
    auto lock = t.player->player_trackers.lock();
    EXPECT_TRUE(lock->empty());
}

// Leavers' destroys reach native viewers (plain and compressing) pre-framed and
// translated viewers typed: each gets the bytes its own connection would write
// for the destroy and the tab removal, and the translated one forgets the entities.
TEST_F(PlayerTracking, ALeaveGivesEveryViewerItsOwnConnectionsBytes) {
    struct Case {
        const char* name;
        std::int32_t protocol;
        std::int32_t threshold;
        bool sees_far;  // has the second leaver's chunk loaded
    };
    const Case cases[] = {
        {"Plain", 47, -1, true},    {"PlainNear", 47, -1, false}, {"Packed", 47, 0, true},
        {"Packed2", 47, 256, true}, {"Newer", 340, -1, true},     {"NewerPacked", 477, 0, true},
    };
    auto near = add_player("Near", 100, {2, 64, 2, 0, 0, true});
    auto far = add_player("Far", 101, {200, 64, 200, 0, 0, true});
    std::vector<TestViewer> viewers;
    std::vector<std::unique_ptr<WireReader>> wires;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Out of each other's sight: only the leavers are tracked.
        viewers.push_back(
            add_player(c.name, static_cast<std::int32_t>(i + 1), kApart, "world", c.protocol));
        viewers.back().player->compression_threshold = c.threshold;
        viewers.back().load_chunk(0, 0);
        if (c.sees_far) viewers.back().load_chunk(12, 12);
    }
    for (auto& v : viewers) {
        sync_viewer_tracking(ctx, v.player);
        wires.push_back(std::make_unique<WireReader>(v));
        (void)wires.back()->take();  // the spawns, through each viewer's translator
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(viewers[i].player->is_tracking_player(near.player->uuid()));
        ASSERT_EQ(viewers[i].player->is_tracking_player(far.player->uuid()), cases[i].sees_far);
    }
    set_roster_batching(ctx, true);
    leave(near);
    leave(far);
    set_roster_batching(ctx, false);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> ids{100};
        if (c.sees_far) ids.push_back(101);
        const auto want = wires[i]->expected(
            {cb::DestroyEntities{ids}, cb::PlayerListItem{cb::player_list::RemovePlayer{
                                           {near.player->uuid(), far.player->uuid()}}}});
        EXPECT_EQ(wires[i]->take(), want);
        // Nothing of the left entities stays behind in the translator.
        const auto& kinds = wires[i]->translator.entity_kinds;
        EXPECT_FALSE(kinds.contains(100));
        EXPECT_FALSE(kinds.contains(101));
    }
    // A later spawn of a left id is a new entity to every translator: what follows
    // it is written as for a zombie that was never a player.
    cb::SpawnMob zombie;
    zombie.entity_id = 100;
    zombie.kind = 54;
    const std::vector<PlayClientbound> later{
        zombie, cb::EntityMetadataPacket{100, protocol::EntityMetadata{}.with_entity_flags(0x12)}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(wires[i]->next(later), wires[i]->expected(later));
    }
}

// Native viewers of one compression threshold that destroy the same ids share
// one pre-framed destroy; translated viewers get theirs typed.
TEST_F(PlayerTracking, ALeaveIsFramedOncePerGroupOfNativeViewers) {
    const std::int32_t thresholds[] = {-1, -1, -1, 256, 256};
    std::vector<TestViewer> natives;
    for (std::size_t i = 0; i < std::size(thresholds); ++i) {
        natives.push_back(
            add_viewer("N" + std::to_string(i), static_cast<std::int32_t>(i + 1), kApart));
        natives.back().player->compression_threshold = thresholds[i];
    }
    auto newer = add_player("Newer", 20, kApart, "world", 340);
    newer.load_chunk(0, 0);
    auto leaver = add_player("Leaver", 30, {2, 64, 2, 0, 0, true});
    for (auto* v : {&natives[0], &natives[1], &natives[2], &natives[3], &natives[4], &newer}) {
        sync_viewer_tracking(ctx, v->player);
        ASSERT_TRUE(v->player->is_tracking_player(leaver.player->uuid()));
        v->take_all();
    }
    leave(leaver);
    std::vector<SharedBytes> shared;
    for (auto& v : natives) {
        std::vector<OutboundPacket> entries;
        v.rx.try_recv_many(entries, 64);
        ASSERT_EQ(entries.size(), 2U);  // the destroy, then the tab removal
        ASSERT_EQ(entries[0].kind(), OutboundPacket::Kind::Preframed);
        shared.push_back(entries[0].bytes());
    }
    EXPECT_EQ(shared[0], shared[1]);
    EXPECT_EQ(shared[0], shared[2]);
    EXPECT_EQ(shared[3], shared[4]);
    EXPECT_NE(shared[0], shared[3]);
    std::vector<OutboundPacket> entries;
    newer.rx.try_recv_many(entries, 64);
    ASSERT_EQ(entries.size(), 2U);
    ASSERT_EQ(entries[0].kind(), OutboundPacket::Kind::Packet);
    EXPECT_EQ(*entries[0].packet(), PlayClientbound(cb::DestroyEntities{{30}}));
}

}  // namespace
}  // namespace orvane::server
