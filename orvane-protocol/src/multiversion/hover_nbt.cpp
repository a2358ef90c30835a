// Hover events as NBT for clients from 765, and the JSON <-> NBT conversions
// both directions use.
#include <limits>

#include <nlohmann/json.hpp>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/multiversion/nbt_text.hpp"
#include "orvane/types/chat/protocol_json.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

using common::JsonValue;
using types::ChatComponent;

namespace {

// Converts hover events between the JSON held by chat components and the NBT sent to clients.
// Encoding builds the entries by action, in the flat layout from 1.21.5 or the nested "contents"
// layout before it, and gives no entry if the event can't be expressed. Decoding has no protocol
// to go by, so it accepts both layouts and tells them apart by the keys present. Nested text is
// charged to the caller's NbtBudget, and its errors are passed up. The two generic converters at
// the bottom of these paths handle values with no special meaning.
std::optional<ChatComponent> as_component(const JsonValue& v) {
    if (!v.is_object() && !v.is_array()) return std::nullopt;
    auto c = ChatComponent::deserialize(v);
    if (!c) return std::nullopt;
    return std::move(*c);
}

NbtValue text_value(const JsonValue& v, std::int32_t protocol) {
    if (v.is_string()) return NbtValue(v.get<std::string>());
    if (auto c = as_component(v)) return NbtValue(chat_component_to_nbt_entries_impl(*c, protocol));
    // Text that doesn't parse as a component is shown as its raw JSON, so a show_text event always
    // has something to send.
    return NbtValue(common::write_json(v));
}

// Unlike text_value, this gives nothing for an unusable name, and the caller then leaves the
// optional name out.
std::optional<NbtValue> entity_name(const JsonValue& v, std::int32_t protocol) {
    if (v.is_string()) return NbtValue(v.get<std::string>());
    if (auto c = as_component(v)) return NbtValue(chat_component_to_nbt_entries_impl(*c, protocol));
    return std::nullopt;
}

// "count" of a show_item: an integer number; unsigned values beyond int64 count as the largest.
std::optional<std::int64_t> integer_of(const JsonValue& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// Returns the fields without their wrapper, so the caller can nest them or place them beside
// "action". A missing or invalid id rejects the whole item, while a bad count or extra data costs
// just that field.
std::optional<NbtEntries> item_fields(const JsonValue& v, std::int32_t protocol) {
    NbtEntries fields;
    // A bare string is shorthand for an item with an id and nothing else.
    if (v.is_string()) {
        const auto& id = v.get_ref<const std::string&>();
        if (!is_valid_resource_id(id)) return std::nullopt;
        fields.push_back({"id", id});
        return fields;
    }
    if (!v.is_object()) return std::nullopt;
    const auto id = v.find("id");
    if (id == v.end() || !id->is_string() || !is_valid_resource_id(id->get<std::string>()))
        return std::nullopt;
    fields.push_back({"id", id->get<std::string>()});
    const auto count = v.find("count");
    if (protocol >= v1_20_5) {
        if (count != v.end()) {
            // From 1.20.5 an out-of-range count is pulled into 1 to 99: 0 becomes 1 and 150
            // becomes 99.
            if (auto n = integer_of(*count))
                fields.push_back(
                    {"count", static_cast<std::int32_t>(std::clamp<std::int64_t>(*n, 1, 99))});
        }
        if (const auto comps = v.find("components"); comps != v.end()) {
            // A JSON null converts to nothing, so null components are left out.
            if (auto nbt = json_value_to_nbt(*comps))
                fields.push_back({"components", std::move(*nbt)});
        }
    } else {
        if (count != v.end()) {
            // For older clients a count outside 1 to 2147483647 is omitted, not clamped: 0 leaves
            // no count field.
            if (auto n = integer_of(*count); n && *n >= 1 && *n <= 2147483647)
                fields.push_back({"count", static_cast<std::int32_t>(*n)});
        }
        // Older item data is passed on as a string, without being parsed.
        if (const auto tag = v.find("tag"); tag != v.end() && tag->is_string())
            fields.push_back({"tag", tag->get<std::string>()});
    }
    return fields;
}

}  // namespace

bool is_valid_resource_id(std::string_view text) {
    return types::is_valid_resource_id(text);
}

// The result is either a string or an int array, depending on the form the normalizer returns.
std::optional<NbtValue> parse_uuid_nbt_from_json(const JsonValue& value) {
    auto normal = types::normalize_uuid_json(value);
    if (!normal) return std::nullopt;
    if (normal->is_string()) return NbtValue(normal->get<std::string>());
    std::vector<std::int32_t> parts;
    // Each part is narrowed to 32 bits and keeps its bit pattern, so 4294967295 would become -1.
    for (const auto& p : *normal) parts.push_back(static_cast<std::int32_t>(p.get<std::int64_t>()));
    return NbtValue(std::move(parts));
}

// No value means the event can't be sent and the caller should omit it. hover.value must not be
// empty, as it is dereferenced at once.
std::optional<NbtEntry> encode_hover_event_nbt(const types::HoverEvent& hover,
                                               std::int32_t protocol) {
    const JsonValue& v = *hover.value;
    // The flag changes both the key names and the nesting, including the name of the returned
    // entry, so the two must be decided together.
    const bool flat = protocol >= v1_21_5;
    NbtEntries out;
    switch (hover.action) {
        case types::HoverAction::show_text:
            out.push_back({"action", "show_text"});
            out.push_back({flat ? "value" : "contents", text_value(v, protocol)});
            break;
        case types::HoverAction::show_item: {
            auto fields = item_fields(v, protocol);
            if (!fields) return std::nullopt;
            out.push_back({"action", "show_item"});
            // Flat items put their fields next to "action". item_fields produces no "action" of
            // its own, so the names can't clash.
            if (flat)
                out.insert(out.end(), fields->begin(), fields->end());
            else
                out.push_back({"contents", NbtValue(std::move(*fields))});
            break;
        }
        case types::HoverAction::show_entity: {
            if (!v.is_object()) return std::nullopt;
            std::string type;
            const JsonValue* uuid_source = nullptr;
            const auto t = v.find("type");
            const auto id = v.find("id");
            const auto uuid = v.find("uuid");
            // "id" has two meanings. Beside a string "type" it is the UUID, as in {type, id};
            // otherwise it is the entity type and "uuid" holds the UUID, as in {id, uuid}. The
            // form with "type" is tested first and wins if all three keys are present.
            if (t != v.end() && t->is_string() && id != v.end()) {
                type = t->get<std::string>();
                uuid_source = &*id;
            } else if (id != v.end() && id->is_string() && uuid != v.end()) {
                type = id->get<std::string>();
                uuid_source = &*uuid;
            } else {
                return std::nullopt;
            }
            auto u = parse_uuid_nbt_from_json(*uuid_source);
            // Both parts are checked before anything is added to the output, since an entity hover
            // needs a UUID and a well-formed type.
            if (!u || !is_valid_resource_id(type)) return std::nullopt;
            std::optional<NbtValue> name;
            if (const auto n = v.find("name"); n != v.end()) name = entity_name(*n, protocol);
            out.push_back({"action", "show_entity"});
            // The same two values go out under different keys: the type is "id" in the flat layout
            // but "type" in the nested one, where "id" is the UUID.
            if (flat) {
                out.push_back({"id", type});
                out.push_back({"uuid", std::move(*u)});
                if (name) out.push_back({"name", std::move(*name)});
            } else {
                NbtEntries contents{{"type", type}, {"id", std::move(*u)}};
                if (name) contents.push_back({"name", std::move(*name)});
                out.push_back({"contents", NbtValue(std::move(contents))});
            }
            break;
        }
        // There is no NBT form for this action here, although the decoder below does accept it.
        case types::HoverAction::show_achievement:
            return std::nullopt;
    }
    return NbtEntry{flat ? "hover_event" : "hoverEvent", NbtValue(std::move(out))};
}

// No value means that there is nothing to store, which happens for null and for JSON kinds without
// a case here. Containers skip such members, so [1, null, 2] becomes a list of two.
std::optional<NbtValue> json_value_to_nbt(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::null:
            return std::nullopt;
        case JsonValue::value_t::boolean:
            // NBT has no boolean, so true becomes the byte 1 and comes back from nbt_value_to_json
            // as the number 1.
            return NbtValue(static_cast<std::int8_t>(value.get<bool>() ? 1 : 0));
        case JsonValue::value_t::number_integer: {
            const auto i = value.get<std::int64_t>();
            // The narrowest of int and long that fits is used: -5 becomes an int, -3000000000 a
            // long.
            if (i >= std::numeric_limits<std::int32_t>::min() &&
                i <= std::numeric_limits<std::int32_t>::max())
                return NbtValue(static_cast<std::int32_t>(i));
            return NbtValue(i);
        }
        case JsonValue::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return NbtValue(static_cast<std::int32_t>(u));
            // Unsigned values follow the same rule, so 2147483648 becomes a long. Above the int64
            // range a double is used, which can lose the low digits.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return NbtValue(static_cast<std::int64_t>(u));
            return NbtValue(static_cast<double>(u));
        }
        case JsonValue::value_t::number_float:
            return NbtValue(value.get<double>());
        case JsonValue::value_t::string:
            return NbtValue(value.get<std::string>());
        case JsonValue::value_t::array: {
            NbtList list;
            for (const auto& e : value)
                if (auto n = json_value_to_nbt(e)) list.push_back(std::move(*n));
            return NbtValue(std::move(list));
        }
        case JsonValue::value_t::object: {
            NbtEntries entries;
            for (const auto& [k, e] : value.items())
                if (auto n = json_value_to_nbt(e)) entries.push_back({k, std::move(*n)});
            return NbtValue(std::move(entries));
        }
        default:
            return std::nullopt;
    }
}

