// The plug-in manager: registration of built-in plug-ins and plug-in
// libraries, and the enable/disable lifecycle over the shared registries.
#include "orvane/plugin/manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "manager/registries.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::plugin {
namespace fs = std::filesystem;

namespace {

constexpr common::log::Logger logger{"orvane_plugin::loader"};

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The position of the first byte that starts no valid UTF-8 sequence.
std::optional<std::size_t> utf8_error_position(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2, min = 0x80, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, min = 0x800, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, min = 0x10000, cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > s.size()) return i;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return std::nullopt;
}

detail::Registries registries_of(const std::shared_ptr<ServiceRegistry>& services,
                                 const std::shared_ptr<EventBus>& events,
                                 const std::shared_ptr<CommandRegistry>& commands,
                                 const std::shared_ptr<TaskScheduler>& scheduler,
                                 const std::shared_ptr<DefaultPermissionManager>& permissions) {
    return detail::Registries{services, events, commands, scheduler, permissions};
}

}  // namespace

PluginManager::PluginManager() {
    detail::Registries r = detail::make_registries();
    services_ = std::move(r.services);
    events_ = std::move(r.events);
    commands_ = std::move(r.commands);
    scheduler_ = std::move(r.scheduler);
    permissions_ = std::move(r.permissions);
}

PluginManager::~PluginManager() {
    disable_all();
    release_disabled_instances();
    detail::clear_registries(
        registries_of(services_, events_, commands_, scheduler_, permissions_));
}

ManagedPlugin* PluginManager::find(std::string_view id) {
    for (ManagedPlugin& p : plugins_)
        if (p.metadata.id == id) return &p;
    return nullptr;
}

bool PluginManager::is_enabled(std::string_view id) const {
    return contexts_.contains(std::string(id));
}

std::vector<PluginMetadata> PluginManager::loaded_metadata() const {
    std::vector<PluginMetadata> out;
    out.reserve(plugins_.size());
    for (const ManagedPlugin& p : plugins_) out.push_back(p.metadata);
    return out;
}

common::Result<void> PluginManager::validate_new_plugin(const PluginMetadata& metadata) const {
    if (auto id_ok = validate_plugin_id(metadata.id); !id_ok) return id_ok;
    if (metadata.api_version != plugin_api_version)
        return common::fail(fmt::format("plugin '{}' api_version mismatch: expected {}, got {}",
                                        metadata.id, plugin_api_version, metadata.api_version));
    for (const ManagedPlugin& p : plugins_)
        if (p.metadata.id == metadata.id)
            return common::fail(fmt::format("plugin '{}' is already registered", metadata.id));
    return {};
}

common::Result<PluginMetadata> PluginManager::register_static(std::unique_ptr<Plugin> plugin) {
    if (!plugin) return common::fail("static plugin object is null");
    PluginInstance instance(std::move(plugin));  // destroys the object on every failure path
    auto metadata = instance.metadata();
    if (!metadata) return std::unexpected(std::move(metadata.error()));
    if (auto ok = validate_new_plugin(*metadata); !ok)
        return std::unexpected(std::move(ok.error()));
    plugins_.push_back(ManagedPlugin{*metadata, std::move(instance)});
    return metadata;
}

std::vector<common::Result<PluginMetadata>> PluginManager::load_directory(const fs::path& dir) {
    std::vector<common::Result<PluginMetadata>> results;
    std::error_code ec;
    (void)fs::status(dir, ec);
    if (ec) return results;  // missing or unreadable: nothing to load

    fs::directory_iterator it(dir, ec);
    if (ec) {
        results.push_back(
            common::fail(fmt::format("failed to read '{}': {}", dir.string(), ec.message())));
        return results;
    }

    const std::string_view wanted = common::platform::shared_library_extension();
    std::vector<fs::path> candidates;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || entry_ec) continue;
        const fs::path& path = it->path();
        const std::string ext = path.extension().string();
        if (ext.size() < 2) continue;
        const std::string_view bare = std::string_view(ext).substr(1);
        if (utf8_error_position(bare)) continue;
        if (ascii_iequals(bare, wanted)) candidates.push_back(path);
    }
    std::sort(candidates.begin(),
              candidates.end());  // listing names are unique, so this is stable too

    results.reserve(candidates.size());
    for (const fs::path& path : candidates) results.push_back(load_dynamic_file(path));
    return results;
}

