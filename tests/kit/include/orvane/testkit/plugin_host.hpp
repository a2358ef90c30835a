// What a plug-in test enables its plug-in with: a recording server (a
// FakeServer or a subclass of it) and the plug-in library's own registries,
// with the context that hands them over and the command dispatch they answer.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::testkit {

template <class Server = FakeServer>
struct PluginHost {
    std::shared_ptr<Server> server = std::make_shared<Server>();
    std::shared_ptr<plugin::EventBus> events = std::make_shared<plugin::EventBus>();
    std::shared_ptr<plugin::ServiceRegistry> services = std::make_shared<plugin::ServiceRegistry>();
    std::shared_ptr<plugin::CommandRegistry> commands =
        std::make_shared<plugin::CommandRegistry>(plugin::CommandRegistry::with_services(services));
    std::shared_ptr<plugin::TaskScheduler> scheduler = std::make_shared<plugin::TaskScheduler>();
    std::shared_ptr<plugin::DefaultPermissionManager> permissions =
        std::make_shared<plugin::DefaultPermissionManager>();
    plugin::PluginContext ctx;

    // ctx handing this host's server and registries to the plug-in `id`.
    plugin::PluginContext& context(std::string id, std::filesystem::path data_folder = {}) {
        ctx.plugin_id = std::move(id);
        ctx.data_folder = std::move(data_folder);
        ctx.server = server;
        ctx.events = events;
        ctx.commands = commands;
        ctx.scheduler = scheduler;
        ctx.permissions = permissions;
        ctx.services = services;
        return ctx;
    }

    // A command line as the server dispatches it, with this host's permissions.
    plugin::CommandDispatchResult dispatch(const plugin::CommandSender& sender,
                                           std::string_view line) {
        return commands->dispatch(sender, line, server, permissions, server);
    }
};

}  // namespace orvane::testkit
