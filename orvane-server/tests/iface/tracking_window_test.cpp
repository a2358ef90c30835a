// A player a viewer's sync or the player's own pass chose to be seen, who is
// hidden from that viewer, goes to another world, leaves or steps into a
// chunk the viewer has not loaded before the viewer is linked to him: the
// viewer never tracks a player it was not sent, is sent nothing of one it
// does not track, and its tracked count keeps its room.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "orvane/server/tracking/player_links.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

enum class Change { hide, hide_in_batch, other_world, leave, unloaded_chunk };
enum class Pass { viewer_sync, target_pass };

struct Case {
    const char* name;
    Change change;
    Pass pass;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The viewer in a corner of the loaded chunks with 63 players around it, the
// target far across them: a crowded world where the viewer tracks everyone
// but the target and has room for one more.
class TrackingWindow : public WiredServer, public ::testing::WithParamInterface<Case> {
protected:
    static constexpr types::Location kNear{-22.5, 4, -22.5, 0, 0, true};

    void SetUp() override {
        WiredServer::SetUp();
        add_world("other");
        viewer = &join("Viewer", {-28.5, 4, -28.5, 0, 0, true});
        for (int i = 0; i < 63; ++i)
            join("Crowd" + std::to_string(i),
                 {-30.5 + 2 * (i % 8), 4, -30.5 + 2 * (i / 8), 0, 0, true});
        target = &join("Target", {28.5, 4, 28.5, 0, 0, true});
        ASSERT_EQ(tracked(), 63U);
        ASSERT_FALSE(viewer->player->is_tracking_player(target->uuid()));
        drain_all();
    }

    std::size_t tracked() const {
        auto lock = viewer->player->tracked_players.lock();
        return lock->size();
    }

    // What the change does, as the server's callers do it.
    void make(Change change) {
        const common::Uuid v = viewer->uuid(), t = target->uuid();
        switch (change) {
            case Change::hide:
                EXPECT_TRUE(api->set_player_hidden(v, t, true));
                break;
            case Change::hide_in_batch: {
                const std::vector<common::Uuid> targets{t};
                api->set_players_hidden_batch(v, targets, true);
                break;
            }
            case Change::other_world:
                EXPECT_TRUE(api->transfer_player_world(t, "other", {0.5, 4, 0.5, 0, 0, true}));
                break;
            case Change::leave:
                leave(*target);
                break;
            case Change::unloaded_chunk:
                target->player->state.lock()->location = {40.5, 4, 40.5, 0, 0, true};
                sync_player_visibility_for_target(game().tracking, target->player);
                break;
        }
    }
    // Whether the change has shown itself where the pass can see it.
    bool made(Change change) const {
        switch (change) {
            case Change::hide:
            case Change::hide_in_batch:
                return server.hidden_players.contains({viewer->uuid(), target->uuid()});
            case Change::other_world:
                return target->player->current_world() == "other";
            case Change::leave:
                return target->player->is_closing();
            case Change::unloaded_chunk:
                break;
        }
        return false;
    }

    Client* viewer = nullptr;
    Client* target = nullptr;
};

TEST_P(TrackingWindow, AChangeBetweenChoiceAndLinkLeavesNothingHalfTracked) {
    const Case& c = GetParam();
    target->player->state.lock()->location = kNear;
    if (c.pass == Pass::viewer_sync) {
        // The sync holds the viewer's tracking lock from its choice to its
        // links: the change runs on a thread, as a plug-in or a connection
        // would, and is waited for until it shows.
        std::thread other;
        tracking_detail::sync_viewer_players_pausing(game().tracking, viewer->player, [&] {
            other = std::thread([&] { make(c.change); });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!made(c.change) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            EXPECT_TRUE(made(c.change)) << "the change never showed";
        });
        other.join();
    } else {
        bool done = false;
        tracking_detail::sync_player_visibility_for_target_pausing(
            game().tracking, target->player, [&](const PlayerPtr& v) {
                if (done || v != viewer->player) return;
                done = true;
                make(c.change);
            });
        ASSERT_TRUE(done) << "the pass never came to the viewer";
    }

    EXPECT_FALSE(viewer->player->is_tracking_player(target->uuid()));
    EXPECT_FALSE(target->player->player_trackers.lock()->contains(viewer->uuid()));
    EXPECT_EQ(tracked(), 63U);
    EXPECT_EQ(viewer->player->tracked_player_count.load(), 63U);
    const auto sent = viewer->drain();
    for (const auto& spawn : only<cb::SpawnPlayer>(sent))
        EXPECT_NE(spawn.entity_id, target->eid()) << "spawned";
    for (const auto& destroy : only<cb::DestroyEntities>(sent))
        for (const std::int32_t id : destroy.entity_ids)
            EXPECT_NE(id, target->eid()) << "destroyed, never spawned";

    // The room the target did not take is there for the next one.
    auto& next = join("Next", {-26.5, 4, -26.5, 0, 0, true});
    EXPECT_TRUE(viewer->player->is_tracking_player(next.uuid()));
    EXPECT_EQ(tracked(), 64U);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TrackingWindow,
    ::testing::Values(Case{"SyncHide", Change::hide, Pass::viewer_sync},
                      Case{"SyncBatchHide", Change::hide_in_batch, Pass::viewer_sync},
                      Case{"SyncOtherWorld", Change::other_world, Pass::viewer_sync},
                      Case{"SyncLeave", Change::leave, Pass::viewer_sync},
                      Case{"PassHide", Change::hide, Pass::target_pass},
                      Case{"PassBatchHide", Change::hide_in_batch, Pass::target_pass},
                      Case{"PassOtherWorld", Change::other_world, Pass::target_pass},
                      Case{"PassLeave", Change::leave, Pass::target_pass},
                      Case{"PassUnloadedChunk", Change::unloaded_chunk, Pass::target_pass}),
    [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace orvane::server::ifacetest
