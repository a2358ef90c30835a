// Players' state broadcast from their own threads to a viewer whose queue
// fills and drains, while the tick sends the viewer what its full queue lost:
// once all is quiet the viewer reads each player's state as it stands, and
// the server counts no viewer with lost state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orvane/server/game.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/testkit/outbound.hpp"
#include "queue_churn.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

// Three subject threads toggle sneaking and broadcast it, a fourth thread advances the tick and
// re-sends lost state, and the test thread runs the queue churn with a reader that decodes the
// viewer's packets into a map. After the threads have joined, a few more re-send passes may run,
// and the map is compared with each subject's real state. The viewer must track every subject
// before the threads start, and a subject sets its state before it broadcasts, so its last packet
// matches the state it ends in.
constexpr int kSubjects = 3;
constexpr auto kRunFor = 2s;

class MissedStateRace : public ::testing::Test {
protected:
    MissedStateRace() : server(types::config::ServerConfig{}) {
        common::lock_order::enable_checks();
        install_game_state(server);
    }
    const TrackingContext& ctx() { return server.game->tracking; }

    // The receiver is kept beside its player because the test itself must empty the queue; no
    // connection does it here.
    struct Joined {
        PlayerPtr player;
        OutboundReceiver rx;
    };
    Joined join(std::int32_t id, const types::Location& at) {
        const std::string name = "R" + std::to_string(id);
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, at, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        for (int x = -2; x <= 2; ++x)
            for (int z = -2; z <= 2; ++z) state.loaded_chunks.insert({x, z});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, 47, "1.8.9", "world",
                                               std::move(state));
        created.player->mark_movement_synced("world", at);
        register_online_player(server, created.player, lower_case_name(name));
        return Joined{created.player, std::move(created.outbound)};
    }

    ServerInner server;
};

TEST_F(MissedStateRace, TheViewerEndsWithEachPlayersStateAndNoneIsCountedMissing) {
    Joined viewer = join(1, {0.5, 64, 0.5, 0, 0, true});
    std::vector<Joined> subjects;
    for (int i = 0; i < kSubjects; ++i)
        subjects.push_back(join(2 + i, {2.5 + i, 64, 2.5, 0, 0, true}));
    sync_viewer_tracking(ctx(), viewer.player);
    for (const Joined& s : subjects)
        ASSERT_TRUE(viewer.player->is_tracking_player(s.player->uuid()));
    std::vector<PlayerPtr> snapshot{viewer.player};
    for (const Joined& s : subjects) snapshot.push_back(s.player);

    std::map<std::int32_t, bool> seen;  // the viewer's last reading of each one's sneaking
    // Later packets overwrite earlier ones, so the map holds the newest value that got through. It
    // has no lock, so this must not run on two threads at once.
    const auto read = [&] {
        for (auto& q : testkit::drain_queue(viewer.rx, 47)) {
            if (!q.packet) continue;
            const auto* m = std::get_if<cb::EntityMetadataPacket>(&*q.packet);
            if (m == nullptr) continue;
            seen[m->entity_id] = (std::get<std::int8_t>(*m->metadata.get(0)) & 0x02) != 0;
        }
        // Each subject is sent the other two's broadcasts; these are discarded so that the
        // subjects' own queues do not fill as well.
        for (Joined& s : subjects) testkit::drain_queue(s.rx, 47);
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Joined& s : subjects) {
        threads.emplace_back([&, p = s.player] {
            for (bool on = true; !stop.load(); on = !on) {
                // The guard is a temporary, so the state lock is released before the metadata is
                // built and broadcast.
                p->state.lock()->sneaking = on;
                broadcast_world_except(
                    server, "world", p->uuid(),
                    cb::EntityMetadataPacket{p->entity_id.raw(), p->current_metadata()});
                // The viewer's drop streak is kept below the kick.
                viewer.player->consecutive_full.store(0);
            }
        });
    }
    threads.emplace_back([&] {
        while (!stop.load()) {
            server.current_tick_value.fetch_add(1);
            resend_missed_state_with_snapshot(ctx(), snapshot);
            std::this_thread::yield();
        }
    });
    // The viewer's queue filled to its bound and drained again, over and over.
    const bool noted = testing::churn_queue(*viewer.player, kRunFor, read);
    stop = true;
    for (auto& t : threads) t.join();
    // A viewer kicked during the run would make the later comparisons meaningless.
    ASSERT_FALSE(viewer.player->is_closing());
    EXPECT_TRUE(noted) << "no broadcast met the full queue";
    read();
    // Each pass re-sends and then drains, which makes room for the next. With the changers stopped
    // the state holds still, and the bound of 8 turns a count that never falls to zero into a
    // failure below rather than a hang.
    for (int pass = 0; pass < 8 && server.viewers_missing_state.load() != 0; ++pass) {
        resend_missed_state_with_snapshot(ctx(), snapshot);
        read();
    }
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
    for (const Joined& s : subjects) {
        // Checked first because operator[] would insert false for an absent player, which would
        // pass for one that ended not sneaking.
        ASSERT_TRUE(seen.contains(s.player->entity_id.raw()));
        EXPECT_EQ(seen[s.player->entity_id.raw()], s.player->state.read()->sneaking);
    }
    for (const PlayerPtr& p : snapshot) {
        p->player_trackers.lock()->clear();  // tracking each other, they hold each other
        unregister_online_player(server, p->uuid(), p->entity_id, lower_case_name(p->name()));
    }
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
}

}  // namespace
}  // namespace orvane::server
