// op, deop, ban, unban and banlist over a server state whose operator and ban
// lists write to a temporary folder; players come from the recording fake.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "fixture.hpp"
#include "orvane/server/ban_list.hpp"
#include "orvane/server/operator_list.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server::test {
namespace {

namespace fs = std::filesystem;
using common::Uuid;

// Runs the operator and ban commands against a ServerInner whose lists live in a temporary folder,
// and checks three places: the replies, the lists in memory and the files read back from disk. The
// permission manager of the base fixture is shared with the operator list, so a change by command
// shows in both. The commands take up `inner` when they are registered, so a test that drops or
// replaces it must call register_commands() afterwards. Write failures are provoked either by
// breaking the folder or by setting the write-protected flags.
class OperatorsTest : public CommandsTest {
protected:
    // The member `tmp` is already built when this body runs, so its path can be used here.
    OperatorsTest() { attach_state(); }

    // register_commands() comes last because the commands must be registered with the finished
    // state, including both lists.
    void attach_state() {
        inner = std::make_shared<ServerInner>(types::config::ServerConfig{});
        inner->permissions = permissions;
        inner->operators = std::make_shared<OperatorList>(tmp.path(), true, permissions);
        inner->ban_list = std::make_shared<BanList>(tmp.path(), true);
        register_commands();
    }
    // Only this flag changes; the rest of the config is copied back as it was.
    void online_mode(bool on) {
        auto config = fake->config();
        config.network.online_mode = on;
        fake->set_config(config);
    }
    // Loads the file again instead of asking the operator list, so a test that uses it proves what
    // reached the disk.
    persistence::PersistedPermissions ops_file() const {
        return persistence::load_persisted_permissions(tmp.path()).value;
    }
    std::vector<persistence::PersistedBanEntry> bans_file() const {
        return persistence::load_persisted_bans(tmp.path()).value;
    }
    // The data folder replaced by a file: every write fails, as a read-only one does.
    void break_data_folder() {
        fs::remove_all(tmp.path());
        // The folder has to be removed first, because a stream cannot open a path that is a
        // directory. The temporary stream closes at the end of the statement, which leaves an
        // ordinary file where the lists expect their folder.
        std::ofstream(tmp.path()) << "not a folder";
    }

