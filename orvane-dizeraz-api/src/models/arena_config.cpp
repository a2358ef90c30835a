// Reading an arena file. The root table is walked in file order so the first
// offending key is the one reported; nested records go through the binder.
#include "orvane/dizeraz_api/models/arena_config.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "orvane/common/utf8.hpp"

namespace orvane::common {

// Turns the text of an arena file into an ArenaConfig and works out the English name of an arena.
// ArenaConfig::deserialize parses the text, sorts the root entries by position, looks each key up
// in kKeys and hands its value to read_key, which fills one member; the first error ends the read.
// The codec at the top reads a team colour from its file spelling. The name helpers share
// next_code_point, which lets them look for Chinese characters and step over colour codes.
std::expected<void, TomlError> TomlCodec<dizeraz_api::TeamColor>::read(
    const TomlNode& node, dizeraz_api::TeamColor& out) {
    // The index of a name is the number passed to from_u8, so the order must follow TeamColor's
    // values: "green" is at index 2 and becomes from_u8(2). The match is exact, so "Red" and
    // "cyan" are refused here although TeamColor::from_name takes both.
    static constexpr std::array<std::string_view, 8> names{"red",  "blue",  "green", "yellow",
                                                           "aqua", "white", "pink",  "gray"};
    auto find = [&](const TomlNode& at, std::string_view name) -> std::expected<void, TomlError> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                out = *dizeraz_api::TeamColor::from_u8(static_cast<std::uint8_t>(i));
                return {};
            }
        }
        return std::unexpected(toml_unknown_variant(at, name, names.data(), names.size()));
    };
    switch (node.kind()) {
        case TomlNode::Kind::String:
            return find(node, node.as_string());
        case TomlNode::Kind::Table: {
            if (node.size() == 0)
                return std::unexpected(
                    TomlError("wanted exactly 1 element, found 0 elements", node.span()));
            if (node.size() > 1)
                return std::unexpected(
                    TomlError("wanted exactly 1 element, more than 1 element", node.span()));
            // The long spelling of a colour is a table with one key, such as { red = {} }. The key
            // names the colour and the value may carry nothing, so only an empty table or array
            // passes.
            const auto entries = node.entries();
            if (auto r = find(node, entries.front().key); !r) return r;
            const TomlNode value = entries.front().value;
            const bool empty =
                (value.kind() == TomlNode::Kind::Table || value.kind() == TomlNode::Kind::Array) &&
                value.size() == 0;
            if (!empty) return std::unexpected(toml_invalid_type(value, "unit variant"));
            return {};
        }
        default:
            return std::unexpected(TomlError("wanted string or table", node.span()));
    }
}

}  // namespace orvane::common

