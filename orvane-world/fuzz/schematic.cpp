// Fuzzes the schematic reader: the input is a schematic file's bytes.
#include <cstdint>

#include "orvane/world/schematic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small inputs keep the inflated size (and so the schematic) small.
    if (size > 4096) return 0;
    auto s = orvane::world::Schematic::from_bytes({data, size});
    if (!s) return 0;
    if (s->blocks.size() != std::size_t{s->width} * s->height * s->length) __builtin_trap();
    // Keep the written form small enough to stay fast.
    if (s->blocks.size() <= (1u << 16)) {
        auto back = orvane::world::Schematic::from_nbt(s->to_nbt());
        if (!back || back->blocks != s->blocks) __builtin_trap();
    }
    return 0;
}
