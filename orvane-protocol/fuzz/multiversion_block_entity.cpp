// Fuzzes the block-entity conversion: byte 0 picks one of the 25 block-entity
// names, byte 1 the protocol, the rest is the 1.8 NBT. What the converter gives
// must read back as the root compound form of that protocol.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orvane/protocol/multiversion/chunk_translator.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

using namespace orvane::types::versions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    if (size < 2) return 0;
    static const char* const kNames[] = {"bed",         "banner",        "skull",
                                         "furnace",     "chest",         "trapped_chest",
                                         "ender_chest", "jukebox",       "dispenser",
                                         "dropper",     "sign",          "mob_spawner",
                                         "piston",      "brewing_stand", "enchanting_table",
                                         "end_portal",  "beacon",        "daylight_detector",
                                         "hopper",      "comparator",    "structure_block",
                                         "end_gateway", "command_block", "shulker_box",
                                         "flower_pot"};
    static const std::int32_t kProtocols[] = {110, 340, 393, 735, 757, 763, 766, 770};
    const std::string_view name = kNames[data[0] % std::size(kNames)];
    const std::int32_t protocol = kProtocols[data[1] % std::size(kProtocols)];
    const std::span<const std::uint8_t> nbt(data + 2, size - 2);
    const auto out = convert_block_entity_nbt_for_version(name, -3, 70, 12345, nbt, protocol);
    if (!out) return 0;
    if (out->empty() || (*out)[0] != kTagCompound) std::abort();
    // Up to 763 a root name of length 0 follows the tag.
    const std::size_t body = protocol <= v1_20 ? 3 : 1;
    if (out->size() < body) std::abort();
    PacketReader reader(std::span<const std::uint8_t>(*out).subspan(body));
    const auto back = read_compound_entries(reader, 0);
    // Sign text turned into nested compounds may pass the reader's depth.
    if (!back && back.error().to_string().find("depth") == std::string::npos) std::abort();
    return 0;
}
