// The movement prediction: the findings it reports, the medium and surface
// probes, the one-tick simulation of the client's physics, the input search
// and the ground spoof and phase checks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/anticheat/check.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/medium.hpp"
#include "orvane/anticheat/player.hpp"
#include "orvane/types/position.hpp"

namespace orvane::anticheat {

// ---- findings ----

enum class MovementKind : std::uint8_t { Fly, Speed, Step, NoFall, Phase, Velocity, KillAura };

struct MovementViolationKind {
    MovementKind kind = MovementKind::Fly;
    std::string detail_en;
    std::string detail_zh;
    const char* label = "";
    double vl = 0.0;
    bool tunnel = false;  // Phase only: a tunnel rather than a clip

    CheckType check() const;
    bool setback_allowed() const {
        return kind != MovementKind::Velocity && kind != MovementKind::KillAura;
    }
    const std::string& detail(bool english) const { return english ? detail_en : detail_zh; }
};

using RecentPlaces = std::unordered_map<types::BlockPos, std::uint64_t>;

struct MovementTickInput {
    types::Location from;
    bool prev_on_ground = false;
    types::Location to;
    bool on_ground = false;
    const LocalWorldCache* cache = nullptr;
    // The blocks as the client may still have had them in its ticks sent
    // without a position since its last one, where they differ from `cache`.
    const LocalWorldCache* unsent_cache = nullptr;
    std::uint64_t client_tick = 0;
    std::uint64_t now_ms = 0;
    double height = 1.8;
    double step_height = 0.6;
    const RecentPlaces* recent_places = nullptr;
    std::uint64_t recent_place_window_ms = 0;
    std::int32_t protocol_version = 47;
    bool has_position = true;
    bool record_only = false;
    // Holds the cache a move that went nowhere read: its medium is asked there.
    StillBlocks* still = nullptr;
};

struct MovementPredictionOutput {
    std::optional<std::uint64_t> matched_knockback;
    std::vector<MovementViolationKind> violations;
    double res = 0.0, h_res = 0.0, v_res = 0.0;
    std::array<double, 3> predicted_motion{};
    bool end_on_ground = false;
    bool end_collided_horizontally = false;
    bool end_hit_ceiling = false;
    bool end_stepped_up = false;
    bool in_water = false;
    bool in_lava = false;
    bool in_web = false;
    bool on_climbable = false;
    // Candidates weighed for this packet (what the budget counts), those of
    // them carried through their collision, and whether the budget ran out.
    std::uint32_t simulations = 0;
    std::uint32_t simulated = 0;
    bool budget_spent = false;
};

// ---- medium and surface ----

MediumInfo detect_medium(const LocalWorldCache& cache, const Aabb& box, bool on_ground,
                         std::int32_t protocol);
// Only what the box is in: the water, lava, web and climbable fields of
// detect_medium, the rest left as none; a move that is recorded, not
// judged, asks nothing more.
MediumInfo detect_body_medium(const LocalWorldCache& cache, const Aabb& box, std::int32_t protocol);
SurfaceProbe probe_surface(const LocalWorldCache& cache, const Aabb& box, bool on_ground,
                           std::int32_t protocol);
bool is_climbable_in_cache(const LocalWorldCache& cache, const types::BlockPos& pos,
                           std::int32_t protocol);
double vertical_gap_to_floor(const Aabb& box, std::span<const Aabb> boxes);
bool has_adjacent_solid_wall(const LocalWorldCache& cache, const Aabb& box, std::int32_t protocol);
bool is_offset_position_clear_of_solid_and_liquid(const LocalWorldCache& cache, const Aabb& box,
                                                  double dy, std::span<const Aabb> boxes);
bool has_3d_box_support(const Aabb& box, std::span<const Aabb> boxes, double tolerance);
bool has_3d_box_support_with_margin(const Aabb& box, std::span<const Aabb> boxes, double margin);
bool any_box_intersects(const Aabb& box, std::span<const Aabb> boxes);
bool has_recent_or_unloaded_support(const PlayerCheckData& player, const MovementTickInput& input,
                                    const Aabb& box);

// ---- one-tick simulation ----

struct SimContext {
    Aabb box;
    std::span<const Aabb> boxes;
    double friction = 0.546;
    double step_height = 0.6;
    const LocalWorldCache* cache = nullptr;
    double water_depth = 0.0;
    bool in_water = false, touching_water = false, in_lava = false, in_web = false;
    bool on_climbable = false, on_soul_sand = false, on_ice = false, on_slime = false;
    bool on_bed = false, liquid_near_feet = false, eyes_in_water = false;
    bool in_flowing_water = false;
    float yaw = 0.0F, pitch = 0.0F;
    std::int32_t protocol = 47;
    std::uint8_t speed_level = 0, slowness_level = 0, jump_boost_level = 0;
    std::uint8_t levitation_level = 0, slow_falling_level = 0;
    bool on_ground = false;
    bool sneaking = false;
    bool sprinting = false;
    bool was_sprinting = false;
    bool sprint_recent = false;
    bool two_hits_allowed = false;
    bool ceiling_hint = false;
    bool using_item = false;
    bool sprint_jump_locked = false;
    bool no_recent_attack = true;
    // Candidates stopped at a face the reported box ends clear of are passed over.
    bool stops_must_touch = false;
    // Per-packet count of simulated candidates, shared by every copy of the context.
    std::uint32_t* budget_left = nullptr;
    // Per-packet count of candidates carried through their collision.
    std::uint32_t* simulated = nullptr;
};

struct SimResult {
    double vx = 0.0, vy = 0.0, vz = 0.0;
    double dy_requested = 0.0;
    aabb::EntityCollisionResult collision;
    bool edge_held = false;  // a sneaking player's edge check shortened the move
};

SimResult simulate_candidate(const SimContext& ctx, double vx, double vy, double vz, double forward,
                             double strafe, bool sprint, bool jump, std::uint8_t attack_slowdowns,
                             bool in_web, std::uint8_t water_mode);

// A candidate up to its collision: the velocity its input gives and the move
// it asks for. The collision only ever shortens each part of that move
// towards zero (a step up aside), which bounds the residual before the
// collision's cost is paid.
struct CandidateMove {
    double vx = 0.0, vy = 0.0, vz = 0.0;
    double mdx = 0.0, mdy = 0.0, mdz = 0.0;
    bool sprint = false, jump = false, web = false;
};
CandidateMove begin_candidate(const SimContext& ctx, double vx, double vy, double vz,
                              double forward, double strafe, bool sprint, bool jump,
                              std::uint8_t attack_slowdowns, bool in_web, std::uint8_t water_mode);
SimResult finish_candidate(const SimContext& ctx, const CandidateMove& move);
// No collision of `move` ends nearer the reported move than this.
double residual_floor(const SimContext& ctx, const CandidateMove& move, double dx, double dy,
                      double dz);
double compute_bounce_post_col_vy(double vy, double moved_dy, double gravity, bool slime,
                                  std::int32_t protocol);

// ---- input search ----

inline constexpr std::uint64_t kNoKind = ~std::uint64_t{0};

struct MotionBase {
    std::uint64_t kind = 0;
    std::uint64_t spare = 0;
    double vx = 0.0, vy = 0.0, vz = 0.0;
};

struct SearchBest {
    std::uint64_t kind = kNoKind;
    std::uint64_t spare = 0;
    SimResult sim;
    double res = 0.0, h_res = 0.0, v_res = 0.0;
    bool collided_tie = false;
    // Where the edge check held the move, the horizontal motions of other
    // held inputs that ended about as near as the best with its vertical
    // motion, and their residuals: the keys' part on the held axis is unseen.
    std::array<std::array<double, 3>, kEdgeTies> edge_ties{};
    std::uint8_t n_edge_ties = 0;
    bool has() const { return kind != kNoKind; }
};

struct SilentStrafeFit {
    SearchBest best;
    double yaw = 0.0;
};

// Tests and benchmarks on this thread: carry every candidate through its
// collision, as the bounded search must decide alike.
void set_full_search(bool on);

// Whether the context's per-packet budget allows another simulation (and counts it).
bool take_budget(const SimContext& ctx);

void consider_eval(SearchBest& best, const SimResult& sim, std::uint64_t kind, double dx, double dy,
                   double dz);
void search_inputs_for_base(const SimContext& ctx, const MotionBase& base, double dx, double dy,
                            double dz, bool attack_possible, bool attack_certain, bool web_possible,
                            SearchBest& best);
void search_inputs_for_base_no_jump(const SimContext& ctx, const MotionBase& base, double dx,
                                    double dy, double dz, bool attack_possible, bool web_possible,
                                    SearchBest& best);
// A motion as one of `best`'s edge ties, if it has room, the same vertical
// motion and another horizontal one (`res` its residual).
void add_edge_tie(SearchBest& best, double vx, double vy, double vz, double res);
// Whether `sim` was stopped along x or z at a face that the box ending the
// reported move (`dx`, `dz`) stays clear of, short of it.
bool stopped_clear_of_face(const SimResult& sim, double dx, double dz);
SearchBest evaluate_kb_best(const SimContext& ctx, Vec3 knockback, Vec3 base_velocity,
                            bool additive, double dx, double dy, double dz, bool attack_possible,
                            bool web_possible, std::uint64_t kind, std::uint64_t spare);
SilentStrafeFit probe_silent_strafe_yaw(const SimContext& ctx, const MotionBase& base, double dx,
                                        double dy, double dz, bool attack_possible);

// ---- ground spoof and phase ----

// `horizontal` is the move's distance across, hypot(to - from) in x and z.
std::optional<MovementViolationKind> check_ground_spoof(
    PlayerCheckData& player, const MovementTickInput& input, const Aabb& box,
    std::span<const Aabb> boxes, bool predicted_on_ground, bool predicted_ceiling_hit, bool lenient,
    bool in_medium, double dy, double horizontal, double prev_vy);
std::pair<std::uint8_t, double> check_phase_3d_detailed(const PlayerCheckData& player,
                                                        const MovementTickInput& input);
std::optional<MovementViolationKind> check_phase_3d(const PlayerCheckData& player,
                                                    const MovementTickInput& input);

// ---- the prediction tick ----

// Candidates one packet may simulate before the best so far is judged: about
// 0.8 ms of simulation, over 20x the largest use of the honest traces.
inline constexpr std::uint32_t kSimulationBudget = 2000;

MovementPredictionOutput predict_movement_tick(PlayerCheckData& player,
                                               const MovementTickInput& input);

}  // namespace orvane::anticheat
