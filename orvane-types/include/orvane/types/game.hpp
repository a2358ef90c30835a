// Game values every component passes around: block states, entity ids, the
// game-mode, difficulty and dimension enumerations and the player abilities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orvane::types {

// Block id x 16 + metadata, in the protocol-1.8 block numbering.
struct BlockState {
    std::uint16_t value = 0;

    constexpr BlockState() = default;
    constexpr explicit BlockState(std::uint16_t raw) : value(raw) {}

    // id shifted left by 4 (ids above 4095 lose their top bits), metadata's low 4 bits below.
    static constexpr BlockState from_id_meta(std::uint16_t id, std::uint8_t meta = 0) {
        return BlockState(static_cast<std::uint16_t>((id << 4) | (meta & 0x0F)));
    }

    constexpr std::uint16_t raw() const { return value; }
    constexpr std::uint16_t id() const { return static_cast<std::uint16_t>(value >> 4); }
    constexpr std::uint8_t metadata() const { return static_cast<std::uint8_t>(value & 0x0F); }
    // Every state of block id 0 is air.
    constexpr bool is_air() const { return value < 16; }

    friend constexpr bool operator==(BlockState, BlockState) = default;
    friend constexpr auto operator<=>(BlockState, BlockState) = default;

    // "BlockState(574)"
    std::string to_debug_string() const;
};

inline constexpr BlockState AIR{};

// An entity's network id.
struct EntityId {
    std::int32_t value = 0;

    constexpr EntityId() = default;
    constexpr explicit EntityId(std::int32_t raw) : value(raw) {}

    constexpr std::int32_t raw() const { return value; }

    friend constexpr bool operator==(EntityId, EntityId) = default;
    friend constexpr auto operator<=>(EntityId, EntityId) = default;

    // Plain decimal, "-" when negative.
    std::string to_string() const;
};

// Game mode; the numbers are the protocol's. Converts implicitly to its Value, so
// it works in switch statements and compares with `==` against GameMode::Creative.
class GameMode {
public:
    enum Value : std::uint8_t { Survival = 0, Creative = 1, Adventure = 2, Spectator = 3 };

    constexpr GameMode() = default;
    constexpr GameMode(Value v) : value_(v) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }

    constexpr std::uint8_t to_u8() const { return value_; }
    // None for a number above 3.
    static constexpr std::optional<GameMode> from_u8(std::uint8_t v) {
        if (v > 3) return std::nullopt;
        return GameMode(static_cast<Value>(v));
    }

    // "survival", "creative", "adventure" or "spectator".
    std::string_view as_str() const;
    // Exactly one of the four text forms (the settings file's form); anything else is none.
    static std::optional<GameMode> from_name(std::string_view text);
    // The four text forms in number order, for error texts.
    static std::span<const std::string_view> names();
    // Lenient reader of a typed or imported word: trimmed, ASCII lower-cased, then the
    // text forms, the digits 0-3 and "s", "c", "a", "sp".
    static std::optional<GameMode> from_str_name(std::string_view text);

private:
    Value value_ = Survival;
};

// Difficulty; the numbers are the protocol's. Same shape as GameMode.
class Difficulty {
public:
    enum Value : std::uint8_t { Peaceful = 0, Easy = 1, Normal = 2, Hard = 3 };

    constexpr Difficulty() = default;
    constexpr Difficulty(Value v) : value_(v) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }

    constexpr std::uint8_t to_u8() const { return value_; }
    static constexpr std::optional<Difficulty> from_u8(std::uint8_t v) {
        if (v > 3) return std::nullopt;
        return Difficulty(static_cast<Value>(v));
    }

    // "peaceful", "easy", "normal" or "hard".
    std::string_view as_str() const;
    static std::optional<Difficulty> from_name(std::string_view text);
    static std::span<const std::string_view> names();
    // Lenient: the text forms, the digits 0-3 and "p", "e", "n", "h".
    static std::optional<Difficulty> from_str_name(std::string_view text);

private:
    Value value_ = Peaceful;
};

// The kind of world, numbered as the protocol numbers it.
enum class Dimension : std::int8_t { Nether = -1, Overworld = 0, End = 1 };

