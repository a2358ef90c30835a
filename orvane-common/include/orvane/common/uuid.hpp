// The 128-bit UUID value, its text forms and name-based (MD5) generation.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "orvane/common/error.hpp"

namespace orvane::common {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};  // most significant byte first

    static constexpr Uuid nil() { return Uuid{}; }
    static Uuid from_u64s(std::uint64_t most, std::uint64_t least);

    // Version-3 UUID of the MD5 digest of `name` (no namespace), with the
    // RFC 4122 variant bits; the offline player UUID is the one of
    // "OfflinePlayer:" followed by the player name.
    static Uuid name_based_md5(std::string_view name);

    // Reads, after removing Unicode white space at both ends, exactly these
    // forms (hex digits in either case): 32 digits; 8-4-4-4-12 with "-";
    // that form in "{" "}"; "urn:uuid:" (any case) and that form.
    static std::optional<Uuid> parse(std::string_view text);
    // Same forms; the error names the length, character or group at fault.
    static Result<Uuid> parse_checked(std::string_view text);

    // 36 characters, lower-case hex in groups of 8-4-4-4-12.
    std::string to_string() const;
    // 32 lower-case hex digits.
    std::string to_simple() const;

    // Inline: every map keyed by uuid hashes with both, a call each cost more than the hash.
    constexpr std::uint64_t most() const { return big_endian_word(0); }   // bytes 0..7
    constexpr std::uint64_t least() const { return big_endian_word(1); }  // bytes 8..15
    int version() const { return bytes[6] >> 4; }
    bool is_nil() const { return *this == Uuid{}; }

    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;
    // Two word compares, inline: the defaulted compare of the byte array calls memcmp,
    // and the tracking walks compare one uuid per entry.
    friend constexpr bool operator==(const Uuid& a, const Uuid& b) {
        using Words = std::array<std::uint64_t, 2>;
        const Words x = std::bit_cast<Words>(a.bytes), y = std::bit_cast<Words>(b.bytes);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }

private:
    constexpr std::uint64_t big_endian_word(std::size_t i) const {
        const std::uint64_t w = std::bit_cast<std::array<std::uint64_t, 2>>(bytes)[i];
        if constexpr (std::endian::native == std::endian::little) return std::byteswap(w);
        return w;
    }
};

}  // namespace orvane::common

template <>
struct std::hash<orvane::common::Uuid> {
    std::size_t operator()(const orvane::common::Uuid& u) const noexcept {
        // Already uniformly distributed for generated UUIDs; mix anyway for hand-made ones.
        std::uint64_t h = u.most() * 0x9E3779B97F4A7C15ull ^ u.least();
        h ^= h >> 32;
        return static_cast<std::size_t>(h);
    }
};

// "{}" prints the hyphenated lower-case form.
template <>
struct fmt::formatter<orvane::common::Uuid> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const orvane::common::Uuid& u, FormatContext& ctx) const -> decltype(ctx.out()) {
        return fmt::formatter<std::string_view>::format(u.to_string(), ctx);
    }
};
