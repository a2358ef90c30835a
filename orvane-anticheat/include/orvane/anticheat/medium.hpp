// What the medium and surface probes find in the blocks round a box: plain
// values, kept apart from the prediction so a player's state can hold them.
#pragma once

#include <optional>

namespace orvane::anticheat {

struct SurfaceProbe {
    std::optional<double> alt_friction;
    double friction = 0.91;
    bool on_soul_sand = false;
    bool on_ice = false;
    bool on_slime = false;
    bool on_bed = false;
    bool no_center_support = false;
    bool corner_support = false;
    bool operator==(const SurfaceProbe&) const = default;
};

struct MediumInfo {
    double water_depth = 0.0;
    bool in_water = false;
    bool touching_water = false;
    bool in_lava = false;
    bool in_web = false;
    bool on_climbable = false;
    bool on_soul_sand = false;
    bool on_ice = false;
    bool on_slime = false;
    bool on_bed = false;
    bool liquid_near_feet = false;
    bool eyes_in_water = false;
    bool in_flowing_water = false;
    SurfaceProbe surface;
    bool operator==(const MediumInfo&) const = default;
};

}  // namespace orvane::anticheat