namespace orvane::dizeraz_api {
namespace {

using common::TomlError;
using common::TomlNode;

// The lower bound of 0 refuses negative numbers before the cast; without it -1 would turn into a
// huge count.
std::expected<std::uint64_t, TomlError> read_count(const TomlNode& node) {
    auto v = common::toml_read_integer(node, 0, std::numeric_limits<std::int64_t>::max(), "usize");
    if (!v) return std::unexpected(std::move(v.error()));
    return static_cast<std::uint64_t>(*v);
}

template <class T>
std::expected<void, TomlError> read_into(const TomlNode& node, T& out) {
    return common::toml_read(node, out);
}

enum class Key : std::uint8_t {
    Id,
    DisplayName,
    Mode,
    MinPlayers,
    MaxPlayers,
    TeamSize,
    WorldName,
    WorldDir,
    WaitingLobby,
    SpectatorSpawn,
    BoundsMin,
    BoundsMax,
    VoidY,
    Enabled,
    Teams,
    DiamondGenerators,
    EmeraldGenerators,
};

struct KeyRow {
    std::string_view name;
    Key key;
};

// `display_name` and `name` share one Key, which is how deserialize notices a file that uses both.
// A new setting needs a value in Key, a row here and a case in read_key.
constexpr std::array<KeyRow, 18> kKeys{{
    {"id", Key::Id},
    {"display_name", Key::DisplayName},
    {"name", Key::DisplayName},
    {"mode", Key::Mode},
    {"min_players", Key::MinPlayers},
    {"max_players", Key::MaxPlayers},
    {"team_size", Key::TeamSize},
    {"world_name", Key::WorldName},
    {"world_dir", Key::WorldDir},
    {"waiting_lobby", Key::WaitingLobby},
    {"spectator_spawn", Key::SpectatorSpawn},
    {"bounds_min", Key::BoundsMin},
    {"bounds_max", Key::BoundsMax},
    {"void_y", Key::VoidY},
    {"enabled", Key::Enabled},
    {"teams", Key::Teams},
    {"diamond_generators", Key::DiamondGenerators},
    {"emerald_generators", Key::EmeraldGenerators},
}};

// Writes straight into `out`, so a key that is not in the file leaves its member at the default.
std::expected<void, TomlError> read_key(Key key, const TomlNode& value, ArenaConfig& out) {
    switch (key) {
        case Key::Id:
            return read_into(value, out.id);
        case Key::DisplayName:
            return read_into(value, out.display_name);
        case Key::Mode: {
            auto text = common::toml_read_string(value);
            if (!text) return std::unexpected(std::move(text.error()));
            // An unknown mode is no error: from_str_name turns it into a custom mode. Only a value
            // that cannot be read as a string fails.
            out.mode = DizerazMode::from_str_name(*text);
            return {};
        }
        case Key::MinPlayers:
        case Key::MaxPlayers:
        case Key::TeamSize: {
            // The three counts share one read and one error path; the conditional below only picks
            // the member that takes the number.
            auto n = read_count(value);
            if (!n) return std::unexpected(std::move(n.error()));
            (key == Key::MinPlayers   ? out.min_players
             : key == Key::MaxPlayers ? out.max_players
                                      : out.team_size) = *n;
            return {};
        }
        case Key::WorldName:
            return read_into(value, out.world_name);
        case Key::WorldDir:
            return read_into(value, out.world_dir);
        case Key::WaitingLobby:
            return read_into(value, out.waiting_lobby);
        case Key::SpectatorSpawn:
            return read_into(value, out.spectator_spawn);
        case Key::BoundsMin:
            return read_into(value, out.bounds_min);
        case Key::BoundsMax:
            return read_into(value, out.bounds_max);
        case Key::VoidY:
            return read_into(value, out.void_y);
        case Key::Enabled:
            return read_into(value, out.enabled);
        case Key::Teams:
            return read_into(value, out.teams);
        case Key::DiamondGenerators:
            return read_into(value, out.diamond_generators);
        case Key::EmeraldGenerators:
            return read_into(value, out.emerald_generators);
    }
    return {};
}

bool before(const common::TomlSpan& a, const common::TomlSpan& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Decodes one code point at `i`; an ill-formed byte gives U+FFFD and moves one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The lead byte gives the length and the top bits, and each continuation byte adds six more.
    // "红" is E7 BA A2: 0x07, then 0x3A, then 0x22 give U+7EA2, and `i` moves by 3. The caller must
    // make sure that `i` is inside the text.
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) -> int {
        // A sequence cut off by the end of the text counts as ill-formed instead of being read
        // past the end.
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t n = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3;
        c = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        const int v = cont(k);
        if (v < 0) {
            // Moving one byte, not the announced length, lets a good character that follows a
            // broken lead byte still be decoded.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | static_cast<char32_t>(v);
    }
    i += n + 1;
    return c;
}

// Ill-formed bytes come back as U+FFFD, which lies outside the ranges of is_cjk_code_point, so
// broken text alone does not count as Chinese.
bool holds_cjk(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (is_cjk_code_point(next_code_point(s, i))) return true;
    }
    return false;
}

}  // namespace

