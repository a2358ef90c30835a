// Tests of the program entry: the command line, the settings overrides and
// their order, the DizEraz root rule and the program's exit statuses.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/server/main/options.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server {
namespace {

namespace fs = std::filesystem;
using types::ServerLanguage;
using types::config::ServerConfig;

// Puts the program name in front, where a real argument list has it, so the tests list only the
// arguments that matter. The result holds either the options or the text and status to leave with.
std::expected<Cli, CommandLineExit> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "orvane-server");
    return parse_command_line(args);
}

// Runs with the working folder set to a fresh temporary folder.
class InTempDir : public ::testing::Test {
protected:
    testkit::TempDir tmp;
    // Read before SetUp moves the process, so that TearDown can return to it before tmp is
    // destroyed.
    fs::path previous = fs::current_path();
    void SetUp() override { fs::current_path(tmp.path()); }
    void TearDown() override { fs::current_path(previous); }
};

TEST(CommandLine, DefaultsWithoutArguments) {
    auto cli = parse({});
    ASSERT_TRUE(cli);
    EXPECT_EQ(*cli, Cli{});
    // The literals below pin the defaults themselves. The comparison with Cli{} alone would still
    // pass if a default were changed.
    EXPECT_EQ(cli->config, "server.toml");
    EXPECT_EQ(cli->data_dir, "data");
    EXPECT_EQ(cli->log_level, "info");
    EXPECT_EQ(cli->skins_data, "data/skins_cache.json");
}

TEST(CommandLine, EveryOptionReachesItsField) {
    // Both example plug-in flags are given together: the parser accepts the pair and sets both
    // fields, leaving it to later code to choose between them.
    auto cli = parse({"--config",
                      "a.toml",
                      "--lang",
                      "",
                      "--bind",
                      "1.2.3.4:5",
                      "--bungeecord",
                      "--world-gen",
                      "void",
                      "--world-dir",
                      "w",
                      "--plugins-dir",
                      "",
                      "--data-dir",
                      "d",
                      "--log-level",
                      "debug",
                      "--with-example-plugin",
                      "--no-example-plugin",
                      "--no-dizeraz",
                      "--no-dzaddons",
                      "--no-lobby",
                      "--dizeraz-config",
                      "dz.toml",
                      "--dzaddons-config",
                      "dza.toml",
                      "--lobby-config",
                      "l.toml",
                      "--no-killtitle",
                      "--no-owner-announcer",
                      "--killtitle-data",
                      "kt.json",
                      "--owner-announcer-config",
                      "oa.toml",
                      "--no-skins",
                      "--skins-config",
                      "s.toml",
                      "--skins-data",
                      "s.json"});
    ASSERT_TRUE(cli) << cli.error().err;
    // Starts from the defaults and is compared as a whole, so an option that also touched some
    // other field would fail the test.
    Cli want;
    want.config = "a.toml";
    want.lang = "";  // a text option accepts the empty text
    want.bind = "1.2.3.4:5";
    want.bungeecord = true;
    want.world_gen = "void";
    want.world_dir = "w";
    want.plugins_dir = "";
    want.data_dir = "d";
    want.log_level = "debug";
    want.with_example_plugin = want.no_example_plugin = want.no_dizeraz = want.no_dzaddons =
        want.no_lobby = true;
    want.dizeraz_config = "dz.toml";
    want.dzaddons_config = "dza.toml";
    want.lobby_config = "l.toml";
    want.no_killtitle = want.no_owner_announcer = want.no_skins = true;
    want.killtitle_data = "kt.json";
    want.owner_announcer_config = "oa.toml";
    want.skins_config = "s.toml";
    want.skins_data = "s.json";
    EXPECT_EQ(*cli, want);
}

