// The command line of orvane-server (CLI11), the settings overrides, the
// DizEraz root rule and the program's exit statuses.
#include "orvane/server/main/options.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "orvane/common/log.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/startup.hpp"
#include "orvane/types/i18n.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace fs = std::filesystem;
using types::ServerLanguage;
using types::config::ServerConfig;

namespace {

// Every option that takes a value, with where its text goes.
struct Storage {
    // CLI11 writes into these strings through references, so they must live as long as the app
    // that was given them; Parser holds both.
    std::string config, lang, bind, world_gen, world_dir, plugins_dir, data_dir, log_level;
    std::string dizeraz_config, dzaddons_config, lobby_config, killtitle_data,
        owner_announcer_config;
    std::string skins_config, skins_data;
};

const CLI::Validator& non_empty_path() {
    // The check function follows CLI11's convention: an empty string accepts the value, anything
    // else is the error message. The validator is static because a reference to it is returned.
    static const CLI::Validator v(
        [](std::string& s) {
            return s.empty() ? std::string("a path value must not be empty") : std::string();
        },
        "");
    return v;
}

// Declares the options in its constructor, lets app.parse fill the bound strings and flags, and
// turns them into a Cli in finish(). The app holds references into s and cli, so the object must
// stay where it was built.
struct Parser {
    CLI::App app{std::string(kProgramAbout), std::string(kProgramName)};
    Storage s;
    Cli cli;
    // Kept so that finish() can ask whether the option was given. These five have no default here,
    // and an absent one must stay distinct from one that was given.
    CLI::Option* lang = nullptr;
    CLI::Option* bind = nullptr;
    CLI::Option* world_gen = nullptr;
    CLI::Option* world_dir = nullptr;
    CLI::Option* plugins_dir = nullptr;

    Parser() {
        app.set_version_flag("-V,--version", fmt::format("{} {}", kProgramName, kProgramVersion));
        auto path = [&](const char* name, std::string& into, const char* value_name,
                        const char* help, const fs::path& def) {
            // The default goes into the bound string first, because finish() copies that string
            // back whether or not the option was given. The same text is shown as the default in
            // the help.
            into = def.string();
            return app.add_option(name, into, help)
                ->type_name(value_name)
                ->check(non_empty_path())
                ->default_str(into);
        };
        auto text = [&](const char* name, std::string& into, const char* value_name,
                        const char* help) {
            // Neither a default nor a check is attached here; a value such as the language is
            // checked later, in apply_overrides.
            return app.add_option(name, into, help)->type_name(value_name);
        };
        auto flag = [&](const char* name, bool& into, const char* help) {
            app.add_flag(name, into, help)->disable_flag_override();
        };
        path("--config", s.config, "CONFIG",
             "Server TOML config path (auto-generated with defaults if missing)", cli.config);
        lang = text("--lang", s.lang, "LANG", "Override server language (\"zh\" or \"en\")");
        bind = text("--bind", s.bind, "BIND", "覆盖 TCP 监听地址与端口（例如 0.0.0.0:25565）");
        flag("--bungeecord", cli.bungeecord,
             "启用 BungeeCord / Waterfall IP 转发并将 online_mode 设为 false");
        world_gen = text("--world-gen", s.world_gen, "WORLD_GEN",
                         "覆盖默认世界生成器类型（flat、void、empty、default）");
        // Declared by hand, since the path helper would give it a default and this one has none;
        // the check for an empty path is kept.
        world_dir = app.add_option("--world-dir", s.world_dir, "覆盖默认 Anvil 区块世界存储目录")
                        ->type_name("WORLD_DIR")
                        ->check(non_empty_path());
        plugins_dir = text("--plugins-dir", s.plugins_dir, "PLUGINS_DIR", "覆盖动态插件扫描目录");
        path("--data-dir", s.data_dir, "DATA_DIR",
             "服务器持久化数据目录（存放 ops.json 与 banned-players.json）", cli.data_dir);
        // Seeded with the default for the same reason as the paths: finish() copies it back
        // unconditionally.
        s.log_level = cli.log_level;
        text("--log-level", s.log_level, "LOG_LEVEL",
             "日志输出等级过滤（error、warn、info、debug、trace）")
            ->default_str(cli.log_level);
        flag("--with-example-plugin", cli.with_example_plugin,
             "启用内置 ExamplePlugin 示例插件（生产环境默认关闭）");
        flag("--no-example-plugin", cli.no_example_plugin, "不自动注册内置 ExamplePlugin 示例插件");
        flag("--no-dizeraz", cli.no_dizeraz, "不自动注册内置DizEraz 插件");
        flag("--no-dzaddons", cli.no_dzaddons,
             "不自动注册内置DizEraz 特殊玩法扩展 (DzAddons) 插件");
        flag("--no-lobby", cli.no_lobby, "不自动注册内置主城大厅 (Lobby) 插件");
        path("--dizeraz-config", s.dizeraz_config, "DIZERAZ_CONFIG", "DizEraz 全局配置文件路径",
             cli.dizeraz_config);
        path("--dzaddons-config", s.dzaddons_config, "DZADDONS_CONFIG",
             "DizEraz 特殊玩法扩展 (DzAddons) 配置文件路径", cli.dzaddons_config);
        path("--lobby-config", s.lobby_config, "LOBBY_CONFIG", "主城大厅 (Lobby) 配置文件路径",
             cli.lobby_config);
        flag("--no-killtitle", cli.no_killtitle, "不自动注册内置击杀称号 (KillTitle) 插件");
        flag("--no-owner-announcer", cli.no_owner_announcer,
             "不自动注册内置服主进服播报 (OwnerAnnouncer) 插件");
        path("--killtitle-data", s.killtitle_data, "KILLTITLE_DATA", "击杀称号 JSON 持久化数据路径",
             cli.killtitle_data);
        path("--owner-announcer-config", s.owner_announcer_config, "OWNER_ANNOUNCER_CONFIG",
             "服主进服播报配置文件路径", cli.owner_announcer_config);
        flag("--no-skins", cli.no_skins, "不自动注册内置皮肤修复与换肤 (Skins) 插件");
        path("--skins-config", s.skins_config, "SKINS_CONFIG", "皮肤修复与换肤插件配置文件路径",
             cli.skins_config);
        path("--skins-data", s.skins_data, "SKINS_DATA", "皮肤缓存与玩家绑定 JSON 持久化数据路径",
             cli.skins_data);
    }

