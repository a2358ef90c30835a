// Strings of the packet reader and the UTF-16 clamp of the writer side.
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

#include <fmt/format.h>

namespace orvane::protocol {

// Counts, validates and shortens UTF-8 text by the UTF-16 units it would occupy.
// read_string_bounded checks a length-prefixed string in stages: the byte length, the bytes
// available, the encoding, and last the unit count. utf16_units looks only at lead bytes, so it
// relies on the validation done before it there. clamp_utf16_no_trailing_section cuts at a
// character boundary by the same count.
std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char b : utf8) {
        if (b < 0x80)
            units += 1;
        else if (b < 0xC0)
            continue;
        else if (b < 0xF0)
            units += 1;
        else
            units += 2;
    }
    return units;
}

// Gives the index where the bad sequence starts, not of the byte that broke it, or nullopt when
// all of the text is well formed.
std::optional<std::size_t> utf8_error_offset(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t need;
        std::uint32_t cp;
        std::uint32_t min;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else
            return i;
        // A sequence takes need + 1 bytes: with 2 bytes left and need at 2, the last one is
        // missing.
        if (n - i <= need) return i;
        for (std::size_t k = 1; k <= need; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms fall below min (E0 80 80 gives 0, under 0x800), and ED A0 80 gives the
        // surrogate 0xD800.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += need + 1;
    }
    return std::nullopt;
}

ProtocolResult<std::string> PacketReader::read_string_bounded(std::size_t max) {
    auto n = read_varint();
    if (!n) return fail(n.error());
    if (*n < 0) return fail(ProtocolError::NegativeLength{*n});
    // Four bytes per unit is a loose cap, 64 bytes for a max of 16; the test on max keeps 4 * max
    // from overflowing.
    const auto len = static_cast<std::size_t>(*n);
    // A hostile length is refused before any byte is looked at.
    if (max < (std::size_t{1} << 62) && len > 4 * max)
        return fail(ProtocolError::StringTooLong{len, 4 * max});
    if (remaining() < len) return fail(ProtocolError::UnexpectedEof{});
    const std::string_view text(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    if (auto bad = utf8_error_offset(text))
        return fail(
            ProtocolError::InvalidUtf8{fmt::format("invalid utf-8 sequence from index {}", *bad)});
    const std::size_t units = utf16_units(text);
    if (units > max) return fail(ProtocolError::StringTooLong{units, max});
    return std::string(text);
}

std::string_view clamp_utf16_no_trailing_section(std::string_view text, std::size_t limit) {
    // Text within the limit comes back untouched, even if it ends in a section sign.
    if (utf16_units(text) <= limit) return text;
    std::size_t units = 0;
    std::size_t end = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    while (end < text.size()) {
        const unsigned char b = p[end];
        std::size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (end + len > text.size()) len = text.size() - end;
        const std::size_t w = len == 4 ? 2 : 1;
        // A character of two units is never split: with limit 3, two letters and an emoji stop
        // after the letters, since 2 + 2 > 3.
        if (units + w > limit) break;
        units += w;
        end += len;
    }
    std::string_view out = text.substr(0, end);
    while (out.size() > 1 && out.ends_with("\xC2\xA7")) out.remove_suffix(2);
    return out;
}

}  // namespace orvane::protocol
