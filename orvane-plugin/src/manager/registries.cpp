// The shared registries as the manager creates, empties and rolls them back.
#include "manager/registries.hpp"

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"

namespace orvane::plugin {

void PluginContext::register_command(std::shared_ptr<CommandHandler> handler) const {
    if (commands) commands->register_command(plugin_id, std::move(handler));
}

namespace detail {

Registries make_registries() {
    Registries r;
    r.services = std::make_shared<ServiceRegistry>();
    r.events = std::make_shared<EventBus>();
    r.commands = std::make_shared<CommandRegistry>(CommandRegistry::with_services(r.services));
    r.scheduler = std::make_shared<TaskScheduler>();
    r.permissions = std::make_shared<DefaultPermissionManager>();
    return r;
}

std::shared_ptr<PermissionProvider> as_permission_provider(
    const std::shared_ptr<DefaultPermissionManager>& permissions) {
    return permissions;
}

void remove_plugin_registrations(const Registries& r, std::string_view plugin_id) {
    r.events->unregister_plugin(plugin_id);
    r.commands->unregister_plugin(plugin_id);
    r.scheduler->cancel_plugin(plugin_id);
    r.services->unregister_plugin(plugin_id);
}

void clear_registries(const Registries& r) {
    r.events->clear();
    r.commands->clear();
    r.scheduler->clear();
    r.services->clear();
}

std::uint64_t current_service_seq(const Registries& r) {
    return r.services->current_seq();
}

void remove_unscoped_services_since(const Registries& r, std::uint64_t mark) {
    r.services->remove_unscoped_since(mark);
}

}  // namespace detail
}  // namespace orvane::plugin
