// The add-ons plug-in object and its configuration file.
#include <fstream>
#include <sstream>
#include <system_error>

#include "addons.hpp"
#include "orvane/common/log.hpp"
#include "orvane/common/toml_record.hpp"
#include "orvane/common/utf8.hpp"
#include "orvane/plugin/services.hpp"
#include "texts.hpp"

namespace orvane::dzaddons {

namespace {

namespace fs = std::filesystem;
constexpr common::log::Logger logger{"orvane_dzaddons"};

// Wraps the reason so that a parse step can return it directly as its own failure.
std::unexpected<common::Error> toml_error(const common::TomlError& e) {
    return std::unexpected(common::Error(e.reason()));
}

}  // namespace

// A key that is absent keeps its default, while a key of the wrong type fails the whole parse, so
// no half-read configuration gets out. Keys not asked for here are ignored.
common::Result<DzAddonsConfig> DzAddonsConfig::from_toml_str(std::string_view text) {
    using Kind = common::TomlNode::Kind;
    auto doc = common::TomlDocument::parse(text);
    if (!doc) return std::unexpected(common::Error(doc.error().message()));
    const common::TomlNode root = doc->root();
    DzAddonsConfig c;
    if (auto v = root.get("quick_deposit_enabled")) {
        if (v->kind() != Kind::Boolean)
            return toml_error(common::toml_invalid_type(*v, "a boolean"));
        c.quick_deposit_enabled = v->as_boolean();
    }
    if (auto v = root.get("rush")) {
        if (v->kind() != Kind::Array)
            return toml_error(common::toml_invalid_type(*v, "a sequence"));
        // A given list replaces the default one instead of adding to it, so an empty array leaves
        // no rush arenas named.
        c.rush.clear();
        for (std::size_t i = 0; i < v->size(); ++i) {
            const auto item = v->element(i);
            if (item.kind() != Kind::String)
                return toml_error(common::toml_invalid_type(item, "a string"));
            c.rush.emplace_back(item.as_string());
        }
    }
    // Shared by both numeric keys. The sign must be tested before the cast, as -1 would otherwise
    // turn into 18446744073709551615.
    auto unsigned_value = [](const common::TomlNode& n) -> common::Result<std::uint64_t> {
        if (n.kind() != Kind::Integer) return toml_error(common::toml_invalid_type(n, "u64"));
        if (n.as_integer() < 0) return toml_error(common::toml_invalid_value(n, "u64"));
        return static_cast<std::uint64_t>(n.as_integer());
    };
    if (auto v = root.get("fast_bridge_max_blocks")) {
        auto n = unsigned_value(*v);
        if (!n) return std::unexpected(n.error());
        c.fast_bridge_max_blocks = static_cast<std::size_t>(*n);
    }
    if (auto v = root.get("fast_bridge_period_ticks")) {
        auto n = unsigned_value(*v);
        if (!n) return std::unexpected(n.error());
        c.fast_bridge_period_ticks = *n;
    }
    // A period of zero is raised to one tick. A block limit of zero is kept, because the bridge
    // code reads it as fast bridging switched off.
    if (c.fast_bridge_period_ticks == 0) c.fast_bridge_period_ticks = 1;
    return c;
}

// A path that is not a regular file gives the defaults and counts as success. A file that exists
// but cannot be opened, is not UTF-8 or does not parse gives an error.
common::Result<DzAddonsConfig> DzAddonsConfig::load_or_default(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return DzAddonsConfig{};
    // Binary mode keeps the bytes unchanged for the UTF-8 check.
    std::ifstream in(path, std::ios::binary);
    if (!in) return common::fail("failed to open " + path.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (!common::is_valid_utf8(text)) return common::fail("stream did not contain valid UTF-8");
    return from_toml_str(text);
}

// Compares ids without regard to ASCII case: "Rush1" in the list matches "RUSH1". Bytes outside A
// to Z must be equal.
bool DzAddonsConfig::is_rush(std::string_view arena_id) const {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const std::string& id : rush) {
        // Equal lengths keep the index into arena_id in range in the loop below.
        if (id.size() != arena_id.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < id.size(); ++i) same = fold(id[i]) == fold(arena_id[i]);
        if (same) return true;
    }
    return false;
}

// A file that fails to load leaves the default settings in place without a word, since a
// constructor has no result to return; on_enable reads the file again and reports the error.
DzAddonsPlugin::DzAddonsPlugin() : path_(fs::path(default_dzaddons_path)) {
    if (auto loaded = DzAddonsConfig::load_or_default(*path_)) config_ = std::move(*loaded);
}

// The plug-in is not shared yet: its fields are set without their locks.
std::unique_ptr<DzAddonsPlugin> DzAddonsPlugin::with_config_path(fs::path path)
    ORVANE_NO_THREAD_SAFETY_ANALYSIS {
    // The default constructor has already read the default path, so both fields are overwritten
    // here. The file must be loaded before the path is moved away.
    auto p = std::make_unique<DzAddonsPlugin>();
    p->config_ = DzAddonsConfig::load_or_default(path).value_or(DzAddonsConfig{});
    p->path_ = std::move(path);
    return p;
}

// Hands out a copy taken under the lock, so the caller can go on using it while the stored
// settings change.
DzAddonsConfig DzAddonsPlugin::config() const {
    common::ReaderLock lock(config_mutex_);
    return config_;
}

plugin::PluginMetadata DzAddonsPlugin::metadata() const {
    plugin::PluginMetadata m;
    m.id = "orvane-dzaddons";
    m.name = "Orvane DizEraz 特殊玩法扩展";
    m.version = "0.1.0";
    m.authors = {"Orvane 开发团队 (the Orvane team)"};
    m.description = "提供快速存箱与极速DizEraz两大特殊玩法扩展";
    m.dependencies = {"orvane-dizeraz"};
    m.api_version = plugin::plugin_api_version;
    return m;
}

// Loads the settings again, finds the DizEraz service and only then registers listeners, so a
// failure in either of the first steps returns with nothing registered.
plugin::LifecycleResult DzAddonsPlugin::on_enable(const plugin::PluginContext& ctx) {
    {
        // The path lock is taken first and the config lock inside it; code that needs both must
        // keep this order. The block ends before config() below takes the config lock again.
        common::ReaderLock path_lock(path_mutex_);
        std::error_code ec;
        if (path_ && fs::is_regular_file(*path_, ec)) {
            auto loaded = DzAddonsConfig::load_or_default(*path_);
            if (!loaded) return std::unexpected(loaded.error());
            // Taken only after the file has been read, so readers of the settings do not wait for
            // the disk.
            common::MutexLock lock(config_mutex_);
            config_ = std::move(*loaded);
        }
    }
    auto found = ctx.services->get<std::shared_ptr<DizerazApi>>();
    // Covers both a service that is not registered and one registered as a null pointer.
    if (!found || !*found) {
        return common::fail(
            std::string(texts::text("plugin.no_dizeraz_api").in(ctx.server->language())));
    }
    // The listeners are given this copy, so a later change of config_ does not reach them.
    DzAddonsConfig copy = config();
    if (copy.fast_bridge_period_ticks == 0) copy.fast_bridge_period_ticks = 1;
    {
        // Writes the corrected period back, so config() reports the value the listeners work with.
        common::MutexLock lock(config_mutex_);
        config_ = copy;
    }
    if (copy.quick_deposit_enabled) deposit::register_listener(ctx, copy, *found);
    rush::register_all(ctx, copy, *found);
    logger.info("orvane-dzaddons enabled",
                {{"quick_deposit", copy.quick_deposit_enabled},
                 {"rush_count", static_cast<std::uint64_t>(copy.rush.size())}});
    return {};
}

plugin::LifecycleResult DzAddonsPlugin::on_disable(const plugin::PluginContext&) {
    logger.info("orvane-dzaddons disabled");
    return {};
}

}  // namespace orvane::dzaddons
