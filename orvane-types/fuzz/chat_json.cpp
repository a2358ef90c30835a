// Fuzzes the chat JSON reader and every writer of what it reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvane/types/chat.hpp"

using namespace orvane::types;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto component = ChatComponent::from_json_str(text);
    if (!component) {
        (void)component.error().to_string();
        return 0;
    }
    const std::string json47 = component->to_json_string();
    // Reading back may meet the nesting limit: the written form can nest deeper
    // than the text it came from (arrays become "extra" lists).
    (void)ChatComponent::from_json_str(json47);
    for (std::int32_t protocol : {47, 734, 740, 765, 766, 769, 770}) {
        (void)component->to_json_string_for_protocol(protocol);
    }
    (void)component->to_plain_text();
    (void)chat_component_to_legacy_str(*component);
    (void)ChatComponent::deserialize(component->serialize());
    return 0;
}
