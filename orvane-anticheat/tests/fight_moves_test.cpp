// Moves made in a fight: walking with a yaw other than the one reported, and
// keeping full sprint speed through a hit, are found; fighters who walk where
// they look and slow down on their sprint hits are not, nor are moves in
// circumstances that bend a walk anyway.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine_fixture.hpp"
#include "fight_moves.hpp"
#include "orvane/anticheat/prediction.hpp"
#include "trace_replayer.hpp"

namespace orvane::anticheat {
namespace {

using testing::HonestWalker;
using testing::TraceReplayer;
using testing::VoxelWorld;

// A hit as the attack entry books it: a sprinting attacker's hit counts for
// its next move.
void hit(TraceReplayer& replay) {
    // Only what the movement check later reads about an attack is written here, so no target is
    // needed. It must run before the move it belongs to is fed, and p.sprinting must already be
    // set, because that decides whether the hit can cost speed.
    PlayerCheckData& p = replay.player();
    p.combat.last_attack_ms = replay.now_ms();
    p.combat.attack_tick = p.client_tick_count;
    if (p.sprinting) {
        p.attacked_since_move = true;
        p.sprint_attacked = true;
    }
    // Counted for a hit without sprint too; only the two flags above depend on the sprint.
    ++p.attacks_since_move;
}

// One row of the table: how a client walks and hits, and what must come of it. A null label asks
// for no finding at all.
struct Fighter {
    const char* name;
    bool sprint;
    float move_yaw;     // the yaw the client walks with
    double strafe;      // the strafe key held
    bool slows_on_hit;  // the game's 0.6 slowdown of a sprint hit
    int hit_every;      // ticks between hits
    const char* label;  // the finding expected, or none
};

// Plays whole fights through a TraceReplayer, so the buffers build up move by move as they would
// for a real player. FightMoveWeights below looks at single moves instead.
class FightTraces : public ::testing::Test {
protected:
    // One layer of blocks at y 63, so its top is y 64, the height of the spawn and of the walker.
    // Forward is +z at yaw 0; sixty sprinting ticks from z -20.5 cover about 17 blocks and stay on
    // the floor.
    void SetUp() override { world.fill(-40, 63, -40, 40, 63, 40, 16); }

