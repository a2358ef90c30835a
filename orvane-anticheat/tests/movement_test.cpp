// The movement prediction over scripted traces: honest walking, sprint
// jumps and falls pass; hovering, gliding, speed, faked ground, steps and
// walking through walls are found.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "trace_replayer.hpp"

namespace orvane::anticheat {

using namespace types::versions;
namespace {

using testing::HonestWalker;
using testing::state_of;
using testing::TraceReplayer;
using testing::VoxelWorld;

class MovementTraces : public ::testing::Test {
protected:
    void SetUp() override { world.fill(-40, 63, -40, 40, 63, 40, 16); }
    VoxelWorld world;
    types::Location spawn{0.5, 64.0, 0.5, 0.0F, 0.0F, true};
};

TEST_F(MovementTraces, HonestWalkSprintAndJumpPass) {
    struct Script {
        double forward, strafe;
        bool sprint, jump;
        float yaw;
    };
    const Script scripts[] = {
        {1, 0, false, false, 0.0F}, {1, 0, true, false, 30.0F},  {1, 1, false, false, -45.0F},
        {1, 0, true, true, 90.0F},  {0, 1, false, true, 180.0F}, {-1, 0, false, false, 10.0F},
    };
    for (const Script& s : scripts) {
        TraceReplayer replay(world, spawn);
        HonestWalker walker{spawn.x, spawn.y, spawn.z, 0, 0, 0, true, 64.0};
        for (int i = 0; i < 60; ++i)
            replay.feed(walker.tick(s.forward, s.strafe, s.sprint, s.jump, s.yaw));
        // Stop and stand.
        for (int i = 0; i < 20; ++i) replay.feed(walker.tick(0, 0, false, false, s.yaw));
        EXPECT_EQ(replay.finding_count(), 0U) << replay.describe();
        for (const auto& step : replay.steps()) EXPECT_LE(step.res, 0.015);
    }
}

// Walking on slime as the game does: each landing bounces the fall of the
// tick back up, gravity leaves a speed under the game's threshold, which it
// zeroes, so the next move asks for no fall, lands on nothing and goes out
// off the ground; every other move is off the ground on flat slime, and
// none of them is a faked fall.
TEST_F(MovementTraces, AWalkOnSlimeOffTheGroundEveryOtherTickPasses) {
    for (int protocol : {47, 765}) {
        VoxelWorld w;
        w.fill(-40, 63, -40, 40, 63, 40, state_of(165));
        TraceReplayer replay(w, spawn, protocol);
        const double eps = protocol < v1_9 ? 0.005 : 0.003;
        const double slime = 0.800000011920929 * 0.91;
        double z = spawn.z, vz = 0.0, vy = -0.0784000015258789;
        bool on_ground = true, off = false;
        for (int i = 0; i < 60; ++i) {
            if (std::abs(vy) < eps) vy = 0.0;
            if (std::abs(vz) < eps) vz = 0.0;
            const double slip = on_ground ? slime : 0.91;
            if (i < 40) vz += 0.98 * (on_ground ? 0.1 * 0.16277136 / (slip * slip * slip) : 0.02);
            z += vz;
            on_ground = vy < 0.0;
            if (on_ground) {
                vy = -vy;
                if (vy < 0.1) vz *= 0.4 + vy * 0.2;
            }
            off = off || !on_ground;
            vy = (vy - 0.08) * 0.9800000190734863;
            vz *= slip;
            replay.feed({spawn.x, spawn.y, z, 0.0F, 0.0F, on_ground});
        }
        EXPECT_TRUE(off);
        EXPECT_EQ(replay.finding_count(), 0U) << protocol << "\n" << replay.describe();
    }
}

TEST_F(MovementTraces, HonestFallOntoFloorPasses) {
    for (int height : {3, 10, 30}) {
        VoxelWorld w;
        w.fill(-40, 63, -40, 40, 63, 40, 16);
        const double top = 64.0 + height;
        w.fill(-5, 63 + height, -2, 0, 63 + height, 2, 16);  // a ledge to walk off
        const types::Location start{-1.5, top, 0.5, -90.0F, 0.0F, true};
        TraceReplayer replay(w, start);
        HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, top};
        for (int i = 0; i < 90; ++i) {
            walker.floor_y = walker.x - 0.3 < 1.0 ? top : 64.0;
            replay.feed(walker.tick(i < 8 ? 1 : 0, 0, false, false, -90.0F));
        }
        EXPECT_TRUE(walker.on_ground);
        EXPECT_EQ(replay.finding_count(), 0U) << height << "\n" << replay.describe();
    }
}

TEST_F(MovementTraces, HoverAndGlideAreFlagged) {
    TraceReplayer replay(world, spawn);
    HonestWalker walker{spawn.x, spawn.y, spawn.z, 0, 0, 0, true, 64.0};
    replay.feed(walker.tick(1, 0, false, true, 0.0F));
    types::Location at = replay.steps().back().to;
    for (int i = 0; i < 20; ++i) {  // hover 1 s
        at.z += 0.1;
        at.on_ground = false;
        replay.feed(at);
    }
    EXPECT_GT(replay.finding_count(), 0U);
    EXPECT_LT(replay.first_flag(), 6U);

    TraceReplayer glide(world, {0.5, 80, 0.5, 0.0F, 0.0F, false});
    types::Location g{0.5, 80, 0.5, 0.0F, 0.0F, false};
    for (int i = 0; i < 40; ++i) {
        g.y -= 0.05;
        glide.feed(g);
    }
    EXPECT_GT(glide.finding_count(), 0U);
}

TEST_F(MovementTraces, SpeedIsFlagged) {
    TraceReplayer replay(world, spawn);
    types::Location at = spawn;
    for (int i = 0; i < 40; ++i) {
        at.z += 0.2806 * 1.3;  // sprint speed times 1.3
        replay.feed(at);
    }
    EXPECT_GT(replay.finding_count(), 0U) << replay.describe();
    bool speed = false;
    for (const auto& s : replay.steps())
        for (const auto& f : s.findings) speed = speed || f.kind == MovementKind::Speed;
    EXPECT_TRUE(speed);
}

TEST_F(MovementTraces, FakedGroundThroughAFallIsFlagged) {
    VoxelWorld w;
    w.fill(-10, 63, -10, 10, 63, 10, 16);
    TraceReplayer replay(w, {0.5, 74, 0.5, 0.0F, 0.0F, false});
    HonestWalker walker{0.5, 74, 0.5, 0, 0, 0, false, 64.0};
    for (int i = 0; i < 30; ++i) {
        types::Location l = walker.tick(0, 0, false, false, 0.0F);
        l.on_ground = true;
        replay.feed(l);
        if (walker.on_ground) break;
    }
    bool nofall = false;
    for (const auto& s : replay.steps())
        for (const auto& f : s.findings) nofall = nofall || f.kind == MovementKind::NoFall;
    EXPECT_TRUE(nofall) << replay.describe();
}

TEST_F(MovementTraces, StepWithoutJumpAndWallPhaseAreFlagged) {
    world.set(0, 64, 2, 16);
    TraceReplayer step(world, {0.5, 64, 1.5, 0.0F, 0.0F, true});
    step.feed({0.5, 65, 2.0, 0.0F, 0.0F, true});
    bool stepped = false;
    for (const auto& f : step.steps().back().findings)
        stepped = stepped || f.kind == MovementKind::Step || f.kind == MovementKind::Fly;
    EXPECT_TRUE(stepped) << step.describe();

    VoxelWorld w;
    w.fill(-10, 63, -10, 10, 63, 10, 16);
    w.fill(-3, 64, 3, 3, 65, 3, 16);  // a wall two high
    TraceReplayer phase(w, {0.5, 64, 2.2, 0.0F, 0.0F, true});
    phase.feed({0.5, 64, 4.3, 0.0F, 0.0F, true});
    bool phased = false;
    for (const auto& f : phase.steps().back().findings)
        phased = phased || f.kind == MovementKind::Phase;
    EXPECT_TRUE(phased) << phase.describe();
}

TEST_F(MovementTraces, RecordOnlyAndBadInput) {
    TraceReplayer replay(world, spawn);
    types::Location nan = spawn;
    nan.yaw = std::numeric_limits<float>::quiet_NaN();
    replay.feed(nan);
    EXPECT_TRUE(replay.steps().back().findings.empty());
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

class MovementEngine : public testing::EngineTest {
protected:
    void SetUp() override {
        testing::EngineTest::SetUp();
        world.fill(80, 63, -40, 120, 63, 0, 16);
        tick(10);
    }
    Findings move(const types::Location& to, bool has_position = true) {
        advance(50);
        tick();
        return engine
            ->check_movement_detailed(steve, "dz_lobby", to, world, clock->load(), ticks_,
                                      has_position)
            .violations;
    }
    testing::VoxelWorld world;
};

TEST_F(MovementEngine, HonestWalkIsCleanAndHoverIsSetBack) {
    testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
    for (int i = 0; i < 40; ++i) {
        const auto v = move(walker.tick(1, 0, true, i % 12 == 0, 90.0F));
        ASSERT_TRUE(v.empty()) << i << " " << v.front().detail;
    }
    types::Location at = state([](PlayerCheckData& p) { return p.location; });
    at.y += 1.0;
    at.on_ground = false;
    std::size_t flagged = 0;
    std::optional<types::Location> back;
    for (int i = 0; i < 20 && !back; ++i) {
        for (const CheckViolation& v : move(at)) {
            ++flagged;
            if (auto* s = std::get_if<action::Setback>(&v.action)) back = s->location;
        }
    }
    EXPECT_GT(flagged, 0U);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->y, 64.0, 1e-9);
    // The next honest move from the setback spot is accepted.
    types::Location from = *back;
    from.on_ground = true;
    EXPECT_TRUE(move(from).empty());
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

class MovementEngineTeleport : public MovementEngine {};

TEST_F(MovementEngineTeleport, FallAfterTeleportIntoTheVoidIsClean) {
    const types::Location target{100.5, -70.0, -20.5, 0.0F, 0.0F, false};
    engine->on_player_teleport(steve, "dz_lobby", target);
    testing::HonestWalker walker{target.x, target.y, target.z, 0, 0, 0, false, -1000.0};
    EXPECT_TRUE(move(target).empty());  // the client's answer
    for (int i = 0; i < 30; ++i) {
        const types::Location at = walker.tick(0, 0, false, false, 0.0F);
        const bool moved = i > 0;
        const auto v = move(at, moved);
        ASSERT_TRUE(v.empty()) << i << " " << v.front().detail;
    }
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

// The server counts a chunk it just sent as not loaded for a while, but the
// client already falls through it with gravity: the first judged move after
// those unguessed ones must not be predicted one gravity tick short.
TEST_F(MovementEngineTeleport, FallThroughJustSentChunksIsClean) {
    struct Case {
        double y, floor;
        int unloaded_moves;
        double forward;
    };
    const Case cases[] = {
        {90.0, 64.0, 1, 0}, {90.0, 64.0, 2, 0},     {90.0, 64.0, 5, 0},
        {90.0, 64.0, 3, 1}, {-70.0, -1000.0, 4, 0}, {-70.0, -1000.0, 8, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        const types::Location target{100.5, c.y, -20.5, 0.0F, 0.0F, false};
        world.unload_chunk(6, -2);
        engine->on_player_teleport(steve, "dz_lobby", target);
        ASSERT_TRUE(move(target).empty());  // the client's answer
        testing::HonestWalker walker{target.x, target.y, target.z, 0, 0, 0, false, c.floor};
        std::size_t flagged = 0;
        std::string details;
        for (int i = 0; i < 40; ++i) {
            if (i == c.unloaded_moves) world.load_chunk(6, -2);
            const types::Location at = walker.tick(c.forward, 0, false, false, 0.0F);
            for (const CheckViolation& v : move(at, i > 0)) {
                ++flagged;
                details += std::to_string(i) + ": " + v.detail + "\n";
            }
        }
        EXPECT_EQ(flagged, 0U) << c.y << " after " << c.unloaded_moves << "\n" << details;
        const auto counts = engine->movement_counts();
        EXPECT_EQ(counts.packets, 41U);
        EXPECT_EQ(counts.unloaded, static_cast<std::uint64_t>(c.unloaded_moves));
        EXPECT_EQ(counts.full_check, 40U - static_cast<std::uint64_t>(c.unloaded_moves));
        EXPECT_EQ(counts.tracking_only, 0U);
        EXPECT_EQ(counts.unexplained, 0U);
        EXPECT_EQ(counts.budget_spent, 0U);
    }
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

// A body falling into a still pool: the 1.8 client is in the water once the
// cell at its feet + 0.4 holds water, even above the surface; newer clients
// only below the surface.
TEST(Medium, WaterCountsFromTheCellAtTheFeetPlusFourTenths) {
    testing::VoxelWorld world;
    world.fill(0, 1, 0, 4, 3, 4, testing::state_of(9));
    struct Case {
        double feet;
        std::int32_t protocol;
        bool in_water;
    };
    const Case cases[] = {
        {3.45, 47, true},  {3.5358, 47, true},  {3.58, 47, true},  {3.6, 47, false},
        {3.95, 47, false}, {3.5358, 393, true}, {3.88, 393, true}, {3.95, 393, false},
    };
    for (const Case& c : cases) {
        const Aabb box{1.2, c.feet, 1.2, 1.8, c.feet + 1.8, 1.8};
        const LocalWorldCache cache = LocalWorldCache::sample(world, "dz_arena", box);
        const MediumInfo m = detect_medium(cache, box, false, c.protocol);
        EXPECT_EQ(m.in_water, c.in_water) << c.feet << " at " << c.protocol;
        EXPECT_EQ(m.touching_water, !c.in_water) << c.feet << " at " << c.protocol;
    }
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

// The server pushes a player who jumps before the push reaches him: the jump
// must not use up the push, which the client applies a few ticks later.
TEST_F(MovementEngine, AJumpBeforeAPushArrivesLeavesThePushForLater) {
    testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
    std::string details;
    auto step = [&](int i, bool sprint, bool jump) {
        for (const CheckViolation& v : move(walker.tick(1, 0, sprint, jump, 0.0F)))
            details += std::to_string(i) + ": " + v.detail + "\n";
    };
    for (int i = 0; i < 10; ++i) step(i, false, false);
    engine->register_knockback_with_grace(steve, 0.1, 0.42, 0.35, 0);
    step(10, true, true);  // a sprint jump, the push still on its way
    step(11, true, false);
    step(12, true, false);
    walker.vx = 0.1;  // the push arrives
    walker.vy = 0.42;
    walker.vz = 0.35;
    for (int i = 13; i < 40; ++i) step(i, true, false);
    EXPECT_TRUE(details.empty()) << details;
    EXPECT_TRUE(state([](PlayerCheckData& p) { return p.pending_knockbacks.empty(); }));
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

// Standing on a floor the server has only just sent, the client may jump:
// the jump and its arc pass, a steady climb through the same chunk does not.
TEST_F(MovementEngineTeleport, AJumpOverJustSentChunksPassesAndAClimbIsFlagged) {
    world.unload_chunk(6, -2);
    const types::Location target{100.5, 64.0, -20.5, 0.0F, 0.0F, true};
    engine->on_player_teleport(steve, "dz_lobby", target);
    ASSERT_TRUE(move(target).empty());
    testing::HonestWalker walker{target.x, target.y, target.z, 0, 0, 0, true, 64.0};
    std::string details;
    for (int i = 0; i < 14; ++i)
        for (const CheckViolation& v : move(walker.tick(0, 0, false, i == 1 || i == 13, 0.0F)))
            details += std::to_string(i) + ": " + v.detail + "\n";
    EXPECT_TRUE(details.empty()) << details;
    types::Location at = state([](PlayerCheckData& p) { return p.location; });
    std::size_t flagged = 0;
    for (int i = 0; i < 4; ++i) {
        at.y += 0.4;
        at.on_ground = false;
        flagged += move(at).size();
    }
    EXPECT_GT(flagged, 0U);
}

}  // namespace
}  // namespace orvane::anticheat
