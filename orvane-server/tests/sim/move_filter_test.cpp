// The movement filter after a teleport: a move the client sent before it read
// the teleport is held back, by distance for 1.8 clients and by confirmation
// for newer ones; the anticheat's disabled worlds decide which distance.
#include <gtest/gtest.h>

#include <chrono>

#include "orvane/protocol/multiversion/translator.hpp"
#include "orvane/server/play/inbound.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

namespace sb = protocol::packets::play::serverbound;
using protocol::multiversion::VersionTranslator;
using protocol::packets::PlayServerbound;

class MoveFilter : public PlayFixture {
protected:
    play::TeleportWait fresh_teleport() const {
        return play::TeleportWait{play::LastTeleport{10.5, 64.0, 10.5, Clock::now()}, {}};
    }
    bool allowed(Client& c, const VersionTranslator& t, play::TeleportWait& wait,
                 const PlayServerbound& packet) {
        return play::move_allowed(server, *c.player, t, wait, packet);
    }
    PlayServerbound move_by(double dx) const {
        return sb::PlayerPosition{10.5 + dx, 64.0, 10.5, true};
    }
};

TEST_F(MoveFilter, LegacyClientNearTheTargetIsJudgedByTheAnticheatsDistance) {
    auto& c = join("Ash", {10.5, 64.0, 10.5, 0, 0, true});
    const VersionTranslator t(47);
    struct Case {
        double dx;
        bool allowed;
    };
    for (const Case& k : {Case{10.0, false}, Case{7.0, true}, Case{0.1, true}}) {
        play::TeleportWait wait = fresh_teleport();
        EXPECT_EQ(allowed(c, t, wait, move_by(k.dx)), k.allowed) << k.dx;
        EXPECT_EQ(wait.last.at.has_value(), !k.allowed) << k.dx;
    }
    // A look carries no position: handled, and the wait goes on.
    play::TeleportWait wait = fresh_teleport();
    EXPECT_TRUE(allowed(c, t, wait, sb::PlayerLook{90.0F, 0.0F, true}));
    EXPECT_TRUE(wait.last.at.has_value());
    // A teleport queued and not yet written holds back every move.
    c.player->pending_teleports.store(1);
    EXPECT_FALSE(allowed(c, t, wait, move_by(0.0)));
    EXPECT_TRUE(allowed(c, t, wait, sb::ChatMessage{"gg"}));
}

TEST_F(MoveFilter, DisabledWorldIsMatchedTrimmedAsTheAnticheatMatchesIt) {
    auto& c = join("Birch", {10.5, 64.0, 10.5, 0, 0, true});
    const VersionTranslator t(47);
    // The anticheat judges nothing in this world, so only a move at the target ends the wait.
    server.live_config.lock()->anticheat.disabled_worlds = {"  World "};
    EXPECT_FALSE(play::anticheat_holds_stale_moves(server, "world"));
    play::TeleportWait wait = fresh_teleport();
    EXPECT_FALSE(allowed(c, t, wait, move_by(7.0)));
    EXPECT_TRUE(allowed(c, t, wait, move_by(0.1)));
    EXPECT_FALSE(wait.last.at.has_value());

    server.live_config.lock()->anticheat.disabled_worlds = {"twin_keeps"};
    EXPECT_TRUE(play::anticheat_holds_stale_moves(server, "world"));
}

TEST_F(MoveFilter, NewerClientWaitsForItsConfirmation) {
    auto& c = join("Cedar", {10.5, 64.0, 10.5, 0, 0, true}, types::GameMode::Survival, 107);
    VersionTranslator t(107);
    play::TeleportWait wait = fresh_teleport();
    EXPECT_TRUE(allowed(c, t, wait, move_by(20.0)));  // nothing awaits confirmation

    t.pending_teleports.emplace_back(1, types::Location{10.5, 64.0, 10.5, 0, 0, true});
    EXPECT_FALSE(allowed(c, t, wait, move_by(0.0)));
    ASSERT_TRUE(wait.wait_start.has_value());
    *wait.wait_start -= std::chrono::seconds(5);
    EXPECT_TRUE(allowed(c, t, wait, move_by(0.0)));
    ac->set_pending_teleport(true);
    EXPECT_FALSE(allowed(c, t, wait, move_by(0.0)));

    // The anticheat off: a second after the teleport was written.
    server.live_config.lock()->anticheat.enabled = false;
    wait = fresh_teleport();
    EXPECT_FALSE(allowed(c, t, wait, move_by(0.0)));
    *wait.last.at -= std::chrono::seconds(1);
    EXPECT_TRUE(allowed(c, t, wait, move_by(0.0)));
}

TEST_F(MoveFilter, AWrittenTeleportLowersTheQueuedCountNeverBelowZero) {
    auto& c = join("Dune", {0.5, 64.0, 0.5, 0, 0, true});
    play::TeleportWait wait;
    wait.wait_start = Clock::now();
    c.player->pending_teleports.store(1);
    protocol::packets::play::clientbound::PlayerPosLook pos;
    pos.x = 3.0;
    play::note_teleport_written(*c.player, wait, pos);
    play::note_teleport_written(*c.player, wait, pos);
    EXPECT_EQ(c.player->pending_teleports.load(), 0);
    EXPECT_EQ(wait.last.x, 3.0);
    EXPECT_TRUE(wait.last.at.has_value());
    EXPECT_FALSE(wait.wait_start.has_value());
}

}  // namespace
}  // namespace orvane::server::playtest
