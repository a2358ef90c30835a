// The part of a player's check state that the movement prediction carries
// from one move to the next: saved and put back around duplicate pose
// packets, and reset by every forced position change.
#pragma once

#include <array>
#include <cstdint>

#include "orvane/anticheat/player.hpp"

namespace orvane::anticheat {

struct PredKinematicsSnapshot {
    std::array<double, 3> next_motion{};
    std::array<std::array<double, 2>, kEdgeTies> edge_ties{};
    std::uint8_t n_edge_ties = 0;
    std::uint64_t sprint_changed_tick = 0;
    double last_h_speed = 0.0, idle_offset = 0.0, split_step_accum = 0.0;
    std::array<UnsentStart, 2> unsent_starts{};
    std::uint8_t unsent_run = 0;
    bool unsent_stood = false;
    UnsentStart unsent_first{};
    std::array<float, kUnsentRunTicks> unsent_yaws{};
    std::int32_t split_step_window = 0;
    double fall_velocity = 0.0, motion_buffer = 0.0, knockback_miss_buffer = 0.0;
    double ground_spoof_buffer = 0.0, landing_spoof_buffer = 0.0, phase_buffer = 0.0;
    double omni_sprint_buffer = 0.0, no_slow_move_buffer = 0.0, keep_sprint_buffer = 0.0;
    double silent_rotation_buffer = 0.0;
    std::array<double, 2> unsent_drift{}, unsent_drift_motion{};
    std::uint8_t attacks_since_move = 0, idle_ticks = 0, entity_push_grace_ticks = 0;
    std::uint8_t own_place_assists = 0, own_place_rises = 0;
    bool next_motion_valid = false, next_on_ground = false, was_sprinting = false;
    bool sprint_attacked = false, collided_horizontally = false, was_in_water = false;
    bool was_in_lava = false, was_in_web = false, was_on_ice = false;
    bool attacked_since_move = false, last_move_without_position = false;
    bool last_move_without_position_b = false, teleport_confirmed = false;
    bool potion_fall_active = false;

    static PredKinematicsSnapshot capture(const PlayerCheckData& p);
    void restore(PlayerCheckData& p) const;
    bool operator==(const PredKinematicsSnapshot&) const = default;
};

struct DupPosRotKinematicsSnapshot {
    std::array<double, 3> motion{};
    double last_clean_h_speed = 0.0;
    double last_motion_y = 0.0;
    PredKinematicsSnapshot prediction;
    std::uint32_t air_ticks = 0;
    std::uint32_t ground_ticks = 0;
    bool ceiling_hint = false;

    static DupPosRotKinematicsSnapshot capture(const PlayerCheckData& p);
    void restore(PlayerCheckData& p) const;
};

// Forgets the carried motion and the movement buffers after a forced move.
void reset_prediction_kinematics(PlayerCheckData& p, bool on_ground);

}  // namespace orvane::anticheat
