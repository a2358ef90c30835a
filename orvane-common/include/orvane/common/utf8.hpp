// UTF-8 checks and helpers shared by every text-handling component.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvane::common {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// True for every code point with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without the characters with the Unicode White_Space property at
// either end. Safe on any bytes: only complete, well-formed white-space
// sequences are removed.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Number of UTF-16 code units the text needs (a code point above U+FFFF
// takes two). Meant for valid UTF-8; on other bytes the result is a bound
// that never reads out of range.
std::size_t utf16_length(std::string_view valid_utf8);

}  // namespace orvane::common
