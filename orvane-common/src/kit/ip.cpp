// IP address literal parsing, canonical forms and CIDR matching.
#include "orvane/common/ip.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace orvane::common {

namespace {

// Turns IP literals into byte arrays and back, and answers whether an address lies in a CIDR
// block. The parsers return nullopt on malformed text, so an address that comes out of parse() has
// passed the group, range and length checks. A v4 address keeps its octets in the first four of
// the sixteen bytes, while v6 uses the full array. Matching runs on the sixteen-byte form from
// v6_bytes(), where v4 appears as ::ffff:a.b.c.d, so one prefix comparison serves both families.
// Networks clear their host bits on construction, and printing and matching rely on that stored
// base address.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is not a hex digit; parse_groups turns that into a failed parse.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly four decimal parts with a cursor that has to end at the end of the text. Short
// forms such as "10.1" fail on the missing dot, and trailing text fails the final size check.
std::optional<std::array<std::uint8_t, 4>> parse_v4(std::string_view s) {
    std::array<std::uint8_t, 4> out{};
    std::size_t i = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part != 0) {
            if (i >= s.size() || s[i] != '.') return std::nullopt;
            ++i;
        }
        const std::size_t start = i;
        unsigned value = 0;
        // Stops after three digits, so value stays at 999 or below and cannot overflow. In
        // "1234.0.0.1" the fourth digit is left unread and fails the dot check of the next part.
        while (i < s.size() && is_digit(s[i]) && i - start < 3) {
            value = value * 10 + static_cast<unsigned>(s[i] - '0');
            ++i;
        }
        const std::size_t len = i - start;
        if (len == 0 || value > 255) return std::nullopt;
        if (len > 1 && s[start] == '0') return std::nullopt;  // no octal-looking parts
        out[part] = static_cast<std::uint8_t>(value);
    }
    if (i != s.size()) return std::nullopt;
    return out;
}

// Colon-separated hex groups; the last piece may be a dotted quad when `quad_allowed`.
// Empty text gives no groups. Appends 16-bit groups to `out`.
bool parse_groups(std::string_view s, bool quad_allowed, std::uint16_t* out, std::size_t& n) {
    if (s.empty()) return true;
    std::size_t i = 0;
    while (true) {
        const std::size_t end = std::min(s.find(':', i), s.size());
        const std::string_view piece = s.substr(i, end - i);
        const bool last = end == s.size();
        if (last && quad_allowed && piece.find('.') != std::string_view::npos) {
            auto quad = parse_v4(piece);
            if (!quad || n + 2 > 8) return false;
            out[n++] = static_cast<std::uint16_t>(((*quad)[0] << 8) | (*quad)[1]);
            out[n++] = static_cast<std::uint16_t>(((*quad)[2] << 8) | (*quad)[3]);
            return true;
        }
        // The bound on n keeps writes inside the callers' eight-element arrays. An empty piece
        // means a leading, trailing or doubled colon.
        if (piece.empty() || piece.size() > 4 || n >= 8) return false;
        unsigned value = 0;
        for (char c : piece) {
            const int v = hex_value(c);
            if (v < 0) return false;
            value = value * 16 + static_cast<unsigned>(v);
        }
        out[n++] = static_cast<std::uint16_t>(value);
        if (last) return true;
        i = end + 1;
    }
}

// Parses the groups left and right of "::" separately, then puts the left ones at the front and
// the right ones at the back, leaving zeros between. Without "::" exactly eight groups are
// required. For "fe80::1:2" the head is one group and the tail two, which land in slots 0, 6 and
// 7.
std::optional<std::array<std::uint8_t, 16>> parse_v6(std::string_view s) {
    std::uint16_t head[8] = {};
    std::uint16_t tail[8] = {};
    std::size_t head_n = 0;
    std::size_t tail_n = 0;
    const std::size_t gap = s.find("::");
    if (gap == std::string_view::npos) {
        if (!parse_groups(s, true, head, head_n) || head_n != 8) return std::nullopt;
    } else {
        const std::string_view right = s.substr(gap + 2);
        if (right.find("::") != std::string_view::npos) return std::nullopt;
        // No quad is accepted on the left, because the dotted form may only be the last 32 bits of
        // the address.
        if (!parse_groups(s.substr(0, gap), false, head, head_n)) return std::nullopt;
        if (!parse_groups(right, true, tail, tail_n)) return std::nullopt;
        if (head_n + tail_n > 7) return std::nullopt;  // "::" stands for at least one group
    }
    std::uint16_t all[8] = {};
    for (std::size_t k = 0; k < head_n; ++k) all[k] = head[k];
    for (std::size_t k = 0; k < tail_n; ++k) all[8 - tail_n + k] = tail[k];
    std::array<std::uint8_t, 16> out{};
    for (std::size_t k = 0; k < 8; ++k) {
        out[2 * k] = static_cast<std::uint8_t>(all[k] >> 8);
        out[2 * k + 1] = static_cast<std::uint8_t>(all[k] & 0xFF);
    }
    return out;
}

