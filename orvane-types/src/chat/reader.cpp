// Chat JSON reader: a string, an array or an object becomes a ChatComponent.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "orvane/types/chat/component.hpp"

namespace orvane::types {

using common::JsonError;
using common::JsonKind;
using common::JsonReader;
using common::JsonResult;

namespace {

// Handed to invalid_type when the value is a number, a boolean or null.
constexpr std::string_view kExpectedComponent = "a Minecraft JSON chat string, array, or object";

// The object form as read, before its colour is resolved.
struct ChatComponentObject {
    // An empty optional stands for a member that was not given, which stays distinct from an empty
    // string or an explicit false.
    std::optional<std::string> text;
    std::optional<std::string> translate;
    std::vector<ChatComponent> with;
    // Kept as raw text because it may be a name, a hex value or "reset"; into_component tells them
    // apart.
    std::optional<std::string> color;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underlined;
    std::optional<bool> strikethrough;
    std::optional<bool> obfuscated;
    std::optional<std::string> insertion;
    std::optional<ClickEvent> click_event;
    std::optional<HoverEvent> hover_event;
    std::vector<ChatComponent> extra;

    // Moves every field over; only the colour text is resolved (or refused).
    std::expected<ChatComponent, std::string> into_component() &&;
};

// Returns the digit's value, so 'b' and 'B' both give 11, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '#' and exactly six hex digits, to '#' and the digits in lower case.
std::optional<std::string> normalize_hex_color(std::string_view text) {
    // The length check counts the '#', so the three-digit short form "#fff" is refused.
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::string out = "#";
    for (char c : text.substr(1)) {
        const int v = hex_value(c);
        if (v < 0) return std::nullopt;
        // The sign check above must come first, as v is used as an index. "#FF00aa" comes out as
        // "#ff00aa".
        out += "0123456789abcdef"[v];
    }
    return out;
}

// Consumes the object, hence the && qualifier. The error is a bare message because there is no
// reader here; read_object turns it into a JsonError.
std::expected<ChatComponent, std::string> ChatComponentObject::into_component() && {
    ChatComponent c;
    // "reset" is treated like a missing colour: neither the named nor the hex colour is set.
    // Otherwise exactly one of the two is set, chosen by the leading '#'.
    if (color && *color != "reset") {
        if (!color->empty() && color->front() == '#') {
            auto hex = normalize_hex_color(*color);
            if (!hex) return std::unexpected(fmt::format("invalid hex chat color: {}", *color));
            c.hex_color() = std::move(*hex);
        } else {
            auto named = ChatColor::from_json_name(*color);
            if (!named) return std::unexpected(fmt::format("unknown chat color: {}", *color));
            c.color() = *named;
        }
    }
    c.text() = std::move(text);
    c.translate() = std::move(translate);
    c.with() = std::move(with);
    c.bold() = bold;
    c.italic() = italic;
    c.underlined() = underlined;
    c.strikethrough() = strikethrough;
    c.obfuscated() = obfuscated;
    c.insertion() = std::move(insertion);
    c.click_event() = std::move(click_event);
    c.hover_event() = std::move(hover_event);
    c.extra() = std::move(extra);
    return c;
}

// Declared ahead because the readers call each other: a component may be an object, whose lists
// hold components again.
JsonResult<ChatComponent> read_component(JsonReader& r);

// Appends to `list` in reading order and stops at the first bad element, passing its error up. The
// caller then gives up the whole component, so a partly filled list is not used.
JsonResult<void> read_list(JsonReader& r, std::vector<ChatComponent>& list) {
    if (auto open = r.begin_array("a sequence"); !open) return open;
    while (r.next_element()) {
        auto c = read_component(r);
        if (!c) return std::unexpected(std::move(c.error()));
        list.push_back(std::move(*c));
    }
    return {};
}

template <class T>
JsonResult<void> assign(JsonResult<T> read, T& slot) {
    // Lets a switch case below read and store in one expression: a failed read passes its error on
    // and leaves the slot untouched.
    if (!read) return std::unexpected(std::move(read.error()));
    slot = std::move(*read);
    return {};
}

JsonResult<ChatComponent> read_object(JsonReader& r) {
    // The numbers tie a key to its case in the switch below and must change together with it. The
    // camelCase and snake_case event keys share 10 and 11, so both spellings fill the same field.
    static constexpr common::JsonFieldKey kKeys[] = {
        {"text", 0},       {"translate", 1},    {"with", 2},         {"color", 3},
        {"bold", 4},       {"italic", 5},       {"underlined", 6},   {"strikethrough", 7},
        {"obfuscated", 8}, {"insertion", 9},    {"clickEvent", 10},  {"hoverEvent", 11},
        {"extra", 12},     {"click_event", 10}, {"hover_event", 11},
    };
    if (auto open = r.begin_object(); !open) return std::unexpected(std::move(open.error()));
    ChatComponentObject o;
    auto filled = common::read_fields(r, kKeys, [&](unsigned field) -> JsonResult<void> {
        switch (field) {
            case 0:
                return assign(r.read_optional_string(), o.text);
            case 1:
                return assign(r.read_optional_string(), o.translate);
            case 2:
                return read_list(r, o.with);
            case 3:
                return assign(r.read_optional_string(), o.color);
            case 4:
                return assign(r.read_optional_bool(), o.bold);
            case 5:
                return assign(r.read_optional_bool(), o.italic);
            case 6:
                return assign(r.read_optional_bool(), o.underlined);
            case 7:
                return assign(r.read_optional_bool(), o.strikethrough);
            case 8:
                return assign(r.read_optional_bool(), o.obfuscated);
            case 9:
                return assign(r.read_optional_string(), o.insertion);
            case 10: {
                // A null event counts as absent. It still has to be skipped, so that the reader
                // moves past it to the next member.
                if (r.peek_null()) {
                    r.skip();
                    return {};
                }
                auto e = ClickEvent::read(r);
                if (!e) return std::unexpected(std::move(e.error()));
                o.click_event = std::move(*e);
                return {};
            }
            case 11: {
                if (r.peek_null()) {
                    r.skip();
                    return {};
                }
                auto e = HoverEvent::read(r);
                if (!e) return std::unexpected(std::move(e.error()));
                o.hover_event = std::move(*e);
                return {};
            }
            // Stands for field 12, "extra". A new key needs its own case above, or its value would
            // be read as a list of children.
            default:
                return read_list(r, o.extra);
        }
    });
    if (!filled) return std::unexpected(std::move(filled.error()));
    // The colour is resolved after the fields have been read, so a bad colour fails the whole
    // object, not just that member.
    auto component = std::move(o).into_component();
    if (!component) return std::unexpected(r.error(std::move(component.error())));
    return std::move(*component);
}

// Recursion here follows the nesting of what is read, which JsonReader
// bounds at 127 levels.
JsonResult<ChatComponent> read_component(JsonReader& r) {
    switch (r.peek()) {
        case JsonKind::string: {
            auto s = r.read_string();
            if (!s) return std::unexpected(std::move(s.error()));
            return ChatComponent::text(std::move(*s));
        }
        case JsonKind::array: {
            if (auto open = r.begin_array(); !open) return std::unexpected(std::move(open.error()));
            // An empty array is accepted and gives a component with empty text.
            if (!r.next_element()) return ChatComponent::text("");
            auto first = read_component(r);
            if (!first) return first;
            while (r.next_element()) {
                auto next = read_component(r);
                if (!next) return next;
                // The first element becomes the parent and the later ones its children:
                // ["a","b","c"] gives "a" with extra "b" and "c". If the first element has
                // children of its own, the later elements follow them.
                first->extra().push_back(std::move(*next));
            }
            return first;
        }
        case JsonKind::object:
            return read_object(r);
        default:
            return std::unexpected(r.invalid_type(kExpectedComponent));
    }
}

}  // namespace

// A failure to set up the reader and a failure to read the component both come back as the same
// JsonError result.
JsonResult<ChatComponent> ChatComponent::from_json_str(std::string_view text) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return read_component(*reader);
}

// Reads one component from the reader's current position, for callers that are already partway
// through a larger document.
JsonResult<ChatComponent> ChatComponent::deserialize(JsonReader& reader) {
    return read_component(reader);
}

// Walks an already parsed value through the same reading code, so it is accepted or refused by the
// same rules as text. The hover conversion uses it to interpret stored hover JSON.
JsonResult<ChatComponent> ChatComponent::deserialize(const common::JsonValue& value) {
    JsonReader reader = JsonReader::from_value(value);
    return read_component(reader);
}

}  // namespace orvane::types
