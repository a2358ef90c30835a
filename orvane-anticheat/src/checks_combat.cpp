// Reach and hitbox, and the kill-aura attack patterns.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "orvane/anticheat/checks_combat.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

namespace {

// A stamp ahead of now gives 0 instead of wrapping to a huge age. A stamp of 0 gives the whole
// clock value, so callers that use 0 for unset test for it themselves.
std::uint64_t since(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// The decay step of the suspicion buffers. Stopping at 0 keeps a long clean run from building
// credit against later misses.
void lower(double& b, double by) {
    b = std::max(b - by, 0.0);
}

bool is_liquid(std::uint16_t state) {
    // Clearing the low six bits joins four ids with their 16 metas each: states 128 to 191, which
    // are ids 8 to 11.
    return (state & ~std::uint16_t{0x3F}) == 128;
}

double dist_sq(const types::Location& a, const types::Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

double dist_sq(const Vec3& a, const Vec3& b) {
    const Vec3 d = minus(a, b);
    return dot(d, d);
}

// Scans the cells under a 0.6 wide footprint from the feet to one block above them. A liquid cell
// counts as full whatever its level.
bool feet_in_liquid(const types::Location& at, std::string_view world, const BlockLookup& lookup) {
    for (std::int32_t x = floor_cell(at.x - 0.3); x <= floor_cell(at.x + 0.3); ++x) {
        for (std::int32_t y = floor_cell(at.y); y <= floor_cell(at.y + 1.0); ++y) {
            for (std::int32_t z = floor_cell(at.z - 0.3); z <= floor_cell(at.z + 0.3); ++z) {
                if (is_liquid(lookup.get_block(world, {x, y, z}))) return true;
                // At the largest integer the loop condition would stay true and the increment
                // would overflow, so each axis leaves its loop by hand.
                if (z == std::numeric_limits<std::int32_t>::max()) break;
            }
            if (y == std::numeric_limits<std::int32_t>::max()) break;
        }
        if (x == std::numeric_limits<std::int32_t>::max()) break;
    }
    return false;
}

Vec3 location_look(const types::Location& l) {
    return look_vector(l.yaw, l.pitch);
}

bool differs(const Vec3& a, const Vec3& b) {
    return std::abs(a.x - b.x) > 1e-6 || std::abs(a.y - b.y) > 1e-6 || std::abs(a.z - b.z) > 1e-6;
}

// Prefers the round trip measured from transactions and falls back to the ping while none is
// known.
std::uint32_t effective_rtt(const PlayerCheckData& p) {
    if (p.transactions.rtt_known) return p.transactions.smoothed_rtt_ms;
    return p.ping_ms;
}

CombatFinding finding(CheckType check, double vl, bool cancel, std::string en, std::string zh) {
    CombatFinding f;
    f.check = check;
    f.vl_amount = vl;
    f.force_cancel = cancel;
    f.english_detail = std::move(en);
    f.chinese_detail = std::move(zh);
    return f;
}

// Eyes of the current location, and of the previous one when it lies within 2 blocks.
AttackEyes attack_eyes(const PlayerCheckData& p, std::string_view world, const BlockLookup& lookup,
                       std::uint64_t now_ms) {
    AttackEyes eyes;
    // For 250 ms after a sneak change the client may be at either height, so both eyes are
    // allowed. The zero test keeps a player who never changed from counting as recent while the
    // clock is still low.
    const bool recent = since(now_ms, p.sneak_changed_ms) <= 250 && p.sneak_changed_ms != 0;
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    push_protocol_eyes_for_loc(eyes, p.location, p.sneaking, recent, proto, world, lookup);
    if (p.last_safe_location) {
        const double d2 = dist_sq(*p.last_safe_location, p.location);
        // The lower bound skips a previous spot that is in effect the current one, which would
        // only repeat the same eyes.
        if (d2 > 1e-9 && d2 <= 4.0)
            push_protocol_eyes_for_loc(eyes, *p.last_safe_location, p.sneaking, recent, proto,
                                       world, lookup);
    }
    return eyes;
}

// One eye at the current place, used where an angle or distance needs a single origin. The tests
// that may clear a player use the wider set from attack_eyes.
Vec3 primary_eye(const PlayerCheckData& p) {
    return {
        p.location.x,
        p.location.y + single_eye_height(p.sneaking, static_cast<std::int32_t>(p.protocol_version)),
        p.location.z};
}

// The boxes a viewer's interpolation passes between two samples a move apart.
void push_between(std::vector<Aabb>& out, const Aabb& a, const types::Location& from, const Aabb& b,
                  const types::Location& to) {
    // The limits are squares: moves up to 0.2 blocks need no filling, and those over 8 blocks are
    // not treated as a path.
    const double d2 = dist_sq(from, to);
    if (d2 <= 0.04 || d2 > 64.0) return;
    // One step per 0.2 blocks, between 2 and 8 steps. A move of 1 block gives 5 steps and 4 boxes
    // between; a move of 3 blocks is capped at 8 steps and 7 boxes. The end boxes are left to the
    // caller.
    const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(d2) / 0.2)), 2, 8);
    for (int k = 1; k < n; ++k) {
        const double f = static_cast<double>(k) / n;
        out.push_back({a.min_x + (b.min_x - a.min_x) * f, a.min_y + (b.min_y - a.min_y) * f,
                       a.min_z + (b.min_z - a.min_z) * f, a.max_x + (b.max_x - a.max_x) * f,
                       a.max_y + (b.max_y - a.max_y) * f, a.max_z + (b.max_z - a.max_z) * f});
    }
}

void kill_aura(std::vector<CombatFinding>& out, double vl, bool cancel, std::string en,
               std::string zh) {
    out.push_back(finding(CheckType::KillAura, vl, cancel, std::move(en), std::move(zh)));
}

// One attack as the kill-aura checks read it.
struct AuraAttack {
    // Boxes and current borrow the caller's storage, so this must not outlive the call that built
    // it.
    std::uint32_t entity_id;
    std::span<const Aabb> boxes;  // the target's recent boxes
    const Aabb& current;          // the target's box now
    std::uint64_t now_ms;
    std::uint64_t move;  // the attacker's client tick
    // False on the first attack, when since_attack is measured from a stamp of 0 and says nothing.
    bool had_attack;
    std::uint64_t since_attack;
};

