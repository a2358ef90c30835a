// The lobby file: defaults, reading and the atomic save.
#include "orvane/lobby/config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "orvane/common/state_file.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/lobby/npc_skins.hpp"
#include "texts.hpp"

template <>
struct orvane::common::TomlRecord<orvane::lobby::LobbySpawnConfig> {
    using R = orvane::lobby::LobbySpawnConfig;
    static constexpr std::string_view name = "LobbySpawnConfig";
    static constexpr auto fields() {
        return std::tuple{toml_required("x", &R::x), toml_required("y", &R::y),
                          toml_required("z", &R::z), toml_field("yaw", &R::yaw),
                          toml_field("pitch", &R::pitch)};
    }
};

template <>
struct orvane::common::TomlRecord<orvane::lobby::LobbyNpcConfig> {
    using R = orvane::lobby::LobbyNpcConfig;
    static constexpr std::string_view name = "LobbyNpcConfig";
    static constexpr auto fields() {
        return std::tuple{toml_required("id", &R::id),
                          toml_required("name", &R::name),
                          toml_required("x", &R::x),
                          toml_required("y", &R::y),
                          toml_required("z", &R::z),
                          toml_field("yaw", &R::yaw),
                          toml_field("pitch", &R::pitch),
                          toml_field("action", &R::action),
                          toml_field("look_at_players", &R::look_at_players),
                          toml_field("hologram_lines", &R::hologram_lines),
                          toml_field("skin_name", &R::skin_name),
                          toml_field("skin_value", &R::skin_value),
                          toml_field("skin_signature", &R::skin_signature)};
    }
};

template <>
struct orvane::common::TomlRecord<orvane::lobby::LobbyConfig> {
    using R = orvane::lobby::LobbyConfig;
    static constexpr std::string_view name = "LobbyConfig";
    static constexpr auto fields() {
        return std::tuple{toml_field("world_name", &R::world_name),
                          toml_field("world_dir", &R::world_dir),
                          toml_field("void_y", &R::void_y),
                          toml_field("protect_blocks", &R::protect_blocks),
                          toml_field("disable_pvp", &R::disable_pvp),
                          toml_field("scoreboard_title", &R::scoreboard_title),
                          toml_field("scoreboard_footer", &R::scoreboard_footer),
                          toml_field("spawn", &R::spawn),
                          toml_field("npcs", &R::npcs)};
    }
};

