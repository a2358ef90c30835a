// The kill-title plug-in against the recording fake server and a stub DizEraz.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "orvane/dizeraz_api/events.hpp"
#include "orvane/killtitle/plugin.hpp"
#include "orvane/killtitle/teams.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/plugin_host.hpp"
#include "orvane/testkit/stub_dizeraz.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::killtitle;
using common::Uuid;

// Records who was shown which team.
class TeamServer : public testkit::FakeServer {
public:
    // One recorded call. add is false for a removal, whose prefix stays empty.
    struct TeamCall {
        bool add;
        Uuid viewer;
        std::string team, member, prefix;
    };
    void set_tablist_team(const Uuid& viewer, std::string_view team, std::string_view member,
                          std::string_view prefix, std::string_view, std::uint8_t) override {
        std::lock_guard lock(team_mutex);
        team_calls.push_back(
            {true, viewer, std::string(team), std::string(member), std::string(prefix)});
    }
    void remove_tablist_team_entry(const Uuid& viewer, std::string_view team,
                                   std::string_view member) override {
        std::lock_guard lock(team_mutex);
        team_calls.push_back({false, viewer, std::string(team), std::string(member), {}});
    }
    // Hands over the calls and empties the record, so a test can discard the traffic of its set-up
    // and look only at what follows.
    std::vector<TeamCall> take_team_calls() {
        std::lock_guard lock(team_mutex);
        return std::exchange(team_calls, {});
    }
    std::mutex team_mutex;
    std::vector<TeamCall> team_calls;
};

// Read in binary so that line ends are compared byte for byte. A file that cannot be opened gives
// an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the old content. The folder must already exist, so tests create it first.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class KillTitleTest : public ::testing::Test, protected testkit::PluginHost<TeamServer> {
protected:
    void SetUp() override {
        // The expected texts in these tests are the English ones, such as [Recruit].
        server->set_language(types::ServerLanguage::En);
        context("orvane-killtitle");
    }
    // The framework drops a plug-in's tasks when it is disabled; so does the test.
    void TearDown() override { scheduler->clear(); }
    // Tests that call enable() alone run without the DizEraz service, which covers the case where
    // no match can be found.
    void enable_with_dizeraz() {
        services->insert<std::shared_ptr<dizeraz_api::DizerazApi>>(std::nullopt, dizeraz);
        enable();
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void enable() { ASSERT_TRUE(plugin->on_enable(ctx)); }
    // now carries on across calls, so the scheduler sees ticks 1, 2, 3 and so on without repeats.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) scheduler->tick(++now, *server);
    }
    // The player is on the server before the event fires, because the sync passes ask the server
    // for a snapshot and skip a player who has none.
    Uuid join(const std::string& name, const std::string& world = "world") {
        const Uuid id = server->add_player(name, world);
        plugin::PlayerJoinEvent e{name, std::nullopt, id};
        events->fire(e);
        return id;
    }
    // The killer's name is a fixed placeholder. The rank-up test expects the real name in the
    // broadcast, so it shows that this field is not what gets announced.
    void kill(const Uuid& killer, const Uuid& victim) {
        dizeraz_api::DizerazPlayerKillEvent e;
        e.killer = killer;
        e.killer_name = "Killer";
        e.victim = victim;
        events->fire(e);
    }

    // Members are built in this order and destroyed in reverse: file needs dir, plugin needs file,
    // and the folder goes last.
    testkit::TempDir dir;
    fs::path file = dir / "data" / "kill_titles.json";
    std::shared_ptr<testkit::StubDizeraz> dizeraz = std::make_shared<testkit::StubDizeraz>();
    std::unique_ptr<KillTitlePlugin> plugin = KillTitlePlugin::with_data_path(file);
    std::uint64_t now = 0;
};

