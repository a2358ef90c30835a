// help, list, plugins, version and tps against the recording fake server.
#include <algorithm>

#include "fixture.hpp"

namespace orvane::server::test {
namespace {

// Runs the information commands through the console() and player() helpers and compares the reply
// lines with their full text, colour codes included. What a command answers comes from state set
// on the fake beforehand: its players, plugins, config, client versions, TPS and language.
// Expected texts go through legacy() so that they have the same form as the recorded replies. One
// test builds a registry of its own to see what help does when its dependencies are gone.
class InfoTest : public CommandsTest {};
class InfoZhTest : public ChineseCommandsTest {};

// The start goes through legacy() like the full texts do, so callers can write it with the section
// sign.
bool has_line_starting(const std::vector<std::string>& lines, std::string_view start) {
    const std::string want = legacy(start);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.starts_with(want); });
}

TEST_F(InfoTest, HelpListsWhatTheSenderMayRunInNameOrder) {
    join("Alex");
    const Dispatched everyone = console("help");
    ASSERT_TRUE(everyone.ok());
    // One header line and one line for each of the 22 commands the console may run.
    ASSERT_EQ(everyone.replies.size(), 1u + 22u);
    EXPECT_EQ(everyone.replies.front(), legacy("§6=== Orvane Server Commands ==="));
    // Index 1 is the first command after the header. With /ban next, this checks the order by
    // name.
    EXPECT_EQ(everyone.replies[1],
              legacy("§e/ac <status | alerts | violations <player> | exempt <player> [on|off] | "
                     "reset <player> | toggle <check> | reload> §7- §fManage the built-in "
                     "anticheat engine"));
    EXPECT_TRUE(everyone.replies[2].starts_with(legacy("§e/ban ")));
    EXPECT_TRUE(has_line_starting(everyone.replies, "§e/give "));

    const Dispatched alex = player("Alex", "help");
    // Alex joined without operator rights, so help leaves out the commands he may not run instead
    // of listing them and refusing later.
    EXPECT_FALSE(has_line_starting(alex.replies, "§e/give "));
    EXPECT_TRUE(has_line_starting(alex.replies, "§e/tell "));
    EXPECT_EQ(alex.replies.size(), 1u + 6u);  // help, list, plugins, tell, tps, version
}

TEST_F(InfoTest, HelpOfOneCommandByNameAliasOrSlash) {
    join("Alex");
    const std::string detail =
        legacy("§e/gamemode §7— §fChange a player's gamemode §8(Usage: /gamemode <mode> [player])");
    // All four lines must give the same detail. The last one shows that "?" is an alias of help,
    // that more than one leading slash is dropped, that case is ignored and that words after the
    // first are not read.
    for (const char* line : {"help GM", "help /gm", "help gamemode", "? //GameMode extra"})
        EXPECT_EQ(console(line).reply(), detail) << line;
    // A command the sender may not run gets the same answer as one that does not exist. The text
    // repeats the word typed, "gm", and not the full command name.
    EXPECT_EQ(player("Alex", "help gm").reply(),
              legacy("§cCommand 'gm' not found. Type /help to list available commands."));
    EXPECT_EQ(console("help nosuch extra").reply(),
              legacy("§cCommand 'nosuch' not found. Type /help to list available commands."));
}

TEST_F(InfoZhTest, HelpDetailInChinese) {
    EXPECT_EQ(console("help tps").reply(),
              legacy("§e/tps §7— §f查看服务器当前实时 TPS §8（用法：/tps）"));
}

TEST_F(InfoTest, HelpWithoutItsRegistryAnswersNothing) {
    // The default CommandDeps holds no live registry, although the commands themselves are
    // registered in `other`. Help must then finish as executed and stay silent, without touching
    // the dead reference.
    auto other = std::make_shared<plugin::CommandRegistry>();
    CommandDeps deps;  // the registry reference is dead
    register_with_deps_for_language(*other, deps, types::ServerLanguage::En);
    EXPECT_EQ(other->dispatch(CommandSender::console(), "help", fake, permissions, fake),
              CommandDispatchResult::executed());
    EXPECT_TRUE(fake->console_messages().empty());
}

TEST_F(InfoTest, PluginsShowDisplayNamesInEnglishOnly) {
    EXPECT_EQ(console("plugins").reply(), legacy("§eLoaded plugins (0): None"));
    // The display-name table has an entry for the id orvane-dizeraz, while my-addon has none and
    // so shows the name from its own metadata.
    plugin::PluginMetadata dz{"orvane-dizeraz", "DizEraz", "0.1.0", {}, {}, {}, 1};
    plugin::PluginMetadata other{"my-addon", "My Addon", "2.0", {}, {}, {}, 1};
    fake->set_plugins({dz, other});
    EXPECT_EQ(console("pl").reply(),
              legacy("§aLoaded plugins (2): Orvane DizEraz Engine v0.1.0, My Addon v2.0"));
    // Only the fake's language changes here and the commands are not registered again, so the
    // choice of text is made when the command runs.
    fake->set_language(types::ServerLanguage::Zh);
    EXPECT_EQ(console("pl").reply(), legacy("§a已加载插件 (2)：DizEraz v0.1.0, My Addon v2.0"));
}

