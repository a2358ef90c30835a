// Modified UTF-8 decoding to UTF-8 and encoding from UTF-8.
#include "orvane/common/mutf8.hpp"

#include <cstring>

namespace orvane::common::mutf8 {

namespace {

bool is_cont(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::uint8_t* put_unit(std::uint8_t* p, char32_t u) {
    *p++ = static_cast<std::uint8_t>(0xE0 | (u >> 12));
    *p++ = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
    *p++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    return p;
}

std::uint8_t* put_char(std::uint8_t* p, char32_t c) {
    if (c == 0) {
        *p++ = 0xC0;
        *p++ = 0x80;
    } else if (c < 0x80) {
        *p++ = static_cast<std::uint8_t>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<std::uint8_t>(0xC0 | (c >> 6));
        *p++ = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        p = put_unit(p, c);
    } else {
        const char32_t v = c - 0x10000;
        p = put_unit(p, 0xD800 + (v >> 10));
        p = put_unit(p, 0xDC00 + (v & 0x3FF));
    }
    return p;
}

// The walk shared by decode and validate; `out` may be null.
std::optional<DecodeError> walk(std::span<const std::uint8_t> bytes, std::string* out) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x01 && b <= 0x7F) {
            // Copy a whole ASCII run at once.
            std::size_t j = i + 1;
            while (j < n && bytes[j] >= 0x01 && bytes[j] <= 0x7F) ++j;
            if (out) out->append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
            i = j;
            continue;
        }
        if (b == 0x00) return DecodeError{DecodeErrorKind::UnencodedNul, b, i};
        if (b >= 0xC0 && b <= 0xDF) {
            if (i + 1 >= n) return DecodeError{DecodeErrorKind::Truncated2, b, i};
            const std::uint8_t c = bytes[i + 1];
            if (!is_cont(c)) return DecodeError{DecodeErrorKind::Invalid2Continuation, b, i};
            if (b <= 0xC1) {
                if (b != 0xC0 || c != 0x80) return DecodeError{DecodeErrorKind::Overlong2, b, i};
                if (out) out->push_back('\0');
            } else if (out) {
                out->push_back(static_cast<char>(b));
                out->push_back(static_cast<char>(c));
            }
            i += 2;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF) {
            auto first = decode_three_byte_unit(bytes, i);
            if (!first) return first.error();
            const std::uint16_t u = first->unit;
            if (u >= 0xD800 && u <= 0xDBFF) {
                const std::size_t j = first->next;
                if (j >= n || bytes[j] < 0xE0 || bytes[j] > 0xEF)
                    return DecodeError{DecodeErrorKind::UnpairedHigh, b, i};
                auto second = decode_three_byte_unit(bytes, j);
                if (!second) return second.error();
                const std::uint16_t v = second->unit;
                if (v < 0xDC00 || v > 0xDFFF)
                    return DecodeError{DecodeErrorKind::HighNotFollowedByLow, b, i};
                if (out) put_utf8(*out, 0x10000 + (char32_t(u - 0xD800) << 10) + (v - 0xDC00));
                i = second->next;
                continue;
            }
            if (u >= 0xDC00 && u <= 0xDFFF) return DecodeError{DecodeErrorKind::UnpairedLow, b, i};
            if (out) out->append(reinterpret_cast<const char*>(bytes.data() + i), 3);
            i = first->next;
            continue;
        }
        return DecodeError{DecodeErrorKind::InvalidLeadByte, b, i};
    }
    return std::nullopt;
}

}  // namespace

std::expected<ThreeByteUnit, DecodeError> decode_three_byte_unit(
    std::span<const std::uint8_t> bytes, std::size_t pos) {
    const std::uint8_t lead = pos < bytes.size() ? bytes[pos] : 0;
    if (pos >= bytes.size() || bytes.size() - pos < 3)
        return std::unexpected(DecodeError{DecodeErrorKind::Truncated3, lead, pos});
    const std::uint8_t b1 = bytes[pos + 1];
    const std::uint8_t b2 = bytes[pos + 2];
    if (!is_cont(b1) || !is_cont(b2))
        return std::unexpected(DecodeError{DecodeErrorKind::Invalid3Continuation, lead, pos});
    const auto u =
        static_cast<std::uint16_t>(((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    if (u < 0x800) return std::unexpected(DecodeError{DecodeErrorKind::Overlong3, lead, pos});
    return ThreeByteUnit{u, pos + 3};
}

std::expected<std::string, DecodeError> decode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    if (auto err = walk(bytes, &out)) return std::unexpected(*err);
    return out;
}

std::optional<DecodeError> decode_append(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t old = out.size();
    auto err = walk(bytes, &out);
    if (err) out.resize(old);
    return err;
}

std::optional<DecodeError> validate(std::span<const std::uint8_t> bytes) {
    return walk(bytes, nullptr);
}

bool is_ascii_without_nul(std::string_view text) {
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0 || b >= 0x80) return false;
    }
    return true;
}

char32_t next_utf8_char(std::string_view s, std::size_t& pos) {
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = at(pos);
    const std::size_t left = s.size() - pos;
    if (b < 0x80) {
        ++pos;
        return b;
    }
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && is_cont(at(pos + 1))) {
        const char32_t c = (char32_t(b & 0x1F) << 6) | (at(pos + 1) & 0x3F);
        pos += 2;
        return c;
    }
    if (b >= 0xE0 && b <= 0xEF && left >= 3 && is_cont(at(pos + 1)) && is_cont(at(pos + 2))) {
        const char32_t c =
            (char32_t(b & 0x0F) << 12) | (char32_t(at(pos + 1) & 0x3F) << 6) | (at(pos + 2) & 0x3F);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            pos += 3;
            return c;
        }
    }
    if (b >= 0xF0 && b <= 0xF4 && left >= 4 && is_cont(at(pos + 1)) && is_cont(at(pos + 2)) &&
        is_cont(at(pos + 3))) {
        const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(at(pos + 1) & 0x3F) << 12) |
                           (char32_t(at(pos + 2) & 0x3F) << 6) | (at(pos + 3) & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            pos += 4;
            return c;
        }
    }
    ++pos;
    return 0xFFFD;
}

std::size_t encoded_length(std::string_view utf8) {
    std::size_t total = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[pos]);
        if (b >= 0x01 && b < 0x80) {
            ++total;
            ++pos;
            continue;
        }
        total += char_length(next_utf8_char(utf8, pos));
    }
    return total;
}

std::size_t encode_into(std::string_view utf8, std::uint8_t* out) {
    std::uint8_t* p = out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<std::uint8_t>(utf8[pos]);
        if (b >= 0x01 && b < 0x80) {
            *p++ = b;
            ++pos;
            continue;
        }
        p = put_char(p, next_utf8_char(utf8, pos));
    }
    return static_cast<std::size_t>(p - out);
}

std::vector<std::uint8_t> encode(std::string_view utf8) {
    std::vector<std::uint8_t> out(encoded_length(utf8));
    encode_into(utf8, out.data());
    return out;
}

bool push_char(std::vector<std::uint8_t>& buffer, char32_t c, std::size_t limit) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    const std::size_t len = char_length(c);
    if (buffer.size() + len > limit) return false;
    std::uint8_t tmp[6];
    std::uint8_t* end = put_char(tmp, c);
    buffer.insert(buffer.end(), tmp, end);
    return true;
}

}  // namespace orvane::common::mutf8
