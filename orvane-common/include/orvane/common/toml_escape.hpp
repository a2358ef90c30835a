// Quoting of text as TOML basic strings and keys, shared by every writer of TOML text.
#pragma once

#include <string>
#include <string_view>

namespace orvane::common {

// Appends `text` as the inside of a TOML basic string: the quotation mark,
// the reverse solidus and every control character (U+0000 to U+001F, U+007F)
// escaped, everything else copied as UTF-8. Bytes that are not well-formed
// UTF-8 are written as U+FFFD so the output is always a valid TOML string;
// writers that must not alter text check `is_valid_utf8` first.
void append_toml_escaped(std::string& out, std::string_view text);

// `text` in double quotes with `append_toml_escaped` applied.
std::string toml_basic_string(std::string_view text);

// True when `key` can be written bare: one or more of A-Z a-z 0-9 _ -.
bool is_bare_toml_key(std::string_view key);

// `key` bare when it may be, else as a basic string.
std::string toml_key(std::string_view key);

}  // namespace orvane::common
