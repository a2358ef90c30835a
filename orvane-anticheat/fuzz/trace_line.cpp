// Any bytes as a movement trace line: a decoded line or a clear error, never
// a crash; what decodes is finite and inside the world, and writes back to a
// line that decodes to the same move. A stall's or a write's line writes back
// alike too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "orvane/anticheat/trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto e = orvane::anticheat::decode_trace_entry(line);
    if (!e && e.error().empty()) std::abort();
    if (e) {
        if (const auto* s = std::get_if<orvane::anticheat::TraceStall>(&*e)) {
            if (s->to_ms <= s->from_ms) std::abort();
            const auto again = orvane::anticheat::decode_trace_entry(encode_trace_stall(*s));
            if (!again || std::get<orvane::anticheat::TraceStall>(*again) != *s) std::abort();
            return 0;
        }
        if (const auto* w = std::get_if<orvane::anticheat::TraceWritten>(&*e)) {
            if (w->at_ms > w->told_ms) std::abort();
            const auto again = orvane::anticheat::decode_trace_entry(encode_trace_written(*w));
            if (!again || std::get<orvane::anticheat::TraceWritten>(*again) != *w) std::abort();
            return 0;
        }
        if (const auto* w = std::get_if<orvane::anticheat::TraceWriteWait>(&*e)) {
            if (w->from_ms > w->told_ms || (w->to_ms != 0 && w->to_ms < w->from_ms)) std::abort();
            const auto again = orvane::anticheat::decode_trace_entry(encode_trace_write_wait(*w));
            if (!again || std::get<orvane::anticheat::TraceWriteWait>(*again) != *w) std::abort();
            return 0;
        }
    }
    const auto m = orvane::anticheat::decode_trace_line(line);
    if (e.has_value() != m.has_value()) std::abort();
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
