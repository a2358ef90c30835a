// The "dz" command (alias "dizeraz"): joining, leaving, rejoining and
// watching arenas, statistics, the shop screens, shouting and the arena list
// for players; forced starts and stops, reloads, arena switches and the lobby
// world for holders of the admin node. It holds no game logic of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/plugin/command.hpp"

namespace orvane::dizeraz {

class DizerazManager;

inline constexpr std::string_view dizeraz_admin_node = "orvane.dizeraz.admin";

class DizerazCommand final : public plugin::CommandHandler {
public:
    explicit DizerazCommand(std::shared_ptr<DizerazManager> manager);

    plugin::CommandDescription describe() const override;
    // Fails only with a manager operation's error, or when forcestart or
    // forcestop finds no arena; every refusal it decides itself is a reply.
    common::Result<void> execute(const plugin::CommandContext& context) override;
    std::vector<std::string> tab_complete(const plugin::CommandContext& context) override;

private:
    std::shared_ptr<DizerazManager> manager_;
};

}  // namespace orvane::dizeraz