// Inverse of json_value_to_nbt in structure but not in types: number widths are lost, and typed
// arrays become ordinary JSON arrays.
JsonValue nbt_value_to_json(const NbtValue& value) {
    return std::visit(
        [](const auto& x) -> JsonValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                // JSON can't express NaN or infinity, so they turn into null.
                if (!std::isfinite(x)) return nullptr;
                return static_cast<double>(x);
            } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> ||
                                 std::is_same_v<T, std::vector<std::int32_t>> ||
                                 std::is_same_v<T, std::vector<std::int64_t>>) {
                JsonValue a = JsonValue::array();
                for (auto e : x) a.push_back(e);
                return a;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, NbtList>) {
                JsonValue a = JsonValue::array();
                for (const auto& e : x) a.push_back(nbt_value_to_json(e));
                return a;
            } else if constexpr (std::is_same_v<T, NbtEntries>) {
                JsonValue o = JsonValue::object();
                // If a name occurs twice in the compound, the later value replaces the earlier
                // one.
                for (const auto& e : x) o[e.name] = nbt_value_to_json(e.value);
                return o;
            } else {
                // Reached by the remaining integer types, which are all widened to 64 bits.
                return static_cast<std::int64_t>(x);
            }
        },
        value.value());
}

// Takes either the "contents" compound or, in the flat layout, the entries of the whole event.
// Keys without special handling are converted generically and kept.
ProtocolResult<JsonValue> parse_entity_hover_entries(const NbtEntries& entries, NbtBudget& budget) {
    JsonValue out = JsonValue::object();
    for (const auto& e : entries) {
        // Present when the flat event is passed in whole; it is not part of the entity data.
        if (e.name == "action") continue;
        if (e.name == "name") {
            // A compound name is parsed as a component and charged to the budget. Other kinds,
            // such as a plain string, fall through to the generic conversion.
            if (const auto* c = e.value.get_if<NbtEntries>()) {
                auto comp = nbt_entries_to_chat_component(*c, budget);
                if (!comp) return fail(comp.error());
                out["name"] = comp->serialize();
                continue;
            }
        }
        // Either key can hold the UUID, depending on the layout. Four ints mark it as one; an
        // entity type is a string and falls through.
        if (e.name == "id" || e.name == "uuid") {
            if (const auto* ints = e.value.get_if<std::vector<std::int32_t>>();
                ints && ints->size() == 4) {
                common::Uuid u;
                // Each int fills four bytes, highest first: 0x12345678 as the first int gives
                // bytes 12 34 56 78.
                for (int i = 0; i < 4; ++i)
                    for (int b = 0; b < 4; ++b)
                        u.bytes[i * 4 + b] = static_cast<std::uint8_t>(
                            static_cast<std::uint32_t>((*ints)[i]) >> (24 - 8 * b));
                out[e.name] = u.to_string();
                continue;
            }
        }
        out[e.name] = nbt_value_to_json(e.value);
    }
    return out;
}