    // GoogleTest builds a new fixture for each test, so each one starts with its own folder and no
    // bans or operators from another.
    testkit::TempDir tmp;
};

class OperatorsZhTest : public OperatorsTest {
protected:
    // The base constructor has already registered the commands once. They are registered again
    // here, after both the fixture's and the fake's language have been switched.
    OperatorsZhTest() {
        language_ = types::ServerLanguage::Zh;
        fake->set_language(language_);
        register_commands();
    }
};

TEST_F(OperatorsTest, OpOfAnOnlinePlayerStoresHisCurrentName) {
    online_mode(true);
    const Uuid steve = join("Steve");
    // The reply repeats the name as typed, "steve", while the file below gets the spelling of the
    // online player, "Steve".
    EXPECT_EQ(console("op steve").reply(),
              legacy("§aGranted server operator (OP) status to steve."));
    EXPECT_TRUE(permissions->is_op(steve));
    const auto file = ops_file();
    ASSERT_EQ(file.ops.size(), 1u);
    EXPECT_EQ(file.ops[0].uuid, steve);
    EXPECT_EQ(file.ops[0].name, "Steve");
}

TEST_F(OperatorsTest, OpOfAnOfflineNameInOnlineModeIsRefused) {
    online_mode(true);
    EXPECT_EQ(console("op Herobrine").reply(),
              legacy("§cPlayer 'Herobrine' is offline in online/proxy mode and their UUID cannot "
                     "be derived; wait for them to join or pass their UUID directly."));
    // A refused name must leave no trace: no operator in memory and no ops file created on disk.
    EXPECT_TRUE(permissions->list_ops().empty());
    EXPECT_FALSE(fs::exists(persistence::ops_file_path(tmp.path())));
}

TEST_F(OperatorsTest, OpByUuidOrOfflineName) {
    online_mode(true);
    const Uuid id = *Uuid::parse("0f4c4f4e-1111-4222-8333-444455556666");
    // A UUID needs no online player, so it passes even in online mode. The upper-case form without
    // hyphens is stored as the same id, and the entry has no name because nobody online has that
    // id.
    EXPECT_TRUE(console("op 0F4C4F4E111142228333444455556666").ok());
    auto file = ops_file();
    ASSERT_EQ(file.ops.size(), 1u);
    EXPECT_EQ(file.ops[0].uuid, id);
    EXPECT_FALSE(file.ops[0].name);

    // With online mode off the name alone is enough, as its offline UUID can be derived. The count
    // of two shows that the new entry is added beside the first.
    online_mode(false);
    EXPECT_TRUE(console("op Alex").ok());
    file = ops_file();
    ASSERT_EQ(file.ops.size(), 2u);
    EXPECT_TRUE(permissions->is_op(types::offline_uuid("Alex")));
}

TEST_F(OperatorsTest, DeopAnswersAlsoForNonOperators) {
    const Uuid steve = join("Steve");
    (void)console("op Steve");
    EXPECT_EQ(console("deop Steve").reply(),
              legacy("§eRevoked server operator (OP) status from Steve."));
    EXPECT_FALSE(permissions->is_op(steve));
    EXPECT_TRUE(ops_file().ops.empty());
    // Steve is no longer an operator, yet the answer is the same line, so the reply cannot be used
    // to tell whether anything was revoked.
    EXPECT_EQ(console("deop Steve").reply(),
              legacy("§eRevoked server operator (OP) status from Steve."));
    EXPECT_EQ(console("deop").reply(), legacy("§cUsage: /deop <player>"));
    EXPECT_EQ(console("op").reply(), legacy("§cUsage: /op <player>"));
}

TEST_F(OperatorsTest, OpWithoutTheServerStateIsMemoryOnly) {
    // Dropping `inner` alone would not do: the commands have to be registered again to work
    // without the server state.
    inner.reset();
    register_commands();
    const Dispatched run = console("op Alex");
    ASSERT_EQ(run.replies.size(), 2u);
    // Without the state there is no path or error to report, so the line gives just the file name.
    // The change itself still goes to the permission manager, for deop as well as for op.
    EXPECT_EQ(run.replies[1], legacy("§cSaved in memory only: could not write ops.json"));
    EXPECT_TRUE(permissions->is_op(types::offline_uuid("Alex")));
    EXPECT_EQ(console("deop Alex").replies.size(), 2u);
    EXPECT_FALSE(permissions->is_op(types::offline_uuid("Alex")));
    EXPECT_FALSE(fs::exists(persistence::ops_file_path(tmp.path())));
}

TEST_F(OperatorsTest, OpWithoutThePermissionManagerSaysNothing) {
    CommandDeps deps;
    // Only the server state is handed over. Without a permission manager op can change nothing, so
    // it must print neither a success line nor an error, though the dispatch counts as executed.
    deps.server = inner;  // the permission manager reference is dead
    auto other = std::make_shared<plugin::CommandRegistry>();
    register_with_deps_for_language(*other, deps, types::ServerLanguage::En);
    EXPECT_EQ(other->dispatch(CommandSender::console(), "op Alex", fake, permissions, fake),
              CommandDispatchResult::executed());
    EXPECT_TRUE(fake->console_messages().empty());
}

TEST_F(OperatorsTest, AFailedWriteKeepsTheChangeAndSaysSo) {
    break_data_folder();
    const Dispatched op = console("op Alex");
    ASSERT_EQ(op.replies.size(), 2u);
    EXPECT_EQ(op.replies[0], legacy("§aGranted server operator (OP) status to Alex."));
    // The line must hold the full path and then the reason. The reason is the system's own error
    // text, which differs between platforms, so only the fixed start is compared and the length
    // shows that something follows.
    const std::string prefix = legacy(fmt::format("§cSaved in memory only: could not write {}: ",
                                                  persistence::ops_file_path(tmp.path()).string()));
    EXPECT_TRUE(op.replies[1].starts_with(prefix)) << op.replies[1];
    EXPECT_GT(op.replies[1].size(), prefix.size());  // the error follows
    // The failed write does not roll back the change: the operator stays in memory, and the same
    // goes for the ban below.
    EXPECT_TRUE(permissions->is_op(types::offline_uuid("Alex")));

    const Dispatched ban = console("ban Griefer");
    ASSERT_EQ(ban.replies.size(), 2u);
    EXPECT_NE(ban.replies[1].find("banned-players.json: "), std::string::npos) << ban.replies[1];
    EXPECT_EQ(inner->ban_list->list_bans().size(), 1u);
    const Dispatched unban = console("unban griefer");
    // Unban removes the entry from memory and then fails to write too, so it also gives two lines.
    // The ban was typed "Griefer" and is found as "griefer".
    ASSERT_EQ(unban.replies.size(), 2u);
    EXPECT_EQ(console("deop Alex").replies.size(), 2u);
}

TEST_F(OperatorsTest, AFileProtectedAfterAFailedReadIsNamed) {
    // The flags are set by hand to stand for a start-up at which the files could not be read. From
    // then on the lists must not write, since that would overwrite the content nobody could load.
    inner->operators->ops_write_protected = true;
    inner->ban_list->bans_write_protected = true;
    const Dispatched op = console("op Alex");
    ASSERT_EQ(op.replies.size(), 2u);
    EXPECT_EQ(op.replies[1],
              legacy(fmt::format("§cSaved in memory only: could not write {}: it could not be read "
                                 "at start-up and is kept as it was",
                                 persistence::ops_file_path(tmp.path()).string())));
    EXPECT_EQ(console("ban Griefer").replies.size(), 2u);
    // The folder itself is writable here, so the absent file shows that the flag alone stops the
    // write.
    EXPECT_FALSE(fs::exists(persistence::bans_file_path(tmp.path())));
}

TEST_F(OperatorsZhTest, MemoryOnlyLineInChinese) {
    inner->operators->ops_write_protected = true;
    const Dispatched op = console("op Alex");
    ASSERT_EQ(op.replies.size(), 2u);
    EXPECT_EQ(op.replies[0], legacy("§a已授予 Alex 服务器管理员 (OP) 权限。"));
    // The reason after the path is translated as well, not only the start of the line.
    EXPECT_EQ(op.replies[1],
              legacy(fmt::format("§c仅保存在内存中：无法写入 {}：启动时未能读取该文件，已保持原样",
                                 persistence::ops_file_path(tmp.path()).string())));
}

TEST_F(OperatorsTest, BanOfAnOnlinePlayerKicksWithTheBanScreen) {
    const Uuid steve = join("Steve");
    // The target is found without regard to case and the reply uses the online spelling, Steve.
    EXPECT_EQ(console("ban STEVE spam").reply(),
              legacy("§aPermanently banned Steve — Reason: spam"));
    ASSERT_EQ(fake->kicks().size(), 1u);
    EXPECT_EQ(fake->kicks()[0].player, steve);
    // The kick screen is built from legacy text, so the expected value goes through the same
    // conversion. The line break separates the notice from the reason.
    EXPECT_EQ(fake->kicks()[0].reason,
              types::ChatComponent::from_legacy_str("§cYou have been permanently banned from this "
                                                    "server.\n§7Reason: §fspam"));
    const auto file = bans_file();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].uuid, steve);
    // Names are stored in lower case, unlike in the ops file, which lets later lookups ignore
    // case.
    EXPECT_EQ(file[0].name, "steve");
    EXPECT_EQ(file[0].reason, "spam");
    EXPECT_EQ(file[0].source, "Console");
}

