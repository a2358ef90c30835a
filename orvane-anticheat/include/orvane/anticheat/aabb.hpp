// Axis-aligned boxes in world coordinates (blocks) and the pure geometry on
// them: nearest points, ray tests, the client's collision resolution with
// step-up, and a voxel walk along a segment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/types/position.hpp"

namespace orvane::anticheat {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Floors a coordinate to a block cell: NaN gives 0, out-of-range values clamp.
inline std::int32_t floor_cell(double v) {
    // Inside the range a truncation and a step down for negative fractions is
    // the floor, without the library call the baseline instruction set needs.
    if (v >= -2147483647.0 && v < 2147483647.0) {
        const auto t = static_cast<std::int32_t>(v);
        return v < static_cast<double>(t) ? t - 1 : t;
    }
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    if (f <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

// Faces in the protocol's order: 0 -Y, 1 +Y, 2 -Z, 3 +Z, 4 -X, 5 +X.
struct Aabb {
    double min_x = 0.0, min_y = 0.0, min_z = 0.0;
    double max_x = 0.0, max_y = 0.0, max_z = 0.0;
    friend bool operator==(const Aabb&, const Aabb&) = default;

    Aabb offset(double dx, double dy, double dz) const {
        return {min_x + dx, min_y + dy, min_z + dz, max_x + dx, max_y + dy, max_z + dz};
    }
    Vec3 closest_point(double x, double y, double z) const;
    double distance_to_point(double x, double y, double z) const;
    bool ray_intersects(Vec3 origin, Vec3 dir, double max_t) const;
    struct Hit {
        double t = 0.0;
        std::uint8_t face = 0;
    };
    std::optional<Hit> ray_hit_face(Vec3 origin, Vec3 dir, double max_t) const;
    std::uint8_t closest_face_from_inside(double x, double y, double z) const;
};

bool contains_box(std::span<const Aabb> boxes, const Aabb& b);

namespace aabb {

struct HorizontalSweep {
    double dx = 0.0;
    double dz = 0.0;
    Aabb aabb;
};

struct EntityCollisionResult {
    Aabb aabb;
    double dx = 0.0, dy = 0.0, dz = 0.0;
    bool collided_x = false;
    bool collided_y = false;
    bool collided_z = false;
    bool collided_horizontally = false;
    bool on_ground = false;
    bool hit_ceiling = false;
    bool stepped = false;
};

// The first protocol whose collision clips the larger horizontal axis first
// and whose step settle keeps the requested dy.
inline constexpr std::int32_t kNewCollisionProtocol = types::versions::v1_14;

// Clips a movement along one axis (0 x, 1 y, 2 z) of `moving` against the boxes.
double clip_axis(int axis, double v, const Aabb& moving, std::span<const Aabb> boxes);

HorizontalSweep sweep_horizontal(const Aabb& box, double dx, double dz, bool z_first,
                                 std::span<const Aabb> boxes);

EntityCollisionResult resolve_entity_collision_versioned(const Aabb& box, double dx, double dy,
                                                         double dz, double step_height,
                                                         bool on_ground,
                                                         std::span<const Aabb> boxes,
                                                         std::int32_t protocol);

inline EntityCollisionResult resolve_entity_collision(const Aabb& box, double dx, double dy,
                                                      double dz, double step_height, bool on_ground,
                                                      std::span<const Aabb> boxes) {
    return resolve_entity_collision_versioned(box, dx, dy, dz, step_height, on_ground, boxes, 47);
}

// Walks the cells a segment passes through, start cell first; `blocked` decides
// per cell. True means clear. Reaching `target` ends clear without asking the
// callback; more than 64 cells, or an unusable segment, count as not clear.
template <class Blocked>
bool dda_segment_clear(Vec3 start, Vec3 end, std::optional<types::BlockPos> target,
                       Blocked&& blocked) {
    const double c[6] = {start.x, start.y, start.z, end.x, end.y, end.z};
    for (double v : c) {
        if (!std::isfinite(v) || std::fabs(v) > 3.0e7) return false;
    }
    const double ex = end.x - start.x, ey = end.y - start.y, ez = end.z - start.z;
    const double len = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (!std::isfinite(len)) return false;
    types::BlockPos cell{floor_cell(start.x), floor_cell(start.y), floor_cell(start.z)};
    if (len < 1e-9) {
        if (target && *target == cell) return true;
        return !blocked(cell);
    }
    const double pull = std::min(0.25 * len, 1e-5);
    const Vec3 e2{end.x - ex / len * pull, end.y - ey / len * pull, end.z - ez / len * pull};
    const double d[3] = {e2.x - start.x, e2.y - start.y, e2.z - start.z};
    const double s[3] = {start.x, start.y, start.z};
    const types::BlockPos end_cell{floor_cell(e2.x), floor_cell(e2.y), floor_cell(e2.z)};
    std::int32_t cur[3] = {cell.x, cell.y, cell.z};
    int step[3];
    double t_delta[3], t_max[3];
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        step[a] = d[a] > 0 ? 1 : (d[a] < 0 ? -1 : 0);
        t_delta[a] = d[a] == 0 ? kInf : std::fabs(1.0 / d[a]);
        if (d[a] > 0)
            t_max[a] = (static_cast<double>(cur[a]) + 1.0 - s[a]) * t_delta[a];
        else if (d[a] < 0)
            t_max[a] = (s[a] - static_cast<double>(cur[a])) * t_delta[a];
        else
            t_max[a] = kInf;
    }
    for (int i = 0; i < 64; ++i) {
        const types::BlockPos here{cur[0], cur[1], cur[2]};
        if (target && *target == here) return true;
        if (blocked(here)) return false;
        if (here == end_cell) return true;
        int axis = 2;
        if (t_max[0] <= t_max[1] && t_max[0] <= t_max[2])
            axis = 0;
        else if (t_max[1] <= t_max[2])
            axis = 1;
        if (t_max[axis] > 1.000000001) return true;
        cur[axis] = types::saturating_add(cur[axis], step[axis]);
        t_max[axis] += t_delta[axis];
    }
    return false;
}

}  // namespace aabb
}  // namespace orvane::anticheat
