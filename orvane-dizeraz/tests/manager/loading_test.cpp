// The global settings file, the arena files and arena registration: a reload
// that fails on any file leaves every arena as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "manager/fixture.hpp"
#include "orvane/common/log.hpp"

namespace orvane::dizeraz::test {
namespace {

namespace fs = std::filesystem;

std::string arena_file(const std::string& id, const std::string& display) {
    return "id = \"" + id + "\"\ndisplay_name = \"" + display + R"toml("
mode = "Solo"
min_players = 2
max_players = 2
team_size = 1
world_name = "dz_)toml" +
           id + R"toml("
world_dir = "maps/orvane"
void_y = 20.0

[waiting_lobby]
x = 0.5
y = 120.0
z = 0.5

[bounds_min]
x = -100
y = 0
z = -100

[bounds_max]
x = 100
y = 200
z = 100

[[teams]]
color = "red"
spawn = { x = 10.5, y = 65.0, z = 0.5 }
bed_foot = { x = 14, y = 65, z = 0 }
bed_head = { x = 15, y = 65, z = 0 }
forge = { x = 20.5, y = 65.0, z = 0.5 }
shop_npc = { x = 12.5, y = 65.0, z = 4.5 }
upgrade_npc = { x = 12.5, y = 65.0, z = -3.5 }

[[teams]]
color = "blue"
spawn = { x = -10.5, y = 65.0, z = 0.5 }
bed_foot = { x = -14, y = 65, z = 0 }
bed_head = { x = -15, y = 65, z = 0 }
forge = { x = -20.5, y = 65.0, z = 0.5 }
shop_npc = { x = -12.5, y = 65.0, z = 4.5 }
upgrade_npc = { x = -12.5, y = 65.0, z = -3.5 }
)toml";
}

// Gives each test its own config folder under the system's temporary directory, with the arena
// folder already made, and points the manager at it. A test writes its files first and then calls
// `reload_arenas` or `load_from_disk`.
struct LoadingFixture : ManagerFixture {
    explicit LoadingFixture(types::ServerLanguage language = types::ServerLanguage::En)
        : ManagerFixture(language) {
        std::random_device rd;
        // The random number keeps test processes that run side by side out of each other's files.
        // `arenas()` is built from `root`, so this assignment has to come before the two lines
        // below.
        root = fs::temp_directory_path() / ("orvane-dz-manager-" + std::to_string(rd()));
        fs::create_directories(arenas());
        manager->set_config_root(root);
    }
    ~LoadingFixture() {
        std::error_code ec;
        // The overload with an error code reports a failed delete instead of throwing, which in a
        // destructor would end the whole test process.
        fs::remove_all(root, ec);
    }
    // A copy would hold the same `root`, and the first of the two to be destroyed would delete the
    // folder under the other.
    LoadingFixture(const LoadingFixture&) = delete;
    LoadingFixture& operator=(const LoadingFixture&) = delete;

    fs::path arenas() const { return root / "config/dizeraz/arenas"; }
    fs::path settings() const { return root / "config/dizeraz/dizeraz.toml"; }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the next reload reads it. An existing file is truncated, which is how tests
        // change an arena.
        std::ofstream(path, std::ios::binary) << text;
    }
    void arena(const std::string& file, const std::string& id, const std::string& display = {}) {
        // File name and id are separate so that two files can claim one id. An empty `display`
        // falls back to the id; a test that needs an empty id or a damaged text calls `write`
        // itself.
        write(arenas() / file, arena_file(id, display.empty() ? id : display));
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        // The manager's order is kept, not sorted here, so comparing with this list checks the
        // order too: `orvane_c` is expected before `orvane_same` although its file comes last by
        // name.
        for (const auto& s : manager->arenas()) out.push_back(s.id);
        return out;
    }
    // The arena must be loaded: the optional from `get_arena` is dereferenced without a check.
    std::string display(const std::string& id) { return manager->get_arena(id)->display_name; }

    fs::path root;
};

