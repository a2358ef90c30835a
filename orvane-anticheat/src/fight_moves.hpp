// The prediction's judgement of moves made in a fight: a movement yaw that
// differs from the reported look, and a sprint kept at full speed through a hit.
#pragma once

#include <vector>

#include "orvane/anticheat/prediction.hpp"

namespace orvane::anticheat {

// What the prediction tick knows when it weighs a move made in a fight.
struct FightMove {
    const SimContext& ctx;
    const MediumInfo& medium;
    MotionBase previous;  // the motion at the start of the tick
    double dx = 0.0, dy = 0.0, dz = 0.0, h = 0.0;
    std::uint64_t now_ms = 0;
    bool attack_tick = false;  // an attack counts for this tick
    bool attack_near = false;  // an attack came this tick or the one before
    bool loose = false;
    bool pushed = false;
    bool item_use = false;  // item use in effect this tick
    bool in_water = false;  // after the water hypothesis
    bool knockback_matched = false;
    bool knockback_finding = false;
};

// Tries a movement yaw other than the reported one for a move no key
// explains; an adopted fit replaces `best`. Returns whether one was adopted.
bool weigh_silent_rotation(PlayerCheckData& p, const FightMove& m, SearchBest& best,
                           std::vector<MovementViolationKind>& findings);

// Compares the best fit with the fit the attack slowdown of a sprint hit allows.
void weigh_kept_sprint(PlayerCheckData& p, const FightMove& m, const SearchBest& best,
                       bool rotation_adopted, std::vector<MovementViolationKind>& findings);

}  // namespace orvane::anticheat
