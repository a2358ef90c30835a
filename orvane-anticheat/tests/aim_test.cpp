// The aim analysis against crafted rotation sequences: hands on a mouse of
// one sensitivity, and the aimbots that turn the look for a cheat.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/checks_combat.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::VoxelWorld;

// Degrees per radian: radians are multiplied by it, degrees divided, so a bearing of 90 becomes 90
// / 57.2958 = 1.5708.
constexpr double kDeg = 180.0 / std::numbers::pi;

// The look step of a mouse sensitivity in [0, 1], as the 1.8.9 client turns it.
double mouse_step(double sensitivity) {
    // Sensitivity 0.5 gives f = 0.5, a cube of 0.125 and a step of exactly 0.15 degrees per mouse
    // count. Sensitivity 0.42 gives f = 0.452 and about 0.1108.
    const double f = sensitivity * 0.6 + 0.2;
    // The cubed term is narrowed to float before the last factor, so the step carries float
    // rounding and not full double precision.
    return static_cast<double>(static_cast<float>(f * f * f * 8.0)) * 0.15;
}

// One fighter and the target it duels, circling it; every look goes through
// the aim analysis and every attack through the kill-aura check.
struct Duel {
    PlayerCheckData p{common::Uuid{}, "Orvane", "dz_arena", {0.5, 64.0, 0.5, 0.0F, 0.0F, true}, 0};
    VoxelWorld open;
    std::uint64_t now = 10'000;
    std::uint64_t tick = 0;
    double bearing = 0.0;  // the yaw from the fighter to the target
    double radius = 3.0;
    double lift = 0.0;  // the target's jump
    std::vector<std::string> found;
    int attacks = 0;

    Duel() {
        // Puts the player past joining: nothing pending, no grace ticks left, a move already made.
        // With the tick count at 100, the look one tick back still has a positive number.
        p.pending_teleport.reset();
        p.teleport_grace_ticks = 0;
        p.has_moved = true;
        p.client_tick_count = 100;
        p.last_safe_location = p.location;
    }
    types::Location target_at() const {
        const double b = bearing / kDeg;
        // Yaw 0 points along +z and grows towards -x. A bearing of 90 at radius 3 puts the target
        // at x = -2.5, z = 0.5. The ground flag compares lift with exactly 0.0, so a grounded
        // target must be given that value and not a small remainder.
        return {0.5 - radius * std::sin(b),
                64.0 + lift,
                0.5 + radius * std::cos(b),
                0.0F,
                0.0F,
                lift == 0.0};
    }
    // The look from the eye onto the target's chest.
    std::pair<float, float> on_target() const {
        const types::Location t = target_at();
        const double dx = t.x - p.location.x, dz = t.z - p.location.z;
        // The eye is 1.62 above the fighter's feet and the aim point 1.55 above the target's. On
        // level ground dy is -0.07, which at distance 3 is a pitch of about 1.3, since positive
        // pitch looks down.
        const double dy = std::min(t.y + 1.55, t.y + 1.8) - (p.location.y + 1.62);
        // Undoes the bearing used in target_at, but atan2 gives a yaw between -180 and 180, so a
        // bearing of 190 comes back as -170. Differences against this yaw therefore go through
        // wrap180.
        return {static_cast<float>(std::atan2(-dx, dz) * kDeg),
                static_cast<float>(-std::atan2(dy, std::hypot(dx, dz)) * kDeg)};
    }
    void keep(const std::vector<CombatFinding>& fs) {
        for (const CombatFinding& f : fs) {
            // Keeps the text before the first colon or equals sign, so findings compare by tag
            // without their measured values. With neither sign present, find_first_of gives npos
            // and the whole detail is kept.
            const std::string& d = f.english_detail;
            found.push_back(d.substr(0, d.find_first_of(":=")));
        }
    }
    // One call is one client tick of 50 ms. Tick and clock move first, then the analysis compares
    // the look still stored in p.location with the new one, and the stored look is replaced last.
    // Writing the location earlier would make each turn look like zero.
    void look(float yaw, float pitch) {
        const std::uint64_t before = now;
        ++p.client_tick_count;
        now += 50;
        ++tick;
        const types::Location t = target_at();
        keep(analyze_rotation_packet_with_target(p, p.location.yaw, p.location.pitch, yaw, pitch,
                                                 now, AimTarget{t, player_box(t)}));
        // Saves the outgoing look with the time of the packet before this one, so it has to run
        // while p.location still holds the old angles.
        p.last_look_change = std::pair{std::pair{p.location.yaw, p.location.pitch}, before};
        p.location.yaw = yaw;
        p.location.pitch = pitch;
        p.last_clean_move_ms = now;
    }
    void attack() {
        ++attacks;
        const Aabb box = player_box(target_at());
        // The hit is stamped 10 ms after the latest look but does not advance the clock, so looks
        // stay 50 ms apart however many attacks fall between them. The one local box serves both
        // as the list of candidate boxes and as the current box.
        keep(check_killaura_attack(p, 7, std::span{&box, 1}, box, open, "dz_arena", std::nullopt,
                                   now + 10, tick));
    }
    // Order and repeats are lost here; tests that care how often or when a finding came read found
    // itself.
    std::set<std::string> tags() const { return {found.begin(), found.end()}; }
};

