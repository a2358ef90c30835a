// Chat JSON per client protocol: hex-colour downgrade for old clients, the
// 1.16 "contents" form and the 1.21.5 form, and their helpers.
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/common/uuid.hpp"
#include "orvane/types/chat/protocol_json.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::types {

using namespace types::versions;

using common::JsonValue;

namespace {

// Sent by write_or_empty in place of a component whose JSON could not be written, so the caller
// still gets a complete chat object.
constexpr std::string_view kEmptyTextJson = R"({"text":""})";

// Runs inside the catch block of write_or_empty. It is noexcept, so an exception leaving it would
// end the process; that is why logging has its own catch-all.
void log_json_failure(const std::exception& e) noexcept {
    try {
        constexpr common::log::Logger logger{"orvane_types::chat"};
        logger.error("chat text could not be written as JSON; sending the empty text",
                     {{"error", e.what()}});
    } catch (...) {  // logging ran out of memory too: nothing more to do
    }
}

// Tests the leading '#' and nothing more, so "#12" counts as hex too. The downgrade walk relies on
// this loose test to reach malformed colours and drop them.
bool is_hex_color_string(const JsonValue& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    return !s.empty() && s.front() == '#';
}

// The hover member of an object when it is an object whose "action" is `action`.
const JsonValue* hover_with_action(const JsonValue& object, std::string_view key,
                                   std::string_view action) {
    // The returned pointer refers into `object`, so it is valid only while that object lives
    // unchanged. Callers must have checked that `object` is a JSON object.
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    auto a = it->find("action");
    if (a == it->end() || !a->is_string() || a->get_ref<const std::string&>() != action)
        return nullptr;
    return &*it;
}

// Reads stored hover JSON under the same rules as incoming chat. Nullopt covers any refusal, for
// example an unknown colour name, and leaves the fallback to the caller: the text hovers pass the
// raw value on in some form, while an entity name is left out.
std::optional<ChatComponent> as_component(const JsonValue& value) {
    auto c = ChatComponent::deserialize(value);
    if (!c) return std::nullopt;
    return std::move(*c);
}

// Writes the members that both modern forms spell alike; the callers add the lists and events.
// Text wins over translate when both are set, and a hex colour wins over a named one.
void put_base_members(JsonValue& v, const ChatComponent& c) {
    if (c.text()) {
        v["text"] = *c.text();
    } else if (c.translate()) {
        v["translate"] = *c.translate();
    } else {
        // A component with neither text nor translate still needs a content member, so it gets an
        // empty text.
        v["text"] = "";
    }
    if (c.hex_color()) {
        v["color"] = *c.hex_color();
    } else if (c.color()) {
        v["color"] = std::string(c.color()->json_name());
    }
    // The test is whether the style is set, not whether it is true. An explicit false is written
    // out, which lets a child switch off a style inherited from its parent.
    if (c.bold()) v["bold"] = *c.bold();
    if (c.italic()) v["italic"] = *c.italic();
    if (c.underlined()) v["underlined"] = *c.underlined();
    if (c.strikethrough()) v["strikethrough"] = *c.strikethrough();
    if (c.obfuscated()) v["obfuscated"] = *c.obfuscated();
    if (c.insertion()) v["insertion"] = *c.insertion();
}

// A stored entity hover reduced to one shape, whichever of the two key layouts it came in. `uuid`
// is an owned, normalized value, but `name` points into the stored JSON and must not outlive it.
struct Entity {
    std::string type;
    JsonValue uuid;
    const JsonValue* name = nullptr;
};

// Accepts both key layouts. In {"type":"minecraft:pig","id":U} the id is the UUID; in
// {"id":"minecraft:pig","uuid":U} the id is the entity type. A string "type" decides for the first
// layout, so "id" changes meaning with it.
std::optional<Entity> entity_of(const JsonValue& stored) {
    if (!stored.is_object()) return std::nullopt;
    Entity e;
    const JsonValue* uuid = nullptr;
    auto type = stored.find("type");
    if (type != stored.end() && type->is_string()) {
        e.type = type->get<std::string>();
        if (auto id = stored.find("id"); id != stored.end()) uuid = &*id;
    } else {
        auto id = stored.find("id");
        if (id == stored.end() || !id->is_string()) return std::nullopt;
        e.type = id->get<std::string>();
        if (auto u = stored.find("uuid"); u != stored.end()) uuid = &*u;
    }
    // Both a UUID and a valid type are required; without either the result is nullopt and the
    // callers choose between a string fallback and no hover. The name is optional and is not
    // checked here.
    if (uuid == nullptr) return std::nullopt;
    auto normal = normalize_uuid_json(*uuid);
    if (!normal || !is_valid_resource_id(e.type)) return std::nullopt;
    e.uuid = std::move(*normal);
    if (auto name = stored.find("name"); name != stored.end()) e.name = &*name;
    return e;
}

// "name" of an entity: a string as is, else a component in the caller's form.
template <class ToForm>
void put_entity_name(JsonValue& out, const JsonValue* name, ToForm&& to_form) {
    // A missing name and one that does not read as a component end the same way: no "name" member
    // is written and the rest of the entity hover is kept.
    if (name == nullptr) return;
    if (name->is_string()) {
        out["name"] = *name;
    } else if (auto c = as_component(*name)) {
        out["name"] = to_form(*c);
    }
}

// Nullopt for anything but an object with a well-formed string "id". A stored plain string
// therefore fails here, and both hover writers handle that case separately.
std::optional<std::string> item_id(const JsonValue& stored) {
    if (!stored.is_object()) return std::nullopt;
    auto id = stored.find("id");
    if (id == stored.end() || !id->is_string()) return std::nullopt;
    const auto& text = id->get_ref<const std::string&>();
    if (!is_valid_resource_id(text)) return std::nullopt;
    return text;
}

// Builds the hoverEvent object for protocol p, or nullopt when the value has no form this client
// can take; the caller then omits the hover but keeps the component. Structured values go under
// "contents", while the older string forms and achievements go under "value".
std::optional<JsonValue> hover_1_16(const HoverEvent& hover, std::int32_t p) {
    const JsonValue& stored = *hover.value;
    JsonValue out = JsonValue::object();
    switch (hover.action) {
        case HoverAction::show_text:
            out["action"] = "show_text";
            if (stored.is_string()) {
                out["contents"] = stored;
            } else if (auto c = as_component(stored)) {
                // Nested components must be converted for the same protocol, since the hover text
                // may carry hovers of its own.
                out["contents"] = component_to_1_16_to_1_21_4_json_value(*c, p);
            } else {
                // JSON that does not read as a component is passed on unchanged, so the hover is
                // not lost.
                out["contents"] = stored;
            }
            return out;
        case HoverAction::show_item: {
            if (auto id = item_id(stored)) {
                JsonValue item = JsonValue::object();
                item["id"] = *id;
                // From v1_20_5 on, the item carries "components" and its count is forced into 1 to
                // 99. Below that it carries a string "tag", and a count outside 1 to INT32_MAX is
                // left out. A stored count of 200 is thus sent as 99 to the newer clients and as
                // 200 to the older ones; a count of 0 becomes 1 or disappears.
                if (p >= v1_20_5) {
                    if (auto count = stored.find("count"); count != stored.end()) {
                        item["count"] = *count;
                        clamp_show_item_count(item);
                    }
                    if (auto comps = stored.find("components");
                        comps != stored.end() && comps->is_object()) {
                        item["components"] = *comps;
                    }
                } else {
                    if (auto count = stored.find("count");
                        count != stored.end() && count->is_number_integer()) {
                        // Signed and unsigned integers are compared in their own type. Reading a
                        // huge unsigned count as int64 could wrap to a negative number.
                        const bool in_range = count->is_number_unsigned()
                                                  ? count->get<std::uint64_t>() >= 1 &&
                                                        count->get<std::uint64_t>() <= INT32_MAX
                                                  : count->get<std::int64_t>() >= 1 &&
                                                        count->get<std::int64_t>() <= INT32_MAX;
                        if (in_range) item["count"] = *count;
                    }
                    if (auto tag = stored.find("tag"); tag != stored.end() && tag->is_string()) {
                        item["tag"] = *tag;
                    }
                }
                out["action"] = "show_item";
                out["contents"] = std::move(item);
                return out;
            }
            // A plain string is either a bare item id, which is wrapped as {"id": s}, or some
            // other text, which is passed through under "value" up to v1_20_2. Later protocols get
            // no hover for the second kind.
            if (stored.is_string()) {
                const auto& s = stored.get_ref<const std::string&>();
                out["action"] = "show_item";
                if (is_valid_resource_id(s)) {
                    out["contents"] = JsonValue{{"id", s}};
                    return out;
                }
                if (p <= v1_20_2) {
                    out["value"] = s;
                    return out;
                }
            }
            return std::nullopt;
        }
        case HoverAction::show_entity: {
            if (auto e = entity_of(stored)) {
                JsonValue contents = JsonValue::object();
                contents["type"] = e->type;
                // Here the type is written as "type" and the UUID as "id", whichever layout was
                // stored. hover_1_21_5 uses "id" and "uuid" for the same two values.
                contents["id"] = std::move(e->uuid);
                put_entity_name(contents, e->name, [p](const ChatComponent& c) {
                    return component_to_1_16_to_1_21_4_json_value(c, p);
                });
                out["action"] = "show_entity";
                out["contents"] = std::move(contents);
                return out;
            }
            // Reached when entity_of found no usable entity. A string can still go out in the old
            // "value" form up to v1_20_2; an unusable object gives no hover.
            if (stored.is_string() && p <= v1_20_2) {
                out["action"] = "show_entity";
                out["value"] = stored;
                return out;
            }
            return std::nullopt;
        }
        case HoverAction::show_achievement:
            if (p > v1_20_2) return std::nullopt;
            out["action"] = "show_achievement";
            out["value"] = stored;
            return out;
    }
    return std::nullopt;
}

// In this form the payload's key depends on the action: url, command, page or value. Nullopt,
// which makes the caller omit the click event, is returned for a URL that fails validation.
std::optional<JsonValue> click_1_21_5(const ClickEvent& click) {
    JsonValue out = JsonValue::object();
    out["action"] = std::string(json_name(click.action));
    switch (click.action) {
        case ClickAction::open_url:
            if (!is_valid_click_url(click.value)) return std::nullopt;
            out["url"] = click.value;
            return out;
        case ClickAction::run_command:
        case ClickAction::suggest_command:
            out["command"] = sanitize_command_str(click.value);
            return out;
        case ClickAction::change_page: {
            // The stored page is text but is sent as a number, and whatever does not read as a
            // page from 1 up becomes page 1. " +3 " is trimmed, loses its '+' and gives 3; "-3"
            // parses but is below 1, so it gives 1.
            const std::string_view text = common::trim_white_space(click.value);
            std::string_view digits = text;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            std::int32_t page = 0;
            // from_chars takes a leading '-' but no '+'; "+-3" must not read.
            const bool signed_twice =
                text.size() != digits.size() && !digits.empty() && digits.front() == '-';
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
            // Comparing ptr with the end refuses trailing characters: "3x" parses as 3 but stops
            // early, so the page becomes 1. A number too large for int32 sets ec and ends the same
            // way.
            if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty() ||
                signed_twice || page < 1) {
                page = 1;
            }
            out["page"] = page;
            return out;
        }
        case ClickAction::copy_to_clipboard:
            out["value"] = click.value;
            return out;
    }
    return std::nullopt;
}

