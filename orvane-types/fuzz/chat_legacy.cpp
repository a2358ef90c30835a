// Fuzzes the legacy colour-code parser and the writers of its result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvane/types/chat.hpp"

using namespace orvane::types;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int variant = 0; variant < 3; ++variant) {
        const ChatComponent c = variant == 0   ? ChatComponent::from_legacy_str(text)
                                : variant == 1 ? ChatComponent::from_legacy_str_no_italic(text)
                                               : ChatComponent::from_legacy_item_str(text, true);
        const std::string json = c.to_json_string_legacy();
        // The writer's text is always valid JSON that the reader accepts.
        if (!ChatComponent::from_json_str(json)) __builtin_trap();
        (void)c.to_json_string_for_protocol(770);
        const std::string legacy = chat_component_to_legacy_str(c);
        (void)ChatComponent::from_legacy_str(legacy);
    }
    return 0;
}
