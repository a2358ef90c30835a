// One judged move of a per-player movement trace: the line test runs append
// (ORVANE_ANTICHEAT_TRACE) and the replayer reads back.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/types/position.hpp"

namespace orvane::anticheat {

struct TraceMove {
    std::string player;
    std::uint64_t ms = 0;      // engine clock of the packet
    types::Location from, to;  // from: position and on_ground only
    bool has_position = true;
    double res = 0.0;  // the prediction's best residual
    std::uint32_t simulations = 0;
    std::array<std::uint32_t, 3> knockbacks{};  // pending, confirmed, matched (0/1)
    std::vector<std::string> findings;          // labels, in order

    friend bool operator==(const TraceMove&, const TraceMove&) = default;
};

inline constexpr std::size_t kMaxTraceLine = 16 * 1024;

// One line, without its newline.
std::string encode_trace_line(const TraceMove& move);
// A clear error for anything that is not one well-formed line: bad JSON,
// missing or mistyped fields, coordinates past the world's bounds, an angle
// that is not finite, too long a line or too many findings.
std::expected<TraceMove, std::string> decode_trace_line(std::string_view line);

}  // namespace orvane::anticheat
