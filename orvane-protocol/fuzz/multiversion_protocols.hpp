// The protocols a multi-version fuzz target picks from: one per serverbound
// row and per table epoch, so that every layout is reached.
#pragma once

#include <cstdint>
#include <vector>

#include "orvane/protocol/multiversion/version.hpp"

namespace orvane::protocol::multiversion::fuzzing {

inline const std::vector<std::int32_t>& protocols() {
    static const std::vector<std::int32_t> list = [] {
        std::vector<std::int32_t> out;
        int last_row = -1, last_epoch = -1, last_cb = -1;
        for (std::int32_t p = kNativeProtocol; p <= kNewestListedProtocol + 1; ++p) {
            if (!ProtocolVersion::is_listed(p) && p != kNewestListedProtocol + 1) continue;
            const int row = serverbound_row_index(p), epoch = epoch_index(p),
                      cb = clientbound_row_index(p);
            if (row != last_row || epoch != last_epoch || cb != last_cb) out.push_back(p);
            last_row = row, last_epoch = epoch, last_cb = cb;
        }
        return out;
    }();
    return list;
}

inline std::int32_t pick(std::uint8_t byte) {
    const auto& list = protocols();
    return list[byte % list.size()];
}

}  // namespace orvane::protocol::multiversion::fuzzing