// The second argument is true for English. It needs no server, so this is a plain test without the
// fixture.
TEST(LocalizedPluginName, TableOnlyInEnglish) {
    plugin::PluginMetadata dz{"orvane-dizeraz", "DizEraz", "0.1.0", {}, {}, {}, 1};
    EXPECT_EQ(localized_plugin_name(dz, true), "Orvane DizEraz Engine");
    EXPECT_EQ(localized_plugin_name(dz, false), "DizEraz");
    plugin::PluginMetadata other{"my-addon", "My Addon", "1", {}, {}, {}, 1};
    EXPECT_EQ(localized_plugin_name(other, true), "My Addon");
    EXPECT_EQ(localized_plugin_name(other, false), "My Addon");
}

TEST_F(InfoTest, VersionFromConsoleAndFromPlayers) {
    // The console has no client, so the line ends after the protocol range.
    EXPECT_EQ(console("version").reply(),
              legacy("§bOrvane v0.1.0 — Minecraft 1.8.9 - 26.4.1+ (Core 47, Supported 47..=779)"));
    const auto steve = join("Steve");
    fake->set_client_version(steve, 340, "1.12.2");
    EXPECT_EQ(player("Steve", "ver").reply(),
              legacy("§bOrvane v0.1.0 — Minecraft 1.8.9 - 26.4.1+ (Core 47, Supported 47..=779) "
                     "§7| §bYour Client: 1.12.2 (Protocol 340)"));
    // The client suffix needs both the protocol number and the version name. With 340 known but no
    // name, the whole suffix is dropped rather than half filled.
    fake->set_client_version(steve, 340, std::nullopt);  // one answer missing: no suffix
    EXPECT_EQ(player("Steve", "about").reply(),
              legacy("§bOrvane v0.1.0 — Minecraft 1.8.9 - 26.4.1+ (Core 47, Supported 47..=779)"));
}

TEST_F(InfoZhTest, VersionInChineseWithTheConfiguredRange) {
    auto config = fake->config();
    config.multiversion.min_protocol = 47;
    // The upper end of the supported range is read from the config, so 578 replaces the 779 seen
    // with the default settings.
    config.multiversion.max_protocol = 578;
    fake->set_config(config);
    join("Steve");
    // No client version was set for Steve, so the fake's default of 1.8.9 with protocol 47
    // appears.
    EXPECT_EQ(player("Steve", "version").reply(),
              legacy("§bOrvane v0.1.0 — 支持 Minecraft 1.8.9 - 26.4.1+（核心协议 47，兼容协议 "
                     "47..=578） §7| §b当前客户端：1.8.9（协议号 47）"));
}

TEST_F(InfoTest, ListInTheFakesOrderWithClientVersions) {
    EXPECT_EQ(console("list").reply(), legacy("§aOnline players (0/100): None"));
    const auto a = join("Alex");
    join("Steve");
    fake->set_client_version(a, 340, "1.12.2");
    const std::string got = console("online").reply();
    // The fake yields its players by UUID; the names carry their versions either way.
    EXPECT_TRUE(got == legacy("§aOnline players (2/100): Alex (1.12.2), Steve (1.8.9)") ||
                got == legacy("§aOnline players (2/100): Steve (1.8.9), Alex (1.12.2)"))
        << got;
}

TEST_F(InfoZhTest, ListNoneInChinese) {
    EXPECT_EQ(console("list").reply(), legacy("§a当前在线玩家 (0/100)：暂无玩家在线"));
}

TEST_F(InfoTest, TpsColoursAndTwoDecimals) {
    struct Case {
        double tps;
        const char* text;
    };
    // The limits are inclusive: 19.0 is still green, 15.0 still yellow, and anything lower is red.
    // NaN compares false with every limit and so ends up red. The value is rounded to two decimals
    // for display, as 19.984 becomes 19.98.
    const Case cases[] = {
        {20.0, "§aServer TPS: 20.00"},       {19.0, "§aServer TPS: 19.00"},
        {18.99, "§eServer TPS: 18.99"},      {15.0, "§eServer TPS: 15.00"},
        {14.99, "§cServer TPS: 14.99"},      {19.984, "§aServer TPS: 19.98"},
        {std::nan(""), "§cServer TPS: nan"},
    };
    for (const Case& c : cases) {
        fake->set_tps(c.tps);
        EXPECT_EQ(console("tps").reply(), legacy(c.text)) << c.tps;
    }
    fake->set_language(types::ServerLanguage::Zh);
    fake->set_tps(20.0);
    EXPECT_EQ(console("tps").reply(), legacy("§a服务器实时 TPS：20.00"));
}

}  // namespace
}  // namespace orvane::server::test
