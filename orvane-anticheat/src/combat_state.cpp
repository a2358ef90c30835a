// The resets and the per-tick bleed of the combat and world checks' state.
#include <algorithm>

#include "orvane/anticheat/player.hpp"

namespace orvane::anticheat {

namespace {

// Stops at exactly 0.0: a buffer of 0.01 with a step of 0.02 ends at 0.0, not -0.01. bleed_tick
// compares against that exact zero.
void bleed(double& buffer, double step) {
    if (buffer > 0.0) buffer = std::max(buffer - step, 0.0);
}

}  // namespace

// Drops samples taken at the old spot and look. Buffers not named here, such as reach_buffer and
// scaffold_buffer, keep their level, so a teleport does not wipe them.
void CombatWorldState::reset_on_teleport() {
    // Digging.
    last_cancelled_dig.reset();
    last_flagged_break.reset();
    rejected_dig_start.reset();
    last_clean_dig.reset();
    // Attacks and aim.
    tick_targets.clear();
    rotation_steps.clear();
    click_tick_intervals.clear();
    click_ticks.clear();
    attack_look_sample.reset();
    off_angle_attack.reset();
    wide_angle_attack.reset();
    snap_back_target.reset();
    prev_rotation.reset();
    aim_track_sample.reset();
    current_target.reset();
    last_click_tick.reset();
    drop_staged();
    rotation_history = {};
    // Index and length go with the contents; a length left standing would count blank entries as
    // recorded.
    rotation_history_next = rotation_history_len = 0;
    snap_tick = snap_ms = pending_look_check_tick = 0;
    snap_angle = attack_look_angle = 0.0F;
    autoclicker_pattern_buffer = head_snap_buffer = silent_snap_buffer = 0.0;
    look_desync_buffer = silent_vreturn_buffer = aim_lock_buffer = aim_lock_hold = 0.0;
    snap_stop_buffer = switch_aura_buffer = autoblock_buffer = inv_attack_buffer = 0.0;
}

// Zeroes every buffer that bleed_tick lowers, so a new buffer belongs in both. The click and
// rotation histories stay.
void CombatWorldState::reset_violations() {
    reach_buffer = hitbox_buffer = fov_buffer = wall_attack_buffer = 0.0;
    multi_target_buffer = autoclicker_buffer = autoclicker_pattern_buffer = 0.0;
    autoclicker_last_flag_ms = 0;
    fastbreak_buffer = scaffold_buffer = 0.0;
    swing_buffer = 0.0;
    pending_look_check_tick = 0;
    silent_snap_buffer = look_desync_buffer = silent_vreturn_buffer = 0.0;
    aim_lock_buffer = aim_lock_hold = snap_stop_buffer = switch_aura_buffer = 0.0;
    autoblock_buffer = inv_attack_buffer = 0.0;
    last_killaura_finding_ms = attack_suppressed_until_ms = 0;
    aim_gcd_buffer = aim_constant_buffer = head_snap_buffer = 0.0;
    autoclicker_variance_buffer = 0.0;
    snap_back_target.reset();
    off_angle_attack.reset();
    wide_angle_attack.reset();
    prev_rotation.reset();
    current_target.reset();
    drop_staged();
}

// These wait for a later move packet to be resolved against its look. Both resets drop them, or
// the next move would judge an attack, bed break or placement from before the reset.
void CombatWorldState::drop_staged() {
    pending_attack_look.reset();
    pending_bed_break.reset();
    staged_scaffold_place.reset();
    pending_scaffold_places.clear();
}

// The step sets how long a level lasts: 1.0 is gone after about 50 calls at 0.02, but about 500 at
// 0.002.
void CombatWorldState::bleed_tick() {
    bleed(hitbox_buffer, 0.02);
    bleed(fov_buffer, 0.005);
    bleed(wall_attack_buffer, 0.005);
    bleed(multi_target_buffer, 0.005);
    bleed(reach_buffer, 0.002);
    bleed(autoclicker_buffer, 0.005);
    bleed(fastbreak_buffer, 0.002);
    bleed(scaffold_buffer, 0.05);
    bleed(aim_gcd_buffer, 0.02);
    bleed(aim_constant_buffer, 0.02);
    bleed(head_snap_buffer, 0.02);
    bleed(silent_snap_buffer, 0.02);
    bleed(look_desync_buffer, 0.02);
    bleed(silent_vreturn_buffer, 0.02);
    bleed(aim_lock_buffer, 0.02);
    // The hold is not bled itself; it ends with its buffer, so this must follow that buffer's
    // bleed.
    if (aim_lock_buffer == 0.0) aim_lock_hold = 0.0;
    bleed(snap_stop_buffer, 0.02);
    bleed(switch_aura_buffer, 0.02);
    bleed(autoblock_buffer, 0.02);
    bleed(inv_attack_buffer, 0.02);
    bleed(autoclicker_pattern_buffer, 0.02);
    bleed(swing_buffer, 0.01);
    bleed(autoclicker_variance_buffer, 0.01);
}

}  // namespace orvane::anticheat