// A hand on a mouse: it reacts to the error with a varying gain, carries
// momentum (speeding up, slowing down, overshooting a little), jitters, and
// only ever turns by whole counts of the mouse step.
struct Hand {
    double step;
    std::mt19937 rng;
    // Turning speed in degrees per tick, kept from one call to the next. It makes the hand glide
    // past a target instead of stopping on it.
    double vyaw = 0.0, vpitch = 0.0;

    std::pair<float, float> turn(const Duel& d, float want_yaw, float want_pitch) {
        std::uniform_real_distribution<double> gain(0.2, 0.5), jitter(-0.5, 0.5);
        const double ey = wrap180(double(want_yaw) - double(d.p.location.yaw));
        const double ep = double(want_pitch) - double(d.p.location.pitch);
        // Half of the last speed stays and 20 to 50 percent of the remaining error is added. With
        // an error of 10, a gain of 0.3 and no jitter, the speeds run 3, 3.6, 2.82, 1.58, and the
        // fourth turn ends about 1 degree past the target.
        vyaw = 0.5 * vyaw + gain(rng) * ey + jitter(rng);
        vpitch = 0.5 * vpitch + gain(rng) * ep + 0.6 * jitter(rng);
        // Only the turn is rounded to whole counts, not the stored speed. At a step of 0.1108 a
        // speed of 3.0 becomes 27 counts, or 2.99 degrees. The error left by rounding returns in
        // the next call, which measures from the actual look.
        const double counts_yaw = std::round(vyaw / step), counts_pitch = std::round(vpitch / step);
        const float yaw = static_cast<float>(double(d.p.location.yaw) + counts_yaw * step);
        const float pitch = std::clamp(
            static_cast<float>(double(d.p.location.pitch) + counts_pitch * step), -90.0F, 90.0F);
        return {yaw, pitch};
    }
};

// The target strafes around the fighter at a changing speed and jumps now and then.
void strafe(Duel& d, std::mt19937& rng, int i) {
    std::uniform_real_distribution<double> speed(1.5, 4.5);
    // The direction flips every 40 calls, so the bearing swings out and back instead of circling
    // on.
    d.bearing += (i / 40) % 2 == 0 ? speed(rng) : -speed(rng);
    const int hop = i % 30;
    // The first 10 of every 30 calls are a jump, peaking at hop 5 with 2.1 - 1.05 = 1.05 blocks.
    // Afterwards the lift is exactly 0.0, which target_at needs to report the target as on the
    // ground.
    d.lift = hop < 10 ? 0.42 * hop - 0.042 * hop * hop : 0.0;
}

using Fight = std::function<void(Duel&)>;

