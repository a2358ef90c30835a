// The combat checks against small fixtures: eyes, lag boxes, reach, hitbox,
// kill aura and clicks.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/mouse_step.hpp"
#include "orvane/anticheat/trace.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::VoxelWorld;

PlayerCheckData fighter(std::uint32_t protocol = 47) {
    PlayerCheckData p(common::Uuid{}, "Steve", "dz_arena", {0.5, 64.0, 0.5, 0.0F, 0.0F, true}, 0);
    p.protocol_version = protocol;
    p.pending_teleport.reset();
    p.teleport_grace_ticks = 0;
    p.last_safe_location = p.location;
    p.has_moved = true;
    p.client_tick_count = 100;
    return p;
}

// A standing player box whose near face is `gap` blocks in front of (0.5, 0.5) along +z.
Aabb box_ahead(double gap, double side = 0.0) {
    return player_box({0.5 + side, 64.0, 0.5 + gap + 0.3, 0.0F, 0.0F, true});
}

TEST(LookMaths, Wrap180AndLookVectors) {
    const struct {
        double in, out;
    } wraps[] = {{0, 0},      {179.5, 179.5}, {180, -180},  {-180, -180}, {190, -170},
                 {-190, 170}, {720, 0},       {-540, -180}, {NAN, 0}};
    for (const auto& w : wraps) EXPECT_DOUBLE_EQ(wrap180(w.in), w.out) << w.in;
    const struct {
        double yaw, pitch;
        Vec3 v;
    } looks[] = {{0, 0, {0, 0, 1}},
                 {90, 0, {-1, 0, 0}},
                 {180, 0, {0, 0, -1}},
                 {0, 90, {0, -1, 0}},
                 {0, -90, {0, 1, 0}}};
    for (const auto& l : looks) {
        const Vec3 v = look_vector(l.yaw, l.pitch);
        EXPECT_NEAR(v.x, l.v.x, 1e-12);
        EXPECT_NEAR(v.y, l.v.y, 1e-12);
        EXPECT_NEAR(v.z, l.v.z, 1e-12);
    }
    EXPECT_NEAR(angle_between(look_vector(0, 0), look_vector(90, 0)), 90.0, 1e-9);
    EXPECT_NEAR(angle_between(look_vector(10, 0), look_vector(10, 0)), 0.0, 1e-6);
}

TEST(AttackEyes, HeightsPerProtocolAndPose) {
    VoxelWorld open;
    VoxelWorld water;
    water.fill(-1, 64, -1, 1, 65, 1, 9 << 4);
    VoxelWorld low_roof;  // a slab-high gap: the roof starts 1.6 above the feet
    low_roof.set(0, 65, 0, 126 << 4 | 8);
    const struct {
        std::uint32_t protocol;
        bool sneaking, recent;
        const VoxelWorld* world;
        std::vector<double> heights;
    } cases[] = {
        {47, false, false, &open, {1.62}},        {47, true, false, &open, {1.54}},
        {47, false, true, &open, {1.62, 1.54}},   {47, false, false, &water, {1.62}},
        {392, false, false, &water, {1.62}},      {393, false, false, &water, {1.62, 0.4}},
        {393, true, false, &open, {1.54}},        {477, true, false, &open, {1.27}},
        {477, false, true, &open, {1.62, 1.27}},  {477, false, false, &low_roof, {1.62, 1.27}},
        {477, false, false, &water, {1.62, 0.4}}, {47, false, false, &low_roof, {1.62}},
    };
    for (const auto& c : cases) {
        AttackEyes eyes;
        push_protocol_eyes_for_loc(eyes, {0.5, 64.0, 0.5, 0.0F, 0.0F, true}, c.sneaking, c.recent,
                                   static_cast<std::int32_t>(c.protocol), "dz_arena", *c.world);
        ASSERT_EQ(eyes.size(), c.heights.size()) << c.protocol << " sneak " << c.sneaking;
        for (std::size_t i = 0; i < eyes.size(); ++i)
            EXPECT_NEAR(eyes[i].y - 64.0, c.heights[i], 1e-9) << c.protocol << " eye " << i;
    }
    EXPECT_DOUBLE_EQ(single_eye_height(false, 47), 1.62);
    EXPECT_DOUBLE_EQ(single_eye_height(true, 476), 1.54);
    EXPECT_DOUBLE_EQ(single_eye_height(true, 477), 1.27);
}

TEST(LagCompensation, InterpolatesBetweenSamplesByDistance) {
    const struct {
        double step;
        std::size_t boxes;
    } cases[] = {{0.1, 2}, {1.0, 6}, {8.0, 9}, {9.0, 2}};
    for (const auto& c : cases) {
        PlayerCheckData t = fighter();
        t.aabb_history.clear();
        t.push_position_sample("dz_arena", {0.5, 64, 0.5, 0, 0, true}, 900);
        t.push_position_sample("dz_arena", {0.5 + c.step, 64, 0.5, 0, 0, true}, 950);
        const auto boxes = collect_lag_comp_aabbs(t, "dz_arena", 1000, 500, 500, box_ahead(1));
        EXPECT_EQ(boxes.size(), c.boxes) << c.step;
    }
    PlayerCheckData t = fighter();
    t.aabb_history.clear();
    const auto only = collect_lag_comp_aabbs(t, "dz_arena", 1000, 500, 500, box_ahead(1));
    ASSERT_EQ(only.size(), 1U);
    EXPECT_EQ(only[0], box_ahead(1));
}

// A view held since 1000 ms sees the target's next place read after it and,
// of a burst read after that one, the place the tracker's next pass wrote:
// the last read within a tick, or, with the passes told, the last read
// before the first pass after it, however late a starved tick ran it.
TEST(LagCompensation, AStalledViewSeesTheBurstsPlaceTheNextPassWrote) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> passes;
        std::vector<double> seen;  // of the burst's places, x 2, 3 and 4
    } cases[] = {
        {"no passes told", {}, {2}},
        {"the pass after the burst ran 130 ms late", {1050, 1230}, {2, 3}},
        {"a pass within the tick", {1050, 1110, 1230}, {2}},
    };
    for (const auto& c : cases) {
        PlayerCheckData t = fighter();
        t.aabb_history.clear();
        const auto writes = std::make_shared<PositionWrites>();
        if (!c.passes.empty()) t.position_writes = writes;
        for (const std::uint64_t pass : c.passes) {
            writes->begin(pass);
            writes->end(pass);
        }
        t.push_position_sample("dz_arena", {0.5, 64, 0.5, 0, 0, true}, 900);
        for (const auto& [x, ms] : {std::pair{1.5, 1100}, std::pair{2.5, 1120},
                                    std::pair{3.5, 1170}, std::pair{4.5, 1400}})
            t.push_position_sample("dz_arena", {x, 64, 0.5, 0, 0, true}, ms);
        const auto boxes = collect_stalled_view_aabbs(t, "dz_arena", 1000, 500, 500);
        std::vector<double> seen;
        for (const double x : {2.5, 3.5, 4.5})
            if (std::ranges::find(boxes, player_box({x, 64, 0.5, 0, 0, true})) != boxes.end())
                seen.push_back(x - 0.5);
        EXPECT_EQ(seen, c.seen) << c.name;
    }
}

TEST(Reach, LimitAndBufferDecideTheFinding) {
    VoxelWorld open;
    const struct {
        const char* name;
        double gap;
        int attacks;
        double vl;
    } cases[] = {
        {"within reach", 3.0, 3, 0.0},      {"near limit once", 3.25, 1, 0.0},
        {"near limit twice", 3.25, 2, 2.0}, {"plain", 3.48, 1, 2.0},
        {"blatant", 3.78, 1, 4.0},          {"four blocks", 3.9, 1, 4.0},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = fighter();
        std::vector<CombatFinding> last;
        for (int i = 0; i < c.attacks; ++i) {
            const Aabb target = box_ahead(c.gap + 0.1);
            const std::vector<Aabb> boxes{target};
            last = check_reach_and_hitbox(p, boxes, target, open, "dz_arena", 1000 + 500 * i);
        }
        double vl = 0.0;
        for (const auto& f : last) {
            EXPECT_EQ(f.check, CheckType::Reach);
            EXPECT_TRUE(f.force_cancel);
            vl += f.vl_amount;
        }
        EXPECT_DOUBLE_EQ(vl, c.vl) << c.name;
    }
    PlayerCheckData creative = fighter();
    creative.game_mode = 1;
    const Aabb far = box_ahead(5.0);
    EXPECT_TRUE(check_reach_and_hitbox(creative, {{far}}, far, open, "dz_arena", 1000).empty());
    PlayerCheckData teleporting = fighter();
    teleporting.pending_teleport = teleporting.location;
    teleporting.teleport_grace_ticks = 5;
    const Aabb very_far = box_ahead(9.0);
    EXPECT_TRUE(check_reach_and_hitbox(teleporting, {{very_far}}, very_far, open, "dz_arena", 1000)
                    .empty());
}

TEST(Reach, LookingAwayMissesTheHitbox) {
    VoxelWorld open;
    PlayerCheckData p = fighter();
    p.location.yaw = p.last_safe_location->yaw = 180.0F;  // facing away from the target
    const Aabb target = box_ahead(2.0);
    std::vector<CombatFinding> got;
    for (int i = 0; i < 2; ++i) {
        p.client_tick_count += 1;
        got = check_reach_and_hitbox(p, {{target}}, target, open, "dz_arena", 1000 + 100 * i);
    }
    ASSERT_EQ(got.size(), 1U);
    EXPECT_NE(got[0].english_detail.find("Hitbox"), std::string::npos);
    ASSERT_TRUE(p.combat.pending_attack_look);
    EXPECT_TRUE(p.combat.pending_attack_look->hitbox_missed);
    PlayerCheckData aimed = fighter();
    for (int i = 0; i < 4; ++i) {
        aimed.client_tick_count += 1;
        EXPECT_TRUE(
            check_reach_and_hitbox(aimed, {{target}}, target, open, "dz_arena", 1000 + 100 * i)
                .empty());
    }
}

std::vector<CombatFinding> aura(PlayerCheckData& p, std::uint32_t id, const Aabb& box,
                                const world::BlockLookup& w, std::uint64_t now) {
    p.combat.swung = true;
    p.combat.last_swing_ms = now;
    return check_killaura_attack(p, id, {{box}}, box, w, "dz_arena", std::nullopt, now, now / 50);
}

double vl_of(const std::vector<CombatFinding>& fs, CheckType check) {
    double vl = 0.0;
    for (const auto& f : fs)
        if (f.check == check) vl += f.vl_amount;
    return vl;
}

TEST(KillAura, TwoTargetsInOneTickAreFlagged) {
    VoxelWorld open;
    PlayerCheckData p = fighter();
    double total = 0.0;
    for (int tick = 0; tick < 3; ++tick) {
        p.client_tick_count += 1;
        const std::uint64_t t = 2000 + 50 * tick;
        total += vl_of(aura(p, 7, box_ahead(2.0, -1.5), open, t), CheckType::KillAura);
        total += vl_of(aura(p, 8, box_ahead(2.0, 1.5), open, t + 5), CheckType::KillAura);
    }
    EXPECT_GE(total, 2.5);
    PlayerCheckData honest = fighter();
    for (int tick = 0; tick < 6; ++tick) {
        honest.client_tick_count += 1;
        EXPECT_EQ(
            vl_of(aura(honest, 7, box_ahead(2.0), open, 2000 + 50 * tick), CheckType::KillAura),
            0.0);
    }
}

TEST(KillAura, TargetBehindOrThroughAWallIsFlagged) {
    VoxelWorld walled;
    walled.fill(-3, 63, 1, 3, 67, 1, 1 << 4);  // stone between attacker and target
    VoxelWorld open;
    const struct {
        const char* name;
        float yaw;
        const VoxelWorld* world;
        bool flagged;
        bool cancel;
    } cases[] = {
        {"in view, open", 0.0F, &open, false, false},
        {"behind the attacker", 180.0F, &open, true, true},
        {"through a wall", 0.0F, &walled, true, true},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = fighter();
        p.location.yaw = p.last_safe_location->yaw = c.yaw;
        bool flagged = false, cancel = false;
        for (int i = 0; i < 3; ++i) {
            p.client_tick_count += 3;
            for (const auto& f : aura(p, 7, box_ahead(1.5), *c.world, 3000 + 400 * i)) {
                flagged = flagged || f.check == CheckType::KillAura;
                cancel = cancel || f.force_cancel;
            }
        }
        EXPECT_EQ(flagged, c.flagged) << c.name;
        EXPECT_EQ(cancel, c.cancel) << c.name;
    }
}

TEST(KillAura, AttacksWithoutSwingsAreFlagged) {
    VoxelWorld open;
    PlayerCheckData p = fighter();
    p.combat.last_swing_ms = 500;  // swung once, long ago
    double vl = 0.0;
    for (int i = 0; i < 4; ++i) {
        p.client_tick_count += 10;
        const Aabb b = box_ahead(2.0);
        vl += vl_of(check_killaura_attack(p, 7, {{b}}, b, open, "dz_arena", std::nullopt,
                                          4000 + 600 * i, 80),
                    CheckType::KillAura);
    }
    EXPECT_DOUBLE_EQ(vl, 2.0);
}

// Clicks at the given intervals, one move per 50 ms of clock.
std::vector<CombatFinding> click_run(PlayerCheckData& p, const std::vector<std::uint64_t>& gaps) {
    std::vector<CombatFinding> all;
    std::uint64_t now = 10000;
    std::uint64_t next_move = now;
    for (const std::uint64_t g : gaps) {
        now += g;
        while (next_move + 50 <= now) {
            next_move += 50;
            ++p.client_tick_count;
        }
        for (auto& f : record_click_and_check(p, now, 250)) all.push_back(std::move(f));
    }
    return all;
}

