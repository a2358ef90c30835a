// What an enable registers with the framework: the service, the "dz"
// command, the event listeners and the tick timer, each holding its own
// handle of the manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orvane/common/error.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/plugin/scheduler.hpp"

namespace orvane::dizeraz {

class DizerazManager;

struct Registrations {
    std::vector<std::uint64_t> listener_ids;
    std::optional<plugin::TaskId> timer;
    bool service = false;
    bool command = false;

    // Removes what was registered; harmless when nothing was.
    void withdraw(const plugin::PluginContext& context) const;
};

// A registration the framework refuses (or a handle it lacks) fails the
// whole call; what was registered before it is withdrawn again.
common::Result<Registrations> register_all(const plugin::PluginContext& context,
                                           const std::shared_ptr<DizerazManager>& manager);

// The listeners alone, in the order the table of the plug-in gives them.
void register_listeners(const plugin::PluginContext& context,
                        const std::shared_ptr<DizerazManager>& manager, Registrations& out);

}  // namespace orvane::dizeraz