    // Call this only after app.parse has succeeded. Options with a default are copied as they
    // stand; the five optional ones are set only when count() is above zero, so that
    // apply_overrides can leave the value from the settings file alone when the option is absent.
    Cli finish() {
        cli.config = s.config;
        if (lang->count() > 0) cli.lang = s.lang;
        if (bind->count() > 0) cli.bind = s.bind;
        if (world_gen->count() > 0) cli.world_gen = s.world_gen;
        if (world_dir->count() > 0) cli.world_dir = fs::path(s.world_dir);
        if (plugins_dir->count() > 0) cli.plugins_dir = s.plugins_dir;
        cli.data_dir = s.data_dir;
        cli.log_level = s.log_level;
        cli.dizeraz_config = s.dizeraz_config;
        cli.dzaddons_config = s.dzaddons_config;
        cli.lobby_config = s.lobby_config;
        cli.killtitle_data = s.killtitle_data;
        cli.owner_announcer_config = s.owner_announcer_config;
        cli.skins_config = s.skins_config;
        cli.skins_data = s.skins_data;
        return cli;
    }
};

// Splits at both kinds of slash and drops empty components, so "config//lobby.toml" and
// "config\lobby.toml" both give "config" and "lobby.toml". A leading slash leaves no trace in the
// result, so callers that care must test for it first.
std::vector<std::string> split_components(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) out.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next
            // component is collected.
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

}  // namespace

std::string command_line_help() {
    Parser p;
    return p.app.help();
}

// Gives either the parsed options or an exit: a status, text for standard output and text for
// standard error. Help and version end with status 0 and fill the first text; usage errors end
// with status 2 and fill the second. Nothing is printed here. The first argument is taken as the
// program name.
std::expected<Cli, CommandLineExit> parse_command_line(std::span<const std::string> args) {
    auto usage_error = [](const std::string& what) {
        return std::unexpected(CommandLineExit{
            2,
            {},
            fmt::format("error: {}\n\nUsage: {} [OPTIONS]\n\nFor more information, try '--help'.\n",
                        what, kProgramName)});
    };
    // A switch takes no value, not even "--switch=true".
    static constexpr std::string_view kSwitches[] = {
        "--bungeecord",   "--with-example-plugin", "--no-example-plugin",
        "--no-dizeraz",   "--no-dzaddons",         "--no-lobby",
        "--no-killtitle", "--no-owner-announcer",  "--no-skins"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // What follows a bare "--" is not an option, so the scan for switches stops there.
        if (a == "--") break;
        for (const std::string_view sw : kSwitches) {
            // For "--no-lobby=yes" the switch is 10 characters long, the character at index 10 is
            // '=', and the value reported is "yes". The size test comes first so that the index
            // stays inside the argument.
            if (a.size() > sw.size() && a.starts_with(sw) && a[sw.size()] == '=') {
                return usage_error(
                    fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                a.substr(sw.size() + 1), sw));
            }
        }
    }
    Parser p;
    std::vector<const char*> argv;
    argv.reserve(args.size());
    // The pointers borrow from args, which stays alive through the parse.
    for (const auto& a : args) argv.push_back(a.c_str());
    // CLI11 signals help and version by exceptions that derive from ParseError, so their handlers
    // must come first; otherwise asking for help would end as a usage error with status 2.
    try {
        p.app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        return std::unexpected(CommandLineExit{0, p.app.help(), {}});
    } catch (const CLI::CallForAllHelp&) {
        return std::unexpected(CommandLineExit{0, p.app.help("", CLI::AppFormatMode::All), {}});
    } catch (const CLI::CallForVersion& e) {
        return std::unexpected(CommandLineExit{0, std::string(e.what()) + "\n", {}});
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    return p.finish();
}

