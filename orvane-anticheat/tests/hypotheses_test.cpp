// Moves an honest client makes that one tick of physics from the last
// prediction does not give: skipped ticks, jumps off low steps, fence tops,
// farmland as 1.10 sees it, and several knockbacks in one tick. Each is
// explained; the same move outside the conditions that allow it is not.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orvane/anticheat/kinematics.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::state_of;
using testing::VoxelWorld;

// Vertical motion carried by a player standing still on a block: (0 - 0.08) * kDrag, the same step
// the apex rows below use to get the next tick's fall.
constexpr double kGroundVy = -0.0784000015258789;
constexpr double kDrag = 0.9800000190734863;
constexpr std::uint16_t kStone = state_of(1);

// One table row: a reported move plus the state the player held before it. Rows fill it by
// position, so the order of the fields matters, and a row that sets a later field has to spell out
// the ones before it.
struct Move {
    const char* name;
    types::Location from, to;
    std::int32_t protocol = 47;
    // The motion the last prediction carried over, and whether it ended on ground.
    std::array<double, 3> motion{};
    // What the last prediction concluded, kept apart from the ground flag inside `from`, which is
    // what the client reported. predict() feeds them to different inputs.
    bool was_on_ground = true;
    // Horizontal speed of the tick before, given separately from `motion`. The default suits a
    // walking player; rows that begin from a stand set it to 0 or close to it.
    double last_h_speed = 0.1;
    // Runs after the other fields have been copied to the player, so it can add to them or
    // override them. Left empty, it is skipped.
    std::function<void(PlayerCheckData&)> setup = {};
};

// Keeps the player next to the output because a prediction also changes the player; the knockback
// test reads its queues after the tick.
struct Predicted {
    MovementPredictionOutput out;
    PlayerCheckData player{common::Uuid{}, "Orvane_Bot", "dz_arena", {}, 0};
};

// Builds a player as the previous tick would have left it, then predicts the same move twice, once
// with the full search and once with the normal one, and expects both to agree. The agreement is
// checked for every row, including those that must stay unexplained.
Predicted predict(const VoxelWorld& world, const Move& m) {
    Predicted r;
    PlayerCheckData& p = r.player;
    p.location = m.from;
    p.protocol_version = static_cast<std::uint32_t>(m.protocol);
    // The next three fields stand in for the result of an earlier prediction, which lets a row
    // start mid-movement without simulating the ticks that led there.
    p.next_motion = m.motion;
    p.next_motion_valid = true;
    p.next_on_ground = m.was_on_ground;
    p.motion = m.motion;
    p.last_h_speed = m.last_h_speed;
    if (m.setup) m.setup(p);
    // Covers the player's box at both ends of the move: 0.3 to each side and 1.8 up. A walk from z
    // 0.65 to 0.848 gives z 0.35 to 1.148, which reaches into the block at z 1 that the player is
    // about to meet.
    const Aabb around{std::min(m.from.x, m.to.x) - 0.3, std::min(m.from.y, m.to.y),
                      std::min(m.from.z, m.to.z) - 0.3, std::max(m.from.x, m.to.x) + 0.3,
                      std::max(m.from.y, m.to.y) + 1.8, std::max(m.from.z, m.to.z) + 0.3};
    // The input holds only a pointer to this cache, so it has to live until both predictions have
    // returned. Sharing it also means both searches see the same blocks.
    const LocalWorldCache cache = LocalWorldCache::sample(world, "dz_arena", around);
    MovementTickInput in;
    in.from = m.from;
    in.prev_on_ground = m.from.on_ground;
    in.to = m.to;
    in.on_ground = m.to.on_ground;
    in.cache = &cache;
    // Tick and clock are fixed so a row gives the same result on each run. The knockback rows
    // carry times relative to this clock, so changing it means changing them too.
    in.client_tick = 100;
    in.now_ms = 20000;
    in.protocol_version = m.protocol;
    // The full search, every candidate carried through its collision, decides alike.
    PlayerCheckData twin = p;
    // This switch is not tied to a player or an input, so it must be turned off again before the
    // second call, or the normal search would not be tested at all. The twin is copied before
    // either call because the first one would otherwise alter the state the second starts from.
    set_full_search(true);
    const MovementPredictionOutput full = predict_movement_tick(twin, in);
    set_full_search(false);
    r.out = predict_movement_tick(p, in);
    // Compared exactly, without a tolerance: the shorter search has to pick the same result, not
    // merely one about as good.
    EXPECT_TRUE(full.res == r.out.res && full.h_res == r.out.h_res && full.v_res == r.out.v_res)
        << m.name;
    EXPECT_EQ(full.predicted_motion, r.out.predicted_motion) << m.name;
    EXPECT_EQ(full.simulations, r.out.simulations) << m.name;
    EXPECT_EQ(full.violations.size(), r.out.violations.size()) << m.name;
    // Equal outputs are not enough. The state left for the following tick must match as well, or
    // the two searches would drift apart later.
    EXPECT_TRUE(PredKinematicsSnapshot::capture(twin) == PredKinematicsSnapshot::capture(p))
        << m.name;
    return r;
}