Fight human(double sensitivity, std::uint32_t seed, double switch_to = -1.0) {
    // Captures by value and builds its generators inside, so every run replays the same fight and
    // the closure may outlive the call to human. The target draws from seed and the hand from seed
    // + 1, which keeps the two streams apart.
    return [=](Duel& d) {
        std::mt19937 rng(seed);
        Hand hand{mouse_step(sensitivity), std::mt19937(seed + 1)};
        for (int i = 0; i < 600; ++i) {
            // A negative switch_to means no change. Otherwise the second half of the 600 ticks is
            // played on another grid, with the hand's speed and generator carried on.
            if (switch_to >= 0.0 && i == 300) hand.step = mouse_step(switch_to);
            strafe(d, rng, i);
            const auto [wy, wp] = d.on_target();
            const auto [yaw, pitch] = hand.turn(d, wy, wp);
            d.look(yaw, pitch);
            // Clicks only with the crosshair near the target.
            if (i % 9 == 0 && std::abs(wrap180(double(yaw) - double(wy))) < 12.0) d.attack();
        }
    };
}

TEST(AimAnalysis, HandsOnAMouseStayCleanAndAimbotsAreFlagged) {
    // For a bot, expect names one tag that must appear; other tags beside it are accepted. A hand
    // must produce none at all.
    const struct {
        const char* name;
        Fight fight;
        const char* expect;  // nullptr: no finding at all
    } cases[] = {
        {"a hand at sensitivity 0.42", human(0.42, 1), nullptr},
        {"a hand at sensitivity 0.8", human(0.8, 2), nullptr},
        {"a hand at sensitivity 0.15", human(0.15, 3), nullptr},
        {"a hand lowering its sensitivity mid-fight", human(0.6, 4, 0.3), nullptr},
        {"a silent aimbot snapping onto the target and back",
         [](Duel& d) {
             std::mt19937 rng(5);
             for (int i = 0; i < 200; ++i) {
                 strafe(d, rng, i);
                 const auto [wy, wp] = d.on_target();
                 // One look in ten lands exactly on the target and carries the hit. The nine
                 // between sit 100 degrees aside and are measured from the moving target, so they
                 // drift along with it.
                 if (i % 10 == 0) {
                     d.look(wy, wp);
                     d.attack();
                 } else {
                     d.look(static_cast<float>(wy + 100.0), 10.0F);
                 }
             }
         },
         "SilentSnapBack"},
        {"a silent aimbot holding the target, then releasing back to where it was",
         [](Duel& d) {
             // The target does not strafe here, so the aim and the resting look stay the same
             // through all cycles. Each cycle rests for 10 looks, jumps 100 degrees, holds for 12
             // more with hits on every third, then returns in one packet to exactly the resting
             // look.
             for (int cycle = 0; cycle < 4; ++cycle) {
                 const auto [wy, wp] = d.on_target();
                 const float rest_yaw = wy + 100.0F, rest_pitch = 10.0F;
                 for (int i = 0; i < 10; ++i) d.look(rest_yaw, rest_pitch);
                 d.look(wy, wp);
                 d.attack();
                 for (int i = 1; i <= 12; ++i) {
                     d.look(wy, wp);
                     if (i % 3 == 0) d.attack();
                 }
                 d.look(rest_yaw, rest_pitch);
             }
         },
         "SilentExitSnap"},
        {"an aimbot easing onto the target for each hit and straight back",
         [](Duel& d) {
             for (int cycle = 0; cycle < 5; ++cycle) {
                 const auto [wy, wp] = d.on_target();
                 const float rest_yaw = wy + 60.0F, rest_pitch = 30.0F;
                 for (int i = 0; i < 8; ++i) d.look(rest_yaw, rest_pitch);
                 // Five equal steps of 12 degrees cover the 60 degree offset: 48, 36, 24, 12, 0.
                 // Pitch arrives at wp on the fifth as well. The approach has no large jump, while
                 // the way back is one turn of 60 degrees.
                 for (int i = 1; i <= 5; ++i)
                     d.look(rest_yaw - 12.0F * i, rest_pitch + (wp - rest_pitch) * i / 5.0F);
                 d.attack();
                 d.look(rest_yaw, rest_pitch);
             }
         },
         "SilentVReturn"},
        {"a snapping aimbot that stops dead on the target",
         [](Duel& d) {
             for (int i = 0; i < 200; ++i) {
                 const auto [wy, wp] = d.on_target();
                 // Phases 4 to 7 rest at offsets of -58, -55, -52 and -49 degrees, creeping 3 per
                 // tick. Phase 0 then jumps 49 degrees onto the target, and phases 1 to 3 repeat
                 // the same look, so the turn drops from 49 to nothing with no slowing down.
                 const int phase = i % 8;
                 if (phase == 0) {
                     d.look(wy, wp);
                     d.attack();
                 } else if (phase < 4) {
                     d.look(wy, wp);
                 } else {
                     d.look(static_cast<float>(wy - 70.0 + 3.0 * phase), wp);
                 }
             }
         },
         "Aim-SnapStop"},
        {"a smoothed aimbot easing onto the target off the mouse grid",
         [](Duel& d) {
             std::mt19937 rng(6);
             std::uniform_real_distribution<double> noise(-0.4, 0.4);
             for (int i = 0; i < 400; ++i) {
                 strafe(d, rng, i);
                 const auto [wy, wp] = d.on_target();
                 // Closes 35 percent of the error each tick plus up to 0.4 degrees of noise. The
                 // motion is smooth like a hand's, but unlike Hand::turn nothing is rounded to a
                 // step, so the turns share no mouse grid.
                 const float yaw = static_cast<float>(
                     d.p.location.yaw + 0.35 * wrap180(wy - d.p.location.yaw) + noise(rng));
                 const float pitch = static_cast<float>(
                     d.p.location.pitch + 0.35 * (wp - d.p.location.pitch) + noise(rng));
                 d.look(yaw, pitch);
                 if (i % 9 == 0) d.attack();
             }
         },
         "Aim-GCD"},
        {"a bot turning by one constant step on both axes",
         [](Duel& d) {
             for (int i = 0; i < 200; ++i) {
                 // The pitch direction flips every 20 ticks, so pitch runs between 0 and 12
                 // degrees and never reaches the vertical limit, which would break the constant
                 // step.
                 const float dp = (i / 20) % 2 == 0 ? 0.6F : -0.6F;
                 d.look(d.p.location.yaw + 3.0F, d.p.location.pitch + dp);
                 if (i % 10 == 0) d.attack();
             }
         },
         "Aim-Constant"},
        {"a bot spinning by one constant yaw step",
         [](Duel& d) {
             for (int i = 0; i < 200; ++i) {
                 // Pitch stays untouched, so the constant has to be found on the yaw axis alone.
                 d.look(d.p.location.yaw + 2.5F, d.p.location.pitch);
                 if (i % 10 == 0) d.attack();
             }
         },
         "Aim-Constant"},
        {"an aimbot tracking a strafing target with no lag",
         [](Duel& d) {
             std::mt19937 rng(7);
             for (int i = 0; i < 300; ++i) {
                 strafe(d, rng, i);
                 // Cancels the jump strafe may have set. Distance and height then stay fixed, and
                 // the aim follows the target through yaw alone.
                 d.lift = 0.0;
                 const auto [wy, wp] = d.on_target();
                 d.look(wy, wp);
                 if (i % 9 == 0) d.attack();
             }
         },
         "Aim-Lock"},
    };
    for (const auto& c : cases) {
        // Each case gets a new Duel, so no learnt step, look history or armed watch passes from
        // one fight to the next.
        Duel d;
        c.fight(d);
        std::string all;
        for (const std::string& t : d.found) all += t + "; ";
        if (c.expect == nullptr) {
            EXPECT_GE(d.attacks, 20) << c.name;  // they really fought
        }
        if (c.expect == nullptr)
            EXPECT_TRUE(d.found.empty()) << c.name << ": " << all;
        else
            EXPECT_TRUE(d.tags().contains(c.expect)) << c.name << ": " << all;
    }
}