TEST_F(OperatorsTest, BanOfOfflineNamesAndUuids) {
    // Without a reason the standard sentence is filled in. With online mode off the offline UUID
    // is derived and stored next to the name.
    EXPECT_EQ(console("ban Notch").reply(),
              legacy("§aPermanently banned Notch — Reason: You have been permanently banned by an "
                     "administrator."));
    auto bans = inner->ban_list->list_bans();
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans[0].uuid, types::offline_uuid("Notch"));
    EXPECT_EQ(bans[0].name, "notch");

    // In online mode no UUID can be derived for an absent player. Op refuses such a name, but ban
    // accepts it and keeps an entry with the name only.
    online_mode(true);
    (void)console("ban Jeb");
    bans = inner->ban_list->list_bans();
    // The name in a ban entry is optional, and an empty optional never equals a string, so entries
    // without a name are passed over.
    const auto jeb = std::find_if(bans.begin(), bans.end(),
                                  [](const auto& b) { return b.name == std::string("jeb"); });
    ASSERT_NE(jeb, bans.end());
    EXPECT_FALSE(jeb->uuid);

    // The braced upper-case input is shown in the standard lower-case form with hyphens, as there
    // is no online player whose name could be used.
    EXPECT_EQ(console("ban {0F4C4F4E-1111-4222-8333-444455556666} x").reply(),
              legacy("§aPermanently banned 0f4c4f4e-1111-4222-8333-444455556666 — Reason: x"));
    EXPECT_TRUE(fake->kicks().empty());
    EXPECT_EQ(console("ban").reply(), legacy("§cUsage: /ban <player|uuid> [reason]"));
}

