// What every NBT reader fuzz target checks: a tree that reads back must write,
// and its bytes must read back to the same bytes.
#pragma once

#include <cstdlib>

#include "orvane/nbt/io.hpp"

namespace nbt_fuzz {

inline void check_round_trip(const orvane::nbt::NamedCompound& doc) {
    using namespace orvane::nbt;
    auto bytes = to_bytes(doc.first, doc.second);
    if (!bytes) std::abort();
    auto again = from_bytes(*bytes);
    if (!again) std::abort();
    auto bytes2 = to_bytes(again->first, again->second);
    if (!bytes2 || *bytes2 != *bytes) std::abort();
    (void)doc.second.to_snbt();
}

}  // namespace nbt_fuzz
