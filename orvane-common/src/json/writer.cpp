// Compact JSON writer: no white space, minimal string escaping, UTF-8 out.
#include <nlohmann/json.hpp>

#include "orvane/common/escape.hpp"
#include "orvane/common/json.hpp"

namespace orvane::common {

namespace {

// Appends to `out` and calls itself for each nested element, so stack use grows with the depth of
// the value. Kinds that have no JSON form, such as binary, are written as null to keep the output
// well formed.
void append_value(std::string& out, const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::null:
        case JsonValue::value_t::discarded:
        case JsonValue::value_t::binary:
            out += "null";
            return;
        case JsonValue::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case JsonValue::value_t::number_integer:
        case JsonValue::value_t::number_unsigned:
        case JsonValue::value_t::number_float:
            out += json_number_text(value);
            return;
        case JsonValue::value_t::string:
            append_json_string(out, value.get_ref<const std::string&>());
            return;
        case JsonValue::value_t::array: {
            out += '[';
            // The comma goes before every element but the first, so an empty array gives [] and no
            // trailing comma can appear.
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                append_value(out, element);
            }
            out += ']';
            return;
        }
        case JsonValue::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                // Keys take the same escaping path as string values, so a quote inside a key
                // cannot end it early.
                append_json_string(out, key);
                out += ':';
                append_value(out, member);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

// Adds the quotes and escapes what lies between them. Bytes that are not well-formed UTF-8 are
// replaced, so the appended text is valid UTF-8 whatever the input holds.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    append_escaped(out, text, {.replace_invalid_utf8 = true});
    out += '"';
}

// Integers are printed from their own signed or unsigned type, which keeps the full range up to
// 18446744073709551615. A value that is not a number goes to write_json(); this cannot loop,
// because append_value() calls back here for numbers only.
std::string json_number_text(const JsonValue& number) {
    switch (number.type()) {
        case JsonValue::value_t::number_integer:
            return std::to_string(number.get<std::int64_t>());
        case JsonValue::value_t::number_unsigned:
            return std::to_string(number.get<std::uint64_t>());
        case JsonValue::value_t::number_float:
            return number.dump();  // shortest round-trip; "null" for NaN and the infinities
        default:
            return write_json(number);
    }
}

void append_json(std::string& out, const JsonValue& value) {
    append_value(out, value);
}

std::string write_json(const JsonValue& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace orvane::common
