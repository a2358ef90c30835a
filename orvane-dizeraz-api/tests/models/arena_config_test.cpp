// Arena files: the map-tool layout, every refusal with its text and place,
// generator tiers, and the English arena name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/dizeraz_api/models/arena_config.hpp"

namespace orvane::dizeraz_api {
namespace {

// Top-level keys must stay above the first table header, because TOML gives every later key to the
// table that is open. The two teams differ on purpose: red spells out yaw and pitch for its spawn,
// while blue leaves them out, as does `[spectator_spawn]`. Bounds and beds are written as integers
// for Vec3Config, the other positions with decimals.
constexpr const char* kMapToolFile = R"toml(id = "orvane_sky"
display_name = "天空之城 (Sky Castle)"
mode = "Doubles"
min_players = 4
max_players = 16
team_size = 2
world_name = "dz_orvane_sky"
world_dir = "maps/arenas/orvane_sky"
void_y = 20.0

[waiting_lobby]
x = 0.5
y = 120.0
z = 0.5
yaw = 90.0
pitch = 0.0

[spectator_spawn]
x = 0.5
y = 130.0
z = 0.5

[bounds_min]
x = -150
y = 0
z = -150

[bounds_max]
x = 150
y = 200
z = 150

[[teams]]
color = "red"
spawn = { x = 10.5, y = 65.0, z = 0.5, yaw = 90.0, pitch = 0.0 }
bed_foot = { x = 14, y = 65, z = 0 }
bed_head = { x = 15, y = 65, z = 0 }
forge = { x = 20.5, y = 65.0, z = 0.5 }
shop_npc = { x = 12.5, y = 65.0, z = 4.5, yaw = 180.0 }
upgrade_npc = { x = 12.5, y = 65.0, z = -3.5 }

[[teams]]
color = "blue"
spawn = { x = -10.5, y = 65.0, z = 0.5 }
bed_foot = { x = -14, y = 65, z = 0 }
bed_head = { x = -15, y = 65, z = 0 }
forge = { x = -20.5, y = 65.0, z = 0.5 }
shop_npc = { x = -12.5, y = 65.0, z = 4.5 }
upgrade_npc = { x = -12.5, y = 65.0, z = -3.5 }

[[diamond_generators]]
x = 0.5
y = 70.0
z = 40.5

[[emerald_generators]]
x = 0.5
y = 75.0
z = 0.5
)toml";

// Reads the whole fixture once and samples fields from each section. The ASSERT lines guard what
// follows: dereferencing an `expected` that holds an error, or indexing an empty vector, is
// undefined behaviour, so the test has to stop there.
TEST(ArenaConfigTest, ReadsTheMapToolLayout) {
    const auto c = ArenaConfig::deserialize(kMapToolFile);
    ASSERT_TRUE(c.has_value()) << c.error().message();
    EXPECT_EQ(c->id, "orvane_sky");
    EXPECT_EQ(c->mode, DizerazMode(DizerazMode::Kind::Doubles));
    EXPECT_EQ(c->max_players, 16U);
    EXPECT_EQ(c->waiting_lobby, (LocConfig{0.5, 120.0, 0.5, 90.0F, 0.0F}));
    ASSERT_TRUE(c->spectator_spawn.has_value());
    EXPECT_EQ(c->bounds_max, (Vec3Config{150, 200, 150}));
    ASSERT_EQ(c->teams.size(), 2U);
    EXPECT_EQ(c->teams[1].color, TeamColor::Blue);
    // Red's shop_npc is the one NPC in the fixture with a yaw, so 180 can't come from a default or
    // from a neighbouring record.
    EXPECT_EQ(c->teams[0].shop_npc.yaw, 180.0F);
    EXPECT_EQ(c->teams[0].bed_head, (Vec3Config{15, 65, 0}));
    ASSERT_EQ(c->diamond_generators.size(), 1U);
    EXPECT_EQ(c->emerald_generators[0].y, 75.0);
    // One stored string serves both languages. With true, the text inside the parentheses is taken
    // from "天空之城 (Sky Castle)"; with false, the stored string comes back whole.
    EXPECT_EQ(c->localized_display_name(true), "Sky Castle");
    EXPECT_EQ(c->localized_display_name(false), "天空之城 (Sky Castle)");
}

TEST(ArenaConfigTest, DefaultsAndLenientKeys) {
    // Comparing an `expected` with a plain value holds only if it contains a value and that value
    // is equal, so this line also proves that empty text is accepted.
    EXPECT_EQ(ArenaConfig::deserialize(""), ArenaConfig{});
    // `flavour` is an unknown key with a nested value. It is skipped whole, and the comparison
    // with `expected` shows that it leaves no trace in the other fields.
    auto c = ArenaConfig::deserialize("id = \"orvane\"\nflavour = { any = [1, 2] }\n");
    ASSERT_TRUE(c.has_value());
    ArenaConfig expected;
    expected.id = "orvane";
    EXPECT_EQ(*c, expected);
    // `name` is an alias that fills display_name. The mode text is lower-cased on reading, so
    // "4V4" arrives as custom("4v4"); custom() itself keeps its text as given, which is why the
    // expected value is spelled in lower case.
    c = ArenaConfig::deserialize("name = \"Orvane Isles\"\nmode = \"4V4\"\n");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->display_name, "Orvane Isles");
    EXPECT_EQ(c->mode, DizerazMode::custom("4v4"));
}