// Text for failure messages, each finding as its label, its detail and a semicolon. It is empty
// when there are no findings.
std::string findings_of(const MovementPredictionOutput& out) {
    std::string s;
    for (const auto& v : out.violations) s += std::string(v.label) + " " + v.detail_en + "; ";
    return s;
}

// Rows the hypothesis must explain, and rows its conditions keep out.
void expect_explained(const VoxelWorld& world, std::initializer_list<Move> moves) {
    for (const Move& m : moves) {
        const Predicted r = predict(world, m);
        // The bound is far tighter than the 0.015 used for unexplained moves. A residual between
        // the two fails both helpers, so a hypothesis that only half fits cannot pass as either.
        EXPECT_LE(r.out.res, 0.002)
            << m.name << " h_res " << r.out.h_res << " v_res " << r.out.v_res;
        EXPECT_TRUE(r.out.violations.empty()) << m.name << ": " << findings_of(r.out);
        EXPECT_FALSE(r.out.budget_spent) << m.name;
    }
}
// Checks the residual only, not that a finding is raised: a move may stay unexplained without
// being reported as a violation.
void expect_unexplained(const VoxelWorld& world, std::initializer_list<Move> moves) {
    for (const Move& m : moves) EXPECT_GT(predict(world, m).out.res, 0.015) << m.name;
}

// Pitch is fixed at 0 and the rows keep the default yaw of 0, which faces +z. That is why walking
// or swimming forward shows up as a growing z.
types::Location at(double x, double y, double z, bool ground, float yaw = 0.0F) {
    return {x, y, z, yaw, 0.0F, ground};
}

// The test framework builds a new fixture for each test, so blocks set in one test do not reach
// another.
class Hypotheses : public ::testing::Test {
protected:
    // One layer of stone at y 63, whose top is y 64, the height at which the standing rows start.
    void SetUp() override { world.fill(-8, 63, -8, 8, 63, 8, kStone); }
    VoxelWorld world;
};

TEST_F(Hypotheses, AJumpOffALowStepRisesByTheStepAndTheJump) {
    // The slab fills z 1 to 2 up to y 64.5. The box front goes from 0.95 to 1.148, so it starts
    // just short of the slab and ends over it, 0.05 above its top.
    world.set(0, 64, 1, state_of(44));  // a bottom slab ahead
    // The 0.1 carried here plus 0.098 gained from walking in this tick gives the 0.198 that the
    // rows move along z.
    const std::array<double, 3> walking{0, kGroundVy, 0.1};
    // Walking into the slab, the jump carries the box above its top.
    expect_explained(world, {
                                {"jump over the slab edge", at(0.5, 64, 0.65, true),
                                 at(0.5, 64.55, 0.848, false), 47, walking},
                                {"newer client", at(0.5, 64, 0.65, true),
                                 at(0.5, 64.55, 0.848, false), 340, walking},
                            });
    // Each row breaks one condition of the accepted move. A rise of 0.62 is more than the 0.6 step
    // height, while 0.55 is below it; at x -2.5 the box spans -2.8 to -2.2 and misses the slab.
    expect_unexplained(world, {
                                  {"reported on ground", at(0.5, 64, 0.65, true),
                                   at(0.5, 64.55, 0.848, true), 47, walking},
                                  {"higher than a step", at(0.5, 64, 0.65, true),
                                   at(0.5, 64.62, 0.848, false), 47, walking},
                                  {"no step in the way", at(-2.5, 64, 0.65, true),
                                   at(-2.5, 64.55, 0.848, false), 47, walking},
                              });
}

