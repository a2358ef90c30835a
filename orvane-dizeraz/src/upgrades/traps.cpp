// A trap firing: its effect, then the sound, title and chat line for the defenders.
#include "orvane/dizeraz/upgrades/traps.hpp"

#include <fmt/format.h>

#include "orvane/types/chat.hpp"

namespace orvane::dizeraz::upgrades {
namespace {

using types::ChatComponent;

void apply_effect(ServerHandle& server, const PendingTrapTrigger& pending,
                  std::span<const Uuid> effect_members) {
    switch (pending.trap.kind()) {
        case TrapType::Kind::ItsATrap:
            server.add_potion_effect(pending.intruder, 15, 0, 160);
            server.add_potion_effect(pending.intruder, 2, 0, 160);
            break;
        case TrapType::Kind::CounterOffensive:
            for (const Uuid& m : effect_members) {
                (void)server.add_potion_effect_if_stronger(m, 1, 0, 200);
                (void)server.add_potion_effect_if_stronger(m, 8, 1, 200);
            }
            break;
        case TrapType::Kind::Alarm:
            server.remove_potion_effect(pending.intruder, 14);
            server.set_invisible(pending.intruder, false);
            break;
        case TrapType::Kind::MinerFatigue:
            server.add_potion_effect(pending.intruder, 4, 0, 200);
            break;
        case TrapType::Kind::Custom:
            break;
    }
}

}  // namespace

std::optional<FiredTrap> commit_trap_trigger(ServerHandle& server,
                                             const PendingTrapTrigger& pending,
                                             TeamUpgradeState& team,
                                             std::span<const Uuid> effect_members,
                                             std::span<const Uuid> notify_members,
                                             TrapHandlers trap_handlers) {
    if (team.trap_queue.empty() || !(team.trap_queue.front() == pending.trap)) return std::nullopt;
    team.trap_queue.erase(team.trap_queue.begin());
    FiredTrap fired{pending.trap, nullptr};
    if (pending.trap.kind() == TrapType::Kind::Custom) {
        for (const auto& h : trap_handlers) {
            if (h && h->id() == pending.trap.custom_id()) {
                fired.handler = h;
                break;
            }
        }
    } else {
        apply_effect(server, pending, effect_members);
    }

    const bool english = server.language() == types::ServerLanguage::En;
    std::string subtitle;
    std::string chat;
    if (pending.trap.kind() == TrapType::Kind::Alarm) {
        const std::string who =
            pending.intruder_team
                ? fmt::format("{}[{}] {}", pending.intruder_team->chat_code(),
                              pending.intruder_team->short_tag(english), pending.intruder_name)
                : fmt::format("§f{}", pending.intruder_name);
        subtitle = fmt::format(
            fmt::runtime(english ? "{} §eentered your base!" : "{} §e闯入了你的基地！"), who);
        chat = fmt::format(fmt::runtime(english ? "§c§lALARM TRAP! {} §eentered your base!"
                                                : "§c§l警报陷阱触发！ {} §e闯入了你的基地！"),
                           who);
    } else {
        const std::string name(pending.trap.display_name(english));
        subtitle = fmt::format(
            fmt::runtime(english ? "§e{} was triggered!" : "§e「{}」已被敌方触发！"), name);
        chat = fmt::format(
            fmt::runtime(english ? "§cYour {} was triggered!" : "§c基地触发了「{}」！"), name);
    }
    const ChatComponent title = ChatComponent::text(english ? "TRAP TRIGGERED!" : "陷阱已触发！")
                                    .color(types::ChatColor::Red);
    const ChatComponent sub = ChatComponent::from_legacy_str(subtitle);
    const ChatComponent line = ChatComponent::from_legacy_str(chat);
    for (const Uuid& m : notify_members) {
        const auto snapshot = server.get_player(m);
        const types::Location at = snapshot ? snapshot->location : pending.base_location;
        server.play_sound(m, "mob.enderdragon.growl", at.x, at.y, at.z, 1.0F, 1.5F);
        (void)server.send_title(m, title, sub, 5, 40, 10);
        (void)server.send_message(m, line);
    }
    return fired;
}

}  // namespace orvane::dizeraz::upgrades