// True only for a relative path whose components are exactly "config" and "lobby.toml". Rooted
// paths are refused before the split, which would lose the leading slash. "./config/lobby.toml"
// does not match, because "." counts as a component.
bool is_default_lobby_path(const fs::path& path) {
    const std::string text = path.string();
    if (text.empty() || text.front() == '/' || text.front() == '\\') return false;
    return split_components(text) == std::vector<std::string>{"config", "lobby.toml"};
}

// Puts the command line's values over the loaded settings. The optional texts are moved out of cli
// and reset, so a second call with the same cli would not apply them again. The language goes
// first, because the message of the day and the lobby file depend on the final choice.
common::Result<void> apply_overrides(Cli& cli, ServerConfig& config) {
    if (cli.lang) {
        const std::string value = std::move(*cli.lang);
        cli.lang.reset();
        auto parsed = ServerLanguage::parse_str(value);
        if (!parsed)
            return common::fail(
                fmt::format("invalid --lang value '{}' (expected 'zh' or 'en')", value));
        config.language = *parsed;
    }
    if (config.language == ServerLanguage::En) {
        // Only the built-in Chinese text is swapped for the English one; a message that the
        // settings file changed is kept.
        if (config.network.motd == types::config::chinese_motd)
            config.network.motd = std::string(types::config::english_motd);
        // The error code selects the overload that does not throw; a failed lookup counts as no
        // such file, and the lobby path stays as it was. The lookup is relative to the working
        // directory.
        std::error_code ec;
        if (is_default_lobby_path(cli.lobby_config) &&
            fs::is_regular_file("config/lobby.en.toml", ec)) {
            cli.lobby_config = "config/lobby.en.toml";
        }
    }
    if (cli.bind) {
        config.network.bind_address = std::move(*cli.bind);
        cli.bind.reset();
    }
    // The two settings go together: behind BungeeCord the proxy authenticates the players, so the
    // server behind it must not do so again.
    if (cli.bungeecord) {
        config.bungeecord.enabled = true;
        config.network.online_mode = false;
    }
    if (cli.world_gen) {
        config.world.level_type = std::move(*cli.world_gen);
        cli.world_gen.reset();
    }
    if (cli.plugins_dir) {
        config.plugins.directory = std::move(*cli.plugins_dir);
        cli.plugins_dir.reset();
    }
    return {};
}

// Loads the settings, applies the command line and then validates, in that order, so that
// overridden values are validated too. The warnings pointer may be null, and it is written only on
// success.
common::Result<ServerConfig> prepare_settings(Cli& cli,
                                              std::vector<types::config::ConfigWarning>* warnings) {
    std::error_code ec;
    // Taken before the load, which may create the file, because the error text below depends on
    // it. symlink_status does not follow links, so a link with no target counts as existing.
    const bool existed = fs::symlink_status(cli.config, ec).type() != fs::file_type::not_found;
    auto loaded = ServerConfig::load_or_create(cli.config);
    if (!loaded) {
        // The settings error says what went wrong; the context says with which file.
        const char* action = loaded.error().kind() != types::config::ConfigError::Kind::Io
                                 ? "cannot load the settings file"
                             : existed ? "cannot read the settings file"
                                       : "cannot write the default settings file";
        return std::unexpected(common::Error(loaded.error().to_string())
                                   .context(fmt::format("{} '{}'", action, cli.config.string())));
    }
    ServerConfig config = std::move(*loaded);
    if (auto applied = apply_overrides(cli, config); !applied)
        return std::unexpected(applied.error());
    auto valid = config.validate();
    if (!valid) {
        // The language here is the one after the overrides, so a language given on the command
        // line also decides the language of this message.
        if (config.language == ServerLanguage::En) {
            return common::fail(fmt::format("Server config validation failed: {}", valid.error()));
        }
        return common::fail(fmt::format("服务端配置校验失败：{}", valid.error()));
    }
    // A successful validation still yields a list of warnings, which is handed on if the caller
    // asked for it.
    if (warnings != nullptr) *warnings = std::move(*valid);
    return config;
}

