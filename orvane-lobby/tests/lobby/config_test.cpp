// The lobby file: defaults by language, missing keys, broken files, and the
// atomic save.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "orvane/lobby/config.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::lobby;
using types::ServerLanguage;

// Binary mode keeps the bytes exactly as saved. A file that can't be opened yields an empty
// string, which a check for an absent key would pass, so assert the save before reading.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. An ofstream creates no folders, so the parent must exist already.
// The stream closes on return, so a load that follows sees the full text.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

TEST(LobbyConfigFile, MissingFileGivesTheDefaultsOfTheLanguage) {
    testkit::TempDir dir;
    const auto zh =
        LobbyConfig::load_or_default_for_language(dir.path() / "none.toml", ServerLanguage::Zh);
    const auto en =
        LobbyConfig::load_or_default_for_language(dir.path() / "none.toml", ServerLanguage::En);
    ASSERT_TRUE(zh && en);
    // A default-constructed config is the Chinese one, so a missing file loaded with Zh must equal
    // it in every compared field.
    EXPECT_EQ(*zh, LobbyConfig{});
    EXPECT_EQ(zh->scoreboard_title, "§e§lDizEraz 大厅");
    EXPECT_EQ(en->scoreboard_title, "§e§lDIZERAZ LOBBY");
    ASSERT_EQ(zh->npcs.size(), 7U);
    ASSERT_EQ(en->npcs.size(), 7U);
    // The two lists are paired by index, so a translation must keep the order. Id, action, place
    // and skin have to agree while the name has to differ. The size assertions above keep the
    // indexing in range.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(zh->npcs[i].id, en->npcs[i].id);
        EXPECT_EQ(zh->npcs[i].action, en->npcs[i].action);
        EXPECT_EQ(zh->npcs[i].x, en->npcs[i].x);
        EXPECT_EQ(zh->npcs[i].yaw, en->npcs[i].yaw);
        EXPECT_EQ(zh->npcs[i].skin_name, en->npcs[i].skin_name);
        EXPECT_NE(zh->npcs[i].name, en->npcs[i].name);
    }
    EXPECT_EQ(en->npcs[0].name, "§a§lDizEraz • Solo");
    EXPECT_EQ(zh->npcs[6].hologram_lines[1], "§7自动三层包床 • 满级熔炉 • 极速搭桥");
    // The fourth value is 180 here because the whole spawn is missing. A spawn that is present but
    // leaves its angles out gets 0 instead, as the next test shows.
    EXPECT_EQ(zh->spawn, (LobbySpawnConfig{0.5, 65.0, 0.5, 180.0F, 0.0F}));
    EXPECT_FALSE(fs::exists(dir.path() / "none.toml"));  // loading never writes
}

