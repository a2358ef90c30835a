// The lobby's commands, the sidebar and statistics, the menu refresh and the
// plug-in's enable and disable.
#include <fstream>
#include <sstream>

#include "fixture.hpp"
#include "orvane/common/log.hpp"
#include "orvane/lobby/commands.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

using namespace lobby_test;
using namespace orvane::lobby;
namespace fs = std::filesystem;
using Kind = plugin::CommandDispatchResult::Kind;

// Drives the lobby plug-in through its commands and runtime methods on a test server, then checks
// replies, counts of server calls, saved files and the plug-in's own maps. A test enables the
// plug-in with the fixture's settings or, through enable_from, with a file in a temporary folder.
// Commands go through run for a player and run_console for the console. Many checks read the
// latest message or a running call count, so the order of steps within a test matters.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Adds operators, a start from a given file and a temporary folder to the shared fixture.
class LobbyCommands : public LobbyFixture {
protected:
    // The default place is in the lobby at y 65, above the height limit of 40 that setlobby
    // checks. Tests pass other places or worlds to reach the refusals.
    Uuid op(std::string name, Location at = {0.5, 65, 0.5, 180.0F, 0.0F, true},
            std::string world = "dz_lobby") {
        const Uuid p = server->add_player(std::move(name), std::move(world), at);
        permissions->add_op(p);
        return p;
    }
    // ASSERT_TRUE leaves only this helper, not the calling test, so a failed start is reported and
    // the test's later lines still run.
    void enable_from(const fs::path& path) {
        plugin = LobbyPlugin::with_config_path(path);
        ASSERT_TRUE(plugin->on_enable(ctx));
    }
    testkit::TempDir dir;
};

TEST_F(LobbyCommands, LobbyAndHubBringPlayersBackAndRefuseTheConsole) {
    enable();
    server->add_world("arena_1");
    const Uuid p = server->add_player("Ada", "arena_1", {9, 70, 9});
    EXPECT_EQ(run(p, "hub").kind, Kind::Executed);
    EXPECT_EQ(server->player_world(p), "dz_lobby");
    EXPECT_EQ(said(p).back(), "Teleported to the DizEraz Lobby!");
    // The player is already in the lobby world here, yet the command does its full work again: two
    // commands give two game mode calls.
    EXPECT_EQ(run(p, "l").kind, Kind::Executed);
    EXPECT_EQ(server->call_count("set_gamemode"), 2U);
    EXPECT_EQ(run_console("lobby").kind, Kind::Executed);
    ASSERT_FALSE(server->console_messages().empty());
    EXPECT_EQ(server->console_messages().back().to_plain_text(),
              "Only players can use the lobby command.");
}

// The context is filled by hand with a sender and a server but no services. Both commands must
// then do their own work without looking up DizEraz.
TEST_F(LobbyCommands, AContextWithoutServicesStillWorks) {
    enable();
    server->add_world("arena_1");
    const Uuid p = server->add_player("Ada", "arena_1", {9, 70, 9});
    plugin::CommandContext c;
    c.sender = plugin::CommandSender::player("Ada", p);
    c.server = server;
    LobbyCommand lobby(plugin->runtime());
    EXPECT_TRUE(lobby.execute(c));
    EXPECT_EQ(server->player_world(p), "dz_lobby");
    permissions->add_op(p);
    c.args = {"reload"};
    NpcCommand npc(plugin->runtime());
    EXPECT_TRUE(npc.execute(c));
    EXPECT_EQ(said(p).back(), "Reloaded lobby config and respawned 7 NPCs.");
}

TEST_F(LobbyCommands, LobbyLeavesTheArenaFirst) {
    publish_dizeraz();
    enable();
    const Uuid p = server->add_player("Ada", "dz_lobby", {9, 70, 9});
    // The player stands in the lobby world but is registered in an arena, so leaving must depend
    // on what the service says, not on the world.
    dizeraz->put_player(p, "solo_1");
    EXPECT_EQ(run(p, "lobby").kind, Kind::Executed);
    EXPECT_EQ(dizeraz->left, std::vector<Uuid>{p});
    // The height drops from 70 to 65, which shows that the teleport still follows the leaving.
    EXPECT_EQ(server->get_player(p)->location.y, 65.0);
}

