// Fuzzes entity metadata decoding; a decoded map is encoded and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvane/protocol/metadata.hpp"
#include "orvane/protocol/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvane::protocol::EntityMetadata;
    orvane::protocol::PacketReader reader(data, size);
    auto map = EntityMetadata::decode(reader);
    if (!map) return 0;
    std::vector<std::uint8_t> bytes;
    map->encode(bytes);
    orvane::protocol::PacketReader again(bytes);
    auto back = EntityMetadata::decode(again);
    if (!back) std::abort();  // what was written must read back
    return 0;
}
