// Feeds recorded or scripted moves to the movement prediction the way the
// movement pipeline does, over an in-memory voxel world with a fake clock:
// the same block sample, prediction input and second look with the blocks
// the client may still see (breaks by others, its own refused placements and
// breaks).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "../src/movement_pipeline.hpp"  // also reached from bench/
#include "orvane/anticheat/prediction.hpp"
#include "orvane/anticheat/recent_changes.hpp"
#include "orvane/anticheat/setback.hpp"
#include "orvane/anticheat/trace.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat::testing {

struct ReplayStep {
    types::Location to;
    bool has_position = true;
    std::vector<MovementViolationKind> findings;
    double res = 0.0;
    std::uint32_t simulations = 0;
    std::uint32_t simulated = 0;  // of them, carried through their collision
    bool rechecked = false;       // the blocks the client may still see explained it better
};

class TraceReplayer {
public:
    static constexpr std::string_view kWorld = "dz_arena";

    TraceReplayer(VoxelWorld& world, types::Location start, std::int32_t protocol = 47)
        : world_(world), player_(common::Uuid{}, "Orvane_Bot", std::string(kWorld), start, 0) {
        player_.protocol_version = static_cast<std::uint32_t>(protocol);
    }
    // Starts where a trace's first move starts, looking as that move looks.
    TraceReplayer(VoxelWorld& world, const TraceMove& first, std::int32_t protocol = 47)
        : TraceReplayer(world,
                        types::Location{first.from.x, first.from.y, first.from.z, first.to.yaw,
                                        first.to.pitch, first.from.on_ground},
                        protocol) {}

    PlayerCheckData& player() { return player_; }
    std::uint64_t now_ms() const { return now_ms_; }

    // The server refused the player's placement at `at` just now.
    void refuse_place(const types::BlockPos& at) {
        player_.cancelled_places.emplace_back(at, now_ms_);
    }
    // The server refused the player's break of the block at `at` just now
    // and put it back.
    void refuse_break(const types::BlockPos& at) {
        player_.refused_breaks.push_back({at, now_ms_});
    }
    // The knockback bookkeeping, pose and attacks the next packet starts
    // from, as a live move's trace line recorded them.
    void set_queues(const TraceQueues& q) {
        const std::uint64_t at = now_ms_ + 50;
        auto since = [&](std::uint64_t age) { return at > age ? at - age : 0; };
        auto fill = [&](const std::vector<TraceKnockback>& from, auto& to) {
            to.clear();
            for (const TraceKnockback& k : from)
                to.push_back({k.x, k.y, k.z, std::hypot(k.x, k.z), since(k.age_ms), k.misses,
                              k.grace, k.explosion});
        };
        fill(q.pending, player_.pending_knockbacks);
        fill(q.confirmed, player_.confirmed_knockbacks);
        player_.consumed_knockbacks.clear();
        for (const TraceKnockback& k : q.consumed)
            player_.consumed_knockbacks.push_back(
                {k.x, k.y, k.z, static_cast<double>(since(k.age_ms))});
        player_.pending_vertical_kbs.clear();
        for (const TraceKnockback& k : q.vertical)
            player_.pending_vertical_kbs.push_back({k.y, k.grace, k.explosion});
        // The velocities whose ping the client had not answered, in flight.
        std::erase_if(player_.transactions.pending, [](const PendingTx& t) {
            return std::holds_alternative<tx::Velocity>(t.event);
        });
        for (const TraceKnockback& k : q.unanswered)
            player_.transactions.pending.push_back(
                {tx::Velocity{k.x, k.y, k.z, k.grace, k.explosion}, since(k.age_ms), k.id});
        player_.knockback_grace_ticks = q.grace_ticks;
        player_.sneaking = q.sneaking;
        player_.sprinting = q.sprinting;
        player_.attacks_since_move =
            static_cast<std::uint8_t>(std::min<std::uint32_t>(q.attacks, 255));
        player_.attacked_since_move = q.attacks > 0;
    }
    // Time passes without a packet (the client or the network stalls).
    void wait(std::uint64_t ms) { now_ms_ += ms; }
    // The next packet is read at `ms`, as a trace's burst was, not 50 ms after the last.
    void read_next_at(std::uint64_t ms) { now_ms_ = ms > 50 ? ms - 50 : 0; }
    // Another player broke the block `state` at `at` `age_ms` ago (or by the
    // player itself); the world no longer holds it.
    void break_block(const types::BlockPos& at, std::uint16_t state, std::uint64_t age_ms,
                     bool by_self = false) {
        world_.set(at.x, at.y, at.z, 0);
        const std::pair<types::BlockPos, std::uint16_t> b{at, state};
        record_breaks(breaks_, kWorld, std::span(&b, 1), now_ms_ - age_ms,
                      by_self ? std::optional(player_.uuid) : std::optional(other_));
    }