    // 60 ticks of walking forward in a fight, reporting yaw 0 throughout.
    std::vector<std::string> fight(const Fighter& f, std::size_t* first_flag = nullptr) {
        const types::Location spawn{0.5, 64.0, -20.5, 0.0F, 0.0F, true};
        TraceReplayer replay(world, spawn);
        replay.check_full_search = true;
        // hit() reads this flag, and the first hit comes before the first move, so it has to be
        // set before the loop.
        replay.player().sprinting = f.sprint;
        HonestWalker walker{spawn.x, spawn.y, spawn.z, 0, 0, 0, true, 64.0};
        std::vector<std::string> labels;
        for (int i = 0; i < 60; ++i) {
            // True at i = 0 as well, so there is a hit before the first move. With hit_every 8 the
            // hits fall at 0, 8, up to 56, eight in all; with 6 there are ten.
            if (i % f.hit_every == 0) {
                hit(replay);
                // Scales the speed carried into the next tick, so the very next move is already
                // the slow one. At i = 0 the walker stands still and this changes nothing. A
                // fighter that keeps its sprint skips it although hit() has booked the hit.
                if (f.slows_on_hit && f.sprint) {
                    walker.vx *= 0.6;
                    walker.vz *= 0.6;
                }
            }
            // The step is made with move_yaw and the reported yaw is then overwritten with 0. That
            // gap is the whole cheat; for rows with move_yaw 0 the two agree.
            types::Location l = walker.tick(1, f.strafe, f.sprint, false, f.move_yaw);
            l.yaw = 0.0F;
            for (const auto& v : replay.feed(l).findings) labels.push_back(v.label);
        }
        EXPECT_EQ(replay.mismatches(), "") << f.name;
        if (first_flag) *first_flag = replay.first_flag();
        // The replayer ends with this call, so its account is kept in the fixture for the failure
        // messages of the tests.
        last_description = replay.describe();
        return labels;
    }
    VoxelWorld world;
    std::string last_description;
};

TEST_F(FightTraces, SilentYawsAndKeptSprintsAreFoundAndFairFightersAreNot) {
    const Fighter cases[] = {
        {"sprinting 60 degrees off the look", true, 60.0F, 0, true, 8, "SilentSprint"},
        {"walking 20 degrees off the look", false, 20.0F, 0, true, 8, "SilentStrafe"},
        {"walking 30 degrees off the look", false, -30.0F, 0, true, 8, "SilentStrafe"},
        {"keeping full sprint through each hit", true, 0.0F, 0, false, 6, "KeepSprint"},
        {"sprinting where it looks", true, 0.0F, 0, true, 8, nullptr},
        {"sprinting diagonally with a strafe key", true, 0.0F, 1, true, 8, nullptr},
        {"walking where it looks", false, 0.0F, 0, true, 8, nullptr},
        {"strafing sideways", false, 0.0F, -1, true, 8, nullptr},
        {"slowing on every sprint hit", true, 0.0F, 0, true, 6, nullptr},
    };
    for (const Fighter& f : cases) {
        const auto labels = fight(f);
        // Fair fighters must give no finding over all sixty moves, not merely fewer than the
        // cheats.
        if (f.label == nullptr) {
            EXPECT_TRUE(labels.empty()) << f.name << "\n" << last_description;
            continue;
        }
        // Two demands together: the expected label turns up at least once, and the loop below lets
        // no other label stand beside it.
        EXPECT_NE(std::find(labels.begin(), labels.end(), std::string(f.label)), labels.end())
            << f.name << "\n"
            << last_description;
        // The fitted yaw explains the walk: nothing else is found.
        for (const auto& l : labels) EXPECT_EQ(l, f.label) << f.name << "\n" << last_description;
    }
}

TEST_F(FightTraces, KeptSprintIsFoundAtTheThirdHit) {
    std::size_t first = 0;
    const auto labels = fight({"", true, 0.0F, 0, false, 6, "KeepSprint"}, &first);
    // Checked first because the index means something only when there was a finding.
    ASSERT_FALSE(labels.empty());
    // Hits before moves 0, 6, 12 and 18; the first comes before the sprint is fast.
    EXPECT_EQ(first, 18U) << last_description;
}

// The prediction's view of one move over a flat stone floor, built by hand so
// that one circumstance at a time can be changed.
class FightMoveWeights : public ::testing::Test {
public:  // the rows of the tables change it
    void SetUp() override { reset(); }

    // A sprinting fighter who hit 400 ms ago, on the floor, nothing else going on.
    void reset() {
        // Everything a row may have changed is built anew, so no circumstance or buffer leaks into
        // the next row.
        ctx = SimContext{};
        medium = MediumInfo{};
        p = PlayerCheckData{
            common::Uuid{}, "Orvane_Bot", "dz_arena", {0.5, 64, 0.5, 0, 0, true}, 0};
        ctx.box = {0.2, 64.0, 0.2, 0.8, 65.8, 0.8};
        // The span points at the fixture's own floor. Copies of ctx, such as the one in walk(), go
        // on pointing there, so floor must outlive them.
        ctx.boxes = std::span<const Aabb>(&floor, 1);
        // The ground's slipperiness times the air drag: 0.6 * 0.91 = 0.546 of the horizontal speed
        // is carried over. The long digits are the float 0.6 widened to a double.
        ctx.friction = 0.6000000238418579 * 0.91;
        ctx.on_ground = true;
        ctx.sprinting = ctx.sprint_recent = true;
        // Agrees with the last attack set below: 400 ms is well inside the 2501 ms that the
        // circumstance test uses as the limit.
        ctx.no_recent_attack = false;
        p.sprinting = true;
        p.next_motion_valid = true;
        p.combat.last_attack_ms = kNow - 400;
    }