TEST(AimAnalysis, LookHistoryAndTurnBookkeeping) {
    Duel d;
    // A reference into the player, so every later read sees the state as the latest call left it.
    CombatWorldState& c = d.p.combat;
    d.p.location.yaw = 10.0F;
    // Non-finite angles change nothing.
    d.p.client_tick_count = 200;
    EXPECT_TRUE(analyze_rotation_packet(d.p, 10.0F, 0.0F, NAN, 0.0F, 1000).empty());
    EXPECT_EQ(c.rotation_history_len, 0);
    // The first packet pushes the look before it, one move back, and its own.
    analyze_rotation_packet(d.p, 10.0F, 0.0F, 370.0F, 0.0F, 1000);
    // The earlier look is numbered 199, one below the current count of 200, which gives even the
    // first packet a predecessor to be measured against.
    ASSERT_EQ(c.rotation_history_len, 2);
    EXPECT_EQ(c.rotation_history[0].client_tick, 199U);
    EXPECT_EQ(c.rotation_history[1].client_tick, 200U);
    // A full circle of yaw is no rotation: no step is recorded.
    EXPECT_TRUE(c.rotation_steps.empty());
    // A turn of 25 degrees or more is the last big turn, with the look before it.
    d.p.client_tick_count = 201;
    // The turn is 400 - 370 = 30 degrees, over the limit of 25. The look before it is stored as
    // the raw 370 and not wrapped to 10.
    analyze_rotation_packet(d.p, 370.0F, 0.0F, 400.0F, 5.0F, 1050);
    EXPECT_EQ(c.snap_tick, 201U);
    EXPECT_EQ(c.snap_ms, 1050U);
    EXPECT_EQ(c.snap_from_yaw, 370.0F);
    ASSERT_EQ(c.rotation_steps.size(), 1U);
    EXPECT_NEAR(c.rotation_steps[0].first, 30.0F, 1e-4);
    // The timer's extra packet runs no step, constant or target analysis.
    d.p.duplicate_pose_packet = true;
    analyze_rotation_packet(d.p, 400.0F, 5.0F, 401.0F, 5.5F, 1060);
    EXPECT_EQ(c.rotation_steps.size(), 1U);
    // The extra packet still enters the history, which has grown 2, 3, 4, while the recorded steps
    // stay at one.
    EXPECT_EQ(c.rotation_history_len, 4);
    // A server teleport forgets the looks, keeps the mouse step.
    c.mouse_quantum = 0.15;
    d.p.reset_on_teleport("dz_arena", d.p.location);
    EXPECT_EQ(c.rotation_history_len, 0);
    // A snap_tick of 0 stands for no big turn on record.
    EXPECT_EQ(c.snap_tick, 0U);
    EXPECT_EQ(c.mouse_quantum, 0.15);
}

