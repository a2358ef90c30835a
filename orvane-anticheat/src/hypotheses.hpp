// The explanations the prediction tries when the plain input search leaves a
// move unexplained: skipped client ticks, other collision shapes, and several
// knockbacks taken in one tick.
#pragma once

#include <array>
#include <span>

#include "orvane/anticheat/prediction.hpp"

namespace orvane::anticheat {

// The collision boxes of a move: the blocks of the sweep as `box_protocol`
// sees them, the thin ladder boxes, and without thin boxes stacked under
// another one the player already stands in.
void collect_move_boxes(const LocalWorldCache& cache, const Aabb& sweep, const Aabb& start,
                        std::int32_t protocol, std::int32_t box_protocol, CollisionBoxList& out);

// Whether a box at height `y` stands on a whole block top with farmland in
// the layer under it.
bool stands_over_farmland(const LocalWorldCache& cache, const Aabb& box, double y);

// The medium and surface flags of `m` in the context, its friction the surface's.
void apply_medium(SimContext& c, const MediumInfo& m);

// One move as the plain search saw it, and the alternatives tried on it.
// Each alternative checks its own conditions and offers its candidates to
// `best`; every simulation counts against the context's budget.
struct MoveHypotheses {
    const PlayerCheckData& p;
    const MovementTickInput& in;
    const SimContext& ctx;
    const MediumInfo& med;
    std::span<const MotionBase> bases;
    Aabb sweep;
    double dx, dy, dz, h;
    double vx, vy, vz;  // the motion at the start of the tick
    bool ground0;       // on ground at the start of the tick
    bool loose;
    bool item_use;
    bool attack_tick;
    std::int32_t box_protocol;  // the shapes the plain search collided with

    void search_all(const SimContext& c, SearchBest& into) const;

    void jump_onto_step(SearchBest& best) const;
    void unsent_idle_air_tick(SearchBest& best) const;
    void liquid_ticks(SearchBest& best) const;
    void fence_tops(SearchBest& best) const;
    void unsent_sub_step(SearchBest& best) const;
    void slow_walk(SearchBest& best) const;
    void unsent_ticks(SearchBest& best, std::span<const UnsentStart> starts,
                      const UnsentStart& first, std::size_t run) const;
    void farmland_heights(SearchBest& best) const;
    void rounding_contacts(SearchBest& best) const;
};

// Several queued knockbacks with an explosion among them, taken in one tick:
// the pending queue's sum, or one or two confirmed explosions. On a match the
// entries leave their queue (pending ones into `consumed_knockbacks`) and the
// fit becomes `best`.
bool fit_combined_knockbacks(PlayerCheckData& p, const SimContext& ctx, bool confirmed,
                             bool all_additive, Vec3 prev_motion, double dx, double dy, double dz,
                             bool attack_tick, double tolerance, std::uint64_t now_ms,
                             SearchBest& best);

// One knockback fitted from where a client that sent no position last may
// really start: `drift` off the reported start, or out of a block beside the
// box that the reported box overlaps across the side by less than the send
// threshold (that block may not be in the client's way). The best fit comes
// back measured from the reported start (none if no start qualifies).
SearchBest fit_knockback_off_unsent_spot(const SimContext& ctx, Vec3 kb, Vec3 prev_motion,
                                         bool additive, std::array<double, 2> drift, double dx,
                                         double dy, double dz, bool attack_tick, bool web_possible,
                                         std::uint64_t spare);

// The ticks a client sent without a position since its last one.
struct UnsentRun {
    const UnsentStart& first;             // the first one's start
    std::span<const UnsentStart> latest;  // the last one's or two's, the latest first
    std::span<const float> yaws;          // each one's
    // The world they ran in, where it is not the blow's: its blocks and its
    // collision boxes over the move's sweep.
    const LocalWorldCache* cache = nullptr;
    std::span<const Aabb> boxes{};
};

// One knockback fitted from where those ticks took the client with its keys
// pressed: all of them, or their last one or two after the ones before let
// go of the keys or stood, with one key combination at each tick's yaw; the
// blow's tick then with the same keys or none. The fit comes back measured
// from the reported start (none if no run stays under the send threshold);
// `kept`, if given, the best with some key held through the blow's tick.
SearchBest fit_knockback_after_unsent_ticks(const SimContext& ctx, Vec3 kb, bool additive,
                                            const UnsentRun& run, double dx, double dy, double dz,
                                            bool attack_tick, std::uint64_t spare,
                                            SearchBest* kept = nullptr);

}  // namespace orvane::anticheat
