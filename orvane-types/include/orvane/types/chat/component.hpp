// ChatComponent: the rich text tree in which every player-facing text
// travels, with its builders, plain-text rendering, legacy colour-code
// parser, JSON writers per client protocol and JSON reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/json.hpp"
#include "orvane/types/chat/color.hpp"
#include "orvane/types/chat/event.hpp"

namespace orvane::types {

// Fields are reached through accessors named after them (`c.bold() = true`,
// `c.extra().push_back(...)`); the builders of the same names take arguments.
// Copying copies the whole tree deeply; there is no sharing.
class ChatComponent {
public:
    // No text, no translation key, nothing set.
    ChatComponent() = default;

    // Builders.
    // A component whose text is `text` (present also when empty); nothing else set.
    static ChatComponent text(std::string text);
    static ChatComponent text(std::string_view text) {
        return ChatComponent::text(std::string(text));
    }
    static ChatComponent text(const char* text) { return ChatComponent::text(std::string(text)); }
    // Sets the named colour and clears the hex colour.
    ChatComponent color(ChatColor color) &&;
    ChatComponent color(ChatColor color) const&;
    // Appends a child.
    ChatComponent extra(ChatComponent child) &&;
    ChatComponent extra(ChatComponent child) const&;
    ChatComponent click_event(ClickEvent event) &&;
    ChatComponent click_event(ClickEvent event) const&;
    ChatComponent hover_event(HoverEvent event) &&;
    ChatComponent hover_event(HoverEvent event) const&;

    // Fields, in declaration order. Tri-state flags: unset inherits from the parent.
    std::optional<std::string>& text() { return text_; }
    const std::optional<std::string>& text() const { return text_; }
    std::optional<std::string>& translate() { return translate_; }
    const std::optional<std::string>& translate() const { return translate_; }
    std::vector<ChatComponent>& with() { return with_; }
    const std::vector<ChatComponent>& with() const { return with_; }
    std::optional<ChatColor>& color() { return color_; }
    const std::optional<ChatColor>& color() const { return color_; }
    // '#' and six hex digits; wins over `color` in every written form.
    std::optional<std::string>& hex_color() { return hex_color_; }
    const std::optional<std::string>& hex_color() const { return hex_color_; }
    std::optional<bool>& bold() { return bold_; }
    const std::optional<bool>& bold() const { return bold_; }
    std::optional<bool>& italic() { return italic_; }
    const std::optional<bool>& italic() const { return italic_; }
    std::optional<bool>& underlined() { return underlined_; }
    const std::optional<bool>& underlined() const { return underlined_; }
    std::optional<bool>& strikethrough() { return strikethrough_; }
    const std::optional<bool>& strikethrough() const { return strikethrough_; }
    std::optional<bool>& obfuscated() { return obfuscated_; }
    const std::optional<bool>& obfuscated() const { return obfuscated_; }
    std::optional<std::string>& insertion() { return insertion_; }
    const std::optional<std::string>& insertion() const { return insertion_; }
    std::optional<ClickEvent>& click_event() { return click_event_; }
    const std::optional<ClickEvent>& click_event() const { return click_event_; }
    std::optional<HoverEvent>& hover_event() { return hover_event_; }
    const std::optional<HoverEvent>& hover_event() const { return hover_event_; }
    std::vector<ChatComponent>& extra() { return extra_; }
    const std::vector<ChatComponent>& extra() const { return extra_; }

    // Texts (else translation keys) depth first through `extra`; `with` is not visited.
    std::string to_plain_text() const;
    void append_plain_text(std::string& out) const;

    // Protocol-47 JSON text, keys in the fixed writer order.
    std::string to_json_string() const;
    // The same form as a JSON value (keys then in ascending byte order).
    common::JsonValue serialize() const;

    // Section-sign colour codes.
    static ChatComponent from_legacy_str(std::string_view text);
    static ChatComponent from_legacy_str_no_italic(std::string_view text);
    static ChatComponent from_legacy_item_str(std::string_view text, bool default_white);

    // JSON for a client protocol: below 735 the protocol-47 form without hex
    // colours; 735 to 769 the protocol-47 form unless a hover needs the 1.16
    // "contents" form; 770 and above the 1.21.5 form.
    std::string to_json_string_for_protocol(std::int32_t protocol) const;
    // For clients below 735.
    std::string to_json_string_legacy() const;
    // Every hex colour replaced by its nearest named colour (also inside show_text hovers).
    ChatComponent with_downgraded_hex_colors() const;
    bool has_any_hex_color() const;
    bool needs_1_16_hover_rewrite(std::int32_t protocol) const;

    // Exactly one JSON value with only white space around it.
    static common::JsonResult<ChatComponent> from_json_str(std::string_view text);
    // A component where the reader stands (text or value in memory).
    static common::JsonResult<ChatComponent> deserialize(common::JsonReader& reader);
    static common::JsonResult<ChatComponent> deserialize(const common::JsonValue& value);

    friend bool operator==(const ChatComponent&, const ChatComponent&) = default;

private:
    std::optional<std::string> text_;
    std::optional<std::string> translate_;
    std::vector<ChatComponent> with_;
    std::optional<ChatColor> color_;
    std::optional<std::string> hex_color_;
    std::optional<bool> bold_;
    std::optional<bool> italic_;
    std::optional<bool> underlined_;
    std::optional<bool> strikethrough_;
    std::optional<bool> obfuscated_;
    std::optional<std::string> insertion_;
    std::optional<ClickEvent> click_event_;
    std::optional<HoverEvent> hover_event_;
    std::vector<ChatComponent> extra_;
};

}  // namespace orvane::types