// Unlike hover_1_16, the payload members sit directly beside "action" instead of under "contents".
// Nullopt again means that the hover is left out, as happens to achievements and to values without
// a valid id.
std::optional<JsonValue> hover_1_21_5(const HoverEvent& hover) {
    const JsonValue& stored = *hover.value;
    JsonValue out = JsonValue::object();
    switch (hover.action) {
        case HoverAction::show_text:
            out["action"] = "show_text";
            if (stored.is_string()) {
                out["value"] = stored;
            } else if (auto c = as_component(stored)) {
                out["value"] = component_to_1_21_5_json_value(*c);
            } else {
                // Text that is neither a string nor a readable component is shown as its own JSON
                // source, so "value" ends up a string here rather than arbitrary JSON.
                out["value"] = common::write_json(stored);
            }
            return out;
        case HoverAction::show_item:
            if (stored.is_string()) {
                const auto& s = stored.get_ref<const std::string&>();
                if (!is_valid_resource_id(s)) return std::nullopt;
                out["action"] = "show_item";
                out["id"] = s;
                return out;
            }
            if (auto id = item_id(stored)) {
                out["action"] = "show_item";
                out["id"] = *id;
                if (auto count = stored.find("count"); count != stored.end()) {
                    out["count"] = *count;
                    // The clamp works on the event object itself because "count" is a direct
                    // member of it in this form.
                    clamp_show_item_count(out);
                }
                if (auto comps = stored.find("components");
                    comps != stored.end() && comps->is_object()) {
                    out["components"] = *comps;
                }
                return out;
            }
            return std::nullopt;
        case HoverAction::show_entity:
            if (auto e = entity_of(stored)) {
                out["action"] = "show_entity";
                out["id"] = e->type;
                out["uuid"] = std::move(e->uuid);
                put_entity_name(out, e->name, [](const ChatComponent& c) {
                    return component_to_1_21_5_json_value(c);
                });
                return out;
            }
            return std::nullopt;
        case HoverAction::show_achievement:
            return std::nullopt;
    }
    return std::nullopt;
}