    // The move a client makes walking forward with `yaw_off` degrees more than it reports.
    void walk(double yaw_off, bool sprint, std::array<double, 3> from, int slowdowns = 0) {
        // The offset goes into a copy. ctx keeps the yaw the client reports, so the later search
        // works with the reported look while the displacement comes from the real one.
        SimContext moved = ctx;
        moved.yaw = static_cast<float>(static_cast<double>(ctx.yaw) + yaw_off);
        const SimResult r =
            simulate_candidate(moved, from[0], from[1], from[2], 1.0, 0.0, sprint, false,
                               static_cast<std::uint8_t>(slowdowns), false, 0);
        // The search must start from the same carried motion as the simulated move; otherwise the
        // residual would show a wrong start and not a wrong yaw.
        previous = {0, 0, from[0], from[1], from[2]};
        dx = r.collision.dx;
        dy = r.collision.dy;
        dz = r.collision.dz;
    }

    // Circumstances such as water, item use or a push are left at their defaults for the rows to
    // set on the result. attack_near follows attack_tick unless a test sets it apart, as the one
    // for a hit of the tick before does.
    FightMove move(bool attack_tick = false) const {
        return {.ctx = ctx,
                .medium = medium,
                .previous = previous,
                .dx = dx,
                .dy = dy,
                .dz = dz,
                .h = std::hypot(dx, dz),
                .now_ms = kNow,
                .attack_tick = attack_tick,
                .attack_near = attack_tick};
    }

    // Gives a fresh result on each call. weigh_silent_rotation writes its better fit into the
    // SearchBest it is given, so a used one can't stand for the plain key search again.
    SearchBest searched(const FightMove& m) const {
        SearchBest best;
        search_inputs_for_base(m.ctx, m.previous, m.dx, m.dy, m.dz, m.attack_tick, false, false,
                               best);
        return best;
    }

