// Compact JSON writer: no white space, minimal string escaping, UTF-8 out.
#include <nlohmann/json.hpp>

#include "orvane/common/json.hpp"

namespace orvane::common {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0u) == 0x80u;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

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

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t n = utf8_sequence_length(text, i);
            if (n != 0) {
                i += n;
                continue;
            }
        }
        out.append(text.substr(run, i - run));
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += kReplacement;  // a byte that does not start valid UTF-8
                }
                break;
        }
        ++i;
        run = i;
    }
    out.append(text.substr(run));
    out += '"';
}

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