TEST(AimAnalysis, TheFirstLookAfterAnAttackArmsTheSilentAimWatchesByItsTurn) {
    const struct {
        // off_yaw is how far the attack's look stood from the target's yaw. The rows at 20, 30, 40
        // and 50 degrees lie on either side of three limits: snap arms between 20 and 30, episode
        // between 30 and 40, turn_record between 40 and 50.
        float off_yaw, attack_pitch;
        bool snap, episode, turn_record;
    } cases[] = {
        {30.0F, 0.0F, true, false, false},   {40.0F, 0.0F, true, true, false},
        {50.0F, 0.0F, true, true, true},     {20.0F, 0.0F, false, false, false},
        {50.0F, 86.0F, false, false, false},  // looking straight down never arms
    };
    for (const auto& c : cases) {
        Duel d;
        const Aabb box = player_box(d.target_at());
        const auto [wy, wp] = d.on_target();
        // The waiting attack is written directly into the state instead of going through a check,
        // so the angle is exact. The next look, 40 ms later, is on the target, which makes the
        // turn equal to off_yaw.
        d.p.combat.pending_attack_look =
            PendingAttackLook{{box}, d.now, wy + c.off_yaw, c.attack_pitch, true, false};
        types::Location at = d.p.location;
        at.yaw = wy;
        at.pitch = wp;
        // Resolving the look reports nothing by itself. It only sets up the watches, so the
        // assertions below read the stored state.
        EXPECT_TRUE(resolve_pending_attack_look(d.p, at, "dz_arena", d.open, d.now + 40).empty());
        const CombatWorldState& w = d.p.combat;
        EXPECT_EQ(w.pending_look_check_tick != 0, c.snap) << c.off_yaw << " " << c.attack_pitch;
        EXPECT_EQ(w.off_angle_attack.has_value(), c.episode) << c.off_yaw;
        EXPECT_EQ(w.wide_angle_attack.has_value(), c.turn_record) << c.off_yaw;
        if (c.snap) {
            // Exact equality holds because the same float sum is computed on both sides; the
            // stored yaw is the attack's own, not the later look's.
            EXPECT_EQ(w.attack_look_yaw, wy + c.off_yaw);
        }
    }
}

