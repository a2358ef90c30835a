// Fuzzes the text-component readers: byte 0 picks the protocol (NBT text from
// 765, JSON before). What reads is written for that protocol and for the
// other NBT spelling, and both must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "multiversion_protocols.hpp"
#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane::protocol;
    using namespace orvane::protocol::multiversion;
    using namespace orvane::types::versions;
    if (size < 1) return 0;
    const std::int32_t protocol = fuzzing::pick(data[0]);
    PacketReader reader(data + 1, size - 1);
    auto component = read_text_component(reader, protocol);
    if (!component) return 0;
    for (std::int32_t target : {protocol, v1_21_4, v1_21_5}) {
        if (target < v1_20_3) continue;
        Bytes out;
        write_text_component(out, *component, target);
        PacketReader again(out);
        // Text nested deeper than an NBT reader goes, or larger than its
        // budget, may be written but not read back.
        if (auto back = read_text_component(again, target); !back) {
            const auto text = back.error().to_string();
            if (text.find("depth") == std::string::npos && text.find("budget") == std::string::npos)
                std::abort();
        }
    }
    (void)chat_component_to_legacy_str(*component);
    return 0;
}
