// Fuzzes the chunk NBT layout: the input is an uncompressed NBT document.
#include <cstdint>

#include "orvane/nbt/io.hpp"
#include "orvane/world/anvil.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = orvane::nbt::from_bytes_with_budget({data, size}, 1u << 24, 100000);
    if (!doc) return 0;
    auto chunk = orvane::world::chunk_from_nbt(0, 0, doc->second);
    if (!chunk) return 0;
    // What was read must be written and read back the same way.
    auto root = orvane::world::chunk_to_nbt(*chunk);
    auto back = orvane::world::chunk_from_nbt(0, 0, root);
    if (!back) __builtin_trap();
    for (std::size_t s = 0; s < orvane::world::kSectionCount; ++s) {
        const auto& a = chunk->sections[s];
        const auto& b = back->sections[s];
        if (a && b && a->states != b->states) __builtin_trap();
    }
    return 0;
}
