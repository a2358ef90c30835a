// The web address rule that an open_url click must pass in the 1.21.5 form.
#include "orvane/common/ip.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/chat/protocol_json.hpp"

namespace orvane::types {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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

// Decodes one well-formed UTF-8 character; none for malformed bytes.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 2;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 3;
        cp = b0 & 0x07u;
    } else {
        return std::nullopt;
    }
    if (i + n >= s.size()) return std::nullopt;
    for (std::size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u) return std::nullopt;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    i += n + 1;
    return cp;
}

bool forbidden_character(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // control characters
    if (common::is_white_space(c)) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

bool has_bracket(std::string_view s) {
    return s.find_first_of("[]") != std::string_view::npos;
}

bool is_port(std::string_view s) {
    if (s.empty()) return false;
    std::uint32_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

bool valid_host(std::string_view host) {
    if (host.find('@') != std::string_view::npos) return false;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view address = host.substr(1, close - 1);
        if (address.empty() || has_bracket(address)) return false;
        auto ip = common::IpAddress::parse(address);
        if (!ip || address.find(':') == std::string_view::npos) return false;
        const std::string_view after = host.substr(close + 1);
        if (after.empty()) return true;
        if (after.front() != ':') return false;
        return after.size() == 1 || is_port(after.substr(1));
    }
    if (has_bracket(host)) return false;
    const auto colon = host.find(':');
    if (colon == std::string_view::npos) return true;
    if (colon == 0) return false;
    const std::string_view port = host.substr(colon + 1);
    return port.empty() || is_port(port);
}

}  // namespace

bool is_valid_click_url(std::string_view url) {
    if (url.size() <= 6) return false;
    std::string_view rest;
    if (starts_with_ignoring_case(url, "https://")) {
        rest = url.substr(8);
    } else if (starts_with_ignoring_case(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    if (rest.empty()) return false;
    for (std::size_t i = 0; i < url.size();) {
        auto c = decode(url, i);
        if (!c || forbidden_character(*c)) return false;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') continue;
        if (i + 2 >= rest.size() || !is_hex(rest[i + 1]) || !is_hex(rest[i + 2])) return false;
    }
    const auto end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    if (authority.empty()) return false;
    if (end != std::string_view::npos && has_bracket(rest.substr(end))) return false;
    std::string_view host = authority;
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        if (has_bracket(authority.substr(0, at))) return false;
        host = authority.substr(at + 1);
        if (host.empty()) return false;
    }
    return valid_host(host);
}

}  // namespace orvane::types
