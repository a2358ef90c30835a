// The coarse monotonic clock: Linux keeps it in the vDSO page, updated at each
// timer tick, so a reading is a few loads with no hardware counter read.
#include <time.h>

#include "orvane/common/platform.hpp"

namespace orvane::common::platform {

std::chrono::steady_clock::time_point coarse_steady_now() noexcept {
#ifdef CLOCK_MONOTONIC_COARSE
    timespec ts{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0) {
        const auto since = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
    }
#endif
    return std::chrono::steady_clock::now();
}

}  // namespace orvane::common::platform
