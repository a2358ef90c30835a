// Saving, restoring and resetting the prediction's carried state.
#include "orvane/anticheat/kinematics.hpp"

namespace orvane::anticheat {

namespace {

// One field list for both directions, so capture and restore cannot disagree.
template <bool ToPlayer, class Snap, class Player>
void transfer(Snap& s, Player& p) {
    // ToPlayer picks the direction at compile time, and the branch not taken is never
    // instantiated. That is what lets one list serve both callers: capture passes a const player
    // and restore a const snapshot, and an assignment to either would not compile.
    auto move = [](auto& snap_field, auto& player_field) {
        if constexpr (ToPlayer)
            player_field = snap_field;
        else
            snap_field = player_field;
    };
    // A carried field needs its own line in this list. One left out would keep its default in the
    // snapshot, and a restore would leave the player with the value from after the capture.
    move(s.next_motion, p.next_motion);
    // The ties and their count have to travel together, or a restored count would refer to entries
    // of another move.
    move(s.edge_ties, p.edge_ties);
    move(s.n_edge_ties, p.n_edge_ties);
    move(s.sprint_changed_tick, p.sprint_changed_tick);
    move(s.last_h_speed, p.last_h_speed);
    move(s.idle_offset, p.idle_offset);
    move(s.unsent_starts, p.unsent_starts);
    move(s.unsent_first, p.unsent_first);
    move(s.unsent_yaws, p.unsent_yaws);
    move(s.unsent_run, p.unsent_run);
    move(s.unsent_stood, p.unsent_stood);
    move(s.unsent_drift, p.unsent_drift);
    move(s.unsent_drift_motion, p.unsent_drift_motion);
    move(s.split_step_accum, p.split_step_accum);
    move(s.split_step_window, p.split_step_window);
    move(s.fall_velocity, p.fall_velocity);
    // The buffers are rolled back too, so whatever a move added to or took from them since the
    // capture is undone by a restore.
    move(s.motion_buffer, p.motion_buffer);
    move(s.knockback_miss_buffer, p.knockback_miss_buffer);
    move(s.ground_spoof_buffer, p.ground_spoof_buffer);
    move(s.landing_spoof_buffer, p.landing_spoof_buffer);
    move(s.phase_buffer, p.phase_buffer);
    move(s.omni_sprint_buffer, p.omni_sprint_buffer);
    move(s.no_slow_move_buffer, p.no_slow_move_buffer);
    move(s.keep_sprint_buffer, p.keep_sprint_buffer);
    move(s.silent_rotation_buffer, p.silent_rotation_buffer);
    move(s.attacks_since_move, p.attacks_since_move);
    move(s.idle_ticks, p.idle_ticks);
    move(s.entity_push_grace_ticks, p.entity_push_grace_ticks);
    move(s.own_place_assists, p.own_place_assists);
    move(s.own_place_rises, p.own_place_rises);
    move(s.next_motion_valid, p.next_motion_valid);
    move(s.next_on_ground, p.next_on_ground);
    move(s.was_sprinting, p.was_sprinting);
    move(s.sprint_attacked, p.sprint_attacked);
    move(s.collided_horizontally, p.collided_horizontally);
    move(s.was_in_water, p.was_in_water);
    move(s.was_in_lava, p.was_in_lava);
    move(s.was_in_web, p.was_in_web);
    move(s.was_on_ice, p.was_on_ice);
    move(s.attacked_since_move, p.attacked_since_move);
    move(s.last_move_without_position, p.last_move_without_position);
    move(s.last_move_without_position_b, p.last_move_without_position_b);
    move(s.teleport_confirmed, p.teleport_confirmed);
    move(s.potion_fall_active, p.potion_fall_active);
}

}  // namespace

PredKinematicsSnapshot PredKinematicsSnapshot::capture(const PlayerCheckData& p) {
    PredKinematicsSnapshot s;
    transfer<false>(s, p);
    return s;
}

// Writes the listed fields only. Others, such as motion and air_ticks, keep their present values,
// and the wider snapshot below covers those.
void PredKinematicsSnapshot::restore(PlayerCheckData& p) const {
    transfer<true>(*this, p);
}

DupPosRotKinematicsSnapshot DupPosRotKinematicsSnapshot::capture(const PlayerCheckData& p) {
    // The values are matched by position, so their order must follow the order of the members. Two
    // numbers swapped here would still compile.
    return DupPosRotKinematicsSnapshot{
        p.motion,    p.last_clean_h_speed, p.last_motion_y, PredKinematicsSnapshot::capture(p),
        p.air_ticks, p.ground_ticks,       p.ceiling_hint};
}

void DupPosRotKinematicsSnapshot::restore(PlayerCheckData& p) const {
    p.motion = motion;
    p.last_clean_h_speed = last_clean_h_speed;
    p.last_motion_y = last_motion_y;
    // The nested list shares no field with the six assigned here, so the order of these steps does
    // not matter.
    prediction.restore(p);
    p.air_ticks = air_ticks;
    p.ground_ticks = ground_ticks;
    p.ceiling_hint = ceiling_hint;
}

// Clears only what is named here. The function does not itself write knockback_miss_buffer,
// phase_buffer or the flags of the last medium, for example.
void reset_prediction_kinematics(PlayerCheckData& p, bool on_ground) {
    p.last_clean_h_speed = 0.0;
    p.split_step_accum = 0.0;
    p.motion = {0.0, 0.0, 0.0};
    p.landing_spoof_buffer = 0.0;
    p.last_motion_y = 0.0;
    p.next_motion = {0.0, 0.0, 0.0};
    // Only the count is cleared; the entries in edge_ties stay as they were.
    p.n_edge_ties = 0;
    p.forget_unsent_ticks();
    p.keep_sprint_buffer = 0.0;
    p.fall_velocity = 0.0;
    p.motion_buffer = 0.0;
    p.ground_spoof_buffer = 0.0;
    p.omni_sprint_buffer = 0.0;
    p.no_slow_move_buffer = 0.0;
    p.air_ticks = 0;
    p.split_step_window = 0;
    // Goes with the zeroed next_motion, so that the zero is not taken for a motion carried over
    // from a real move.
    p.next_motion_valid = false;
    p.collided_horizontally = false;
    p.was_on_ice = false;
    p.attacked_since_move = false;
    p.next_on_ground = on_ground;
}

}  // namespace orvane::anticheat