// The world without the blocks placed a moment ago, which the attacker may
// not have seen yet.
struct WithoutRecentPlaces final : BlockLookup {
    // Borrowed, so the wrapped lookup must outlive this view.
    const BlockLookup& inner;
    std::optional<RecentPlaceTest> test;
    WithoutRecentPlaces(const BlockLookup& i, std::optional<RecentPlaceTest> t)
        : inner(i), test(t) {}
    std::uint16_t get_block(std::string_view w, const types::BlockPos& pos) const override {
        // Hiding the block as air works in the player's favour: a block placed just now cannot
        // make an attack look as if it went through a wall.
        if (test && (*test)(pos)) return 0;
        return inner.get_block(w, pos);
    }
    bool is_chunk_loaded(std::string_view w, const types::BlockPos& pos) const override {
        return inner.is_chunk_loaded(w, pos);
    }
    bool is_solid(std::uint16_t state) const override { return inner.is_solid(state); }
    void sample_box(std::string_view w, std::int32_t x0, std::int32_t y0, std::int32_t z0,
                    std::size_t sx, std::size_t sy, std::size_t sz, std::uint16_t* out_states,
                    std::size_t out_len) const override {
        // A buffer too small for the box is left untouched. The cells go through get_block, not
        // the inner sample_box, so that recent places are hidden here too. They run x fastest,
        // then z, then y.
        if (out_len < sx * sy * sz) return;
        std::size_t i = 0;
        for (std::size_t y = 0; y < sy; ++y)
            for (std::size_t z = 0; z < sz; ++z)
                for (std::size_t x = 0; x < sx; ++x, ++i)
                    out_states[i] = get_block(
                        w, {x0 + static_cast<std::int32_t>(x), y0 + static_cast<std::int32_t>(y),
                            z0 + static_cast<std::int32_t>(z)});
    }
};

// Compares the target with those already hit in the same client tick. Hitting far-apart A, B and C
// in one tick adds 1 at B and 1 at C, where the finding is raised. The buffer then drops to 1, so
// the next such hit raises another.
void check_multi_target(PlayerCheckData& p, const AuraAttack& atk,
                        std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = atk.move;
    const std::uint64_t now_ms = atk.now_ms;
    const std::uint32_t entity_id = atk.entity_id;
    const Aabb& current = atk.current;
    const bool had_attack = atk.had_attack;
    const std::uint64_t since_attack = atk.since_attack;
    // Targets of one client tick; the moves of a client that has not heard
    // of its teleport count no ticks.
    if (!had_attack || since_attack > 44 || move != c.last_attack_move) c.tick_targets.clear();
    bool multi_grew = false;
    // An empty list means this is the first target of the tick, with nothing to compare.
    if (p.timer_grace_ticks <= 0 && !c.tick_targets.empty() && !p.teleport_unheard(now_ms)) {
        const Vec3 cc = box_center(current);
        const bool found =
            std::any_of(c.tick_targets.begin(), c.tick_targets.end(), [&](const AttackTarget& t) {
                if (t.entity_id == entity_id) return false;
                // Targets crowded together are let through: the boxes must stay apart after
                // growing, and the centres must be more than 1.2 blocks apart (1.44 squared).
                const Aabb g = grow(t.box, 0.35, 0.2);
                const bool overlap = g.min_x < current.max_x && g.max_x > current.min_x &&
                                     g.min_y < current.max_y && g.max_y > current.min_y &&
                                     g.min_z < current.max_z && g.max_z > current.min_z;
                return !overlap && dist_sq(box_center(t.box), cc) > 1.44;
            });
        // Before the player has moved, an equal tick number is not enough, and the attacks must
        // also lie less than 40 ms apart.
        if (found && (since_attack < 40 || p.has_moved)) {
            multi_grew = true;
            c.multi_target_buffer += 1.0;
            if (c.multi_target_buffer >= 2.0) {
                c.multi_target_buffer = 1.0;
                const std::size_t n = c.tick_targets.size() + 1;
                kill_aura(
                    out, 2.5, false,
                    fmt::format("Multi-target attack in single client tick ({} entities, tick={})",
                                n, move),
                    fmt::format("单Tick攻击多个目标 ({} 个实体，tick={})", n, move));
            }
        }
    }
    // Decays only on an attack that is clearly separate from the last, so the single hits of a
    // burst do not wear the buffer down.
    if (!multi_grew && c.multi_target_buffer > 0.0 &&
        (!had_attack || since_attack >= 250 || move > c.last_attack_move + 2))
        lower(c.multi_target_buffer, 0.25);
    // Stored after the comparison, once per entity and up to 16, so a flood of attacks in one tick
    // cannot grow the list without end.
    if (c.tick_targets.size() < 16 &&
        std::none_of(c.tick_targets.begin(), c.tick_targets.end(),
                     [&](const AttackTarget& t) { return t.entity_id == entity_id; }))
        c.tick_targets.push_back(AttackTarget{entity_id, move, now_ms, current});
    // The third field of the watch holds the latest attack tick, while the first keeps the tick
    // that armed it.
    if (c.off_angle_attack) std::get<2>(*c.off_angle_attack) = std::max<std::uint64_t>(move, 1);
}

// Game modes 1 and 3 are exempt, and the first 120 ms of use are let through. The second matching
// attack raises a finding, and with the buffer back at 1 so does the next one. An attack outside
// these conditions takes off 0.5.
void check_autoblock(PlayerCheckData& p, const AuraAttack& atk, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t now_ms = atk.now_ms;
    // Attacking while using an item.
    if (p.game_mode != 1 && p.game_mode != 3 && p.using_item && p.item_use_started_ms != 0 &&
        since(now_ms, p.item_use_started_ms) >= 120) {
        c.autoblock_buffer = std::min(c.autoblock_buffer + 1.0, 8.0);
        if (c.autoblock_buffer >= 2.0) {
            c.autoblock_buffer = 1.0;
            const std::uint64_t used = since(now_ms, p.item_use_started_ms);
            kill_aura(out, 2.5, true,
                      fmt::format("AutoBlock: attacked entity while using item ({}ms)", used),
                      fmt::format("使用物品/格挡同时攻击 (AutoBlock, 持续={}ms)", used));
        }
    } else {
        lower(c.autoblock_buffer, 0.5);
    }
}

void check_inv_attack(PlayerCheckData& p, const AuraAttack& atk, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t now_ms = atk.now_ms;
    // Attacking with a container open.
    if (p.window_open) {
        // An attack may have been sent before the client saw the window, so the round trip, capped
        // at 600 ms, plus 200 ms must pass first. With 150 ms that is more than 350 ms. Inside
        // this grace the buffer neither rises nor falls.
        if (since(now_ms, p.window_open_ms) >
            std::min<std::uint32_t>(effective_rtt(p), 600) + 200) {
            c.inv_attack_buffer = std::min(c.inv_attack_buffer + 1.0, 8.0);
            if (c.inv_attack_buffer >= 2.0) {
                c.inv_attack_buffer = 1.0;
                kill_aura(out, 2.5, true,
                          "InvAttack: attacked entity while container window is open",
                          "打开容器界面时攻击目标 (InvAttack)");
            }
        }
    } else {
        lower(c.inv_attack_buffer, 0.5);
    }
}