TEST(AutoClicker, MachineClicksAreFlaggedAndHandsAreNot) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::uint64_t> hand(70, 170);
    std::uniform_int_distribution<std::uint64_t> fast(22, 45);
    std::uniform_int_distribution<std::uint64_t> steady(68, 98);
    std::vector<std::uint64_t> human, thirty, steady_hand;
    for (int i = 0; i < 200; ++i) human.push_back(hand(rng));
    for (int i = 0; i < 90; ++i) thirty.push_back(fast(rng));
    for (int i = 0; i < 200; ++i) steady_hand.push_back(steady(rng));
    // A clicker on an 83 ms beat as a loaded machine sent it, each click up
    // to 7 ms late, as the server read it.
    const std::vector<std::uint64_t> late_beat = {
        80, 87, 81, 80, 87, 80, 84, 86, 86, 77, 84, 83, 85, 83, 78, 84, 88, 86, 80, 81,
        83, 89, 77, 87, 76, 87, 81, 81, 83, 85, 80, 83, 91, 80, 80, 82, 84, 82, 83, 85,
        81, 84, 85, 80, 83, 83, 83, 86, 80, 89, 80, 87, 80, 80, 82, 85, 81, 88, 83, 79};
    const struct {
        const char* name;
        std::vector<std::uint64_t> gaps;
        bool flagged;
        const char* text;
    } cases[] = {
        {"thirty a second, uneven", thirty, true, "click rate"},
        {"every 83 ms exactly", std::vector<std::uint64_t>(60, 83), true, "uniform"},
        {"one every tick", std::vector<std::uint64_t>(60, 50), true, "ConstantTickBot"},
        {"on an 83 ms beat, each click a few ms late", late_beat, true, "uniform"},
        {"by hand, 6 to 14 a second", human, false, ""},
        {"a steady hand, 83 ms give or take 15", steady_hand, false, ""},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = fighter();
        p.timer_grace_ticks = 0;
        const auto got = click_run(p, c.gaps);
        EXPECT_EQ(!got.empty(), c.flagged) << c.name;
        for (const auto& f : got) {
            EXPECT_EQ(f.check, CheckType::AutoClicker);
            EXPECT_FALSE(f.force_cancel);
            EXPECT_NE(f.english_detail.find(c.text), std::string::npos)
                << c.name << ": " << f.english_detail;  // NOLINT
        }
    }
}

// A fighting load bot clicks 2, 3 or 4 ticks apart. When the server, starved,
// read nothing of its for 5.1 s (the run's stall, told from 10531 to
// 35928 ms), that many seconds of clicks came in within 13 ms and their
// count over the last second of reading was a machine's. Counted over the
// client's last 20 ticks they are a hand's; the same burst with no stall of
// the server's, or one that ended more than a second before, is judged by
// its reading as before, and a clicker thirty a second is a machine by its
// ticks too.
TEST(AutoClicker, ClicksTheServerReadLateAreCountedByTheClientsTicks) {
    const std::uint64_t pace[] = {3, 2, 3, 3, 4, 2, 3, 2, 3, 3, 4, 3, 2, 3};
    struct Case {
        const char* name;
        bool stall;
        std::uint64_t stall_end_before;  // ms before the burst was read
        bool machine;                    // three clicks every two ticks
        bool flagged;
    };
    const Case cases[] = {
        {"a hand read late in the server's stall", true, 0, false, false},
        {"the same burst with no stall of the server's", false, 0, false, true},
        {"a stall that ended 1.5 s before the burst", true, 1500, false, true},
        {"thirty a second read late in the server's stall", true, 0, true, true},
    };
    for (const Case& c : cases) {
        PlayerCheckData p = fighter();
        p.timer_grace_ticks = 0;
        p.has_moved = true;
        // The Timer's own allowance after the gap, as the burst's first move left it.
        p.timer_lag_allowance_ms = 1800.0;
        p.timer_lag_allowance_until_ms = 35928 + 2500;
        if (c.stall) {
            p.server_stall_from_ms = 10531;
            p.server_stall_to_ms = 35928 - c.stall_end_before;
        }
        std::vector<CombatFinding> got;
        std::uint64_t read = 35928;
        const std::uint64_t last_tick = p.client_tick_count + 102;  // 5.1 s of the client's
        std::size_t i = 0;
        while (p.client_tick_count < last_tick) {
            const int clicks = c.machine ? (p.client_tick_count % 2 ? 2 : 1) : 1;
            for (int k = 0; k < clicks; ++k)
                for (auto& f : record_click_and_check(p, read, 250)) got.push_back(std::move(f));
            p.client_tick_count += c.machine ? 1 : pace[i++ % std::size(pace)];
            if (read < 35941) ++read;
        }
        std::string described;
        for (const CombatFinding& f : got) described += f.english_detail + "\n";
        EXPECT_EQ(!got.empty(), c.flagged) << c.name << "\n" << described;
        for (const CombatFinding& f : got)
            EXPECT_NE(f.english_detail.find("click rate"), std::string::npos) << c.name;
    }
}

// A fighting load bot was slain and respawned by a starved server that had
// read nothing of its since 74551 ms. Unaware, it fought on for 3.4 s, a
// click every 2-4 ticks, and the server read those 24 clicks within 13 ms
// at 80855 ms (its stall told to then), ahead of the teleport's answer, the
// moves between them dropped as stale: with no tick of the client's between
// them, their count over the last second of reading and over its last 20
// ticks alike was a machine's. Sent before the client heard of its respawn,
// they are not counted; the same burst with no stall of the server's, 30.4 s
// after the respawn, or after a stall that ended before it is still one.
TEST(AutoClicker, ClicksTheServerReadBeforeTheClientHeardOfItsRespawnAreNotCounted) {
    struct Case {
        const char* name;
        std::uint64_t stall_from, stall_to;  // 0: no stall of the server's
        std::uint64_t respawn_ms;
        bool flagged;
    };
    const Case cases[] = {
        {"read in the server's stall since the respawn", 74551, 80855, 78850, false},
        {"the fighter's own silence", 0, 0, 78850, true},
        {"the same clicks 30.4 s after the respawn", 45000, 80855, 50455, true},
        {"a stall that ended before the respawn", 74551, 78000, 78850, true},
    };
    for (const Case& c : cases) {
        PlayerCheckData p = fighter();
        p.timer_grace_ticks = 0;
        p.server_stall_from_ms = c.stall_from;
        p.server_stall_to_ms = c.stall_to;
        p.pending_teleport = types::Location{0.5, 4.0, 0.5, 0.0F, 0.0F, true};
        p.teleport_sent_ms = c.respawn_ms;
        std::vector<CombatFinding> got;
        for (std::uint64_t i = 0; i < 24; ++i)
            for (auto& f : record_click_and_check(p, 80855 + i / 2, 250))
                got.push_back(std::move(f));
        std::string described;
        for (const CombatFinding& f : got) described += f.english_detail + "\n";
        EXPECT_EQ(!got.empty(), c.flagged) << c.name << "\n" << described;
    }
}

TEST(AutoClicker, ASwingRightAfterItsAttackIsOneClick) {
    PlayerCheckData p = fighter();
    p.combat.last_attack_ms = 1000;
    p.combat.last_attack_move = p.client_tick_count;
    p.combat.last_swing_ms = 900;
    (void)record_swing_and_check(p, 1030, 250);
    EXPECT_TRUE(p.combat.click_times.empty());
    (void)record_swing_and_check(p, 1032, 250);
    EXPECT_EQ(p.combat.click_times.size(), 1U);
}

TEST(MouseStep, FitsTheSensitivityStep) {
    const struct {
        const char* name;
        std::vector<double> samples;
        double min_fraction;
        bool require_last;
        std::optional<double> step;
        std::size_t count;
    } cases[] = {
        {"one sample is its own step", {0.4}, 0.75, false, 0.4, 1},
        {"multiples of 0.15", {0.15, 0.3, 0.45, 0.6}, 0.75, false, 0.15, 4},
        {"multiples of 0.3 prefer the larger step", {0.3, 0.6, 0.9, 1.2, 0.3}, 0.75, false, 0.3, 5},
        {"a step found as a divisor", {0.35, 0.6, 0.25, 0.45, 0.2, 0.15}, 0.75, false, 0.05, 6},
        {"newest off the grid, required",
         {0.15, 0.3, 0.45, 0.6, 0.6, 0.37},
         0.75,
         true,
         std::nullopt,
         0},
        {"newest off the grid, not required",
         {0.15, 0.3, 0.45, 0.6, 0.6, 0.37},
         0.75,
         false,
         0.15,
         5},
        {"nothing to fit", {}, 0.75, false, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto got = fit_mouse_quantum(c.samples.data(), c.samples.size(), 0.002,
                                           c.min_fraction, c.require_last);
        ASSERT_EQ(got.has_value(), c.step.has_value())
            << c.name << " " << (got ? got->first : 0.0) << " " << (got ? got->second : 0);
        if (!got) continue;
        EXPECT_NEAR(got->first, *c.step, 1e-6) << c.name;
        EXPECT_EQ(got->second, c.count) << c.name;
    }
    // Continuous rotations fit no step with most of the samples.
    const double smooth[] = {0.4137, 1.0291, 0.7773, 2.3519, 0.0917, 1.6642, 0.5531, 3.1087};
    EXPECT_FALSE(fit_mouse_quantum(smooth, 8, 0.0004, 0.75, true));
    const auto [count, median] = eval_quantum_candidate(smooth, 8, 0.15, 0.0004);
    EXPECT_LT(count, 6U);
    EXPECT_GE(median, 0.0);
}

TEST(PostAttackLook, OffTargetLooksAfterMissesAreFlagged) {
    VoxelWorld open;
    const Aabb target = box_ahead(2.0);
    auto pending = [&](PlayerCheckData& p, std::uint64_t at) {
        p.combat.pending_attack_look = PendingAttackLook{{target}, at, 0.0F, 0.0F, true, false};
    };
    PlayerCheckData away = fighter();
    int findings = 0;
    for (int i = 0; i < 3; ++i) {
        pending(away, 1000 + 200 * i);
        types::Location look = away.location;
        look.yaw = 150.0F;
        findings += static_cast<int>(
            resolve_pending_attack_look(away, look, "dz_arena", open, 1050 + 200 * i).size());
        EXPECT_FALSE(away.combat.pending_attack_look);
    }
    EXPECT_EQ(findings, 1);
    EXPECT_DOUBLE_EQ(away.combat.look_desync_buffer, 1.5);
    PlayerCheckData back = fighter();
    back.combat.hitbox_buffer = 1.5;
    pending(back, 1000);
    EXPECT_TRUE(resolve_pending_attack_look(back, back.location, "dz_arena", open, 1160).empty());
    EXPECT_DOUBLE_EQ(back.combat.hitbox_buffer, 0.5);
    PlayerCheckData late = fighter();
    late.combat.hitbox_buffer = 1.5;
    pending(late, 1000);
    EXPECT_TRUE(resolve_pending_attack_look(late, late.location, "dz_arena", open, 1161).empty());
    EXPECT_DOUBLE_EQ(late.combat.hitbox_buffer, 1.5);
}

class CombatEngineTest : public testing::EngineTest {
protected:
    // A dirt block beside Steve, past his join's teleport and graces, so
    // every swing is judged.
    types::BlockPos dirt_to_dig(VoxelWorld& w) {
        const types::BlockPos pos{99, 63, -21};
        w.set(pos.x, pos.y, pos.z, 3 << 4);
        tick(10);
        state_do([](PlayerCheckData& p) {
            p.pending_teleport.reset();
            p.teleport_grace_ticks = 0;
            p.exempt_ticks = 0;
            p.timer_grace_ticks = 0;
        });
        return pos;
    }
};

TEST_F(CombatEngineTest, FarHitIsCancelledAndSelfHitIsBadPackets) {
    VoxelWorld open;
    tick(10);
    state_do([](PlayerCheckData& p) {
        p.pending_teleport.reset();
        p.teleport_grace_ticks = 0;
        p.exempt_ticks = 0;
    });
    const types::Location at = state([](PlayerCheckData& p) { return p.location; });
    const common::Uuid alex = testing::player_id(2);
    types::Location far = at;
    far.x -= 4.0 + 0.3;  // facing yaw 90: the target stands 4 blocks ahead
    const auto got = engine->check_attack(steve, alex, 9, open, far, clock->load(), 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].check, CheckType::Reach);
    EXPECT_TRUE(got[0].cancel);
    const auto self = engine->check_attack(steve, steve, 1, open, at, clock->load(), 1);
    ASSERT_EQ(self.size(), 1U);
    EXPECT_EQ(self[0].check, CheckType::BadPackets);
    EXPECT_NE(self[0].detail.find("attack self"), std::string::npos);
}

// A dig swings the arm every tick. When the stream stalls past the server's
// half second between two swings, the server takes the rest of the dig's
// swings for clicks; while the dig is open they stay a dig's. The same
// swings with no dig open are a tick clicker's.
TEST_F(CombatEngineTest, SwingsOfAnOpenDigStayTheDigsAfterAStall) {
    for (const bool open : {true, false}) {
        SetUp();
        VoxelWorld w;
        const types::BlockPos pos = dirt_to_dig(w);
        auto next_tick = [&] {
            advance(50);
            state_do([](PlayerCheckData& p) { ++p.client_tick_count; });
        };
        (void)engine->on_arm_swing(steve, clock->load());
        if (open)
            (void)engine->check_dig_with_tool(steve, "dz_lobby", pos, w, 0, 1, 0, 0, clock->load(),
                                              1);
        for (int t = 0; t < 3; ++t) {
            next_tick();
            engine->on_arm_swing_digging(steve, clock->load());
        }
        advance(600);
        Findings clicks;
        for (int t = 0; t < 40; ++t) {
            next_tick();
            for (auto& f : engine->on_arm_swing(steve, clock->load()))
                if (f.check == CheckType::AutoClicker) clicks.push_back(std::move(f));
        }
        EXPECT_EQ(clicks.empty(), open) << (open ? "an open dig" : "no dig");
    }
}

