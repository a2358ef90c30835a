// TOML basic-string and key quoting.
#include "orvane/common/toml_escape.hpp"

#include "orvane/common/escape.hpp"

namespace orvane::common {

void append_toml_escaped(std::string& out, std::string_view text) {
    append_escaped(out, text,
                   {.upper_hex = true, .escape_delete = true, .replace_invalid_utf8 = true});
}

std::string toml_basic_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    append_toml_escaped(out, text);
    out += '"';
    return out;
}

bool is_bare_toml_key(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string toml_key(std::string_view key) {
    return is_bare_toml_key(key) ? std::string(key) : toml_basic_string(key);
}

}  // namespace orvane::common