TEST_F(OperatorsTest, BanByTheUuidOfAnOnlinePlayerUsesHisName) {
    const Uuid steve = join("Steve");
    // The id typed without hyphens is matched to the online player, so the reply shows his name
    // and he is kicked just as if he had been banned by name.
    EXPECT_EQ(console("ban " + steve.to_simple() + " x").reply(),
              legacy("§aPermanently banned Steve — Reason: x"));
    EXPECT_EQ(fake->kicks().size(), 1u);
}

TEST_F(OperatorsTest, BanListAndUnban) {
    EXPECT_EQ(console("banlist").reply(), legacy("§eNo banned players."));
    join("Mod", true);
    (void)player("Mod", "ban Alpha cheating");
    (void)console("ban Bravo");
    // Switched on before the third ban so that charlie is stored without a UUID, while alpha and
    // bravo have derived ones.
    online_mode(true);
    (void)console("ban Charlie");
    const Dispatched list = console("bans");
    // One header and three bans. The lines are searched for rather than taken by index, so the
    // test does not fix their order.
    ASSERT_EQ(list.replies.size(), 4u);
    EXPECT_EQ(list.replies[0], legacy("§6=== Banned Players (3) ==="));
    const std::string alpha = fmt::format("§c- alpha ({}) §7| Reason: §fcheating §7| By: §eMod",
                                          types::offline_uuid("Alpha").to_string());
    EXPECT_NE(std::find(list.replies.begin(), list.replies.end(), legacy(alpha)),
              list.replies.end());
    // A ban without a UUID is shown without the brackets that follow the name alpha above.
    EXPECT_NE(std::find(list.replies.begin(), list.replies.end(),
                        legacy("§c- charlie §7| Reason: §fYou have been permanently banned by an "
                               "administrator. §7| By: §eConsole")),
              list.replies.end());

    // Online mode is still on, so the name could not be turned into a UUID. The entry is found by
    // its stored name, and the reply shows that name and UUID.
    EXPECT_EQ(console("unban ALPHA").reply(),
              legacy(fmt::format("§aUnbanned player alpha ({}).",
                                 types::offline_uuid("Alpha").to_string())));
    EXPECT_EQ(console("pardon Alpha").reply(), legacy("§ePlayer 'Alpha' is not currently banned."));
    // Names hold no spaces, so a second word is answered with the usage line instead of being
    // ignored.
    EXPECT_EQ(console("unban two words").reply(), legacy("§cUsage: /unban <player|uuid>"));
    EXPECT_EQ(console("unban").reply(), legacy("§cUsage: /unban <player|uuid>"));
    // Three bans less one, counted in the file, so the unban was written out too.
    EXPECT_EQ(bans_file().size(), 2u);
}

TEST_F(OperatorsTest, BanListFieldsWithoutText) {
    inner->ban_list->ban_player(std::nullopt, std::string("quiet"), "", "");
    EXPECT_EQ(console("banlist").replies.back(),
              legacy("§c- quiet §7| Reason: §fNone §7| By: §eUnknown"));
}