// A bridging load bot opened a dig and the server, starved, read nothing
// of its for 5.1 s: the dig's swings, one a tick from the tick after the
// start, came in one burst. The server's half second between a dig's
// swings had run out on its own reading, so it took every swing for a click
// (25 of them: CPS=24 by the reading). The figures are the run's: the start
// read at 30827 ms, the server's stall told from 10531 to 35928 ms, the
// swings read from 35928 to 35941 ms; the dig here lasts 40 ticks, long
// enough for swings taken for clicks to be a beat of one tick. With the
// server's own stall they are the dig's; the same swings with no stall of
// the server's, a stall that ended before they were read, or a first swing
// ticks after the start are clicks as before.
TEST_F(CombatEngineTest, ADigsSwingsTheServerReadLateAreTheDigs) {
    struct Case {
        const char* name;
        bool stall;
        std::uint64_t stall_end_before;  // ms before the swings were read
        std::uint64_t first_after;       // ticks from the start to the first swing
        bool flagged;
    };
    const Case cases[] = {
        {"the server read the dig late", true, 0, 1, false},
        {"no stall of the server's", false, 0, 1, true},
        {"a stall that ended 600 ms before the swings", true, 600, 1, true},
        {"the first swing 4 ticks after the start", true, 0, 4, true},
    };
    for (const Case& c : cases) {
        SetUp();
        VoxelWorld w;
        const types::BlockPos pos = dirt_to_dig(w);
        auto next_tick = [&] { state_do([](PlayerCheckData& p) { ++p.client_tick_count; }); };
        advance(30827);
        // The swing before the start is a click, in the start's tick.
        (void)engine->on_arm_swing(steve, clock->load());
        (void)engine->check_dig_with_tool(steve, "dz_lobby", pos, w, 0, 1, 0, 0, clock->load(), 1);
        const std::uint64_t dig_start = clock->load();
        advance(35928 - 30827);
        if (c.stall)
            engine->note_server_stall(steve, dig_start - (30827 - 10531),
                                      clock->load() - c.stall_end_before);
        for (std::uint64_t t = 1; t < c.first_after; ++t) next_tick();
        Findings clicks;
        for (int t = 0; t < 40; ++t) {
            next_tick();
            if (t == 13 || t == 20) advance(t == 13 ? 7 : 6);
            for (auto& f : engine->on_arm_swing(steve, clock->load()))
                if (f.check == CheckType::AutoClicker) clicks.push_back(std::move(f));
        }
        std::string described;
        for (const CheckViolation& f : clicks) described += f.detail + "\n";
        EXPECT_EQ(!clicks.empty(), c.flagged) << c.name << "\n" << described;
    }
}

// A fighter and its foe replayed from a fair load bot's trace: the foe's
// boxes as the server kept them, the fighter's moves and hits as read.
class TraceFight : public testing::EngineTest {
protected:
    using Box = std::pair<std::uint64_t, std::array<double, 3>>;

    // The fighter past its join's grace, its round trip known.
    void ready(std::uint32_t rtt_ms) {
        state_do([rtt_ms](PlayerCheckData& p) {
            p.pending_teleport.reset();
            p.teleport_grace_ticks = 0;
            p.exempt_ticks = 0;
            p.transactions.rtt_known = true;
            p.transactions.smoothed_rtt_ms = rtt_ms;
        });
    }
    // A fight afresh on the duel floor, the fighter past its join's grace.
    void fresh_fight(std::uint32_t rtt_ms) {
        SetUp();
        world.fill(0, 3, -10, 30, 3, 15, 16);
        tick(10);
        ready(rtt_ms);
    }
    // The foe joined at its first box, its history the boxes `shift` ms earlier.
    void seed_foe(std::span<const Box> boxes, std::uint64_t shift, std::uint64_t window,
                  std::uint32_t rtt_ms) {
        const auto& first = boxes.front().second;
        engine->on_player_join(foe, "Alex", "dz_lobby",
                               {first[0], first[1], first[2], 0.0F, 0.0F, true}, 0);
        EXPECT_TRUE(engine->with_player(foe, [&](PlayerCheckData& t) {
            t.aabb_history.clear();
            for (const auto& [ms, at] : boxes)
                t.push_position_sample_with_window(
                    "dz_lobby", {at[0], at[1], at[2], 0.0F, 0.0F, true}, ms + lead - shift, window);
            t.transactions.rtt_known = true;
            t.transactions.smoothed_rtt_ms = rtt_ms;
        }));
    }
    // The findings of `kind` a move to `to` gives.
    std::size_t move(std::uint64_t ms, const types::Location& to, CheckType kind) {
        clock->store(ms);
        return count(
            engine->check_movement_detailed(steve, "dz_lobby", to, world, ms, ++ticks_, true)
                .violations,
            kind);
    }
    // The findings of `kind` a swing and hit on the foe at `foe_now` give.
    std::size_t hit(std::uint64_t ms, const types::Location& foe_now, CheckType kind) {
        clock->store(ms);
        (void)engine->on_arm_swing(steve, ms);
        return count(engine->check_attack(steve, foe, 6, world, foe_now, ms, ticks_), kind);
    }
    // Before a burst's first frame at `burst`: what the writes reached, then
    // the server's stall (to the burst unless told), from the lines a trace
    // of the fight keeps of them.
    void tell_burst(std::uint64_t burst, std::uint64_t written,
                    std::optional<std::uint64_t> stall_from,
                    std::optional<std::uint64_t> stall_to = std::nullopt) {
        clock->store(burst);
        std::vector<std::string> notes{encode_trace_written({"Steve", written, burst})};
        if (stall_from)
            notes.push_back(encode_trace_stall({"Steve", *stall_from, stall_to.value_or(burst)}));
        for (const std::string& line : notes) {
            const auto note = decode_trace_entry(line);
            EXPECT_TRUE(note && tell_note(*note, 0)) << line;
        }
    }
    struct Read {
        std::uint64_t ms;
        float yaw, pitch;
        bool hit_before;  // the hit the fighter sent before this tick's move
    };
    // The Reach findings of a burst's hits on the foe at `foe_now`, each read
    // `later` ms after its trace time, with the looks of the moves between.
    std::size_t reach_in(std::span<const Read> reads, types::Location stand, std::uint64_t later,
                         const types::Location& foe_now) {
        std::size_t reach = 0;
        for (const Read& r : reads) {
            const std::uint64_t ms = r.ms + later;
            stand.yaw = r.yaw;
            stand.pitch = r.pitch;
            if (r.hit_before) reach += hit(ms, foe_now, CheckType::Reach);
            (void)move(ms, stand, CheckType::Reach);
        }
        return reach;
    }
    static std::size_t count(const std::vector<CheckViolation>& found, CheckType kind) {
        return static_cast<std::size_t>(std::ranges::count_if(
            found, [kind](const CheckViolation& v) { return v.check == kind; }));
    }
    // A burst of hits on where the foe was held, read after a gap.
    struct HeldViewCase {
        const char* name;
        bool stalled;         // the server told its own stall over the gap
        std::uint64_t later;  // the burst this much later
        std::uint64_t left;   // when the foe's move away from the spot was read
        double back;          // blocks the fighter stands farther back along its look
        bool flagged;
    };
    // Each case's findings, none for a fair one and some for a cheat.
    template <class Case, std::size_t N, class Run>
    static void expect_cases(const Case (&cases)[N], Run run) {
        for (const Case& c : cases) {
            const std::size_t found = run(c);
            if (c.flagged)
                EXPECT_GT(found, 0U) << c.name;
            else
                EXPECT_EQ(found, 0U) << c.name;
        }
    }

    testing::VoxelWorld world;
    common::Uuid foe = testing::player_id(2);
    // Every time of a fight this much later, so that a view may be older
    // than the trace's first time: seed_foe adds it, each fight to its own.
    std::uint64_t lead = 0;
};

// A fighter stands over a foe in a hole while the server reads its packets
// late: its moves come in bursts after gaps of 490 and 933 ms, with the
// hits it sent on where it saw the foe then, before the foe's own bursts
// moved him on. The figures are a fair load bot's, its foe's boxes as the
// server kept them. Read in the bursts they are hits; the same hits from a
// fighter whose moves came at their pace, or on boxes older than the lag
// compensation before its ticks, are misses.
class LateBurstHits : public TraceFight {
protected:
    LateBurstHits() { start = {15.478095832218962, 4.0, 2.6132865009254083, 115.1F, 53.0F, true}; }

    struct Look {
        float yaw, pitch;
        bool hit_before;  // the hit the fighter sent after this tick's move
    };
    struct Case {
        const char* name;
        bool stalled;             // its moves come in the bursts, else at their pace
        std::uint64_t foe_older;  // the foe's boxes this much older than recorded
        bool flagged;
    };

    std::size_t run(const Case& c) {
        fresh_fight(70);
        const Box boxes[] = {{16123, {14.534, 3.000, 2.176}}, {16123, {14.522, 3.000, 2.103}},
                             {16123, {14.520, 3.000, 2.049}}, {16123, {14.521, 3.000, 1.990}},
                             {16123, {14.523, 3.000, 1.929}}, {16123, {14.525, 3.000, 1.866}},
                             {16123, {14.525, 3.000, 1.832}}, {16123, {14.525, 3.000, 1.797}},
                             {16460, {14.162, 3.400, 1.628}}, {16460, {13.964, 3.714, 1.536}},
                             {16460, {13.784, 3.943, 1.452}}, {16460, {13.620, 4.088, 1.376}},
                             {16460, {13.471, 4.153, 1.306}}, {16460, {13.336, 4.138, 1.243}},
                             {16815, {13.212, 4.045, 1.186}}, {16815, {13.100, 3.875, 1.133}},
                             {16815, {12.997, 3.630, 1.086}}, {16815, {12.904, 3.312, 1.042}},
                             {16815, {12.820, 3.000, 1.003}}, {16816, {12.742, 3.000, 0.967}}};
        seed_foe(boxes, c.foe_older, 500, 176);
        const types::Location foe_now{12.742, 3.0, 0.967, 0.0F, 0.0F, true};

        std::size_t reach = 0;
        auto move = [&](std::uint64_t ms, const Look& l) {
            types::Location to = start;
            to.yaw = l.yaw;
            to.pitch = l.pitch;
            (void)TraceFight::move(ms, to, CheckType::Reach);
        };
        auto hit = [&](std::uint64_t ms) {
            reach += TraceFight::hit(ms, foe_now, CheckType::Reach);
        };
        // Ticks 155-164 of the run, then 165-181, with the hits it sent.
        const Look first[] = {{121.656731F, 60.1535606F, false}, {118.764732F, 59.575161F, false},
                              {116.258331F, 58.0327606F, false}, {114.523132F, 55.719162F, false},
                              {113.75193F, 54.1767616F, false},  {114.523132F, 52.8271637F, false},
                              {114.715935F, 52.6343651F, false}, {115.101532F, 52.6343651F, false},
                              {115.101532F, 53.0199661F, true}};
        const Look second[] = {{115.679932F, 53.5983658F, false}, {115.679932F, 53.7911644F, false},
                               {115.872734F, 53.5983658F, true},  {115.872734F, 53.5983658F, false},
                               {116.065536F, 53.4055672F, true},  {115.679939F, 53.5983658F, false},
                               {115.294342F, 53.4055672F, false}, {115.10154F, 53.0199661F, false},
                               {115.487137F, 52.8271675F, true},  {115.487137F, 52.8271675F, false},
                               {115.679939F, 52.6343689F, true},  {115.487137F, 52.8271675F, false},
                               {115.679939F, 52.8271675F, false}, {117.415138F, 44.5367737F, true},
                               {120.307137F, 36.2463799F, false}, {122.235138F, 27.955986F, true},
                               {123.199135F, 19.8583908F, false}};
        // Stalled: its pace up to 15558, the first burst at 16049 and the
        // second at 16983. At its pace the same ticks lead up to 16983.
        const std::uint64_t first_at = c.stalled ? 16049 : 16983 - 50 * std::size(first);
        for (std::uint64_t ms = (c.stalled ? 15558 : first_at - 50) - 1500;
             ms <= (c.stalled ? 15558 : first_at - 50); ms += 50)
            move(ms, {115.1F, 53.0F, false});
        std::uint64_t at = first_at;
        for (const Look& l : first) {
            move(at, l);
            if (!c.stalled) at += 50;
        }
        // The first packet read after the second gap is the hit sent after tick 164.
        at = 16983;
        hit(at);
        for (const Look& l : second) {
            move(at, l);
            if (l.hit_before) hit(at);
            if (!c.stalled) at += 50;
        }
        return reach;
    }
};