// Each attack uses up the swing flag, so one swing cannot cover two attacks. A player who has
// swung before is held to a lower threshold than one from whom no swing has been seen.
void check_no_swing(PlayerCheckData& p, std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    // Attacks without arm swings.
    if (c.last_swing_ms != 0) {
        if (c.swung) {
            lower(c.swing_buffer, 0.5);
        } else {
            // The third missing swing raises a finding. From 1.5 it takes two more, so later ones
            // come on every second attack if none is swung.
            c.swing_buffer += 1.0;
            if (c.swing_buffer >= 3.0) {
                c.swing_buffer = 1.5;
                kill_aura(out, 2.0, false, "NoSwing: repeated attacks without arm swing animation",
                          "无挥手攻击 (NoSwing)");
            }
        }
        c.swung = false;
    } else if (p.transactions.rtt_known) {
        // No swing on record yet, so more proof is asked for: the sixth attack reaches 5.8.
        // Nothing is counted until a round trip is known.
        c.swing_buffer += 1.0;
        if (c.swing_buffer >= 5.8) {
            c.swing_buffer = 4.0;
            kill_aura(out, 2.0, false,
                      "NoSwing: repeated attacks without ever sending arm swing animation",
                      "无挥手攻击 (NoSwing 未发送过挥手动作)");
        }
    }
}

// Asks whether some pairing of eye, look and target box puts the target within 65 degrees. A
// single match clears the attack, and only when all of them fail is it counted as a miss.
void check_attack_fov(PlayerCheckData& p, const AuraAttack& atk, const AttackEyes& eyes, double d,
                      std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = atk.move;
    const std::uint64_t now_ms = atk.now_ms;
    const Aabb& current = atk.current;
    const std::span<const Aabb> boxes = atk.boxes;
    // Field of view.
    if (d <= 0.65) {
        lower(c.fov_buffer, 0.5);
    } else {
        const LookList looks = candidate_look_vectors(p, now_ms);
        const double cos65 = std::cos(65.0 * std::numbers::pi / 180.0);
        // Holds the cosine of the smallest angle found. It feeds the reported angle, and is used
        // only when no pairing was in view.
        double best = -1.0;
        bool in_view = false;
        auto test = [&](const Aabb& raw) {
            const Aabb b = grow(raw, 0.25, 0.2);
            const auto samples = box_sample_points(b);
            for (const Vec3& e : eyes) {
                if (e.x >= b.min_x && e.x <= b.max_x && e.y >= b.min_y && e.y <= b.max_y &&
                    e.z >= b.min_z && e.z <= b.max_z)
                    return true;
                for (const Vec3& dir : looks) {
                    if (b.ray_intersects(e, dir, 8.0)) return true;
                    auto cosine = [&](const Vec3& pt) {
                        const Vec3 v = minus(pt, e);
                        const double len = length(v);
                        // A point on the eye itself has no direction, so it counts as looked at
                        // and the division by zero is avoided.
                        const double cs = len < 1e-6 ? 1.0 : dot(dir, v) / len;
                        if (cs > best) best = cs;
                        return cs >= cos65;
                    };
                    // The closest point is tried before the sample points, as it is often enough
                    // to settle the case.
                    const Vec3 near = b.closest_point(e.x, e.y, e.z);
                    if (cosine(near)) return true;
                    for (const Vec3& s : samples)
                        if (cosine(s)) return true;
                }
            }
            return false;
        };
        in_view = test(current);
        // The past boxes are walked from the end of the list, and the walk stops at the first one
        // in view.
        for (std::size_t i = boxes.size(); !in_view && i-- > 0;) in_view = test(boxes[i]);
        const double a = std::acos(std::clamp(best, -1.0, 1.0)) * 180.0 / std::numbers::pi;
        if (in_view || !(a > 65.0)) {
            lower(c.fov_buffer, 0.5);
        } else {
            auto fov = [&](double vl, bool cancel) {
                kill_aura(out, vl, cancel, fmt::format("Excessive attack FOV={:.1f}° > 65°", a),
                          fmt::format("视角偏差过大 FOV={:.1f}° > 65°", a));
            };
            if (p.has_moved) {
                // Read before the pending record is updated below, because that update sets
                // outside_fov and would make this miss look already counted. A second miss on the
                // same move within 45 ms adds nothing.
                const auto& pending = c.pending_attack_look;
                const bool counted = c.miss_counted_move == move && pending &&
                                     pending->outside_fov && since(now_ms, pending->at_ms) < 45;
                if (!counted) {
                    c.fov_buffer += 1.0;
                    c.miss_counted_move = move;
                }
                // Keeps the miss so that resolve_pending_attack_look can take the point back if
                // the next look turns out to be on the target.
                record_pending_attack_fov(p, boxes, current, now_ms, false, true);
                // Two misses in a row reach 2.0 and raise a finding. A miss, a clean attack and a
                // miss give 1.0, 0.5 and 1.5, which does not.
                if (!counted && c.fov_buffer >= 1.8) {
                    c.fov_buffer = 1.0;
                    // The attack is cancelled only when the target is at least 1.5 blocks off and
                    // more than 110 degrees away.
                    const bool severe = d >= 1.5 && a > 110.0;
                    fov(severe ? 3.0 : 2.0, severe);
                }
            } else if (d >= 1.8) {
                // Before the player has moved no pending record is made, so a miss from 1.8 blocks
                // or more is raised at once, and a closer one goes through the buffer.
                fov(2.0, false);
            } else {
                c.fov_buffer += 1.0;
                if (c.fov_buffer >= 1.8) {
                    c.fov_buffer = 1.0;
                    fov(2.0, false);
                }
            }
        }
    }
}

// Compares this target with the previous one. It counts changes made within one or two client
// ticks between targets that lie far apart as seen from the eye.
void check_switch_aura(PlayerCheckData& p, const AuraAttack& atk, const Vec3& eye,
                       std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = atk.move;
    const std::uint64_t now_ms = atk.now_ms;
    const std::uint32_t entity_id = atk.entity_id;
    const Aabb& current = atk.current;
    // Fast switches between far-apart targets.
    if (c.previous_target) {
        const AttackTarget& prev = *c.previous_target;
        if (prev.entity_id == entity_id) {
            lower(c.switch_aura_buffer, 0.35);
        } else {
            // Gives 0 for the same tick, which fails the test below; several targets within one
            // tick are the business of check_multi_target.
            const std::uint64_t moves = move > prev.client_tick ? move - prev.client_tick : 0;
            const std::uint64_t elapsed = since(now_ms, prev.at_ms);
            if ((moves == 1 || moves == 2) && elapsed < 111) {
                const Vec3 pc = box_center(prev.box), cc = box_center(current);
                const Vec3 a = minus(pc, eye), b = minus(cc, eye);
                // Stays 0 when a target's centre lies on the eye, where no angle exists, so that
                // switch cannot count.
                double angle = 0.0;
                if (length(a) > 1e-4 && length(b) > 1e-4)
                    angle = std::acos(std::clamp(dot(a, b) / (length(a) * length(b)), -1.0, 1.0)) *
                            180.0 / std::numbers::pi;
                // The centres must be more than 1.5 blocks apart (2.25 squared) as well as 75
                // degrees apart, so a crowd right in front of the player does not count.
                if (dist_sq(pc, cc) > 2.25 && angle >= 75.0) {
                    c.switch_aura_buffer = std::min(c.switch_aura_buffer + 1.0, 8.0);
                    // The fourth quick switch reaches 4.0 and raises a finding. From 2.0, two more
                    // are needed for the next.
                    if (c.switch_aura_buffer >= 3.5) {
                        c.switch_aura_buffer = 2.0;
                        kill_aura(out, 2.5, false,
                                  fmt::format(
                                      "SwitchAura: rapid multi-target switch ({:.1f}° in {} ticks)",
                                      angle, moves),
                                  fmt::format("高速切换目标攻击 (SwitchAura, {}tick切换{:.1f}°)",
                                              moves, angle));
                    }
                } else {
                    lower(c.switch_aura_buffer, 0.35);
                }
            } else if (elapsed >= 251) {
                // A switch after 251 ms or more is unhurried and lowers the buffer; one between
                // the two limits leaves it as it is.
                lower(c.switch_aura_buffer, 0.5);
            }
        }
    }
    // Must come last: prev above refers to this same field, and writing it earlier would compare
    // the target with itself.
    c.previous_target = AttackTarget{entity_id, move, now_ms, current};
}

