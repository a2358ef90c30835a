// Reading the DizEraz files with errors and warnings that point the operator
// at the file and key to fix.
#include "manager/game_files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/types/config/paths.hpp"

namespace orvane::dizeraz::game_files {
namespace {

namespace fs = std::filesystem;
constexpr common::log::Logger logger{"orvane_dizeraz"};

// Longer than this a time setting is surely a slip of the keyboard.
constexpr std::uint64_t kOneDaySecs = 24 * 60 * 60;

bool english(types::ServerLanguage language) {
    return language == types::ServerLanguage::En;
}

std::string file_label(types::ServerLanguage language, FileKind kind, const fs::path& file) {
    const std::string shown = shown_path(file);
    if (english(language))
        return kind == FileKind::Settings ? fmt::format("DizEraz settings file \"{}\"", shown)
                                          : fmt::format("Arena file \"{}\"", shown);
    return kind == FileKind::Settings ? fmt::format("DizEraz 配置文件 \"{}\"", shown)
                                      : fmt::format("竞技场文件 \"{}\"", shown);
}

common::Error climbing_path(types::ServerLanguage language, FileKind kind, const fs::path& file,
                            std::string_view key, std::string_view value) {
    return file_error(
        language, kind, file, key,
        english(language)
            ? fmt::format(
                  "the relative path \"{}\" climbs out of its folder through \"..\"; refused",
                  value)
            : fmt::format("相对路径 \"{}\" 经由 \"..\" 跳出所在目录，已拒绝", value));
}

}  // namespace

std::string shown_path(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec) return path.string();
    const fs::path here = fs::current_path(ec).lexically_normal();
    if (ec) return absolute.string();
    const fs::path below = absolute.lexically_relative(here);
    if (below.empty() || *below.begin() == "..") return absolute.string();
    return below.string();
}

common::Error file_error(types::ServerLanguage language, FileKind kind, const fs::path& file,
                         std::string_view key, std::string_view what) {
    const std::string label = file_label(language, kind, file);
    if (key.empty())
        return common::Error(english(language) ? fmt::format("{}: {}", label, what)
                                               : fmt::format("{}：{}", label, what));
    return common::Error(english(language) ? fmt::format("{}, key `{}`: {}", label, key, what)
                                           : fmt::format("{}，键 `{}`：{}", label, key, what));
}

common::Error file_error(types::ServerLanguage language, FileKind kind, const fs::path& file,
                         const common::TomlError& error) {
    return file_error(language, kind, file, error.key_path(), error.message());
}

common::Result<std::string> read_text(types::ServerLanguage language, FileKind kind,
                                      const fs::path& file) {
    std::error_code ec;
    if (fs::is_directory(file, ec))
        return std::unexpected(file_error(
            language, kind, file, {}, std::error_code(EISDIR, std::generic_category()).message()));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(file_error(
            language, kind, file, {},
            std::error_code(errno != 0 ? errno : EIO, std::generic_category()).message()));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(file_error(language, kind, file, {},
                                          std::error_code(EIO, std::generic_category()).message()));
    if (!common::is_valid_utf8(text))
        return std::unexpected(
            file_error(language, kind, file, {}, "stream did not contain valid UTF-8"));
    return text;
}

common::Result<dizeraz_api::DizerazGlobalConfig> read_settings(types::ServerLanguage language,
                                                               const fs::path& file) {
    auto text = read_text(language, FileKind::Settings, file);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = dizeraz_api::DizerazGlobalConfig::from_toml(*text);
    if (!parsed)
        return std::unexpected(file_error(language, FileKind::Settings, file, parsed.error()));
    for (const auto& [key, value] :
         {std::pair<std::string_view, const std::string&>{"stats_file", parsed->stats_file},
          {"arenas_dir", parsed->arenas_dir}})
        if (types::config::climbs_out_of_folder(value))
            return std::unexpected(climbing_path(language, FileKind::Settings, file, key, value));
    return std::move(*parsed);
}

