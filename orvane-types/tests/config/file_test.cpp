// Tests of server.toml: the default text, reading rules, round trips and load_or_create.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "config/default_text.hpp"
#include "config/toml_binding.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/types/config/file_access.hpp"
#include "orvane/types/config/server_config.hpp"

namespace orvane::types::config {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::write_file;

// Tests the TOML settings both as text in memory and as files on disk. The in-memory tests read
// with from_toml_str, write with to_toml_string and check that writing then reading gives an equal
// configuration; config-parse.js, run under Node, reads the same output as a second opinion. The
// LoadOrCreate tests work in temporary directories and check which paths are created, which are
// read, and that failures leave existing files as they were. parse_ok gives the configuration read
// from a text, parse_reason the reason for its refusal.
ServerConfig parse_ok(std::string_view text) {
    auto r = ServerConfig::from_toml_str(text);
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    // Falling back to the defaults lets the caller's comparisons run without reading a missing
    // value; the failure is already recorded.
    return r ? *r : ServerConfig{};
}

// Gives the bare reason, without the position and quoted line that to_string adds. Accepted text
// gives a marker that equals no expected reason, so a row that should have been refused fails
// visibly.
std::string parse_reason(std::string_view text) {
    auto r = ServerConfig::from_toml_str(text);
    if (r) return "<ok>";
    EXPECT_EQ(r.error().kind(), ConfigError::Kind::TomlDe);
    return r.error().toml_de_error()->reason();
}

// Compares whole files byte for byte, so key order, blank lines, number spelling and list layout
// are all pinned. A changed default needs the same change in default_text.hpp.
TEST(ServerConfigFile, DefaultTextIsExact) {
    auto zh = ServerConfig{}.to_toml_string();
    ASSERT_TRUE(zh);
    EXPECT_EQ(*zh, test::chinese_default_text);
    auto en = ServerConfig::default_for_language(ServerLanguage::En).to_toml_string();
    ASSERT_TRUE(en);
    EXPECT_EQ(*en, test::english_default_text);
}

TEST(ServerConfigFile, EnglishDefaultDiffersOnlyInLanguageAndMotd) {
    ServerConfig en = ServerConfig::default_for_language(ServerLanguage::En);
    EXPECT_EQ(en.language, ServerLanguage::En);
    EXPECT_EQ(en.network.motd, english_motd);
    // Putting the two fields back to Chinese leaves any other difference between the languages to
    // show up in the comparison.
    en.language = ServerLanguage::Zh;
    en.network.motd = std::string(chinese_motd);
    EXPECT_EQ(en, ServerConfig::default_config());
    EXPECT_EQ(ServerConfig::default_for_language(ServerLanguage::Zh), ServerConfig{});
}

// Converts smol-toml's typed JSON back to compare with what was written.
nlohmann::json typed_json(const common::TomlValue& v) {
    // The shape used for comparison keeps TOML types apart: strings and booleans stay plain, while
    // integers and floats are wrapped as i and f, so 32 and 32.0 cannot compare equal.
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, bool> || std::is_same_v<X, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<X, std::int64_t>) {
                // Integers travel as decimal text because a JavaScript number is exact only up to
                // 2 to the 53rd; the read timeout of 9223372036854775807 in unusual_config would
                // otherwise be rounded.
                return nlohmann::json{{"i", std::to_string(x)}};
            } else if constexpr (std::is_same_v<X, double>) {
                // JSON has no spelling for NaN or the infinities, so they are compared as words.
                if (std::isnan(x)) return nlohmann::json{{"f", "nan"}};
                if (std::isinf(x)) return nlohmann::json{{"f", x > 0 ? "inf" : "-inf"}};
                return nlohmann::json{{"f", x}};
            } else if constexpr (std::is_same_v<X, common::TomlValue::Array>) {
                nlohmann::json a = nlohmann::json::array();
                for (const auto& e : x) a.push_back(typed_json(e));
                return a;
            } else {
                nlohmann::json t = nlohmann::json::object();
                for (const auto& [k, e] : x) t[k] = typed_json(e);
                return t;
            }
        },
        v.value);
}

