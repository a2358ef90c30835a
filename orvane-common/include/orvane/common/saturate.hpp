// Block coordinates of positions a client chose: any double, NaN included,
// lands on a 32-bit value instead of undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvane::common {

// Floor, then clamp to the 32-bit range; NaN gives 0.
inline std::int32_t saturating_floor_i32(double v) {
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    if (f <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

}  // namespace orvane::common
