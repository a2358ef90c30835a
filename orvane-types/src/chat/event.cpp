// Click and hover events: names, protocol-47 JSON form and readers.
#include <array>
#include <map>

#include <nlohmann/json.hpp>

#include "orvane/types/chat/component.hpp"
#include "orvane/types/chat/event.hpp"

namespace orvane::types {

using common::JsonKind;
using common::JsonReader;
using common::JsonResult;
using common::JsonValue;

namespace {

constexpr std::array<std::string_view, 5> kClickNames{"open_url", "run_command", "suggest_command",
                                                      "change_page", "copy_to_clipboard"};
constexpr std::array<std::string_view, 4> kHoverNames{"show_text", "show_item", "show_entity",
                                                      "show_achievement"};

// The action: its name, or an object with the name as its only key holding null.
JsonResult<std::size_t> read_action(JsonReader& r, std::span<const std::string_view> names) {
    const JsonKind kind = r.peek();
    if (kind == JsonKind::string) return r.read_variant(names);
    if (kind != JsonKind::object) {
        if (r.reads_text()) return std::unexpected(r.error_at_next("expected value"));
        return std::unexpected(r.invalid_type("string or map"));
    }
    const bool single_key = r.next_size() == 1;
    if (!single_key && !r.reads_text()) {
        return std::unexpected(r.error("invalid value: map, expected map with a single key"));
    }
    if (auto open = r.begin_object(); !open) return std::unexpected(open.error());
    auto key = r.next_key();
    if (!key) return std::unexpected(r.error("expected value"));
    std::size_t index = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *key) index = i;
    }
    if (index == names.size()) {
        return std::unexpected(r.unknown_variant(*key, common::json_one_of(names)));
    }
    if (!r.peek_null()) return std::unexpected(r.invalid_type("unit"));
    r.skip();
    if (r.next_key()) return std::unexpected(r.error("expected `}`"));
    return index;
}

// The decimal text of a page number.
std::string page_text(const JsonValue& page) {
    return common::json_number_text(page);
}

}  // namespace

std::string_view json_name(ClickAction action) {
    return kClickNames[static_cast<std::size_t>(action) % kClickNames.size()];
}
std::string_view json_name(HoverAction action) {
    return kHoverNames[static_cast<std::size_t>(action) % kHoverNames.size()];
}

std::optional<ClickAction> click_action_from_json_name(std::string_view name) {
    for (std::size_t i = 0; i < kClickNames.size(); ++i) {
        if (kClickNames[i] == name) return static_cast<ClickAction>(i);
    }
    return std::nullopt;
}

std::optional<HoverAction> hover_action_from_json_name(std::string_view name) {
    for (std::size_t i = 0; i < kHoverNames.size(); ++i) {
        if (kHoverNames[i] == name) return static_cast<HoverAction>(i);
    }
    return std::nullopt;
}