TEST(KillFile, ReaderAcceptsOnlyUuidNamesAndCounts) {
    const std::string a = "0a0b0c0d-0000-4000-8000-000000000001";
    struct Case {
        std::string text;
        bool ok;
        std::size_t members;
    };
    // Two of the accepted cases spell one UUID in two ways, with and without hyphens or in braces
    // and as a URN, so two keys fold into one member. The count 18446744073709551616 is two to the
    // power of 64, one more than 64 unsigned bits can hold.
    const std::vector<Case> cases = {
        {"{}", true, 0},
        {"{\"" + a + "\": 5}", true, 1},
        {"{\"0A0B0C0D000040008000000000000001\": 5, \"" + a + "\": 7}", true, 1},
        {"{\"{" + a + "}\": 1, \"urn:uuid:" + a + "\": 2}", true, 1},
        {"{\"" + a + "\": -1}", false, 0},
        {"{\"" + a + "\": 1.5}", false, 0},
        {"{\"" + a + "\": 18446744073709551616}", false, 0},
        {"{\"" + a + "\": \"5\"}", false, 0},
        {"{\"Orvane\": 5}", false, 0},
        {"[]", false, 0},
        {"", false, 0},
        {"{\"" + a + "\": 5} x", false, 0},
        {"{\"" + a + "\": 5", false, 0},
        {"\xff{}", false, 0},
    };
    for (const Case& c : cases) {
        auto parsed = parse_kill_file(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->size(), c.members) << c.text;
        }
    }
    // With a repeated key the later count wins, so 7 replaces 5.
    auto last = parse_kill_file("{\"" + a + "\": 5, \"" + a + "\": 7}");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->front().second, 7u);
    // The start of the message tells which step refused the text: the encoding check or the JSON
    // parser.
    EXPECT_TRUE(parse_kill_file("\xff").error().starts_with("无效 UTF-8 编码: "));
    EXPECT_TRUE(parse_kill_file("[").error().starts_with("JSON 解析失败: "));
}

TEST(KillFile, WriterSortsAndDropsZeroes) {
    const Uuid b = *Uuid::parse("00000000-0000-4000-8000-00000000000b");
    const Uuid a = *Uuid::parse("00000000-0000-4000-8000-00000000000a");
    EXPECT_EQ(format_kill_file({}), "{}");
    // The player with a count of zero is left out altogether.
    EXPECT_EQ(format_kill_file({{b, 3}, {a, 0}}),
              "{\n  \"00000000-0000-4000-8000-00000000000b\": 3\n}");
    // The input has b first and the output a first, so the order comes from the writer and not
    // from the caller.
    EXPECT_EQ(format_kill_file({{b, 3}, {a, 9}}),
              "{\n  \"00000000-0000-4000-8000-00000000000a\": 9,\n"
              "  \"00000000-0000-4000-8000-00000000000b\": 3\n}");
}

TEST(KillStore, PruningKeepsOnlineAndHighCounts) {
    testkit::TempDir dir;
    auto state = KillTitleState::with_max_persisted_entries(dir / "k.json", 100);
    std::string text = "{";
    for (int i = 0; i < 101; ++i) {
        // Player i gets i + 1 kills, so the counts run from 1 to 101, one entry over the limit of
        // 100. The zero-padded decimal digits are also valid hexadecimal ones.
        text += fmt::format("{}\"00000000-0000-4000-8000-{:012}\": {}", i ? "," : "", i, i + 1);
    }
    text += "}";
    write_file(dir / "k.json", text);
    const Uuid lowest = *Uuid::parse("00000000-0000-4000-8000-000000000000");
    // Has to come before the load, which prunes and looks here to see who is online.
    state->cached_kills.insert(lowest, 1);  // online: kept although fewest kills
    state->load_from_disk();
    EXPECT_EQ(state->persisted_size(), 95u);  // 100 - 5 = 95, one pass removes 6
    EXPECT_TRUE(state->persisted_entry(lowest));
    // The online player has the fewest kills but is spared, so the cut starts with the next
    // lowest, who has 2.
    EXPECT_FALSE(state->persisted_entry(*Uuid::parse("00000000-0000-4000-8000-000000000001")));
    // Pruning makes the memory differ from the file, so a save is due.
    EXPECT_TRUE(state->is_dirty());
}

