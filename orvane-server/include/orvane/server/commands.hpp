// The server's own commands, registered under the owner "orvane" before any
// plug-in is enabled (so a plug-in may replace one), and the helpers they
// share. The command types themselves are private to the commands module.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/i18n.hpp"

namespace orvane::plugin {
class DefaultPermissionManager;
class ServerHandle;
}  // namespace orvane::plugin
namespace orvane::anticheat {
class AnticheatEngine;
}

namespace orvane::server {

class ServerInner;

// What a command holds of the shared objects: never an owning reference.
struct CommandDeps {
    std::weak_ptr<plugin::CommandRegistry> registry;
    std::weak_ptr<plugin::DefaultPermissionManager> permissions;
    std::weak_ptr<anticheat::AnticheatEngine> anticheat;
    std::weak_ptr<ServerInner> server;  // empty: no server state
};

// Registers the 22 built-in commands in the server's registry, in their order,
// with the server's language.
void register_builtin_commands(const std::shared_ptr<ServerInner>& server);

// Builds the 22 command objects over `deps` and hands them to `registry` in
// their order, owner "orvane". Has no failure of its own.
void register_with_deps_for_language(const plugin::CommandRegistry& registry,
                                     const CommandDeps& deps, types::ServerLanguage language);
// The same with the Chinese texts.
void register_with_deps(const plugin::CommandRegistry& registry, const CommandDeps& deps);

// Delivers a reply without a command context: the console gets it printed, a
// player as a chat line (a failed delivery is dropped).
void reply_to_sender(plugin::ServerHandle& server, const plugin::CommandSender& sender,
                     const types::ChatComponent& text);

// The UUID a player argument names: the online player of that name, else the
// text as a UUID, else (offline mode without a proxy only) the name's offline
// UUID. The failure is the ready-made legacy-text reply.
std::expected<common::Uuid, std::string> resolve_target_uuid(plugin::ServerHandle& server,
                                                             std::string_view name);

// Online names starting with the argument at `index` (ASCII case ignored; an
// index past the arguments matches everyone), in the registry's order.
std::vector<std::string> complete_player_name(const plugin::CommandContext& context,
                                              const std::weak_ptr<ServerInner>& server,
                                              std::size_t index);

// The English display name of a built-in plug-in when `english`, else the
// metadata's own name.
std::string localized_plugin_name(const plugin::PluginMetadata& metadata, bool english);

}  // namespace orvane::server