TEST_F(Hypotheses, AnUnsentTickAtTheTopOfAJumpComesWithTheNextOne) {
    // Two air ticks in one packet: this tick's rise and the next tick's fall.
    const double vy = 0.01, v1 = (vy - 0.08) * kDrag;
    // With no rise left, the whole move is the next tick's fall of -0.0784. In the row above, 0.01
    // up and then -0.0686 gives -0.0586.
    const double still = 0.0, v1s = (still - 0.08) * kDrag;
    expect_explained(world, {
                                {"apex",
                                 at(0.5, 70, 0.5, false),
                                 at(0.5, 70 + vy + v1, 0.5, false),
                                 107,
                                 {0, vy, 0},
                                 false},
                                {"still at the top",
                                 at(0.5, 70, 0.5, false),
                                 at(0.5, 70 + still + v1s, 0.5, false),
                                 340,
                                 {0, still, 0},
                                 false},
                            });
    // Rising at 0.06 the next tick still falls by only 0.0196, so the pair ends 0.0404 higher. The
    // sum is formed just as in the accepted rows; only the speed keeps it out.
    const double fast = 0.06, v1f = (fast - 0.08) * kDrag;
    // The sideways row moves exactly its carried 0.05 in x, so its horizontal part fits a single
    // tick. It must still fail, because the allowance covers a vertical apex only.
    expect_unexplained(world, {
                                  {"old client",
                                   at(0.5, 70, 0.5, false),
                                   at(0.5, 70 + vy + v1, 0.5, false),
                                   47,
                                   {0, vy, 0},
                                   false},
                                  {"rising too fast",
                                   at(0.5, 70, 0.5, false),
                                   at(0.5, 70 + fast + v1f, 0.5, false),
                                   107,
                                   {0, fast, 0},
                                   false},
                                  {"moving sideways",
                                   at(0.5, 70, 0.5, false),
                                   at(0.55, 70 + vy + v1, 0.5, false),
                                   107,
                                   {0.05, vy, 0},
                                   false},
                              });
}

TEST_F(Hypotheses, SlowSwimmingTicksComeTogether) {
    // Water fills y 64 to 68, so a player at y 65 with a height of 1.8 is fully under. The row at
    // y 70 is above the surface and makes the same shift in air.
    world.fill(-4, 64, -4, 4, 67, 4, state_of(9));
    // From rest in still water, forward twice: 0.0196, then 0.0196 * 0.8 + 0.0196;
    // the first tick keeps the vertical speed, the second sinks 0.02.
    const double dz = 0.0196 + (0.0196 * 0.8 + 0.0196);
    // The forward distance comes to 0.05488. The second row has no horizontal motion, so the 0.02
    // sink has to be explained without any swimming input.
    expect_explained(
        world,
        {
            {"swim forward",
             at(0.5, 65, 0.5, false),
             at(0.5, 64.98, 0.5 + dz, false),
             107,
             {0, 0, 0},
             false},
            {"sink", at(0.5, 65, 0.5, false), at(0.5, 64.98, 0.5, false), 107, {0, 0, 0}, false},
        });
    expect_unexplained(world, {
                                  {"old client",
                                   at(0.5, 65, 0.5, false),
                                   at(0.5, 64.98, 0.5 + dz, false),
                                   47,
                                   {0, 0, 0},
                                   false},
                                  {"out of the water",
                                   at(0.5, 70, 0.5, false),
                                   at(0.5, 69.98, 0.5 + dz, false),
                                   107,
                                   {0, 0, 0},
                                   false},
                              });
}

