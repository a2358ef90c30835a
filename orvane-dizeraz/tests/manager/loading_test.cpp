// The global settings file, the arena files and arena registration: a reload
// that fails on any file leaves every arena as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "manager/fixture.hpp"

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

struct LoadingFixture : ManagerFixture {
    LoadingFixture() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("orvane-dz-manager-" + std::to_string(rd()));
        fs::create_directories(arenas());
        manager->set_config_root(root);
    }
    ~LoadingFixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    LoadingFixture(const LoadingFixture&) = delete;
    LoadingFixture& operator=(const LoadingFixture&) = delete;

    fs::path arenas() const { return root / "config/dizeraz/arenas"; }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void arena(const std::string& file, const std::string& id, const std::string& display = {}) {
        write(arenas() / file, arena_file(id, display.empty() ? id : display));
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& s : manager->arenas()) out.push_back(s.id);
        return out;
    }
    std::string display(const std::string& id) { return manager->get_arena(id)->display_name; }

    fs::path root;
};

TEST(ManagerReload, FilesInNameOrderAndTheLaterOfOneIdWins) {
    LoadingFixture f;
    f.arena("b.toml", "orvane_same", "from b");
    f.arena("a.toml", "orvane_same", "from a");
    f.arena("c.toml", "orvane_c");
    f.arena("ignored.TOML", "orvane_upper");
    f.write(f.arenas() / "notes.txt", "not an arena");
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{3});
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_c", "orvane_same"}));
    EXPECT_EQ(f.display("orvane_same"), "from b");
}

TEST(ManagerReload, AnyBadFileLeavesEveryArenaAsItWas) {
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        std::string error_part;
    };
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
    ASSERT_TRUE(f.manager->register_arena(ManagerFixture::config("orvane_api")));
    const Uuid steve = f.fill("orvane_b", 1)[0];

    fs::remove(f.arenas() / "b.toml");
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{1});
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_a", "orvane_api"}));
    EXPECT_EQ(f.manager->player_arena(steve), std::nullopt);
    EXPECT_EQ(f.server->get_player(steve)->world, "dz_lobby");

    fs::remove_all(f.arenas());
    EXPECT_EQ(f.manager->reload_arenas(), std::size_t{0});
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_api"}));
}

TEST(ManagerRegister, IdsOffsetsAndReplacement) {
    ManagerFixture f;
    EXPECT_EQ(f.error_of(f.manager->register_arena(ManagerFixture::config(" "))),
              "Arena ID must not be empty.");
    ASSERT_TRUE(f.manager->register_arena(ManagerFixture::config(" orvane_blank ")));
    EXPECT_TRUE(f.manager->get_arena(" orvane_blank ").has_value());
    EXPECT_FALSE(f.manager->get_arena("orvane_blank").has_value());

    f.add_arena("orvane_a", 2, 4);
    EXPECT_EQ(f.manager->get_arena_arc("orvane_a")->lock()->second_tick_offset, 1U);
    const auto players = f.fill("orvane_a", 2);
    ASSERT_TRUE(f.manager->force_start("orvane_a"));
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
    fs::remove(f.arenas() / "a.toml");
    EXPECT_FALSE(f.manager->load_from_disk());
    EXPECT_EQ(f.manager->global_cfg()->lobby_world, "orvane_hub");
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"orvane_a"}));

    const auto held = f.manager->global_cfg();
    f.manager->set_lobby_world("orvane_spawn");
    EXPECT_EQ(held->lobby_world, "orvane_hub");
    EXPECT_EQ(f.manager->global_cfg()->lobby_world, "orvane_spawn");
}

}  // namespace
}  // namespace orvane::dizeraz::test
