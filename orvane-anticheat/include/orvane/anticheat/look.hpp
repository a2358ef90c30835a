// Look maths shared by the combat and world checks, and the small
// fixed-capacity lists they build on the stack.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "orvane/anticheat/aabb.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::anticheat {

using namespace types::versions;

// A player's eye heights above its feet: standing, crouched before 1.14
// and crouched from 1.14 on (protocol 477), and swimming or crawling.
inline constexpr double kStandingEyes = 1.62;
inline constexpr double kSneakingEyesOld = 1.54;
inline constexpr double kSneakingEyes = 1.27;
inline constexpr double kSwimmingEyes = 0.4;

// The eye height of a player's pose: standing, or crouched by protocol.
inline double single_eye_height(bool sneaking, std::int32_t protocol) {
    if (!sneaking) return kStandingEyes;
    return protocol >= v1_14 ? kSneakingEyes : kSneakingEyesOld;
}

// The unit look of a yaw and pitch in degrees.
inline Vec3 look_vector(double yaw_deg, double pitch_deg) {
    const double yaw = yaw_deg * std::numbers::pi / 180.0;
    const double pitch = pitch_deg * std::numbers::pi / 180.0;
    return {-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

inline double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double length(const Vec3& v) {
    return std::sqrt(dot(v, v));
}
inline Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Degrees between two unit looks; the dot product is clamped so rounding never gives NaN.
inline double angle_between(const Vec3& a, const Vec3& b) {
    return std::acos(std::clamp(dot(a, b), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// Degrees between a unit look and any vector; a vector shorter than `min_len` gives 0.
inline double angle_to(const Vec3& unit, const Vec3& v, double min_len = 1e-6) {
    const double len = length(v);
    if (!(len > min_len)) return 0.0;
    return std::acos(std::clamp(dot(unit, v) / len, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// A yaw difference reduced to [-180, 180).
inline double wrap180(double deg) {
    if (!std::isfinite(deg)) return 0.0;
    double r = std::fmod(deg + 180.0, 360.0);
    if (r < 0.0) r += 360.0;
    return r - 180.0;
}

inline Vec3 box_center(const Aabb& b) {
    return {(b.min_x + b.max_x) * 0.5, (b.min_y + b.max_y) * 0.5, (b.min_z + b.max_z) * 0.5};
}

inline Aabb grow(const Aabb& b, double h, double v) {
    return {b.min_x - h, b.min_y - v, b.min_z - h, b.max_x + h, b.max_y + v, b.max_z + h};
}

// The 8 corners and 6 face centres of a box.
inline std::array<Vec3, 14> box_sample_points(const Aabb& b) {
    const Vec3 c = box_center(b);
    return {{{b.min_x, b.min_y, b.min_z},
             {b.max_x, b.min_y, b.min_z},
             {b.min_x, b.max_y, b.min_z},
             {b.max_x, b.max_y, b.min_z},
             {b.min_x, b.min_y, b.max_z},
             {b.max_x, b.min_y, b.max_z},
             {b.min_x, b.max_y, b.max_z},
             {b.max_x, b.max_y, b.max_z},
             {b.min_x, c.y, c.z},
             {b.max_x, c.y, c.z},
             {c.x, b.min_y, c.z},
             {c.x, b.max_y, c.z},
             {c.x, c.y, b.min_z},
             {c.x, c.y, b.max_z}}};
}

// A list that never allocates: a push past the capacity is dropped.
template <class T, std::size_t N>
struct FixedList {
    std::array<T, N> items{};
    std::size_t count = 0;

    bool push(const T& v) {
        if (count >= N) return false;
        items[count++] = v;
        return true;
    }
    bool full() const { return count >= N; }
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + count; }
    const T& operator[](std::size_t i) const { return items[i]; }
};

// Eye points: finite, within the capacity, none within `tolerance` of another on every axis.
template <std::size_t N>
struct EyeList : FixedList<Vec3, N> {
    double tolerance = 1e-6;

    bool add(const Vec3& e) {
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z)) return false;
        if (this->full()) return false;
        for (const Vec3& o : *this)
            if (std::abs(o.x - e.x) <= tolerance && std::abs(o.y - e.y) <= tolerance &&
                std::abs(o.z - e.z) <= tolerance)
                return false;
        return this->push(e);
    }
};

}  // namespace orvane::anticheat