// Guards the writing step alone. The JSON tree is an argument, so it has been fully built before
// the try block is entered.
std::string write_or_empty(const JsonValue& value) {
    try {
        return common::write_json(value);
    } catch (const std::exception& e) {
        // Out of memory: the client gets the empty text, the operator a log line.
        log_json_failure(e);
        return std::string(kEmptyTextJson);
    }
}

}  // namespace

// Rebuilds the tree recursively, passing the protocol down because nested hovers depend on it.
// Empty lists are omitted, and a hover without a form for this protocol is dropped while its
// component stays.
JsonValue component_to_1_16_to_1_21_4_json_value(const ChatComponent& c, std::int32_t protocol) {
    JsonValue v = JsonValue::object();
    put_base_members(v, c);
    if (!c.with().empty()) {
        // `list` refers into v, so filling it is finished before the next member is added to v.
        JsonValue& list = v["with"] = JsonValue::array();
        for (const auto& arg : c.with())
            list.push_back(component_to_1_16_to_1_21_4_json_value(arg, protocol));
    }
    if (c.click_event()) v["clickEvent"] = c.click_event()->to_json_value();
    if (c.hover_event()) {
        if (auto hover = hover_1_16(*c.hover_event(), protocol))
            v["hoverEvent"] = std::move(*hover);
    }
    if (!c.extra().empty()) {
        JsonValue& list = v["extra"] = JsonValue::array();
        for (const auto& child : c.extra()) {
            list.push_back(component_to_1_16_to_1_21_4_json_value(child, protocol));
        }
    }
    return v;
}