// A nonzero exit is recorded with the script's error output and the function goes on; output that
// is not JSON then throws, which ends the test.
nlohmann::json peer_parse(const std::string& text) {
    auto r = testkit::run_node("config-parse.js", {}, text);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

TEST(ServerConfigFile, IndependentParserReadsTheDefaultFiles) {
    for (const ServerLanguage language :
         {ServerLanguage(ServerLanguage::Zh), ServerLanguage(ServerLanguage::En)}) {
        const ServerConfig config = ServerConfig::default_for_language(language);
        const std::string text = *config.to_toml_string();
        const nlohmann::json parsed = peer_parse(text);
        // Same values as the writer's model, and spot checks by hand.
        auto model = common::toml_write(config);
        ASSERT_TRUE(model);
        // Checks the text against the values it was written from, so a value the writer spells
        // wrongly shows up even if our own reader would accept it.
        EXPECT_EQ(parsed, typed_json(*model));
        EXPECT_EQ(parsed["language"], std::string(language.as_str()));
        EXPECT_EQ(parsed["network"]["motd"], std::string(default_motd(language)));
        EXPECT_EQ(parsed["network"]["max_players"]["i"], "100");
        EXPECT_EQ(parsed["bungeecord"]["trusted_proxies"],
                  nlohmann::json::array({"127.0.0.1/32", "::1/128"}));
        EXPECT_EQ(parsed["performance"]["entity_activation_range"]["f"], 32.0);
        EXPECT_EQ(parsed["anticheat"]["checks"].size(), 14u);
        EXPECT_EQ(parsed["anticheat"]["checks"]["fly"]["max_vl"]["f"], 25.0);
        EXPECT_EQ(parsed["anticheat"]["checks"]["fly"]["punish_action"], "kick");
        // Optional settings that are unset are left out of the file instead of being written
        // empty, because an empty string reads back as a set value.
        EXPECT_FALSE(parsed["network"].contains("session_server_url"));
        EXPECT_FALSE(parsed["world"].contains("lobby_world"));
    }
}

// A configuration of edge values that the writer must still represent: integer limits, escapes,
// empty strings, very large and very small floats, and check names outside the built-in ones.
ServerConfig unusual_config() {
    ServerConfig c;
    c.language = ServerLanguage::En;
    // The space after \x07 ends the hex escape, which would otherwise take in any hex digits that
    // follow.
    c.network.motd = "quote \" back \\ tab \t newline \n bell \x07 中文 §c";
    c.network.session_server_url = "https://session.example/x";
    c.network.favicon_path = "";
    c.network.compression_threshold = -1;
    // The largest unsigned value that fits a signed 64-bit TOML integer; one more is refused on
    // writing.
    c.network.read_timeout_secs =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    c.bungeecord.trusted_proxies = {};
    c.world.seed = std::numeric_limits<std::int64_t>::min();
    c.world.gamemode = GameMode::Spectator;
    c.world.difficulty = Difficulty::Hard;
    c.world.view_distance = 255;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating it would
    // start from a wider type.
    c.world.spawn_y = -2147483647 - 1;
    c.world.lobby_world = "";
    c.plugins.load_order = {"only-one"};
    c.performance.entity_activation_range = 1e-300;
    c.multiversion.min_protocol = -5;
    c.anticheat.vl_decay_amount = -0.0;
    c.anticheat.disabled_worlds = {"a", "b", "c"};
    // Replaces the built-in checks altogether. Reading must return just these three, with names
    // kept in their own case; the names with a space or a non-ASCII character need quoting as TOML
    // keys.
    c.anticheat.checks = {{"Fly", {false, 1e21, 0.1, "KICK"}},
                          {"my check", {true, 2, 3, ""}},
                          {"中", {true, 0.5, 0, "ban"}}};
    return c;
}

// Equality with the original shows that our writer and reader agree; the second parser shows that
// they do not merely share a mistake.
TEST(ServerConfigFile, WriteThenReadGivesAnEqualConfiguration) {
    for (const ServerConfig& c : {ServerConfig{}, unusual_config()}) {
        auto text = c.to_toml_string();
        ASSERT_TRUE(text) << text.error().to_string();
        EXPECT_EQ(parse_ok(*text), c) << *text;
        // The independent parser agrees with what was meant.
        EXPECT_EQ(peer_parse(*text), typed_json(*common::toml_write(c))) << *text;
    }
}

// An empty set of checks must be written as an empty table, because a file without one gets the
// built-in checks back: [anticheat] alone reads as the defaults.
TEST(ServerConfigFile, EmptyChecksTableSurvivesARoundTrip) {
    ServerConfig c;
    c.anticheat.checks.clear();
    auto text = c.to_toml_string();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\n[anticheat.checks]\n"), std::string::npos);
    EXPECT_EQ(parse_ok(*text), c);
}

// Lists of zero or one element stay on the key's line. With two, each element gets its own line
// with four spaces of indent and a trailing comma.
TEST(ServerConfigFile, ListsOnOneLineUpToOneElement) {
    ServerConfig c;
    c.bungeecord.trusted_proxies = {};
    c.plugins.load_order = {"orvane-lobby"};
    c.anticheat.disabled_worlds = {"a", "b"};
    const std::string text = *c.to_toml_string();
    EXPECT_NE(text.find("trusted_proxies = []\n"), std::string::npos);
    EXPECT_NE(text.find("load_order = [\"orvane-lobby\"]\n"), std::string::npos);
    EXPECT_NE(text.find("disabled_worlds = [\n    \"a\",\n    \"b\",\n]\n"), std::string::npos);
}

// 2 to the 63rd is 9223372036854775808, one above the signed 64-bit maximum. The writer refuses it
// instead of wrapping to a negative number, and the failure is of kind TomlSer, not TomlDe.
TEST(ServerConfigFile, UnsignedAbove63BitsCannotBeWritten) {
    ServerConfig c;
    c.network.read_timeout_secs = std::uint64_t{1} << 63;
    auto text = c.to_toml_string();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), ConfigError::Kind::TomlSer);
    EXPECT_EQ(text.error().to_string(),
              "failed to serialize TOML config: out-of-range value for u64 type");
    EXPECT_EQ(text.error().debug(),
              "TomlSer(TomlWriteError { message: \"out-of-range value for u64 type\" })");
}