TEST(LobbyConfigFile, MissingKeysTakeTheirDefaults) {
    struct Case {
        const char* text;
        // The lambdas below capture nothing, so they convert to plain function pointers and each
        // row can carry its own checks.
        void (*check)(const LobbyConfig&);
    };
    const Case cases[] = {
        {"", [](const LobbyConfig& c) { EXPECT_EQ(c, LobbyConfig{}); }},
        {"world_name = \"hub\"\n",
         [](const LobbyConfig& c) {
             EXPECT_EQ(c.world_name, "hub");
             // One key set in the file leaves the others at the Chinese defaults, since
             // from_toml_str is given no language.
             EXPECT_EQ(c.scoreboard_title, "§e§lDizEraz 大厅");
             EXPECT_EQ(c.npcs, default_npcs(ServerLanguage::Zh));
         }},
        {"npcs = []\n", [](const LobbyConfig& c) { EXPECT_TRUE(c.npcs.empty()); }},
        {"[spawn]\nx = 1.5\ny = 70\nz = -2\n",
         [](const LobbyConfig& c) {
             // Once the table is present, its missing angles become 0 one by one. They are not
             // taken from the default spawn, whose fourth value is 180.
             EXPECT_EQ(c.spawn, (LobbySpawnConfig{1.5, 70.0, -2.0, 0.0F, 0.0F}));
         }},
        {"spawn = [0.5, 65, 0.5]\n",
         [](const LobbyConfig& c) {
             // The array form fills the fields by position. Three numbers are enough and the two
             // angles fall back to 0, whereas two numbers are an error, as the next test shows.
             EXPECT_EQ(c.spawn, (LobbySpawnConfig{0.5, 65.0, 0.5, 0.0F, 0.0F}));
         }},
        {"[[npcs]]\nid = \"a\"\nname = \"b\"\nx = 1\ny = 2\nz = 3\nmood = \"odd\"\n",
         [](const LobbyConfig& c) {
             // The row also holds the unknown key `mood`, which must be ignored and not fail the
             // load. A failed ASSERT here leaves just the lambda, not the test around it.
             ASSERT_EQ(c.npcs.size(), 1U);
             const LobbyNpcConfig& n = c.npcs[0];
             EXPECT_EQ(n.y, 2.0);
             EXPECT_EQ(n.yaw, 0.0F);
             EXPECT_EQ(n.action, "");
             EXPECT_TRUE(n.look_at_players);
             EXPECT_TRUE(n.hologram_lines.empty());
             EXPECT_FALSE(n.skin_name || n.skin_value || n.skin_signature);
         }},
        {"npcs = [{id = \"a\", name = \"b\", x = 1, y = 2, z = 3, action = \"stats\"}]\nextra = "
         "1\n",
         [](const LobbyConfig& c) { EXPECT_EQ(c.npcs.at(0).action, "stats"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto c = LobbyConfig::from_toml_str(k.text);
        // A row that doesn't parse ends the whole test, because `*c` in the check would have no
        // config to refer to.
        ASSERT_TRUE(c) << c.error().message();
        k.check(*c);
    }
}

TEST(LobbyConfigFile, BrokenTextsFailNamingTheFault) {
    struct Case {
        const char* text;
        const char* expect;
    };
    const Case cases[] = {
        {"[spawn]\ny = 1\nz = 2\n", "missing field `x`"},
        {"protect_blocks = \"yes\"\n", "invalid type"},
        {"spawn = [0.5, 65]\n", "struct LobbySpawnConfig with 5 elements"},
        {"npcs = [[\"a\", \"b\", 1]]\n", "struct LobbyNpcConfig with 13 elements"},
        {"world_name = 5\n", "invalid type"},
        {"spawn = 3\n", "struct LobbySpawnConfig"},
        {"world_name = \"a\nb\"\n", "line 1"},
        {"[[npcs]]\nname = \"x\"\nx = 1\ny = 1\nz = 1\n", "missing field `id`"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto c = LobbyConfig::from_toml_str(k.text);
        ASSERT_FALSE(c);
        // A substring search, so the text around the expected fragment may change without breaking
        // the row.
        EXPECT_NE(c.error().message().find(k.expect), std::string::npos) << c.error().message();
    }
}

TEST(LobbyConfigFile, BrokenValuesNameTheirKey) {
    struct Case {
        const char* text;
        const char* key;
    };
    // Indexes in the key path start at 0. In the third row the first NPC is valid and the second
    // has a word for `z`, so the path is `npcs[1].z`. A missing field is named as well, as with
    // `spawn.x`.
    const Case cases[] = {
        {"protect_blocks = \"yes\"\n", "protect_blocks"},
        {"[spawn]\ny = 1\nz = 2\n", "spawn.x"},
        {"[[npcs]]\nid = \"dz_solo\"\nname = \"Solo\"\nx = 1\ny = 1\nz = 1\n"
         "[[npcs]]\nid = \"dz_duo\"\nname = \"Duo\"\nx = 1\ny = 1\nz = \"far\"\n",
         "npcs[1].z"},
        {"[[npcs]]\nid = \"dz_solo\"\nname = \"Solo\"\nx = 1\ny = 1\nz = 1\n"
         "hologram_lines = [\"a\", 2]\n",
         "npcs[0].hologram_lines[1]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto c = LobbyConfig::from_toml_str(k.text);
        ASSERT_FALSE(c);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a prefix test. For `spawn.x` the message has to begin with "key `spawn.x`: TOML
        // parse error".
        EXPECT_EQ(
            c.error().message().rfind(std::string("key `") + k.key + "`: TOML parse error", 0), 0u)
            << c.error().message();
    }
}

TEST(LobbyConfigFile, UnreadableFilesAreErrorsNotDefaults) {
    testkit::TempDir dir;
    // The bytes 0xff and 0xfe never occur in UTF-8, which TOML requires. The folder below exists
    // but can't be read as text. Falling back to defaults is meant for a path that doesn't exist,
    // so both must be errors.
    write_file(dir.path() / "bytes.toml", "world_name = \"\xff\xfe\"\n");
    fs::create_directories(dir.path() / "folder.toml");
    for (const char* name : {"bytes.toml", "folder.toml"}) {
        SCOPED_TRACE(name);
        auto c = LobbyConfig::load_or_default_for_language(dir.path() / name, ServerLanguage::En);
        ASSERT_FALSE(c);
        EXPECT_FALSE(c.error().message().empty());
    }
}

TEST(LobbyConfigFile, SavedRecordsLoadBackEqualAndDropUnknownKeys) {
    testkit::TempDir dir;
    // The `config` folder doesn't exist yet, so save() has to create it. The later write_file() to
    // the same path relies on that.
    const fs::path path = dir.path() / "config" / "lobby.toml";
    ASSERT_TRUE(LobbyConfig{}.save(path));
    const std::string text = read_file(path);
    // The default NPCs set no skin_value, and an unset optional must be left out of the text, not
    // written as an empty value.
    EXPECT_EQ(text.find("skin_value"), std::string::npos);
    // A whole number held in a floating-point field is written with its decimal part, 65.0 and not
    // 65.
    EXPECT_NE(text.find("y = 65.0"), std::string::npos) << text;
    EXPECT_NE(text.find("skin_name = \"blaze\""), std::string::npos);
    auto back = LobbyConfig::load_or_default(path);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, LobbyConfig{});

    // Unknown keys stand both at the top level and inside an NPC, because each level has to ignore
    // them on load and so lose them on save.
    write_file(path,
               "odd_key = 1\nworld_name = \"w\"\n[[npcs]]\nid = \"a\"\nname = \"b\"\nx = 1\ny = "
               "2\nz = 3\nskin_value = \" v \"\nfancy = true\n");
    auto odd = LobbyConfig::load_or_default(path);
    ASSERT_TRUE(odd);
    ASSERT_TRUE(odd->save(path));
    const std::string again = read_file(path);
    EXPECT_EQ(again.find("odd_key"), std::string::npos);
    EXPECT_EQ(again.find("fancy"), std::string::npos);
    // The spaces around the value must survive, so neither loading nor saving may trim it.
    EXPECT_NE(again.find("skin_value = \" v \""), std::string::npos);
    EXPECT_EQ(*LobbyConfig::load_or_default(path), *odd);
}

TEST(LobbyConfigFile, SavesNumberTheirTemporaryFilesAndLeaveNoneBehind) {
    testkit::TempDir dir;
    // The counter is shared by the whole process and earlier tests may have raised it, so the
    // difference is checked and not a fixed value. Starting from 3, two saves must leave it at 5.
    const std::uint64_t before = LOBBY_CONFIG_TEMP_SEQ.load();
    ASSERT_TRUE(LobbyConfig{}.save(dir.path() / "lobby.toml"));
    ASSERT_TRUE(LobbyConfig{}.save(dir.path() / "lobby.toml"));
    EXPECT_EQ(LOBBY_CONFIG_TEMP_SEQ.load(), before + 2);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // Directory order is unspecified, but one expected entry makes that harmless. The second save
    // replaces the first file, and a leftover temporary file would appear as an extra name.
    EXPECT_EQ(names, std::vector<std::string>{"lobby.toml"});
}

TEST(LobbyConfigFile, AFailedRenameKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    testkit::TempDir dir;
    const fs::path target = dir.path() / "lobby.toml";
    // The inner folder makes the target non-empty, so a rename onto it can't succeed by replacing
    // an empty directory.
    fs::create_directories(target / "inside");  // a folder in the way: the rename fails
    auto saved = LobbyConfig{}.save(target);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"lobby.toml"});
}

TEST(LobbyConfigFile, OnlyTheDefaultPathMatchesItsComponents) {
    // Paths are compared component by component, so a doubled slash still gives `config` and
    // `lobby.toml`. A leading `./` or `/` adds a component. The backslash case expects a platform
    // where that character is an ordinary part of a name, which leaves a single component.
    EXPECT_TRUE(is_default_lobby_path("config/lobby.toml"));
    EXPECT_TRUE(is_default_lobby_path("config//lobby.toml"));
    EXPECT_FALSE(is_default_lobby_path("./config/lobby.toml"));
    EXPECT_FALSE(is_default_lobby_path("/config/lobby.toml"));
    EXPECT_FALSE(is_default_lobby_path("config\\lobby.toml"));
    EXPECT_FALSE(is_default_lobby_path("config/lobby.en.toml"));
}

}  // namespace