// `b.toml` is written before `a.toml`, so going by creation order would leave `from a`; name order
// ends with `from b`.
TEST(ManagerReload, FilesInNameOrderAndTheLaterOfOneIdWins) {
    LoadingFixture f;
    f.arena("b.toml", "orvane_same", "from b");
    f.arena("a.toml", "orvane_same", "from a");
    f.arena("c.toml", "orvane_c");
    f.arena("ignored.TOML", "orvane_upper");
    f.write(f.arenas() / "notes.txt", "not an arena");
    // The result counts files read, not arenas: a, b and c make 3, although two of them share an
    // id and 2 arenas remain. The upper-case `.TOML` and the `.txt` are passed over without an
    // error.
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{3});
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_c", "orvane_same"}));
    EXPECT_EQ(f.display("orvane_same"), "from b");
}

// Each case loads two good files, then changes one, deletes one and adds a bad one. A reload that
// applied a step before reading everything would show as a new display name, a missing arena or a
// player put out.
TEST(ManagerReload, AnyBadFileLeavesEveryArenaAsItWas) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        std::string error_part;
    };
    // `z.toml` sorts last, so in that case the changed `a.toml` has already been read without
    // trouble when the blank id turns up. An id of two spaces counts as empty.
    const std::vector<Case> cases{
        {"syntax", "b.toml", "id = \"orvane_b\"\n[[teams\n", "TOML parse error"},
        {"not an arena", "b.toml", "id = \"orvane_b\"\nmax_players = \"many\"\n",
         "TOML parse error"},
        {"empty id", "b.toml", arena_file("", "nameless"), "Arena ID must not be empty."},
        {"blank id, last file", "z.toml", arena_file("  ", "blank"), "Arena ID must not be empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingFixture f;
        f.arena("a.toml", "orvane_a", "first a");
        f.arena("old.toml", "orvane_old");
        ASSERT_EQ(f.manager->reload_arenas(), std::size_t{2});
        // A player inside makes a replaced arena visible: had `orvane_a` been built anew, he would
        // no longer be indexed in it.
        const Uuid steve = f.fill("orvane_a", 1)[0];
        // Then: a changed, old vanished, one bad file.
        f.arena("a.toml", "orvane_a", "second a");
        fs::remove(f.arenas() / "old.toml");
        f.write(f.arenas() / c.file, c.text);

        auto r = f.manager->reload_arenas();
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message().find(c.error_part), std::string::npos) << r.error().message();
        EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_a", "orvane_old"}));
        EXPECT_EQ(f.display("orvane_a"), "first a");
        EXPECT_EQ(f.manager->player_arena(steve), std::optional<std::string>("orvane_a"));
    }
}

TEST(ManagerReload, VanishedFilesUnloadTheirArenasOnly) {
    LoadingFixture f;
    f.arena("a.toml", "orvane_a");
    f.arena("b.toml", "orvane_b");
    ASSERT_TRUE(f.manager->reload_arenas());
    // This arena has no file behind it, so reloads neither count nor unload it: the results below
    // are 1 and then 0 while `orvane_api` stays in the list.
    ASSERT_TRUE(f.manager->register_arena(ManagerFixture::config("orvane_api")));
    const Uuid steve = f.fill("orvane_b", 1)[0];

    fs::remove(f.arenas() / "b.toml");
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{1});
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_a", "orvane_api"}));
    EXPECT_EQ(f.manager->player_arena(steve), std::nullopt);
    EXPECT_EQ(f.server->get_player(steve)->world, "dz_lobby");

    // With the whole folder gone the reload still succeeds and unloads `orvane_a`; a missing
    // folder is not treated like a bad file.
    fs::remove_all(f.arenas());
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{0});
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_api"}));
}