// Same walk as the 1.16 writer, with snake_case event keys. Here the click event is rebuilt as
// well and can be dropped, where the older form takes it straight from to_json_value.
JsonValue component_to_1_21_5_json_value(const ChatComponent& c) {
    JsonValue v = JsonValue::object();
    put_base_members(v, c);
    if (!c.with().empty()) {
        JsonValue& list = v["with"] = JsonValue::array();
        for (const auto& arg : c.with()) list.push_back(component_to_1_21_5_json_value(arg));
    }
    if (c.click_event()) {
        if (auto click = click_1_21_5(*c.click_event())) v["click_event"] = std::move(*click);
    }
    if (c.hover_event()) {
        if (auto hover = hover_1_21_5(*c.hover_event())) v["hover_event"] = std::move(*hover);
    }
    if (!c.extra().empty()) {
        JsonValue& list = v["extra"] = JsonValue::array();
        for (const auto& child : c.extra()) list.push_back(component_to_1_21_5_json_value(child));
    }
    return v;
}

// Picks one of three forms by protocol: below v1_16 the legacy form without hex colours, up to
// v1_21_4 the "contents" form, and above that the 1.21.5 form.
std::string ChatComponent::to_json_string_for_protocol(std::int32_t protocol) const {
    if (protocol < v1_16) return to_json_string_legacy();
    if (protocol <= v1_21_4) {
        // The stored form already suits these clients unless a hover in the tree has to change, so
        // the rebuild is skipped when none does.
        if (!needs_1_16_hover_rewrite(protocol)) return to_json_string();
        return write_or_empty(component_to_1_16_to_1_21_4_json_value(*this, protocol));
    }
    return write_or_empty(component_to_1_21_5_json_value(*this));
}

