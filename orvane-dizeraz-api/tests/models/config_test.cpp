// The position records and "dizeraz.toml": accepted forms, defaults, the
// `play_xp` alias and the exact error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/dizeraz_api/models/config.hpp"

namespace orvane::dizeraz_api {
namespace {

// Reads the value of key `v` in `doc` as T.
template <class T>
std::expected<T, std::string> read_value(const std::string& doc) {
    // Precondition: each document has to define `v` at its root, because the result of get() is
    // dereferenced directly. Both failure paths return reason() alone, so callers compare the text
    // without a position.
    auto parsed = common::TomlDocument::parse(doc);
    if (!parsed) return std::unexpected(parsed.error().reason());
    // toml_read fills an existing object and reports failure through its result, so `out` is
    // returned only after a successful read.
    T out{};
    if (auto r = common::toml_read(*parsed->root().get("v"), out); !r)
        return std::unexpected(r.error().reason());
    return out;
}

// Three numbers are enough for either record. In a LocConfig array the fourth and fifth are yaw
// and pitch, which are 0 when left out, and elements beyond the last field are dropped: 99 and 100
// here, and the 7 for Vec3Config. Unknown keys such as `world` are skipped as well.
TEST(PositionRecordTest, AcceptedForms) {
    EXPECT_EQ(read_value<LocConfig>("v = {x = 1, y = 2, z = 3}"), (LocConfig{1, 2, 3, 0, 0}));
    EXPECT_EQ(read_value<LocConfig>("v = [1, 2, 3]"), (LocConfig{1, 2, 3, 0, 0}));
    EXPECT_EQ(read_value<LocConfig>("v = [1, 2, 3, 180]"), (LocConfig{1, 2, 3, 180, 0}));
    EXPECT_EQ(read_value<LocConfig>("v = [1.5, 2, 3, 10, -5, 99, 100]"),
              (LocConfig{1.5, 2, 3, 10, -5}));
    EXPECT_EQ(read_value<LocConfig>("v = {x = 1, y = 2, z = 3, world = \"orvane\"}"),
              (LocConfig{1, 2, 3, 0, 0}));
    EXPECT_EQ(read_value<Vec3Config>("v = [4, 5, 6, 7]"), (Vec3Config{4, 5, 6}));
    // The lowest 32-bit value must still be read. In C++ the literal 2147483648 has a wider type
    // than int, and the braces accept it negated because the constant fits the field.
    EXPECT_EQ(read_value<Vec3Config>("v = {x = -2147483648, y = 0, z = 1}"),
              (Vec3Config{-2147483648, 0, 1}));
}

TEST(PositionRecordTest, RefusedForms) {
    struct Case {
        std::string doc;
        // Selects the record type to read: true for Vec3Config, false for LocConfig.
        bool vec3;
        std::string error;
    };
    // Length errors name the full field count, so LocConfig says 5 although 3 would do. Vec3Config
    // takes integers only: 0.5 is a type error, while 2147483648, one above the 32-bit maximum, is
    // a value error. A bare date-time is treated as a table that has no `x`, not as a wrong type.
    const std::vector<Case> cases{
        {"v = [1, 2]", false, "invalid length 2, expected struct LocConfig with 5 elements"},
        {"v = [1, 2]", true, "invalid length 2, expected struct Vec3Config with 3 elements"},
        {"v = []", false, "invalid length 0, expected struct LocConfig with 5 elements"},
        {"v = {y = 1, z = 2}", false, "missing field `x`"},
        {"v = {x = 1, z = 2}", true, "missing field `y`"},
        {"v = {x = 0.5, y = 1, z = 2}", true, "invalid type: floating point `0.5`, expected i32"},
        {"v = {x = 2147483648, y = 1, z = 2}", true,
         "invalid value: integer `2147483648`, expected i32"},
        {"v = {x = \"1\", y = 1, z = 2}", false, "invalid type: string \"1\", expected f64"},
        {"v = \"home\"", false, "invalid type: string \"home\", expected struct LocConfig"},
        {"v = true", true, "invalid type: boolean `true`, expected struct Vec3Config"},
        {"v = 1979-05-27T07:32:00Z", false, "missing field `x`"},
    };
    for (const Case& c : cases) {
        const auto error =
            c.vec3 ? read_value<Vec3Config>(c.doc).error() : read_value<LocConfig>(c.doc).error();
        EXPECT_EQ(error, c.error) << c.doc;
    }
}

// Comparing with a default-constructed config proves that nothing was changed, but it would still
// pass if a default itself changed. The literal values below it pin some of them.
TEST(GlobalConfigTest, EmptyFileGivesDefaults) {
    const auto c = DizerazGlobalConfig::from_toml("");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, DizerazGlobalConfig{});
    EXPECT_EQ(c->lobby_world, "dz_lobby");
    EXPECT_EQ(c->phase_schedule.game_over_secs, 2400U);
    EXPECT_EQ(c->rewards.participation_xp, 25U);
}

TEST(GlobalConfigTest, PartialTablesChangeOnlyWhatTheyName) {
    // The misspelt `countdown_second` is ignored without an error, so 30 stays in force and 9 goes
    // nowhere.
    auto c = DizerazGlobalConfig::from_toml("countdown_seconds = 30\ncountdown_second = 9\n");
    ASSERT_TRUE(c.has_value());
    DizerazGlobalConfig expected;
    expected.countdown_seconds = 30;
    EXPECT_EQ(*c, expected);

    // `play_xp` is the alias of participation_xp. Naming one key in the table leaves the other
    // rewards at their defaults.
    c = DizerazGlobalConfig::from_toml("[rewards]\nplay_xp = 40\n");
    ASSERT_TRUE(c.has_value());
    // Start again from the defaults, otherwise the countdown of 30 from the first part would still
    // be expected.
    expected = {};
    expected.rewards.participation_xp = 40;
    EXPECT_EQ(*c, expected);

    // Unlike the position records, a short array is accepted here: 300 and 600 fill the first two
    // phases and the later ones keep their defaults. The integer 10 is also accepted for the
    // floating-point void_kill_y.
    c = DizerazGlobalConfig::from_toml("phase_schedule = [300, 600]\nvoid_kill_y = 10\n");
    ASSERT_TRUE(c.has_value());
    expected = {};
    expected.phase_schedule.diamond_ii_secs = 300;
    expected.phase_schedule.emerald_ii_secs = 600;
    expected.void_kill_y = 10.0;
    EXPECT_EQ(*c, expected);

    c = DizerazGlobalConfig::from_toml(
        "[phase_schedule]\nsudden_death_secs = 5\n[rewards]\nwin_coins = 1\nextra = [1, 2]\n");
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->phase_schedule.sudden_death_secs, 5U);
    // Naming sudden_death_secs must not reset its neighbours to zero: 360 is the default of a
    // phase the file doesn't mention. The same goes for kill_coins below.
    EXPECT_EQ(c->phase_schedule.diamond_ii_secs, 360U);
    EXPECT_EQ(c->rewards.win_coins, 1U);
    EXPECT_EQ(c->rewards.kill_coins, 10U);
}