TEST_F(Hypotheses, FenceTopsCarryAPlayerBesideThePost) {
    // At x 1.2 the box starts at x 0.9. It reaches into the fence's cell, which ends at 1, but not
    // to the post in the middle. The three blocks stand apart in z so that each row meets only one
    // of them.
    world.set(0, 64, 0, state_of(85));      // a lone post: the box beside it misses it
    world.set(0, 64, -3, state_of(139));    // a lone wall post
    world.set(0, 64, 3, state_of(107, 4));  // an open fence gate
    const std::array<double, 3> walking{0, kGroundVy, 0.1};
    // Fences and walls collide 1.5 high, which puts their tops at y 65.5, a full 1.5 above the
    // stone. Without the post as support these rows would be standing on air.
    expect_explained(world, {
                                {"walk on the fence top", at(1.2, 65.5, 0.3, true),
                                 at(1.2, 65.5, 0.498, true), 47, walking},
                                {"walk on the wall top", at(1.2, 65.5, -2.7, true),
                                 at(1.2, 65.5, -2.502, true), 47, walking},
                            });
    // At 65.55 the player floats 0.05 over the top, so being near a fence is not enough. An open
    // gate has no collision box and cannot carry anyone, even at the right height.
    expect_unexplained(world, {
                                  {"above the top", at(1.2, 65.55, 0.3, true),
                                   at(1.2, 65.55, 0.498, true), 47, walking},
                                  {"beside an open fence gate", at(1.2, 65.5, 3.3, true),
                                   at(1.2, 65.5, 3.498, true), 47, walking},
                              });
}

TEST_F(Hypotheses, ASlowStepUpAfterAnUnsentTick) {
    world.set(0, 64, 1, state_of(44));
    // Sneaking has to be set on the player, since it is what limits the step to 0.0294.
    auto sneak = [](PlayerCheckData& p) { p.sneaking = true; };
    // 0.031 before the tick, then a sneaking step 0.0294 onto the slab.
    const double dz = 0.031 + 0.0294;
    // The box front starts at z 0.96 and the slab at z 1. The unsent 0.031 brings it to 0.991 and
    // the sneaking step to 1.0204. Neither part alone would reach the slab, so the rise of 0.5
    // needs both.
    expect_explained(world, {
                                {"sneak onto a slab",
                                 at(0.5, 64, 0.66, true),
                                 at(0.5, 64.5, 0.66 + dz, true),
                                 107,
                                 {0, kGroundVy, 0},
                                 true,
                                 0.002,
                                 sneak},
                            });
    // The same distance and rise as above, with only the protocol or the reported ground flag
    // changed.
    expect_unexplained(world, {
                                  {"old client",
                                   at(0.5, 64, 0.66, true),
                                   at(0.5, 64.5, 0.66 + dz, true),
                                   47,
                                   {0, kGroundVy, 0},
                                   true,
                                   0.002,
                                   sneak},
                                  {"reported in the air",
                                   at(0.5, 64, 0.66, true),
                                   at(0.5, 64.5, 0.66 + dz, false),
                                   107,
                                   {0, kGroundVy, 0},
                                   true,
                                   0.002,
                                   sneak},
                              });
}

