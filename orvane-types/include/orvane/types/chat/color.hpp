// The sixteen named chat colours with their JSON names, legacy code
// characters and RGB values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::types {

// Converts implicitly to its Value, so it works in switch statements and
// compares with `==` against ChatColor::Gold.
class ChatColor {
public:
    enum Value : std::uint8_t {
        Black = 0,
        DarkBlue = 1,
        DarkGreen = 2,
        DarkAqua = 3,
        DarkRed = 4,
        DarkPurple = 5,
        Gold = 6,
        Gray = 7,
        DarkGray = 8,
        Blue = 9,
        Green = 10,
        Aqua = 11,
        Red = 12,
        LightPurple = 13,
        Yellow = 14,
        White = 15,
    };

    constexpr ChatColor() = default;
    constexpr ChatColor(Value v) : value_(v) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }

    constexpr std::uint8_t index() const { return value_; }
    // None above 15.
    static constexpr std::optional<ChatColor> from_index(std::uint8_t i) {
        if (i > 15) return std::nullopt;
        return ChatColor(static_cast<Value>(i));
    }

    // "black" ... "white".
    std::string_view json_name() const;
    // '0'-'9', 'a'-'f'.
    char legacy_code() const;
    // Red, green, blue.
    std::array<std::uint8_t, 3> rgb() const;

    // Exactly one of the sixteen JSON names; anything else is none.
    static std::optional<ChatColor> from_json_name(std::string_view name);
    // Legacy code character, '0'-'9' or 'a'-'f' (lower case only).
    static std::optional<ChatColor> from_legacy_code(char code);
    // "#rrggbb" or "rrggbb" (hex digits in either case) to the nearest of the
    // sixteen colours by squared RGB distance; on a tie the lower index wins.
    static std::optional<ChatColor> nearest_from_hex(std::string_view text);

private:
    Value value_ = Black;
};

}  // namespace orvane::types
