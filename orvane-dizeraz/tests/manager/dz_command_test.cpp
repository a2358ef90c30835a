// The "dz" command through the command registry, against a real manager on
// the recording fake server: who may run which word, what reaches the
// manager and what the sender reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arena/driver.hpp"
#include "orvane/dizeraz/commands/dz_command.hpp"
#include "orvane/dizeraz/manager/manager.hpp"
#include "orvane/dizeraz/stats/file_stats_storage.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::dizeraz {
namespace {

namespace fs = std::filesystem;

using plugin::CommandDispatchResult;
using plugin::CommandSender;
using Kind = plugin::CommandDispatchResult::Kind;

// Each test gets its own fake server, stats file, manager and registry. Command lines take the
// whole path through the registry, so aliases, permissions and completion are covered along with
// the command itself. Replies are read back from the fake's records, and effects are checked on
// the manager.
class DzCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        server->set_language(types::ServerLanguage::En);
        // Both worlds must be loaded: players are placed in dz_lobby, and "admin setlobby" refuses
        // a world the server does not have.
        server->add_world("dz_lobby");
        server->add_world("world");
        auto opened =
            stats::FileStatsStorage::open_with_max_entries(dir / "dizeraz_stats.json", 100);
        ASSERT_TRUE(opened);
        store = *opened;
        manager = std::make_shared<DizerazManager>(dizeraz_api::DizerazGlobalConfig{}, store,
                                                   events, server);
        commands->register_command("orvane-dizeraz", std::make_shared<DizerazCommand>(manager));
    }
    // Resets the arenas while the server, event bus and store are still alive; the members are
    // destroyed only after this.
    void TearDown() override { manager->shutdown_reset_all(); }

    CommandDispatchResult run(const CommandSender& sender, std::string_view line) {
        // The fake server fills two of the roles that dispatch asks for, so the command acts on
        // the same object whose records the tests read.
        return commands->dispatch(sender, line, server, permissions, server);
    }
    std::vector<std::string> complete(const CommandSender& sender, std::string_view partial) {
        return commands->tab_complete(sender, partial, server, permissions, server);
    }
    // The console's last line, or "" when it got none since the last clear.
    std::string console_said() {
        // Compares the number of lines with the mark set by run_console. With 5 lines and a mark
        // of 5 nothing new was said and the result is empty; with 6 the new last line is returned.
        const auto lines = server->console_messages();
        return lines.size() > console_seen ? lines.back().to_plain_text() : std::string();
    }
    std::string run_console(std::string_view line) {
        // Marked before the dispatch, so the answer to an earlier command is not mistaken for this
        // one's.
        console_seen = server->console_messages().size();
        const auto r = run(CommandSender::console(), line);
        // A failure carries its text in the dispatch result and not as a console message. The
        // prefix lets a table tell the two apart in one string.
        if (r.kind == Kind::Failed) return "failed: " + r.text;
        return console_said();
    }
    // A two-team solo arena with its world loaded.
    void add_arena(const std::string& id, dizeraz_api::DizerazMode mode = {}) {
        auto config = test::arena_config({TeamColor::Red, TeamColor::Blue}, 1, 2);
        config.id = id;
        config.display_name = "Orvane " + id;
        config.world_name = "dz_" + id;
        config.mode = std::move(mode);
        // The world is added first, so it is there when the arena is registered.
        server->add_world(config.world_name);
        ASSERT_TRUE(manager->register_arena(config));
    }
    // Adds a new player to the fake server on each call, so a test calls it once per name and
    // keeps the sender.
    CommandSender player(const std::string& name) {
        const common::Uuid u = server->add_player(name, "dz_lobby");
        return CommandSender::player(name, u);
    }
    std::string last_line(const CommandSender& who) {
        const auto lines = server->plain_messages(who.uuid);
        return lines.empty() ? std::string() : lines.back();
    }

    std::shared_ptr<testkit::FakeServer> server = std::make_shared<testkit::FakeServer>();
    std::shared_ptr<plugin::EventBus> events = std::make_shared<plugin::EventBus>();
    // Has to stand before `commands`, whose initialiser uses it; members are initialised in the
    // order of their declaration.
    std::shared_ptr<plugin::ServiceRegistry> services = std::make_shared<plugin::ServiceRegistry>();
    std::shared_ptr<plugin::CommandRegistry> commands =
        std::make_shared<plugin::CommandRegistry>(plugin::CommandRegistry::with_services(services));
    std::shared_ptr<plugin::DefaultPermissionManager> permissions =
        std::make_shared<plugin::DefaultPermissionManager>();
    testkit::TempDir dir;
    std::shared_ptr<stats::FileStatsStorage> store;
    // Declared after the store, the folder and the server, so on destruction the manager gives up
    // its references before those members go.
    std::shared_ptr<DizerazManager> manager;
    std::size_t console_seen = 0;
};