// Compares the look before the attack with the look now. A big turn that ends on the target raises
// the buffer, and smaller turns only arm the watches kept in the combat state.
void check_head_snap(PlayerCheckData& p, const AuraAttack& atk, const Vec3& eye,
                     std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const std::uint64_t move = atk.move;
    const std::uint64_t now_ms = atk.now_ms;
    const std::uint32_t entity_id = atk.entity_id;
    const Aabb& current = atk.current;
    const bool had_attack = atk.had_attack;
    const std::uint64_t since_attack = atk.since_attack;
    // Instant head snap onto the target, and the silent-aim watches it arms.
    {
        std::optional<std::pair<float, float>> before;
        // The earlier look comes from the first source that is fresh enough: the recorded snap,
        // the last look change, then the look at the previous attack. If none is, no turn can be
        // measured.
        if (c.snap_tick != 0 && (move <= c.snap_tick || move - c.snap_tick <= 1) &&
            since(now_ms, c.snap_ms) < 151) {
            before = std::pair{c.snap_from_yaw, c.snap_from_pitch};
            // Clears the snap, so one recorded turn serves one attack.
            c.snap_tick = 0;
        } else if (p.last_look_change && p.last_look_change->second <= now_ms &&
                   now_ms - p.last_look_change->second <= 150) {
            before = p.last_look_change->first;
        } else if (had_attack && since_attack <= 150 && c.attack_look_sample) {
            before = c.attack_look_sample;
        }
        const Vec3 cc = box_center(current);
        const Vec3 v = minus(cc, eye);
        // Within one block of the target's centre a small step changes the aim a lot, so no snap
        // is judged.
        if (length(v) <= 1.0) {
            lower(c.head_snap_buffer, 0.15);
        } else {
            const Vec3 look = location_look(p.location);
            // A second aim point at head height, 1.55 above the feet but no higher than the box.
            // The smaller of the two errors is used, so aiming at the head is as exact as aiming
            // at the middle.
            const Vec3 head{cc.x, std::min(current.min_y + 1.55, current.max_y), cc.z};
            const double e = std::min(angle_to(look, v), angle_to(look, minus(head, eye)));
            const bool ray_hit = grow(current, 0.25, 0.25).ray_hit_face(eye, look, 8.0).has_value();
            // The stored tick starts at 1, so an attack on tick 0 is written as 1.
            const std::uint64_t m = std::max<std::uint64_t>(move, 1);
            // Looking almost straight up or down, the yaw says little about the direction, so such
            // looks arm nothing.
            const bool level = std::abs(p.location.pitch) < 85.0F;
            bool snapped = false;
            if (before) {
                const double s = angle_between(look_vector(before->first, before->second), look);
                if (level && std::abs(before->second) < 85.0F && s >= 25.0 &&
                    (e < 5.0 || ray_hit)) {
                    c.pending_look_check_tick = m;
                    c.attack_look_yaw = before->first;
                    c.attack_look_pitch = before->second;
                    c.attack_look_angle = static_cast<float>(s);
                    // A watch already running is kept, so its first tick and starting look stay
                    // those of the first turn.
                    if (s >= 35.0 && !c.off_angle_attack) c.off_angle_attack = {m, *before, m};
                }
                // Stricter than the watches: a turn of more than 65 degrees ending within 2.5
                // degrees of the target. Three in a row raise a finding, and an attack without one
                // takes off 0.15.
                if (e < 2.5 && s > 65.0) {
                    snapped = true;
                    c.head_snap_buffer += 1.0;
                    if (c.head_snap_buffer >= 3.0) {
                        c.head_snap_buffer = 1.5;
                        kill_aura(out, 2.5, false,
                                  fmt::format("Instant head snap angle={:.1f}° err={:.2f}°", s, e),
                                  fmt::format("瞬时转头锁敌 转角={:.1f}° 误差={:.2f}°", s, e));
                    }
                }
            }
            // A look a few moves back that turned far away from the target.
            if (level && (ray_hit || e < 10.0) && c.rotation_history_len != 0) {
                const Aabb wide = grow(current, 0.35, 0.35);
                double best = -1.0;
                const CombatWorldState::RotationSample* chosen = nullptr;
                // The second bound keeps the index within eight samples even if the stored length
                // were larger.
                for (std::size_t i = 0; i < c.rotation_history_len && i < 8; ++i) {
                    const auto& r = c.rotation_history[i];
                    // Takes looks from one to six moves back. The negated comparison also drops a
                    // pitch that is not a number.
                    if (!(std::abs(r.pitch) < 85.0F) || r.client_tick >= move ||
                        move - r.client_tick > 6)
                        continue;
                    const Vec3 dir = look_vector(r.yaw, r.pitch);
                    const double a = angle_between(dir, look);
                    // Skips looks less than 45 degrees away and looks that already pointed at the
                    // widened box, since neither shows a turn onto the target. Of the rest, the
                    // widest turn is kept.
                    if (!(a >= 45.0) || wide.ray_hit_face(eye, dir, 8.0)) continue;
                    if (a > best) {
                        best = a;
                        chosen = &r;
                    }
                }
                if (chosen)
                    c.wide_angle_attack = CombatWorldState::WideAngleAttack{
                        m,
                        {chosen->yaw, chosen->pitch, p.location.yaw, p.location.pitch},
                        static_cast<float>(best),
                        entity_id};
            }
            if (!snapped) lower(c.head_snap_buffer, 0.15);
        }
    }
}

