// An axis-aligned box in world coordinates (blocks).
#pragma once

namespace orvane::anticheat {

struct Aabb {
    double min_x = 0.0, min_y = 0.0, min_z = 0.0;
    double max_x = 0.0, max_y = 0.0, max_z = 0.0;
    friend bool operator==(const Aabb&, const Aabb&) = default;
};

}  // namespace orvane::anticheat