TEST_F(Hypotheses, SlowWalkingFromAStandComesInTwoTicks) {
    auto sneak = [](PlayerCheckData& p) { p.sneaking = true; };
    auto use = [](PlayerCheckData& p) { p.using_item = true; };
    // Sneaking forward from a stand: 0.0294, then 0.0294 * 0.546 + 0.0294.
    const double two = 0.0294 + (0.0294 * 0.546 + 0.0294);
    // An item held: 0.0196 a tick.
    const double two_use = 0.0196 + (0.0196 * 0.546 + 0.0196);
    // A hidden first tick of 0.01, then the sneaking tick with its carried 0.00546.
    const double hidden = 0.01 + 0.01 * 0.546 + 0.0294;
    // The factor 0.546 is the share of a tick's motion that is carried into the next on this
    // floor. The three totals are 0.0748524, 0.0499016 and 0.04486.
    expect_explained(world, {
                                {"sneak two ticks",
                                 at(0.5, 64, 0.5, true),
                                 at(0.5, 64, 0.5 + two, true),
                                 107,
                                 {0, kGroundVy, 0},
                                 true,
                                 0.0,
                                 sneak},
                                {"use an item two ticks",
                                 at(0.5, 64, 0.5, true),
                                 at(0.5, 64, 0.5 + two_use, true),
                                 340,
                                 {0, kGroundVy, 0},
                                 true,
                                 0.0,
                                 use},
                                {"a hidden sub-step",
                                 at(0.5, 64, 0.5, true),
                                 at(0.5, 64, 0.5 + hidden, true),
                                 107,
                                 {0, kGroundVy, 0},
                                 true,
                                 0.0,
                                 sneak},
                            });
    // The first row carries no horizontal motion, like the accepted ones, and differs only in
    // last_h_speed. That makes the earlier speed, not the carried motion, what shows the player
    // was not standing.
    expect_unexplained(world, {
                                  {"still walking",
                                   at(0.5, 64, 0.5, true),
                                   at(0.5, 64, 0.5 + two, true),
                                   107,
                                   {0, kGroundVy, 0},
                                   true,
                                   0.05,
                                   sneak},
                                  {"old client",
                                   at(0.5, 64, 0.5, true),
                                   at(0.5, 64, 0.5 + two, true),
                                   47,
                                   {0, kGroundVy, 0},
                                   true,
                                   0.0,
                                   sneak},
                              });
}

TEST_F(Hypotheses, FarmlandIsAWholeBlockToA110Client) {
    // Replaces the stone floor, so there is no whole block next to the player that could explain
    // standing at y 64.
    world.fill(-8, 63, -8, 8, 63, 8, state_of(60));
    const std::array<double, 3> falling{0, -0.4, 0};
    // A fall of 0.4 from 64.3 would end at 63.9, so something has to stop it at 64. That is the
    // top of a whole block, while newer clients have farmland 15/16 high, with its top at 63.9375.
    expect_explained(world, {
                                {"land on farmland", at(0.5, 64.3, 0.5, false),
                                 at(0.5, 64, 0.5, true), 210, falling, false},
                                {"walk on farmland",
                                 at(0.5, 64, 0.5, true),
                                 at(0.5, 64, 0.6, true),
                                 210,
                                 {0, kGroundVy, 0.1}},
                            });
    expect_unexplained(world, {
                                  {"newer client", at(0.5, 64.3, 0.5, false),
                                   at(0.5, 64, 0.5, true), 340, falling, false},
                                  {"walk, newer client",
                                   at(0.5, 64, 0.5, true),
                                   at(0.5, 64, 0.6, true),
                                   315,
                                   {0, kGroundVy, 0.1}},
                              });
}

// A 1.10 client just above a whole block top over farmland collides with the
// farmland as a whole block in every search of the move, not only the plain
// one: the landing it did not send, followed by a jump, starts on the
// farmland's top as it would on the stone beside it.
TEST_F(Hypotheses, OnAWholeBlockTopA110ClientSeesTheFarmlandWhole) {
    // Farmland replaces the floor from z 1 on and stone stays below that, so one world serves both
    // the stone row at z -2.5 and the farmland row at z 2.5.
    world.fill(-8, 63, 1, 8, 63, 8, state_of(60));
    const std::array<double, 3> falling{0, -0.1, 0};
    // From `above` the top at z, up to the top of a jump from the top.
    const auto jump = [&](const char* name, double z, std::int32_t protocol, double above) {
        // The end is fixed at a jump of 0.42 from the top at 64, wherever the row starts. From
        // 0.01 above, the reported rise is therefore 0.41, less than a full jump.
        return Move{
            name, at(0.5, 64 + above, z, false), at(0.5, 64.42, z, false), protocol, falling,
            false};
    };
    expect_explained(world, {
                                jump("over the stone", -2.5, 210, 0.01),
                                jump("over the farmland", 2.5, 210, 0.01),
                            });
    // A newer client lands at 63.9375, so its jump ends at 64.3575, short of 64.42. From 0.04
    // above, the fall of 0.1 would still reach the top; what rules that row out is the height of
    // the unsent landing.
    expect_unexplained(world, {
                                  jump("newer client over the farmland", 2.5, 315, 0.01),
                                  jump("higher than a landing", 2.5, 210, 0.04),
                              });
}