constexpr std::int8_t to_i8(Dimension d) {
    return static_cast<std::int8_t>(d);
}
constexpr std::optional<Dimension> dimension_from_i8(std::int8_t v) {
    if (v < -1 || v > 1) return std::nullopt;
    return static_cast<Dimension>(v);
}

// What a player may do, as the abilities packet tells the client.
struct PlayerAbilities {
    static constexpr std::uint8_t INVULNERABLE = 0x01;
    static constexpr std::uint8_t FLYING = 0x02;
    static constexpr std::uint8_t ALLOW_FLYING = 0x04;
    static constexpr std::uint8_t CREATIVE_MODE = 0x08;

    bool invulnerable = false;
    bool flying = false;
    bool allow_flying = false;
    bool creative_mode = false;  // instant build
    float fly_speed = 0.05F;
    float walk_speed = 0.1F;

    friend constexpr bool operator==(const PlayerAbilities&, const PlayerAbilities&) = default;

    static constexpr PlayerAbilities for_game_mode(GameMode mode) {
        PlayerAbilities a;
        switch (mode) {
            case GameMode::Survival:
            case GameMode::Adventure:
                break;
            case GameMode::Creative:
                a.invulnerable = true;
                a.allow_flying = true;
                a.creative_mode = true;
                break;
            case GameMode::Spectator:
                a.invulnerable = true;
                a.flying = true;
                a.allow_flying = true;
                break;
        }
        return a;
    }

    // The packet's flag byte.
    constexpr std::uint8_t flags() const {
        return static_cast<std::uint8_t>((invulnerable ? INVULNERABLE : 0) | (flying ? FLYING : 0) |
                                         (allow_flying ? ALLOW_FLYING : 0) |
                                         (creative_mode ? CREATIVE_MODE : 0));
    }
    // The four flags from a flag byte (other bits ignored) and the two speeds.
    static constexpr PlayerAbilities from_flags(std::uint8_t bits, float fly_speed,
                                                float walk_speed) {
        PlayerAbilities a;
        a.invulnerable = (bits & INVULNERABLE) != 0;
        a.flying = (bits & FLYING) != 0;
        a.allow_flying = (bits & ALLOW_FLYING) != 0;
        a.creative_mode = (bits & CREATIVE_MODE) != 0;
        a.fly_speed = fly_speed;
        a.walk_speed = walk_speed;
        return a;
    }
};

}  // namespace orvane::types

template <>
struct std::hash<orvane::types::BlockState> {
    std::size_t operator()(orvane::types::BlockState s) const noexcept {
        return std::hash<std::uint16_t>{}(s.value);
    }
};
template <>
struct std::hash<orvane::types::EntityId> {
    std::size_t operator()(orvane::types::EntityId e) const noexcept {
        return std::hash<std::int32_t>{}(e.value);
    }
};
template <>
struct std::hash<orvane::types::GameMode> {
    std::size_t operator()(orvane::types::GameMode m) const noexcept { return m.to_u8(); }
};
template <>
struct std::hash<orvane::types::Difficulty> {
    std::size_t operator()(orvane::types::Difficulty d) const noexcept { return d.to_u8(); }
};

// "{}" prints the debug text.
template <>
struct fmt::formatter<orvane::types::BlockState> : fmt::formatter<std::string> {
    template <class FormatContext>
    auto format(orvane::types::BlockState s, FormatContext& ctx) const {
        return fmt::formatter<std::string>::format(s.to_debug_string(), ctx);
    }
};
// "{}" prints the number.
template <>
struct fmt::formatter<orvane::types::EntityId> : fmt::formatter<std::int32_t> {
    template <class FormatContext>
    auto format(orvane::types::EntityId e, FormatContext& ctx) const {
        return fmt::formatter<std::int32_t>::format(e.value, ctx);
    }
};
// "{}" prints the text form.
template <>
struct fmt::formatter<orvane::types::GameMode> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(orvane::types::GameMode m, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(m.as_str(), ctx);
    }
};
template <>
struct fmt::formatter<orvane::types::Difficulty> : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(orvane::types::Difficulty d, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(d.as_str(), ctx);
    }
};
