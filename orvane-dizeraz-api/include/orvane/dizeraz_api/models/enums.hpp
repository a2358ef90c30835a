// The small value types DizEraz plug-ins exchange: team colours, modes, arena
// states, match phases, currencies, generator kinds, traps, special items and
// kill causes. The declaration order is the order they sort in and the number
// that stands for each variant wherever one is stored as a number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::dizeraz_api {

// Converts implicitly to its Value, so it works in switch statements and with `==`.
class TeamColor {
public:
    enum Value : std::uint8_t { Red = 0, Blue, Green, Yellow, Aqua, White, Pink, Gray };

    constexpr TeamColor() = default;
    constexpr TeamColor(Value v) : value_(v) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }
    constexpr std::uint8_t to_u8() const { return value_; }
    static constexpr std::optional<TeamColor> from_u8(std::uint8_t v) {
        if (v > 7) return std::nullopt;
        return TeamColor(static_cast<Value>(v));
    }

    // A typed or written name: trimmed of white space, ASCII lower-cased, then
    // one of the English, alias or Chinese names of a colour.
    static std::optional<TeamColor> from_name(std::string_view text);

    // "red", "blue", ...: the form arena files use.
    std::string_view file_name() const;
    // "§c", "§9", ...
    std::string_view chat_code() const;
    // "R" / "红"; gray's English tag is "S".
    std::string_view short_tag(bool english) const;
    // "Red" / "红队".
    std::string_view team_name(bool english) const;
    // Damage value of the team's wool, stained clay and stained glass.
    std::uint8_t block_data() const;
    // RGB of the team's dyed leather armour.
    std::int32_t leather_rgb() const;

private:
    Value value_ = Red;
};

inline constexpr std::array<TeamColor, 8> all_team_colors{
    TeamColor::Red,  TeamColor::Blue,  TeamColor::Green, TeamColor::Yellow,
    TeamColor::Aqua, TeamColor::White, TeamColor::Pink,  TeamColor::Gray};

// "§f" for no colour.
std::string_view chat_code_or_white(const std::optional<TeamColor>& color);

// Solo, Doubles, Trios, Quads or a custom mode carrying its name.
class DizerazMode {
public:
    enum class Kind : std::uint8_t { Solo = 0, Doubles, Trios, Quads, Custom };

    DizerazMode() = default;
    DizerazMode(Kind kind) : kind_(kind) {}  // NOLINT: implicit by design
    static DizerazMode custom(std::string name) {
        DizerazMode m(Kind::Custom);
        m.name_ = std::move(name);
        return m;
    }

    // Never fails: a text that names no fixed mode is a custom mode named by
    // the normalised text.
    static DizerazMode from_str_name(std::string_view text);

    Kind kind() const { return kind_; }
    // The custom name; empty for the fixed modes.
    const std::string& custom_name() const { return name_; }

    // The Chinese name.
    std::string display_name() const;
    std::string localized_display_name(bool english) const;
    std::uint32_t team_size() const;

    // Same fixed mode, or both custom with byte-identical names.
    friend bool operator==(const DizerazMode&, const DizerazMode&) = default;

private:
    Kind kind_ = Kind::Solo;
    std::string name_;
};

enum class ArenaState : std::uint8_t {
    Disabled = 0,
    Waiting = 1,
    Starting = 2,
    Playing = 3,
    Ending = 4,
    Restarting = 5,
};
// The variant name: "Waiting".
std::string_view arena_state_name(ArenaState state);

enum class GamePhase : std::uint8_t {
    Start = 0,
    DiamondII = 1,
    EmeraldII = 2,
    DiamondIII = 3,
    EmeraldIII = 4,
    BedDestruction = 5,
    SuddenDeath = 6,
    GameOver = 7,
};
// The phase's own name; empty for Start.
std::string_view game_phase_name(GamePhase phase, bool english);
// What the scoreboard names while `phase` is current: the next phase, and
// "Game Over" again once the game is over.
std::string_view next_game_phase_name(GamePhase phase, bool english);

class Currency {
public:
    enum Value : std::uint8_t { Iron = 0, Gold, Diamond, Emerald };

    constexpr Currency() = default;
    constexpr Currency(Value v) : value_(v) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }
    constexpr std::uint8_t to_u8() const { return value_; }

    // 265, 266, 264, 388.
    std::int16_t item_id() const;
    std::string_view chat_code() const;
    // "Iron" / "铁锭"; no colour code.
    std::string_view display_name(bool english) const;

private:
    Value value_ = Iron;
};

inline constexpr std::array<Currency, 4> all_currencies{Currency::Iron, Currency::Gold,
                                                        Currency::Diamond, Currency::Emerald};

enum class GeneratorType : std::uint8_t {
    Iron = 0,
    Gold = 1,
    ForgeEmerald = 2,
    Diamond = 3,
    Emerald = 4,
};
std::int16_t generator_item_id(GeneratorType type);
bool generator_is_team_bound(GeneratorType type);

// A trap a team queued: a built-in kind or a plug-in's trap by its handler id.
class TrapType {
public:
    enum class Kind : std::uint8_t { ItsATrap = 0, CounterOffensive, Alarm, MinerFatigue, Custom };

    TrapType() = default;
    TrapType(Kind kind) : kind_(kind) {}  // NOLINT: implicit by design
    static TrapType custom(std::string id) {
        TrapType t(Kind::Custom);
        t.id_ = std::move(id);
        return t;
    }

    Kind kind() const { return kind_; }
    const std::string& custom_id() const { return id_; }

    // The built-in name, or the custom trap's id.
    std::string_view display_name(bool english) const;
    // "trap_its_a_trap" and the others; the custom id for a custom trap.
    std::string_view purchase_id() const;
    // The built-in trap bought under `id`.
    static std::optional<TrapType> from_purchase_id(std::string_view id);

    friend bool operator==(const TrapType&, const TrapType&) = default;

private:
    Kind kind_ = Kind::ItsATrap;
    std::string id_;
};

enum class SpecialItemKind : std::uint8_t {
    Fireball = 0,
    Tnt = 1,
    BridgeEgg = 2,
    PopupTower = 3,
    Bedbug = 4,
    DreamDefender = 5,
    InvisibilityPotion = 6,
    SpeedPotion = 7,
    JumpPotion = 8,
    MagicMilk = 9,
    Sponge = 10,
    GoldenApple = 11,
    EnderPearl = 12,
    WaterBucket = 13,
};

enum class KillCause : std::uint8_t {
    Melee = 0,
    Void = 1,
    Projectile = 2,
    Explosion = 3,
    Fireball = 4,
    Fall = 5,
    Mob = 6,
    Disconnect = 7,
    Other = 8,
};

// The server's damage-cause byte as a kill cause: 0 melee, 1 projectile,
// 2 explosion, 3 void, 4 fall, 5 fireball, 6 mob, anything else other.
KillCause kill_cause_from_damage_cause(std::uint8_t cause);

// Trimmed of Unicode white space, ASCII letters lower-cased.
std::string normalize_typed_name(std::string_view text);

// A readable title from an arena id: pieces between "_" and "-", each with its
// first character upper-cased, joined by single blanks.
std::string title_case_id(std::string_view id);

}  // namespace orvane::dizeraz_api

template <>
struct std::hash<orvane::dizeraz_api::TeamColor> {
    std::size_t operator()(orvane::dizeraz_api::TeamColor c) const noexcept { return c.to_u8(); }
};
