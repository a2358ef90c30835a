// The shared registries as the manager creates, empties and scopes them.
#include "manager/registries.hpp"

#include "orvane/plugin/event.hpp"

namespace orvane::plugin {

void PluginContext::register_command(std::shared_ptr<CommandHandler> handler) const {
    (void)handler;  // the command registry joins here
}

namespace detail {

Registries make_registries() {
    Registries r;
    r.events = std::make_shared<EventBus>();
    return r;
}

std::shared_ptr<PermissionProvider> as_permission_provider(
    const std::shared_ptr<DefaultPermissionManager>&) {
    return nullptr;
}

void remove_plugin_registrations(const Registries& r, std::string_view plugin_id) {
    if (r.events) r.events->unregister_plugin(plugin_id);
}

void clear_registries(const Registries& r) {
    if (r.events) r.events->clear();
}

std::uint64_t current_service_seq(const Registries&) { return 0; }

void remove_unscoped_services_since(const Registries&, std::uint64_t) {}

LifecycleScope::LifecycleScope(std::string_view) {}
LifecycleScope::~LifecycleScope() = default;

}  // namespace detail
}  // namespace orvane::plugin
