// Legacy section-sign text: the parser's style state and the writer that
// flattens a component tree back into one section-sign string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvane/types/chat/component.hpp"

namespace orvane::types {

// The style in force while legacy text is scanned or written.
struct LegacyStyle {
    std::optional<std::string> hex_color;
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool strikethrough = false;
    bool obfuscated = false;
    std::optional<ChatColor> color;

    friend bool operator==(const LegacyStyle&, const LegacyStyle&) = default;
};

// The scan behind the ChatComponent::from_legacy_* constructors.
ChatComponent parse_legacy_str(std::string_view text, bool explicit_italic, bool default_white);
// Closes a run: moves non-empty pending text into a new child of `root`.
void flush_legacy_segment(ChatComponent& root, std::string& pending, const LegacyStyle& style,
                          bool explicit_italic, bool default_white);

// The component tree as one string of section-sign codes and texts, each
// child inheriting its parent's colour and flags (hex colours as their
// nearest named colour). Never fails.
std::string chat_component_to_legacy_str(const ChatComponent& component);
// Appends one component and its children; `inherited` is the parent's
// effective style, `state` what the output so far leaves in force. Only the
// named colour and the five flags of the styles are used.
void append_legacy_component(const ChatComponent& component, const LegacyStyle& inherited,
                             LegacyStyle& state, std::string& out);

}  // namespace orvane::types