TEST(CommandLine, HelpVersionAndErrors) {
    auto help = parse({"--help"});
    ASSERT_FALSE(help);
    // Help arrives on the error side because the program is to end, yet with status 0. The parser
    // returns the text and the status instead of exiting, which is what lets a test look at them.
    EXPECT_EQ(help.error().status, 0);
    const std::string& text = help.error().out;
    EXPECT_NE(text.find("Orvane Multi-Version Minecraft (1.8.9 - 26.4.1+) Server"),
              std::string::npos);
    // Samples of names, value placeholders and descriptions in both languages, plus a default
    // value. Each must appear word for word in the help text.
    for (const char* s :
         {"--config", "CONFIG", "Server TOML config path (auto-generated with defaults if missing)",
          "Override server language (\"zh\" or \"en\")", "--skins-data", "SKINS_DATA",
          "皮肤缓存与玩家绑定 JSON 持久化数据路径", "-V,--version", "--no-owner-announcer",
          "--no-dzaddons", "不自动注册内置DizEraz 特殊玩法扩展 (DzAddons) 插件",
          "--dzaddons-config", "DZADDONS_CONFIG", "DizEraz 特殊玩法扩展 (DzAddons) 配置文件路径",
          "config/dzaddons.toml"}) {
        EXPECT_NE(text.find(s), std::string::npos) << s;
    }
    // Options appear in declaration order.
    EXPECT_LT(text.find("--config"), text.find("--lang"));
    // find gives the first place where a name occurs, so these checks compare where each option is
    // first mentioned.
    EXPECT_LT(text.find("--no-lobby"), text.find("--dizeraz-config"));
    EXPECT_LT(text.find("--skins-config"), text.find("--skins-data"));
    EXPECT_EQ(parse({"-h"}).error().status, 0);

    auto version = parse({"-V"});
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().status, 0);
    // The whole output, with its newline, so scripts can rely on its form.
    EXPECT_EQ(version.error().out, "orvane-server 0.1.0\n");

    // In turn: an unknown option, an empty path, a missing value, a value given to a flag, a short
    // form that does not exist, an empty world folder and a stray word. "--config" and
    // "--world-dir" refuse the empty text that "--lang" and "--plugins-dir" accept.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--config", ""},    {"--data-dir"}, {"--bungeecord=true"},
        {"-c", "x"}, {"--world-dir", ""}, {"stray"}};
    for (const auto& args : bad) {
        auto r = parse(args);
        ASSERT_FALSE(r) << args[0];
        // Status 2 marks a wrong command line; settings that cannot be used give 1.
        EXPECT_EQ(r.error().status, 2) << args[0];
        // Usage errors go to the error text only, so nothing mixes with normal output.
        EXPECT_TRUE(r.error().out.empty());
        EXPECT_NE(r.error().err.find("Usage: orvane-server [OPTIONS]"), std::string::npos)
            << r.error().err;
    }
}

TEST_F(InTempDir, MissingFileIsWrittenAndDefaultsLoad) {
    Cli cli;
    auto settings = prepare_settings(cli);
    ASSERT_TRUE(settings) << settings.error().full();
    EXPECT_TRUE(fs::is_regular_file("server.toml"));
    // The default file was written first, so this also shows that its contents mean the same as
    // the built-in defaults.
    EXPECT_EQ(*settings, ServerConfig{});
}

TEST_F(InTempDir, LangValues) {
    struct Case {
        const char* value;
        bool ok;
        ServerLanguage want;
    };
    // Case and outer spaces do not matter, and longer forms such as "zh_CN" and "english" are
    // accepted. The empty text gets past the command line but is refused here. For the failing
    // cases the language is only a filler.
    for (const Case c :
         {Case{"EN ", true, ServerLanguage::En}, Case{"zh_CN", true, ServerLanguage::Zh},
          Case{" english", true, ServerLanguage::En}, Case{"fr", false, {}}, Case{"", false, {}},
          Case{" Fr ", false, {}}}) {
        SCOPED_TRACE(c.value);
        // Removed in each round, so the file found below was created by this call.
        fs::remove("server.toml");
        Cli cli;
        cli.lang = c.value;
        auto settings = prepare_settings(cli);
        EXPECT_TRUE(fs::exists("server.toml"));  // created before the failure
        // The value is taken out of the options once it has been looked at, even when it was
        // refused.
        EXPECT_FALSE(cli.lang.has_value());
        if (c.ok) {
            ASSERT_TRUE(settings) << settings.error().full();
            EXPECT_EQ(settings->language, c.want);
        } else {
            ASSERT_FALSE(settings);
            // The message repeats the value exactly as typed: " Fr " keeps its spaces and capital,
            // although matching ignores both.
            EXPECT_EQ(settings.error().message(), std::string("invalid --lang value '") + c.value +
                                                      "' (expected 'zh' or 'en')");
        }
    }
}