    // A block `state` was placed at `at` `age_ms` ago by another player (or
    // by the player itself); the world holds it.
    void place_block(const types::BlockPos& at, std::uint16_t state, std::uint64_t age_ms,
                     bool by_self = false) {
        world_.set(at.x, at.y, at.z, state);
        record_places(places_, kWorld, std::span(&at, 1), now_ms_ - age_ms);
        if (by_self) player_.own_places.emplace_back(at, now_ms_ - age_ms);
    }

    // One movement packet, 50 ms after the previous one; a tracked one is
    // recorded without judgement, as the pipeline does in a grace.
    const ReplayStep& feed(const types::Location& to, bool has_position = true,
                           bool tracked = false) {
        now_ms_ += 50;
        const types::Location prev = player_.location;
        types::Location packet = to;
        if (!has_position) {
            packet.x = prev.x;
            packet.y = prev.y;
            packet.z = prev.z;
        }
        ++player_.client_tick_count;
        const LocalWorldCache cache =
            sample_move_blocks(world_, kWorld, prev, packet, body_height(player_));
        const double pose =
            effective_pose_height_in_cache(player_, packet.x, packet.y, packet.z, cache);
        MovementTickInput in =
            move_tick_input(player_, prev, packet, cache, now_ms_, pose, has_position);
        in.recent_place_window_ms = rtt + 300;
        in.record_only = tracked;
        // Read-locked throughout, as in the pipeline.
        const auto placed = places_.world_shard(kWorld);
        std::shared_lock<common::RankedSharedMutex> lock;
        if (placed) {
            lock = std::shared_lock(placed->mutex);
            in.recent_places = &placed->entries;
        }
        // On the heap: an optional of a player's whole state would zero it on every move,
        // a cost the benchmarks would count as the move's.
        std::unique_ptr<std::pair<PredictionStep, PlayerCheckData>> full;
        if (check_full_search) {
            PlayerCheckData twin = player_;
            set_full_search(true);
            Uncleared<DupPosRotKinematicsSnapshot> twin_snapshot;
            PredictionStep s = run_prediction_step(twin, in, kWorld, rtt, breaks_, twin_snapshot);
            set_full_search(false);
            full = std::make_unique<std::pair<PredictionStep, PlayerCheckData>>(std::move(s),
                                                                                std::move(twin));
        }
        Uncleared<DupPosRotKinematicsSnapshot> snapshot;
        PredictionStep step = run_prediction_step(player_, in, kWorld, rtt, breaks_, snapshot);
        if (full) compare_with_full(full->first, full->second, step);
        if (tracked) player_.next_motion_valid = false;
        const MovementPredictionOutput& out = step.output;
        steps_.push_back({packet, has_position, out.violations, out.res, out.simulations,
                          out.simulated, step.rechecked});
        player_.location = packet;
        player_.motion = {packet.x - prev.x, packet.y - prev.y, packet.z - prev.z};
        return steps_.back();
    }

    // A traced move as its line tells: one a grace recorded is recorded again.
    const ReplayStep& feed(const TraceMove& m) { return feed(m.to, m.has_position, m.recorded); }

    // The round trip the pipeline judges with: its guess before any was measured.
    std::uint32_t rtt = 150;

    // Each packet is also decided by the search carrying every candidate
    // through its collision; where the two differ is kept in mismatches().
    bool check_full_search = false;
    const std::string& mismatches() const { return mismatches_; }

