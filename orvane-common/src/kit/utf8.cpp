// UTF-8 validation, Unicode White_Space trimming and UTF-16 length.
#include "orvane/common/utf8.hpp"

#include <cstdint>

namespace orvane::common {

namespace {

inline std::uint8_t byte_at(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

// Length in bytes of the white-space character starting at `i`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) {
    const std::size_t left = s.size() - i;
    const std::uint8_t b0 = byte_at(s, i);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
    if (b0 == 0xC2 && left >= 2) {
        const std::uint8_t b1 = byte_at(s, i + 1);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    }
    if (left < 3) return 0;
    const std::uint8_t b1 = byte_at(s, i + 1);
    const std::uint8_t b2 = byte_at(s, i + 2);
    char32_t c = 0;
    if ((b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        c = static_cast<char32_t>(((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu));
    }
    return (c >= 0x0800 && is_white_space(c)) ? 3 : 0;
}

// Length in bytes of the white-space character ending at `end` (exclusive), or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        if (white_space_at(s.substr(0, end), end - len) == len) return len;
    }
    return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_valid_utf8(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b0 = byte_at(text, i);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint8_t lo = 0x80;
        std::uint8_t hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0)
                lo = 0xA0;  // overlong
            else if (b0 == 0xED)
                hi = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0)
                lo = 0x90;  // overlong
            else if (b0 == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len) return false;
        const std::uint8_t b1 = byte_at(text, i + 1);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((byte_at(text, i + k) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = white_space_at(text, i);
        if (len == 0) break;
        i += len;
    }
    return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t len = white_space_before(text, end);
        if (len == 0) break;
        end -= len;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_white_space_end(trim_white_space_start(text));
}

std::size_t utf16_length(std::string_view valid_utf8) {
    std::size_t units = 0;
    for (char ch : valid_utf8) {
        const auto b = static_cast<std::uint8_t>(ch);
        if ((b & 0xC0) != 0x80) ++units;  // every lead byte starts one code point
        if (b >= 0xF0) ++units;           // four-byte forms need a surrogate pair
    }
    return units;
}

}  // namespace orvane::common