// Absent keys and tables take their defaults, so a partial file still gives a full configuration.
// Zero is accepted for tps, view_distance and the save interval, so code that uses them cannot
// count on the reader to rule it out.
TEST(ServerConfigFile, ReadingRules) {
    EXPECT_EQ(parse_ok(""), ServerConfig{});
    EXPECT_EQ(parse_ok("[network]\n[world]\n[anticheat]\n"), ServerConfig{});

    ServerConfig only_players = parse_ok("[network]\nmax_players = 50\n");
    ServerConfig expected;
    expected.network.max_players = 50;
    EXPECT_EQ(only_players, expected);

    // Unknown keys and tables are skipped unexamined; keys are case-sensitive.
    EXPECT_EQ(parse_ok("foo = 1979-05-27\n[extra]\nx = [1, 'a']\n[network]\nMax_Players = 'x'\n"
                       "unknown = { a = [] }\n[world]\nLevel_Name = 5\n"),
              ServerConfig{});

    EXPECT_EQ(parse_ok("[performance]\nentity_activation_range = 32\n")
                  .performance.entity_activation_range,
              32.0);
    // NaN never equals itself, so a plain comparison would fail here even for a correct read.
    EXPECT_TRUE(std::isnan(parse_ok("[performance]\nentity_activation_range = nan\n")
                               .performance.entity_activation_range));

    // A list may stand for a table and fills its fields in order. One element sets enabled and
    // leaves the others at their defaults.
    ServerConfig one = parse_ok("bungeecord = [true]\n");
    EXPECT_TRUE(one.bungeecord.enabled);
    EXPECT_EQ(one.bungeecord.trusted_proxies, BungeeCordConfig{}.trusted_proxies);
    // Four elements for the three fields enabled, trusted_proxies and forward_forge_fml: the empty
    // list replaces the default proxies and the surplus 7 is ignored.
    ServerConfig four = parse_ok("bungeecord = [true, [], false, 7]\n");
    EXPECT_TRUE(four.bungeecord.enabled);
    EXPECT_TRUE(four.bungeecord.trusted_proxies.empty());

    ServerConfig world = parse_ok("world = ['arena', 'void']\n");
    EXPECT_EQ(world.world.level_name, "arena");
    EXPECT_EQ(world.world.level_type, "void");
    // Restoring the two fields shows that the list changed nothing else.
    world.world.level_name = "world";
    world.world.level_type = "flat";
    EXPECT_EQ(world, ServerConfig{});

    // A date-time in place of the table yields the defaults, unlike a plain integer such as 5,
    // which is refused.
    EXPECT_EQ(parse_ok("network = 1979-05-27T07:32:00Z\n"), ServerConfig{});
    EXPECT_EQ(parse_ok("network = { max_players = 50 }\n"), expected);

    EXPECT_FALSE(parse_ok("[world]\n").world.lobby_world.has_value());
    EXPECT_EQ(parse_ok("[world]\nlobby_world = ''\n").world.lobby_world, "");
    EXPECT_EQ(parse_ok("[network]\ncompression_threshold = -1\n").network.compression_threshold,
              -1);
    EXPECT_EQ(
        parse_ok("[world]\nseed = -5\nauto_save_interval_secs = 0\nview_distance = 0\n").world.seed,
        -5);
    EXPECT_EQ(parse_ok("[world]\ngamemode = 'creative'\n").world.gamemode, GameMode::Creative);
    // A variant may also be given as a one-key table with an empty container as its content.
    EXPECT_EQ(parse_ok("[world]\ndifficulty = { hard = [] }\n").world.difficulty, Difficulty::Hard);
    EXPECT_EQ(parse_ok("[performance]\ntps = 0\n").performance.tps, 0u);
}

