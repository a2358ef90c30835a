// Legacy section-sign text of item names, lore lines and flattened messages.
#include "orvane/types/chat/legacy_text.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/protocol/multiversion/items.hpp"

namespace orvane::protocol::multiversion {

namespace {

// Text that looks like JSON chat text and reads as it.
std::optional<types::ChatComponent> as_json_text(std::string_view text) {
    const std::string_view t = common::trim_white_space(text);
    // A look at the first character spares ordinary names the JSON parser. A name such as "[VIP]
    // Sword" passes this test but fails to parse below, and so still counts as plain text.
    if (t.empty() || (t.front() != '"' && t.front() != '[' && t.front() != '{'))
        return std::nullopt;
    auto c = types::ChatComponent::from_json_str(t);
    if (!c) return std::nullopt;
    return std::move(*c);
}

}  // namespace

std::string chat_component_to_legacy_str(const types::ChatComponent& component) {
    return types::chat_component_to_legacy_str(component);
}

std::string json_to_legacy_text(std::string_view text) {
    // Text that is not JSON comes back unchanged, so section-sign text passes straight through.
    if (auto c = as_json_text(text)) return types::chat_component_to_legacy_str(*c);
    return std::string(text);
}

types::ChatComponent legacy_item_text_component(std::string_view text) {
    if (auto c = as_json_text(text)) {
        // The client draws custom item names in italics unless told otherwise, so an unset italic
        // becomes an explicit false. A value given in the JSON is kept.
        if (!c->italic()) c->italic() = false;
        return std::move(*c);
    }
    return types::ChatComponent::from_legacy_item_str(text, true);
}

std::string legacy_item_display_to_json(std::string_view text, std::int32_t protocol) {
    return legacy_item_text_component(text).to_json_string_for_protocol(protocol);
}

}  // namespace orvane::protocol::multiversion