TEST_F(LobbyCommands, NpcListTeleportAndCompletion) {
    enable();
    const Uuid a = op("Admin", {0, 65, 0});
    const Uuid pleb = server->add_player("Pleb", "dz_lobby");
    EXPECT_EQ(run(pleb, "npc list").kind, Kind::NoPermission);
    // Subcommands and NPC ids are matched without regard to case: LIST works here and DZ_RUSH
    // below. An unknown word is echoed in lower case, so Frob comes back as frob.
    EXPECT_EQ(run(a, "npc LIST").kind, Kind::Executed);
    const std::string list = said(a).back();
    EXPECT_EQ(list.substr(0, list.find('\n')), "Lobby NPCs (7):");
    EXPECT_NE(list.find("- dz_rush (eid="), std::string::npos);
    EXPECT_NE(list.find("action=join_rush, pos=0.5,65.0,-5.5)"), std::string::npos) << list;
    EXPECT_EQ(run(a, "npc tp DZ_RUSH").kind, Kind::Executed);
    EXPECT_EQ(said(a).back(), "Teleported to NPC 'dz_rush'.");
    EXPECT_EQ(server->get_player(a)->location.z, -5.5);
    run(a, "npc tp nobody");
    EXPECT_EQ(said(a).back(), "NPC 'nobody' not found.");
    run(a, "npc Frob");
    EXPECT_EQ(said(a).back(), "Unknown subcommand 'frob'. Usage: /npc <list|reload|tp <id>>");
    // The missing id is noticed before the sender is checked: the console gets the usage text
    // here, and the players-only answer once an id is given.
    run_console("npc tp");
    EXPECT_EQ(server->console_messages().back().to_plain_text(), "Usage: /npc tp <id>");
    run_console("npc tp dz_rush");
    EXPECT_EQ(server->console_messages().back().to_plain_text(),
              "Only players can teleport to lobby NPCs.");
    NpcCommand npc(plugin->runtime());
    plugin::CommandContext c;
    c.args = {"r"};
    EXPECT_EQ(npc.tab_complete(c), std::vector<std::string>{"reload"});
    // Completion accepts the subcommand in capitals and filters ids by prefix. The expected order
    // has dz_shop last, so the ids are not sorted by name.
    c.args = {"TP", "dz_s"};
    EXPECT_EQ(npc.tab_complete(c), (std::vector<std::string>{"dz_solo", "dz_stats", "dz_shop"}));
}

// Goes through three states of one file: no NPCs, one NPC, and text that cannot be parsed. The
// last must leave the running set as it was.
TEST_F(LobbyCommands, ReloadPicksUpTheFileAndKeepsTheSetOnAnError) {
    const fs::path path = dir / "lobby.toml";
    {
        std::ofstream out(path);
        // An explicit empty list means no NPCs at all, not the default set of seven.
        out << "world_name = \"dz_lobby\"\nworld_dir = \"\"\nnpcs = []\n";
    }
    enable_from(path);
    const Uuid a = op("Admin");
    EXPECT_TRUE(plugin->runtime()->active_npcs().empty());
    {
        std::ofstream out(path);
        out << "world_dir = \"\"\n[[npcs]]\nid = \"dz_new\"\nname = \"New\"\nx = 1\ny = 65\nz = "
               "1\n";
    }
    EXPECT_EQ(run(a, "npc reload").kind, Kind::Executed);
    EXPECT_EQ(said(a).back(), "Reloaded lobby config and respawned 1 NPCs.");
    ASSERT_EQ(plugin->runtime()->active_npcs().size(), 1U);
    const EntityId kept = plugin->runtime()->active_npcs()[0].entity_id;
    {
        std::ofstream out(path, std::ios::app);
        // Appending keeps the valid part in place, so the test also shows that a file with one bad
        // line is not applied in part.
        out << "this is = not toml =\n";
    }
    const auto broken = run(a, "npc reload");
    EXPECT_EQ(broken.kind, Kind::Failed);
    EXPECT_NE(broken.text.find("line"), std::string::npos) << broken.text;
    ASSERT_EQ(plugin->runtime()->active_npcs().size(), 1U);
    // The same entity id proves that the NPC was never removed and spawned again.
    EXPECT_EQ(plugin->runtime()->active_npcs()[0].entity_id, kept);
}

