// Feeds recorded or scripted moves to the movement prediction the way the
// movement pipeline does, over an in-memory voxel world with a fake clock.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "orvane/anticheat/prediction.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat::testing {

struct ReplayStep {
    types::Location to;
    bool has_position = true;
    std::vector<MovementViolationKind> findings;
    double res = 0.0;
    std::uint32_t simulations = 0;
};

class TraceReplayer {
public:
    TraceReplayer(VoxelWorld& world, types::Location start, std::int32_t protocol = 47)
        : world_(world),
          player_(common::Uuid{}, "Orvane_Bot", "dz_arena", start, 0),
          protocol_(protocol) {
        player_.protocol_version = static_cast<std::uint32_t>(protocol);
    }

    PlayerCheckData& player() { return player_; }

    // One movement packet, 50 ms after the previous one.
    const ReplayStep& feed(const types::Location& to, bool has_position = true) {
        now_ms_ += 50;
        const types::Location prev = player_.location;
        types::Location packet = to;
        if (!has_position) {
            packet.x = prev.x;
            packet.y = prev.y;
            packet.z = prev.z;
        }
        ++player_.client_tick_count;
        const double h = player_.sneaking ? 1.8 : 1.8;
        Aabb swept{prev.x - 0.3, prev.y, prev.z - 0.3, prev.x + 0.3, prev.y + h, prev.z + 0.3};
        const double dx = packet.x - prev.x, dy = packet.y - prev.y, dz = packet.z - prev.z;
        (dx < 0 ? swept.min_x : swept.max_x) += dx;
        (dy < 0 ? swept.min_y : swept.max_y) += dy;
        (dz < 0 ? swept.min_z : swept.max_z) += dz;
        const LocalWorldCache cache = LocalWorldCache::sample(world_, "dz_arena", swept);
        MovementTickInput in;
        in.from = prev;
        in.prev_on_ground = prev.on_ground;
        in.to = packet;
        in.on_ground = packet.on_ground;
        in.cache = &cache;
        in.client_tick = player_.client_tick_count;
        in.now_ms = now_ms_;
        in.height = h;
        in.step_height = 0.6;
        in.protocol_version = protocol_;
        in.has_position = has_position;
        const MovementPredictionOutput out = predict_movement_tick(player_, in);
        steps_.push_back({packet, has_position, out.violations, out.res, out.simulations});
        player_.location = packet;
        player_.motion = {dx, dy, dz};
        return steps_.back();
    }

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
    VoxelWorld& world_;
    PlayerCheckData player_;
    std::int32_t protocol_;
    std::uint64_t now_ms_ = 10000;
    std::vector<ReplayStep> steps_;
};

// An honest 1.8 client on open ground: the game's own per-tick rules for
// walking, sprinting, jumping and falling onto flat floors (no walls).
struct HonestWalker {
    double x, y, z;
    double vx = 0, vy = 0, vz = 0;
    bool on_ground = true;
    double floor_y;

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
        if (y + vy <= floor_y) {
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

}  // namespace orvane::anticheat::testing