std::string ChatComponent::to_json_string_legacy() const {
    // Looking first avoids copying the whole tree for the case where there is nothing to
    // downgrade.
    if (has_any_hex_color()) return with_downgraded_hex_colors().to_json_string();
    return to_json_string();
}

// Returns a changed copy and leaves this component as it was. An explicit stack replaces
// recursion, and the pointers on it stay valid because no `with_` or `extra_` vector changes size
// during the walk.
ChatComponent ChatComponent::with_downgraded_hex_colors() const {
    ChatComponent c = *this;
    // Walk the copy in place; every node of it is a fresh copy already.
    std::vector<ChatComponent*> pending{&c};
    while (!pending.empty()) {
        ChatComponent* node = pending.back();
        pending.pop_back();
        if (node->hex_color_) {
            // The hex value is cleared even if no named colour is found; otherwise it would still
            // be written, as hex takes priority over a named colour.
            if (auto named = ChatColor::nearest_from_hex(*node->hex_color_)) node->color_ = *named;
            node->hex_color_.reset();
        }
        // Hover text is raw JSON rather than ChatComponent nodes, so this stack does not reach the
        // colours in it and a separate JSON walk handles them.
        if (node->hover_event_ && node->hover_event_->action == HoverAction::show_text) {
            downgrade_hex_colors_in_json_value(*node->hover_event_->value, 0);
        }
        for (auto& arg : node->with_) pending.push_back(&arg);
        for (auto& child : node->extra_) pending.push_back(&child);
    }
    return c;
}

// Stops at the first hex colour found. It looks in the node's own colour, its show_text hover,
// then its arguments and children.
bool ChatComponent::has_any_hex_color() const {
    if (hex_color_) return true;
    if (hover_event_ && hover_event_->action == HoverAction::show_text &&
        json_value_has_hex_color(*hover_event_->value, 0)) {
        return true;
    }
    for (const auto& arg : with_) {
        if (arg.has_any_hex_color()) return true;
    }
    for (const auto& child : extra_) {
        if (child.has_any_hex_color()) return true;
    }
    return false;
}

// True as soon as one hover in the tree has to be rewritten for this protocol.
bool ChatComponent::needs_1_16_hover_rewrite(std::int32_t protocol) const {
    if (hover_event_) {
        switch (hover_event_->action) {
            case HoverAction::show_item:
            // Item and entity hovers count regardless of protocol, because hover_1_16 rebuilds
            // their payload in each case.
            case HoverAction::show_entity:
                return true;
            case HoverAction::show_text:
                // A text hover alone needs no rewrite; what matters is whether the JSON inside it
                // holds a hover that does.
                if (json_value_has_1_16_hover_rewrite(*hover_event_->value, protocol, 0))
                    return true;
                break;
            case HoverAction::show_achievement:
                // Achievements pass through on older protocols; from here on a rewrite is needed
                // so that hover_1_16 can leave them out.
                if (protocol >= v1_20_3) return true;
                break;
        }
    }
    for (const auto& arg : with_) {
        if (arg.needs_1_16_hover_rewrite(protocol)) return true;
    }
    for (const auto& child : extra_) {
        if (child.needs_1_16_hover_rewrite(protocol)) return true;
    }
    return false;
}