TEST_F(LateBurstHits, HitsReadInABurstAreJudgedByTheTicksTheyCameWith) {
    const Case cases[] = {
        {"read in the bursts", true, 0, false},
        {"moves at their pace", false, 0, true},
        {"boxes older than the lag compensation before its ticks", true, 700, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's own connection went unserved while the server was starved:
// its moves were read at 20980 ms and then, after 1.4 s, in a burst at
// 22410 ms with three hits it had sent on the foe where the server had last
// written him to it, at 20756 ms. The foe had moved on at 21389 ms, news the
// server wrote to the fighter only in the burst's turn. The figures are a
// fair load bot's and its foe's boxes as the server kept them. With the
// server's own stall over the gap the hits land; the same gap with no stall
// of the server's (the fighter's own silence), hits on boxes older than what
// the server last wrote, the same view after a gap longer than the 30 s a
// stalled view may be old, or the same hits from 4 blocks, are still reach.
class StalledViewHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        bool stalled;             // the server told its own stall over the bursts
        double back;              // blocks the fighter stands farther from the foe
        std::uint64_t foe_older;  // the foe's boxes this much older than recorded
        std::uint64_t earlier;    // all before the last burst this much earlier
        bool flagged;
        bool walks_on = false;  // the foe walks away, read at its pace, up to the burst
    };

    std::size_t run(const Case& c) {
        fresh_fight(174);
        lead = 30000;
        const Box boxes[] = {
            {19528, {11.0233, 4.0000, 6.4111}}, {19528, {11.0948, 4.0000, 6.3892}},
            {19681, {11.1477, 4.0000, 6.3773}}, {20243, {11.1922, 4.0000, 6.3709}},
            {20243, {11.2302, 4.0000, 6.3720}}, {20755, {11.5637, 4.4000, 6.1134}},
            {20755, {11.7458, 4.7136, 5.9723}}, {20756, {11.9115, 4.9425, 5.8438}},
            {20756, {12.0623, 5.0885, 5.7269}}, {20756, {12.1995, 5.1531, 5.6205}},
            {20756, {12.3244, 5.1380, 5.5237}}, {20756, {12.4380, 5.0449, 5.4356}},
            {21389, {12.5414, 4.8752, 5.3555}}, {21389, {12.6355, 4.6305, 5.2825}},
            {21389, {12.7212, 4.3123, 5.2162}}, {21389, {12.7991, 4.0000, 5.1557}},
            {21389, {12.8700, 4.0000, 5.1008}}, {21389, {13.1831, 4.3600, 4.8520}}};
        seed_foe(boxes, c.foe_older + c.earlier, box_history_ms(500), 328);
        types::Location foe_now{13.1831, 4.36, 4.852, 0.0F, 0.0F, true};
        if (c.walks_on) {
            foe_now.y = 4.0;
            EXPECT_TRUE(engine->with_player(foe, [&](PlayerCheckData& t) {
                for (std::uint64_t ms = 21439 + lead - c.foe_older - c.earlier; ms <= 22400 + lead;
                     ms += 50) {
                    foe_now.z -= 0.1;
                    t.push_position_sample_with_window("dz_lobby", foe_now, ms,
                                                       box_history_ms(500));
                }
            }));
        }
        const types::Location stand{14.6596 + c.back, 4.0, 6.2477, 0.0F, 0.0F, true};

        std::size_t reach = 0;
        auto move = [&](std::uint64_t ms, float yaw, float pitch) {
            types::Location to = stand;
            to.yaw = yaw;
            to.pitch = pitch;
            (void)TraceFight::move(ms, to, CheckType::Reach);
        };
        auto hit = [&](std::uint64_t ms) {
            reach += TraceFight::hit(ms, foe_now, CheckType::Reach);
        };
        for (std::uint64_t ms = 17658; ms <= 19158; ms += 50)
            move(ms + lead - c.earlier, -278.221F, 79.799F);
        const Read reads[] = {
            {19626, -277.230F, 79.799F, false},  {19626, -273.595F, 79.799F, false},
            {19626, -269.961F, 79.964F, false},  {19626, -268.308F, 80.294F, false},
            {20000, -267.813F, 80.129F, false},  {20000, -268.143F, 79.964F, false},
            {20000, -268.639F, 79.799F, false},  {20166, -269.630F, 79.633F, false},
            {20166, -270.621F, 79.468F, false},  {20980, -270.621F, 79.799F, false},
            {20980, -270.456F, 80.294F, false},  {20980, -270.456F, 80.294F, false},
            {20980, -262.195F, 72.034F, false},  {20980, -253.769F, 63.938F, false},
            {20980, -245.344F, 56.173F, false},  {20980, -237.248F, 47.747F, false},
            {20980, -229.153F, 39.486F, false},  {20980, -221.553F, 31.391F, false},
            {20980, -213.788F, 23.130F, false},  {20980, -205.692F, 15.530F, false},
            {20980, -197.266F, 7.930F, false},   {22410, -189.501F, -0.496F, false},
            {22410, -191.484F, -8.756F, false},  {22410, -199.910F, -16.852F, false},
            {22410, -207.675F, -25.278F, false}, {22410, -215.605F, -27.426F, false},
            {22410, -223.700F, -25.939F, false}, {22410, -232.126F, -22.139F, false},
            {22410, -240.552F, -19.000F, false}, {22410, -248.648F, -16.852F, false},
            {22410, -254.100F, -16.356F, false}, {22410, -255.422F, -16.521F, false},
            {22411, -254.265F, -17.182F, true},  {22411, -251.952F, -18.339F, false},
            {22411, -249.804F, -19.165F, false}, {22441, -248.813F, -19.495F, true},
            {22441, -248.483F, -19.661F, false}, {22442, -248.978F, -19.165F, true},
            {22442, -249.143F, -18.669F, false}, {22442, -249.639F, -18.339F, false}};
        std::uint64_t burst = 0;
        for (const Read& r : reads) {
            const std::uint64_t ms = r.ms + lead - (r.ms < 22410 ? c.earlier : 0);
            // The server tells its stall before it reads a burst's first frame.
            if (c.stalled && ms > burst + 1)
                engine->note_server_stall(steve, 19162 + lead - c.earlier, ms);
            burst = ms;
            if (r.hit_before) hit(ms);
            move(ms, r.yaw, r.pitch);
        }
        return reach;
    }
};

TEST_F(StalledViewHits, HitsOnWhatTheServerLastWroteBeforeItsStallLand) {
    const Case cases[] = {
        {"the server stalled on the fighter", true, 0.0, 0, 0, false},
        {"the fighter's own silence", false, 0.0, 0, 0, true},
        {"boxes a second older than the server last wrote", true, 0.0, 1000, 0, true},
        {"the same view after a gap of 2.1 s", true, 0.0, 0, 700, false},
        {"the same stall, 4 blocks from the nearest box", true, 2.7, 0, 0, true},
        {"a stall of 4.4 s, the foe walking away since", true, 0.0, 0, 3000, false, true},
        {"a stall of 9.9 s, the foe walking away since", true, 0.0, 0, 8500, false, true},
        {"the fighter's own silence of 4.4 s", false, 0.0, 0, 3000, true, true},
        {"a stall of 4.4 s, 4 blocks from the nearest box", true, 2.7, 0, 3000, true, true},
        {"a stall of 4.4 s, boxes a second older", true, 0.0, 1000, 3000, true, true},
        {"a stall of 29.8 s, the foe walking away since", true, 0.0, 0, 28400, false, true},
        {"the same view after a gap of 30.1 s", true, 0.0, 0, 28700, true, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's moves were read at 11879 ms and next in a burst at 17801 ms,
// while the server was starved. In between, its connection had one turn, at
// 12791 ms, that read nothing and wrote all that was queued, the foe's walk
// up to 9.76 (z) among it; then the server stalled. The hits in the burst
// aimed at the foe there, where he stood until 13950 ms before walking on.
// The figures are a fair load bot's and its foe's boxes as the server kept
// them. With the write and the server's stall after it the hits land;
// nothing written since the gap's start, no stall of the server's (the
// fighter's own silence), a stall that starts a second after the write,
// a write 1.5 s after the foe had left the spot hit, the same view from
// 4 blocks, after more than 30 s, or for hits read after the burst, are
// still reach.
class WrittenViewHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        std::uint64_t written;     // when the connection had written all it queued, 0: not since
        std::uint64_t stall_from;  // the server's stall told up to the burst, 0: none
        double back;               // blocks the fighter stands farther from the foe (+z)
        std::uint64_t earlier;     // all before the burst this much earlier
        bool flagged;
        std::uint64_t later = 0;  // the burst read this long after the gap's first frame
    };

    std::size_t run(const Case& c) {
        fresh_fight(174);
        lead = 30000;
        const Box boxes[] = {
            {11541, {11.6096, 4.0000, 7.7604}},  {11589, {11.6181, 4.0000, 7.8450}},
            {11647, {11.6181, 4.0000, 7.8912}},  {11737, {11.6181, 4.0000, 7.9302}},
            {12141, {11.6181, 4.0000, 7.9302}},  {12192, {11.6573, 4.4000, 8.3357}},
            {12244, {11.6786, 4.7136, 8.5530}},  {12288, {11.6981, 4.9425, 8.7508}},
            {12344, {11.7157, 5.0885, 8.9307}},  {12400, {11.7318, 5.1531, 9.0945}},
            {12459, {11.7465, 5.1380, 9.2435}},  {12513, {11.7533, 5.0449, 9.3606}},
            {12552, {11.7532, 4.8752, 9.4487}},  {12627, {11.7532, 4.6305, 9.5288}},
            {12688, {11.7532, 4.3123, 9.6017}},  {12718, {11.7532, 4.0000, 9.6680}},
            {12744, {11.7532, 4.0000, 9.7284}},  {12819, {11.7532, 4.0000, 9.7613}},
            {12960, {11.7532, 4.0000, 9.7945}},  {13950, {11.7532, 4.0000, 9.7945}},
            {13950, {11.7886, 4.4000, 10.1929}}, {14032, {11.8079, 4.7136, 10.4104}},
            {14152, {11.8415, 5.0885, 10.7885}}, {14269, {11.8693, 5.1380, 11.1015}},
            {14522, {11.9023, 4.6305, 11.4732}}, {14522, {11.9271, 4.0000, 11.7995}},
            {14930, {11.9271, 4.0000, 11.8385}}, {15131, {11.7431, 4.0000, 11.8693}},
            {15394, {11.4275, 4.0000, 11.8604}}, {15649, {11.1042, 4.0000, 11.8595}},
            {15895, {10.8098, 4.0000, 11.8586}}, {16854, {10.7742, 4.0000, 11.8586}},
            {17044, {10.7624, 4.0000, 12.0458}}, {17282, {10.7477, 4.0000, 12.3614}},
            {17517, {10.7330, 4.0000, 12.6832}}, {17780, {10.7183, 4.0000, 13.0054}}};
        seed_foe(boxes, c.earlier, box_history_ms(500), 328);
        const types::Location foe_now{10.7183, 4.0, 13.0054, 0.0F, 0.0F, true};
        types::Location stand{12.75, 4.0, 10.68 + c.back, 178.312F, 45.632F, true};

        std::size_t reach = 0;
        for (std::uint64_t ms = 10379; ms <= 11879; ms += 50)
            (void)move(ms + lead - c.earlier, stand, CheckType::Reach);
        // Before the burst's first frame: what the writes reached, then the
        // stall, told from the lines a trace of the fight keeps of them.
        // A stall from before the clock's start runs from its start.
        std::optional<std::uint64_t> stall;
        if (c.stall_from != 0)
            stall = c.stall_from + lead > c.earlier ? c.stall_from + lead - c.earlier : 1;
        tell_burst(17801 + lead, c.written == 0 ? 0 : c.written + lead - c.earlier, stall,
                   17801 + lead + c.later);
        // Ticks read in the burst, a hit sent before every other one.
        const std::uint64_t reads[] = {17801, 17802, 17802, 17802, 17802, 17802,
                                       17802, 17802, 17802, 17802, 17802, 17803,
                                       17803, 17803, 17803, 17803, 17803, 17803};
        for (std::size_t i = 0; i < std::size(reads); ++i) {
            const std::uint64_t ms = reads[i] + lead + (i == 0 ? 0 : c.later);
            if (i % 2 == 0) reach += hit(ms, foe_now, CheckType::Reach);
            (void)move(ms, stand, CheckType::Reach);
        }
        return reach;
    }
};

TEST_F(WrittenViewHits, HitsOnWhatTheConnectionWroteBeforeTheServerStalledLand) {
    const Case cases[] = {
        {"written at 12791, the server stalled from before the gap", 12791, 3200, 0.0, 0, false},
        {"written at 12791, the server stalled from the write", 12791, 12791, 0.0, 0, false},
        {"nothing written since the gap's start", 0, 3200, 0.0, 0, true},
        {"the fighter's own silence", 12791, 0, 0.0, 0, true},
        {"a stall from a second after the write", 12791, 13800, 0.0, 0, true},
        {"written 1.5 s after the foe left the spot hit", 15500, 3200, 0.0, 0, true},
        {"the same view, 4 blocks from the nearest box", 12791, 3200, 2.7, 0, true},
        {"the same view after a gap of 29.9 s", 12791, 3200, 0.0, 24900, false},
        {"the same view after a gap of 30.1 s", 12791, 3200, 0.0, 25100, true},
        {"hits read 0.2 s after the gap's first frame", 12791, 3200, 0.0, 0, true, 200},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter stood by a foe the server had held at one spot for 5.5 s: the
// foe's jump was read at 18968 ms, and nothing more of him till a burst at
// 24457, then more bursts. The fighter's moves were read till 22902 and next
// at 31759, in the server's own stall, with the hits it had sent at that
// spot, 0.9 blocks off. The boxes a stalled view looks back on kept the foe's
// path only 12 s back by when he came to each spot, and the spot he came to
// at 18968 was dropped: the view from 22902 found only where he went next,
// 5.3 blocks away, and every hit was Reach. The figures are a fair load
// bot's and its foe's as the server read them. Still Reach: no stall of the
// server's (the fighter's own silence), the same view after a gap past 30 s,
// the foe gone from the spot 2 s before the fighter's last read, and hits
// from 4 blocks back.
class HeldSpotHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        bool stalled;           // the server told its own stall over the gap
        std::uint64_t earlier;  // all before the burst this much earlier
        std::uint64_t left;     // when the foe's burst away from the spot was read
        double back;            // blocks the fighter stands farther back (-x)
        bool flagged;
    };

    std::size_t run(const Case& c) {
        start = {-4.1201022233800115 - c.back, 3.0, -6.3, -91.3120728F, -11.4507198F, true};
        SetUp();
        world.fill(-12, 2, -12, 8, 2, 4, 16);
        tick(10);
        ready(376);
        lead = 30000;
        const std::uint64_t away = 24457 - c.left;  // the foe's later reads this much earlier
        const Box boxes[] = {
            {18947, {-3.3842, 3.0, -6.3}},          {18968, {-2.9842, 3.4, -6.3}},
            {24457 - away, {-3.2602, 3.8, -6.3}},   {24458 - away, {-1.3110, 3.0, -5.3}},
            {24459 - away, {1.6000, 4.0, -5.4990}}, {24496 - away, {1.6070, 4.0, -5.4990}},
            {28298, {2.5510, 4.9330, -5.1740}},     {28353, {4.3090, 4.0, -4.8230}},
            {31036, {4.3730, 4.0, -4.8210}},        {31044, {3.1040, 4.0, -3.6020}},
            {31045, {2.9850, 4.0, -3.4910}}};
        seed_foe(boxes, c.earlier, box_history_ms(500), 328);
        const types::Location foe_now{2.985, 4.0, -3.491, 0.0F, 0.0F, true};
        types::Location stand = start;
        for (std::uint64_t ms = 21002; ms <= 22902; ms += 50)
            (void)move(ms + lead - c.earlier, stand, CheckType::Reach);
        // The first frame after the gap: what the writes reached, then the stall.
        const std::uint64_t burst = 31759 + lead;
        tell_burst(
            burst, 22901 + lead - c.earlier,
            c.stalled ? std::optional<std::uint64_t>{10098 + lead - c.earlier} : std::nullopt);
        // The burst's looks, a hit sent before every other tick.
        const std::pair<float, float> looks[] = {
            {-91.3120728F, -11.4507198F}, {-91.3120728F, -11.4507198F},
            {-91.6056824F, -11.4507198F}, {-91.0184631F, -11.1571112F},
            {-90.4312439F, -11.1571112F}, {-90.7248535F, -11.4507198F},
            {-91.0184631F, -11.7443285F}, {-90.7248535F, -11.4507198F},
            {-90.1376343F, -10.5698938F}, {-89.8440247F, -10.2762852F},
            {-90.7248535F, -11.1571102F}, {-89.2568054F, -11.4507198F}};
        std::size_t reach = 0;
        for (std::size_t i = 0; i < std::size(looks); ++i) {
            const std::uint64_t ms = burst + i / 4;
            stand.yaw = looks[i].first;
            stand.pitch = looks[i].second;
            (void)move(ms, stand, CheckType::Reach);
            if (i % 2 == 1) reach += hit(ms, foe_now, CheckType::Reach);
        }
        return reach;
    }
};

TEST_F(HeldSpotHits, HitsOnAFoeHeldAtOneSpotSinceLongBeforeTheGapLand) {
    const Case cases[] = {
        {"held there from 18968 till 24457, read after the server's stall", true, 0, 24457, 0.0,
         false},
        {"the fighter's own silence", false, 0, 24457, 0.0, true},
        {"the same view after a gap of 29.9 s", true, 21000, 24457, 0.0, false},
        {"the same view after a gap of 30.1 s", true, 21300, 24457, 0.0, true},
        {"the foe gone from the spot 2 s before the fighter's last read", true, 0, 20900, 0.0,
         true},
        {"the same view, 4 blocks back", true, 0, 24457, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's moves were read at 8612 ms, when its connection also wrote it
// all it had queued, and next in a burst at 21756 ms: the starved server
// served it nothing for 13.1 s. The hits in the burst aimed at where it had
// been written its foe, held at one spot from 6371 till 9449 ms, who had gone
// on 1 block away since. The figures are a fair load bot's and its foe's as
// the server read them. With the server's own stall over the gap the hits
// land; the fighter's own silence, the same view after a gap past 30 s, the
// foe gone from the spot 2 s before the fighter's last read, or the same
// hits from 4 blocks back are still Reach.
class LongStalledViewHits : public TraceFight {
protected:
    using Case = HeldViewCase;

    std::size_t run(const Case& c) {
        constexpr double kBack = 0.70710678;
        start = {
            2.6161 + kBack * c.back, 4.0, -5.4022 + kBack * c.back, 133.562393F, 12.5857067F, true};
        SetUp();
        world.fill(-4, 3, -12, 8, 3, 2, 16);
        tick(10);
        ready(174);
        const std::uint64_t away = 9449 - c.left;  // the foe's walk away this much earlier
        const Box boxes[] = {
            {6370, {-0.3516, 4.0, -4.4363}},       {6370, {0.0657, 4.0, -4.9310}},
            {6370, {0.5068, 4.0, -5.4046}},        {6370, {0.9746, 4.0, -5.8518}},
            {6370, {1.3019, 4.0, -6.1328}},        {6370, {1.5611, 4.0, -6.3429}},
            {6371, {1.6110, 4.0, -6.3834}},        {6371, {1.6383, 4.0, -6.4055}},
            {9449 - away, {1.6613, 4.0, -6.4242}}, {9450 - away, {1.6553, 4.0, -6.6699}},
            {9450 - away, {1.6601, 4.0, -6.9890}}, {9450 - away, {1.6596, 4.0, -7.1892}},
            {9462 - away, {1.6608, 4.0, -7.3773}}};
        seed_foe(boxes, 0, box_history_ms(500), 328);
        const types::Location foe_now{1.6608, 4.0, -7.3773, 0.0F, 0.0F, true};
        types::Location stand = start;
        for (std::uint64_t ms = 6612; ms <= 8612; ms += 50) (void)move(ms, stand, CheckType::Reach);
        // The burst's first frame: what the writes reached, then the stall.
        const std::uint64_t burst = 21756 + c.later;
        tell_burst(burst, 8612, c.stalled ? std::optional<std::uint64_t>{2772} : std::nullopt);
        (void)move(burst, stand, CheckType::Reach);
        // Ticks 265-296 of the burst, the hits aimed at the foe's old spot.
        const Read reads[] = {
            {21813, 133.562393F, 12.5857067F, false}, {21813, 134.846649F, 7.96239281F, false},
            {21813, 135.617203F, 7.44869137F, true},  {21813, 135.617203F, 8.98979568F, false},
            {21813, 135.617203F, 12.3288555F, true},  {21813, 135.1035F, 14.6405125F, false},
            {21813, 134.589798F, 16.1816177F, false}, {21813, 134.076096F, 16.4384689F, true},
            {21813, 134.076096F, 15.9247675F, false}, {21813, 134.589798F, 14.8973646F, false},
            {21813, 134.846649F, 14.3836632F, false}, {21813, 134.589798F, 14.3836632F, true},
            {21813, 135.360352F, 14.3836632F, false}, {21841, 135.360352F, 14.3836632F, true},
            {21841, 135.617203F, 14.3836632F, false}, {21841, 135.1035F, 14.3836632F, false},
            {21841, 135.360352F, 14.3836632F, true},  {21841, 135.617203F, 14.6405144F, false},
            {21841, 135.360352F, 14.6405144F, true},  {21841, 134.846649F, 14.8973656F, false},
            {21841, 134.589798F, 14.6405144F, false}, {21841, 134.332947F, 14.6405144F, true},
            {21841, 134.846649F, 14.6405144F, false}, {21841, 134.846649F, 14.3836632F, true},
            {21841, 134.846649F, 14.3836632F, false}, {21841, 134.846649F, 14.3836632F, true},
            {21841, 134.846649F, 14.126812F, false},  {21841, 134.846649F, 13.8699608F, true},
            {21841, 135.1035F, 13.8699608F, false},   {21841, 135.617203F, 14.3836622F, true},
            {21841, 136.130905F, 14.8973637F, false}, {21841, 136.130905F, 15.1542149F, false}};
        return reach_in(reads, stand, c.later, foe_now);
    }
};

TEST_F(LongStalledViewHits, HitsOnWhatWasWrittenBeforeALongServerStallLand) {
    const Case cases[] = {
        {"held there from 6371 till 9449, read 13.1 s later after the server's stall", true, 0,
         9449, 0.0, false},
        {"the same view after a gap of 29.5 s", true, 16400, 9449, 0.0, false},
        {"the fighter's own silence", false, 0, 9449, 0.0, true},
        {"the same view after a gap of 30.1 s", true, 17000, 9449, 0.0, true},
        {"the foe gone from the spot 2 s before the fighter's last read", true, 0, 6612, 0.0, true},
        {"the same view, 4 blocks back", true, 0, 9449, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter stood in a hole it had dug, under a foe the server had held at
// one spot since 7729 ms; its moves were read at 9683 ms, when its
// connection had also written it all it had queued, and next in a burst at
// 25332 ms, after 15.6 s of the server's own stall. Its hits aimed up at the
// foe's spot, who had walked 2 blocks on since 13158 ms. The figures are a
// fair load bot's and its foe's as the server read them. Still Reach: the
// fighter's own silence, the same view after a gap past 30 s, the foe gone
// from the spot 1.5 s before the fighter's last read, and hits from 4
// blocks back.
class HoleStalledViewHits : public TraceFight {
protected:
    using Case = HeldViewCase;

    std::size_t run(const Case& c) {
        // Back along a look of yaw -74: -x, -z.
        start = {-8.6138 - 0.9613 * c.back,
                 3.0,
                 9.3409 - 0.2756 * c.back,
                 -73.190033F,
                 -28.0864658F,
                 true};
        SetUp();
        world.fill(-16, 2, 2, -2, 3, 14, 16);
        world.set(-9, 3, 9, 0);
        if (c.back != 0.0)
            world.set(static_cast<std::int32_t>(std::floor(start.x)), 3,
                      static_cast<std::int32_t>(std::floor(start.z)), 0);
        tick(10);
        ready(174);
        const std::uint64_t away = 13158 - c.left;  // the foe's walk away this much earlier
        const Box boxes[] = {{6445, {-5.3077, 4.0, 8.7255}},
                             {7729, {-5.8787, 4.0, 9.0298}},
                             {7729, {-6.4663, 4.0, 9.3011}},
                             {7729, {-7.0684, 4.0, 9.5386}},
                             {7729, {-7.3834, 4.0, 9.6482}},
                             {7729, {-7.5107, 4.0, 9.6872}},
                             {13158 - away, {-7.1291, 4.4, 9.8069}},
                             {13158 - away, {-6.5585, 5.0885, 9.9860}},
                             {13158 - away, {-6.0103, 4.8752, 10.1580}},
                             {13158 - away, {-5.7154, 4.0, 10.2505}},
                             {13243 - away, {-5.5454, 4.0, 10.2975}},
                             {18125, {-5.5409, 4.0, 10.0502}},
                             {18125, {-5.5402, 4.0, 9.4717}},
                             {18125, {-5.5393, 4.0, 9.0184}},
                             {18125, {-5.5402, 4.0, 8.8180}}};
        seed_foe(boxes, 0, box_history_ms(500), 328);
        const types::Location foe_now{-5.5402, 4.0, 8.818, 0.0F, 0.0F, true};
        types::Location stand = start;
        for (std::uint64_t ms = 7683; ms <= 9683; ms += 50) (void)move(ms, stand, CheckType::Reach);
        // The burst's first frame: what the writes reached, then the stall.
        const std::uint64_t burst = 25332 + c.later;
        tell_burst(burst, 9682, c.stalled ? std::optional<std::uint64_t>{3135} : std::nullopt);
        // Ticks 143-170, the hits aimed up at the foe's old spot.
        const Read reads[] = {
            {25332, -73.8508911F, -34.6950455F, false}, {25332, -74.5117493F, -34.5298309F, false},
            {25333, -74.6769638F, -31.7211838F, true},  {25333, -74.6769638F, -29.5733948F, false},
            {25333, -74.8421783F, -27.7560349F, true},  {25333, -74.6769638F, -26.9299622F, false},
            {25333, -74.0161057F, -26.5995331F, true},  {25333, -73.8508911F, -26.9299622F, false},
            {25334, -73.8508911F, -27.7560349F, false}, {25334, -74.1813202F, -28.416893F, true},
            {25334, -73.8508911F, -28.7473221F, false}, {25334, -73.8508911F, -28.416893F, false},
            {25334, -74.0161057F, -28.0864639F, false}, {25334, -74.1813202F, -27.7560349F, true},
            {25334, -74.5117493F, -27.5908203F, false}, {25334, -74.5117493F, -27.9212494F, true},
            {25334, -74.3465347F, -28.0864639F, false}, {25334, -74.1813202F, -28.2516785F, false},
            {25334, -73.6856766F, -27.9212494F, true},  {25334, -73.190033F, -27.9212494F, false},
            {25334, -72.8596039F, -28.2516785F, false}, {25334, -73.190033F, -28.416893F, true},
            {25334, -73.520462F, -28.416893F, false},   {25334, -73.520462F, -28.5821075F, true},
            {25334, -73.8508911F, -28.5821075F, false}, {25334, -74.1813202F, -28.416893F, true},
            {25334, -74.1813202F, -28.0864639F, false}, {25335, -74.3465347F, -27.7560349F, true}};
        return reach_in(reads, stand, c.later, foe_now);
    }
};

TEST_F(HoleStalledViewHits, HitsFromAHoleOnWhatWasWrittenBeforeALongServerStallLand) {
    const Case cases[] = {
        {"held there from 7729 till 13158, read 15.6 s later after the server's stall", true, 0,
         13158, 0.0, false},
        {"the fighter's own silence", false, 0, 13158, 0.0, true},
        {"the same view after a gap of 30.1 s", true, 14500, 13158, 0.0, true},
        {"the foe gone from the spot 1.5 s before the fighter's last read", true, 0, 8183, 0.0,
         true},
        {"the same view, 4 blocks back", true, 0, 13158, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's moves were read at 15733 ms and next in a burst at 16883 ms,
// the starved server serving its connection little since 12527 ms; the
// burst's first frame was a hit, sent before the tick's move, on where the
// fighter had been written its foe by the turn at 15733, (-3.06, 3, -2.01).
// The server had read the foe's knock 1.8 blocks away at 15799 and written
// it to the fighter by 16491, after the hit was made. The figures are a fair
// load bot's and its foe's as the server read them. With the server's own
// stall over the gap the hit lands; the fighter's own silence, a stall that
// ended 0.2 s before the read, the same view after a gap past 30 s, the foe
// gone from the spot 2 s before the fighter's last read, or the same hit
// from 4 blocks back are still Reach.
class BurstHeadHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        bool stalled;           // the server told its own stall over the gap
        std::uint64_t ended;    // the stall ended this long before the burst
        std::uint64_t later;    // the burst this much later
        std::uint64_t earlier;  // the foe's reads this much earlier
        double back;            // blocks the fighter stands farther back along its look
        bool flagged;
    };

    std::size_t run(const Case& c) {
        // Back along a look of yaw -98.4: -x, +z.
        start = {
            -5.4230 - 0.9893 * c.back, 3.0, -1.7 + 0.1455 * c.back, -98.3588333F, 3.2296958F, true};
        SetUp();
        world.fill(-12, 2, -6, 2, 2, 4, 16);
        tick(10);
        ready(548);
        const std::uint64_t spot = 14736 - c.earlier, knock = 15799 - c.earlier;
        const Box boxes[] = {
            {spot, {-2.6990, 3.8752, -1.8417}},   {spot, {-2.8013, 3.6305, -1.8894}},
            {spot, {-2.8944, 3.3123, -1.9328}},   {spot, {-2.9791, 3.0, -1.9722}},
            {spot, {-3.0562, 3.0, -2.0082}},      {knock - 1, {-3.0983, 3.0, -2.0278}},
            {knock - 1, {-3.1338, 3.0, -2.0444}}, {knock, {-2.7440, 3.4, -2.0960}},
            {knock, {-2.3304, 3.9425, -2.1498}},  {knock, {-1.9879, 4.1531, -2.1944}},
            {knock, {-1.7042, 4.0449, -2.2313}},  {knock, {-1.4693, 3.6305, -2.2619}},
            {knock, {-1.2748, 3.0, -2.2872}}};
        seed_foe(boxes, 0, box_history_ms(500), 1135);
        const types::Location foe_now{-1.2748, 3.0, -2.2872, 0.0F, 0.0F, true};
        types::Location stand = start;
        for (std::uint64_t ms = 13733; ms <= 15733; ms += 50)
            (void)move(ms, stand, CheckType::Reach);
        // The burst's first frame: what the writes reached, then the stall.
        const std::uint64_t burst = 16883 + c.later;
        tell_burst(burst, 16491 + c.later,
                   c.stalled ? std::optional<std::uint64_t>{12527} : std::nullopt, burst - c.ended);
        std::size_t reach = hit(burst, foe_now, CheckType::Reach);
        // The burst's moves after the hit: a step, then the turn to the next foe.
        stand.x -= 0.0064;
        stand.pitch = 3.5233042F;
        reach += move(burst + 1, stand, CheckType::Reach);
        for (const float yaw : {-98.0652237F, -90.7250137F, -83.0911942F, -76.3382034F}) {
            stand.yaw = yaw;
            reach += move(burst + 1, stand, CheckType::Reach);
        }
        return reach;
    }
};

TEST_F(BurstHeadHits, AHitAheadOfTheBurstsFirstMoveLandsOnWhatWasWrittenBeforeTheGap) {
    const Case cases[] = {
        {"read at the burst's head after the server's stall", true, 0, 0, 0, 0.0, false},
        {"the fighter's own silence", false, 0, 0, 0, 0.0, true},
        {"a stall that ended 0.2 s before the read", true, 200, 0, 0, 0.0, true},
        {"the same view after a gap of 30.1 s", true, 0, 29000, 0, 0.0, true},
        {"the foe gone from the spot 2 s before the fighter's last read", true, 0, 0, 2000, 0.0,
         true},
        {"the same hit, 4 blocks back", true, 0, 0, 0, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's moves were read at 25432 ms, when its connection also wrote
// it all it had queued, and next in a burst at 26768 ms, the starved server
// serving it little since 12527 ms: a knock's jump, then three hits on its
// foe where the server had held him since it read his moves at 23935 ms,
// 1.5 s before the fighter's last read. The foe's next moves, a knock 2 blocks
// away, were read at 25955 ms, after it. The figures are a fair load bot's
// and its foe's as the server read them. With the server's own stall over
// the gap the hits land; the fighter's own silence, the same view after a
// gap past 30 s, the foe knocked away 1.5 s before the fighter's last read,
// or the same hits from 4 blocks back are still Reach.
class HeldSpotBurstHits : public TraceFight {
protected:
    using Case = HeldViewCase;

    std::size_t run(const Case& c) {
        // Back along a look of yaw 129.9: +x, +z.
        const double bx = 0.7677 * c.back, bz = 0.6408 * c.back;
        start = {-0.7229 + bx, 3.0, 1.6889 + bz, 234.178085F, 20.2168121F, true};
        SetUp();
        world.fill(-6, 2, -3, 5, 2, 6, 16);
        tick(10);
        ready(1045);
        const std::uint64_t away = 25955 - c.left;  // the foe's knock this much earlier
        const Box boxes[] = {
            {22393, {-0.2286, 3.3123, 0.2366}},        {22393, {-0.3037, 3.0, 0.1810}},
            {22393, {-0.3720, 3.0, 0.1304}},           {22393, {-0.4094, 3.0, 0.1028}},
            {22393, {-0.4409, 3.0, 0.0795}},           {23934, {-0.4469, 3.0, 0.0795}},
            {23935, {-0.4469, 3.0, 0.0795}},           {25955 - away, {-0.8467, 3.4, 0.0660}},
            {25956 - away, {-1.2636, 3.9425, 0.0519}}, {25956 - away, {-1.6088, 4.1531, 0.0402}},
            {25956 - away, {-1.8947, 4.0449, 0.0352}}, {25956 - away, {-2.1314, 3.6305, 0.0352}},
            {25956 - away, {-2.2905, 3.0, 0.0382}},    {25957 - away, {-2.4289, 3.0, 0.0382}},
            {25980 - away, {-2.4350, 3.0, 0.0382}},    {25981 - away, {-2.5979, 3.4, -0.3270}}};
        seed_foe(boxes, 0, box_history_ms(500), 724);
        const types::Location foe_now{-2.5979, 3.4, -0.327, 0.0F, 0.0F, false};
        // Each burst's first frame: what the writes reached, then the stall.
        auto tell = [&](std::uint64_t written, std::uint64_t burst) {
            tell_burst(burst, written,
                       c.stalled ? std::optional<std::uint64_t>{12527} : std::nullopt);
        };
        // The fighter's bursts before the gap, stands on its spot.
        types::Location stand = start;
        for (std::uint64_t ms = 20229; ms <= 20579; ms += 50)
            (void)move(ms, stand, CheckType::Reach);
        const struct {
            std::uint64_t written, burst;
            int moves;
        } before[] = {{20590, 22229, 33}, {22242, 23051, 16}, {23052, 25429, 47}};
        for (const auto& b : before) {
            tell(b.written, b.burst);
            for (int i = 0; i < b.moves; ++i)
                (void)move(b.burst + static_cast<std::uint64_t>(i) / 12, stand, CheckType::Reach);
        }
        // The knock the fighter was written with its last turn's writes.
        engine->register_knockback(steve, 0.2705, 0.4, -0.2945);
        tell(25432, 26768 + c.later);
        struct Step {
            std::uint64_t ms;
            double x, y, z;
            float yaw, pitch;
            bool hit_before;  // the hit the fighter sent before this tick's move
        };
        // Ticks 335-353 of the burst: the knock's jump, then the hits.
        const Step reads[] = {{26768, -0.4524, 3.4, 1.3944, 226.035202F, 11.7931442F, false},
                              {26768, -0.3047, 3.7136, 1.2336, 217.611526F, 4.77342033F, false},
                              {26768, -0.1703, 3.9425, 1.0873, 209.609039F, 8.42367649F, false},
                              {26769, -0.0480, 4.0885, 0.9541, 201.466156F, 15.3030052F, false},
                              {26769, 0.0633, 4.1531, 0.8329, 193.182877F, 21.6207561F, false},
                              {26777, 0.1646, 4.1380, 0.7227, 185.180389F, 25.6921959F, false},
                              {26777, 0.2568, 4.0449, 0.6223, 177.177902F, 26.5345631F, false},
                              {26777, 0.3407, 3.8752, 0.5310, 169.456207F, 24.4286461F, false},
                              {26777, 0.4170, 3.6305, 0.4479, 161.734512F, 19.9360237F, false},
                              {26777, 0.4864, 3.3123, 0.3723, 154.012817F, 15.7241898F, false},
                              {26777, 0.5496, 3.0, 0.3035, 146.291122F, 18.6724739F, false},
                              {26777, 0.6072, 3.0, 0.2409, 138.007843F, 19.3744469F, false},
                              {26778, 0.6386, 3.0, 0.2067, 129.86496F, 18.9532642F, true},
                              {26778, 0.6386, 3.0, 0.2067, 122.002869F, 18.2512913F, false},
                              {26778, 0.6651, 3.0, 0.1778, 113.859993F, 16.9877415F, true},
                              {26778, 0.6651, 3.0, 0.1778, 105.997902F, 15.7241917F, false},
                              {26778, 0.6651, 3.0, 0.1778, 97.8550262F, 14.8818245F, false},
                              {26778, 0.6651, 3.0, 0.1778, 91.8180618F, 14.7414303F, true},
                              {26778, 0.6651, 3.0, 0.1778, 89.9929352F, 14.7414303F, false}};
        std::size_t reach = 0;
        for (const Step& r : reads) {
            const std::uint64_t ms = r.ms + c.later;
            const types::Location to{r.x + bx, r.y, r.z + bz, r.yaw, r.pitch, r.y == 3.0};
            if (r.hit_before) reach += hit(ms, foe_now, CheckType::Reach);
            (void)move(ms, to, CheckType::Reach);
        }
        return reach;
    }
};

TEST_F(HeldSpotBurstHits, HitsOnWhereAnUnreadFoeStoodLandInTheServersBacklog) {
    const Case cases[] = {
        {"held there from 23935, read in the server's backlog", true, 0, 25955, 0.0, false},
        {"the fighter's own silence", false, 0, 25955, 0.0, true},
        {"the same view after a gap of 30.3 s", true, 29000, 25955, 0.0, true},
        {"the foe knocked away 1.5 s before the fighter's last read", true, 0, 23955, 0.0, true},
        {"the same hits, 4 blocks back", true, 0, 25955, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's moves were last read at 59335 ms; at 59493 the starved server
// killed him and respawned him at the spawn, 9 blocks off, and read nothing
// more of his till 61862, when his hits came first in the burst: made where
// he still stood, on his foe beside him, before he heard of his death. Past
// its answer's grace the teleport's hits were judged from the spawn and
// called Reach, and those on two foes, the moves between them unjudged,
// KillAura in one tick. The figures are a fair load bot's as the server
// read them. With the server's own stall since the teleport was written the
// hits are the client's before it; the fighter's own silence, the same hits
// 30 s after the respawn, or hits from the spawn once the teleport is
// answered are still found.
class TeleportedInStallHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        bool stalled;         // the server told its own stall over the gap
        std::uint64_t later;  // the burst this much later
        bool answered;        // the fighter answered the teleport before its hits
        bool flagged;
    };

    std::size_t run(const Case& c) {
        start = {-2.501, 3.0, 9.211, 259.84F, 16.44F, true};
        SetUp();
        world.fill(-6, 2, -2, 4, 2, 13, 16);
        tick(10);
        ready(420);
        const Box boxes[] = {{57789, {-3.62, 3.0, 8.95}}, {59316, {-3.70, 3.0, 9.02}}};
        seed_foe(boxes, 0, box_history_ms(500), 380);
        const types::Location foe_now{-3.70, 3.0, 9.02, 0.0F, 0.0F, true};
        types::Location stand = start;
        for (std::uint64_t ms = 57335; ms <= 59335; ms += 50)
            (void)move(ms, stand, CheckType::Reach);
        // The respawn: to the spawn, its answer's grace run out unread.
        const types::Location spawn{0.5, 3.0, 0.5, 0.0F, 0.0F, true};
        clock->store(59493);
        engine->on_player_respawn(steve);
        engine->on_player_teleport(steve, "dz_lobby", spawn);
        tick(60);
        const std::uint64_t burst = 61862 + c.later;
        tell_burst(burst, 59335, c.stalled ? std::optional<std::uint64_t>{12772} : std::nullopt);
        if (c.answered) (void)move(burst, spawn, CheckType::Reach);
        std::size_t found = 0;
        for (int i = 0; i < 3; ++i) found += hit(burst + 1, foe_now, CheckType::Reach);
        // Then his hits on a second foe two blocks from the first, each a
        // tick of the client's whose move the stall left unjudged.
        const common::Uuid other = testing::player_id(3);
        const types::Location other_at{-2.4, 3.0, 11.1, 0.0F, 0.0F, true};
        engine->on_player_join(other, "Steve2", "dz_lobby", other_at, 0);
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t ms = burst + 2 + static_cast<std::uint64_t>(i);
            clock->store(ms);
            (void)engine->on_arm_swing(steve, ms);
            found += count(i % 2 == 0
                               ? engine->check_attack(steve, other, 7, world, other_at, ms, ticks_)
                               : engine->check_attack(steve, foe, 6, world, foe_now, ms, ticks_),
                           CheckType::KillAura);
        }
        return found;
    }
};

TEST_F(TeleportedInStallHits, HitsMadeBeforeTheClientHeardOfItsRespawnAreNotJudgedFromTheSpawn) {
    const Case cases[] = {
        {"read in the server's stall since the respawn", true, 0, false, false},
        {"the fighter's own silence", false, 0, false, true},
        {"the same hits 30.4 s after the respawn", true, 28000, false, true},
        {"hits from the spawn after the teleport's answer", true, 0, true, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter stood in a hole under its foe, who had stood at (4.36, 4,
// 13.18) since 67670 ms, the starved server reading nothing more of his. The
// server read the fighter's moves last at 68659 ms and next in a burst from
// 69081 ms (its stall on the fighter told from 65991 ms); a blow of another
// player's read in between killed the foe, respawned at the spawn at 69084
// ms. The fighter's hit, read at 69117 ms within the half second the burst's
// moves ran behind, went by the window looking back from then, which held
// the foe at the spawn only: Reach 14.2 blocks. The figures are a fair load
// bot's and its foe's as the server read them. With the server's own stall
// over the gap the hit lands on the spot the foe was held at; the fighter's
// own silence, the foe walked 4 blocks off before his death, or the same
// hit from 4 blocks back are still Reach.
class RespawnedFoeHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        bool stalled;  // the server told its own stall over the gap
        bool walked;   // the foe's last read was 4 blocks on
        double back;   // blocks the fighter stands farther back (+z)
        bool flagged;
    };
    // A trace line of the fighter's: a look read at `ms`, or the note of the
    // server's stall since `stall_from` or of what it wrote through `written`.
    struct Line {
        std::uint64_t ms;
        float yaw, pitch;
        std::uint64_t stall_from = 0, written = 0;
    };

    std::size_t run(const Case& c) {
        start = {4.4946, 3.0, 14.6994 + c.back, 1014.8183F, -18.4933F, true};
        SetUp();
        world.fill(-2, 2, 5, 12, 3, 22, 16);
        for (int z = 14; z <= 18; ++z) world.set(4, 3, z, 0);
        tick(10);
        ready(230);
        std::vector<Box> boxes{{66543, {4.86, 4.09, 13.24}},
                               {66543, {4.69, 4.00, 13.22}},
                               {66544, {4.45, 4.00, 13.19}},
                               {67656, {4.37, 4.00, 13.18}},
                               {67670, {4.36, 4.00, 13.18}}};
        if (c.walked) boxes.push_back({67700, {8.36, 4.00, 13.18}});
        seed_foe(boxes, 0, box_history_ms(500), 230);
        const Line lines[] = {
            {66645, 0.0F, 0.0F, 0, 66431},  {66645, 0.0F, 0.0F, 65992},
            {66653, 1014.8183F, -18.4933F}, {66653, 1015.0751F, -18.4933F},
            {66653, 1015.0751F, -18.7501F}, {66653, 1015.0751F, -19.007F},
            {66654, 1015.0751F, -19.2638F}, {66654, 1015.332F, -19.2638F},
            {66654, 1015.0751F, -19.2638F}, {66654, 1014.8183F, -19.007F},
            {66719, 1014.8183F, -18.7501F}, {67032, 0.0F, 0.0F, 0, 66993},
            {67032, 0.0F, 0.0F, 65992},     {67032, 1015.0751F, -19.007F},
            {67032, 1015.0751F, -19.007F},  {67032, 1007.6265F, -21.0618F},
            {67032, 999.4072F, -23.1166F},  {67032, 991.188F, -24.9145F},
            {67032, 983.7393F, -25.9419F},  {67539, 0.0F, 0.0F, 0, 67288},
            {67539, 0.0F, 0.0F, 65991},     {67539, 975.2632F, -26.1988F},
            {67539, 967.3008F, -25.6851F},  {67539, 960.109F, -25.4282F},
            {67540, 952.4035F, -24.9145F},  {67540, 944.9548F, -24.4008F},
            {67540, 936.7356F, -24.144F},   {67540, 929.5438F, -24.6577F},
            {67540, 921.3245F, -24.9145F},  {67540, 913.3621F, -24.9145F},
            {67540, 905.6566F, -25.1714F},  {68026, 0.0F, 0.0F, 0, 67699},
            {68026, 0.0F, 0.0F, 65992},     {68026, 898.2079F, -25.1714F},
            {68026, 890.7593F, -25.1714F},  {68026, 888.7045F, -25.4282F},
            {68026, 889.2181F, -25.4282F},  {68026, 890.5024F, -25.1714F},
            {68026, 892.814F, -24.9145F},   {68027, 895.1257F, -24.9145F},
            {68027, 896.1531F, -24.9145F},  {68027, 895.8962F, -24.9145F},
            {68027, 894.8688F, -25.1714F},  {68658, 0.0F, 0.0F, 0, 68333},
            {68658, 0.0F, 0.0F, 65991},     {68658, 893.8414F, -25.4282F},
            {68658, 893.3278F, -25.4282F},  {68659, 892.8141F, -24.9145F},
            {68659, 893.0709F, -24.6577F},  {68659, 893.3278F, -24.6577F},
            {68659, 893.8414F, -24.6577F},  {68659, 893.8414F, -24.9145F},
            {68659, 893.8414F, -25.1714F},  {68659, 894.0983F, -25.1714F},
            {68659, 894.3551F, -25.4282F},  {68659, 894.8688F, -25.1714F},
            {68659, 895.1256F, -25.1714F},  {69081, 0.0F, 0.0F, 0, 68984},
            {69081, 0.0F, 0.0F, 65991},     {69082, 894.8688F, -24.9145F},
            {69098, 894.6119F, -25.1714F},  {69117, 894.0983F, -25.4282F},
        };
        types::Location stand = start;
        (void)move(66276, stand, CheckType::Reach);
        // The Timer's catch-up since a gap at 53410 ms, renewed by each gap
        // since: the 251 moves the trace holds of it by then.
        state_do([](PlayerCheckData& p) {
            p.timer_catchup_from_ms = 53410;
            p.timer_catchup_moves = 251;
            p.timer_catchup_until_ms = p.timer_lag_allowance_until_ms = 68648;
        });
        bool respawned = false;
        for (const Line& l : lines) {
            // The foe's death and respawn, read between the fighter's turns.
            if (!respawned && l.ms >= 69081) {
                clock->store(69084);
                engine->on_player_respawn(foe);
                engine->on_player_teleport(foe, "dz_lobby", {0.5, 4.0, 0.5, 0.0F, 0.0F, true});
                respawned = true;
            }
            clock->store(l.ms);
            if (l.written != 0) {
                engine->note_written_through(steve, l.written);
            } else if (l.stall_from != 0) {
                if (c.stalled) engine->note_server_stall(steve, l.stall_from, l.ms);
            } else {
                stand.yaw = l.yaw;
                stand.pitch = l.pitch;
                (void)move(l.ms, stand, CheckType::Reach);
            }
        }
        return hit(69117, {0.5, 4.0, 0.5, 0.0F, 0.0F, true}, CheckType::Reach);
    }
};

TEST_F(RespawnedFoeHits, AHitReadInTheServersStallLandsOnWhereItHeldAFoeRespawnedSince) {
    const Case cases[] = {
        {"read in the server's stall, the foe respawned since", true, false, 0.0, false},
        {"the fighter's own silence", false, false, 0.0, true},
        {"the foe walked 4 blocks off before his death", true, true, 0.0, true},
        {"the same hit from 4 blocks back", true, false, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's moves were read in a burst after the server's stall from 5600
// to 7000 ms, then at their pace again up to 11200. The worker fell behind
// once more: its timer, due at 11226, was 158 ms late when it next read the
// fighter, at 11384, the hit sent after the tick of 11200 first. The foe's
// connection, on a worker behind as well, had been read last at 10000, at
// the spot hit; the knock read at 11300 took him 3 blocks on. Told only the
// stall before, the hit went by the window from its read, which held the
// foe's knock alone, and was Reach. Told the worker's lateness as it read,
// the hit is of its backlog and lands. The fighter's own silence, with no
// lateness told or with one that spans only the end of the gap, the foe
// knocked away 2 s before the fighter's last read, or the same hit from 4
// blocks back are still Reach.
class RenewedStallHits : public TraceFight {
protected:
    struct Case {
        const char* name;
        std::optional<std::uint64_t> late;  // the worker's lateness told at the read
        std::uint64_t gap;                  // the read this long after the fighter's last
        std::uint64_t earlier;              // the foe's reads this much earlier
        double back;                        // blocks the fighter stands farther back (-z)
        bool flagged;
    };

    std::size_t run(const Case& c) {
        start = {0.5, 3.0, -c.back, 0.0F, 20.0F, true};
        SetUp();
        world.fill(-6, 2, -8, 6, 2, 10, 16);
        tick(10);
        ready(100);
        const std::uint64_t knock = 11300 - c.earlier;
        const Box boxes[] = {
            {9400 - c.earlier, {0.5, 3.0, 3.62}}, {9450 - c.earlier, {0.5, 3.0, 3.31}},
            {10000 - c.earlier, {0.5, 3.0, 3.0}}, {knock, {0.5, 3.4, 3.9}},
            {knock, {0.5, 3.7136, 4.5}},          {knock, {0.5, 3.9425, 5.0}},
            {knock, {0.5, 4.0885, 5.4}},          {knock, {0.5, 4.1531, 5.7}},
            {knock, {0.5, 4.138, 5.95}}};
        seed_foe(boxes, 0, box_history_ms(500), 100);
        const types::Location foe_now{0.5, 4.138, 5.95, 0.0F, 0.0F, false};
        const types::Location stand = start;
        for (std::uint64_t ms = 4000; ms <= 5550; ms += 50) (void)move(ms, stand, CheckType::Reach);
        // The burst after the stall before, then the moves at their pace.
        tell_burst(7000, 5560, 5600);
        for (std::uint64_t i = 0; i < 28; ++i) (void)move(7000 + i / 12, stand, CheckType::Reach);
        const std::uint64_t read = 11384, last = read - c.gap;
        for (std::uint64_t ms = 7050; ms <= last; ms += 50) (void)move(ms, stand, CheckType::Reach);
        if (last % 50 != 0) (void)move(last, stand, CheckType::Reach);
        // The read's first frame: what the writes reached, then the lateness.
        tell_burst(read, last + 10, c.late.transform([read](std::uint64_t l) { return read - l; }));
        std::size_t reach = hit(read, foe_now, CheckType::Reach);
        reach += move(read, stand, CheckType::Reach);
        return reach;
    }
};

TEST_F(RenewedStallHits, AHitReadAsTheWorkerFellBehindAgainLandsOnWhereTheFoeWasHeld) {
    const Case cases[] = {
        {"read 184 ms after the last, the worker 158 ms late", 158, 184, 0, 0.0, false},
        {"the same read told only the stall before", std::nullopt, 184, 0, 0.0, true},
        {"the fighter's own 1.2 s silence, the worker 158 ms late at its end", 158, 1200, 0, 0.0,
         true},
        {"the fighter's own 300 ms silence, then the worker 150 ms late", 150, 450, 0, 0.0, true},
        {"the foe knocked away 2 s before the fighter's last read", 158, 184, 2100, 0.0, true},
        {"the same hit, 4 blocks back", 158, 184, 0, 4.0, true},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A fighter's connection went unserved for 2.8 s while the server was
// starved, and its foe's for 5 s before that: the server had held the foe
// at (0.57, 3, -7.31) since 20485 ms and read its next moves, up onto a
// block behind the fighter, at 25705 ms, after the fighter's last turn at
// 25496 ms. The fighter's hits, read in its burst at 28274 ms, aimed at the
// old spot. The figures are a fair load bot's and its foe's as the server
// read them. With the server's own stall over the gap the aim is fair; the
// fighter's own silence, the same view after a gap past 30 s, or hits
// behind itself are still KillAura.
class StalledViewAura : public TraceFight {
protected:
    struct Case {
        const char* name;
        bool stalled;           // the server told its own stall over the gap
        std::uint64_t earlier;  // all before the burst this much earlier
        bool flagged;
        float aside = 0.0F;  // degrees the looks are turned from the trace's
        double back = 0.0;   // blocks the fighter stands back (+z), from both spots
    };

    std::size_t run(const Case& c) {
        start = {0.352, 3.0, -6.3 + c.back, 192.395447F + c.aside, 19.0039711F, true};
        SetUp();
        world.fill(-10, 2, -15, 10, 2, 5, 16);
        tick(10);
        ready(174);
        lead = 30000;
        const Box boxes[] = {{20485, {0.5695, 3.0000, -7.3050}}, {25705, {0.6480, 3.4000, -6.9129}},
                             {25705, {0.6909, 3.7136, -6.6988}}, {25705, {0.7299, 3.9425, -6.5040}},
                             {25705, {0.7654, 4.0885, -6.3267}}, {25705, {0.7977, 4.1531, -6.1653}},
                             {25705, {0.8270, 4.1380, -6.0185}}, {25705, {0.8538, 4.0449, -5.8849}},
                             {25705, {0.8781, 4.0000, -5.7633}}, {25706, {0.9003, 4.0000, -5.6527}},
                             {25706, {0.9124, 4.0000, -5.5923}}, {25706, {0.9190, 4.0000, -5.5593}},
                             {25706, {0.9190, 4.0000, -5.5261}}, {25731, {0.9190, 3.9216, -5.5261}},
                             {25731, {0.9190, 3.7664, -5.5261}}};
        seed_foe(boxes, c.earlier, box_history_ms(500), 176);
        const types::Location foe_now{0.919, 3.7664, -5.5261, 0.0F, 0.0F, true};
        const types::Location stand{0.352, 3.0, -6.3 + c.back, 0.0F, 0.0F, true};

        std::size_t aura = 0;
        auto move = [&](std::uint64_t ms, float yaw, float pitch) {
            types::Location to = stand;
            to.yaw = yaw;
            to.pitch = pitch;
            aura += TraceFight::move(ms, to, CheckType::KillAura);
        };
        auto hit = [&](std::uint64_t ms) {
            aura += TraceFight::hit(ms, foe_now, CheckType::KillAura);
        };
        for (std::uint64_t ms = 23496; ms <= 25496; ms += 50)
            move(ms + lead - c.earlier, 552.395447F + c.aside, 19.0039711F);
        if (c.stalled) engine->note_server_stall(steve, 5418 + lead - c.earlier, 28273 + lead);
        // Ticks 438-451, the hits aimed at the foe's old spot.
        const Read reads[] = {
            {28274, 552.296997F, 18.9055042F, true},  {28274, 552.001587F, 19.1024361F, false},
            {28274, 551.903137F, 19.1024361F, false}, {28274, 552.100098F, 19.1024361F, true},
            {28274, 552.493958F, 18.9055042F, false}, {28274, 552.198547F, 19.0039711F, false},
            {28274, 552.100098F, 19.3978348F, false}, {28274, 551.706238F, 19.4963017F, true},
            {28274, 551.312378F, 19.6932335F, false}, {28274, 551.509338F, 19.2993698F, true},
            {28275, 551.607788F, 19.2009029F, false}, {28275, 552.198608F, 18.9055042F, true},
            {28275, 552.789429F, 18.7085724F, false}, {28275, 552.395569F, 19.0039711F, false}};
        for (const Read& r : reads) {
            if (r.hit_before) hit(r.ms + lead);
            move(r.ms + lead, r.yaw + c.aside, r.pitch);
        }
        return aura;
    }
};

TEST_F(StalledViewAura, AimAtWhereTheServerLastHeldAStalledFoeIsFair) {
    const Case cases[] = {
        {"the server stalled on the fighter", true, 0, false},
        {"the fighter's own silence", false, 0, true},
        {"the same view after a gap of 29.8 s", true, 27000, false},
        {"the same view after a gap of 30.2 s", true, 27400, true},
        {"the same stall, 2 blocks back", true, 0, false, 0.0F, 2.0},
        {"the same stall, 2 blocks back, hits behind itself", true, 0, true, 180.0F, 2.0},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

// A starved server neither read nor wrote a fighter's connection for 10.3 s:
// its stall on him ran from 20057 ms, his moves were read at 22977 ms, when
// the connection had last written all it queued, and next in a burst from
// 33273 ms. His foe had stood at (-8.3, 4, 2.77) since 20102 ms; the hits he
// sent 3.7-4.3 s into the gap aimed there, while the foe had walked round to
// his other side. Judged against the foe where he was at the read, they were
// KillAura FOV past 65 degrees, five in one burst, and the fighter was kicked.
// The figures are a fair load bot's and its foe's as the server read them.
// Still KillAura: no stall of the server's (the fighter's own silence), a
// stall begun after the write, the same view after a gap past the bound, and the
// same hits from 2 blocks back, turned away from where the foe was and is.
class LongStallAura : public TraceFight {
protected:
    struct Case {
        const char* name;
        std::uint64_t stall_from;  // the server's stall told up to the burst, 0: none
        std::uint64_t earlier;     // all before the burst this much earlier
        bool flagged;
        float aside = 0.0F;  // degrees the looks are turned from the trace's
        double back = 0.0;   // blocks the fighter stands back (+z), from both spots
    };

    std::size_t run(const Case& c) {
        start = {-7.1561, 4.0, 2.1615 + c.back, 531.112427F, 52.0863914F, true};
        SetUp();
        world.fill(-14, 3, -6, 0, 3, 8, 16);
        tick(10);
        ready(174);
        const Box boxes[] = {
            {19809, {-8.3000, 4.2072, 2.5008}}, {19848, {-8.3000, 4.0000, 2.5967}},
            {19905, {-8.3000, 4.0000, 2.6840}}, {20102, {-8.3000, 4.0000, 2.7719}},
            {23838, {-8.0055, 4.4000, 2.5091}}, {23894, {-7.8447, 4.7136, 2.3615}},
            {23946, {-7.6984, 4.9425, 2.2271}}, {23989, {-7.5652, 5.0885, 2.1047}},
            {24031, {-7.4440, 5.1531, 1.9935}}, {24100, {-7.3338, 5.1380, 1.8922}},
            {24175, {-7.2334, 5.0449, 1.8000}}, {24175, {-7.1421, 4.8752, 1.7161}},
            {24343, {-7.0590, 4.6305, 1.6398}}, {24343, {-6.9834, 4.3123, 1.5704}},
            {24343, {-6.9146, 4.0000, 1.5072}}, {24420, {-6.8520, 4.0000, 1.4496}},
            {24420, {-6.8178, 4.0000, 1.4182}}, {24705, {-6.7889, 4.0000, 1.3917}},
            {26780, {-6.8559, 4.0000, 1.3734}}, {26780, {-6.9095, 4.0000, 1.3729}},
            {26828, {-6.9681, 4.0000, 1.3754}}, {26924, {-7.0293, 4.0000, 1.3787}},
            {26949, {-7.0920, 4.0000, 1.3815}}, {26989, {-7.1555, 4.0000, 1.3831}},
            {27188, {-7.2252, 4.0000, 1.3831}}, {27371, {-7.3001, 4.0000, 1.3831}},
            {27530, {-7.3543, 4.0000, 1.3830}}, {27530, {-7.4133, 4.0000, 1.3830}},
            {27530, {-7.4749, 4.0000, 1.3830}}, {27646, {-7.5379, 4.0000, 1.3830}},
            {27787, {-7.6070, 4.0000, 1.3830}}, {30713, {-7.3175, 4.4000, 1.6589}},
            {30713, {-7.1595, 4.7136, 1.8095}}, {30804, {-7.0156, 4.9425, 1.9466}},
            {30877, {-6.8847, 5.0885, 2.0713}}, {30877, {-6.7656, 5.1531, 2.1849}},
            {30924, {-6.6572, 5.1380, 2.2881}}, {31020, {-6.5586, 5.0449, 2.3821}},
            {31058, {-6.4688, 4.8752, 2.4677}}, {31153, {-6.3871, 4.6305, 2.5455}},
            {31153, {-6.3128, 4.3123, 2.6164}}, {31267, {-6.2452, 4.0000, 2.6808}},
            {31267, {-6.1836, 4.0000, 2.7395}}, {31599, {-6.1500, 4.0000, 2.7715}},
            {31599, {-6.1216, 4.0000, 2.7985}}, {32992, {-6.1251, 4.0000, 2.7301}},
            {32992, {-6.1236, 4.0000, 2.6762}}, {33344, {-6.1202, 4.0000, 2.6176}},
            {33344, {-6.1172, 4.0000, 2.5563}}, {33344, {-6.1159, 4.0000, 2.4935}},
            {33344, {-6.1160, 4.0000, 2.4298}}, {33344, {-6.1170, 4.0000, 2.3656}},
            {33344, {-6.1181, 4.0000, 2.3012}}, {33344, {-6.1192, 4.0000, 2.2367}}};
        // The boxes before the burst are all earlier; those read with it are not.
        std::vector<Box> shifted(std::begin(boxes), std::end(boxes));
        for (Box& b : shifted)
            if (b.first < 33273) b.first -= c.earlier;
        seed_foe(shifted, 0, box_history_ms(500), 328);
        const types::Location foe_now{-6.1192, 4.0, 2.2367, 0.0F, 0.0F, true};
        types::Location stand = start;

        std::size_t aura = 0;
        for (std::uint64_t ms = 20977; ms <= 22977; ms += 50)
            aura += move(ms - c.earlier, stand, CheckType::KillAura);
        // Before the burst's first frame: what the writes reached, then the stall.
        tell_burst(33273, 22977 - c.earlier,
                   c.stall_from == 0 ? std::nullopt
                                     : std::optional<std::uint64_t>{c.stall_from - c.earlier});
        // The burst up to the kick: the ticks from the gap's start, a hit
        // sent with the look of the tick it came before.
        const Read reads[] = {
            {33273, 539.255310F, 49.4188957F, false}, {33273, 546.415405F, 45.9090347F, false},
            {33273, 549.363708F, 42.8203545F, false}, {33273, 549.082947F, 38.6085205F, false},
            {33273, 545.994263F, 34.3966866F, false}, {33273, 543.326782F, 31.1676140F, false},
            {33273, 542.063232F, 29.3424854F, false}, {33273, 542.343994F, 29.0616970F, false},
            {33273, 542.765198F, 28.9213028F, false}, {33273, 543.326782F, 29.3424854F, false},
            {33273, 543.747986F, 29.6232738F, false}, {33273, 543.888367F, 29.9040623F, false},
            {33273, 543.888367F, 30.3252449F, false}, {33273, 543.326782F, 30.6060333F, false},
            {33273, 542.624817F, 30.7464275F, false}, {33273, 542.203613F, 30.7464275F, false},
            {33273, 542.203613F, 30.6060333F, false}, {33273, 542.624817F, 30.1848507F, false},
            {33273, 542.624817F, 29.6232719F, false}, {33273, 542.765198F, 29.3424835F, false},
            {33273, 542.484436F, 29.4828777F, false}, {33273, 542.484436F, 30.0444565F, false},
            {33273, 542.203674F, 30.6060352F, false}, {33273, 542.203674F, 30.4656410F, false},
            {33273, 542.344055F, 30.0444584F, false}, {33273, 543.046021F, 30.1848526F, false},
            {33273, 542.905640F, 30.3252468F, false}, {33274, 542.624878F, 30.1848526F, false},
            {33274, 542.624878F, 30.1848526F, false}, {33274, 542.624878F, 30.3252468F, false},
            {33274, 543.046082F, 30.1848526F, false}, {33274, 543.326843F, 30.1848526F, false},
            {33274, 543.607605F, 30.3252468F, false}, {33274, 543.186401F, 30.1848526F, false},
            {33274, 542.905640F, 30.0444584F, false}, {33274, 542.905640F, 29.7636700F, false},
            {33274, 542.765259F, 29.4828815F, false}, {33274, 542.624878F, 29.4828815F, false},
            {33274, 542.905640F, 29.9040642F, false}, {33274, 543.046021F, 30.1848526F, false},
            {33274, 543.046021F, 30.1848526F, false}, {33274, 543.326782F, 30.1848526F, false},
            {33274, 543.467163F, 29.9040642F, false}, {33274, 543.186401F, 29.6232758F, false},
            {33274, 543.046021F, 29.4828815F, false}, {33274, 542.905640F, 29.3424873F, false},
            {33274, 542.624878F, 29.6232758F, false}, {33274, 542.484497F, 29.9040642F, false},
            {33274, 542.203735F, 30.0444584F, false}, {33274, 542.203735F, 30.1848526F, false},
            {33274, 542.203735F, 30.1848526F, false}, {33274, 533.920471F, 25.1306515F, false},
            {33274, 525.496826F, 17.1281662F, false}, {33274, 517.073181F, 12.3547544F, false},
            {33275, 508.789917F, 10.9508095F, false}, {33275, 500.647034F, 10.9508095F, false},
            {33275, 492.784943F, 12.4951487F, false}, {33275, 484.782471F, 13.8990936F, false},
            {33275, 476.779999F, 14.8818550F, false}, {33275, 468.777527F, 15.1626444F, false},
            {33275, 460.634644F, 14.7414608F, false}, {33275, 452.772552F, 14.6010666F, false},
            {33275, 445.050842F, 14.3202772F, false}, {33275, 437.048370F, 14.1798830F, false},
            {33275, 428.905487F, 14.1798830F, false}, {33353, 420.903015F, 14.1798830F, false},
            {33353, 416.269989F, 14.6010666F, false}, {33353, 415.848816F, 14.8818560F, false},
            {33353, 418.516296F, 15.1626453F, false}, {33353, 421.885773F, 15.3030396F, false},
            {33353, 424.132080F, 15.1626453F, false}, {33353, 424.834045F, 14.6010675F, true},
            {33353, 424.412872F, 14.3202782F, false}, {33353, 423.851288F, 14.4606724F, false},
            {33353, 423.430115F, 14.8818560F, true},  {33353, 423.430115F, 14.8818560F, false},
            {33353, 423.149323F, 15.0222502F, true},  {33353, 423.149323F, 14.8818560F, false},
            {33353, 422.868530F, 14.7414618F, true},  {33354, 422.728149F, 14.6010675F, true},
            {33354, 422.868530F, 14.4606733F, false}, {33354, 423.008911F, 14.4606733F, false},
            {33354, 422.728119F, 14.6010675F, false}, {33354, 422.447327F, 14.4606733F, false}};
        for (const Read& r : reads) {
            if (r.hit_before) aura += hit(r.ms, foe_now, CheckType::KillAura);
            stand.yaw = r.yaw + c.aside;
            stand.pitch = r.pitch;
            aura += move(r.ms, stand, CheckType::KillAura);
        }
        return aura;
    }
};

TEST_F(LongStallAura, AimAtWhereTheServerLastWroteAFoeBeforeALongStallIsFair) {
    const Case cases[] = {
        {"the server stalled on the fighter for 10.3 s", 20057, 0, false},
        {"the fighter's own silence", 0, 0, true},
        {"a stall begun 2 s after the write", 25000, 0, true},
        {"the same view after a gap 0.1 s past the bound", 20057, kStalledViewMs - 10196, true},
        {"the same stall, 2 blocks back, turned away from both spots", 20057, 0, true, -62.7F, 2.0},
    };
    expect_cases(cases, [this](const Case& c) { return run(c); });
}

}  // namespace
}  // namespace orvane::anticheat
