// IP addresses and CIDR networks as plain values: parsing of address
// literals, the IPv4-mapped canonical form and network membership.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::common {

class IpAddress {
public:
    enum class Family : std::uint8_t { v4, v6 };

    // 0.0.0.0
    IpAddress() = default;
    static IpAddress v4(std::array<std::uint8_t, 4> octets);
    static IpAddress v4(std::uint32_t host_order);
    static IpAddress v6(std::array<std::uint8_t, 16> bytes);

    // An address literal: dotted-quad IPv4 (four decimal parts 0-255, no
    // leading zeros) or IPv6 text with at most one "::" and an optional
    // dotted-quad tail. No brackets, port, zone or surrounding spaces.
    static std::optional<IpAddress> parse(std::string_view text);

    Family family() const { return family_; }
    bool is_v4() const { return family_ == Family::v4; }
    bool is_v6() const { return family_ == Family::v6; }
    // ::ffff:a.b.c.d
    bool is_v4_mapped() const;

    std::array<std::uint8_t, 4> v4_octets() const;  // only for is_v4()
    std::uint32_t v4_host_order() const;            // only for is_v4()
    // For IPv4 the mapped form's bytes.
    std::array<std::uint8_t, 16> v6_bytes() const;

    // An IPv4-mapped IPv6 address becomes its IPv4 address; all else stays.
    IpAddress canonical() const;
    // An IPv4 address becomes ::ffff:a.b.c.d; an IPv6 address stays.
    IpAddress to_v6_mapped() const;

    // Dotted quad; IPv6 in the RFC 5952 form (lower case, longest zero run
    // shortened), IPv4-mapped ones as ::ffff:a.b.c.d.
    std::string to_string() const;

    friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    Family family_ = Family::v4;
    std::array<std::uint8_t, 16> bytes_{};  // IPv4 in the first four, the rest zero
};

// Equal once both are in canonical form (127.0.0.1 == ::ffff:127.0.0.1).
bool same_canonical_address(const IpAddress& a, const IpAddress& b);

class IpNetwork {
public:
    IpNetwork() = default;  // 0.0.0.0/0
    // Host bits beyond the prefix are cleared; prefix_len is capped at the family's width.
    IpNetwork(IpAddress address, unsigned prefix_len);

    // "address/prefix" with a decimal prefix of at most 32 (IPv4) or 128 (IPv6).
    static std::optional<IpNetwork> parse(std::string_view text);

    const IpAddress& address() const { return address_; }  // the network address
    unsigned prefix_len() const { return prefix_len_; }

    // Exact membership: only addresses of the network's own family.
    bool contains(const IpAddress& addr) const;
    // Membership of the address, its canonical form or its IPv4-mapped form,
    // so an IPv4 network holds mapped IPv6 peers and ::ffff:0:0/96 networks hold IPv4 peers.
    bool contains_any_form(const IpAddress& addr) const;

    std::string to_string() const;

    friend auto operator<=>(const IpNetwork&, const IpNetwork&) = default;
    friend bool operator==(const IpNetwork&, const IpNetwork&) = default;

private:
    IpAddress address_;
    unsigned prefix_len_ = 0;
};

// A peer's address and port.
struct SocketAddress {
    IpAddress ip;
    std::uint16_t port = 0;

    // "1.2.3.4:25565", "[::1]:25565"
    std::string to_string() const;
    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

}  // namespace orvane::common

template <>
struct std::hash<orvane::common::IpAddress> {
    std::size_t operator()(const orvane::common::IpAddress& a) const noexcept {
        const auto b = a.v6_bytes();
        std::uint64_t h = a.is_v4() ? 0x4u : 0x6u;
        for (auto x : b) h = (h ^ x) * 0x100000001B3ull;  // FNV-1a
        return static_cast<std::size_t>(h);
    }
};
