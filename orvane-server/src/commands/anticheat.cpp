// The anticheat command: the engine's state, live alerts, a player's levels,
// session exemptions, single checks on or off, and a reload of the anticheat
// settings from the settings file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/ranges.h>
#include <asio/post.hpp>

#include "builtin.hpp"
#include "orvane/anticheat/engine.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/server.hpp"
#include "support.hpp"
#include "texts.hpp"

namespace orvane::server::commands {

namespace {

using anticheat::AnticheatEngine;
using anticheat::CheckType;
namespace fs = std::filesystem;

// Runs the anticheat command: execute picks a branch by the first argument and answers the sender,
// and tab_complete offers these words, check keys or player names. The engine is required; the
// server object may be absent, and the branches that would record something in it then work on the
// engine alone or on the handle's config. A reload reads and validates the file before it changes
// anything, then updates the engine, the live config and the players' permissions in that order.
// On a runtime thread that work is posted to the blocking pool, so its answer comes after execute
// has returned.
constexpr std::array<std::string_view, 7> kSubcommands{"status", "alerts", "violations", "exempt",
                                                       "reset",  "toggle", "reload"};

std::string_view on_off(bool on, Language language) {
    return (on ? texts::text("cmd_anticheat.switch_on") : texts::text("cmd_anticheat.switch_off"))
        .in(language);
}

// What a reload found in the settings file.
struct ReadSettings {
    // config means something only with Read, error only with Failed. Missing is the default, so
    // the early returns for an absent file need not set anything.
    enum class Kind : std::uint8_t { Read, Missing, Failed } kind = Kind::Missing;
    types::config::ServerConfig config;
    std::string error;
};

// Reads the settings file without ever creating it: a file that is not there
// (or vanishes before it is opened) takes the missing-file path.
ReadSettings read_settings(const fs::path& path) {
    ReadSettings out;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Only a clear not_found ends here. Any other trouble with the status, such as a denied
    // directory, goes on to fopen, whose errno gives the message.
    if (status.type() == fs::file_type::not_found) return out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // Saved at once, before a later call can change errno.
        const int err = errno;
        // Covers a file that vanished between the status call and the open.
        if (err == ENOENT) return out;
        out.kind = ReadSettings::Kind::Failed;
        out.error = types::config::ConfigError::io(std::error_code(err, std::generic_category()))
                        .to_string();
        return out;
    }
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    // Taken before fclose, which may set errno itself. It is used only when ferror reported a
    // failure.
    const int err = errno;
    std::fclose(file);
    // Set to Failed ahead of the checks, so each failing return below only fills in error; Read is
    // set once parsing has succeeded.
    out.kind = ReadSettings::Kind::Failed;
    if (failed) {
        out.error = types::config::ConfigError::io(std::error_code(err, std::generic_category()))
                        .to_string();
        return out;
    }
    // Checked before the parser sees the text, and reported in the form of an I/O error like the
    // other read failures.
    if (!common::is_valid_utf8(text)) {
        out.error =
            types::config::ConfigError::io(std::make_error_code(std::errc::illegal_byte_sequence),
                                           "stream did not contain valid UTF-8")
                .to_string();
        return out;
    }
    auto parsed = types::config::ServerConfig::from_toml_str(text);
    if (!parsed) {
        out.error = parsed.error().to_string();
        return out;
    }
    out.kind = ReadSettings::Kind::Read;
    out.config = std::move(*parsed);
    return out;
}

// The reload proper; its messages go through the server handle.
void reload_body(ServerInner& server, AnticheatEngine& engine, plugin::ServerHandle& handle,
                 const plugin::CommandSender& sender, Language language) {
    const auto say = [&](const std::string& legacy) {
        reply_to_sender(handle, sender, types::ChatComponent::from_legacy_str(legacy));
    };
    const fs::path path = server.config_path;
    const std::string shown = path.string();
    ReadSettings read = read_settings(path);
    types::config::AnticheatConfig section;
    // Returns before anything is touched, so the running settings stay in force after an
    // unreadable or unparsable file.
    if (read.kind == ReadSettings::Kind::Failed) {
        say(texts::text("cmd_anticheat.failed_reload_config").format(language, shown, read.error));
        return;
    }
    if (read.kind == ReadSettings::Kind::Read) {
        // The whole config is validated although only its anticheat section is applied: a bad
        // value elsewhere in the file also stops the reload.
        if (auto valid = read.config.validate(); !valid) {
            say(texts::text("cmd_anticheat.config_validation_failed")
                    .format(language, shown, valid.error()));
            return;
        }
        section = std::move(read.config.anticheat);
    } else {
        // Without a file the section already in use is applied again, so checks switched by toggle
        // keep their state.
        section = server.live_config.read()->anticheat;
    }
    // The engine is given the section before it is moved into live_config; the other way round it
    // would get a moved-from value. The permission sync comes last, when both already hold the new
    // settings.
    engine.update_config(section);
    {
        // The lock lives only for this statement and is free again before the loop over the
        // players.
        server.live_config.lock()->anticheat = std::move(section);
    }
    // Changed alert and bypass nodes take effect for everyone online.
    for (const auto& player : server.all_players())
        anticheat_bridge::sync_player_anticheat_perms(server, player->uuid());
    if (read.kind == ReadSettings::Kind::Read) {
        say(texts::text("cmd_anticheat.reloaded_anticheat_configuration_from")
                .format(language, shown));
    } else {
        say(texts::text("cmd_anticheat.config_does_not_exist").format(language, shown));
    }
}

}  // namespace

