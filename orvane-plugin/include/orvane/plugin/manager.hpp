// The plug-in manager: owns every registered plug-in (built in or from a
// plug-in library) and the shared registries handed to them; orders, enables
// and disables them. It has no lock of its own: its owner serialises every call.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/common/platform.hpp"
#include "orvane/plugin/loader.hpp"
#include "orvane/plugin/plugin.hpp"

namespace orvane::plugin {

class DefaultPermissionManager;

// Keeps a library loaded until the process ends: code in it may still be
// referenced from registries. The list is never emptied.
void pin_library(common::platform::SharedLibrary library);
// How many libraries are pinned (for diagnostics and tests).
std::size_t pinned_library_count();

// Checks an id against the rules every registered plug-in meets: not empty
// after trimming, and usable as a folder name below the plug-ins directory
// (no path separator, no "..", no control character).
common::Result<void> validate_plugin_id(std::string_view id);

// One registered plug-in object.
class PluginInstance {
public:
    struct Static {
        std::unique_ptr<Plugin> plugin;
    };
    struct Dynamic {
        std::optional<common::platform::SharedLibrary> library;
        DestroyPluginFn destroy = nullptr;
        PluginBridgeCell* bridge = nullptr;  // may be null
    };
    struct Retired {};

    explicit PluginInstance(std::unique_ptr<Plugin> plugin);
    PluginInstance(common::platform::SharedLibrary library, DestroyPluginFn destroy,
                   PluginBridgeCell* bridge);
    PluginInstance(PluginInstance&& other) noexcept;
    PluginInstance& operator=(PluginInstance&& other) noexcept;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
    // A dynamic instance hands its bridge to the library's destroy export and
    // pins the library; a static one destroys its object under a guard.
    ~PluginInstance();

    // The plug-in's metadata as it reports it now.
    common::Result<PluginMetadata> metadata() const;
    // Runs "on_load", "on_enable" or "on_disable" under a panic guard.
    common::Result<void> call_lifecycle(std::string_view phase, std::string_view plugin_id,
                                        const PluginContext& context);
    // Releases the plug-in object; the instance is Retired afterwards.
    void retire() noexcept;

    bool is_static() const noexcept { return std::holds_alternative<Static>(state_); }
    bool is_dynamic() const noexcept { return std::holds_alternative<Dynamic>(state_); }
    bool is_retired() const noexcept { return std::holds_alternative<Retired>(state_); }

private:
    std::variant<Static, Dynamic, Retired> state_;
};

struct ManagedPlugin {
    PluginMetadata metadata;  // the copy taken at registration
    PluginInstance instance;
};

class PluginManager {
public:
    PluginManager();
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Registration. Failures are returned, never logged.
    common::Result<PluginMetadata> register_static(std::unique_ptr<Plugin> plugin);
    // One result per plug-in library of the directory, in ascending path order.
    // A missing directory gives no results.
    std::vector<common::Result<PluginMetadata>> load_directory(const std::filesystem::path& dir);
    common::Result<PluginMetadata> load_dynamic_file(const std::filesystem::path& path);
    common::Result<void> validate_new_plugin(const PluginMetadata& metadata) const;
    // Every registered plug-in's metadata in registration order, retired ones too.
    std::vector<PluginMetadata> loaded_metadata() const;

    // Lifecycle. A failure leaves no plug-in enabled and no registration behind.
    common::Result<void> enable_all_with_order(const std::filesystem::path& data_root,
                                               std::shared_ptr<ServerHandle> server,
                                               const std::vector<std::string>& preferred);
    common::Result<void> enable_all(const std::filesystem::path& data_root,
                                    std::shared_ptr<ServerHandle> server);
    // Disables in reverse enable order; failures are logged.
    void disable_all();
    // Releases every plug-in object once nothing is enabled.
    void release_disabled_instances();

    // Ids of the enabled plug-ins in the order they finished on_enable.
    const std::vector<std::string>& enabled_order() const noexcept { return enabled_order_; }
    bool is_enabled(std::string_view id) const;
    const std::vector<ManagedPlugin>& plugins() const noexcept { return plugins_; }

    const std::shared_ptr<EventBus>& events() const noexcept { return events_; }
    const std::shared_ptr<CommandRegistry>& commands() const noexcept { return commands_; }
    const std::shared_ptr<TaskScheduler>& scheduler() const noexcept { return scheduler_; }
    const std::shared_ptr<DefaultPermissionManager>& permissions() const noexcept {
        return permissions_;
    }
    const std::shared_ptr<ServiceRegistry>& services() const noexcept { return services_; }

private:
    ManagedPlugin* find(std::string_view id);
    // Event listeners, commands, tasks and services of the id, in that order.
    void remove_registrations(std::string_view id);
    PluginContext make_context(const std::filesystem::path& data_root, const std::string& id,
                               const std::shared_ptr<ServerHandle>& server) const;
    void roll_back(std::uint64_t service_mark);

    std::vector<std::string> enabled_order_;
    std::vector<ManagedPlugin> plugins_;
    std::unordered_map<std::string, PluginContext> contexts_;
    std::shared_ptr<ServiceRegistry> services_;
    std::shared_ptr<EventBus> events_;
    std::shared_ptr<CommandRegistry> commands_;
    std::shared_ptr<TaskScheduler> scheduler_;
    std::shared_ptr<DefaultPermissionManager> permissions_;
};

}  // namespace orvane::plugin