// Only the listed spellings are accepted, matched exactly with no trimming or case folding: zh-CN
// and ZH pass, ZH-CN does not.
TEST(ServerConfigFile, LanguageForms) {
    for (const char* zh : {"zh", "ZH", "chinese", "cn", "zh-CN", "zh-cn", "zh_CN", "zh_cn"})
        EXPECT_EQ(parse_ok(std::string("language = '") + zh + "'").language, ServerLanguage::Zh)
            << zh;
    for (const char* en : {"en", "EN", "en-US", "en-us", "en_US", "en_us", "english"})
        EXPECT_EQ(parse_ok(std::string("language = '") + en + "'").language, ServerLanguage::En)
            << en;
    EXPECT_EQ(parse_ok("language = { english = {} }").language, ServerLanguage::En);
    EXPECT_EQ(parse_ok("").language, ServerLanguage::Zh);

    for (const char* bad :
         {"language = 'Chinese'", "language = ' zh'", "language = 'ZH-CN'", "language = 'zh-tw'",
          "language = 0", "language = true", "language = ['zh']"}) {
        auto r = ServerConfig::from_toml_str(bad);
        EXPECT_FALSE(r) << bad;
    }
    EXPECT_EQ(
        parse_reason("language = 'Chinese'"),
        "unknown variant `Chinese`, expected one of `zh`, `ZH`, `chinese`, `cn`, `zh-CN`, "
        "`zh-cn`, `zh_CN`, `zh_cn`, `en`, `EN`, `en-US`, `en-us`, `en_US`, `en_us`, `english`");
    EXPECT_EQ(parse_reason("language = 0"),
              "invalid type: integer `0`, expected enum ServerLanguage");

    // The spelling read is not remembered: english is written back as en. The first 16 characters
    // are the whole first line with its newline.
    ServerConfig written = parse_ok("language = 'english'");
    EXPECT_EQ(written.to_toml_string()->substr(0, 16), "language = \"en\"\n");
}