// Searches for one clear segment from an eye to a point on the target's boxes. Three passes add
// more points each time and stop at the first clear one, so an attack counts as blocked only after
// every tried point has failed.
void check_wall_attack(PlayerCheckData& p, const AuraAttack& atk, const AttackEyes& eyes,
                       const BlockLookup& lookup, std::string_view world,
                       std::optional<RecentPlaceTest> recently_placed,
                       std::vector<CombatFinding>& out) {
    CombatWorldState& c = p.combat;
    const Aabb& current = atk.current;
    const std::span<const Aabb> boxes = atk.boxes;
    // Through a wall.
    const WithoutRecentPlaces view(lookup, recently_placed);
    FixedList<Aabb, 8> chosen;
    auto choose = [&](const Aabb& b) {
        const Vec3 cb = box_center(b);
        // Boxes with centres within 0.25 blocks of one already chosen (0.0625 squared) add almost
        // nothing, so the eight places go to positions that differ.
        for (const Aabb& o : chosen)
            if (dist_sq(box_center(o), cb) <= 0.0625) return;
        chosen.push(b);
    };
    // The current box goes in first and the past ones follow from the end of the list, so when the
    // places run out the front of the list is dropped.
    choose(current);
    for (std::size_t i = boxes.size(); i-- > 0 && !chosen.full();) choose(boxes[i]);
    const auto proto = static_cast<std::int32_t>(p.protocol_version);
    // One eye with a free segment is enough. Recent places are already hidden by the view.
    auto clear = [&](const Vec3& pt) {
        for (const Vec3& e : eyes)
            if (!segment_blocked_by_3d_boxes(e, pt, std::nullopt, view, world, proto)) return true;
        return false;
    };
    bool visible = false;
    for (const Aabb& b : chosen) {
        if (visible) break;
        const Vec3 cb = box_center(b);
        const double h = std::max(b.max_y - b.min_y, 0.0);
        // The middle, near the top, near the feet, then both x sides at half height. For a box 1.8
        // high the first three lie at 0.9, 1.584 and 0.27.
        const Vec3 pts[] = {{cb.x, b.min_y + 0.5 * h, cb.z},
                            {cb.x, b.min_y + 0.88 * h, cb.z},
                            {cb.x, b.min_y + 0.15 * h, cb.z},
                            {b.min_x, b.min_y + 0.5 * h, cb.z},
                            {b.max_x, b.min_y + 0.5 * h, cb.z}};
        for (const Vec3& pt : pts)
            if (clear(pt)) {
                visible = true;
                break;
            }
    }
    for (const Aabb& b : chosen) {
        // Only boxes taller than one block are tried again at chest and head height, where a
        // target may show above a one-block wall.
        if (visible || b.max_y - b.min_y <= 1.0) continue;
        const Vec3 cb = box_center(b);
        for (const double off : {1.2, 1.35}) {
            const double y = b.min_y + off;
            if (!(y < b.max_y)) continue;
            const Vec3 pts[] = {{cb.x, y, cb.z},
                                {b.min_x, y, cb.z},
                                {b.max_x, y, cb.z},
                                {cb.x, y, b.min_z},
                                {cb.x, y, b.max_z}};
            for (const Vec3& pt : pts)
                if (clear(pt)) {
                    visible = true;
                    break;
                }
            if (visible) break;
        }
    }
    for (const Aabb& b : chosen) {
        if (visible) break;
        // The last pass takes the full sample points, first of the box itself and then of a
        // slightly larger one, which allows for small position errors at a wall's edge.
        for (const Aabb& box : {b, grow(b, 0.08, 0.05)}) {
            for (const Vec3& pt : box_sample_points(box))
                if (clear(pt)) {
                    visible = true;
                    break;
                }
            if (visible) break;
        }
    }
    if (visible) {
        lower(c.wall_attack_buffer, 0.25);
    } else {
        c.wall_attack_buffer += 1.0;
        // The second blocked attack raises a finding. From 1.15, one clear attack leaves 0.9 and
        // the next blocked one still reaches 1.9; after two clear ones it reaches 1.65 and does
        // not.
        if (c.wall_attack_buffer >= 1.8) {
            c.wall_attack_buffer = 1.15;
            kill_aura(out, 2.0, true, "Attacked target through solid obstacle/wall",
                      "隔实体墙体攻击目标");
        }
    }
}

}  // namespace

// Lists the boxes the target may have had on the player's screen: its samples in the window, the
// last one before the window, and steps between neighbours. The anchor choice relies on the
// history running from oldest to newest.
std::vector<Aabb> collect_lag_comp_aabbs(const PlayerCheckData& target, std::string_view world,
                                         std::uint64_t now_ms, std::uint64_t window_ms,
                                         std::uint64_t lag_compensation_ms, const Aabb& current) {
    // At least 200 ms are covered unless the window itself is shorter. With a lag of 100 and a
    // window of 1000, the cutoff is 200 ms back and the anchor may be up to 600 ms old.
    const std::uint64_t reach_back =
        std::min(window_ms, std::max<std::uint64_t>(lag_compensation_ms, 200));
    const std::uint64_t cutoff = since(now_ms, reach_back);
    const std::uint64_t lower_t = since(
        now_ms, std::min(reach_back + 450, std::max<std::uint64_t>(lag_compensation_ms, 600)));
    const AabbSample* anchor = nullptr;
    std::vector<const AabbSample*> picked;
    for (const AabbSample& s : target.aabb_history) {
        if (!s.world || *s.world != world) continue;
        // Overwritten by each later match, so the last sample before the cutoff remains: where the
        // target stood as the window opened.
        if (s.time_ms >= lower_t && s.time_ms < cutoff) anchor = &s;
        if (s.time_ms >= cutoff) picked.push_back(&s);
    }
    if (anchor) picked.insert(picked.begin(), anchor);
    std::vector<Aabb> out;
    // With no sample in this world and span, the current box is all there is, so the result is not
    // empty.
    if (picked.empty()) {
        out.push_back(current);
        return out;
    }
    out.reserve(picked.size() * 2);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        const AabbSample& s = *picked[i];
        if (i > 0)
            push_between(out, picked[i - 1]->aabb(), picked[i - 1]->location, s.aabb(), s.location);
        out.push_back(s.aabb());
    }
    return out;
}