// A velocity and an explosion sent in one tick reach the client together.
TEST_F(Hypotheses, KnockbacksTakenInOneTickAreFittedTogether) {
    // The first three values are the motion along x, y and z, and the last one marks an explosion.
    // That flag decides whether two entries may be summed.
    const PendingKnockback velocity{0.3, 0.1, 0.0, 0.3, 19900, 0, 4, false};
    const PendingKnockback blast{0.0, 0.1, 0.3, 0.3, 19900, 0, 4, true};
    const std::array<double, 3> standing{0, kGroundVy, 0};
    // The sum of both added to the carried motion, moved in one tick.
    const Move both{"both",
                    at(0.5, 64, 0.5, true),
                    at(0.8, 64 + kGroundVy + 0.2, 0.8, false),
                    47,
                    standing,
                    true,
                    0.0};
    {
        Move m = both;
        // Captures by reference are fine here because the setup runs inside predict(), while the
        // knockbacks are still in scope.
        m.setup = [&](PlayerCheckData& p) { p.pending_knockbacks = {velocity, blast}; };
        const Predicted r = predict(world, m);
        // An optional holding 0 is a match, unlike an empty one. The value is not a position in
        // the queue: in the confirmed case below, the pair sits at 1 and 2 and the value is still
        // 0.
        ASSERT_EQ(r.out.matched_knockback, std::optional<std::uint64_t>{0});
        EXPECT_TRUE(r.player.pending_knockbacks.empty());
        // Stops the test on a wrong size, since the next line reads the second entry. That entry's
        // z of 0.3 belongs to the blast, which shows the queue order is kept.
        ASSERT_EQ(r.player.consumed_knockbacks.size(), 2U);
        EXPECT_DOUBLE_EQ(r.player.consumed_knockbacks[1][2], 0.3);
        EXPECT_LE(r.out.res, 0.002);
        EXPECT_TRUE(r.out.violations.empty()) << findings_of(r.out);
    }
    {
        // Confirmed: two explosions after a velocity; the pair leaves, the velocity stays.
        const PendingKnockback blast_x{0.3, 0.1, 0.0, 0.3, 19900, 0, 4, true};
        // blast_x has the same motion as the velocity above but is marked as an explosion, so the
        // pair still adds up to the same move.
        Move m = both;
        m.setup = [&](PlayerCheckData& p) {
            p.confirmed_knockbacks = {{0.0, 0.4, -0.5, 0.5, 19900, 0, 4, false}, blast_x, blast};
        };
        const Predicted r = predict(world, m);
        ASSERT_EQ(r.out.matched_knockback, std::optional<std::uint64_t>{0});
        ASSERT_EQ(r.player.confirmed_knockbacks.size(), 1U);
        EXPECT_FALSE(r.player.confirmed_knockbacks[0].explosion);
        // Unlike pending knockbacks, confirmed ones leave their queue without being recorded as
        // consumed.
        EXPECT_TRUE(r.player.consumed_knockbacks.empty());
        EXPECT_LE(r.out.res, 0.002);
    }
    {
        // Two velocities: each replaces the motion, so their sum is never tried.
        Move m = both;
        // Only the explosion flag differs from the first case, so the changed outcome can come
        // from nothing else.
        PendingKnockback second = blast;
        second.explosion = false;
        m.setup = [&](PlayerCheckData& p) { p.pending_knockbacks = {velocity, second}; };
        const Predicted r = predict(world, m);
        EXPECT_FALSE(r.out.matched_knockback.has_value());
        // With no match, neither entry may be taken; both stay queued for a later tick. Either one
        // alone leaves 0.3 along x or z unexplained, hence the large residual.
        EXPECT_EQ(r.player.pending_knockbacks.size(), 2U);
        EXPECT_GT(r.out.res, 0.015);
    }
}

}  // namespace
}  // namespace orvane::anticheat