TEST(AimAnalysis, OffGridTurnsInCombatReportAtTheEighthMismatchThenEveryFourth) {
    Duel d;
    d.p.location.pitch = 0.0F;
    // Outside combat the step is learned from whole multiples of 0.15.
    const int counts[] = {2, 1, 3, 1, 2, 4, 1, 2};
    float pitch = 0.0F;
    for (const int k : counts) {
        const float next = pitch + static_cast<float>((k % 2 == 0 ? 1 : -1) * k * 0.15);
        d.look(d.p.location.yaw, next);
        pitch = next;
    }
    // Asserted, not just expected, because the next line dereferences the optional.
    ASSERT_TRUE(d.p.combat.mouse_quantum);
    EXPECT_NEAR(*d.p.combat.mouse_quantum, 0.15, 1e-4);
    EXPECT_TRUE(d.found.empty());
    // Marks the player as fighting without calling attack(), so found can only gain findings from
    // the rotation analysis.
    d.p.combat.last_attack_ms = d.now;
    // These turns miss the 0.15 grid: 0.4137 / 0.15 is about 2.76 counts and 0.7773 / 0.15 about
    // 5.18.
    const double off[] = {0.4137, 1.0291, 0.7773, 2.3519, 0.0917, 1.6642,
                          0.5531, 3.1087, 0.2719, 1.3377, 0.6163, 2.0411};
    std::vector<int> reports;
    for (int i = 0; i < 12; ++i) {
        const std::size_t before = d.found.size();
        // The alternating sign keeps pitch near level, far from the 90 degree limits.
        d.look(d.p.location.yaw,
               d.p.location.pitch + static_cast<float>(i % 2 == 0 ? off[i] : -off[i]));
        // Records the one-based number of the look that added a finding: the first seven stay
        // silent, the eighth reports, and the next report is the twelfth.
        if (d.found.size() > before) reports.push_back(i + 1);
    }
    EXPECT_EQ(reports, (std::vector<int>{8, 12}));
    EXPECT_EQ(d.tags(), (std::set<std::string>{"Aim-GCD"}));
}

// Before a step is learnt, turns that are all many steps large fit no candidate
// the divisors reach; a hand flicking hard right after joining is no evidence.
TEST(AimAnalysis, UnlearntStepJudgesOnlyTurnsACandidateCanReach) {
    // The step is about 0.1278 degrees, so the flicks of 17 to 40 counts turn by roughly 2.2 to
    // 5.1 degrees. As 7 and 24 share no factor, the 20 looks use 20 different counts.
    const double step = mouse_step(0.4567);  // off the fit's grid
    const struct {
        const char* name;
        std::function<double(int)> turn;
        bool flagged;
    } cases[] = {
        {"a hand flicking by 17 to 40 steps", [&](int i) { return (17 + (i * 7) % 24) * step; },
         false},
        {"continuous turns, small ones among them",
         [](int i) {
             const double off[] = {0.4137, 1.0291, 0.7773, 2.3519, 0.0917, 1.6642,
                                   0.5531, 3.1087, 0.2719, 1.3377, 0.6163, 2.0411};
             return off[i % 12];
         },
         true},
    };
    for (const auto& c : cases) {
        Duel d;
        d.p.location.pitch = 0.0F;
        // Combat is on from the first look, so unlike the test above there is no quiet phase in
        // which a step could be learnt.
        d.p.combat.last_attack_ms = d.now;
        for (int i = 0; i < 20; ++i) {
            const double turn = c.turn(i);
            d.look(d.p.location.yaw,
                   static_cast<float>(d.p.location.pitch + (i % 2 == 0 ? turn : -turn)));
        }
        EXPECT_EQ(d.tags().contains("Aim-GCD"), c.flagged) << c.name;
        // Neither case may leave a learnt step behind, so the flagged one is judged without any.
        EXPECT_FALSE(d.p.combat.mouse_quantum) << c.name;
    }
}

}  // namespace
}  // namespace orvane::anticheat