// The same idea for a view that stopped at view_ms. It also takes in moves after that moment and
// accepts an anchor of any age. Unlike collect_lag_comp_aabbs, it returns an empty list when there
// are no samples.
std::vector<Aabb> collect_stalled_view_aabbs(const PlayerCheckData& target, std::string_view world,
                                             std::uint64_t view_ms, std::uint64_t window_ms,
                                             std::uint64_t lag_compensation_ms) {
    const std::uint64_t reach_back =
        std::min(window_ms, std::max<std::uint64_t>(lag_compensation_ms, 200));
    const std::uint64_t cutoff = since(view_ms, reach_back);
    struct Point {
        Aabb box;
        types::Location at;
    };
    // Where the server held the target as the window opened, whatever its
    // age, what it read in the window, and the next: a target that stood
    // still keeps one sample, timed by its latest move. The tracker wrote
    // the target's place once a pass, so of moves read within a tick of that
    // next one, a burst its own stall held back, the viewer saw the last;
    // so too of those read before the first pass after it, where a starved
    // tick ran it later.
    std::optional<Point> anchor, next, next_sent;
    std::uint64_t next_ms = 0;
    bool passed = false;
    std::vector<Point> picked;
    // Must be fed from oldest to newest, since anchor keeps the last sample before the cutoff and
    // next keeps the first one after the view.
    auto take = [&](const Aabb& box, const types::Location& at, std::uint64_t t) {
        if (t > view_ms) {
            if (!next) {
                next = Point{box, at};
                next_ms = t;
            } else if (!passed) {
                const std::optional<bool> written =
                    target.position_writes ? target.position_writes->between(next_ms, t)
                                           : std::nullopt;
                // With the view at 1000 and next at 1010, a sample at 1040 becomes next_sent. One
                // at 1070 still replaces it if the write record says no pass ran in between; if a
                // pass ran or nothing is known, it ends the search.
                if (t < next_ms + 50 || (written && !*written))
                    next_sent = Point{box, at};
                else
                    passed = true;
            }
        } else if (t < cutoff) {
            anchor = Point{box, at};
        } else {
            picked.push_back(Point{box, at});
        }
    };
    // The tail goes in ahead of the full history to keep the time order. Its samples hold a
    // position only, so the box is rebuilt from that.
    if (target.box_tail_world && *target.box_tail_world == world) {
        for (const BoxTailSample& s : target.box_tail) {
            const types::Location at{s.x, s.y, s.z, 0.0F, 0.0F, false};
            take(player_box(at), at, s.time_ms);
        }
    }
    for (const AabbSample& s : target.aabb_history)
        if (s.world && *s.world == world) take(s.aabb(), s.location, s.time_ms);
    // Anchor, window, next, next_sent is the order in time, which the joining loop below needs, as
    // it fills the gap between neighbours.
    if (anchor) picked.insert(picked.begin(), *anchor);
    if (next) picked.push_back(*next);
    if (next_sent) picked.push_back(*next_sent);
    std::vector<Aabb> out;
    out.reserve(picked.size() * 2);
    for (std::size_t i = 0; i < picked.size(); ++i) {
        if (i > 0)
            push_between(out, picked[i - 1].box, picked[i - 1].at, picked[i].box, picked[i].at);
        out.push_back(picked[i].box);
    }
    return out;
}

// Tells whether a collision box reaches into a 0.6 wide slice of the body between low and high
// above the feet. The protocol matters because block shapes changed between client versions.
bool has_solid_in_band(std::string_view world, const types::Location& at, double low, double high,
                       std::int32_t protocol, const BlockLookup& lookup) {
    const Aabb band{at.x - 0.3, at.y + low, at.z - 0.3, at.x + 0.3, at.y + high, at.z + 0.3};
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t x = floor_cell(band.min_x); x <= floor_cell(band.max_x); ++x) {
        for (std::int32_t y = floor_cell(band.min_y); y <= floor_cell(band.max_y); ++y) {
            for (std::int32_t z = floor_cell(band.min_z); z <= floor_cell(band.max_z); ++z) {
                const types::BlockPos pos{x, y, z};
                const std::uint16_t state = lookup.get_block(world, pos);
                // States 0 to 15 are id 0, air, in each of its metas.
                if (state > 15) {
                    CollisionBoxList boxes;
                    auto read = [&](const types::BlockPos& n) {
                        return lookup.get_block(world, n);
                    };
                    push_block_collision_boxes(pos, state, protocol, read, boxes);
                    // The comparisons are strict, so a box that merely touches the slice, such as
                    // a ceiling exactly at its top, does not count.
                    for (const Aabb& b : boxes.view())
                        if (b.min_x < band.max_x && b.max_x > band.min_x && b.min_y < band.max_y &&
                            b.max_y > band.min_y && b.min_z < band.max_z && b.max_z > band.min_z)
                            return true;
                }
                if (z == kMax) break;
            }
            if (y == kMax) break;
        }
        if (x == kMax) break;
    }
    return false;
}

// Adds the eye heights a client of this version could have at the place. More eyes make the checks
// more lenient, so doubtful poses are added rather than chosen between.
void push_protocol_eyes_for_loc(AttackEyes& eyes, const types::Location& at, bool sneaking,
                                bool sneak_changed_recently, std::int32_t protocol,
                                std::string_view world, const BlockLookup& lookup) {
    // A position that is not finite adds no eye, which makes check_reach_and_hitbox return without
    // a verdict.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return;
    auto add = [&](double h) { eyes.add({at.x, at.y + h, at.z}); };
    if (protocol < v1_14) {
        add(sneaking ? kSneakingEyesOld : kStandingEyes);
        // Just after a change it is unclear which pose the client attacked from, so both heights
        // are allowed.
        if (sneak_changed_recently) {
            add(kSneakingEyesOld);
            add(kStandingEyes);
        }
        if (protocol >= v1_13 && feet_in_liquid(at, world, lookup)) add(kSwimmingEyes);
        return;
    }
    if (sneaking) {
        add(kSneakingEyes);
        if (sneak_changed_recently) {
            add(kStandingEyes);
            add(kSneakingEyes);
        }
    } else {
        add(kStandingEyes);
        if (sneak_changed_recently) {
            add(kStandingEyes);
            add(kSneakingEyes);
        } else if (has_solid_in_band(world, at, 1.5, 1.8, protocol, lookup)) {
            add(kSneakingEyes);
        }
    }
    // Liquid at the feet or a block between 0.6 and 1.5 above them means the player may be
    // swimming or crawling, with the eye much lower.
    if (feet_in_liquid(at, world, lookup) ||
        has_solid_in_band(world, at, 0.6, 1.5, protocol, lookup))
        add(kSwimmingEyes);
}

// Gives one to three looks, the current one first. Earlier looks count only within 35 degrees of
// it, so a large turn just before the attack does not lend its old direction to the aim tests.
LookList candidate_look_vectors(const PlayerCheckData& p, std::uint64_t now_ms) {
    LookList looks;
    const Vec3 first = location_look(p.location);
    looks.push(first);
    if (p.last_look_change) {
        const auto& [look, at] = *p.last_look_change;
        if (at <= now_ms && now_ms - at <= 150) {
            const Vec3 v = look_vector(look.first, look.second);
            if (angle_between(v, first) < 35.0 && differs(v, first)) looks.push(v);
        }
    }
    if (p.last_safe_location) {
        const auto& prev = *p.last_safe_location;
        if (std::abs(prev.yaw - p.location.yaw) > 1e-4F ||
            std::abs(prev.pitch - p.location.pitch) > 1e-4F) {
            const Vec3 v = location_look(prev);
            if (angle_between(v, first) < 35.0 && differs(v, first) &&
                (looks.size() < 2 || differs(v, looks[1])))
                looks.push(v);
        }
    }
    return looks;
}