TEST_F(InTempDir, EnglishDefaultsReplaceOnlyTheChineseBannerAndDefaultLobby) {
    fs::create_directories("config");
    // An empty file will do, since only its existence is looked at here.
    testkit::write_file("config/lobby.en.toml", "");
    {
        Cli cli;
        cli.lang = "en";
        auto s = prepare_settings(cli);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->network.motd, types::config::english_motd);
        // The replacement goes into the options, not the settings, so callers must read
        // lobby_config after prepare_settings.
        EXPECT_EQ(cli.lobby_config, "config/lobby.en.toml");
    }
    {
        // Loads the server.toml that the block above caused to be written. Finding the Chinese
        // banner again shows that "--lang en" changed the settings in memory only and not the
        // file.
        Cli cli;  // Chinese: nothing changes
        auto s = prepare_settings(cli);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->network.motd, types::config::chinese_motd);
        EXPECT_EQ(cli.lobby_config, "config/lobby.toml");
    }
    {
        Cli cli;
        cli.lang = "en";
        // A path chosen by the user stays, even though the English lobby file exists.
        cli.lobby_config = "other.toml";
        ASSERT_TRUE(prepare_settings(cli));
        EXPECT_EQ(cli.lobby_config, "other.toml");
    }
    // The file has to go first, because a folder of the same name cannot be created beside it.
    fs::remove("config/lobby.en.toml");
    fs::create_directories("config/lobby.en.toml");  // a folder does not count
    {
        Cli cli;
        cli.lang = "en";
        ASSERT_TRUE(prepare_settings(cli));
        EXPECT_EQ(cli.lobby_config, "config/lobby.toml");
    }
    // A banner differing in one byte stays.
    ServerConfig config;
    // Calls apply_overrides directly, as the settings here are built by hand. The single added
    // space makes the banner the user's own, so it must not be swapped for the English one.
    config.network.motd = std::string(types::config::chinese_motd) + " ";
    Cli cli;
    cli.lang = "en";
    ASSERT_TRUE(apply_overrides(cli, config));
    EXPECT_EQ(config.network.motd, std::string(types::config::chinese_motd) + " ");
}

TEST(Overrides, BindBungeecordGeneratorAndPluginsFolder) {
    ServerConfig config;
    // A precondition: online mode is on by default, so finding it off below is the work of the
    // bungeecord option.
    ASSERT_TRUE(config.network.online_mode);
    Cli cli;
    cli.bind = "127.0.0.1:1";
    cli.bungeecord = true;
    cli.world_gen = "anything";  // not tested here
    cli.plugins_dir = "plug";
    ASSERT_TRUE(apply_overrides(cli, config));
    EXPECT_EQ(config.network.bind_address, "127.0.0.1:1");
    EXPECT_TRUE(config.bungeecord.enabled);
    // Turning on bungeecord also turns off online mode; one flag changes two settings.
    EXPECT_FALSE(config.network.online_mode);
    EXPECT_EQ(config.world.level_type, "anything");
    EXPECT_EQ(config.plugins.directory, "plug");
    // Values that were applied are moved out of the options and leave them empty, while the plain
    // flag keeps its value.
    EXPECT_FALSE(cli.bind || cli.world_gen || cli.plugins_dir);
    EXPECT_TRUE(cli.bungeecord);

    ServerConfig untouched;
    Cli none;
    // With no options given, nothing may change, the banner and online mode included.
    ASSERT_TRUE(apply_overrides(none, untouched));
    EXPECT_EQ(untouched, ServerConfig{});
}

TEST_F(InTempDir, ValidationFailureSpeaksTheLanguageInForce) {
    {
        Cli cli;
        // The empty address is a valid option value and fails only when the settings are
        // validated, which shows that validation runs after the overrides.
        cli.bind = "";
        cli.lang = "en";
        auto s = prepare_settings(cli);
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.error().message().starts_with("Server config validation failed: "))
            << s.error().message();
    }
    {
        Cli cli;
        cli.bind = "";
        // No language is given, so the message comes in the default one, Chinese. In the block
        // above the language had already been overridden when the message was made.
        auto s = prepare_settings(cli);
        ASSERT_FALSE(s);
        EXPECT_TRUE(s.error().message().starts_with("服务端配置校验失败：")) << s.error().message();
    }
}

