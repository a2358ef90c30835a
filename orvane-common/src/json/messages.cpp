// Texts of JSON errors: the record-reader message family and value names.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"

namespace orvane::common {

JsonError::JsonError(std::string message, std::optional<JsonPosition> position)
    : message_(std::move(message)), position_(position) {}

std::string JsonError::to_string() const {
    if (!position_) return message_;
    return fmt::format("{} at line {} column {}", message_, position_->line, position_->column);
}

std::string json_missing_field_message(std::string_view field) {
    return fmt::format("missing field `{}`", field);
}

std::string json_duplicate_field_message(std::string_view field) {
    return fmt::format("duplicate field `{}`", field);
}

std::string json_unknown_variant_message(std::string_view variant, std::string_view expected) {
    return fmt::format("unknown variant `{}`, expected {}", variant, expected);
}

std::string json_invalid_type_message(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string json_invalid_length_message(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string json_one_of(std::span<const std::string_view> names) {
    switch (names.size()) {
        case 0:
            return "there are no variants";
        case 1:
            return fmt::format("`{}`", names[0]);
        case 2:
            return fmt::format("`{}` or `{}`", names[0], names[1]);
        default:
            break;
    }
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

std::string json_one_of(std::initializer_list<std::string_view> names) {
    return json_one_of(std::span<const std::string_view>(names.begin(), names.size()));
}

std::string json_describe(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::null:
        case JsonValue::value_t::discarded:
            return "null";
        case JsonValue::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case JsonValue::value_t::number_integer:
        case JsonValue::value_t::number_unsigned:
            return fmt::format("integer `{}`", json_number_text(value));
        case JsonValue::value_t::number_float:
            return fmt::format("floating point `{}`", json_number_text(value));
        case JsonValue::value_t::string: {
            std::string out = "string ";
            append_json_string(out, value.get_ref<const std::string&>());
            return out;
        }
        case JsonValue::value_t::array:
        case JsonValue::value_t::binary:
            return "sequence";
        case JsonValue::value_t::object:
            return "map";
    }
    return "null";
}

}  // namespace orvane::common