JsonResult<ClickAction> read_click_action(JsonReader& reader) {
    auto i = read_action(reader, kClickNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<ClickAction>(*i);
}

JsonResult<HoverAction> read_hover_action(JsonReader& reader) {
    auto i = read_action(reader, kHoverNames);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<HoverAction>(*i);
}

void ClickEvent::append_json(std::string& out) const {
    out += "{\"action\":";
    common::append_json_string(out, json_name(action));
    out += ",\"value\":";
    common::append_json_string(out, value);
    out += '}';
}

JsonValue ClickEvent::to_json_value() const {
    JsonValue v = JsonValue::object();
    v["action"] = std::string(json_name(action));
    v["value"] = value;
    return v;
}

JsonResult<ClickEvent> ClickEvent::read(JsonReader& r) {
    constexpr std::string_view kExpected = "struct ClickEventDe";
    std::optional<ClickAction> action;
    std::optional<std::string> value, url, command;
    std::optional<JsonValue> page;

    auto read_text = [&](std::optional<std::string>& slot) -> JsonResult<void> {
        auto s = r.read_optional_string();
        if (!s) return std::unexpected(std::move(s.error()));
        slot = std::move(*s);
        return {};
    };
    auto read_page = [&]() -> JsonResult<void> {
        auto v = r.read_value();
        if (!v) return std::unexpected(std::move(v.error()));
        if (!v->is_null()) page = std::move(*v);
        return {};
    };
    auto read_slot = [&](unsigned field) -> JsonResult<void> {
        switch (field) {
            case 0: {
                auto a = read_click_action(r);
                if (!a) return std::unexpected(std::move(a.error()));
                action = *a;
                return {};
            }
            case 1:
                return read_text(value);
            case 2:
                return read_text(url);
            case 3:
                return read_text(command);
            default:
                return read_page();
        }
    };

    const JsonKind kind = r.peek();
    if (kind == JsonKind::object) {
        static constexpr common::JsonFieldKey kKeys[] = {
            {"action", 0}, {"value", 1}, {"url", 2}, {"command", 3}, {"page", 4}};
        if (auto open = r.begin_object(kExpected); !open) return std::unexpected(open.error());
        if (auto filled = common::read_fields(r, kKeys, read_slot); !filled) {
            return std::unexpected(std::move(filled.error()));
        }
        if (!action) return std::unexpected(r.missing_field("action"));
    } else if (kind == JsonKind::array) {
        const std::size_t length = r.next_size();
        if (auto open = r.begin_array(kExpected); !open) return std::unexpected(open.error());
        if (!r.next_element()) {
            return std::unexpected(r.invalid_length(0, "struct ClickEventDe with 5 elements"));
        }
        for (unsigned field = 0; field < 5; ++field) {
            if (field > 0 && !r.next_element()) break;
            if (auto filled = read_slot(field); !filled) return std::unexpected(filled.error());
            if (field == 4 && r.next_element()) {
                if (r.reads_text()) return std::unexpected(r.error_at_next("trailing characters"));
                return std::unexpected(r.invalid_length(length, "fewer elements in array"));
            }
        }
        // A shorter array closed itself in next_element().
    } else {
        return std::unexpected(r.invalid_type(kExpected));
    }

    ClickEvent event;
    event.action = *action;
    if (value) {
        event.value = std::move(*value);
    } else if (url) {
        event.value = std::move(*url);
    } else if (command) {
        event.value = std::move(*command);
    } else if (page && page->is_number()) {
        event.value = page_text(*page);
    } else if (page && page->is_string()) {
        event.value = page->get<std::string>();
    } else {
        return std::unexpected(r.missing_field("value"));
    }
    return event;
}

HoverEvent HoverEvent::show_text(ChatComponent component) {
    HoverEvent event;
    event.action = HoverAction::show_text;
    event.value = component.serialize();
    return event;
}

void HoverEvent::append_json(std::string& out) const {
    out += "{\"action\":";
    common::append_json_string(out, json_name(action));
    out += ",\"value\":";
    common::append_json(out, *value);
    out += '}';
}

JsonValue HoverEvent::to_json_value() const {
    JsonValue v = JsonValue::object();
    v["action"] = std::string(json_name(action));
    v["value"] = *value;
    return v;
}

JsonResult<HoverEvent> HoverEvent::read(JsonReader& r) {
    if (auto open = r.begin_object("struct HoverEventDe"); !open)
        return std::unexpected(open.error());
    std::optional<HoverAction> action;
    std::optional<JsonValue> value, contents;
    JsonValue other_keys = JsonValue::object();
    bool seen[3] = {false, false, false};
    static constexpr std::string_view kNames[3] = {"action", "value", "contents"};

    while (auto key = r.next_key()) {
        int field = -1;
        for (int i = 0; i < 3; ++i) {
            if (kNames[i] == *key) field = i;
        }
        if (field < 0) {
            std::string name(*key);
            auto v = r.read_value();
            if (!v) return std::unexpected(std::move(v.error()));
            other_keys[name] = std::move(*v);  // a repeated key: the last one wins
            continue;
        }
        if (seen[field]) return std::unexpected(r.duplicate_field(kNames[field]));
        seen[field] = true;
        if (field == 0) {
            auto a = read_hover_action(r);
            if (!a) return std::unexpected(std::move(a.error()));
            action = *a;
            continue;
        }
        auto v = r.read_value();
        if (!v) return std::unexpected(std::move(v.error()));
        if (!v->is_null()) (field == 1 ? value : contents) = std::move(*v);
    }
    if (!action) return std::unexpected(r.missing_field("action"));

    HoverEvent event;
    event.action = *action;
    if (value) {
        event.value = std::move(*value);
    } else if (contents) {
        event.value = std::move(*contents);
    } else if (!other_keys.empty()) {
        event.value = std::move(other_keys);
    } else {
        event.value = JsonValue("");
    }
    return event;
}

}  // namespace orvane::types