TEST_F(OperatorsTest, PlayersGetTheBanListInPages) {
    // 25 bans make three pages of 10, 10 and 5. The two-digit numbers let the test tell which
    // entry comes first on a page.
    for (int i = 0; i < 25; ++i)
        inner->ban_list->ban_player(std::nullopt, fmt::format("griefer{:02}", i), "r", "Console");
    join("Mod", true);
    struct Case {
        std::string line;
        std::size_t page;
        // Counts the ban lines only; the header and the page line are added in the check below.
        std::size_t lines;
    };
    // Numbers outside the range are moved to the nearest page: 0 and -4 give page 1, and the very
    // large number gives page 3.
    const std::vector<Case> cases = {
        {"banlist", 1, 10},   {"banlist 2", 2, 10},  {"banlist 3", 3, 5},
        {"banlist 0", 1, 10}, {"banlist -4", 1, 10}, {"banlist 99999999999999999", 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Dispatched run = player("Mod", c.line);
        ASSERT_EQ(run.replies.size(), c.lines + 2);
        EXPECT_EQ(run.replies.front(), legacy("§6=== Banned Players (25) ==="));
        EXPECT_EQ(run.replies.back(), legacy(fmt::format("§7Page {}/3 — /banlist <page>", c.page)));
        // The first ban on a page has index (page - 1) * 10, so page 3 starts with griefer20.
        EXPECT_NE(run.replies[1].find(fmt::format("griefer{:02}", (c.page - 1) * 10)),
                  std::string::npos);
    }
    // A word that is no number fails the command, unlike a number that is merely out of range.
    EXPECT_EQ(player("Mod", "banlist x").result.kind, CommandDispatchResult::Kind::Failed);
    // A header and all 25 bans, without a page line, even though a page was asked for.
    EXPECT_EQ(console("banlist 2").replies.size(), 26u);  // the console gets all of it
}

TEST_F(OperatorsZhTest, BanListPageLineInChinese) {
    inner->ban_list->ban_player(std::nullopt, std::string("griefer"), "r", "Console");
    join("Mod", true);
    // The page line is shown even when a single page holds everything.
    EXPECT_EQ(player("Mod", "banlist").replies.back(), legacy("§7第 1/1 页 — /banlist <页码>"));
}

TEST_F(OperatorsTest, WithoutTheServerStateBansAreUnavailable) {
    inner.reset();
    register_commands();
    const std::string unavailable =
        legacy("§cBan system is currently unavailable (server instance not attached).");
    for (const char* line : {"ban Steve", "unban Steve", "banlist"})
        EXPECT_EQ(console(line).reply(), unavailable) << line;
    // Completion must cope with the absent ban list as well and offers nothing.
    EXPECT_TRUE(complete(CommandSender::console(), "unban ").empty());
}

TEST_F(OperatorsTest, UnbanCompletesBannedNamesAndUuids) {
    inner->ban_list->ban_player(std::nullopt, std::string("Abby"), "r", "Console");
    inner->ban_list->ban_player(std::nullopt, std::string("abel"), "r", "Console");
    inner->ban_list->ban_player(*Uuid::parse("ab000000-0000-4000-8000-000000000000"), std::nullopt,
                                "r", "Console");
    inner->ban_list->ban_player(*Uuid::parse("cd000000-0000-4000-8000-000000000000"),
                                std::string("zed"), "r", "Console");
    const auto console_sender = CommandSender::console();
    // The typed "AB" is compared without regard to case, and the names come back in lower case as
    // they are stored. A ban without a name is offered by its UUID, so all bans can be lifted
    // through completion.
    EXPECT_EQ(complete(console_sender, "unban AB"),
              (std::vector<std::string>{"ab000000-0000-4000-8000-000000000000", "abby", "abel"}));
    // Four bans give five suggestions, because the last one can be named either by its UUID or by
    // "zed".
    EXPECT_EQ(complete(console_sender, "unban ").size(), 5u);
    // Unban takes a single word, so nothing is offered for a second one.
    EXPECT_TRUE(complete(console_sender, "unban ab x").empty());
}

TEST_F(OperatorsTest, OpAndBanCompleteOnlineNames) {
    inner.reset();  // names then come from the fake's players
    register_commands();
    join("Steve");
    join("Alex");
    EXPECT_EQ(complete(CommandSender::console(), "op st"), (std::vector<std::string>{"Steve"}));
    EXPECT_EQ(complete(CommandSender::console(), "ban a"), (std::vector<std::string>{"Alex"}));
    // Players are online, so an empty result shows that banlist does not offer names.
    EXPECT_TRUE(complete(CommandSender::console(), "banlist ").empty());
}

}  // namespace
}  // namespace orvane::server::test