// A relative world_dir that climbs out with two dots causes one warning and no load, while
// enabling and reloading still succeed. The cases cover dots after a normal folder, dots at the
// start, and a backslash as separator.
TEST_F(LobbyCommands, AWorldFolderAboveTheServerFolderIsNeverLoaded) {
    const fs::path path = dir / "lobby.toml";
    auto lobby_file = [&](std::string_view world, std::string_view world_dir) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the plug-in reads it. The single quotes make world_dir a TOML literal string, in which a
        // backslash stays a plain character.
        std::ofstream(path) << "world_name = \"" << world << "\"\nworld_dir = '" << world_dir
                            << "'\nnpcs = []\n";
    };
    // Counts over the whole call record, so the 1 at the end of the test also says that none of
    // the earlier steps loaded a world.
    auto loads = [&] {
        std::size_t n = 0;
        for (const auto& c : server->calls())
            if (c.op == "load_world_readonly") ++n;
        return n;
    };
    lobby_file("orvane_hub", "maps/../../orvane_hub");
    {
        orvane::common::log::Capture capture("warn");
        enable_from(path);
        EXPECT_EQ(loads(), 0U);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1U);
        // The warning must name the setting, the refused value and the file, so that an operator
        // can find the entry.
        EXPECT_NE(lines[0].find("`world_dir` 'maps/../../orvane_hub' in \"" + path.string() + "\""),
                  std::string::npos)
            << lines[0];
    }
    // The reload loads a world it does not know yet.
    const Uuid a = op("Admin");
    for (const auto& [world, refused] : {std::pair{"orvane_hub_b", "../orvane_hub"},
                                         std::pair{"orvane_hub_c", "..\\orvane_hub"}}) {
        lobby_file(world, refused);
        orvane::common::log::Capture capture("warn");
        EXPECT_EQ(run(a, "npc reload").kind, Kind::Executed) << refused;
        EXPECT_EQ(loads(), 0U) << refused;
        ASSERT_EQ(capture.lines().size(), 1U) << refused;
        EXPECT_NE(capture.lines()[0].find("`world_dir`"), std::string::npos);
    }
    // A folder written absolute is the operator's choice.
    lobby_file("orvane_hub_d", (dir / "orvane_hub").string());
    EXPECT_EQ(run(a, "npc reload").kind, Kind::Executed);
    EXPECT_EQ(loads(), 1U);
}

// First the refusals, which must write nothing, then a move within the lobby world, then a move to
// another world. Each step builds on the file and the runtime state left by the one before.
TEST_F(LobbyCommands, SetLobbySavesThePositionAndRefusesBadPlaces) {
    const fs::path path = dir / "config" / "lobby.toml";
    enable_from(path);  // no file yet: the English defaults
    server->add_world("arena_1");
    publish_dizeraz();
    dizeraz->set_state("solo_1", dizeraz_api::ArenaState::Waiting);
    // Ties the world to an arena in the service, which is what makes setlobby refuse it.
    dizeraz->worlds["solo_1"] = "arena_1";
    const Uuid in_arena = op("Arena", {0, 70, 0}, "arena_1");
    run(in_arena, "setlobby");
    EXPECT_EQ(said(in_arena).back(),
              "Cannot set DizEraz arena world 'arena_1' as the lobby spawn!");
    // Half a block under the limit of 40.0 is refused; the later call at exactly 40.0 is accepted,
    // so the limit itself is allowed.
    const Uuid low = op("Low", {0, 39.5, 0});
    run(low, "setlobby");
    EXPECT_EQ(said(low).back(),
              "Current Y=39.5 is below lobby void rescue threshold void_y=40.0; cannot set lobby "
              "spawn!");
    // Neither refusal may create the file.
    EXPECT_FALSE(fs::exists(path));
    run_console("setlobby");
    EXPECT_EQ(server->console_messages().back().to_plain_text(),
              "Only players can execute /setlobby.");

    const Uuid a = op("Admin", {3.25, 40.0, -7.5, 90.0F, 10.0F, true});
    const auto ids_before = plugin->runtime()->active_npcs();
    run(a, "setlobby");
    EXPECT_EQ(said(a).back(), "Updated lobby spawn in world 'dz_lobby' to (3.25, 40.00, -7.50).");
    auto saved = LobbyConfig::load_or_default(path);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(saved->spawn, (LobbySpawnConfig{3.25, 40.0, -7.5, 90.0F, 10.0F}));
    // The saved file and the running configuration must agree in full, not only in the spawn.
    EXPECT_EQ(*saved, plugin->runtime()->config.copy());
    // Within the same world the NPCs stay, which the unchanged entity id shows.
    EXPECT_EQ(plugin->runtime()->active_npcs()[0].entity_id, ids_before[0].entity_id);

    // Another world: world_dir cleared, NPCs respawned there.
    server->add_world("hub2");
    const Uuid b = op("Mover", {1, 80, 1}, "hub2");
    run(b, "setlobby");
    const auto lines = said(b);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2],
              "Updated lobby spawn in world 'hub2' to (1.00, 80.00, 1.00).");
    // The 47 characters end at the first letter of the new world's name, so the rest of the
    // wording is left open.
    EXPECT_EQ(lines.back().substr(0, 47), "Note: lobby world changed from 'dz_lobby' to 'h");
    EXPECT_EQ(LobbyConfig::load_or_default(path)->world_dir, "");
    EXPECT_EQ(server->spawned_npcs.back().world, "hub2");
}