// Records may also be arrays, read by position. A team is colour, spawn, bed_foot, bed_head,
// forge, shop_npc and upgrade_npc, and an eighth element is dropped. A generator is x, y, z and an
// optional tier, so [1, 2, 3] leaves the tier empty while the inline table sets it by name.
TEST(ArenaConfigTest, ArrayFormsAndGeneratorTiers) {
    const auto c = ArenaConfig::deserialize(
        "teams = [[\"green\", [1, 2, 3], [1, 2, 3], [1, 2, 4], [0, 0, 0], [1, 1, 1], [2, 2, 2], "
        "\"ignored\"]]\n"
        "diamond_generators = [[1, 2, 3], [4, 5, 6, 0], {x = 7, y = 8, z = 9, tier_override = 3}]\n"
        "emerald_generators = [{x = 1, y = 1, z = 1, tier_override = 2}]\n");
    ASSERT_TRUE(c.has_value()) << c.error().message();
    EXPECT_EQ(c->teams[0].color, TeamColor::Green);
    // Only the fourth element ends in 4, so this catches a reader that mixes up the foot and the
    // head of the bed.
    EXPECT_EQ(c->teams[0].bed_head, (Vec3Config{1, 2, 4}));
    const auto& d = c->diamond_generators;
    EXPECT_EQ(d[0], (GeneratorPointConfig{1.0, 2.0, 3.0, std::nullopt}));
    // With no override a generator starts at tier 1. An explicit 0, as in d[1], is accepted too
    // and gives an interval of 30 seconds; the override of 3 in d[2] shortens it to 12.
    EXPECT_EQ(d[0].starting_tier(), 1);
    EXPECT_EQ(diamond_interval_secs(d[1].starting_tier()), 30U);
    EXPECT_EQ(d[2].starting_tier(), 3);
    EXPECT_EQ(diamond_interval_secs(d[2].starting_tier()), 12U);
    EXPECT_EQ(emerald_interval_secs(c->emerald_generators[0].starting_tier()), 50U);
    // A tier of 7 is beyond those used in the file above and still gets an interval, so the
    // function has an answer for numbers that are too high.
    EXPECT_EQ(emerald_interval_secs(7), 35U);
}

constexpr const char* kTeamHead =
    "[[teams]]\nspawn = [0, 0, 0]\nbed_foot = [0, 0, 0]\nbed_head = [0, 0, 1]\n"
    "forge = [0, 0, 0]\nshop_npc = [0, 0, 0]\n";