common::Result<dizeraz_api::ArenaConfig> read_arena(types::ServerLanguage language,
                                                    const fs::path& file) {
    auto text = read_text(language, FileKind::Arena, file);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = dizeraz_api::ArenaConfig::deserialize(*text);
    if (!parsed)
        return std::unexpected(file_error(language, FileKind::Arena, file, parsed.error()));
    // The id names the arena's entities and may name files made for it.
    if (types::config::climbs_out_of_folder(parsed->id))
        return std::unexpected(file_error(
            language, FileKind::Arena, file, "id",
            english(language)
                ? fmt::format("the arena id \"{}\" holds a \"..\" path step; refused", parsed->id)
                : fmt::format("竞技场 ID \"{}\" 含有 \"..\" 路径段，已拒绝", parsed->id)));
    if (types::config::climbs_out_of_folder(parsed->world_dir))
        return std::unexpected(
            climbing_path(language, FileKind::Arena, file, "world_dir", parsed->world_dir));
    return std::move(*parsed);
}

void warn_settings(types::ServerLanguage language, const fs::path& file,
                   const dizeraz_api::DizerazGlobalConfig& config) {
    const std::string shown = shown_path(file);
    const std::pair<std::string_view, std::uint64_t> times[] = {
        {"countdown_seconds", config.countdown_seconds},
        {"fast_countdown_seconds", config.fast_countdown_seconds},
        {"respawn_seconds", config.respawn_seconds},
        {"reconnect_grace_seconds", config.reconnect_grace_seconds},
        {"kill_credit_seconds", config.kill_credit_seconds},
    };
    for (const auto& [key, seconds] : times)
        if (seconds > kOneDaySecs)
            logger.warn(english(language)
                            ? "a DizEraz time setting is longer than a day; it is used as written"
                            : "DizEraz 时间设置超过一天，仍按所写数值使用",
                        {{"file", shown}, {"key", key}, {"seconds", seconds}});
}

void warn_missing_arenas_dir(types::ServerLanguage language, const fs::path& settings,
                             const fs::path& dir) {
    logger.warn(
        english(language) ? "the arena folder does not exist; no arena is loaded from files"
                          : "竞技场目录不存在，未从文件加载任何竞技场",
        {{"file", shown_path(settings)}, {"key", "arenas_dir"}, {"folder", shown_path(dir)}});
}

void warn_unknown_lobby_world(types::ServerLanguage language, const fs::path& settings,
                              std::string_view world) {
    logger.warn(english(language) ? "the DizEraz lobby world is not loaded; players who leave an "
                                    "arena cannot be sent to it"
                                  : "DizEraz 大厅世界未加载，离开竞技场的玩家无法被送往该世界",
                {{"file", shown_path(settings)}, {"key", "lobby_world"}, {"world", world}});
}

std::size_t warn_arenas(types::ServerLanguage language, const std::vector<ArenaFile>& files) {
    const bool en = english(language);
    std::map<std::string_view, const ArenaFile*> last;
    for (const ArenaFile& f : files) {
        const dizeraz_api::ArenaConfig& c = f.config;
        const std::string shown = shown_path(f.path);
        if (const auto earlier = last.find(c.id); earlier != last.end())
            logger.warn(en ? "two arena files use the same id; the later file replaces the "
                             "earlier one"
                           : "两个竞技场文件使用相同的 ID，后读取的文件替换先前的",
                        {{"file", shown},
                         {"key", "id"},
                         {"id", c.id},
                         {"earlier", shown_path(earlier->second->path)}});
        last[c.id] = &f;
        // The countdown waits for at least two players.
        const std::uint64_t need = std::max<std::uint64_t>(c.min_players, 2);
        if (need > c.max_players)
            logger.warn(en ? "the arena needs more players to start than it holds; its countdown "
                             "never starts"
                           : "竞技场开局所需人数多于其容量，倒计时永远不会开始",
                        {{"file", shown},
                         {"key", c.min_players > c.max_players ? "min_players" : "max_players"},
                         {"min_players", c.min_players},
                         {"max_players", c.max_players}});
        if (c.team_size == 0)
            logger.warn(en ? "a team size of 0 is taken as 1 player per team"
                           : "队伍人数 0 按每队 1 人处理",
                        {{"file", shown}, {"key", "team_size"}});
        if (c.teams.empty())
            logger.warn(en ? "the arena has no teams; no match can be played in it"
                           : "竞技场没有任何队伍，无法进行对局",
                        {{"file", shown}, {"key", "teams"}});
    }
    return static_cast<std::size_t>(std::ranges::count_if(last, [](const auto& entry) {
        const dizeraz_api::ArenaConfig& c = entry.second->config;
        return c.enabled && !c.teams.empty() &&
               std::max<std::uint64_t>(c.min_players, 2) <= c.max_players;
    }));
}

}  // namespace orvane::dizeraz::game_files