CommandDescription AnticheatCommand::describe() const {
    return make_description("ac", {"anticheat"}, texts::text("command.ac.description"),
                            texts::text("command.ac.usage"), "orvane.anticheat.admin");
}

Outcome AnticheatCommand::execute(const CommandContext& context) {
    const Language language = run_language(context, language_);
    // The local pointer keeps the engine alive for the whole run, even if its owner lets go of it
    // meanwhile.
    auto engine = anticheat_.lock();
    if (!engine) {
        reply(context, texts::text("cmd_anticheat.anticheat_engine_not_attached").in(language));
        return {};
    }
    const auto& args = context.args;
    // Lowercased, so STATUS works like status. Without arguments sub is empty, matches no branch
    // and ends at the usage text.
    const std::string sub = args.empty() ? std::string() : ascii_lower(args[0]);
    const auto usage = [&] {
        reply(context, texts::text("cmd_anticheat.usage_ac_status_alerts").in(language));
        return Outcome{};
    };
    if (!context.server) return usage();
    plugin::ServerHandle& handle = *context.server;
    // May be null. Each branch below that uses it checks first.
    auto server = server_.lock();

    if (sub == "status") {
        // One copy serves the whole answer, so the count and the printed values belong to the same
        // settings.
        const auto config = engine->config();
        // Counts the checks' own switches. With the engine's main switch off the number can still
        // be above zero, which is why both are shown.
        std::size_t enabled = 0;
        for (CheckType check : anticheat::kAllChecks)
            if (config.check_config(anticheat::check_key(check)).enabled) ++enabled;
        reply(context, texts::text("cmd_anticheat.anticheat_status_engine_checks")
                           .format(language, on_off(config.enabled, language), enabled,
                                   anticheat::kCheckCount, config.lag_compensation_ms,
                                   config.max_ping_for_strict_checks_ms,
                                   on_off(config.auto_kick_enabled, language)));
        return {};
    }
    if (sub == "alerts") {
        // Turned away before the toggle, which goes by the sender's uuid.
        if (context.sender.is_console()) {
            reply(context, texts::text("cmd_anticheat.console_always_receives_all").in(language));
            return {};
        }
        const bool on = engine->toggle_alerts(context.sender.uuid);
        // The opt-out keeps a staff member's choice across permission re-syncs.
        if (server) {
            // The set names those who switched alerts off, so turning them on removes the entry.
            if (on) {
                server->anticheat_alerts_off.erase(context.sender.uuid);
            } else {
                server->anticheat_alerts_off.insert(context.sender.uuid);
            }
        }
        reply(context, texts::text("cmd_anticheat.anticheat_live_alerts")
                           .format(language, on ? "§a" : "§e",
                                   (on ? texts::text("cmd_anticheat.alerts_on")
                                       : texts::text("cmd_anticheat.alerts_off"))
                                       .in(language)));
        return {};
    }
    // The short form vl works too, though completion offers only the long word.
    if (sub == "violations" || sub == "vl") {
        if (args.size() < 2) {
            reply(context, texts::text("cmd_anticheat.usage_ac_violations_player").in(language));
            return {};
        }
        auto target = resolve_target_uuid(handle, args[1]);
        if (!target) {
            reply(context, target.error());
            return {};
        }
        const auto levels = engine->get_violations(*target);
        // No levels gets its own answer, so the list below is never printed empty.
        if (levels.empty()) {
            reply(
                context,
                texts::text("cmd_anticheat.player_no_active_violations").format(language, args[1]));
            return {};
        }
        std::vector<std::string> items;
        for (const auto& [check, level] : levels)
            items.push_back(fmt::format(
                "{}: {:.1f}", anticheat::localized_name(check, language == Language::En), level));
        // Sorted as finished text, so the same levels list in the same order each time. Levels
        // show one decimal: 12.34 appears as 12.3.
        std::sort(items.begin(), items.end());
        reply(context, texts::text("cmd_anticheat.violations")
                           .format(language, args[1], fmt::join(items, ", ")));
        return {};
    }
    if (sub == "reset") {
        if (args.size() < 2) {
            reply(context, texts::text("cmd_anticheat.usage_ac_reset_player").in(language));
            return {};
        }
        // Resolves a uuid from the name, as violations does; exempt instead asks for an online
        // player.
        auto target = resolve_target_uuid(handle, args[1]);
        if (!target) {
            reply(context, target.error());
            return {};
        }
        engine->reset_violations(*target);
        reply(context, texts::text("cmd_anticheat.cleared_anticheat_violation_levels")
                           .format(language, args[1]));
        return {};
    }
    if (sub == "exempt") {
        if (args.size() < 2) {
            reply(context, texts::text("cmd_anticheat.usage_ac_exempt_player").in(language));
            return {};
        }
        // Without a third argument the player is exempted. Only off, 0 and false lift it, and any
        // word outside the two groups is refused before anything changes.
        bool on = true;
        if (args.size() > 2) {
            const std::string state = ascii_lower(args[2]);
            if (state == "off" || state == "0" || state == "false") {
                on = false;
            } else if (state != "on" && state != "1" && state != "true") {
                reply(context, texts::text("cmd_anticheat.invalid_exemption_state_usage")
                                   .format(language, state));
                return {};
            }
        }
        auto player = handle.get_player_by_name(args[1]);
        if (!player) {
            reply(context,
                  texts::text("cmd_anticheat.player_not_online_cannot").format(language, args[1]));
            return {};
        }
        // With a server the choice goes into its exemption set and the sync follows from it;
        // without one the flag is set on the engine directly.
        if (server) {
            if (on) {
                server->anticheat_exempted.insert(player->uuid);
            } else {
                server->anticheat_exempted.erase(player->uuid);
            }
            anticheat_bridge::sync_player_anticheat_perms(*server, player->uuid);
            // Asked after the sync: a player can remain exempt for another reason once the manual
            // entry is gone, and a plain "off" would then mislead the sender.
            if (!on && engine->is_player_exempt(player->uuid)) {
                reply(context, texts::text("cmd_anticheat.removed_manual_exemption_but")
                                   .format(language, player->name));
                return {};
            }
        } else {
            engine->set_player_exempt(player->uuid, on);
        }
        reply(context, texts::text("cmd_anticheat.set_anticheat_exemption")
                           .format(language, player->name, on_off(on, language)));
        return {};
    }
    if (sub == "toggle") {
        if (args.size() < 2) {
            reply(context, texts::text("cmd_anticheat.usage_ac_toggle_check").in(language));
            return {};
        }
        const auto check = anticheat::check_from_name(args[1]);
        if (!check) {
            reply(context,
                  texts::text("cmd_anticheat.unknown_anticheat_check").format(language, args[1]));
            return {};
        }
        // The new state is the opposite of the check's own switch, whatever the engine's main
        // switch says.
        const bool now_on = !engine->config().check_config(anticheat::check_key(*check)).enabled;
        engine->set_check_enabled(*check, now_on);
        if (server) {
            // Read back from the engine so that live_config matches what it now uses, and fetched
            // before the live_config lock is taken. The settings file is not written, so a later
            // reload that reads it replaces the toggle.
            auto section = engine->config();
            server->live_config.lock()->anticheat = std::move(section);
        }
        reply(context, texts::text("cmd_anticheat.anticheat_check_now")
                           .format(language, now_on ? "§a" : "§e",
                                   anticheat::localized_name(*check, language == Language::En),
                                   (now_on ? texts::text("cmd_anticheat.check_on")
                                           : texts::text("cmd_anticheat.check_off"))
                                       .in(language)));
        return {};
    }
    if (sub == "reload") {
        // Without a server there is no path to read from, so the config held by the handle is
        // applied as it is.
        if (!server) {
            engine->update_config(handle.config().anticheat);
            reply(context,
                  texts::text("cmd_anticheat.reloaded_anticheat_configuration").in(language));
            return {};
        }
        // Off the runtime threads blocking on the file is acceptable, so the reload runs here and
        // has answered by the time execute returns.
        if (!on_runtime_thread()) {
            reload_body(*server, *engine, handle, context.sender, language);
            return {};
        }
        // The file work leaves the connection task; the body answers when done.
        asio::post(blocking_pool(), [server = std::move(server), engine = std::move(engine),
                                     handle = context.server, sender = context.sender, language] {
            reload_body(*server, *engine, *handle, sender, language);
        });
        return {};
    }
    return usage();
}

std::vector<std::string> AnticheatCommand::tab_complete(const CommandContext& context) {
    const auto& args = context.args;
    // An empty prefix matches each word, so completing with nothing typed lists all seven.
    if (args.size() <= 1) {
        const std::string prefix = args.empty() ? "" : ascii_lower(args[0]);
        std::vector<std::string> out;
        for (std::string_view sub : kSubcommands)
            if (sub.starts_with(prefix)) out.emplace_back(sub);
        return out;
    }
    // Only the word right after toggle is completed from the check keys.
    if (args.size() == 2 && ascii_lower(args[0]) == "toggle") {
        const std::string prefix = ascii_lower(args[1]);
        std::vector<std::string> out;
        for (CheckType check : anticheat::kAllChecks) {
            const std::string_view key = anticheat::check_key(check);
            if (key.starts_with(prefix)) out.emplace_back(key);
        }
        return out;
    }
    // Any other later word is handed to player name completion, also after words that take no
    // player, such as status.
    return complete_player_name(context, server_, 1);
}

}  // namespace orvane::server::commands