    const std::vector<ReplayStep>& steps() const { return steps_; }
    std::size_t finding_count() const {
        std::size_t n = 0;
        for (const auto& s : steps_) n += s.findings.size();
        return n;
    }
    std::size_t first_flag() const {
        for (std::size_t i = 0; i < steps_.size(); ++i)
            if (!steps_[i].findings.empty()) return i;
        return steps_.size();
    }
    std::string describe() const {
        std::string out;
        for (std::size_t i = 0; i < steps_.size(); ++i)
            for (const auto& f : steps_[i].findings)
                out += std::to_string(i) + ": " + f.label + " " + f.detail_en + "\n";
        return out;
    }

private:
    void compare_with_full(const PredictionStep& full, const PlayerCheckData& twin,
                           const PredictionStep& step) {
        const MovementPredictionOutput &a = full.output, &b = step.output;
        std::string d;
        auto field = [&](const char* name, bool same) {
            if (!same) d += std::string(" ") + name;
        };
        field("res", a.res == b.res && a.h_res == b.h_res && a.v_res == b.v_res);
        field("motion", a.predicted_motion == b.predicted_motion);
        field("ends", a.end_on_ground == b.end_on_ground &&
                          a.end_collided_horizontally == b.end_collided_horizontally &&
                          a.end_hit_ceiling == b.end_hit_ceiling &&
                          a.end_stepped_up == b.end_stepped_up);
        field("media", a.in_water == b.in_water && a.in_lava == b.in_lava && a.in_web == b.in_web &&
                           a.on_climbable == b.on_climbable);
        field("knockback", a.matched_knockback == b.matched_knockback);
        field("budget", a.simulations == b.simulations && a.budget_spent == b.budget_spent);
        field("recheck", full.rechecked == step.rechecked &&
                             full.through_cancelled_places == step.through_cancelled_places);
        bool same_findings = a.violations.size() == b.violations.size();
        for (std::size_t i = 0; same_findings && i < a.violations.size(); ++i)
            same_findings = a.violations[i].kind == b.violations[i].kind &&
                            a.violations[i].detail_en == b.violations[i].detail_en &&
                            a.violations[i].vl == b.violations[i].vl;
        field("findings", same_findings);
        field("carry-over",
              PredKinematicsSnapshot::capture(twin) == PredKinematicsSnapshot::capture(player_));
        field("knockback queues",
              twin.pending_knockbacks.size() == player_.pending_knockbacks.size() &&
                  twin.confirmed_knockbacks.size() == player_.confirmed_knockbacks.size() &&
                  twin.consumed_knockbacks.size() == player_.consumed_knockbacks.size());
        field("ice", twin.ice_ticks == player_.ice_ticks &&
                         twin.ice_grace_ticks == player_.ice_grace_ticks);
        if (!d.empty()) mismatches_ += "packet " + std::to_string(steps_.size()) + ":" + d + "\n";
    }

    VoxelWorld& world_;
    PlayerCheckData player_;
    RecentWorldBreaks breaks_;
    RecentWorldPlaces places_;
    common::Uuid other_ = [] {
        common::Uuid id;
        id.bytes[15] = 2;
        return id;
    }();
    std::uint64_t now_ms_ = 10000;
    std::vector<ReplayStep> steps_;
    std::string mismatches_;
};

// An honest 1.8 client on open ground: the game's own per-tick rules for
// walking, sprinting, jumping and falling onto flat floors (no walls).
struct HonestWalker {
    double x, y, z;
    double vx = 0, vy = 0, vz = 0;
    bool on_ground = true;
    double floor_y = 0;
    // A tick that does not fall touches no floor, as after a teleport zeroed
    // the motion: the client claims air until it falls onto the floor.
    bool lands_only_falling = false;

    // A blow: the client takes the server's velocity as its own.
    void knock(double kx, double ky, double kz) {
        vx = kx;
        vy = ky;
        vz = kz;
    }

    types::Location tick(double forward, double strafe, bool sprint, bool jump, float yaw) {
        constexpr double kDeg = 0.017453292519943295;
        const double slip = on_ground ? 0.6000000238418579 * 0.91 : 0.91;
        if (jump && on_ground) {
            vy = 0.42;
            if (sprint) {
                vx -= std::sin(yaw * kDeg) * 0.2;
                vz += std::cos(yaw * kDeg) * 0.2;
            }
        }
        double f = forward * 0.98, s = strafe * 0.98;
        const double k = on_ground ? 0.1 * (sprint ? 1.3 : 1.0) * 0.16277136 / (slip * slip * slip)
                                   : (sprint ? 0.026 : 0.02);
        const double sq = f * f + s * s;
        if (sq >= 1e-4) {
            const double m = k / std::max(1.0, std::sqrt(sq));
            f *= m;
            s *= m;
            vx += s * std::cos(yaw * kDeg) - f * std::sin(yaw * kDeg);
            vz += f * std::cos(yaw * kDeg) + s * std::sin(yaw * kDeg);
        }
        x += vx;
        z += vz;
        if ((vy < 0 || !lands_only_falling) && y + vy <= floor_y) {
            y = floor_y;
            vy = 0;
            on_ground = true;
        } else {
            y += vy;
            on_ground = false;
        }
        vy = (vy - 0.08) * 0.9800000190734863;
        vx *= slip;
        vz *= slip;
        return {x, y, z, yaw, 0.0F, on_ground};
    }
};

// The 1.8 client sends a position only once it moved more than 0.03 since
// the last one it sent, or, given `every`, that many ticks after it.
class PositionSender {
public:
    explicit PositionSender(const types::Location& start, int every = 0)
        : sent_(start), every_(every) {}

    // Whether the client sends `at`'s position in this tick.
    bool sends(const types::Location& at) {
        const double dx = at.x - sent_.x, dy = at.y - sent_.y, dz = at.z - sent_.z;
        const bool moved = dx * dx + dy * dy + dz * dz > 9e-4 || (every_ > 0 && ++ticks_ >= every_);
        if (moved) {
            sent_ = at;
            ticks_ = 0;
        }
        return moved;
    }

private:
    types::Location sent_;
    int every_ = 0;
    int ticks_ = 0;
};

}  // namespace orvane::anticheat::testing