// Stores a missed attack until the next look arrives. The reach check and the view check write to
// the same record, each setting its own flag.
void record_pending_attack_fov(PlayerCheckData& p, std::span<const Aabb> boxes,
                               const std::optional<Aabb>& current, std::uint64_t now_ms,
                               bool hitbox_missed, bool outside_fov) {
    auto& pending = p.combat.pending_attack_look;
    // Misses within 44 ms belong to one attack: the flags add up, while the time and look of the
    // first stay. The boxes are replaced by the latest set.
    if (pending && pending->at_ms <= now_ms && now_ms - pending->at_ms <= 44) {
        pending->hitbox_missed = pending->hitbox_missed || hitbox_missed;
        pending->outside_fov = pending->outside_fov || outside_fov;
    } else {
        pending = PendingAttackLook{};
        pending->at_ms = now_ms;
        pending->yaw = p.location.yaw;
        pending->pitch = p.location.pitch;
        pending->hitbox_missed = hitbox_missed;
        pending->outside_fov = outside_fov;
    }
    pending->boxes.assign(boxes.begin(), boxes.end());
    // The current box is added only if the list does not hold it yet, so it is not tested twice
    // later.
    if (current &&
        std::find(pending->boxes.begin(), pending->boxes.end(), *current) == pending->boxes.end())
        pending->boxes.push_back(*current);
}

// Runs two tests: the distance from the nearest possible eye to the nearest box, then whether a
// look ray meets a box. The distance output is left unwritten when the call returns before
// measuring.
std::vector<CombatFinding> check_reach_and_hitbox(PlayerCheckData& p, std::span<const Aabb> boxes,
                                                  const std::optional<Aabb>& current,
                                                  const BlockLookup& lookup, std::string_view world,
                                                  std::uint64_t now_ms, double* distance) {
    std::vector<CombatFinding> out;
    // Made where the client still stood, before it heard of the teleport.
    if (p.teleport_unheard(now_ms)) return out;
    const AttackEyes eyes = attack_eyes(p, world, lookup, now_ms);
    if (eyes.empty()) return out;
    CombatWorldState& c = p.combat;
    const bool rtt = p.transactions.rtt_known;
    // The box margin is tight only when the round trip is measured and the client is 1.9 or later.
    // A last move without a position leaves the place less certain and adds 0.03.
    double g = rtt && p.protocol_version >= v1_9 ? 0.02 : 0.1;
    if (p.last_move_without_position) g += 0.03;

    double d = std::numeric_limits<double>::infinity();
    auto measure = [&](const Aabb& raw) {
        const Aabb b = grow(raw, g, g);
        for (const Vec3& e : eyes) {
            const double dist = b.distance_to_point(e.x, e.y, e.z);
            if (dist < d) d = dist;
        }
    };
    if (current) measure(*current);
    for (const Aabb& b : boxes) measure(b);
    if (distance) *distance = d;

    double limit = 3.18;
    if (p.game_mode == 1 || p.game_mode == 3)
        limit = 5.25;
    else if (rtt)
        limit = 3.05;
    else if (p.ping_known)
        limit = 3.18 + std::min(std::min<double>(p.ping_ms, 600) / 1000.0 * 0.25, 0.12);

    auto reach = [&](double vl, bool blatant) {
        out.push_back(
            finding(CheckType::Reach, vl, true,
                    fmt::format(fmt::runtime(blatant ? "Blatant attack reach={:.3f} > max={:.3f}"
                                                     : "Attack reach={:.3f} > max={:.3f}"),
                                d, limit),
                    fmt::format(fmt::runtime(blatant ? "极端超距攻击={:.3f} > 上限={:.3f}"
                                                     : "攻击距离={:.3f} > 上限={:.3f}"),
                                d, limit)));
    };
    // Taking the limit 3.05: above 3.55 a finding comes at once with 4.0, above 3.30 at once with
    // 2.0. Between 3.05 and 3.30 the buffer decides, so the second such attack raises one.
    if (d <= limit) {
        lower(c.reach_buffer, 0.5);
    } else if (d > limit + 0.5) {
        c.reach_buffer = 0.0;
        reach(4.0, true);
    } else if (d > limit + 0.25) {
        c.reach_buffer = 0.0;
        reach(2.0, false);
    } else if (d > limit) {
        c.reach_buffer += 1.0;
        if (c.reach_buffer >= 1.8) {
            c.reach_buffer = 1.15;
            reach(2.0, false);
        }
    }

    // So close to a box, the direction of the look proves little, so the ray test is skipped.
    if (d <= 0.85) {
        lower(c.hitbox_buffer, 0.5);
        return out;
    }
    const LookList looks = candidate_look_vectors(p, now_ms);
    // The ray reaches 2 blocks past the target, at least 8 and at most 64. A far target is thus
    // missed for its direction and not for a short ray.
    const double ray = std::min(std::max(d + 2.0, 8.0), 64.0);
    const double box_growth = p.protocol_version < v1_9 ? 0.18 : 0.12;
    auto hits = [&](const Aabb& raw) {
        const Aabb b = grow(raw, box_growth, box_growth);
        for (const Vec3& e : eyes)
            for (const Vec3& dir : looks)
                if (b.ray_hit_face(e, dir, ray)) return true;
        return false;
    };
    bool hit = current && hits(*current);
    for (std::size_t i = 0; !hit && i < boxes.size(); ++i) hit = hits(boxes[i]);
    if (hit) {
        lower(c.hitbox_buffer, 0.5);
        return out;
    }
    const auto& pending = c.pending_attack_look;
    // Taken before the record below is updated, as that sets hitbox_missed. A second miss on the
    // same move within 45 ms is not counted again.
    const bool counted = p.has_moved && c.miss_counted_move == p.client_tick_count && pending &&
                         pending->hitbox_missed && since(now_ms, pending->at_ms) < 45;
    if (!counted) {
        c.hitbox_buffer += 1.0;
        c.miss_counted_move = p.client_tick_count;
    }
    record_pending_attack_fov(p, boxes, current, now_ms, true, false);
    // Two misses raise a finding. From 1.15 the next miss does so again, unless a later look on
    // the target takes the point back first.
    if (!counted && c.hitbox_buffer >= 1.8) {
        c.hitbox_buffer = 1.15;
        out.push_back(
            finding(CheckType::Reach, 2.0, true,
                    fmt::format("Hitbox: eye ray missed target hitbox (dist={:.2f})", d),
                    fmt::format("碰撞箱扩大/静默瞄准 (Hitbox) 视线未命中目标 距离={:.2f}", d)));
    }
    return out;
}