bool json_value_has_hex_color(const JsonValue& value, std::size_t depth) {
    // Bounds the recursion on nested JSON. Lists use up a level of their own: a component at depth
    // 0 has its "extra" array at 1 and that array's elements at 2. The downgrade walk counts depth
    // the same way.
    if (depth >= kChatJsonWalkDepth) return false;
    if (value.is_array()) {
        for (const auto& element : value) {
            if (json_value_has_hex_color(element, depth + 1)) return true;
        }
        return false;
    }
    if (!value.is_object()) return false;
    if (auto color = value.find("color"); color != value.end() && is_hex_color_string(*color))
        return true;
    for (const char* key : {"extra", "with"}) {
        if (auto it = value.find(key);
            it != value.end() && json_value_has_hex_color(*it, depth + 1)) {
            return true;
        }
    }
    // Stored JSON may use either spelling of the hover key, so both are looked up.
    for (const char* key : {"hoverEvent", "hover_event"}) {
        if (const JsonValue* hover = hover_with_action(value, key, "show_text")) {
            auto inner = hover->find("value");
            if (inner == hover->end()) inner = hover->find("contents");
            if (inner != hover->end() && json_value_has_hex_color(*inner, depth + 1)) return true;
        }
    }
    return false;
}

// The raw-JSON counterpart of needs_1_16_hover_rewrite, applying the same action rules to hovers
// nested inside hover text. Past the depth limit it answers false.
bool json_value_has_1_16_hover_rewrite(const JsonValue& value, std::int32_t protocol,
                                       std::size_t depth) {
    if (depth >= kChatJsonWalkDepth) return false;
    if (value.is_array()) {
        for (const auto& element : value) {
            if (json_value_has_1_16_hover_rewrite(element, protocol, depth + 1)) return true;
        }
        return false;
    }
    if (!value.is_object()) return false;
    for (const char* key : {"hoverEvent", "hover_event"}) {
        auto hover = value.find(key);
        // A hover member of the wrong shape is skipped rather than ending the search, since the
        // other spelling, "extra" and "with" still have to be checked.
        if (hover == value.end() || !hover->is_object()) continue;
        auto action = hover->find("action");
        if (action == hover->end() || !action->is_string()) continue;
        const auto& name = action->get_ref<const std::string&>();
        if (name == "show_item" || name == "show_entity") return true;
        if (name == "show_achievement" && protocol >= v1_20_3) return true;
        if (name == "show_text") {
            auto inner = hover->find("value");
            if (inner == hover->end()) inner = hover->find("contents");
            if (inner != hover->end() &&
                json_value_has_1_16_hover_rewrite(*inner, protocol, depth + 1)) {
                return true;
            }
        }
    }
    for (const char* key : {"extra", "with"}) {
        if (auto it = value.find(key);
            it != value.end() && json_value_has_1_16_hover_rewrite(*it, protocol, depth + 1)) {
            return true;
        }
    }
    return false;
}

// Edits the value in place, so the caller must own it. Colours are replaced by name, then the walk
// goes on through the lists and both spellings of a show_text hover.
void downgrade_hex_colors_in_json_value(JsonValue& value, std::size_t depth) {
    if (depth >= kChatJsonWalkDepth) return;
    if (value.is_array()) {
        for (auto& element : value) downgrade_hex_colors_in_json_value(element, depth + 1);
        return;
    }
    if (!value.is_object()) return;
    if (auto color = value.find("color"); color != value.end() && is_hex_color_string(*color)) {
        if (auto named = ChatColor::nearest_from_hex(color->get_ref<const std::string&>())) {
            *color = std::string(named->json_name());
        } else {
            // With no named colour to put in its place, the member is removed. The iterator is
            // invalid afterwards; the lookups below start afresh.
            value.erase(color);
        }
    }
    for (const char* key : {"extra", "with"}) {
        if (auto it = value.find(key); it != value.end())
            downgrade_hex_colors_in_json_value(*it, depth + 1);
    }
    for (const char* key : {"hoverEvent", "hover_event"}) {
        auto hover = value.find(key);
        if (hover == value.end() || !hover->is_object()) continue;
        auto action = hover->find("action");
        if (action == hover->end() || !action->is_string() ||
            action->get_ref<const std::string&>() != "show_text") {
            continue;
        }
        for (const char* inner : {"value", "contents"}) {
            if (auto it = hover->find(inner); it != hover->end()) {
                downgrade_hex_colors_in_json_value(*it, depth + 1);
            }
        }
    }
}

