// Asking for a player record's lines ahead of a pass's locks on it.
//
// The tick's passes over every player reach each record cold: its
// connection thread wrote it since. Taken one after another, the misses of
// a record's locks and fields come one at a time; asked for a few records
// ahead, they overlap the work on the records before. Nothing is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvane/server/player.hpp"

namespace orvane::server {

// The lines of [at, at + size); `write` for those a lock or a store will write.
inline void fetch_lines(const void* at, std::size_t size, bool write) {
    const auto from = reinterpret_cast<std::uintptr_t>(at);
    for (std::uintptr_t line = from & ~std::uintptr_t{63}; line < from + size; line += 64) {
        if (write)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        else
            __builtin_prefetch(reinterpret_cast<const void*>(line));
    }
}

// A guarded field: its lock, written by the take, and what it guards beside it.
template <class G>
void fetch_guarded(const G& guarded) {
    fetch_lines(&guarded, sizeof(G), true);
}

// The state's lock and the lines of its value a pass reads: the location,
// and for `vitals` the abilities, health, food and game mode too.
enum class StateLines { location, vitals };
void fetch_state_lines(const ConnectedPlayer& p, StateLines which);

}  // namespace orvane::server