TEST(LobbyPath, ComponentComparison) {
    struct Case {
        const char* path;
        bool is_default;
    };
    // The path is compared part by part. Both kinds of slash separate parts and a doubled slash
    // adds none, but a leading "./" or "/" counts as a difference, and so does a capital letter.
    for (const Case c : {Case{"config/lobby.toml", true}, Case{"config\\lobby.toml", true},
                         Case{"config//lobby.toml", true}, Case{"./config/lobby.toml", false},
                         Case{"Config/lobby.toml", false}, Case{"/config/lobby.toml", false},
                         Case{"config/lobby.en.toml", false}, Case{"lobby.toml", false}}) {
        EXPECT_EQ(is_default_lobby_path(c.path), c.is_default) << c.path;
    }
}

TEST(DizerazRoot, Examples) {
    struct Case {
        const char* path;
        const char* root;
    };
    // If the file lies in config/dizeraz, the root is the folder above config, or "." when there
    // is none. Otherwise it is the file's own folder. The part must be exactly "config", so
    // "myconfig/dizeraz/dizeraz.toml" falls under the second rule and gives "myconfig/dizeraz".
    for (const Case c :
         {Case{"config/dizeraz/dizeraz.toml", "."}, Case{"srv/config/dizeraz/dizeraz.toml", "srv"},
          Case{"myconfig/dizeraz/dizeraz.toml", "myconfig/dizeraz"},
          Case{"dza/settings.toml", "dza"}, Case{"dizeraz.toml", "."},
          Case{"/opt/x/config/dizeraz/dizeraz.toml", "/opt/x"}}) {
        EXPECT_EQ(dizeraz_root_from_config(c.path), fs::path(c.root)) << c.path;
    }
}

TEST(ErrorReport, CauseChain) {
    EXPECT_EQ(error_report(common::Error("plain")), "Error: plain");
    // Each context call wraps the error from outside, so the last one added is the headline. A
    // single cause stands without a number; from two on, as below, they are numbered from 0, the
    // root cause last.
    EXPECT_EQ(error_report(common::Error("root").context("outer")),
              "Error: outer\n\nCaused by:\n    root");
    EXPECT_EQ(error_report(common::Error("root").context("mid").context("outer")),
              "Error: outer\n\nCaused by:\n    0: mid\n    1: root");
}

// The built program's exit statuses.
TEST_F(InTempDir, ProgramExitStatuses) {
    // The server is looked for beside the test program, and the test is skipped when it has not
    // been built.
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "orvane-server";
    if (!fs::exists(exe)) GTEST_SKIP() << "orvane-server not built";
    // Input comes from /dev/null unless a file is given, so a run never waits for the terminal.
    // The output files are overwritten by each run and must be read before the next one.
    auto run = [&](const std::string& args, const std::string& input = "/dev/null") {
        const std::string cmd = exe.string() + " " + args + " >out.txt 2>err.txt <" + input;
        const int rc = std::system(cmd.c_str());
        // system returns a wait status, not the exit code; the macro takes the code out of it.
        return WEXITSTATUS(rc);
    };
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(testkit::read_file("out.txt").find("--config"), std::string::npos);
    EXPECT_EQ(run("--version"), 0);
    EXPECT_EQ(testkit::read_file("out.txt"), "orvane-server 0.1.0\n");
    EXPECT_EQ(run("--nope"), 2);
    EXPECT_NE(testkit::read_file("err.txt").find("--nope"), std::string::npos);
    // The command line itself is well-formed here, so the refusal counts as a settings error, with
    // status 1 and not 2.
    EXPECT_EQ(run("--lang fr"), 1);
    EXPECT_EQ(testkit::read_file("err.txt"),
              "Error: invalid --lang value 'fr' (expected 'zh' or 'en')\n");
    EXPECT_TRUE(fs::exists("server.toml"));
    // The shell turns the quotes into an empty argument, so the option is present with an empty
    // value.
    EXPECT_EQ(run("--lang en --bind ''"), 1);
    EXPECT_TRUE(
        testkit::read_file("err.txt").starts_with("Error: Server config validation failed: "));
    // `stop` typed at the console saves and ends the program with status 0.
    testkit::write_file("console.txt", "stop\n");
    // Port 0 lets the system pick a free one, so the run cannot collide with another server on the
    // same machine.
    EXPECT_EQ(run("--lang en --bind 127.0.0.1:0", "console.txt"), 0);
    EXPECT_NE(testkit::read_file("out.txt").find("Orvane server stopped cleanly."),
              std::string::npos)
        << testkit::read_file("out.txt");
}

}  // namespace
}  // namespace orvane::server
