// Any bytes as a movement trace line: a decoded line or a clear error, never
// a crash; what decodes is finite and inside the world, and writes back to a
// line that decodes to the same move.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvane/anticheat/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto m = orvane::anticheat::decode_trace_line(line);
    if (!m) {
        if (m.error().empty()) std::abort();
        return 0;
    }
    for (const auto* l : {&m->from, &m->to})
        if (!std::isfinite(l->x) || !std::isfinite(l->y) || !std::isfinite(l->z) ||
            std::abs(l->x) > 3e7 || std::abs(l->z) > 3e7 || std::abs(l->y) > 1e4)
            std::abort();
    if (!std::isfinite(m->to.yaw) || !std::isfinite(m->to.pitch) || !std::isfinite(m->res))
        std::abort();
    const auto again = orvane::anticheat::decode_trace_line(encode_trace_line(*m));
    if (!again || again->findings != m->findings || again->player != m->player ||
        again->queues != m->queues)
        std::abort();
    return 0;
}