namespace orvane::anticheat {
namespace {

class AimEngineTest : public testing::EngineTest {
protected:
    void SetUp() override {
        // An override replaces the base set-up unless it calls it, and the join below already
        // needs the engine.
        testing::EngineTest::SetUp();
        world.fill(80, 63, -40, 120, 63, 0, 16);
        engine->on_player_join(alex, "Alex", "dz_lobby", {98.5, 64.0, -20.5, 0.0F, 0.0F, true}, 0);
        tick(10);
    }
    // Look-only packets turning by one constant step on both axes.
    std::size_t spin(int packets) {
        std::size_t aim = 0;
        // Every call starts again from the same look and never changes position, so the packets
        // differ only in yaw and pitch. Pitch climbs 6 degrees over ten packets and comes back
        // over the next ten.
        types::Location at = start;
        for (int i = 0; i < packets; ++i) {
            advance(50);
            tick();
            at.yaw += 3.0F;
            at.pitch += i % 20 < 10 ? 0.6F : -0.6F;
            for (const CheckViolation& v :
                 engine
                     ->check_movement_detailed(steve, "dz_lobby", at, world, clock->load(), ticks_,
                                               false)
                     .violations)
                if (v.check == CheckType::KillAura &&
                    v.detail.find("Aim-Constant") != std::string::npos)
                    ++aim;
        }
        return aim;
    }
    // Look-only packets read `gaps` ms apart (the server ticking through each
    // gap), each turned by `turn(i)`; an attack on the foe before the first and
    // at every `attack_every`th. The kill-aura findings, by their tags.
    std::vector<std::string> read_turns(const std::vector<std::uint64_t>& gaps,
                                        const std::function<std::pair<float, float>(int)>& turn,
                                        int attack_every) {
        const types::Location foe = state([](PlayerCheckData& p) {
            // Works on a copy, so the foe is placed two blocks towards -x without moving the
            // player.
            types::Location l = p.location;
            l.x -= 2.0;
            return l;
        });
        std::vector<std::string> found;
        auto keep = [&](const std::vector<CheckViolation>& vs) {
            for (const CheckViolation& v : vs)
                if (v.check == CheckType::KillAura)
                    found.push_back(v.detail.substr(0, v.detail.find_first_of(":=")));
        };
        // This first hit opens the fight before any turn is read.
        keep(engine->check_attack(steve, alex, 9, world, foe, clock->load(), ticks_));
        types::Location at = state([](PlayerCheckData& p) { return p.location; });
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            // Splits a gap into slices of at most 50 ms and ticks the server only for full ones. A
            // gap of 167 gives three ticks and a rest of 17 ms that moves the clock alone; a gap
            // of 1 gives no tick, and 0 leaves the clock where it was.
            for (std::uint64_t t = 0; t < gaps[i]; t += 50) {
                advance(std::min<std::uint64_t>(50, gaps[i] - t));
                if (gaps[i] - t >= 50) tick();
            }
            const auto [dy, dp] = turn(static_cast<int>(i));
            at.yaw += dy;
            at.pitch += dp;
            keep(engine
                     ->check_movement_detailed(steve, "dz_lobby", at, world, clock->load(), ticks_,
                                               false)
                     .violations);
            // Zero switches the repeated attacks off, and testing for it first also keeps the
            // remainder from dividing by zero.
            if (attack_every > 0 && (i + 1) % static_cast<std::size_t>(attack_every) == 0)
                keep(engine->check_attack(steve, alex, 9, world, foe, clock->load(), ticks_));
        }
        return found;
    }
    testing::VoxelWorld world;
    common::Uuid alex = testing::player_id(2);
};

TEST_F(AimEngineTest, MovementPacketsRunTheAimAnalysisInCombatUnlessExempt) {
    EXPECT_EQ(spin(30), 0U);  // no fight, no finding
    const types::Location foe = state([](PlayerCheckData& p) {
        types::Location l = p.location;
        l.x -= 2.0;
        return l;
    });
    (void)engine->check_attack(steve, alex, 9, world, foe, clock->load(), ticks_);
    EXPECT_GT(spin(30), 0U);
    (void)engine->check_attack(steve, alex, 9, world, foe, clock->load(), ticks_);
    // The hit just before renews the fight, so the zero that follows comes from the exemption and
    // not from combat having run out.
    engine->set_player_exempt(steve, true);
    EXPECT_EQ(spin(30), 0U);
}

// A busy server read a turning bot's twelve ticks late, a few at a time
// after gaps of a sixth to a quarter of a second: each was still one tick of
// its constant turn. A hand on a mouse read the same way is no bot.
TEST_F(AimEngineTest, AConstantTurnReadInBurstsAfterGapsIsStillFlagged) {
    // Twelve turns arrive within 862 ms. Four long gaps let 3, 3, 5 and 4 server ticks pass, and
    // the packets behind them follow within a millisecond, so arrival times say little about the
    // client's own ticks.
    const std::vector<std::uint64_t> read_late{167, 1, 179, 1, 0, 265, 1, 0, 1, 1, 246, 0};
    // Yaw turns by 3 degrees every time and pitch flips its sign at the tenth turn. The second hit
    // of the fight falls after the eighth turn.
    const auto found = read_turns(
        read_late, [](int i) { return std::pair{3.0F, ((i + 1) / 10) % 2 == 0 ? 0.6F : -0.6F}; },
        8);
    std::string tags;
    for (const std::string& t : found) tags += t + "; ";
    EXPECT_NE(std::find(found.begin(), found.end(), "Aim-Constant"), found.end()) << tags;

    // Called directly because gtest runs the set-up just once per test, and the hand's half wants
    // a start of its own.
    SetUp();
    // Whole mouse steps of sensitivity 0.42, a varying count each tick.
    const double f = 0.42 * 0.6 + 0.2;
    // About 0.1108 degrees, so the draws below reach 3.3 degrees of yaw and 1 degree of pitch per
    // tick.
    const auto step = static_cast<float>(static_cast<float>(f * f * f * 8.0) * 0.15);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> yaw_counts(-30, 30), pitch_counts(-9, 9);
    float pitch = 0.0F;
    std::vector<std::uint64_t> bursts;
    // Repeats the twelve gaps 20 times, giving the hand far more turns than the bot needed to be
    // flagged.
    for (int i = 0; i < 240; ++i) bursts.push_back(read_late[i % read_late.size()]);
    const auto hand = read_turns(
        bursts,
        [&](int) {
            const float dp = static_cast<float>(pitch_counts(rng)) * step;
            // Turns that would pass 40 degrees are reversed, not cut short: from 39.5 a turn of
            // 0.9 becomes -0.9. Cutting would leave a fraction of a step, while a reversed turn is
            // still a whole number of counts.
            const float back = std::abs(pitch + dp) > 40.0F ? -dp : dp;  // stays in view
            pitch += back;
            return std::pair{static_cast<float>(yaw_counts(rng)) * step, back};
        },
        6);
    tags.clear();
    for (const std::string& t : hand) tags += t + "; ";
    EXPECT_TRUE(hand.empty()) << tags;
}

}  // namespace
}  // namespace orvane::anticheat