// Each row is a small document with one fault. The expected reason is the bare text, and the
// position is kept apart in span(), counted from 1 and pointing at the offending value, not at its
// key.
TEST(ArenaConfigTest, EveryRefusalWithItsTextAndPlace) {
    struct Case {
        std::string text;
        std::string reason;
        std::uint32_t line;
        std::uint32_t column;
    };
    // Has to be a std::string: `team + "..."` would not compile with two C strings.
    const std::string team = kTeamHead;
    // For a field given twice, under its name or its alias, the error uses the name display_name
    // and points at the second value: `name = ` is 7 characters long, hence column 8. A missing
    // field has no value to point at, so the table is reported instead: 1:1 for the `[[teams]]`
    // header, column 23 for the inline generator. The length texts count every field, so a
    // generator is said to have 4 elements although 3 are enough.
    const std::vector<Case> cases{
        {"display_name = \"A\"\nname = \"B\"\n", "duplicate field `display_name`", 2, 8},
        {"name = \"B\"\ndisplay_name = \"A\"\n", "duplicate field `display_name`", 2, 16},
        {team + "color = \"red\"\n", "missing field `upgrade_npc`", 1, 1},
        {team + "upgrade_npc = [0, 0, 0]\ncolor = \"Red\"\n",
         "unknown variant `Red`, expected one of `red`, `blue`, `green`, `yellow`, `aqua`, "
         "`white`, `pink`, `gray`",
         8, 9},
        {team + "upgrade_npc = [0, 0, 0]\ncolor = 3\n", "wanted string or table", 8, 9},
        {team + "upgrade_npc = [0, 0, 0]\ncolor = {}\n",
         "wanted exactly 1 element, found 0 elements", 8, 9},
        {team + "upgrade_npc = [0, 0, 0]\ncolor = { red = {}, blue = {} }\n",
         "wanted exactly 1 element, more than 1 element", 8, 9},
        {"mode = 4\n", "invalid type: integer `4`, expected a string", 1, 8},
        {"min_players = 2.5\n", "invalid type: floating point `2.5`, expected usize", 1, 15},
        {"min_players = -2\n", "invalid value: integer `-2`, expected usize", 1, 15},
        {"void_y = \"deep\"\n", "invalid type: string \"deep\", expected f64", 1, 10},
        {"enabled = 1\n", "invalid type: integer `1`, expected a boolean", 1, 11},
        {"teams = 5\n", "invalid type: integer `5`, expected a sequence", 1, 9},
        {"teams = [5]\n", "invalid type: integer `5`, expected struct TeamArenaConfig", 1, 10},
        {"waiting_lobby = \"spawn\"\n", "invalid type: string \"spawn\", expected struct LocConfig",
         1, 17},
        {"bounds_min = 1\n", "invalid type: integer `1`, expected struct Vec3Config", 1, 14},
        {"teams = [[\"red\", [0, 0, 0], [0, 0, 0], [0, 0, 1], [0, 0, 0], [0, 0, 0]]]\n",
         "invalid length 6, expected struct TeamArenaConfig with 7 elements", 1, 10},
        {"emerald_generators = [[1, 2]]\n",
         "invalid length 2, expected struct GeneratorPointConfig with 4 elements", 1, 23},
        {"diamond_generators = [{x = 1, y = 2, z = 3, tier_override = 300}]\n",
         "invalid value: integer `300`, expected u8", 1, 61},
        {"diamond_generators = [{x = 1, z = 3}]\n", "missing field `y`", 1, 23},
        {"diamond_generators = [{x = 1, y = 2, z = 3, tier_override = 1.5}]\n",
         "invalid type: floating point `1.5`, expected u8", 1, 61},
        {"emerald_generators = [\"mid\"]\n",
         "invalid type: string \"mid\", expected struct GeneratorPointConfig", 1, 23},
        {"display_name = 7\n", "invalid type: integer `7`, expected a string", 1, 16},
    };
    for (const Case& c : cases) {
        const auto r = ArenaConfig::deserialize(c.text);
        // Asking for error() on a successful result is undefined behaviour, so an accepted
        // document ends the test here. The EXPECT lines below let the remaining rows run after a
        // mismatch.
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().reason(), c.reason) << c.text;
        EXPECT_EQ(r.error().span().line, c.line) << c.text;
        EXPECT_EQ(r.error().span().column, c.column) << c.text;
    }
    const auto syntax = ArenaConfig::deserialize("id = \n");
    ASSERT_FALSE(syntax.has_value());
    // Here the wording belongs to the TOML parser, so only the place inside message() is checked.
    EXPECT_NE(syntax.error().message().find("line 1"), std::string::npos);
}

// A colour may also be a table whose single key is the variant name. The refusal rows above cover
// the same form with no key and with two keys.
TEST(ArenaConfigTest, ColourAsOneKeyTable) {
    const auto c = ArenaConfig::deserialize(std::string(kTeamHead) +
                                            "upgrade_npc = [0, 0, 0]\ncolor = { pink = {} }\n");
    ASSERT_TRUE(c.has_value()) << c.error().message();
    EXPECT_EQ(c->teams[0].color, TeamColor::Pink);
}

TEST(EnglishArenaNameTest, Table) {
    struct Case {
        const char* id;
        const char* display;
        const char* english;
    };
    // The last closed pair of parentheses wins, in ASCII or full-width form, and its content is
    // trimmed. An empty or unclosed pair leaves the whole text. Where the display name has no
    // English part, and Chinese punctuation alone counts as none, the id is title-cased: lava_lake
    // becomes Lava Lake. The id "__" has no letters to title-case, so it is returned as it is.
    const std::vector<Case> cases{
        {"sky", "天空之城 (  Sky Castle  )", "Sky Castle"},
        {"sky", "Sky Castle ()", "Sky Castle ()"},
        {"sky", "  Sky Castle  ", "Sky Castle"},
        {"lava_lake", "熔岩湖", "Lava Lake"},
        {"lava_lake", "熔岩湖（Lava Lake）", "Lava Lake"},
        {"lava_lake", "Lava Lake (熔岩)", "Lava Lake"},
        {"x", "Orvane (Old) (New)", "New"},
        {"x", "Orvane (Isles", "Orvane (Isles"},
        {"cjk_marks", "。、「」", "Cjk Marks"},
        {"", "", ""},
        {"__", "湖", "__"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extract_english_arena_name(c.id, c.display), c.english) << c.display;
}

// Codes are removed from the front for as long as one follows another. A code is the section sign
// plus one whole character, so "§天" goes completely although 天 takes three bytes in UTF-8. A sign
// with nothing after it is not a code and stays, also when it is what remains of "§a§".
TEST(ColorCodeTest, LeadingCodesAreStripped) {
    EXPECT_EQ(strip_leading_color_codes("§a§lWool"), "Wool");
    EXPECT_EQ(strip_leading_color_codes("Wool§a"), "Wool§a");
    EXPECT_EQ(strip_leading_color_codes("§"), "§");
    EXPECT_EQ(strip_leading_color_codes("§a§"), "§");
    EXPECT_EQ(strip_leading_color_codes("§天Orvane"), "Orvane");
}

}  // namespace
}  // namespace orvane::dizeraz_api
