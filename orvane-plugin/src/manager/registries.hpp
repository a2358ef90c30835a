// The manager's reach into the shared registries: creating them, removing one
// plug-in's registrations, emptying them, the service roll-back mark and the
// permission provider handed to plug-ins. Kept in one place so the manager's own logic
// reads as the lifecycle it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "orvane/plugin/manager.hpp"

namespace orvane::plugin::detail {

struct Registries {
    std::shared_ptr<ServiceRegistry> services;
    std::shared_ptr<EventBus> events;
    std::shared_ptr<CommandRegistry> commands;
    std::shared_ptr<TaskScheduler> scheduler;
    std::shared_ptr<DefaultPermissionManager> permissions;
};

// In this order: services, events, commands over the services, scheduler, permissions.
Registries make_registries();

std::shared_ptr<PermissionProvider> as_permission_provider(
    const std::shared_ptr<DefaultPermissionManager>& permissions);

// Event listeners, commands, tasks and services of the id, in that order.
void remove_plugin_registrations(const Registries& r, std::string_view plugin_id);
void clear_registries(const Registries& r);

std::uint64_t current_service_seq(const Registries& r);
void remove_unscoped_services_since(const Registries& r, std::uint64_t mark);

}  // namespace orvane::plugin::detail