// A value of another TOML type gives invalid type, even 50.0 where 50 would do, while an integer
// outside the field's range gives invalid value. Upper limits of the 32-bit fields are tested one
// step outside: 2147483648 for i32 and 4294967296 for u32. checks is a map with free names, so
// unlike bungeecord or world it cannot be given as a list.
TEST(ServerConfigFile, RefusedValues) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"network = 5", "invalid type: integer `5`, expected struct NetworkConfig"},
        {"bungeecord = 'x'", "invalid type: string \"x\", expected struct BungeeCordConfig"},
        {"world = true", "invalid type: boolean `true`, expected struct WorldConfig"},
        {"plugins = 1.5", "invalid type: floating point `1.5`, expected struct PluginConfig"},
        {"performance = 1", "invalid type: integer `1`, expected struct PerformanceConfig"},
        {"multiversion = 1", "invalid type: integer `1`, expected struct MultiVersionConfig"},
        {"anticheat = 1", "invalid type: integer `1`, expected struct AnticheatConfig"},
        {"[network]\nmax_players = -1", "invalid value: integer `-1`, expected u32"},
        {"[network]\nmax_players = '50'", "invalid type: string \"50\", expected u32"},
        {"[network]\nmax_players = 50.0", "invalid type: floating point `50.0`, expected u32"},
        {"[network]\nonline_mode = 'true'", "invalid type: string \"true\", expected a boolean"},
        {"[network]\nmotd = 5", "invalid type: integer `5`, expected a string"},
        {"[network]\ncompression_threshold = 2147483648",
         "invalid value: integer `2147483648`, expected i32"},
        {"[network]\nread_timeout_secs = -1", "invalid value: integer `-1`, expected u64"},
        {"[bungeecord]\ntrusted_proxies = '127.0.0.1'",
         "invalid type: string \"127.0.0.1\", expected a sequence"},
        {"[world]\ngamemode = 'Creative'",
         "unknown variant `Creative`, expected one of `survival`, `creative`, `adventure`, "
         "`spectator`"},
        {"[world]\ngamemode = '1'",
         "unknown variant `1`, expected one of `survival`, `creative`, `adventure`, `spectator`"},
        {"[world]\ngamemode = 1", "invalid type: integer `1`, expected enum GameMode"},
        {"[world]\ndifficulty = 'n'",
         "unknown variant `n`, expected one of `peaceful`, `easy`, `normal`, `hard`"},
        {"[world]\nview_distance = 300", "invalid value: integer `300`, expected u8"},
        {"[world]\nauto_save_interval_secs = -1", "invalid value: integer `-1`, expected u64"},
        {"[world]\nspawn_y = 2147483648", "invalid value: integer `2147483648`, expected i32"},
        {"[performance]\ntps = -1", "invalid value: integer `-1`, expected u32"},
        {"[performance]\ntps = 4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"[performance]\nchunk_load_threads = -1", "invalid value: integer `-1`, expected u64"},
        {"[performance]\nentity_activation_range = '32'",
         "invalid type: string \"32\", expected f64"},
        {"[multiversion]\nmin_protocol = 2147483648",
         "invalid value: integer `2147483648`, expected i32"},
        {"[anticheat]\nchecks = []", "invalid type: sequence, expected a map"},
        {"[anticheat.checks.fly]\nmax_vl = 'x'", "invalid type: string \"x\", expected f64"},
        {"[anticheat]\nchecks = { fly = 1 }",
         "invalid type: integer `1`, expected struct AnticheatCheckConfig"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_reason(c.text), c.reason) << c.text;
}

TEST(ServerConfigFile, ParseErrorTextQuotesTheLine) {
    auto r = ServerConfig::from_toml_str("language = \"zh\"\n\n[network]\nmax_players = -1\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "failed to parse TOML config: TOML parse error at line 4, column 15\n"
              "  |\n"
              "4 | max_players = -1\n"
              "  |               ^^\n"
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(r.error().debug(),
              "TomlDe(TomlError { message: \"invalid value: integer `-1`, expected u32\", line: 4, "
              "column: 15 })");

    // A repeated key is reported at its second use. Only the position and the quoted line are
    // checked, leaving the wording open.
    auto dup = ServerConfig::from_toml_str("[network]\nmax_players = 1\nmax_players = 2\n");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().kind(), ConfigError::Kind::TomlDe);
    EXPECT_NE(dup.error().to_string().find("at line 3"), std::string::npos);
    EXPECT_NE(dup.error().to_string().find("3 | max_players = 2\n"), std::string::npos);
}

// ---- load_or_create -----------------------------------------------------------