// A file that cannot be parsed must not be overwritten with the running settings, since that would
// destroy what the operator wrote. A successful reload makes saving possible again.
TEST_F(LobbyCommands, SetLobbyLeavesABrokenFileByteForByteUntilAReload) {
    const fs::path path = dir / "lobby.toml";
    const std::string broken = "world_name = [broken\n";
    {
        std::ofstream out(path, std::ios::binary);
        out << broken;
    }
    enable_from(path);
    const Uuid a = op("Admin");
    run(a, "setlobby");
    EXPECT_EQ(read_file(path), broken);
    // The reply has to name the file, so the operator knows which one to mend.
    EXPECT_NE(said(a).back().find(path.string()), std::string::npos) << said(a).back();
    {
        std::ofstream out(path, std::ios::binary);
        out << "npcs = []\n";
    }
    EXPECT_EQ(run(a, "npc reload").kind, Kind::Executed);
    run(a, "setlobby");
    EXPECT_NE(read_file(path), "npcs = []\n");
    // The file was rewritten, but the empty NPC list is still empty: saving the spawn does not
    // bring the default NPCs back.
    EXPECT_TRUE(LobbyConfig::load_or_default(path)->npcs.empty());
}

// Follows one sidebar through three cases: sent on joining, left alone while nothing changes, and
// sent again after one value changes.
TEST_F(LobbyCommands, SidebarIsSentOnlyWhenItChanges) {
    publish_dizeraz();
    dizeraz->stats = dizeraz_api::DizerazPlayerStats::make(Uuid::from_u64s(1, 1), "Ada");
    dizeraz->stats->wins = 7;
    LobbyRuntime& rt = enable();
    const Uuid p = join("Ada");
    const std::size_t sent = server->call_count("set_sidebar_scoreboard");
    EXPECT_EQ(sent, 1U);
    const auto& lines = server->sidebars[p].second;
    // The checks below use fixed positions, so a line added to or removed from build_sidebar_lines
    // shifts them.
    ASSERT_EQ(lines.size(), 13U);
    EXPECT_EQ(lines[5], "Wins: §a7");
    EXPECT_EQ(lines[10], "Online: §a1 §7(Playing: §e0§7)");
    EXPECT_EQ(lines[11], "§eplay.orvane.net");
    rt.refresh_all_scoreboards(*server, *services);
    EXPECT_EQ(server->call_count("set_sidebar_scoreboard"), sent);
    // Changes a single number in a single line, which is enough to make the cached copy differ.
    dizeraz->playing = 4;
    rt.refresh_all_scoreboards(*server, *services);
    EXPECT_EQ(server->call_count("set_sidebar_scoreboard"), sent + 1);
    EXPECT_EQ(sidebar_title("§e§lDizEraz 大厅", true), "§e§lDIZERAZ LOBBY");
    // One extra character makes the title a configured one, so it is kept even in English.
    EXPECT_EQ(sidebar_title("§e§lDizEraz 大厅!", true), "§e§lDizEraz 大厅!");
    EXPECT_EQ(sidebar_title("§e§lDizEraz 大厅", false), "§e§lDizEraz 大厅");
}

