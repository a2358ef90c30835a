// Backslash escaping of text inside a quoted string, shared by the JSON, TOML
// and SNBT writers: each writer names the few ways its format differs.
#pragma once

#include <string>
#include <string_view>

namespace orvane::common {

// Always escaped: the quotation mark and the reverse solidus, the short forms
// \b \t \n \f \r, and every other character below U+0020 as \u00XX.
struct EscapeRules {
    bool upper_hex = false;      // \u001F rather than \u001f
    bool escape_delete = false;  // U+007F as \u007F
    bool escape_c1 = false;      // U+0080 to U+009F as \u0080 to \u009F
    // Bytes that are not well-formed UTF-8 written as U+FFFD, rather than copied.
    bool replace_invalid_utf8 = false;
};

// Appends `text` escaped, without the quotation marks around it.
void append_escaped(std::string& out, std::string_view text, const EscapeRules& rules);

}  // namespace orvane::common