// Holds the players' words only: forcestart, forcestop and admin work but are not listed.
constexpr std::string_view help_en =
    "DizEraz commands: /dz join [mode|arena], /dz leave, /dz rejoin, /dz spectate <arena>, /dz "
    "stats, /dz quickbuy, /dz shop, /dz upgrades, /dz shout <msg>, /dz list [page|mode]";

TEST_F(DzCommandTest, ConsoleAnswersEveryWord) {
    struct Case {
        const char* line;
        std::string said;
    };
    // Besides the wording, the table pins some rules: the alias works like the name, case does not
    // matter in JOIN or DISABLE, and an unknown word gets the help. An empty text means that the
    // word was accepted and the console was told nothing.
    const Case cases[] = {
        {"dz", std::string(help_en)},
        {"dz help", std::string(help_en)},
        {"dizeraz foo", std::string(help_en)},
        {"dz JOIN", "Only players can join a DizEraz arena."},
        {"dz leave", "Console cannot leave a DizEraz arena."},
        {"dz rejoin", "Only players can rejoin a DizEraz match."},
        {"dz spectate orvane_ring", "Only players can spectate a DizEraz match."},
        {"dz stats", "No DizEraz stats found for that player."},
        {"dz quickbuy", ""},
        {"dz shop", ""},
        {"dz upgrades", ""},
        {"dz shout hello all", ""},
        {"dz list", "No DizEraz arenas are currently loaded."},
        {"dz forcestart", "failed: Specify an arena ID: /dz forcestart <arena_id>"},
        {"dz forcestop", "failed: Specify an arena ID: /dz forcestop <arena_id>"},
        {"dz admin", "Usage: /dz admin <reload|enable <arena>|disable <arena>|setlobby [world]>"},
        {"dz admin enable", "Usage: /dz admin enable <arena_id>"},
        {"dz admin DISABLE", "Usage: /dz admin disable <arena_id>"},
        {"dz admin setlobby", "DizEraz lobby world set to 'dz_lobby'."},
        {"dz admin setlobby nowhere",
         "World 'nowhere' is not loaded; cannot set as DizEraz lobby!"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_console(c.line), c.said) << c.line;
    // The refused "nowhere" ran last in the table, so this shows that a refusal leaves the lobby
    // as it was.
    EXPECT_EQ(manager->global_cfg()->lobby_world, "dz_lobby");
    EXPECT_EQ(run_console("dz admin setlobby world"), "DizEraz lobby world set to 'world'.");
    EXPECT_EQ(manager->global_cfg()->lobby_world, "world");
}

TEST_F(DzCommandTest, AChineseServerAnswersInChinese) {
    // Changed after SetUp has built and registered the command, so the answers are Chinese only if
    // the language is read when a command runs, not when it is created.
    server->set_language(types::ServerLanguage::Zh);
    const auto description = DizerazCommand(manager).describe();
    EXPECT_EQ(description.name, "dz");
    EXPECT_EQ(description.aliases, std::vector<std::string>{"dizeraz"});
    EXPECT_EQ(description.description, "DizEraz 匹配、战绩、商店、全图喊话与管理指令");
    // The command as a whole asks for no permission. The operator words check their node
    // themselves, which lets players use the rest.
    EXPECT_EQ(description.permission, std::nullopt);
    struct Case {
        const char* line;
        std::string said;
    };
    const Case cases[] = {
        {"dz",
         "DizEraz 指令：/dz join [模式|地图ID], /dz leave, /dz rejoin, /dz spectate <地图ID>, "
         "/dz stats, /dz quickbuy, /dz shop, /dz upgrades, /dz shout <消息>, /dz list "
         "[页码|模式]"},
        {"dz join", "只有玩家才能加入DizEraz 房间。"},
        {"dz stats", "未找到该玩家的DizEraz 战绩数据。"},
        {"dz list", "当前未加载任何DizEraz 地图。"},
        {"dz forcestop", "failed: 请指定地图 ID：/dz forcestop <地图ID>"},
        {"dz admin setlobby", "DizEraz 大厅世界已设置为 'dz_lobby'。"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_console(c.line), c.said) << c.line;
    const auto alpha = player("Alpha");
    run(alpha, "dz admin reload");
    EXPECT_EQ(last_line(alpha), "你没有执行此指令的权限（需要权限：orvane.dizeraz.admin）。");
    run(alpha, "dz shop");
    EXPECT_EQ(last_line(alpha), "请靠近任意道具商人（8 格以内）再使用 /dz shop！");
}

TEST_F(DzCommandTest, AdminWordsNeedTheNodeButPlayerWordsDoNot) {
    add_arena("orvane_ring");
    const auto alpha = player("Alpha");
    const std::string denied =
        "You don't have permission to run this command (requires: orvane.dizeraz.admin).";
    for (const char* line : {"dz forcestart orvane_ring", "dz forcestop orvane_ring",
                             "dz admin reload", "dz admin disable orvane_ring"}) {
        // A denied line still counts as Executed, because the refusal is sent as a message. The
        // kind alone therefore proves nothing; the message and the arena's state below do.
        ASSERT_EQ(run(alpha, line).kind, Kind::Executed) << line;
        EXPECT_EQ(last_line(alpha), denied) << line;
    }
    EXPECT_EQ(manager->get_arena("orvane_ring")->state, dizeraz_api::ArenaState::Waiting);

    // Far from every NPC, and in no arena at all.
    run(alpha, "dz shop");
    EXPECT_EQ(last_line(alpha), "Move within 8 blocks of an Item Shop NPC to use /dz shop!");
    run(alpha, "dz upgrades");
    EXPECT_EQ(last_line(alpha), "Move within 8 blocks of a Team Upgrades NPC to use /dz upgrades!");
    run(alpha, "dz shout");
    EXPECT_EQ(last_line(alpha), "Usage: /dz shout <message>");
    run(alpha, "dz spectate");
    EXPECT_EQ(last_line(alpha), "Usage: /dz spectate <arena_id>");

    permissions->add_op(alpha.uuid);
    // The operator is now past the permission check but in no arena, so there is no arena to fall
    // back on and the id is required.
    EXPECT_EQ(run(alpha, "dz forcestart").text, "Specify an arena ID: /dz forcestart <arena_id>");
    ASSERT_EQ(run(alpha, "dz admin disable orvane_ring").kind, Kind::Executed);
    EXPECT_EQ(last_line(alpha), "Disabled arena 'orvane_ring'.");
    EXPECT_EQ(manager->get_arena("orvane_ring")->state, dizeraz_api::ArenaState::Disabled);
    ASSERT_EQ(run(alpha, "dz admin enable orvane_ring").kind, Kind::Executed);
    EXPECT_EQ(last_line(alpha), "Enabled arena 'orvane_ring'.");
}

TEST_F(DzCommandTest, OperatorsStartStopAndReload) {
    add_arena("orvane_ring");
    const auto alpha = player("Alpha");
    const auto bravo = player("Bravo");
    permissions->add_op(alpha.uuid);
    // With both players in, the arena has one player per team and can be started.
    ASSERT_TRUE(manager->join_arena(alpha.uuid, "orvane_ring"));
    ASSERT_TRUE(manager->join_arena(bravo.uuid, "orvane_ring"));

    // Without an id the operator's own arena is meant.
    ASSERT_EQ(run(alpha, "dz forcestart").kind, Kind::Executed);
    EXPECT_EQ(last_line(alpha), "Force-started arena 'orvane_ring'.");
    EXPECT_EQ(manager->get_arena("orvane_ring")->state, dizeraz_api::ArenaState::Playing);
    EXPECT_EQ(run_console("dz forcestop orvane_ring"),
              "Force-stopped and reset arena 'orvane_ring'.");
    // Checks the arena as well as the reply, since the text alone would not show that the match
    // has ended.
    EXPECT_NE(manager->get_arena("orvane_ring")->state, dizeraz_api::ArenaState::Playing);
    // The id is taken as typed.
    EXPECT_EQ(run(alpha, "dz forcestart ORVANE_RING").kind, Kind::Failed);

    // A reload reads the arena files under the configuration root.
    const auto arenas = dir / "srv/config/dizeraz/arenas";
    fs::create_directories(arenas);
    // The file gives only an id and a world name, so this also shows that an arena file may leave
    // out the other settings.
    testkit::write_file(arenas / "orvane_isle.toml",
                        "id = \"orvane_isle\"\nworld_name = \"dz_orvane_isle\"\n");
    // The root is the folder above "config"; the manager adds the rest of the path. The reload
    // below reports 1, the single file, and does not count orvane_ring, which was registered from
    // code.
    manager->set_config_root(dir / "srv");
    EXPECT_EQ(run_console("dz admin reload"), "Reloaded 1 DizEraz arena configurations.");
    EXPECT_TRUE(manager->get_arena("orvane_isle"));
}

TEST_F(DzCommandTest, JoinPrefersAnArenaIdThenTheModeThenThePrefix) {
    add_arena("solo");  // an arena named like a mode
    add_arena("orvane_duel");
    add_arena("rush_amber", dizeraz_api::DizerazMode::custom("rush"));

    const auto alpha = player("Alpha");
    // Typed in capitals, yet it finds the arena "solo", and the arena wins over the mode of that
    // name. The join word is thus more lenient than forcestart, which takes an id as typed.
    ASSERT_EQ(run(alpha, "dz join SOLO").kind, Kind::Executed);
    EXPECT_EQ(manager->player_arena(alpha.uuid), "solo");
    EXPECT_EQ(
        last_line(alpha),
        "Joined arena " + manager->get_arena("solo")->localized_display_name(true) + " (solo)!");
    ASSERT_EQ(run(alpha, "dz leave").kind, Kind::Executed);
    EXPECT_EQ(last_line(alpha), "Left the arena and returned to the DizEraz Lobby.");
    EXPECT_EQ(manager->player_arena(alpha.uuid), std::nullopt);

    // A custom mode some arena has is matchmaking by mode.
    ASSERT_EQ(run(alpha, "dz join rush").kind, Kind::Executed);
    // "rush" is also a prefix of rush_amber, so the arena alone would not tell which way it was
    // found. The wording does: a prefix match is announced differently, as below.
    EXPECT_EQ(last_line(alpha), "Joined Rush arena (rush_amber)!");
    // He has to be out again, since a player already in an arena is refused a further join.
    run(alpha, "dz leave");

    // A word no arena and no mode knows is an id prefix.
    const auto pre = run(alpha, "dz join orvane");
    ASSERT_EQ(pre.kind, Kind::Executed) << pre.text;
    // orvane_duel is the only one of the three arenas with this prefix, so the match is
    // unambiguous.
    EXPECT_EQ(last_line(alpha), "Matched prefix orvane -> arena (orvane_duel)!");
    EXPECT_EQ(manager->player_arena(alpha.uuid), "orvane_duel");

    // A manager refusal is the command's failure, passed on unchanged.
    const auto r = run(alpha, "dz join orvane_duel");
    EXPECT_EQ(r.kind, Kind::Failed);
    // Requires some text without fixing its wording, which belongs to the manager and not to the
    // command.
    EXPECT_FALSE(r.text.empty());
}

TEST_F(DzCommandTest, ListStatsAndCompletionReadTheManager) {
    for (int i = 1; i <= 13; ++i) add_arena("orvane_" + std::to_string(i));
    const auto alpha = player("Alpha");
    // Clears what was recorded so far, so the line count below covers only the reply to the list
    // command.
    server->clear_records();
    run(alpha, "dz list 2");
    auto lines = server->plain_messages(alpha.uuid);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DizEraz Arenas (13 total, 0 playing) - Page 2/2");
    EXPECT_TRUE(lines[1].starts_with("• orvane_")) << lines[1];
    run(alpha, "dz list doubles");
    EXPECT_EQ(last_line(alpha), "No DizEraz arenas match that filter.");

    // Online players by their record, others by the stored name.
    auto record = dizeraz_api::DizerazPlayerStats::make(common::Uuid::from_u64s(7, 7), "Bravo");
    record.wins = 3;
    record.final_kills = 5;
    ASSERT_TRUE(store->save_stats(record));
    run(alpha, "dz stats bravo");
    // Five final kills without a recorded final death show as a ratio of 5.00, so a zero divisor
    // does not reach the text.
    EXPECT_TRUE(
        last_line(alpha).ends_with("] Bravo | Wins: 3 | Kills: 0 | Final Kills: 5 | Beds: 0 "
                                   "| FKDR: 5.00 | Coins: 0"))
        << last_line(alpha);
    run(alpha, "dz stats Alpha");
    // Alpha is online but has nothing saved and gets a line of zeros. A name that is neither
    // online nor stored gets the refusal checked next.
    EXPECT_TRUE(last_line(alpha).find("] Alpha | Wins: 0 |") != std::string::npos)
        << last_line(alpha);
    run(alpha, "dz stats Nobody");
    EXPECT_EQ(last_line(alpha), "No DizEraz stats found for that player.");

    EXPECT_EQ(complete(alpha, "dz sp"), std::vector<std::string>{"spectate"});
    const auto ids = complete(alpha, "dz spectate orvane_1");
    // Completion goes by prefix: of the 13 ids, orvane_1 itself and 10 to 13 match, while orvane_2
    // to orvane_9 do not.
    EXPECT_EQ(ids, (std::vector<std::string>{"orvane_1", "orvane_10", "orvane_11", "orvane_12",
                                             "orvane_13"}));
    EXPECT_EQ(complete(alpha, "dz admin enable or"), std::vector<std::string>{"enable"});
}

}  // namespace
}  // namespace orvane::dizeraz