TEST(ManagerRegister, IdsOffsetsAndReplacement) {
    ManagerFixture f;
    EXPECT_EQ(f.error_of(f.manager->register_arena(ManagerFixture::config(" "))),
              "Arena ID must not be empty.");
    // Blanks around a name are kept as part of the id, so the arena is found under ` orvane_blank
    // ` and not under the trimmed form.
    ASSERT_TRUE(f.manager->register_arena(ManagerFixture::config(" orvane_blank ")));
    EXPECT_TRUE(f.manager->get_arena(" orvane_blank ").has_value());
    EXPECT_FALSE(f.manager->get_arena("orvane_blank").has_value());

    f.add_arena("orvane_a", 2, 4);
    // `orvane_a` comes after one accepted arena and holds offset 1. Registering the same id again
    // below gives 2, so a replacement takes the next number and does not inherit the old one.
    EXPECT_EQ(f.manager->get_arena_arc("orvane_a")->lock()->second_tick_offset, 1U);
    const auto players = f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
    // Recording starts once the match is running, so the single event expected below comes from
    // the replacement. The entity count must be above zero here, or the zero at the end would
    // prove nothing.
    auto ends = f.record<dizeraz_api::DizerazGameEndEvent>();
    const std::size_t entities = f.server->entity_count();
    ASSERT_GT(entities, 0U);

    // Registering the id again ends the match and replaces the arena.
    f.add_arena("orvane_a", 2, 4);
    EXPECT_EQ(ends->size(), 1U);
    EXPECT_EQ(f.manager->get_arena("orvane_a")->state, ArenaState::Waiting);
    EXPECT_EQ(f.manager->get_arena("orvane_a")->player_count, 0U);
    EXPECT_EQ(f.manager->get_arena_arc("orvane_a")->lock()->second_tick_offset, 2U);
    for (const Uuid& u : players) EXPECT_EQ(f.manager->player_arena(u), std::nullopt);
    EXPECT_EQ(f.server->entity_count(), 0U);
}

TEST(ManagerSettings, TheGlobalFile) {
    LoadingFixture f;
    f.arena("a.toml", "orvane_a");
    // No file: the settings given at construction stay, the arenas load.
    EXPECT_EQ(f.manager->load_from_disk(), std::size_t{1});
    EXPECT_EQ(f.manager->global_cfg()->lobby_world, "dz_lobby");

    f.write(f.root / "config/dizeraz/dizeraz.toml", "lobby_world = \"orvane_hub\"\n");
    EXPECT_EQ(f.manager->load_from_disk(), std::size_t{1});
    EXPECT_EQ(f.manager->global_cfg()->lobby_world, "orvane_hub");

    // A broken file changes nothing, arenas included.
    f.write(f.root / "config/dizeraz/dizeraz.toml", "lobby_world = \n");
    // Deleting the arena file before the failing load tells the two halves apart: had the arenas
    // been reloaded despite the bad settings, `orvane_a` would be gone.
    fs::remove(f.arenas() / "a.toml");
    EXPECT_FALSE(f.manager->load_from_disk());
    EXPECT_EQ(f.manager->global_cfg()->lobby_world, "orvane_hub");
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_a"}));

    // `held` keeps the settings as they were. A change has to put a new object in place rather
    // than write into the shared one, so that code still holding the old settings sees one
    // consistent set.
    const auto held = f.manager->global_cfg();
    f.manager->set_lobby_world("orvane_spawn");
    EXPECT_EQ(held->lobby_world, "orvane_hub");
    EXPECT_EQ(f.manager->global_cfg()->lobby_world, "orvane_spawn");
}

}  // namespace
}  // namespace orvane::dizeraz::test

