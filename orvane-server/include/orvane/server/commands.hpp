// The server's own commands, registered under the owner "orvane" before any
// plug-in is enabled (so a plug-in may replace one).
#pragma once

#include <memory>

#include "orvane/plugin/command.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::server {

class ServerInner;

// stop: replies, then asks the server to shut down through the server handle.
class StopCommand final : public plugin::CommandHandler {
public:
    explicit StopCommand(types::ServerLanguage language) : language_(language) {}
    plugin::CommandSpec spec() const override;
    common::Result<void> execute(const plugin::CommandContext& context) override;

private:
    types::ServerLanguage language_;
};

// Registers the built-in commands in the server's registry, in their order.
void register_builtin_commands(const std::shared_ptr<ServerInner>& server);

}  // namespace orvane::server
