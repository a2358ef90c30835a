// The built-in commands and their registration.
#include "orvane/plugin/server_api.hpp"
#include "orvane/server/commands.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server {

plugin::CommandSpec StopCommand::spec() const {
    const bool en = language_ == types::ServerLanguage::En;
    return plugin::CommandSpec{
        "stop",
        {"shutdown"},
        en ? "Save worlds and gracefully stop the server" : "安全保存世界并关闭服务器",
        "/stop",
        "orvane.command.stop"};
}

common::Result<void> StopCommand::execute(const plugin::CommandContext& context) {
    const bool en = language_ == types::ServerLanguage::En;
    context.reply(types::ChatComponent::from_legacy_str(en ? "§eShutting down the server safely..."
                                                           : "§e正在安全关闭服务器..."));
    if (context.server) context.server->request_shutdown();
    return {};
}

void register_builtin_commands(const std::shared_ptr<ServerInner>& server) {
    if (!server->commands) return;
    // The other built-in commands take their places in this list as they are written.
    server->commands->register_command("orvane",
                                       std::make_shared<StopCommand>(server->config.language));
}

}  // namespace orvane::server
