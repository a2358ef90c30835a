// The lobby's commands: /lobby (/l) and /hub for players, /npc and /setlobby
// for staff.
#pragma once

#include <memory>
#include <string_view>

#include "orvane/lobby/state.hpp"
#include "orvane/plugin/command.hpp"

namespace orvane::lobby {

// Sends the context's player to the lobby, out of a DizEraz game first.
void send_to_lobby(LobbyRuntime& runtime, const plugin::CommandContext& context);

// Forgets menus, sidebars and hiding of the players still in the old lobby world.
void cleanup_old_lobby_world(LobbyRuntime& runtime, plugin::ServerHandle& server,
                             std::string_view old_world);

class LobbyCommand final : public plugin::CommandHandler {
public:
    explicit LobbyCommand(std::shared_ptr<LobbyRuntime> runtime) : runtime_(std::move(runtime)) {}
    plugin::CommandDescription describe() const override;
    common::Result<void> execute(const plugin::CommandContext& context) override;

private:
    std::shared_ptr<LobbyRuntime> runtime_;
};

class LobbyHubCommand final : public plugin::CommandHandler {
public:
    explicit LobbyHubCommand(std::shared_ptr<LobbyRuntime> runtime)
        : runtime_(std::move(runtime)) {}
    plugin::CommandDescription describe() const override;
    common::Result<void> execute(const plugin::CommandContext& context) override;

private:
    std::shared_ptr<LobbyRuntime> runtime_;
};

class NpcCommand final : public plugin::CommandHandler {
public:
    explicit NpcCommand(std::shared_ptr<LobbyRuntime> runtime) : runtime_(std::move(runtime)) {}
    plugin::CommandDescription describe() const override;
    common::Result<void> execute(const plugin::CommandContext& context) override;
    std::vector<std::string> tab_complete(const plugin::CommandContext& context) override;

private:
    std::shared_ptr<LobbyRuntime> runtime_;
};

class SetLobbyCommand final : public plugin::CommandHandler {
public:
    explicit SetLobbyCommand(std::shared_ptr<LobbyRuntime> runtime)
        : runtime_(std::move(runtime)) {}
    plugin::CommandDescription describe() const override;
    common::Result<void> execute(const plugin::CommandContext& context) override;

private:
    std::shared_ptr<LobbyRuntime> runtime_;
};

}  // namespace orvane::lobby