TEST(LoadOrCreate, MissingFileIsCreatedWithItsParents) {
    testkit::TempDir dir;
    // Neither a nor b exists yet, so both must be created before the file can be.
    const fs::path path = dir / "a" / "b" / "server.toml";
    auto first = ServerConfig::load_or_create(path);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(*first, ServerConfig{});
    EXPECT_EQ(read_file(path), test::chinese_default_text);
    auto again = ServerConfig::load_or_create(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, ServerConfig{});
    // No temporary file is left beside it.
    std::size_t entries = 0;
    // A leftover temporary file would make the count 2.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(path.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(LoadOrCreate, PathWithoutDirectoryCreatesNoDirectory) {
    testkit::TempDir dir;
    // The working directory belongs to the whole process. It is put back right after the call and
    // before any assertion, because a failed ASSERT returns at once and would leave it changed for
    // later tests.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    auto r = ServerConfig::load_or_create("server.toml");
    fs::current_path(old_cwd);
    ASSERT_TRUE(r) << r.error().to_string();
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "server.toml");
}

TEST(LoadOrCreate, ExistingFilesAreReadNeverWritten) {
    testkit::TempDir dir;
    const fs::path path = dir / "server.toml";
    // An empty file exists, so it counts as settings with every default; it must not be filled in
    // with the default text.
    write_file(path, "");
    auto empty = ServerConfig::load_or_create(path);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, ServerConfig{});
    EXPECT_EQ(read_file(path), "");

    write_file(path, "[network]\nmax_players = 7\n");
    auto seven = ServerConfig::load_or_create(path);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->network.max_players, 7u);

    // A syntax error must not be answered by writing the defaults, since that would destroy the
    // operator's settings.
    write_file(path, "[network\nbroken");
    auto broken = ServerConfig::load_or_create(path);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), ConfigError::Kind::TomlDe);
    EXPECT_EQ(read_file(path), "[network\nbroken");
}

// Each case must end as an Io error. The kind matters to a caller: TomlDe means that the text was
// read and is wrong, Io that it could not be read or created.
TEST(LoadOrCreate, UnreadablePathsAreIoErrors) {
    testkit::TempDir dir;
    // A directory at the path.
    fs::create_directory(dir / "server.toml");
    auto is_dir = ServerConfig::load_or_create(dir / "server.toml");
    ASSERT_FALSE(is_dir);
    EXPECT_EQ(is_dir.error().kind(), ConfigError::Kind::Io);
    EXPECT_EQ(is_dir.error().to_string().rfind("I/O error: ", 0), 0u);
    EXPECT_EQ(is_dir.error().io_error()->code, std::errc::is_a_directory);

    // Bytes that are not UTF-8.
    write_file(dir / "bad.toml", "motd = \"\xff\"\n");
    // The byte ff cannot occur in UTF-8, so this fails as a read error and not as a TOML one.
    auto bad = ServerConfig::load_or_create(dir / "bad.toml");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), ConfigError::Kind::Io);
    EXPECT_EQ(bad.error().to_string(), "I/O error: stream did not contain valid UTF-8");
    EXPECT_EQ(read_file(dir / "bad.toml"), "motd = \"\xff\"\n");

    // A parent that is a file.
    write_file(dir / "file", "x");
    // The parent exists as a regular file, so no directory can be made there.
    auto under_file = ServerConfig::load_or_create(dir / "file" / "server.toml");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().kind(), ConfigError::Kind::Io);

    // A dangling link is left alone rather than replaced.
    fs::create_symlink(dir / "nowhere.toml", dir / "link.toml");
    // Following the link finds nothing, which looks like a missing file, yet creating one would
    // replace the link or write to its target.
    auto link = ServerConfig::load_or_create(dir / "link.toml");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().kind(), ConfigError::Kind::Io);
    EXPECT_TRUE(fs::is_symlink(dir / "link.toml"));
}