    // Large enough that subtracting the rows' ages, at most 2600 ms, never wraps below zero.
    static constexpr std::uint64_t kNow = 50000;
    Aabb floor{-20, 63, -20, 20, 64, 20};
    SimContext ctx;
    MediumInfo medium;
    PlayerCheckData p{common::Uuid{}, "Orvane_Bot", "dz_arena", {0.5, 64, 0.5, 0, 0, true}, 0};
    MotionBase previous;
    double dx = 0, dy = 0, dz = 0;
    // The sprint's carried motion at full speed, facing +z.
    std::array<double, 3> running{0.0, -0.0784000015258789, 0.156};
};

TEST_F(FightMoveWeights, EachCircumstanceThatBendsAWalkSparesTheSilentYaw) {
    struct Row {
        const char* name;
        // Circumstances live in the player, the medium or the move, so a row gets both the fixture
        // and the move. The fixture comes as a FightMoveWeights&, through which a test body, being
        // in a derived class, could not reach protected members.
        std::function<void(FightMoveWeights&, FightMove&)> change;
        bool adopted;
    };
    const Row rows[] = {
        {"a fight with nothing else going on", [](FightMoveWeights&, FightMove&) {}, true},
        {"on ice", [](FightMoveWeights& t, FightMove&) { t.medium.on_ice = true; }, false},
        {"just off ice", [](FightMoveWeights& t, FightMove&) { t.p.was_on_ice = true; }, false},
        {"in water", [](FightMoveWeights&, FightMove& m) { m.in_water = true; }, false},
        {"a knockback pending",
         [](FightMoveWeights& t, FightMove&) { t.p.pending_knockbacks.push_back({0.3, 0.4, 0}); },
         false},
        {"a knockback being taken",
         [](FightMoveWeights& t, FightMove&) { t.p.knockback_grace_ticks = 9; }, false},
        {"an item in use", [](FightMoveWeights&, FightMove& m) { m.item_use = true; }, false},
        {"an item just raised",
         [](FightMoveWeights& t, FightMove&) { t.p.item_use_started_ms = kNow - 100; }, false},
        {"sneaking just changed",
         [](FightMoveWeights& t, FightMove&) { t.p.sneak_changed_ms = kNow - 150; }, false},
        {"pushed by an entity", [](FightMoveWeights&, FightMove& m) { m.pushed = true; }, false},
        {"a move without position", [](FightMoveWeights&, FightMove& m) { m.loose = true; }, false},
        {"on slime", [](FightMoveWeights& t, FightMove&) { t.medium.on_slime = true; }, false},
        {"no hit for 2.6 s",
         [](FightMoveWeights& t, FightMove&) { t.p.combat.last_attack_ms = kNow - 2600; }, false},
    };
    for (const Row& row : rows) {
        reset();
        // Walked before the row's change, so each row weighs the very same displacement and only
        // the circumstance can turn the verdict.
        walk(60.0, true, running);
        FightMove m = move();
        // Runs after move(), so rows that set t.medium count only if m refers to the fixture's
        // medium and holds no copy. For the last row the flag set next becomes true, 2600 >= 2501;
        // for the others 400 ms leaves it false.
        row.change(*this, m);
        // The last attack stands in the context as the prediction builds it.
        ctx.no_recent_attack = kNow - p.combat.last_attack_ms >= 2501;
        SearchBest best = searched(m);
        // Without this a refusal could simply mean that some key explained the walk, and the row
        // would prove nothing about its circumstance.
        ASSERT_GT(best.h_res, 0.022) << row.name << ": no key explains the walk";
        std::vector<MovementViolationKind> found;
        EXPECT_EQ(weigh_silent_rotation(p, m, best, found), row.adopted) << row.name;
        // The buffer starts at 0 after reset(): an adoption adds 1.0, and a refusal must leave it
        // at 0 and not push it below.
        EXPECT_EQ(p.silent_rotation_buffer, row.adopted ? 1.0 : 0.0) << row.name;
        if (row.adopted) {
            // The adopted yaw's residual replaces that of the keys, so the same move is no longer
            // unexplained to whatever reads best afterwards.
            EXPECT_LE(best.h_res, 0.015) << row.name;
        }
    }
}

// Held keys move a walker at multiples of 45 degrees from its look. 44 and 90 therefore look like
// keys, while 30 is 15 away from the nearest. A sprint needs the forward key, so 90 degrees is out
// of reach for an honest sprinter, but 50 is still too close to the diagonal.
TEST_F(FightMoveWeights, AYawFitIsAdoptedAwayFromTheKeyDirectionsOrForASidewaysSprint) {
    struct Row {
        const char* name;
        double yaw_off;
        bool sprint;
        bool from_rest;
        bool adopted;
    };
    const Row rows[] = {
        {"30 degrees off while walking", 30.0, false, false, true},
        {"44 degrees off while walking", 44.0, false, false, false},
        {"90 degrees off while walking", 90.0, false, false, false},
        {"50 degrees off while sprinting", 50.0, true, false, false},
        {"60 degrees off while sprinting", 60.0, true, false, true},
        {"90 degrees off while sprinting", 90.0, true, false, true},
        {"60 degrees off from a stand: too slow to read", 60.0, false, true, false},
    };
    for (const Row& row : rows) {
        reset();
        // Player and context both carry the sprint and must agree. They are set before walk(),
        // which copies ctx for its simulation.
        p.sprinting = row.sprint;
        ctx.sprinting = ctx.sprint_recent = row.sprint;
        // The carried speed fits the gait: 0.156 for a sprint, 0.118 for a walk, and none from a
        // stand, which leaves only one tick's push to read a direction from.
        const std::array<double, 3> from =
            row.from_rest
                ? std::array<double, 3>{0, -0.0784000015258789, 0}
                : std::array<double, 3>{0, -0.0784000015258789, row.sprint ? 0.156 : 0.118};
        walk(row.yaw_off, row.sprint, from);
        const FightMove m = move();
        // The 90 degree walk is exactly what a strafe key gives, so its residual is near zero
        // here. Raising it to 0.03 puts it over the 0.022 seen above, and the refusal then has to
        // come from the angle.
        SearchBest best = searched(m);
        // As if no key had explained the walk: the fitted yaw alone decides.
        best.h_res = std::max(best.h_res, 0.03);
        std::vector<MovementViolationKind> found;
        EXPECT_EQ(weigh_silent_rotation(p, m, best, found), row.adopted)
            << row.name << " h=" << m.h;
    }
}

TEST_F(FightMoveWeights, TheThirdAdoptionIsFoundAndTheBufferFallsBackToOneAndAHalf) {
    walk(60.0, true, running);
    const FightMove m = move();
    // Each adoption adds 1.0. The third makes 2.0 + 1.0 = 3.0, which is a finding and sets the
    // buffer to 1.5. The fourth gives 2.5, and the fifth reaches 3.5, a second finding. It lands
    // on 1.5 again, so the fall is to a fixed value and not to half.
    const double buffers[] = {1.0, 2.0, 1.5, 2.5, 1.5};
    const std::size_t found_after[] = {0, 0, 1, 1, 2};
    std::vector<MovementViolationKind> found;
    for (int i = 0; i < 5; ++i) {
        SearchBest best = searched(m);
        // Kept before the weighing, which overwrites h_res on adoption; the finding's text has to
        // quote the residual of the keys.
        const double wasd_res = best.h_res;
        ASSERT_TRUE(weigh_silent_rotation(p, m, best, found));
        EXPECT_DOUBLE_EQ(p.silent_rotation_buffer, buffers[i]) << i;
        // Fatal on a mismatch, since found[0] is read below.
        ASSERT_EQ(found.size(), found_after[i]) << i;
        if (i == 2) {
            EXPECT_EQ(found[0].kind, MovementKind::KillAura);
            EXPECT_STREQ(found[0].label, "SilentSprint");
            EXPECT_DOUBLE_EQ(found[0].vl, 2.5);
            EXPECT_TRUE(found[0].detail_en.starts_with(
                "SilentSprint: movement-yaw desync in combat (yaw_diff=60.0°, wasd_res="))
                << found[0].detail_en;
            char res[32];
            // Formatted with the same three decimals as the detail text, so the comparison does
            // not hang on rounding.
            std::snprintf(res, sizeof res, "wasd_res=%.3f)", wasd_res);
            EXPECT_NE(found[0].detail_en.find(res), std::string::npos) << found[0].detail_en;
            EXPECT_TRUE(
                found[0].detail_zh.starts_with("静默旋转移动朝向不同步 (SilentSprint 偏角=60.0°"))
                << found[0].detail_zh;
        }
    }
    // A walk the keys explain bleeds the buffer.
    walk(0.0, true, running);
    const FightMove fair = move();
    SearchBest best = searched(fair);
    EXPECT_FALSE(weigh_silent_rotation(p, fair, best, found));
    // One explained walk takes off 0.35: 1.5 - 0.35 = 1.15. Honest moves thus wear the buffer down
    // gradually and do not clear it.
    EXPECT_DOUBLE_EQ(p.silent_rotation_buffer, 1.15);
}

TEST_F(FightMoveWeights, AHitOfTheTickBeforeExplainsASlowedWalk) {
    // Hit on the tick before: the walk slowed by 0.6 and no key of this
    // tick's search (no attack this tick) explains it.
    walk(0.0, true, running, 1);
    // attack_tick stays false, so the search does not try the slowdown; attack_near alone tells
    // the weighing that a hit was close. The carried 0.156 fell to 0.0936, too far from what any
    // key gives at full speed.
    FightMove m = move();
    m.attack_near = true;
    SearchBest best = searched(m);
    ASSERT_GT(best.h_res, 0.022);
    std::vector<MovementViolationKind> found;
    // False here means explained, not ignored: no yaw is adopted and nothing is found, yet both
    // residuals in best are lowered to those of the slowed walk.
    EXPECT_FALSE(weigh_silent_rotation(p, m, best, found));
    EXPECT_TRUE(found.empty());
    EXPECT_LE(best.res, 0.015);
    EXPECT_LE(best.h_res, 0.015);
}

TEST_F(FightMoveWeights, KeptSprintCountsOnlyForAPlainSprintHit) {
    struct Row {
        const char* name;
        std::function<void(FightMoveWeights&, FightMove&, bool&)> change;
        double buffer;  // from 1.0
    };
    const Row rows[] = {
        {"full speed through a sprint hit", [](FightMoveWeights&, FightMove&, bool&) {}, 2.0},
        {"no sprint hit",
         [](FightMoveWeights& t, FightMove&, bool&) { t.p.sprint_attacked = false; }, 1.0},
        {"on ice", [](FightMoveWeights& t, FightMove&, bool&) { t.medium.on_ice = true; }, 1.0},
        {"in water", [](FightMoveWeights&, FightMove& m, bool&) { m.in_water = true; }, 1.0},
        {"under speed", [](FightMoveWeights& t, FightMove&, bool&) { t.p.speed_level = 1; }, 1.0},
        {"a knockback being taken",
         [](FightMoveWeights& t, FightMove&, bool&) { t.p.knockback_grace_ticks = 3; }, 1.0},
        {"a knockback matched",
         [](FightMoveWeights&, FightMove& m, bool&) { m.knockback_matched = true; }, 1.0},
        {"a silent yaw adopted", [](FightMoveWeights&, FightMove&, bool& a) { a = true; }, 1.0},
        {"a client of 1.9 or newer, whose uncharged hits keep the sprint",
         [](FightMoveWeights& t, FightMove&, bool&) { t.ctx.protocol = 107; }, 1.0},
        {"on a ladder",
         [](FightMoveWeights& t, FightMove&, bool&) { t.medium.on_climbable = true; }, 1.0},
    };
    for (const Row& row : rows) {
        reset();
        // The same two flags hit() sets for a sprinting attacker. The row without a sprint hit
        // clears only sprint_attacked, and that alone must be enough to stop the count.
        p.sprint_attacked = p.attacked_since_move = true;
        // Starting at 1.0 shows all three outcomes apart: 2.0 is a counted hit, 1.0 is a move left
        // out, and anything lower would be a bleed. An excused circumstance must not bleed the
        // buffer either.
        p.keep_sprint_buffer = 1.0;
        walk(0.0, true, running);
        FightMove m = move(true);
        bool adopted = false;
        row.change(*this, m, adopted);
        const SearchBest best = searched(m);
        std::vector<MovementViolationKind> found;
        weigh_kept_sprint(p, m, best, adopted, found);
        EXPECT_DOUBLE_EQ(p.keep_sprint_buffer, row.buffer) << row.name;
        EXPECT_TRUE(found.empty()) << row.name;
    }
}

TEST_F(FightMoveWeights, KeptSprintIsFoundFromTheThirdAndASlowedHitBleedsIt) {
    p.sprint_attacked = p.attacked_since_move = true;
    walk(0.0, true, running);
    const FightMove kept = move(true);
    std::vector<MovementViolationKind> found;
    // The buffer goes 1, 2, 3, 4 with findings at 3 and 4. Unlike the silent yaw's buffer it is
    // not lowered by a finding, so each further kept sprint is found at once. The flags set above
    // have to last through all four calls.
    for (int i = 0; i < 4; ++i) weigh_kept_sprint(p, kept, searched(kept), false, found);
    ASSERT_EQ(found.size(), 2U);  // the third and the fourth: the buffer is not reset
    EXPECT_EQ(found[0].kind, MovementKind::Speed);
    EXPECT_STREQ(found[0].label, "KeepSprint");
    EXPECT_DOUBLE_EQ(found[0].vl, 1.5);
    // The slowed walk would have carried 0.0936 in place of 0.156, so it misses the move by about
    // 0.062, while full speed fits it exactly.
    EXPECT_TRUE(found[0].detail_en.starts_with("missing 0.6x attack slowdown (slow_res=0.0"))
        << found[0].detail_en;
    EXPECT_NE(found[0].detail_en.find(", kept_res=0.000)"), std::string::npos);
    EXPECT_TRUE(found[0].detail_zh.starts_with("攻击未触发 0.6x 疾跑减速 KeepSprint (slow_res="))
        << found[0].detail_zh;
    EXPECT_DOUBLE_EQ(p.keep_sprint_buffer, 4.0);
    walk(0.0, true, running, 1);
    const FightMove slowed = move(true);
    weigh_kept_sprint(p, slowed, searched(slowed), false, found);
    // A slowed hit takes off 0.5: 4.0 - 0.5 = 3.5. That is still above the level of a finding, yet
    // none is added, because only a hit that kept its speed can give one.
    EXPECT_DOUBLE_EQ(p.keep_sprint_buffer, 3.5);
    EXPECT_EQ(found.size(), 2U);
}

// Sprint hits through the attack entries while running at full speed: a 1.8
// client slows only when its own hit lands, which it does on a player and not
// on a mob it sees as living (a shop villager, a zombie), so only hits on
// players count towards a kept sprint.
class KeptSprintTargets : public testing::EngineTest {
protected:
    // Set in the constructor because the base SetUp joins the player at start; a later change
    // would leave the engine with the old position.
    KeptSprintTargets() { start = {0.5, 64.0, -20.5, 0.0F, 0.0F, true}; }
    void SetUp() override {
        // Comes first, as it builds the engine that tick() works on.
        testing::EngineTest::SetUp();
        world.fill(-40, 63, -40, 40, 63, 40, 16);
        tick(10);
        // Read from the clock and not assumed, because a repeated SetUp makes a new engine while
        // the clock runs on from the case before.
        tick_at_ = clock->load();
    }
    Findings send(const types::Location& to) {
        advance(50);
        // Each send moves the clock by 50 ms, so one server tick falls due before each move is
        // checked and the player never runs ahead of the server.
        if (clock->load() - tick_at_ >= 50) {
            tick_at_ += 50;
            tick();
        }
        return engine
            ->check_movement_detailed(steve, "dz_lobby", to, world, clock->load(), ticks_, true)
            .violations;
    }
    // Sixty ticks of sprinting forward at full speed with a hit every sixth
    // on a target two blocks ahead; the moves' findings.
    Findings run(bool player_target) {
        // A few moves on the spot must pass without a finding before the sprint starts, so that
        // what follows comes from the fight.
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(send(start).empty());
        engine->set_player_sprinting(steve, true);
        testing::HonestWalker walker{start.x, start.y, start.z, 0, 0, 0, true, 64.0};
        types::Location at = start;
        Findings all;
        for (int i = 0; i < 60; ++i) {
            if (i % 6 == 0) {
                // Measured from the last reported position, so the target keeps two blocks ahead
                // of the runner at each hit.
                types::Location ahead = at;
                ahead.z += 2.0;
                (void)engine->on_arm_swing(steve, clock->load());
                // The swing is told before the attack at the same clock time, as a client that
                // hits sends it.
                if (player_target)
                    (void)engine->check_attack(steve, alex, 9, world, ahead, clock->load(), ticks_);
                else
                    (void)engine->check_attack_with_aabb(steve, player_box(ahead), 9, world,
                                                         clock->load(), ticks_);
            }
            // The walker's speed is never cut after a hit, for either target. Only the way the hit
            // was booked differs between the two runs.
            at = walker.tick(1, 0, true, false, 0.0F);
            const auto v = send(at);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }
    static std::string describe(const Findings& v) {
        std::string s;
        for (const CheckViolation& x : v)
            s += std::string(english_name(x.check)) + ": " + x.detail + "\n";
        return s;
    }
    testing::VoxelWorld world;
    // Never joined to the engine in this test; the hit is told with the location passed along.
    common::Uuid alex = testing::player_id(2);
    std::uint64_t tick_at_ = 0;
};

TEST_F(KeptSprintTargets, FullSpeedSprintHitsCountOnPlayersAndNotOnMobs) {
    const struct {
        const char* name;
        bool player_target;
        bool kept_sprint;
    } cases[] = {
        {"a mob or object hit through its box", false, false},
        {"another player", true, true},
    };
    for (const auto& c : cases) {
        // Called again by hand for each case: the new engine drops the buffers and flags the
        // previous run left behind.
        SetUp();
        const Findings all = run(c.player_target);
        if (!c.kept_sprint) {
            EXPECT_TRUE(all.empty()) << c.name << "\n" << describe(all);
            continue;
        }
        // The kept sprint comes first; the setback it sets off follows.
        ASSERT_FALSE(all.empty()) << c.name;
        // Told by its detail text, because a Findings entry here is matched by its message; later
        // entries are left open.
        EXPECT_TRUE(all.front().detail.starts_with("missing 0.6x attack slowdown"))
            << c.name << "\n"
            << describe(all);
    }
}

}  // namespace
}  // namespace orvane::anticheat