TEST_F(KillTitleTest, CorruptFileMovesAsideAndUnreadableFileIsNeverWritten) {
    fs::create_directories(file.parent_path());
    write_file(file, "{\"truncated\": ");
    enable();
    // Enabling has moved the broken file away under a new name, which the loop below looks for.
    EXPECT_FALSE(fs::exists(file));
    bool backup = false;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        backup =
            backup || entry.path().filename().string().starts_with("kill_titles.json.corrupt.");
    EXPECT_TRUE(backup);
    ASSERT_TRUE(plugin->on_disable(ctx));

    // A folder where the file should be cannot be read: nothing is written over it.
    auto blocked = KillTitleState::with_max_persisted_entries(dir / "blocked", 10);
    fs::create_directories(dir / "blocked");
    blocked->load_from_disk();
    EXPECT_TRUE(blocked->write_protected());
    blocked->record_kill(Uuid::name_based_md5("Orvane"));
    // The flush must neither replace the folder nor clear the dirty mark: the recorded kill is
    // still unsaved.
    blocked->flush_if_dirty();
    EXPECT_TRUE(fs::is_directory(dir / "blocked"));
    EXPECT_TRUE(blocked->is_dirty());
}

TEST_F(KillTitleTest, HundredthKillRanksUpForEveryone) {
    // The file has to name the player by the UUID that the fake server will hand out. The check
    // after the join confirms that both agree.
    const Uuid killer = Uuid::name_based_md5("OfflinePlayer:Dizer");
    fs::create_directories(file.parent_path());
    // Doubled braces are how fmt writes a single one, so the file holds one object with a count of
    // 99, one kill short of Fighter.
    write_file(file, fmt::format("{{\"{}\": 99}}", killer.to_string()));
    enable_with_dizeraz();
    const Uuid k = join("Dizer");
    ASSERT_EQ(k, killer);
    const Uuid other = join("Eraz");
    // Long enough for the delayed join drain to run, so both players are synced before the kill.
    tick(25);
    // Discards the calls made by the joins, leaving only those of the rank-up.
    server->take_team_calls();

    kill(k, other);
    ASSERT_EQ(server->broadcasts().size(), 1u);
    // The plain text drops the colour codes of the catalogue entry.
    EXPECT_EQ(server->broadcasts()[0].to_plain_text(),
              "[RANK UP] Congratulations Dizer on reaching 100 kills and unlocking [Fighter]!");
    ASSERT_EQ(server->sounds().size(), 1u);
    EXPECT_EQ(server->sounds()[0].name, "random.levelup");
    const auto calls = server->take_team_calls();
    std::size_t adds = 0;
    // Each viewer loses the old Recruit entry and gains the Fighter one, so both kinds of call are
    // checked for the team they name.
    for (const auto& c : calls) {
        EXPECT_EQ(c.member, "Dizer");
        if (c.add) {
            ++adds;
            EXPECT_EQ(c.team, "kt_03_warrior");
            EXPECT_EQ(c.prefix, "§a[Fighter] ");
        } else {
            EXPECT_EQ(c.team, "kt_04_newbie");
        }
    }
    EXPECT_EQ(adds, 2u);  // both viewers, the killer included

    kill(k, other);  // the 101st is no rank-up
    EXPECT_EQ(server->broadcasts().size(), 1u);
    EXPECT_EQ(plugin->get_kills(k), 101u);
    ASSERT_TRUE(plugin->on_disable(ctx));
    EXPECT_FALSE(plugin->state()->flusher_running());
    // The stored 99 plus two kills gives 101, written when the plug-in is disabled.
    EXPECT_EQ(read_file(file), fmt::format("{{\n  \"{}\": 101\n}}", killer.to_string()));
}

