// Tables and name readers of the DizEraz enumerations.
#include "orvane/dizeraz_api/models/enums.hpp"

#include <algorithm>

#include "orvane/common/utf8.hpp"
#include "texts.hpp"

namespace orvane::dizeraz_api {
namespace {

using texts::text;

// Holds the fixed data behind the game's enumerations and converts between their values and names.
// Most lookups use the numeric value as an index into a constexpr table, so the row order of those
// tables is part of the contract with the enum header. Typed names take the other way:
// normalize_typed_name trims and lower-cases them, then a linear search compares them with the
// lower-case spellings. Texts that exist in two languages are stored as LocalText and resolved
// through language_of at the time of the call.
constexpr types::ServerLanguage language_of(bool english) {
    return english ? types::ServerLanguage::En : types::ServerLanguage::Zh;
}

// One row per team colour; the accessors of TeamColor each return one column. `file` has the same
// spellings as the colour names accepted in arena files.
struct ColorRow {
    std::string_view file;
    types::LocalText name;
    types::LocalText tag;
    std::string_view code;
    std::uint8_t data;
    std::int32_t rgb;
};

// Indexed by TeamColor::to_u8, so rows must stay in value order. Swapping two would give one team
// the name, chat code and leather colour of the other.
constexpr std::array<ColorRow, 8> kColors{{
    {"red", text("team.red.name"), text("team.red.tag"), "§c", 14, 0xE53935},
    {"blue", text("team.blue.name"), text("team.blue.tag"), "§9", 11, 0x2962FF},
    {"green", text("team.green.name"), text("team.green.tag"), "§a", 5, 0x43A047},
    {"yellow", text("team.yellow.name"), text("team.yellow.tag"), "§e", 4, 0xFDD835},
    {"aqua", text("team.aqua.name"), text("team.aqua.tag"), "§b", 3, 0x00BCD4},
    {"white", text("team.white.name"), text("team.white.tag"), "§f", 0, 0xF5F5F5},
    {"pink", text("team.pink.name"), text("team.pink.tag"), "§d", 6, 0xF06292},
    {"gray", text("team.gray.name"), text("team.gray.tag"), "§7", 7, 0x757575},
}};

// The mask keeps the index within the eight rows: a value of 9 would read row 1.
const ColorRow& row(TeamColor c) {
    return kColors[c.to_u8() & 7];
}

struct NameRow {
    std::string_view name;
    TeamColor::Value color;
};

// Spellings must be trimmed and in lower case, because from_name compares them with normalized
// input; a row with a capital A to Z could not match. The array size must equal the number of
// rows, since a larger one would add rows with an empty name.
constexpr std::array<NameRow, 29> kColorNames{{
    {"red", TeamColor::Red},           {"红", TeamColor::Red},      {"红队", TeamColor::Red},
    {"blue", TeamColor::Blue},         {"蓝", TeamColor::Blue},     {"蓝队", TeamColor::Blue},
    {"green", TeamColor::Green},       {"绿", TeamColor::Green},    {"绿队", TeamColor::Green},
    {"yellow", TeamColor::Yellow},     {"黄", TeamColor::Yellow},   {"黄队", TeamColor::Yellow},
    {"aqua", TeamColor::Aqua},         {"cyan", TeamColor::Aqua},   {"青", TeamColor::Aqua},
    {"青队", TeamColor::Aqua},         {"white", TeamColor::White}, {"白", TeamColor::White},
    {"白队", TeamColor::White},        {"pink", TeamColor::Pink},   {"magenta", TeamColor::Pink},
    {"light_purple", TeamColor::Pink}, {"粉", TeamColor::Pink},     {"粉队", TeamColor::Pink},
    {"gray", TeamColor::Gray},         {"grey", TeamColor::Gray},   {"silver", TeamColor::Gray},
    {"灰", TeamColor::Gray},           {"灰队", TeamColor::Gray},
}};

// `custom` is read only when `kind` is Custom; it is the name under which the mode is stored,
// whichever alias was typed.
struct ModeRow {
    std::string_view name;
    DizerazMode::Kind kind;
    std::string_view custom;
};

// "4v4" is a custom mode, while "4v4v4v4" is Quads. The aliases of a custom mode share one stored
// name, so "极速" and "rush" give the same mode. As above, spellings must be normalized and the size
// must match the rows, or blank input would find an empty row.
constexpr std::array<ModeRow, 28> kModeNames{{
    {"1v1", DizerazMode::Kind::Solo, {}},
    {"8x1", DizerazMode::Kind::Solo, {}},
    {"solo", DizerazMode::Kind::Solo, {}},
    {"单人", DizerazMode::Kind::Solo, {}},
    {"单人模式", DizerazMode::Kind::Solo, {}},
    {"2v2", DizerazMode::Kind::Doubles, {}},
    {"8x2", DizerazMode::Kind::Doubles, {}},
    {"double", DizerazMode::Kind::Doubles, {}},
    {"doubles", DizerazMode::Kind::Doubles, {}},
    {"双人", DizerazMode::Kind::Doubles, {}},
    {"双人模式", DizerazMode::Kind::Doubles, {}},
    {"4x3", DizerazMode::Kind::Trios, {}},
    {"trio", DizerazMode::Kind::Trios, {}},
    {"trios", DizerazMode::Kind::Trios, {}},
    {"3v3v3v3", DizerazMode::Kind::Trios, {}},
    {"三人", DizerazMode::Kind::Trios, {}},
    {"三人模式", DizerazMode::Kind::Trios, {}},
    {"4x4", DizerazMode::Kind::Quads, {}},
    {"quad", DizerazMode::Kind::Quads, {}},
    {"quads", DizerazMode::Kind::Quads, {}},
    {"4v4v4v4", DizerazMode::Kind::Quads, {}},
    {"四人", DizerazMode::Kind::Quads, {}},
    {"四人模式", DizerazMode::Kind::Quads, {}},
    {"4v4", DizerazMode::Kind::Custom, "4v4"},
    {"4v4 对决", DizerazMode::Kind::Custom, "4v4"},
    {"rush", DizerazMode::Kind::Custom, "rush"},
    {"极速", DizerazMode::Kind::Custom, "rush"},
    {"极速dizeraz", DizerazMode::Kind::Custom, "rush"},  // "极速DizEraz" once lower-cased
}};

// Folds only A to Z, so the bytes of Chinese characters must match exactly. Comparing this way
// keeps the checks on a custom name independent of the case it was stored in.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Lower-casing byte by byte leaves UTF-8 intact, because the bytes of multi-byte characters are
// all 0x80 or above. " 4V4 对决 " becomes "4v4 对决"; spaces inside the text stay.
std::string normalize_typed_name(std::string_view text) {
    std::string out(common::trim_white_space(text));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Blank and unknown names both give nullopt, so a caller cannot tell them apart from the result.
std::optional<TeamColor> TeamColor::from_name(std::string_view text) {
    const std::string n = normalize_typed_name(text);
    if (n.empty()) return std::nullopt;
    for (const NameRow& r : kColorNames) {
        if (r.name == n) return TeamColor(r.color);
    }
    return std::nullopt;
}

std::string_view TeamColor::file_name() const {
    return row(*this).file;
}
std::string_view TeamColor::chat_code() const {
    return row(*this).code;
}
std::string_view TeamColor::short_tag(bool english) const {
    return row(*this).tag.in(language_of(english));
}
std::string_view TeamColor::team_name(bool english) const {
    return row(*this).name.in(language_of(english));
}
std::uint8_t TeamColor::block_data() const {
    return row(*this).data;
}
std::int32_t TeamColor::leather_rgb() const {
    return row(*this).rgb;
}

// White stands in where there is no team; it is the same code as that of the white team.
std::string_view chat_code_or_white(const std::optional<TeamColor>& color) {
    return color ? color->chat_code() : std::string_view("§f");
}

// Never refuses a name. A known alias gives its mode, and anything else becomes a custom mode that
// keeps the normalized text, so "Castle Wars" is stored as "castle wars".
DizerazMode DizerazMode::from_str_name(std::string_view text) {
    std::string n = normalize_typed_name(text);
    for (const ModeRow& r : kModeNames) {
        if (r.name != n) continue;
        if (r.kind == Kind::Custom) return custom(std::string(r.custom));
        return DizerazMode(r.kind);
    }
    return custom(std::move(n));
}

// The plain form is the Chinese one.
std::string DizerazMode::display_name() const {
    return localized_display_name(false);
}

std::string DizerazMode::localized_display_name(bool english) const {
    const types::ServerLanguage language = language_of(english);
    switch (kind_) {
        case Kind::Solo:
            return std::string(text("mode.solo").in(language));
        case Kind::Doubles:
            return std::string(text("mode.doubles").in(language));
        case Kind::Trios:
            return std::string(text("mode.trios").in(language));
        case Kind::Quads:
            return std::string(text("mode.quads").in(language));
        case Kind::Custom:
            break;
    }
    // Two custom modes have translated names; any other shows its stored name in both languages.
    if (ascii_iequals(name_, "4v4")) return std::string(text("mode.4v4").in(language));
    if (ascii_iequals(name_, "rush")) return std::string(text("mode.rush").in(language));
    return name_;
}

std::uint32_t DizerazMode::team_size() const {
    switch (kind_) {
        case Kind::Solo:
            return 1;
        case Kind::Doubles:
            return 2;
        case Kind::Trios:
            return 3;
        case Kind::Quads:
            return 4;
        case Kind::Custom:
            break;
    }
    // Of the custom modes only 4v4 has teams of four. Rush and unknown modes count as one player
    // per team.
    return ascii_iequals(name_, "4v4") ? 4 : 1;
}

std::string_view arena_state_name(ArenaState state) {
    switch (state) {
        case ArenaState::Disabled:
            return "Disabled";
        case ArenaState::Waiting:
            return "Waiting";
        case ArenaState::Starting:
            return "Starting";
        case ArenaState::Playing:
            return "Playing";
        case ArenaState::Ending:
            return "Ending";
        case ArenaState::Restarting:
            return "Restarting";
    }
    // Reached only by a number outside the enumeration, for instance after a cast; such a state
    // reads as disabled.
    return "Disabled";
}

namespace {
// Indexed by the numeric value of GamePhase. The first row has no text of its own but must stay,
// since it keeps the later rows at their indexes.
constexpr std::array<types::LocalText, 8> kPhaseNames{{
    {},
    text("phase.diamond_2"),
    text("phase.emerald_2"),
    text("phase.diamond_3"),
    text("phase.emerald_3"),
    text("phase.bed_destruction"),
    text("phase.sudden_death"),
    text("phase.game_over"),
}};
}  // namespace

std::string_view game_phase_name(GamePhase phase, bool english) {
    return kPhaseNames[static_cast<std::size_t>(phase) & 7].in(language_of(english));
}

std::string_view next_game_phase_name(GamePhase phase, bool english) {
    // Stops at the last phase: 6 gives 7, and 7 stays 7. Without the limit, 7 would become 8,
    // which the mask in game_phase_name turns into row 0.
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(phase) + 1, 7);
    return game_phase_name(static_cast<GamePhase>(index), english);
}

namespace {
struct CurrencyRow {
    std::int16_t item;
    std::string_view code;
    types::LocalText name;
};
// Rows follow the currency's stored value, not the item id. The ids repeat those in
// generator_item_id, so a change to one belongs in both.
constexpr std::array<CurrencyRow, 4> kCurrencies{{
    {265, "§f", text("currency.iron")},
    {266, "§6", text("currency.gold")},
    {264, "§b", text("currency.diamond")},
    {388, "§2", text("currency.emerald")},
}};
}  // namespace

std::int16_t Currency::item_id() const {
    return kCurrencies[value_ & 3].item;
}
std::string_view Currency::chat_code() const {
    return kCurrencies[value_ & 3].code;
}
std::string_view Currency::display_name(bool english) const {
    return kCurrencies[value_ & 3].name.in(language_of(english));
}

std::int16_t generator_item_id(GeneratorType type) {
    switch (type) {
        case GeneratorType::Iron:
            return 265;
        case GeneratorType::Gold:
            return 266;
        case GeneratorType::Diamond:
            return 264;
        // Both emerald generators drop the same item; they differ in generator_is_team_bound,
        // where only the forge one belongs to a team.
        case GeneratorType::ForgeEmerald:
        case GeneratorType::Emerald:
            return 388;
    }
    return 0;
}

bool generator_is_team_bound(GeneratorType type) {
    return type == GeneratorType::Iron || type == GeneratorType::Gold ||
           type == GeneratorType::ForgeEmerald;
}

namespace {
struct TrapRow {
    std::string_view id;
    types::LocalText name;
};
// The position of a row is the numeric value of its TrapType kind, and from_purchase_id casts the
// index back, so the order matters in both directions.
constexpr std::array<TrapRow, 4> kTraps{{
    {"trap_its_a_trap", text("trap.its_a_trap")},
    {"trap_counter_offensive", text("trap.counter_offensive")},
    {"trap_alarm", text("trap.alarm")},
    {"trap_miner_fatigue", text("trap.miner_fatigue")},
}};
}  // namespace

std::string_view TrapType::display_name(bool english) const {
    // Custom has no row in kTraps, so it must be handled before the index is taken. Its id serves
    // as its name in both languages.
    if (kind_ == Kind::Custom) return id_;
    const TrapRow& r = kTraps[static_cast<std::size_t>(kind_)];
    return r.name.in(language_of(english));
}

std::string_view TrapType::purchase_id() const {
    if (kind_ == Kind::Custom) return id_;
    return kTraps[static_cast<std::size_t>(kind_)].id;
}

// Knows only the built-in traps. A nullopt may therefore be the id of a custom trap, and the
// caller has to handle that case. The match is exact, with no trimming or change of case.
std::optional<TrapType> TrapType::from_purchase_id(std::string_view id) {
    for (std::size_t i = 0; i < kTraps.size(); ++i) {
        if (kTraps[i].id == id) return TrapType(static_cast<Kind>(i));
    }
    return std::nullopt;
}

// Translates the numeric damage cause into a KillCause; 7 and above fall under Other, so an
// unknown number is not an error.
KillCause kill_cause_from_damage_cause(std::uint8_t cause) {
    switch (cause) {
        case 0:
            return KillCause::Melee;
        case 1:
            return KillCause::Projectile;
        case 2:
            return KillCause::Explosion;
        case 3:
            return KillCause::Void;
        case 4:
            return KillCause::Fall;
        case 5:
            return KillCause::Fireball;
        case 6:
            return KillCause::Mob;
        default:
            return KillCause::Other;
    }
}

}  // namespace orvane::dizeraz_api