// An empty result is a success and means that no known action was found. An error means that
// nested text failed to parse.
ProtocolResult<std::optional<types::HoverEvent>> decode_hover_event_nbt(const NbtEntries& entries,
                                                                        NbtBudget& budget) {
    using Out = std::optional<types::HoverEvent>;
    std::optional<types::HoverAction> action;
    for (const auto& e : entries) {
        if (e.name != "action") continue;
        if (const auto* s = e.value.get_if<std::string>()) {
            // An unknown or non-string action doesn't end the search, so a later valid one is
            // still used.
            if (auto a = types::hover_action_from_json_name(*s)) {
                action = a;
                break;
            }
        }
    }
    if (!action) return Out();
    const NbtValue* contents = nullptr;
    const NbtValue* value = nullptr;
    for (const auto& e : entries) {
        // The first entry of each name is kept, and the pointers refer into entries, which must
        // stay alive during the call.
        if (e.name == "contents" && !contents) contents = &e.value;
        if (e.name == "value" && !value) value = &e.value;
    }
    const auto component_json = [&](const NbtValue& v) -> ProtocolResult<JsonValue> {
        if (const auto* s = v.get_if<std::string>()) return JsonValue(*s);
        // Starts as an error because the result type needs some value; both branches that reach
        // the check below overwrite it.
        ProtocolResult<ChatComponent> c = fail(ProtocolError::InvalidNbt{""});
        if (const auto* l = v.get_if<NbtList>())
            c = nbt_list_to_chat_component(*l, budget);
        else if (const auto* m = v.get_if<NbtEntries>())
            c = nbt_entries_to_chat_component(*m, budget);
        else
            return JsonValue("");
        if (!c) return fail(c.error());
        return c->serialize();
    };
    JsonValue json;
    switch (*action) {
        case types::HoverAction::show_text: {
            // The flat "value" is preferred over "contents" for text, the reverse of the
            // achievement case below.
            const NbtValue* src = value ? value : contents;
            if (!src) {
                json = "";
                break;
            }
            auto j = component_json(*src);
            if (!j) return fail(j.error());
            json = std::move(*j);
            break;
        }
        case types::HoverAction::show_item:
            if (contents) {
                json = nbt_value_to_json(*contents);
            } else {
                // Without "contents" the item is in the flat layout, so the fields around "action"
                // are gathered into an object.
                json = JsonValue::object();
                for (const auto& e : entries)
                    if (e.name != "action") json[e.name] = nbt_value_to_json(e.value);
            }
            break;
        case types::HoverAction::show_entity:
            if (contents) {
                // A string is kept as it is, a compound gets the UUID and name handling, and
                // anything else is converted generically.
                if (const auto* s = contents->get_if<std::string>()) {
                    json = *s;
                } else if (const auto* m = contents->get_if<NbtEntries>()) {
                    auto j = parse_entity_hover_entries(*m, budget);
                    if (!j) return fail(j.error());
                    json = std::move(*j);
                } else {
                    json = nbt_value_to_json(*contents);
                }
            } else {
                // In the flat layout the event's own entries are the entity data.
                auto j = parse_entity_hover_entries(entries, budget);
                if (!j) return fail(j.error());
                json = std::move(*j);
            }
            break;
        case types::HoverAction::show_achievement: {
            const NbtValue* src = contents ? contents : value;
            if (!src)
                json = "";
            else if (const auto* s = src->get_if<std::string>())
                json = *s;
            else
                json = nbt_value_to_json(*src);
            break;
        }
    }
    return Out(types::HoverEvent{*action, common::JsonBox(std::move(json))});
}

}  // namespace orvane::protocol::multiversion