// One kill inside an arena may raise both a death event and a DizEraz kill event. These checks
// make sure that only the second one counts there.
TEST_F(KillTitleTest, DeathsCountOnlyOutsideArenasAndNeverSelfKills) {
    enable_with_dizeraz();
    const Uuid a = join("Dizer");
    const Uuid b = join("Eraz");
    plugin::PlayerDeathEvent outside;
    outside.uuid = b;
    outside.killer = a;
    events->fire(outside);
    EXPECT_EQ(plugin->get_kills(a), 1u);
    plugin::PlayerDeathEvent self;
    self.uuid = a;
    self.killer = a;
    events->fire(self);
    EXPECT_EQ(plugin->get_kills(a), 1u);
    // From here the same death event comes from a player in an arena, so firing it again must
    // leave the count at 1.
    dizeraz->put_player(b, "orvane_1");
    events->fire(outside);  // inside an arena only the DizEraz kill counts
    EXPECT_EQ(plugin->get_kills(a), 1u);
    kill(a, b);
    EXPECT_EQ(plugin->get_kills(a), 2u);
    kill(a, a);
    EXPECT_EQ(plugin->get_kills(a), 2u);
}

TEST_F(KillTitleTest, ChatLinesGetOneTitle) {
    enable();
    const Uuid a = join("Dizer");
    plugin::PlayerChatEvent plain{"Dizer", "hello", std::nullopt, a};
    events->fire(plain);
    ASSERT_TRUE(plain.format);
    // Without a format from elsewhere, the plug-in builds the whole line: title, name, message.
    EXPECT_EQ(plain.format->to_plain_text(), "[Recruit] Dizer: hello");

    // Already titled, so it stays unchanged, even though the title is not this player's own.
    plugin::PlayerChatEvent titled{"Dizer", "hi", types::ChatComponent::text("[Elite] Dizer > hi"),
                                   a};
    events->fire(titled);
    EXPECT_EQ(titled.format->to_plain_text(), "[Elite] Dizer > hi");

    // A format without a title is kept and gets the player's title in front.
    plugin::PlayerChatEvent other{"Dizer", "hi", types::ChatComponent::text("Dizer > hi"), a};
    events->fire(other);
    EXPECT_EQ(other.format->to_plain_text(), "[Recruit] Dizer > hi");

    // The last argument marks the event as cancelled, and such a line gets no format at all.
    plugin::PlayerChatEvent cancelled{"Dizer", "hi", std::nullopt, a, true};
    events->fire(cancelled);
    EXPECT_FALSE(cancelled.format);
}

