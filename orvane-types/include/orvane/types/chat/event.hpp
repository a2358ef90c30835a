// Click and hover events of chat components: the records, their protocol-47
// JSON form and their readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/json.hpp"

namespace orvane::types {

enum class ClickAction : std::uint8_t {
    open_url,
    run_command,
    suggest_command,
    change_page,
    copy_to_clipboard,
};

enum class HoverAction : std::uint8_t {
    show_text,
    show_item,
    show_entity,
    show_achievement,
};

// "open_url", ..., "copy_to_clipboard" / "show_text", ..., "show_achievement".
std::string_view json_name(ClickAction action);
std::string_view json_name(HoverAction action);
// Exact names only.
std::optional<ClickAction> click_action_from_json_name(std::string_view name);
std::optional<HoverAction> hover_action_from_json_name(std::string_view name);

class ChatComponent;

struct ClickEvent {
    ClickAction action = ClickAction::open_url;
    // As the client receives it; not checked against the action.
    std::string value;

    // {"action":"...","value":"..."}
    void append_json(std::string& out) const;
    common::JsonValue to_json_value() const;

    // Object form (keys action, value, url, command, page) or array form.
    static common::JsonResult<ClickEvent> read(common::JsonReader& reader);

    friend bool operator==(const ClickEvent&, const ClickEvent&) = default;
};

struct HoverEvent {
    HoverAction action = HoverAction::show_text;
    // The payload exactly as built or read; any JSON value.
    common::JsonBox value;

    // Consumes the component; the payload is its protocol-47 form as a JSON value.
    static HoverEvent show_text(ChatComponent component);

    // {"action":"...","value":<payload>}
    void append_json(std::string& out) const;
    common::JsonValue to_json_value() const;

    // Object form: action with value, contents or the payload inline.
    static common::JsonResult<HoverEvent> read(common::JsonReader& reader);

    friend bool operator==(const HoverEvent&, const HoverEvent&) = default;
};

// An action given as its name, or as an object whose only key is the name
// holding null.
common::JsonResult<ClickAction> read_click_action(common::JsonReader& reader);
common::JsonResult<HoverAction> read_hover_action(common::JsonReader& reader);

}  // namespace orvane::types
