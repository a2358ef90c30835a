// The plug-in contract: what every plug-in (built in or loaded from a plug-in
// library) implements, the record it describes itself with, and the context
// it receives from the manager when it is loaded and enabled.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orvane/common/error.hpp"

namespace orvane::plugin {

class ServerHandle;
class EventBus;
class CommandRegistry;
class CommandHandler;
class TaskScheduler;
class PermissionProvider;
class ServiceRegistry;

// The plug-in interface version of this build; the only `api_version` the
// manager accepts and the value a plug-in library's version export returns.
inline constexpr std::uint32_t plugin_api_version = 1;

// One plug-in's identity. Ids are compared byte for byte everywhere.
struct PluginMetadata {
    std::string id;  // must not be empty after trimming white space
    std::string name;
    std::string version;
    std::vector<std::string> authors;
    std::string description;
    std::vector<std::string> dependencies;  // ids enabled before this one; repeats count once
    std::uint32_t api_version = 0;

    friend bool operator==(const PluginMetadata&, const PluginMetadata&) = default;
};

// What a plug-in sees of the server while it is loaded and enabled. Built by
// the manager; the plug-in borrows it during each lifecycle call and may keep
// copies of the shared handles. Every handle is shared by all plug-ins; a
// registration is told apart by the plug-in id passed with it.
struct PluginContext {
    std::string plugin_id;              // equal to the metadata id
    std::filesystem::path data_folder;  // data root / plugin_id; not created by the manager
    std::shared_ptr<ServerHandle> server;
    std::shared_ptr<EventBus> events;
    std::shared_ptr<CommandRegistry> commands;
    std::shared_ptr<TaskScheduler> scheduler;
    std::shared_ptr<PermissionProvider> permissions;
    std::shared_ptr<ServiceRegistry> services;

    // Registers a command handler under this context's plug-in id, exactly as
    // the command registry's own registration with that id does.
    void register_command(std::shared_ptr<CommandHandler> handler) const;
};

using LifecycleResult = common::Result<void>;

// A plug-in. The manager drives it: metadata() once at registration, then
// on_load and on_enable in dependency order, and on_disable at the end.
// Lifecycle calls report failure as an error; an exception is caught by the
// framework and reported as a panic, but plug-ins should not rely on that.
class Plugin {
public:
    // May throw: the framework destroys plug-ins under a guard that logs it.
    virtual ~Plugin() noexcept(false) = default;

    // The same record every time.
    virtual PluginMetadata metadata() const = 0;
    // Most plug-ins have nothing to do here.
    virtual LifecycleResult on_load(const PluginContext& context) {
        (void)context;
        return {};
    }
    // Registers the plug-in's listeners, commands, tasks and services.
    virtual LifecycleResult on_enable(const PluginContext& context) = 0;
    // The manager removes the plug-in's registrations afterwards in any case.
    virtual LifecycleResult on_disable(const PluginContext& context) = 0;

protected:
    Plugin() = default;
    Plugin(const Plugin&) = default;
    Plugin& operator=(const Plugin&) = default;
};

}  // namespace orvane::plugin