TEST(KillTitlePrefix, LooksBeforeTheSenderName) {
    struct Case {
        std::string plain, name, message;
        bool titled;
    };
    // A title counts only ahead of the sender's name, so one typed in the message does not pass
    // for a real one. Chinese titles are recognised as well as English ones.
    const std::vector<Case> cases = {
        {"[Recruit] Dizer: hi", "Dizer", "hi", true},
        {"Dizer: [Recruit] hi", "Dizer", "[Recruit] hi", false},
        {"[战神] Dizer: hi", "Dizer", "hi", true},
        {"<Dizer> I am [Elite]", "Dizer", "I am [Elite]", false},
        {"[Fighter] x: hi", "", "hi", true},
        {"  [Elite]hi", "", "", true},
        {"Dizer says [Elite]", "Dizer", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_killtitle_prefix(c.plain, c.name, c.message), c.titled) << c.plain;
    EXPECT_TRUE(is_lobby_world("DZ_Lobby"));
    EXPECT_TRUE(is_lobby_world("hub"));
    EXPECT_TRUE(is_lobby_world("world"));
    // Only the plain name world is a lobby, not longer names that begin with it.
    EXPECT_FALSE(is_lobby_world("world_nether"));
    EXPECT_FALSE(is_lobby_world(""));
}

// Follows the join queue tick by tick through the size of synced_viewers. Sixty joins should come
// out as batches of 25, 25 and 10.
TEST_F(KillTitleTest, SixtyJoinsSyncTwentyFiveATick) {
    enable();
    for (int i = 0; i < 60; ++i) join(fmt::format("Bot{}", i));
    std::vector<std::size_t> synced;
    for (int t = 0; t < 30; ++t) {
        tick();
        synced.push_back(plugin->state()->synced_viewers.size());
    }
    auto first = std::find_if(synced.begin(), synced.end(), [](std::size_t n) { return n > 0; });
    ASSERT_NE(first, synced.end());
    // Index 18 is the 19th tick. This is only a lower bound: the first drain has to wait for its
    // delay and not run straight after the joins.
    EXPECT_GE(first - synced.begin(), 18);
    EXPECT_EQ(*first, 25u);
    EXPECT_EQ(*(first + 1), 50u);
    EXPECT_EQ(*(first + 2), 60u);
    // The flag must be free again once the queue is empty, or a later join could not book a drain.
    EXPECT_FALSE(plugin->state()->join_drain_scheduled.load());
}

TEST_F(KillTitleTest, PlayersInARunningMatchAreLeftAlone) {
    enable_with_dizeraz();
    const Uuid a = join("Dizer");
    const Uuid b = join("Eraz");
    // The player enters the arena after joining but before the drain runs, so the drain itself has
    // to notice the match.
    dizeraz->put_player(a, "orvane_1");
    dizeraz->set_state("orvane_1", dizeraz_api::ArenaState::Playing);
    tick(25);
    // The player in the match must appear neither as a viewer nor as a member.
    for (const auto& c : server->take_team_calls()) {
        EXPECT_NE(c.viewer, a);
        EXPECT_NE(c.member, "Dizer");
    }
    EXPECT_FALSE(plugin->state()->synced_viewers.contains(a));
    EXPECT_TRUE(plugin->state()->synced_viewers.contains(b));
    // Set before the event fires, because the sync it triggers asks for the arena state again. No
    // tick follows, so the sync has to happen while the event is handled.
    dizeraz->set_state("orvane_1", dizeraz_api::ArenaState::Waiting);
    dizeraz_api::DizerazArenaResetEvent reset;
    reset.arena_id = "orvane_1";
    events->fire(reset);
    EXPECT_TRUE(plugin->state()->synced_viewers.contains(a));
}

}  // namespace

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

// A writer killed at any moment leaves the old file or the new one, never a part.
TEST(KillStoreCrash, KilledWriterLeavesAWholeFile) {
    orvane::testkit::TempDir dir;
    const auto path = dir / "kill_titles.json";
    // Seeded afresh on each run, so different runs stop the writer at different moments.
    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 8; ++round) {
        // The child never leaves its loop, so it runs neither the rest of the test nor the
        // destructor that would delete the shared folder.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto state = KillTitleState::with_max_persisted_entries(path, 50000);
            state->load_from_disk();
            for (std::uint64_t i = 0;; ++i) {
                // Each round uses 5000 ids of its own. Eight rounds make at most 40000 entries,
                // below the limit of 50000, so pruning plays no part.
                state->record_kill(Uuid::from_u64s(i % 5000, round));
                state->flush_if_dirty();
            }
        }
        // Once a save has happened, kill at a random moment of a later one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Matters in the first round, as later ones find the file already there. The deadline
        // keeps a writer that never saves from hanging the test, and the check for the file then
        // fails.
        while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Waits between 0 and 19999 microseconds, while the child keeps saving.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        ::kill(child, SIGKILL);
        // Waiting for the child reaps it and makes sure it has ended before the file is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_TRUE(parse_kill_file(read_file(path))) << "round " << round;
    }
    auto state = KillTitleState::with_max_persisted_entries(path, 50000);
    state->load_from_disk();  // removes what the killed writers left behind
    std::size_t leftovers = 0;
    // Counts files with .tmp. in their names, which must all be gone after the load.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        leftovers += entry.path().filename().string().find(".tmp.") != std::string::npos;
    EXPECT_EQ(leftovers, 0u);
}

}  // namespace