common::Result<PluginMetadata> PluginManager::load_dynamic_file(const fs::path& path) {
    using common::fail;
    using common::platform::SharedLibrary;
    const std::string shown = path.string();

    auto loaded = SharedLibrary::load(path);
    if (!loaded)
        return std::unexpected(
            std::move(loaded.error())
                .context(fmt::format("failed to load dynamic plugin '{}'", shown)));
    SharedLibrary library = std::move(*loaded);
    // Until create is called the library has run none of its code: unload it.
    auto refuse = [&](common::Error error) -> common::Result<PluginMetadata> {
        library.unload();
        return std::unexpected(std::move(error));
    };

    auto version_fn = library.function<PluginApiVersionFn>(api_version_symbol);
    if (!version_fn)
        return refuse(std::move(version_fn.error())
                          .context(fmt::format("plugin '{}' missing symbol '{}'", shown,
                                               api_version_symbol)));
    const std::uint32_t version = (*version_fn)();
    if (version != plugin_api_version)
        return refuse(
            common::Error(fmt::format("plugin '{}' ABI version mismatch: expected {}, got {}",
                                      shown, plugin_api_version, version)));

    auto fingerprint_fn = library.function<PluginAbiFingerprintFn>(abi_fingerprint_symbol);
    if (!fingerprint_fn)
        return refuse(std::move(fingerprint_fn.error())
                          .context(fmt::format("plugin '{}' missing symbol '{}' (rebuild plugin "
                                               "against current orvane-plugin)",
                                               shown, abi_fingerprint_symbol)));
    const PluginAbiSlice slice = (*fingerprint_fn)();
    if (slice.data == nullptr || slice.size == 0 || slice.size > max_abi_fingerprint_size)
        return refuse(common::Error(fmt::format(
            "plugin '{}' returned invalid ABI fingerprint descriptor (ptr={:#x}, len={})", shown,
            reinterpret_cast<std::uintptr_t>(slice.data), slice.size)));
    const std::string_view fingerprint(slice.data, static_cast<std::size_t>(slice.size));
    if (auto bad = utf8_error_position(fingerprint))
        return refuse(
            common::Error(fmt::format("invalid utf-8 sequence at byte {}", *bad))
                .context(fmt::format("plugin '{}' exported non-UTF-8 ABI fingerprint", shown)));
    const std::string_view host = build_abi_fingerprint();
    if (fingerprint != host)
        return refuse(common::Error(
            fmt::format("plugin '{}' ABI fingerprint mismatch: host='{}', plugin='{}'", shown, host,
                        fingerprint)));

    auto destroy_fn = library.function<DestroyPluginFn>(destroy_plugin_symbol);
    if (!destroy_fn)
        return refuse(std::move(destroy_fn.error())
                          .context(fmt::format("plugin '{}' missing symbol '{}'", shown,
                                               destroy_plugin_symbol)));
    auto create_fn = library.function<CreatePluginFn>(create_plugin_symbol);
    if (!create_fn)
        return refuse(std::move(create_fn.error())
                          .context(fmt::format("plugin '{}' missing symbol '{}'", shown,
                                               create_plugin_symbol)));

    PluginBridgeCell* bridge = (*create_fn)();
    if (bridge == nullptr) {
        pin_library(std::move(library));
        return fail(fmt::format(
            "plugin '{}' returned null from orvane_create_plugin (constructor failed or panicked)",
            shown));
    }

    // From here on dropping the instance destroys the plug-in and pins the library.
    PluginInstance instance(std::move(library), *destroy_fn, bridge);
    auto metadata = instance.metadata();
    if (!metadata)
        return std::unexpected(
            std::move(metadata.error())
                .context(fmt::format("plugin '{}' failed in metadata()", shown)));
    if (auto ok = validate_new_plugin(*metadata); !ok)
        return std::unexpected(std::move(ok.error()));
    plugins_.push_back(ManagedPlugin{*metadata, std::move(instance)});
    return metadata;
}

