// Helpers of the chat JSON forms for newer client protocols: the 1.16 form
// (hover "contents") and the 1.21.5 form ("click_event", "hover_event").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/json.hpp"
#include "orvane/types/chat/component.hpp"

namespace orvane::types {

// Walks over JSON values stop at this depth: a value at depth 129 or more is
// neither examined nor changed.
inline constexpr std::size_t kChatJsonWalkDepth = 129;

// The 1.16 form of the component for protocol `protocol` (735 to 769).
common::JsonValue component_to_1_16_to_1_21_4_json_value(const ChatComponent& component,
                                                         std::int32_t protocol);
// The 1.21.5 form (protocol 770 and above).
common::JsonValue component_to_1_21_5_json_value(const ChatComponent& component);

bool json_value_has_hex_color(const common::JsonValue& value, std::size_t depth);
bool json_value_has_1_16_hover_rewrite(const common::JsonValue& value, std::int32_t protocol,
                                       std::size_t depth);
void downgrade_hex_colors_in_json_value(common::JsonValue& value, std::size_t depth);

// namespace:path or path; a-z 0-9 _ - . (and / in the path).
bool is_valid_resource_id(std::string_view text);
// A UUID string in hyphenated lower case, or an array of four 32-bit integers
// unchanged; none for anything else.
std::optional<common::JsonValue> normalize_uuid_json(const common::JsonValue& value);
// Replaces a "count" member by an integer from 1 to 99.
void clamp_show_item_count(common::JsonValue& object);
// Without control characters (U+0000-U+001F, U+007F-U+009F) and section signs.
std::string sanitize_command_str(std::string_view text);
// The web address rule of open_url in the 1.21.5 form.
bool is_valid_click_url(std::string_view url);

}  // namespace orvane::types