// The name and its alias clash in either order. The error names participation_xp both times and
// points at the second value: `participation_xp = ` has 19 characters, hence column 20, and
// `play_xp = ` has 10, hence 11. A whole number written as 5.0 is still refused for an integer
// field.
TEST(GlobalConfigTest, Refusals) {
    struct Case {
        std::string text;
        std::string reason;
        std::uint32_t line;
        std::uint32_t column;
    };
    const std::vector<Case> cases{
        {"[rewards]\nplay_xp = 40\nparticipation_xp = 41\n", "duplicate field `participation_xp`",
         3, 20},
        {"[rewards]\nparticipation_xp = 41\nplay_xp = 40\n", "duplicate field `participation_xp`",
         3, 11},
        {"respawn_seconds = -1\n", "invalid value: integer `-1`, expected u64", 1, 19},
        {"respawn_seconds = 5.0\n", "invalid type: floating point `5.0`, expected u64", 1, 19},
        {"lobby_world = 3\n", "invalid type: integer `3`, expected a string", 1, 15},
        {"rewards = \"lots\"\n", "invalid type: string \"lots\", expected struct RewardsConfig", 1,
         11},
        {"phase_schedule = 7\n", "invalid type: integer `7`, expected struct PhaseScheduleConfig",
         1, 18},
    };
    for (const Case& c : cases) {
        const auto r = DizerazGlobalConfig::from_toml(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().reason(), c.reason) << c.text;
        EXPECT_EQ(r.error().span().line, c.line) << c.text;
        EXPECT_EQ(r.error().span().column, c.column) << c.text;
    }
    // A syntax error carries the parser's own text and position.
    const auto bad = DizerazGlobalConfig::from_toml("countdown_seconds = = 3\n");
    ASSERT_FALSE(bad.has_value());
    // The first line is all this document has, so the check is that the parser's position reaches
    // the caller at all.
    EXPECT_EQ(bad.error().span().line, 1U);
}

}  // namespace
}  // namespace orvane::dizeraz_api