// Compares the leading bits of two addresses, whole bytes first and then the remainder under a
// mask. Callers must keep bits at 128 or below. For 12 bits, one byte is compared in full and the
// next under 0xF0.
bool prefix_matches(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                    unsigned bits) {
    std::size_t k = 0;
    for (; bits >= 8; bits -= 8, ++k)
        if (a[k] != b[k]) return false;
    // Has to come before the masked compare: after 128 matching bits k is 16, one past the last
    // byte.
    if (bits == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits));
    return (a[k] & mask) == (b[k] & mask);
}

}  // namespace

IpAddress IpAddress::v4(std::array<std::uint8_t, 4> octets) {
    IpAddress a;
    a.family_ = Family::v4;
    for (std::size_t k = 0; k < 4; ++k) a.bytes_[k] = octets[k];
    return a;
}

// The most significant byte becomes the first octet, so 0x0A000001 gives 10.0.0.1.
IpAddress IpAddress::v4(std::uint32_t host_order) {
    return v4({static_cast<std::uint8_t>(host_order >> 24),
               static_cast<std::uint8_t>(host_order >> 16),
               static_cast<std::uint8_t>(host_order >> 8), static_cast<std::uint8_t>(host_order)});
}

IpAddress IpAddress::v6(std::array<std::uint8_t, 16> bytes) {
    IpAddress a;
    a.family_ = Family::v6;
    a.bytes_ = bytes;
    return a;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    if (text.size() > 45) return std::nullopt;  // longest literal: full groups with a quad tail
    if (text.find(':') != std::string_view::npos) {
        auto b = parse_v6(text);
        if (!b) return std::nullopt;
        return v6(*b);
    }
    auto o = parse_v4(text);
    if (!o) return std::nullopt;
    return v4(*o);
}

// True for ::ffff:0:0/96, that is ten zero bytes followed by two 0xFF bytes.
bool IpAddress::is_v4_mapped() const {
    if (family_ != Family::v6) return false;
    for (std::size_t k = 0; k < 10; ++k)
        if (bytes_[k] != 0) return false;
    return bytes_[10] == 0xFF && bytes_[11] == 0xFF;
}

// Meaningful for a v4 address. On a v6 one it yields the first four bytes, not an embedded v4
// address, so call canonical() first if the address may be mapped.
std::array<std::uint8_t, 4> IpAddress::v4_octets() const {
    return {bytes_[0], bytes_[1], bytes_[2], bytes_[3]};
}

std::uint32_t IpAddress::v4_host_order() const {
    return (std::uint32_t{bytes_[0]} << 24) | (std::uint32_t{bytes_[1]} << 16) |
           (std::uint32_t{bytes_[2]} << 8) | std::uint32_t{bytes_[3]};
}

std::array<std::uint8_t, 16> IpAddress::v6_bytes() const {
    if (family_ == Family::v6) return bytes_;
    std::array<std::uint8_t, 16> out{};
    out[10] = 0xFF;
    out[11] = 0xFF;
    for (std::size_t k = 0; k < 4; ++k) out[12 + k] = bytes_[k];
    return out;
}

// Folds a mapped v6 address down to plain v4 and leaves other addresses alone, so that two
// spellings of one v4 host compare equal.
IpAddress IpAddress::canonical() const {
    if (!is_v4_mapped()) return *this;
    return v4({bytes_[12], bytes_[13], bytes_[14], bytes_[15]});
}

IpAddress IpAddress::to_v6_mapped() const {
    if (family_ == Family::v6) return *this;
    return v6(v6_bytes());
}

