// UUID text forms and name-based generation over OpenSSL's MD5.
#include "orvane/common/uuid.hpp"

#include <openssl/evp.h>

#include "orvane/common/utf8.hpp"

namespace orvane::common {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Printable form of the character at `i` for messages (whole UTF-8 sequence).
std::string char_at(std::string_view s, std::size_t i) {
    std::size_t len = 1;
    while (i + len < s.size() && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80 && len < 4)
        ++len;
    return std::string(s.substr(i, len));
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

Error bad_char(std::string_view s, std::size_t i, std::size_t offset) {
    return Error(fmt::format("invalid character: expected a hexadecimal digit, found `{}` at {}",
                             char_at(s, i), char_count(s.substr(0, i)) + offset + 1));
}

// 32 digits, nothing else.
Result<Uuid> read_simple(std::string_view s, std::size_t offset) {
    Uuid u;
    for (std::size_t i = 0; i < 32; ++i) {
        const int v = hex_value(s[i]);
        if (v < 0) return std::unexpected(bad_char(s, i, offset));
        u.bytes[i / 2] = static_cast<std::uint8_t>(u.bytes[i / 2] | (v << (i % 2 == 0 ? 4 : 0)));
    }
    return u;
}

// 8-4-4-4-12 groups separated by "-".
Result<Uuid> read_hyphenated(std::string_view s, std::size_t offset) {
    constexpr std::size_t group_len[5] = {8, 4, 4, 4, 12};
    std::size_t group = 0;
    std::size_t in_group = 0;
    std::string digits;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '-') {
            if (group >= 4) return fail("invalid group count: expected 5, found more");
            if (in_group != group_len[group]) {
                return fail(fmt::format("invalid group length in group {}: expected {}, found {}",
                                        group + 1, group_len[group], in_group));
            }
            ++group;
            in_group = 0;
            continue;
        }
        if (hex_value(s[i]) < 0) return std::unexpected(bad_char(s, i, offset));
        if (in_group == group_len[group]) {
            return fail(fmt::format("invalid group length in group {}: expected {}, found more",
                                    group + 1, group_len[group]));
        }
        ++in_group;
        digits += s[i];
    }
    if (group != 4)
        return fail(fmt::format("invalid group count: expected 5, found {}", group + 1));
    if (in_group != group_len[4]) {
        return fail(
            fmt::format("invalid group length in group 5: expected 12, found {}", in_group));
    }
    return read_simple(digits, offset);
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

Uuid Uuid::from_u64s(std::uint64_t most, std::uint64_t least) {
    Uuid u;
    for (int i = 0; i < 8; ++i) {
        u.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(most >> (56 - 8 * i));
        u.bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(least >> (56 - 8 * i));
    }
    return u;
}

Uuid Uuid::name_based_md5(std::string_view name) {
    Uuid u;
    unsigned int len = 0;
    // MD5 is always available in the default provider; a failure leaves the nil digest.
    EVP_Digest(name.data(), name.size(), u.bytes.data(), &len, EVP_md5(), nullptr);
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x30);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

Result<Uuid> Uuid::parse_checked(std::string_view text) {
    const std::string_view s = trim_white_space(text);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Name a stray non-ASCII character rather than a byte-count mismatch.
        if (static_cast<unsigned char>(s[i]) >= 0x80) return std::unexpected(bad_char(s, i, 0));
    }
    switch (s.size()) {
        case 32:
            return read_simple(s, 0);
        case 36:
            return read_hyphenated(s, 0);
        case 38:
            if (s.front() != '{')
                return std::unexpected(Error(fmt::format(
                    "invalid character: expected `{{`, found `{}` at 1", char_at(s, 0))));
            if (s.back() != '}')
                return std::unexpected(Error(fmt::format(
                    "invalid character: expected `}}`, found `{}` at 38", char_at(s, 37))));
            return read_hyphenated(s.substr(1, 36), 1);
        case 45:
            if (!starts_with_ignoring_case(s, "urn:uuid:"))
                return fail("invalid prefix: expected `urn:uuid:`");
            return read_hyphenated(s.substr(9), 9);
        default:
            return fail(fmt::format(
                "invalid length: expected 32, 36, 38 or 45 characters, found {}", char_count(s)));
    }
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    auto r = parse_checked(text);
    if (!r) return std::nullopt;
    return *r;
}

std::string Uuid::to_simple() const {
    std::string out(32, '0');
    for (std::size_t i = 0; i < 16; ++i) {
        out[2 * i] = hex_digits[bytes[i] >> 4];
        out[2 * i + 1] = hex_digits[bytes[i] & 0x0F];
    }
    return out;
}

std::string Uuid::to_string() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex_digits[bytes[i] >> 4];
        out += hex_digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace orvane::common
