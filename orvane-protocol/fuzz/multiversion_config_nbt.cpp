// Fuzzes the walk over one nameless network-NBT tag of a registry entry.
#include <cstddef>
#include <cstdint>

#include "orvane/protocol/multiversion/config_phase.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    PacketReader reader(ByteView(data, size));
    if (auto bytes = multiversion::config_phase::skip_single_nameless_nbt_tag(reader)) {
        // What was walked is exactly what was read.
        if (bytes->size() != reader.pos()) __builtin_trap();
    }
    return 0;
}
