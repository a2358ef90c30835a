// Compile-time checks of packet-id tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::protocol::packets {

// True when no id appears twice in the table.
template <class Table>
constexpr bool ids_unique(const Table& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            if (ids[i] == ids[j]) return false;
    return true;
}

// As ids_unique, but entries whose `shared` flag is set may repeat an id (the
// variants that are two views of one packet, and those no id of this protocol
// belongs to).
template <class Table, class Flags>
constexpr bool ids_unique_except(const Table& ids, const Flags& shared) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (shared[i]) continue;
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            if (!shared[j] && ids[i] == ids[j]) return false;
    }
    return true;
}

}  // namespace orvane::protocol::packets