// Runs the attack patterns in order and then stores this attack for the next one. The first four
// need no aim, so they run even when the player has not yet heard of a teleport; the rest depend
// on position and stop there.
std::vector<CombatFinding> check_killaura_attack(PlayerCheckData& p, std::uint32_t entity_id,
                                                 std::span<const Aabb> boxes, const Aabb& current,
                                                 const BlockLookup& lookup, std::string_view world,
                                                 std::optional<RecentPlaceTest> recently_placed,
                                                 std::uint64_t now_ms, std::uint64_t tick) {
    std::vector<CombatFinding> out;
    CombatWorldState& c = p.combat;
    const std::uint64_t move = p.client_tick_count;
    // Built before history runs, so the attack flag and age still describe the previous attack.
    const AuraAttack atk{entity_id,
                         boxes,
                         current,
                         now_ms,
                         move,
                         c.last_attack_ms != 0,
                         since(now_ms, c.last_attack_ms)};
    check_multi_target(p, atk, out);
    check_autoblock(p, atk, out);
    check_inv_attack(p, atk, out);
    check_no_swing(p, out);

    // Must run on both ways out and after the checks. Run earlier, it would overwrite the previous
    // look and tick, and the snap and same-tick tests would compare this attack with itself.
    auto history = [&] {
        p.last_look_change = std::pair{std::pair{p.location.yaw, p.location.pitch}, now_ms};
        c.attack_look_sample = std::pair{p.location.yaw, p.location.pitch};
        c.last_attack_server_tick = tick;
        c.last_attack_move = move;
        c.last_attack_ms = now_ms;
    };
    if (p.teleport_unheard(now_ms)) {
        history();
        return out;
    }

    const AttackEyes eyes = attack_eyes(p, world, lookup, now_ms);
    const Vec3 eye = primary_eye(p);
    // Measured from one eye to the box centres, not to their faces, so it is larger than the reach
    // distance for the same attack.
    double d = std::sqrt(dist_sq(eye, box_center(current)));
    for (const Aabb& b : boxes) d = std::min(d, std::sqrt(dist_sq(eye, box_center(b))));
    // A distance that is not finite becomes 0, which lets the view test pass and skips the wall
    // test.
    if (!std::isfinite(d)) d = 0.0;
    check_attack_fov(p, atk, eyes, d, out);
    check_switch_aura(p, atk, eye, out);
    check_head_snap(p, atk, eye, out);
    // Through a wall.
    if (d > 0.8) check_wall_attack(p, atk, eyes, lookup, world, recently_placed, out);
    history();
    return out;
}

// Judges a missed attack again with the look that came after it. A look on the target takes the
// points back; a look still off it counts toward a desync finding.
std::vector<CombatFinding> resolve_pending_attack_look(PlayerCheckData& p,
                                                       const types::Location& at,
                                                       std::string_view world,
                                                       const BlockLookup& lookup,
                                                       std::uint64_t now_ms) {
    std::vector<CombatFinding> out;
    // Emptied whatever follows, so a miss is judged once. One that is 161 ms old or more is
    // dropped without a verdict.
    auto taken = std::exchange(p.combat.pending_attack_look, std::nullopt);
    if (!taken || now_ms < taken->at_ms || now_ms - taken->at_ms >= 161) return out;
    const PendingAttackLook& a = *taken;
    const Vec3 look = location_look(at);
    AttackEyes eyes;
    // Both the standing and the crouching eye of the client version.
    push_protocol_eyes_for_loc(eyes, at, p.sneaking, true,
                               static_cast<std::int32_t>(p.protocol_version), world, lookup);
    // The same growth as in check_reach_and_hitbox, so both judge the hit against boxes of equal
    // size.
    const double g = p.protocol_version < v1_9 ? 0.18 : 0.12;
    const double cos65 = std::cos(65.0 * std::numbers::pi / 180.0);
    bool hit = false, in_view = false;
    for (const Aabb& raw : a.boxes) {
        if (hit && in_view) break;
        const Aabb hb = grow(raw, g, g);
        const Aabb vb = grow(raw, 0.25, 0.2);
        const auto samples = box_sample_points(vb);
        for (const Vec3& e : eyes) {
            // A ray hit also means the target is in view. The reverse does not hold, so once it is
            // in view the other eyes are still tried for a hit.
            if (!hit && hb.ray_hit_face(e, look, 8.0)) hit = in_view = true;
            if (in_view) continue;
            if (e.x >= vb.min_x && e.x <= vb.max_x && e.y >= vb.min_y && e.y <= vb.max_y &&
                e.z >= vb.min_z && e.z <= vb.max_z) {
                in_view = true;
                continue;
            }
            if (vb.ray_intersects(e, look, 8.0)) {
                in_view = true;
                continue;
            }
            auto sees = [&](const Vec3& pt) {
                const Vec3 v = minus(pt, e);
                const double len = length(v);
                return len < 1e-6 || dot(look, v) / len >= cos65;
            };
            if (sees(vb.closest_point(e.x, e.y, e.z))) {
                in_view = true;
                continue;
            }
            for (const Vec3& pt : samples)
                if (sees(pt)) {
                    in_view = true;
                    break;
                }
        }
    }
    // The turn from the look stored with the miss to this one. A wide turn that ends on the target
    // arms the same watches as check_head_snap.
    const double turn = angle_between(look_vector(a.yaw, a.pitch), look);
    CombatWorldState& c = p.combat;
    if (hit || in_view) {
        if (std::abs(a.pitch) < 85.0F && std::abs(at.pitch) < 85.0F && turn >= 25.0) {
            const std::uint64_t m = std::max<std::uint64_t>(p.client_tick_count, 1);
            c.pending_look_check_tick = m;
            c.attack_look_yaw = a.yaw;
            c.attack_look_pitch = a.pitch;
            c.attack_look_angle = static_cast<float>(turn);
            if (turn >= 35.0 && !c.off_angle_attack)
                c.off_angle_attack = {m, std::pair{a.yaw, a.pitch}, m};
            if (turn >= 45.0)
                c.wide_angle_attack = CombatWorldState::WideAngleAttack{
                    m,
                    {a.yaw, a.pitch, at.yaw, at.pitch},
                    static_cast<float>(turn),
                    c.previous_target ? c.previous_target->entity_id : 0};
        }
        // Takes back the one point the miss added, and only for the test that recorded it.
        if (hit && a.hitbox_missed) c.hitbox_buffer = std::max(c.hitbox_buffer - 1.0, 0.0);
        if (in_view && a.outside_fov) c.fov_buffer = std::max(c.fov_buffer - 1.0, 0.0);
        c.look_desync_buffer = std::max(c.look_desync_buffer - 0.5, 0.0);
        return out;
    }
    // Neither hit nor in view. The third such attack raises a finding, and from 1.5 two more are
    // needed; an attack that resolves on the target takes off 0.5.
    c.look_desync_buffer = std::min(c.look_desync_buffer + 1.0, 8.0);
    if (c.look_desync_buffer >= 3.0) {
        c.look_desync_buffer = 1.5;
        out.push_back(finding(
            CheckType::KillAura, 2.5, true,
            fmt::format("SilentLookDesync: post-attack look remained off-target (angle={:.1f}°)",
                        turn),
            fmt::format("静默攻击后视角仍偏离目标 (SilentLookDesync 转角={:.1f}°)", turn)));
    }
    return out;
}

}  // namespace orvane::anticheat