// Finds the directory that stands above the usual config/dizeraz/dizeraz.toml, or else the
// directory of the file. "srv/config/dizeraz/dizeraz.toml" gives "srv" and "other/my.toml" gives
// "other". Where nothing is left, as for "my.toml" or the usual path alone, the result is "." and
// not an empty path.
fs::path dizeraz_root_from_config(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const auto& c : path) parts.push_back(c);
    // A trailing separator gives an empty last element; it is not a component.
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    const std::size_t n = parts.size();
    if (n >= 3 && parts[n - 3] == "config" && parts[n - 2] == "dizeraz" &&
        parts[n - 1] == "dizeraz.toml") {
        fs::path root;
        // Joins everything but the last three components; for four components only index 0 passes
        // the test.
        for (std::size_t i = 0; i + 3 < n; ++i) root /= parts[i];
        return root.empty() ? fs::path(".") : root;
    }
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Prints the first entry of the chain as the error and the rest as its causes. A single cause gets
// no number; several are numbered from 0, so a chain of a, b, c lists "0: b" and "1: c". An empty
// chain gives just the prefix.
std::string error_report(const common::Error& error) {
    const auto& chain = error.chain();
    std::string out = "Error: " + (chain.empty() ? std::string() : chain.front());
    if (chain.size() > 1) {
        out += "\n\nCaused by:";
        for (std::size_t i = 1; i < chain.size(); ++i) {
            if (chain.size() > 2) {
                out += fmt::format("\n    {}: {}", i - 1, chain[i]);
            } else {
                out += "\n    " + chain[i];
            }
        }
    }
    return out;
}

// Runs the whole program and gives its exit status: the parser's own status for help, version or
// usage errors, 1 for a reported failure, 0 for success. With an empty async_main it stops once
// the settings have been loaded and validated.
int program_main(int argc, char** argv, const AsyncMain& async_main) {
    std::vector<std::string> args(argv, argv + argc);
    auto parsed = parse_command_line(args);
    if (!parsed) {
        // The parser fills only one of the two texts, so both can be written without asking which
        // case it is.
        std::fputs(parsed.error().out.c_str(), stdout);
        std::fputs(parsed.error().err.c_str(), stderr);
        std::fflush(stdout);
        return parsed.error().status;
    }
    Cli cli = std::move(*parsed);

    // Logging is set up before the settings are read, with the level from the command line, so
    // that later steps can log.
    if (!common::log::init_logging(cli.log_level)) {
        std::fputs("Unable to install global subscriber\n", stderr);
        std::abort();
    }

    auto report = [](const common::Error& e) {
        std::fprintf(stderr, "%s\n", error_report(e).c_str());
        return 1;
    };
    std::error_code ec;
    // Asked before prepare_settings, which writes the file when it is missing; afterwards a first
    // start could no longer be told from a later one.
    const bool first_start = fs::symlink_status(cli.config, ec).type() == fs::file_type::not_found;
    auto settings = prepare_settings(cli);
    if (!settings) return report(settings.error());

    if (!async_main) {
        const auto language = settings->language;
        common::log::info(texts::text("main.settings_loaded_validated_build").in(language),
                          {{"config", cli.config.string()}});
        return 0;
    }
    // Only the start that wrote the settings file lays out the rest, so
    // later starts do no work and a chosen layout is left as it is.
    if (first_start) lay_out_first_start(startup_options_from(cli), *settings);
    std::unique_ptr<Runtime> runtime;
    const std::uint64_t workers = settings->performance.worker_threads;
    const auto language = settings->language;
    // Checked before the runtime is built, so that an impossible count gives a message that names
    // the limit. A count equal to the limit passes, and where the platform reports no limit the
    // check is skipped.
    if (const auto limit = common::platform::max_threads_per_process(); limit && workers > *limit) {
        return report(common::Error(
            texts::text("main.performance_worker_threads_more").format(language, workers, *limit)));
    }
    try {
        runtime = std::make_unique<Runtime>(static_cast<std::size_t>(workers));
    } catch (const std::exception& e) {
        return report(common::Error(e.what()).context(
            texts::text("main.cannot_start_performance_worker").format(language, workers)));
    }
    // Starts out as a failure, so that success has to be assigned by the run itself.
    common::Result<void> ran = common::fail("start-up sequence did not complete");
    try {
        // The settings are moved into the main task here and must not be read afterwards. An
        // exception becomes an ordinary failure, so the shutdown below still runs and the error is
        // reported with status 1.
        ran = runtime->block_on(async_main(cli, std::move(*settings)));
    } catch (const std::exception& e) {
        ran = common::fail(e.what());
    }
    // Remaining tasks are dropped; blocking work already running is waited for.
    runtime->shutdown();
    if (!ran) return report(ran.error());
    return 0;
}

}  // namespace orvane::server
