// What the stages of one predicted movement tick hand each other, and the
// stages that live in files of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orvane/anticheat/prediction.hpp"

namespace orvane::anticheat {

// A move explained within this is clean: it covers the rounding of the
// client's position and the 32-bit float physics.
inline constexpr double kFitTol = 0.015;
// A packet without a position leaves the client up to the send threshold off.
inline constexpr double kLooseTol = 0.045;
// An entity push adds up to this much horizontal movement the server cannot see.
inline constexpr double kPushTol = 0.055;
// An explosion's knockback adds to a motion the server only estimates.
inline constexpr double kAdditiveKbTol = 0.08;

// What the first stages settle about one move; every later stage reads it.
struct TickStart {
    const MovementTickInput& in;
    const LocalWorldCache& cache;
    std::int32_t protocol;
    double dx, dy, dz, h;
    bool pushed;     // an entity push may add to the move
    double height;   // the pose's height
    bool ground0;    // on ground at the start of the tick
    Aabb start;      // the box at `from`
    Aabb dest;       // the box at `to`
    MediumInfo med;  // the medium at the start
};

// The motion at the start of the tick, and the cut below which the client
// keeps none of a component.
struct StartMotion {
    double vx, vy, vz;
    double eps;
};

// The ticks the client sent without a position before this packet, as they
// stood when it came.
struct UnsentTicks {
    std::array<UnsentStart, 2> starts;
    std::size_t n;  // how many of `starts` (the last one or two) this packet weighs
    UnsentStart first;
    std::span<const float> yaws;
    // The first position after a run of ticks that all stood still on the
    // ground, as this one starts.
    bool after_stand;
    // Where the client drifted since its last position, had it let go of its keys.
    std::array<double, 2> drift;
};

// The boxes the move may collide with, and the sweep they were read over.
struct MoveBoxes {
    Aabb sweep;
    std::int32_t box_protocol;  // the shapes the plain search collides with
    CollisionBoxList list;
};

struct MoveTolerances {
    bool no_pos;       // this or the last packet carried no position
    bool still_loose;  // the client stood still on the ground before
    bool loose;
    double base_tol;
    double h_tol;
    double friction;
};

struct KnockbackVerdict {
    // A blow the client confirmed having, fitted within the tolerance.
    std::optional<SearchBest> taken_blow;
    std::optional<MovementViolationKind> finding;
    bool ground_unknown = false;  // the blow's tick may have begun on the ground
};

// Fits the queued knockbacks to the move; a match becomes `best`, the
// search's start, and its index `matched`. A prepared finding is also
// appended to `violations`.
KnockbackVerdict verify_knockbacks(PlayerCheckData& p, const TickStart& s, const StartMotion& v,
                                   const SimContext& ctx, const MoveTolerances& tol,
                                   const UnsentTicks& unsent, const MoveBoxes& boxes,
                                   bool attack_tick, SearchBest& best,
                                   std::optional<std::uint64_t>& matched,
                                   std::vector<MovementViolationKind>& violations);

MovementViolationKind velocity_finding(bool confirmed, const char* label, double res, double h_res,
                                       double v_res);

}  // namespace orvane::anticheat