namespace orvane::lobby {

namespace {

namespace fs = std::filesystem;
using types::ServerLanguage;

struct NpcPlace {
    std::string_view id;
    std::string_view action;
    double x, y, z;
    float yaw;
    std::string_view skin;
};

struct NpcTexts {
    types::LocalText name;
    std::array<types::LocalText, 3> lines;
};

constexpr std::array<NpcPlace, 7> npc_places = {{
    {"dz_solo", "join_solo", -9.5, 66.0, -10.5, -42.0F, builtin_skin_keys[0]},
    {"dz_doubles", "join_doubles", -5.5, 66.0, -12.5, -23.0F, builtin_skin_keys[1]},
    {"dz_quads", "join_quads", -1.5, 66.0, -13.5, -8.0F, builtin_skin_keys[2]},
    {"dz_quick_join", "quick_join", 2.5, 66.0, -13.5, 8.0F, builtin_skin_keys[0]},
    {"dz_stats", "stats", 6.5, 66.0, -12.5, 23.0F, builtin_skin_keys[1]},
    {"dz_shop", "quick_buy", 10.5, 66.0, -10.5, 42.0F, builtin_skin_keys[2]},
    {"dz_rush", "join_rush", 0.5, 65.0, -5.5, 0.0F, builtin_skin_keys[3]},
}};

constexpr std::array<NpcTexts, 7> npc_texts = {{
    {texts::text("npc.solo.name"),
     {texts::text("npc.solo.line_1"), texts::text("npc.solo.line_2"),
      texts::text("npc.solo.line_3")}},
    {texts::text("npc.doubles.name"),
     {texts::text("npc.doubles.line_1"), texts::text("npc.doubles.line_2"),
      texts::text("npc.doubles.line_3")}},
    {texts::text("npc.quads.name"),
     {texts::text("npc.quads.line_1"), texts::text("npc.quads.line_2"),
      texts::text("npc.quads.line_3")}},
    {texts::text("npc.quick_join.name"),
     {texts::text("npc.quick_join.line_1"), texts::text("npc.quick_join.line_2"),
      texts::text("npc.quick_join.line_3")}},
    {texts::text("npc.stats.name"),
     {texts::text("npc.stats.line_1"), texts::text("npc.stats.line_2"),
      texts::text("npc.stats.line_3")}},
    {texts::text("npc.shop.name"),
     {texts::text("npc.shop.line_1"), texts::text("npc.shop.line_2"),
      texts::text("npc.shop.line_3")}},
    {texts::text("npc.rush.name"),
     {texts::text("npc.rush.line_1"), texts::text("npc.rush.line_2"),
      texts::text("npc.rush.line_3")}},
}};

common::Error io_error(int err) {
    return common::Error(
        fmt::format("{} (os error {})", std::generic_category().message(err), err));
}

common::Result<std::string> read_text(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return std::unexpected(io_error(EISDIR));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(io_error(errno != 0 ? errno : EIO));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(io_error(EIO));
    if (!common::is_valid_utf8(text)) return common::fail("stream did not contain valid UTF-8");
    return text;
}

// Writes all of `text` to a new file, flushed to disk.
common::Result<void> write_new_file(const fs::path& path, std::string_view text) {
    common::state_file::FileHandle file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!file.is_open()) return std::unexpected(io_error(errno));
    while (!text.empty()) {
        const ssize_t n = ::write(file.fd(), text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(file.fd()) != 0) return std::unexpected(io_error(errno));
    if (auto closed = file.close(); !closed) return common::fail(closed.error().to_string());
    return {};
}

}  // namespace

std::string default_world_name() {
    return "dz_lobby";
}
std::string default_world_dir() {
    return "maps/dz_lobby";
}
std::string default_title() {
    return "§e§lDizEraz 大厅";
}
std::string default_footer() {
    return "§eplay.orvane.net";
}
LobbySpawnConfig default_spawn() {
    return LobbySpawnConfig{0.5, 65.0, 0.5, 180.0F, 0.0F};
}

std::vector<LobbyNpcConfig> default_npcs(ServerLanguage language) {
    std::vector<LobbyNpcConfig> out;
    out.reserve(npc_places.size());
    for (std::size_t i = 0; i < npc_places.size(); ++i) {
        const NpcPlace& p = npc_places[i];
        LobbyNpcConfig npc;
        npc.id = p.id;
        npc.name = npc_texts[i].name.in(language);
        npc.x = p.x;
        npc.y = p.y;
        npc.z = p.z;
        npc.yaw = p.yaw;
        npc.action = p.action;
        for (const auto& line : npc_texts[i].lines)
            npc.hologram_lines.emplace_back(line.in(language));
        npc.skin_name = std::string(p.skin);
        out.push_back(std::move(npc));
    }
    return out;
}

LobbyConfig LobbyConfig::default_for_language(ServerLanguage language) {
    LobbyConfig c;
    if (language == ServerLanguage::En) {
        c.scoreboard_title = "§e§lDIZERAZ LOBBY";
        c.npcs = default_npcs(ServerLanguage::En);
    }
    return c;
}

common::Result<LobbyConfig> LobbyConfig::from_toml_str(std::string_view text) {
    auto doc = common::TomlDocument::parse(text);
    if (!doc) return common::fail(doc.error().message());
    LobbyConfig config;
    if (auto read = common::toml_read(doc->root(), config); !read) {
        const std::string key = read.error().key_path();
        std::string shown = std::move(read.error()).with_source(doc->source()).message();
        return common::fail(key.empty() ? shown : fmt::format("key `{}`: {}", key, shown));
    }
    return config;
}

common::Result<LobbyConfig> LobbyConfig::load_or_default_for_language(const fs::path& path,
                                                                      ServerLanguage language) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Only a path that is not there stands for the defaults.
    if (status.type() == fs::file_type::not_found) return default_for_language(language);
    if (ec) return std::unexpected(io_error(ec.value()));
    auto text = read_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return from_toml_str(*text);
}

common::Result<LobbyConfig> LobbyConfig::load_or_default(const fs::path& path) {
    return load_or_default_for_language(path, ServerLanguage::Zh);
}

common::Result<std::string> LobbyConfig::to_toml_string() const {
    auto value = common::toml_write(*this);
    if (!value) return common::fail(value.error().message);
    const auto* table = std::get_if<common::TomlValue::Table>(&value->value);
    if (table == nullptr) return common::fail("lobby config is not a table");
    auto text = common::write_toml_pretty(*table);
    if (!text) return common::fail(text.error().message);
    return std::move(*text);
}

common::Result<void> LobbyConfig::save(const fs::path& path) const {
    const fs::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return std::unexpected(io_error(ec.value()));
    }
    auto text = to_toml_string();
    if (!text) return std::unexpected(std::move(text.error()));

    std::string final_name = path.filename().string();
    if (final_name.empty() || !common::is_valid_utf8(final_name)) final_name = "lobby.toml";
    const std::uint64_t seq = LOBBY_CONFIG_TEMP_SEQ.fetch_add(1);
    const fs::path temp = (parent.empty() ? fs::path() : parent) /
                          fmt::format("{}.tmp.{}.{}", final_name, ::getpid(), seq);

    auto written = write_new_file(temp, *text);
    if (written) {
        if (auto renamed = common::state_file::replace_file(temp, path); !renamed)
            written = common::fail(renamed.error().to_string());
    }
    if (!written) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return written;
    }
    // The rename is done; a folder that cannot be flushed changes nothing the caller can act on.
    (void)common::state_file::sync_directory(parent.empty() ? fs::path(".") : parent);
    return {};
}

bool is_default_lobby_path(const fs::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.front() == '/') return false;
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        if (slash != 0) parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return parts.size() == 2 && parts[0] == "config" && parts[1] == "lobby.toml";
}

}  // namespace orvane::lobby
