// The owner-join announcer: its file, its lookups and its two join listeners.
#include "orvane/owner_announcer/plugin.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "orvane/common/log.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/server_api.hpp"
#include "texts.hpp"

namespace orvane::owner_announcer {

namespace {

namespace fs = std::filesystem;
constexpr common::log::Logger logger{"orvane_owner_announcer"};

// Only A to Z change. Bytes of multi-byte UTF-8 characters are left alone, so such names stay
// valid and the result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Lower-casing keeps the length, so unequal sizes settle the answer before either string is
    // copied.
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// One element that is not a string fails the whole list, and no partial list is returned. An empty
// array is accepted and gives an empty list, which still counts as an entry in the lookups.
common::Result<Lines> read_lines(const common::TomlNode& node) {
    if (node.kind() != common::TomlNode::Kind::Array)
        return common::fail(common::toml_invalid_type(node, "a sequence").reason());
    Lines out;
    for (std::size_t i = 0; i < node.size(); ++i) {
        const common::TomlNode line = node.element(i);
        if (line.kind() != common::TomlNode::Kind::String)
            return common::fail(common::toml_invalid_type(line, "a string").reason());
        out.emplace_back(line.as_string());
    }
    return out;
}

}  // namespace

// The keys are already trimmed and in lower case, the form lookup tries first, so the result is
// usable without a pass through normalized.
OwnerAnnouncerConfig OwnerAnnouncerConfig::sample_default() {
    OwnerAnnouncerConfig c;
    const std::string gold(40, '=');
    c.announcements["orvane_owner"] = {"§6§l" + gold, "§c§l★ 尊贵的服主大人已进入服务器！ ★",
                                       "§6§l" + gold};
    c.announcements["orvane_guest"] = {"§b§l" + gold, "§c§l★ 特邀嘉宾驾到，欢迎光临！ ★",
                                       "§b§l" + gold};
    c.announcements["orvane_alt"] = {"§c§l★ 腐竹的小号来了 ★"};
    c.announcements["orvane_builder"] = {"§c§l★ 建筑大师上线了 ★"};
    return c;
}

// Each of the three settings may be absent and then keeps its default, but one of the wrong type
// fails the whole text, so a caller never gets a half-read configuration.
common::Result<OwnerAnnouncerConfig> OwnerAnnouncerConfig::from_toml_str(std::string_view text) {
    auto doc = common::TomlDocument::parse(text);
    if (!doc) return common::fail(doc.error().reason());
    const common::TomlNode root = doc->root();
    OwnerAnnouncerConfig c;
    if (auto names = root.get("announcements")) {
        if (names->kind() != common::TomlNode::Kind::Table)
            return common::fail(common::toml_invalid_type(*names, "a map").reason());
        for (const auto& entry : names->entries()) {
            auto lines = read_lines(entry.value);
            if (!lines) return std::unexpected(lines.error());
            // Keys are stored raw at this stage. Folding them here would lose the spellings that
            // normalized needs for its order and its warnings.
            c.announcements[std::string(entry.key)] = std::move(*lines);
        }
    }
    if (auto ids = root.get("announcements_by_uuid")) {
        if (ids->kind() != common::TomlNode::Kind::Table)
            return common::fail(common::toml_invalid_type(*ids, "a map").reason());
        for (const auto& entry : ids->entries()) {
            // A key that is not a UUID fails the whole text. If two keys parse to the same id, the
            // later entry replaces the earlier.
            auto id = Uuid::parse_checked(entry.key);
            if (!id) return common::fail("invalid UUID key `" + std::string(entry.key) + "`");
            auto lines = read_lines(entry.value);
            if (!lines) return std::unexpected(lines.error());
            c.announcements_by_uuid[*id] = std::move(*lines);
        }
    }
    if (auto flag = root.get("allow_offline_username_match")) {
        if (flag->kind() != common::TomlNode::Kind::Boolean)
            return common::fail(common::toml_invalid_type(*flag, "a boolean").reason());
        c.allow_offline_username_match = flag->as_boolean();
    }
    return c.normalized();
}

OwnerAnnouncerConfig OwnerAnnouncerConfig::load_or_default(const fs::path& path) {
    std::error_code ec;
    // With the error code overload a failed file check does not throw. It counts as no file, and
    // so does a directory at this path.
    if (!fs::is_regular_file(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // A file that exists but cannot be opened leaves the stream failed without end of file, and so
    // ends here with a warning.
    if (!in.good() && !in.eof()) {
        logger.warn("读取 owner_announcer.toml 失败，使用空播报配置",
                    {{"path", path.string()}, {"error", std::string("read failed")}});
        return {};
    }
    const std::string text = buffer.str();
    if (!common::is_valid_utf8(text)) {
        logger.warn("读取 owner_announcer.toml 失败，使用空播报配置",
                    {{"path", path.string()},
                     {"error", std::string("stream did not contain valid UTF-8")}});
        return {};
    }
    auto parsed = from_toml_str(text);
    if (!parsed) {
        logger.warn("解析 owner_announcer.toml 失败，使用空播报配置",
                    {{"path", path.string()}, {"error", parsed.error().message()}});
        return {};
    }
    return std::move(*parsed);
}

OwnerAnnouncerConfig OwnerAnnouncerConfig::normalized() const {
    OwnerAnnouncerConfig out;
    out.announcements_by_uuid = announcements_by_uuid;
    out.allow_offline_username_match = allow_offline_username_match;
    // The map's own order is unspecified, so the keys are sorted to make the winner of a clash the
    // same on every run. The pointers stay valid because only out is changed below.
    std::vector<std::pair<std::string, const Lines*>> sorted;
    for (const auto& [key, lines] : announcements) sorted.emplace_back(key, &lines);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::unordered_map<std::string, std::string> raw_of;
    for (const auto& [raw, lines] : sorted) {
        const std::string_view trimmed = common::trim_white_space(raw);
        if (trimmed.empty()) {
            logger.warn("忽略 owner_announcer 配置中的空白用户名键", {{"raw_key", raw}});
            continue;
        }
        const std::string key = ascii_lower(trimmed);
        // Keys that fold to the same name overwrite in sorted order. With " bob " and "Bob" the
        // space sorts first, so the lines of "Bob" win and are stored under "bob".
        if (auto it = raw_of.find(key); it != raw_of.end()) {
            logger.warn(
                "owner_announcer 配置存在大小写/空白折叠后冲突的重复用户名键，已按字典序确定性覆盖",
                {{"normalized_key", key}, {"previous_key", it->second}, {"overwriting_key", raw}});
        }
        // The latest spelling is remembered, so with three clashing keys the second warning names
        // the one just overwritten and not the first.
        raw_of[key] = raw;
        out.announcements[key] = *lines;
    }
    return out;
}

std::optional<Lines> OwnerAnnouncerConfig::lookup(std::string_view name) const {
    const std::string_view trimmed = common::trim_white_space(name);
    if (trimmed.empty()) return std::nullopt;
    // Normalised keys are found by this direct search. The scan below serves a configuration
    // filled in by hand, whose keys may still have spaces or capitals.
    if (auto it = announcements.find(ascii_lower(trimmed)); it != announcements.end())
        return it->second;
    for (const auto& [key, lines] : announcements)
        if (equals_ignoring_ascii_case(common::trim_white_space(key), trimmed)) return lines;
    return std::nullopt;
}

std::optional<Lines> OwnerAnnouncerConfig::lookup_player(const Uuid& uuid, std::string_view name,
                                                         bool names_trusted) const {
    // The UUID entry wins even when its list is empty: the result then holds an empty list, and
    // the name is not tried.
    if (auto it = announcements_by_uuid.find(uuid); it != announcements_by_uuid.end())
        return it->second;
    // The caller passes the server's online mode as names_trusted, so in offline mode names count
    // only if the configuration allows it.
    if (names_trusted || allow_offline_username_match) return lookup(name);
    return std::nullopt;
}

OwnerAnnouncerPlugin::OwnerAnnouncerPlugin()
    : config_path_(fs::path(default_owner_announcer_path)), data_folder_fallback_(true) {}

// The plug-in is not shared yet: its fields are set without their locks.
std::unique_ptr<OwnerAnnouncerPlugin> OwnerAnnouncerPlugin::with_config_path(fs::path path)
    ORVANE_NO_THREAD_SAFETY_ANALYSIS {
    // The constructor sets the default path and the fallback flag, so both are replaced below. The
    // file is loaded at once, letting config() answer before on_enable, which reads it again if it
    // is there.
    auto p = std::make_unique<OwnerAnnouncerPlugin>();
    // The load must come before the next line, which moves the path away.
    p->config_->config = OwnerAnnouncerConfig::load_or_default(path);
    p->config_path_ = std::move(path);
    p->data_folder_fallback_ = false;
    return p;
}

// As with_config_path.
std::unique_ptr<OwnerAnnouncerPlugin> OwnerAnnouncerPlugin::with_config(OwnerAnnouncerConfig config)
    ORVANE_NO_THREAD_SAFETY_ANALYSIS {
    auto p = std::make_unique<OwnerAnnouncerPlugin>();
    p->config_->config = config.normalized();
    // Without a path, on_enable skips loading altogether, so the given configuration is not
    // replaced by a file.
    p->config_path_.reset();
    p->data_folder_fallback_ = false;
    return p;
}

OwnerAnnouncerConfig OwnerAnnouncerPlugin::config() const {
    // The copy is made while the lock is held, so the caller gets a consistent snapshot that a
    // later reload does not touch.
    common::ReaderLock lock(config_->mutex);
    return config_->config;
}

plugin::PluginMetadata OwnerAnnouncerPlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = "orvane-owner-announcer";
    m.name = "服主进服播报";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description = "为服主与特邀玩家提供可配置的进服专属全服公告播报";
    m.api_version = plugin::plugin_api_version;
    return m;
}

void OwnerAnnouncerPlugin::reload(const fs::path& path) {
    // The file is read and parsed before the lock is taken, so joins do not wait for the disk and
    // only the swap excludes readers. A faulty file yields an empty configuration, which replaces
    // the old one as well.
    OwnerAnnouncerConfig loaded = OwnerAnnouncerConfig::load_or_default(path);
    common::MutexLock lock(config_->mutex);
    config_->config = std::move(loaded);
}

plugin::LifecycleResult OwnerAnnouncerPlugin::on_enable(const plugin::PluginContext& ctx) {
    std::error_code ec;
    if (config_path_) {
        // The configured path comes first, and the data folder is tried only for a plug-in built
        // by the default constructor. If no file is found, the configuration already held stays in
        // force.
        if (fs::is_regular_file(*config_path_, ec)) {
            reload(*config_path_);
        } else if (data_folder_fallback_) {
            const fs::path fallback = ctx.data_folder / "owner_announcer.toml";
            if (fs::is_regular_file(fallback, ec)) reload(fallback);
        }
    }
    // The mode is read once and captured by value below, so the join listener keeps this answer
    // until the plug-in is enabled again.
    const bool online_mode = ctx.server->config().network.online_mode;
    {
        const Shared& shared = *config_;
        common::ReaderLock lock(shared.mutex);
        const auto& c = shared.config;
        // Entries by UUID alone cause no warning, since they do not depend on the name setting.
        if (!online_mode && c.allow_offline_username_match && !c.announcements.empty()) {
            logger.warn(texts::text("log.offline_name_match").in(ctx.server->language()),
                        {{"entries", static_cast<std::uint64_t>(c.announcements.size())}});
        }
    }
    auto server = ctx.server;
    // The listeners capture these shared pointers and not the plug-in itself, so the state they
    // use outlives the plug-in object if they do.
    auto config = config_;
    auto prepared = prepared_;
    // The work is split over two priorities: this listener picks the lines and removes the
    // ordinary message, and the Monitor one sends them once the other listeners have had their
    // say. It relies on High running before Monitor for the same event.
    ctx.events->register_listener<plugin::PlayerJoinEvent>(
        ctx.plugin_id, plugin::EventPriority::High,
        [server, config, prepared, online_mode](plugin::PlayerJoinEvent& e) {
            // An invisible player is left alone before anything is changed, so the join message
            // stays as other listeners set it.
            if (auto p = server->get_player(e.uuid); p && p->invisible) return;
            std::optional<Lines> lines;
            {
                // The inner block releases the configuration lock before the prepared lock is
                // taken, so the two are not held together here.
                common::ReaderLock lock(config->mutex);
                lines = config->config.lookup_player(e.uuid, e.name, online_mode);
            }
            if (!lines) return;
            // This happens for an entry with an empty list too, so such a player joins with
            // neither the ordinary message nor any lines.
            e.join_message.reset();
            common::MutexLock lock(prepared->mutex);
            // Lines left from an earlier join of the same player are replaced, not added to.
            prepared->lines[e.uuid] = std::move(*lines);
        });
    ctx.events->register_listener<plugin::PlayerJoinEvent>(
        ctx.plugin_id, plugin::EventPriority::Monitor,
        [server, prepared](plugin::PlayerJoinEvent& e) {
            Lines lines;
            {
                common::MutexLock lock(prepared->mutex);
                auto it = prepared->lines.find(e.uuid);
                if (it == prepared->lines.end()) return;
                // The entry is taken out before the checks below, so a join that ends up silent
                // leaves nothing behind for the next one. The broadcast then runs without the
                // lock.
                lines = std::move(it->second);
                prepared->lines.erase(it);
            }
            // A message present again means that another listener set one after it was cleared,
            // and that message takes the place of the prepared lines.
            if (e.join_message) return;
            // Visibility is checked a second time because another listener may have hidden the
            // player since the lines were prepared.
            if (auto p = server->get_player(e.uuid); p && p->invisible) return;
            for (const std::string& line : lines)
                server->broadcast(types::ChatComponent::from_legacy_str(line));
        });
    return {};
}

plugin::LifecycleResult OwnerAnnouncerPlugin::on_disable(const plugin::PluginContext&) {
    // Lines prepared for a join that has not reached the Monitor listener are dropped, so they
    // cannot be sent after the plug-in is enabled again. The configuration is kept.
    common::MutexLock lock(prepared_->mutex);
    prepared_->lines.clear();
    return {};
}

}  // namespace orvane::owner_announcer