namespace orvane::dizeraz::test {
namespace {

// `text` with its first `from` replaced by `to`.
std::string edited(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // Without this throw, a case whose `from` no longer occurs in the arena text would run on
    // unedited text and fail for an unclear reason.
    if (at == std::string::npos) throw std::runtime_error("no " + std::string(from));
    return text.replace(at, from.size(), to);
}

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The warnings logged, each as its message and its file and key fields.
struct Warning {
    std::string message, file, key;
};
std::vector<Warning> warnings(const common::log::Capture& capture) {
    std::vector<Warning> out;
    for (const auto& r : capture.records()) {
        if (r.level != common::log::Level::warn) continue;
        // A field the record lacks comes back as a null pointer and is listed as an empty string,
        // so comparing with a named key also catches a missing field.
        const std::string* file = r.field("file");
        const std::string* key = r.field("key");
        out.push_back({r.message, file ? *file : "", key ? *key : ""});
    }
    return out;
}

TEST(ManagerReload, ABadArenaFileIsNamedWithItsLineAndKey) {
    const std::string good = arena_file("orvane_b", "Orvane B");
    struct Case {
        const char* name;
        std::string text;
        std::string key;  // empty: a syntax error has none
        int line;         // 0: no line to name
    };
    const std::vector<Case> cases{
        {"count as text", edited(good, "max_players = 2", "max_players = \"eight\""), "max_players",
         5},
        {"colour of the second team", edited(good, "color = \"blue\"", "color = \"Blue\""),
         "teams[1].color", 36},
        {"a team without its upgrade villager",
         edited(good, "upgrade_npc = { x = -12.5, y = 65.0, z = -3.5 }\n", ""),
         "teams[1].upgrade_npc", 35},
        {"a lobby position as text", edited(good, "x = 0.5\ny = 120.0", "x = \"mid\"\ny = 120.0"),
         "waiting_lobby.x", 12},
        {"a generator point", good + "\n[[diamond_generators]]\nx = 0.5\ny = \"up\"\nz = 0.5\n",
         "diamond_generators[0].y", 46},
        {"not TOML", "id = \"orvane_b\"\n[[teams\n", "", 2},
        {"an empty id", arena_file("", "nameless"), "id", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingFixture f;
        f.arena("a.toml", "orvane_a");
        f.write(f.arenas() / "b.toml", c.text);
        auto r = f.manager->reload_arenas();
        ASSERT_FALSE(r);
        const std::string m = r.error().message();
        EXPECT_TRUE(holds(m, "Arena file \"") && holds(m, "config/dizeraz/arenas/b.toml\"")) << m;
        if (c.key.empty()) {
            EXPECT_FALSE(holds(m, "key `")) << m;
        } else {
            EXPECT_TRUE(holds(m, "key `" + c.key + "`: ")) << m;
        }
        if (c.line > 0) {
            EXPECT_TRUE(holds(m, "at line " + std::to_string(c.line) + ",")) << m;
        }
        // `a.toml` is well formed and comes first, yet it is not loaded either; this manager had
        // no arenas before, so the list stays empty.
        EXPECT_TRUE(f.ids().empty());
    }
}

TEST(ManagerSettings, ABadSettingsFileIsNamedWithItsLineAndKey) {
    struct Case {
        std::string text;
        std::string key;
        int line;
    };
    // When `play_xp` and `participation_xp` are given with different values, the one written
    // second is named, whichever it is. An entry of `phase_schedule` is named by its field instead
    // of its position: index 1 is `emerald_ii_secs`.
    const Case cases[] = {
        {"# DizEraz\ncountdown_seconds = \"twenty\"\n", "countdown_seconds", 2},
        {"lobby_world = 5\n", "lobby_world", 1},
        {"[rewards]\nwin_coins = -5\n", "rewards.win_coins", 2},
        {"[rewards]\nplay_xp = 40\nparticipation_xp = 30\n", "rewards.participation_xp", 3},
        {"[rewards]\nparticipation_xp = 30\nplay_xp = 40\n", "rewards.play_xp", 3},
        {"phase_schedule = [300, 1.5]\n", "phase_schedule.emerald_ii_secs", 1},
        {"countdown_seconds = \n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LoadingFixture f;
        f.write(f.settings(), c.text);
        auto r = f.manager->load_from_disk();
        ASSERT_FALSE(r);
        const std::string m = r.error().message();
        EXPECT_TRUE(holds(m, "DizEraz settings file \"") &&
                    holds(m, "config/dizeraz/dizeraz.toml\""))
            << m;
        EXPECT_EQ(holds(m, "key `" + c.key + "`: "), !c.key.empty()) << m;
        EXPECT_TRUE(holds(m, "at line " + std::to_string(c.line) + ",")) << m;
    }
}

TEST(ManagerSettings, MessagesFollowTheServerLanguage) {
    LoadingFixture f(types::ServerLanguage::Zh);
    // This single line also lacks the id, but the error is about the wrong type. The sentence
    // around it is Chinese with full-width punctuation, while the parser's part stays English.
    f.write(f.arenas() / "b.toml", "max_players = \"eight\"\n");
    auto r = f.manager->reload_arenas();
    ASSERT_FALSE(r);
    EXPECT_TRUE(holds(r.error().message(), "竞技场文件 \"")) << r.error().message();
    EXPECT_TRUE(
        holds(r.error().message(), "b.toml\"，键 `max_players`：TOML parse error at line 1"))
        << r.error().message();
}

TEST(ManagerReload, PathsThatClimbOutOfTheirFolderAreRefused) {
    const std::string good = arena_file("orvane_b", "Orvane B");
    struct Case {
        const char* name;
        std::string text;
        std::string key;  // empty: taken
    };
    // Holding `..` is not enough to be refused: `maps/../../orvane` goes one down and two up and
    // is refused, `maps/../maps/orvane` ends inside and is taken. A backslash separates folders
    // too; the single-quoted TOML string passes it on without reading it as an escape.
    const std::vector<Case> cases{
        {"world folder above the root", edited(good, "maps/orvane", "../orvane"), "world_dir"},
        {"world folder climbing back out", edited(good, "maps/orvane", "maps/../../orvane"),
         "world_dir"},
        {"backslashes", edited(good, "world_dir = \"maps/orvane\"", "world_dir = '..\\orvane'"),
         "world_dir"},
        {"an id with a step up", edited(good, "id = \"orvane_b\"", "id = \"../orvane_b\""), "id"},
        {"a folder that stays inside", edited(good, "maps/orvane", "maps/../maps/orvane"), ""},
        {"an absolute folder", edited(good, "maps/orvane", "/srv/orvane/maps/orvane"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingFixture f;
        f.write(f.arenas() / "b.toml", c.text);
        auto r = f.manager->reload_arenas();
        if (c.key.empty()) {
            EXPECT_TRUE(r) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r);
        const std::string m = r.error().message();
        EXPECT_TRUE(holds(m, "b.toml\", key `" + c.key + "`: ")) << m;
        EXPECT_TRUE(holds(m, "refused")) << m;
        EXPECT_TRUE(f.ids().empty());
    }
    // Both path settings refuse a relative path that climbs, and the good `a.toml` is then not
    // loaded either. The absolute path is accepted although nothing has been created there.
    for (const char* key : {"stats_file", "arenas_dir"}) {
        SCOPED_TRACE(key);
        LoadingFixture f;
        f.arena("a.toml", "orvane_a");
        f.write(f.settings(), std::string(key) + " = \"../../elsewhere\"\n");
        auto r = f.manager->load_from_disk();
        ASSERT_FALSE(r);
        EXPECT_TRUE(holds(r.error().message(), "dizeraz.toml\", key `" + std::string(key) + "`: "))
            << r.error().message();
        EXPECT_TRUE(f.ids().empty());
        f.write(f.settings(),
                std::string(key) + " = \"" + (f.root / "elsewhere").string() + "\"\n");
        EXPECT_TRUE(f.manager->load_from_disk());
    }
}

TEST(ManagerReload, SettingsThatCannotWorkAreKeptAndWarnedAbout) {
    const std::string good = arena_file("orvane_b", "Orvane B");
    // Cutting before the first team header keeps the settings, lobby and bounds intact and leaves
    // out the teams alone.
    const std::string no_teams = good.substr(0, good.find("[[teams]]"));
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        bool plays;
    };
    // Each text may break one rule alone, since exactly one warning is expected. The second case
    // therefore lowers `min_players` to 1 as well: 2 needed with room for 1 would also break the
    // rule of the first case.
    const std::vector<Case> cases{
        {"more needed than it holds",
         edited(edited(good, "min_players = 2", "min_players = 9"), "max_players = 2",
                "max_players = 8"),
         "min_players", false},
        {"room for one",
         edited(edited(good, "min_players = 2", "min_players = 1"), "max_players = 2",
                "max_players = 1"),
         "max_players", false},
        {"teams of none", edited(good, "team_size = 1", "team_size = 0"), "team_size", true},
        {"no teams", no_teams, "teams", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingFixture f;
        f.arena("a.toml", "orvane_a");
        f.write(f.arenas() / "b.toml", c.text);
        common::log::Capture capture("warn");
        ASSERT_EQ(f.manager->reload_arenas(), std::size_t{2});
        EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_a", "orvane_b"}));
        const auto w = warnings(capture);
        ASSERT_EQ(w.size(), 1U);
        EXPECT_TRUE(w[0].file.ends_with("config/dizeraz/arenas/b.toml")) << w[0].file;
        EXPECT_EQ(w[0].key, c.key);
        // `a.toml` accounts for 1 in each case. A team size of 0 is warned about but still plays,
        // which makes 2.
        EXPECT_EQ(f.manager->playable_arenas(), c.plays ? 2U : 1U);
    }
}

TEST(ManagerReload, ASecondFileOfAnIdIsNamedAndCountedOnce) {
    LoadingFixture f;
    f.arena("a.toml", "orvane_same", "from a");
    f.arena("b.toml", "orvane_same", "from b");
    f.arena("c.toml", "orvane_c");
    common::log::Capture capture("warn");
    // Three files are counted, but the shared id leaves one arena, so the playable count at the
    // end is 2.
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{3});
    EXPECT_EQ(f.display("orvane_same"), "from b");
    const auto w = warnings(capture);
    ASSERT_EQ(w.size(), 1U);
    EXPECT_TRUE(w[0].file.ends_with("config/dizeraz/arenas/b.toml")) << w[0].file;
    EXPECT_EQ(w[0].key, "id");
    // The warning is filed under the later file, the one that wins, and names the overridden file
    // in a field of its own.
    EXPECT_TRUE(capture.records()[0].field("earlier")->ends_with("a.toml"));
    EXPECT_EQ(f.manager->playable_arenas(), 2U);
}

TEST(ManagerSettings, SettingsThatCannotWorkAreKeptAndWarnedAbout) {
    struct Case {
        const char* name;
        std::string settings;  // empty: no file
        bool arena_folder;
        std::string key;
        std::uint64_t countdown;
    };
    // With no settings file the countdown is 20, and the warning about the missing folder still
    // carries the path of `dizeraz.toml`. In the second case the huge countdown is kept as
    // written, and 86400 for `respawn_seconds` brings no warning of its own.
    const Case cases[] = {
        {"a missing arena folder", "", false, "arenas_dir", 20},
        {"a countdown of 10^12 seconds",
         "countdown_seconds = 1000000000000\nrespawn_seconds = 86400\n", true, "countdown_seconds",
         1000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingFixture f;
        if (!c.settings.empty()) f.write(f.settings(), c.settings);
        if (!c.arena_folder) fs::remove_all(f.arenas());
        common::log::Capture capture("warn");
        ASSERT_EQ(f.manager->load_from_disk(), std::size_t{0});
        EXPECT_EQ(f.manager->global_cfg()->countdown_seconds, c.countdown);
        const auto w = warnings(capture);
        ASSERT_EQ(w.size(), 1U);
        EXPECT_TRUE(w[0].file.ends_with("config/dizeraz/dizeraz.toml")) << w[0].file;
        EXPECT_EQ(w[0].key, c.key);
    }
    {
        SCOPED_TRACE("an unknown lobby world, checked once the plug-ins are up");
        LoadingFixture f;
        f.write(f.settings(), "lobby_world = \"orvane_hub\"\n");
        common::log::Capture capture("warn");
        ASSERT_TRUE(f.manager->load_from_disk());
        EXPECT_TRUE(warnings(capture).empty());
        // The load itself gives no warning; the lobby world is looked up on a tick. Two ticks with
        // one warning show that the warning is not repeated on each tick.
        f.manager->tick();
        f.manager->tick();
        const auto w = warnings(capture);
        ASSERT_EQ(w.size(), 1U);
        EXPECT_EQ(w[0].key, "lobby_world");
        EXPECT_EQ(*capture.records()[0].field("world"), "orvane_hub");

        f.server->add_world("orvane_hub");
        // Clearing drops the first warning, so the empty list below speaks for the second load and
        // its tick alone, with the world now on the server.
        capture.clear();
        ASSERT_TRUE(f.manager->load_from_disk());
        f.manager->tick();
        EXPECT_TRUE(warnings(capture).empty());
    }
}

}  // namespace
}  // namespace orvane::dizeraz::test