PluginContext PluginManager::make_context(const fs::path& data_root, const std::string& id,
                                          const std::shared_ptr<ServerHandle>& server) const {
    PluginContext c;
    c.plugin_id = id;
    c.data_folder = data_root / id;
    c.server = server;
    c.events = events_;
    c.commands = commands_;
    c.scheduler = scheduler_;
    c.permissions = detail::as_permission_provider(permissions_);
    c.services = services_;
    return c;
}

void PluginManager::remove_registrations(std::string_view id) {
    detail::remove_plugin_registrations(
        registries_of(services_, events_, commands_, scheduler_, permissions_), id);
}

void PluginManager::roll_back(std::uint64_t service_mark) {
    disable_all();
    detail::remove_unscoped_services_since(
        registries_of(services_, events_, commands_, scheduler_, permissions_), service_mark);
}

common::Result<void> PluginManager::enable_all_with_order(
    const fs::path& data_root, std::shared_ptr<ServerHandle> server,
    const std::vector<std::string>& preferred) {
    auto order = resolve_dependencies_with_order(loaded_metadata(), preferred);
    if (!order) return std::unexpected(std::move(order.error()));

    std::unordered_map<std::string, PluginContext> prepared;
    for (const std::string& id : *order) prepared.emplace(id, make_context(data_root, id, server));

    const std::uint64_t mark = detail::current_service_seq(
        registries_of(services_, events_, commands_, scheduler_, permissions_));

    for (const std::string& id : *order) {
        if (contexts_.contains(id)) continue;
        ManagedPlugin* plugin = find(id);
        if (plugin == nullptr) continue;  // the order was computed from this list
        common::Result<void> result;
        {
            auto scope = LifecyclePluginScope::enter(id);
            result = plugin->instance.call_lifecycle("on_load", id, prepared.at(id));
        }
        if (!result) {
            roll_back(mark);
            return std::unexpected(std::move(result.error())
                                       .context(fmt::format("plugin '{}' failed in on_load", id)));
        }
    }

    for (const std::string& id : *order) {
        if (contexts_.contains(id)) continue;
        ManagedPlugin* plugin = find(id);
        if (plugin == nullptr) continue;
        auto node = prepared.extract(id);
        common::Result<void> result;
        {
            auto scope = LifecyclePluginScope::enter(id);
            result = plugin->instance.call_lifecycle("on_enable", id, node.mapped());
        }
        if (!result) {
            roll_back(mark);
            return std::unexpected(
                std::move(result.error())
                    .context(fmt::format("plugin '{}' failed in on_enable", id)));
        }
        contexts_.insert(std::move(node));
        enabled_order_.push_back(id);
    }
    return {};
}

common::Result<void> PluginManager::enable_all(const fs::path& data_root,
                                               std::shared_ptr<ServerHandle> server) {
    return enable_all_with_order(data_root, std::move(server), {});
}

void PluginManager::disable_all() {
    while (!enabled_order_.empty()) {
        const std::string id = std::move(enabled_order_.back());
        enabled_order_.pop_back();
        auto node = contexts_.extract(id);
        ManagedPlugin* plugin = find(id);
        if (!node.empty() && plugin != nullptr && !plugin->instance.is_retired()) {
            auto result = plugin->instance.call_lifecycle("on_disable", id, node.mapped());
            if (!result)
                logger.error("plugin failed during on_disable",
                             {{"plugin_id", id}, {"error", result.error().full()}});
        }
        remove_registrations(id);
    }
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it)
        remove_registrations(it->metadata.id);
    contexts_.clear();
}

void PluginManager::release_disabled_instances() {
    if (!enabled_order_.empty()) return;
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) it->instance.retire();
}

}  // namespace orvane::plugin