namespace {

// Upper case letters, '/' and ':' are excluded. all_of admits the slash on request, and
// is_valid_resource_id splits at the colon.
bool is_namespace_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

bool all_of(std::string_view s, bool allow_slash) {
    // Refusing the empty string is what makes ":stone" and "minecraft:" invalid ids.
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_namespace_char(c) && !(allow_slash && c == '/')) return false;
    }
    return true;
}

}  // namespace

// The namespace is optional and is not filled in. Slashes are allowed after the colon but not
// before it: "minecraft:block/stone" passes and "a/b:c" fails. A second colon lands in the path
// part and is refused there, so "a:b:c" fails too.
bool is_valid_resource_id(std::string_view text) {
    if (text.empty()) return false;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return all_of(text, true);
    return all_of(text.substr(0, colon), false) && all_of(text.substr(colon + 1), true);
}

// Accepts a UUID as a string, rewritten to the form of Uuid::to_string, or as an array of four
// 32-bit integers, returned unchanged. Anything else gives nullopt.
std::optional<JsonValue> normalize_uuid_json(const JsonValue& value) {
    if (value.is_string()) {
        auto uuid =
            common::Uuid::parse(common::trim_white_space(value.get_ref<const std::string&>()));
        if (!uuid) return std::nullopt;
        return JsonValue(uuid->to_string());
    }
    if (value.is_array() && value.size() == 4) {
        for (const auto& part : value) {
            if (!part.is_number_integer()) return std::nullopt;
            // The unsigned case is checked first, in its own type. 4294967295 is therefore refused
            // as above INT32_MAX, not taken as another way of writing -1.
            if (part.is_number_unsigned()) {
                if (part.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX))
                    return std::nullopt;
            } else {
                const auto v = part.get<std::int64_t>();
                if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
            }
        }
        return value;
    }
    return std::nullopt;
}

// Rewrites "count" as an integer from 1 to 99: 0 gives 1, 250 gives 99 and 12.9 gives 12. A count
// that is not a number becomes 1, but a missing one is not added.
void clamp_show_item_count(JsonValue& object) {
    if (!object.is_object()) return;
    auto count = object.find("count");
    if (count == object.end()) return;
    std::int64_t clamped = 1;
    // Must come before the integer test, which is also true for unsigned values. Capping before
    // the cast keeps a value above INT64_MAX from turning negative and ending up as 1.
    if (count->is_number_unsigned()) {
        const auto v = count->get<std::uint64_t>();
        clamped = v > 99 ? 99 : static_cast<std::int64_t>(v);
    } else if (count->is_number_integer()) {
        clamped = count->get<std::int64_t>();
    } else if (count->is_number_float()) {
        const double d = count->get<double>();
        // NaN and infinities keep the default of 1.
        if (std::isfinite(d)) {
            const double t = std::trunc(d);
            // The bound is 2^63. Casting a double outside the int64 range is undefined behaviour,
            // so such values are replaced by the nearest limit before the final clamp.
            if (t >= 9.2233720368547758e18) {
                clamped = INT64_MAX;
            } else if (t <= -9.2233720368547758e18) {
                clamped = INT64_MIN;
            } else {
                clamped = static_cast<std::int64_t>(t);
            }
        }
    }
    *count = std::clamp<std::int64_t>(clamped, 1, 99);
}

// Copies the text without ASCII control characters, the U+0080 to U+009F controls and the section
// sign. Just the sign itself goes, not the code letter after it: "/say §chi" becomes "/say chi".
std::string sanitize_command_str(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) continue;
        // U+0080-U+009F and U+00A7 are C2 80..C2 9F and C2 A7 in UTF-8.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if ((n >= 0x80 && n <= 0x9F) || n == 0xA7) {
                // Steps over the second byte of the pair; the loop's own increment passes the
                // first. Other characters that begin with C2, such as U+00A9, fall through and are
                // copied.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace orvane::types