// Prints v6 in lower-case hex without leading zeros and with one zero run shortened. Mapped
// addresses keep a dotted tail, which parse() accepts again.
std::string IpAddress::to_string() const {
    if (family_ == Family::v4) {
        return fmt::format("{}.{}.{}.{}", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
    }
    if (is_v4_mapped()) {
        return fmt::format("::ffff:{}.{}.{}.{}", bytes_[12], bytes_[13], bytes_[14], bytes_[15]);
    }
    std::array<unsigned, 8> g{};
    for (std::size_t k = 0; k < 8; ++k) g[k] = (unsigned{bytes_[2 * k]} << 8) | bytes_[2 * k + 1];
    // Longest run of two or more zero groups, the first one on a tie.
    std::size_t best = 8, best_len = 0;
    for (std::size_t k = 0; k < 8;) {
        if (g[k] != 0) {
            ++k;
            continue;
        }
        std::size_t e = k;
        while (e < 8 && g[e] == 0) ++e;
        // The strict comparison keeps the earlier run on a tie, so 2001:db8:0:0:1:0:0:1 prints as
        // 2001:db8::1:0:0:1. If no run qualifies, best stays 8, an index the print loop never
        // reaches.
        if (e - k > best_len && e - k >= 2) {
            best = k;
            best_len = e - k;
        }
        k = e;
    }
    std::string out;
    for (std::size_t k = 0; k < 8; ++k) {
        if (k == best) {
            out += "::";
            k += best_len - 1;
            continue;
        }
        // No separator goes at the very start or straight after "::", which already ends in a
        // colon.
        if (!out.empty() && out.back() != ':') out += ':';
        out += fmt::format("{:x}", g[k]);
    }
    return out;
}

bool same_canonical_address(const IpAddress& a, const IpAddress& b) {
    return a.canonical() == b.canonical();
}

IpNetwork::IpNetwork(IpAddress address, unsigned prefix_len) {
    const unsigned width = address.is_v4() ? 32 : 128;
    prefix_len_ = prefix_len > width ? width : prefix_len;
    if (address.is_v4()) {
        // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
        const std::uint32_t mask = prefix_len_ == 0 ? 0 : (~std::uint32_t{0} << (32 - prefix_len_));
        address_ = IpAddress::v4(address.v4_host_order() & mask);
    } else {
        auto b = address.v6_bytes();
        // Clears one bit at a time, most significant first: bit 20 is mask 0x08 in byte 2. With
        // prefix 128 the loop does not run.
        for (std::size_t bit = prefix_len_; bit < 128; ++bit)
            b[bit / 8] = static_cast<std::uint8_t>(b[bit / 8] & ~(0x80u >> (bit % 8)));
        address_ = IpAddress::v6(b);
    }
}

// Requires the slash, so a bare address is not taken as a single-host network. Host bits may be
// set in the text; the constructor clears them.
std::optional<IpNetwork> IpNetwork::parse(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto addr = IpAddress::parse(text.substr(0, slash));
    if (!addr) return std::nullopt;
    const std::string_view digits = text.substr(slash + 1);
    // The three-digit limit keeps the sum below 1000, so it cannot overflow before the range
    // check.
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    unsigned prefix = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        prefix = prefix * 10 + static_cast<unsigned>(c - '0');
    }
    if (prefix > (addr->is_v4() ? 32u : 128u)) return std::nullopt;
    return IpNetwork(*addr, prefix);
}

bool IpNetwork::contains(const IpAddress& addr) const {
    if (addr.family() != address_.family()) return false;
    return prefix_matches(address_.v6_bytes(), addr.v6_bytes(),
                          address_.is_v4() ? 96 + prefix_len_ : prefix_len_);
}

bool IpNetwork::contains_any_form(const IpAddress& addr) const {
    const IpAddress canon = addr.canonical();
    return contains(addr) || contains(canon) || contains(canon.to_v6_mapped());
}

std::string IpNetwork::to_string() const {
    return fmt::format("{}/{}", address_.to_string(), prefix_len_);
}

std::string SocketAddress::to_string() const {
    // The brackets keep the port's colon apart from the colons of the address.
    if (ip.is_v6()) return fmt::format("[{}]:{}", ip.to_string(), port);
    return fmt::format("{}:{}", ip.to_string(), port);
}

}  // namespace orvane::common