// No override, 0 and 1 all mean tier 1, so the result is at least 1. There is no upper limit here.
std::uint8_t GeneratorPointConfig::starting_tier() const {
    if (!tier_override || *tier_override <= 1) return 1;
    return *tier_override;
}

// Tier 0 counts as tier 1, and tiers above 3 keep the 12 seconds of tier 3.
std::uint64_t diamond_interval_secs(std::uint8_t tier) {
    return tier <= 1 ? 30 : tier == 2 ? 23 : 12;
}

std::uint64_t emerald_interval_secs(std::uint8_t tier) {
    return tier <= 1 ? 65 : tier == 2 ? 50 : 35;
}

std::expected<ArenaConfig, common::TomlError> ArenaConfig::deserialize(std::string_view text) {
    auto doc = common::TomlDocument::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const TomlNode root = doc->root();
    auto entries = root.entries();
    // Errors must be reported in file order, so the entries are ordered by where their values
    // start instead of relying on the order entries() gives.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return before(a.value.span(), b.value.span());
    });
    ArenaConfig out;
    bool display_name_set = false;
    for (const auto& entry : entries) {
        const auto row = std::find_if(kKeys.begin(), kKeys.end(),
                                      [&](const KeyRow& r) { return r.name == entry.key; });
        // Keys without a row are skipped without an error.
        if (row == kKeys.end()) continue;
        if (row->key == Key::DisplayName) {
            // Without this check the later of `name` and `display_name` would silently replace the
            // earlier. The error names the spelling that comes second in the file.
            if (display_name_set)
                return std::unexpected(
                    TomlError("duplicate field `display_name`", entry.value.span())
                        .under_key(entry.key)
                        .with_source(doc->source()));
            display_name_set = true;
        }
        if (auto r = read_key(row->key, entry.value, out); !r)
            return std::unexpected(
                std::move(r.error()).under_key(entry.key).with_source(doc->source()));
    }
    return out;
}

std::string ArenaConfig::localized_display_name(bool english) const {
    return english ? extract_english_arena_name(id, display_name) : display_name;
}

// Covers Chinese punctuation, Extension A, the main ideograph block and the full-width forms.
// Kana, Hangul and the ideographs beyond U+FFFF are not included.
bool is_cjk_code_point(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Tries the last bracketed part, then the whole name, then the id. "城堡 (Castle)" gives "Castle";
// "Castle (城堡)" has Chinese in both the brackets and the whole, so the title made from the id is
// used.
std::string extract_english_arena_name(std::string_view id, std::string_view display_name) {
    const std::string_view d = common::trim_white_space(display_name);
    // Only ASCII brackets are searched for. A full-width bracket lies in the range U+FF00 to
    // U+FFEF, so it makes the name count as Chinese.
    const std::size_t close = d.rfind(')');
    if (close != std::string_view::npos) {
        const std::size_t open = d.substr(0, close).rfind('(');
        if (open != std::string_view::npos) {
            const std::string_view inner =
                common::trim_white_space(d.substr(open + 1, close - open - 1));
            if (!inner.empty() && !holds_cjk(inner)) return std::string(inner);
        }
    }
    if (!d.empty() && !holds_cjk(d)) return std::string(d);
    std::string title = title_case_id(id);
    // An id that yields no title is returned unchanged.
    if (!title.empty()) return title;
    return std::string(id);
}

std::string_view strip_leading_color_codes(std::string_view text) {
    static constexpr std::string_view section = "§";
    // The strict size test means a character follows the sign, so a lone "§" at the end is kept.
    // Each turn drops the sign and one whole code point, whatever it is: "§l§c红队" becomes "§c红队"
    // and then "红队".
    while (text.size() > section.size() && text.starts_with(section)) {
        std::size_t i = section.size();
        next_code_point(text, i);
        text.remove_prefix(i);
    }
    return text;
}

}  // namespace orvane::dizeraz_api
