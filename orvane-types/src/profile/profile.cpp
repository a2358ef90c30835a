// Offline identities, UUID text forms and the JSON form of profile properties.
#include "orvane/types/profile.hpp"

#include <array>
#include <utility>

namespace orvane::types {
namespace {

using common::JsonKind;
using common::JsonReader;
using common::JsonResult;

// Reads profile properties from JSON by pulling tokens from a JsonReader, writes them back as
// text, and derives offline identities from player names. A property may come as an object or as
// an array: read_json looks at the next token and hands over to read_object or read_sequence, and
// the list reader calls read_json once per element. Errors travel up as std::unexpected, so a
// failed read yields no partial result. One reader is shared through these calls, so a helper must
// leave it just past the value it read.
constexpr std::string_view kStructName = "struct ProfileProperty";
constexpr std::string_view kSeqExpected = "struct ProfileProperty with 3 elements";

JsonResult<ProfileProperty> read_object(JsonReader& reader) {
    enum Field : unsigned { Name, Value, Signature };
    static constexpr std::array<common::JsonFieldKey, 3> kKeys = {{
        {"name", Name},
        {"value", Value},
        {"signature", Signature},
    }};
    if (auto opened = reader.begin_object(kStructName); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    std::optional<std::string> name;
    std::optional<std::string> value;
    std::optional<std::string> signature;
    // The callback must consume exactly one value for the field it is given. The values land in
    // optionals first, so key order does not matter and an absent key can be told from an empty
    // string.
    auto filled = common::read_fields(reader, kKeys, [&](unsigned field) -> JsonResult<void> {
        if (field == Signature) {
            auto s = reader.read_optional_string();
            if (!s) return std::unexpected(std::move(s.error()));
            signature = std::move(*s);
            return {};
        }
        auto s = reader.read_string();
        if (!s) return std::unexpected(std::move(s.error()));
        (field == Name ? name : value) = std::move(*s);
        return {};
    });
    if (!filled) return std::unexpected(std::move(filled.error()));
    // Checked only after the whole object is read, since name or value may be the last key. An
    // absent signature is no error.
    if (!name) return std::unexpected(reader.missing_field("name"));
    if (!value) return std::unexpected(reader.missing_field("value"));
    return ProfileProperty{std::move(*name), std::move(*value), std::move(signature)};
}

JsonResult<ProfileProperty> read_sequence(JsonReader& reader) {
    if (auto opened = reader.begin_array(kStructName); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    // The count is taken before any element is consumed, so a wrong length is reported ahead of a
    // wrong element type: one or four elements fail here.
    const std::size_t count = reader.remaining_elements();
    if (count < 2 || count > 3) return std::unexpected(reader.invalid_length(count, kSeqExpected));
    ProfileProperty property;
    // Steps onto the element before it is read. The result can be ignored here and before the
    // value, because the length check has shown that two elements exist.
    reader.next_element();
    auto name = reader.read_string();
    if (!name) return std::unexpected(std::move(name.error()));
    property.name = std::move(*name);
    reader.next_element();
    auto value = reader.read_string();
    if (!value) return std::unexpected(std::move(value.error()));
    property.value = std::move(*value);
    // With two elements this call returns false and ends the array. With three, the signature is
    // read and one more call is needed to get past the closing bracket.
    if (reader.next_element()) {
        auto signature = reader.read_optional_string();
        if (!signature) return std::unexpected(std::move(signature.error()));
        property.signature = std::move(*signature);
        reader.next_element();  // consumes the end of the array
    }
    return property;
}

}  // namespace

void ProfileProperty::append_json(std::string& out) const {
    out += "{\"name\":";
    common::append_json_string(out, name);
    out += ",\"value\":";
    common::append_json_string(out, value);
    // An absent signature writes no key at all, while an empty but present one is written as an
    // empty string.
    if (signature) {
        out += ",\"signature\":";
        common::append_json_string(out, *signature);
    }
    out += '}';
}

std::string ProfileProperty::to_json() const {
    std::string out;
    append_json(out);
    return out;
}

JsonResult<ProfileProperty> ProfileProperty::read_json(JsonReader& reader) {
    // Must come before peek, which needs a token to look at.
    if (reader.done()) return std::unexpected(reader.invalid_type(kStructName));
    switch (reader.peek()) {
        case JsonKind::object:
            return read_object(reader);
        case JsonKind::array:
            return read_sequence(reader);
        default:
            return std::unexpected(reader.invalid_type(kStructName));
    }
}

JsonResult<ProfileProperty> ProfileProperty::from_json_str(std::string_view text) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return read_json(*reader);
}

JsonResult<std::vector<ProfileProperty>> read_profile_properties(JsonReader& reader) {
    if (reader.done()) return std::unexpected(reader.invalid_type("a sequence"));
    if (auto opened = reader.begin_array("a sequence"); !opened) {
        return std::unexpected(std::move(opened.error()));
    }
    std::vector<ProfileProperty> out;
    // The first bad element ends the read, and the properties gathered so far are dropped with the
    // vector.
    while (reader.next_element()) {
        auto property = ProfileProperty::read_json(reader);
        if (!property) return std::unexpected(std::move(property.error()));
        out.push_back(std::move(*property));
    }
    return out;
}

JsonResult<std::vector<ProfileProperty>> profile_properties_from_json_str(std::string_view text) {
    auto reader = JsonReader::from_text(text);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return read_profile_properties(*reader);
}

std::string profile_properties_to_json(std::span<const ProfileProperty> properties) {
    std::string out = "[";
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (i != 0) out += ',';
        properties[i].append_json(out);
    }
    out += ']';
    return out;
}

bool is_valid_player_name(std::string_view name) {
    // The size is in bytes, which equals characters here because the loop admits ASCII only.
    // Lengths 1 to 16 pass.
    if (name.empty() || name.size() > 16) return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

Uuid offline_uuid(std::string_view name) {
    // The prefix and the raw name bytes are hashed together, so the same name gives the same id
    // and a change of letter case gives another.
    std::string input = "OfflinePlayer:";
    input.append(name);
    return Uuid::name_based_md5(input);
}

common::Result<Uuid> parse_uuid_flexible(std::string_view text) {
    return Uuid::parse_checked(text);
}

std::string format_uuid_undashed(const Uuid& id) {
    return id.to_simple();
}

std::string format_uuid_hyphenated(const Uuid& id) {
    return id.to_string();
}

GameProfile GameProfile::offline(std::string name) {
    GameProfile profile;
    // The id has to be computed before the next line moves the name away.
    profile.id = offline_uuid(name);
    profile.name = std::move(name);
    return profile;
}

}  // namespace orvane::types