TEST_F(LobbyCommands, StatsAndLeaderboardMessages) {
    LobbyRuntime& rt = enable();
    const Uuid p = server->add_player("Ada", "dz_lobby");
    rt.send_stats_and_leaderboard(*server, *services, p);
    EXPECT_EQ(said(p), std::vector<std::string>{"DizEraz stats service is currently unavailable."});
    publish_dizeraz();
    auto s = dizeraz_api::DizerazPlayerStats::make(p, "Ada");
    // Losses are left unset, so the ratio uses a divisor of 1 and gives 7.00. With 3 final kills
    // and 2 final deaths the other ratio is 1.50.
    s.wins = 7;
    s.final_kills = 3;
    s.final_deaths = 2;
    dizeraz->stats = s;
    rt.send_stats_and_leaderboard(*server, *services, p);
    auto msgs = said(p);
    // The count includes the refusal from the first call, followed by the statistics and the
    // leaderboard of the second.
    ASSERT_EQ(msgs.size(), 3U);
    EXPECT_NE(msgs[1].find("WLR: 7.00"), std::string::npos) << msgs[1];
    EXPECT_NE(msgs[1].find("FKDR: 1.50"), std::string::npos);
    EXPECT_EQ(msgs[2], "=== Top 5 Wins Leaderboard ===\nNo leaderboard records yet.");
    // The arguments are position, name, value and level: the first row reads #1, level 3, Ada, 7
    // wins.
    dizeraz->board = {board_row(1, "Ada", 7, 3), board_row(2, "Bo", 2, 1)};
    rt.send_stats_and_leaderboard(*server, *services, p);
    EXPECT_EQ(said(p).back(),
              "=== Top 5 Wins Leaderboard ===\n#1 [3★] Ada - 7 Wins\n#2 [1★] Bo - 2 Wins");
}

TEST_F(LobbyCommands, OpenMenusRefreshOnlyOnChangedCounts) {
    publish_dizeraz();
    LobbyRuntime& rt = enable();
    const Uuid p = join("Ada");
    const Uuid q = join("Bo");
    rt.open_game_selector_with_services(*server, *services, p);
    rt.open_game_selector_with_services(*server, *services, q);
    const auto menu = server->open_window(p);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->rows, 3);
    ASSERT_TRUE(menu->slots[10]);
    EXPECT_EQ(menu->slots[10]->lore()[1], "§7Currently Playing: §a0");
    // Resets the call record, so the update counts below start from 0 while both menus stay open.
    server->clear_records();
    rt.refresh_open_selectors(*server, *services);
    // The counts equal those stored on opening, so neither menu is touched.
    EXPECT_EQ(server->call_count("update_chest_gui"), 0U);
    dizeraz->mode_counts["Solo"] = 2;
    server->add_world("arena_1");
    // One refresh now meets both cases: a changed count for the player who stayed and a player who
    // is in another world. Only the first leads to an update.
    server->move_player(q, {}, "arena_1");
    rt.refresh_open_selectors(*server, *services);
    EXPECT_EQ(server->call_count("update_chest_gui"), 1U);
    EXPECT_EQ(server->open_window(p)->slots[10]->lore()[1], "§7Currently Playing: §a2");
    EXPECT_FALSE(server->open_window(q));  // left the lobby: closed
    EXPECT_EQ(rt.open_selectors.copy(), std::unordered_set<Uuid>{p});
    rt.refresh_open_selectors(*server, *services);
    // The new counts were stored with the update, so repeating the refresh sends nothing more.
    EXPECT_EQ(server->call_count("update_chest_gui"), 1U);
}

// Fills the menu, sidebar and visibility state with three players, then checks that disabling
// undoes the effects on the server and leaves no entries behind.
TEST_F(LobbyCommands, DisablingClosesMenusShowsEveryoneAndEmptiesEveryMap) {
    LobbyRuntime& rt = enable();
    const Uuid a = join("Ada");
    const Uuid b = join("Bo");
    const Uuid c = join("Cy");
    rt.open_game_selector(*server, a);
    rt.open_game_selector(*server, b);
    (void)rt.try_toggle_visibility(*server, c);
    // Drops the hide records made by joining and toggling, so the single one found later comes
    // from disabling.
    server->hides.clear();
    ASSERT_TRUE(plugin->on_disable(ctx));
    EXPECT_FALSE(server->open_window(a));
    EXPECT_FALSE(server->open_window(b));
    ASSERT_EQ(server->hides.size(), 1U);
    EXPECT_EQ(server->hides[0].viewer, c);
    EXPECT_FALSE(server->hides[0].hidden);
    // The one hider gets both other players shown again in a single batch.
    EXPECT_EQ(server->hides[0].targets.size(), 2U);
    EXPECT_TRUE(rt.open_selectors.copy().empty());
    EXPECT_EQ(rt.selector_counts.size(), 0U);
    EXPECT_EQ(rt.sidebar_cache.size(), 0U);
    EXPECT_TRUE(rt.players_hiding_others.copy().empty());
    EXPECT_TRUE(rt.visibility_cooldowns.copy().empty());
    EXPECT_TRUE(rt.active_npcs().empty());
    EXPECT_EQ(server->entity_count(), 0U);
}

}  // namespace
