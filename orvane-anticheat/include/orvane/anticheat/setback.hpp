// Pose queries over the per-move cache, the choice of a safe setback spot and
// the tracked-state rewrite after a setback or a clean move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/anticheat/check.hpp"
#include "orvane/anticheat/collision.hpp"
#include "orvane/anticheat/player.hpp"

namespace orvane::anticheat {

double body_height(const PlayerCheckData& p);
double effective_pose_height_in_cache(const PlayerCheckData& p, double x, double y, double z,
                                      const LocalWorldCache& cache);
bool is_cached_body_encased(const LocalWorldCache& cache, const types::Location& loc, double h,
                            std::int32_t protocol);
// No collision box reaches into the box the phase check measures at `loc`.
bool is_cached_body_clear(const LocalWorldCache& cache, const types::Location& loc, double h,
                          std::int32_t protocol);
bool has_cached_ground_support(const LocalWorldCache& cache, const types::Location& loc,
                               std::int32_t protocol);
bool has_partial_block_near(std::string_view world, double x, double y, double z,
                            std::int32_t protocol, const BlockLookup& lookup);
types::Location resolve_safe_setback_location(std::string_view world, PlayerCheckData& p,
                                              const std::optional<types::Location>& candidate,
                                              const BlockLookup& lookup);
void apply_movement_setback(std::string_view world, PlayerCheckData& p,
                            const std::optional<types::Location>& candidate, double dx, double dy,
                            double dz, double horizontal, const BlockLookup& lookup,
                            Findings& violations);
struct CleanMove {
    types::Location prev, now_at;
    double dx = 0, dy = 0, dz = 0, horizontal = 0;
    std::uint64_t last_packet_ms = 0, now_ms = 0, window_ms = 0;
    bool confirmed_ground = false, ceiling = false, grounded = false;
    // Holds the cache a move that went nowhere read: asked there instead.
    StillBlocks* still = nullptr;
};
void update_tracking_after_clean_move(PlayerCheckData& p, std::string_view world,
                                      const CleanMove& move, const LocalWorldCache& cache);

// Answers from the cache where it holds the cell, else from `inner`.
class CacheOverlayLookup final : public BlockLookup {
public:
    CacheOverlayLookup(std::string_view world, const LocalWorldCache& cache,
                       const BlockLookup& inner)
        : world_(world), cache_(cache), inner_(inner) {}
    std::uint16_t get_block(std::string_view world, const types::BlockPos& pos) const override;
    bool is_chunk_loaded(std::string_view world, const types::BlockPos& pos) const override;
    bool is_solid(std::uint16_t state) const override { return inner_.is_solid(state); }
    void sample_box(std::string_view world, std::int32_t min_x, std::int32_t min_y,
                    std::int32_t min_z, std::size_t size_x, std::size_t size_y, std::size_t size_z,
                    std::uint16_t* out, std::size_t out_len) const override;

private:
    std::string_view world_;
    const LocalWorldCache& cache_;
    const BlockLookup& inner_;
};

}  // namespace orvane::anticheat