TEST(LoadOrCreate, OtherInspectionFailuresCreateNothing) {
    testkit::TempDir dir;
    // A link loop and an over-long name fail to inspect for reasons other than absence.
    fs::create_symlink(dir / "b.toml", dir / "a.toml");
    // Each link points at the other, so following either never ends and the system reports a loop.
    fs::create_symlink(dir / "a.toml", dir / "b.toml");
    auto loop = ServerConfig::load_or_create(dir / "a.toml");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind(), ConfigError::Kind::Io);
    EXPECT_EQ(loop.error().io_error()->code, std::errc::too_many_symbolic_link_levels);

    // 300 characters exceed the 255-byte name limit of common Linux file systems.
    auto long_name = ServerConfig::load_or_create(dir / std::string(300, 'a'));
    ASSERT_FALSE(long_name);
    EXPECT_EQ(long_name.error().kind(), ConfigError::Kind::Io);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    // Just the two links: neither failure left a file behind.
    EXPECT_EQ(entries, 2u);
}

// The refusals come from the check functions handed to load_or_create_checked and not from file
// modes, so the result does not depend on which user runs the tests; root would pass ordinary mode
// checks.
TEST(LoadOrCreate, PermissionDeniedIsNotTreatedAsMissing) {
    testkit::TempDir dir;
    const auto locked = dir / "locked";
    fs::create_directory(locked);
    write_file(locked / "server.toml", "[network]\nmax_players = 1\n");
    const auto denied = std::make_error_code(std::errc::permission_denied);

    // A folder nobody may search: even whether the file exists cannot be told.
    const FileAccessCheck no_search = [&](const fs::path& p, FileAccess) {
        // Refuses each kind of access to a direct child of the folder. The loader must not take
        // that refusal for absence and create a file over the existing one.
        return p.parent_path() == locked ? denied : std::error_code{};
    };
    auto r = load_or_create_checked(locked / "server.toml", no_search);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ConfigError::Kind::Io);
    EXPECT_EQ(r.error().source_text(), "Permission denied");
    EXPECT_EQ(read_file(locked / "server.toml"), "[network]\nmax_players = 1\n");

    // A folder that may be read but not written: the missing file cannot be created.
    const FileAccessCheck read_only = [&](const fs::path& p, FileAccess a) {
        // Only creation is refused, so the loader can establish that new.toml is missing and then
        // fails at making it.
        return p.parent_path() == locked && a == FileAccess::Create ? denied : std::error_code{};
    };
    auto create = load_or_create_checked(locked / "new.toml", read_only);
    ASSERT_FALSE(create);
    EXPECT_EQ(create.error().kind(), ConfigError::Kind::Io);
    EXPECT_FALSE(fs::exists(locked / "new.toml"));
    for (const auto& e : fs::directory_iterator(locked))
        EXPECT_EQ(e.path().filename(), "server.toml") << "left behind: " << e.path();

    // An existing file that may not be read is an error, never replaced by the default.
    const FileAccessCheck unreadable = [&](const fs::path&, FileAccess a) {
        // Other kinds of access pass and only reading is refused, which separates a file that
        // exists but is unreadable from one that is absent.
        return a == FileAccess::Read ? denied : std::error_code{};
    };
    auto read = load_or_create_checked(locked / "server.toml", unreadable);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), ConfigError::Kind::Io);
    EXPECT_EQ(read_file(locked / "server.toml"), "[network]\nmax_players = 1\n");

    // Nothing refused: the same calls read and create as usual.
    const FileAccessCheck open = [](const fs::path&, FileAccess) { return std::error_code{}; };
    // With the same paths and a check that allows everything both calls succeed, which ties the
    // earlier failures to the checks.
    ASSERT_TRUE(load_or_create_checked(locked / "server.toml", open));
    ASSERT_TRUE(load_or_create_checked(locked / "new.toml", open));
    EXPECT_TRUE(fs::exists(locked / "new.toml"));
}

// to_string adds the I/O error prefix, source_text gives the system message alone, and debug
// includes the numeric code, which is 13 for permission denied on Linux. Formatting with fmt must
// give the same text as to_string.
TEST(ConfigErrorText, IoForms) {
    const auto e = ConfigError::io(std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(e.to_string(), "I/O error: Permission denied");
    EXPECT_EQ(e.source_text(), "Permission denied");
    EXPECT_EQ(e.debug(), "Io(IoError { code: 13, message: \"Permission denied\" })");
    EXPECT_EQ(fmt::format("{}", e), e.to_string());
}

}  // namespace
}  // namespace orvane::types::config
