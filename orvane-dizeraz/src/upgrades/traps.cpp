// A trap firing: its effect, then the sound, title and chat line for the defenders.
#include "orvane/dizeraz/upgrades/traps.hpp"

#include <fmt/format.h>

#include "orvane/types/chat.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::upgrades {
namespace {

using types::ChatComponent;

// Covers the built-in traps only. Durations are in ticks, twenty to the second, so 160 is 8
// seconds and 200 is 10; strength counts from zero, so 1 means level II. These values have to
// agree with the descriptions in kTrapRows.
void apply_effect(ServerHandle& server, const PendingTrapTrigger& pending,
                  std::span<const Uuid> effect_members) {
    switch (pending.trap.kind()) {
        case TrapType::Kind::ItsATrap:
            server.add_potion_effect(pending.intruder, 15, 0, 160);
            server.add_potion_effect(pending.intruder, 2, 0, 160);
            break;
        case TrapType::Kind::CounterOffensive:
            // This trap helps the defenders and leaves the intruder alone. If effect_members is
            // empty nobody gains anything, yet the trap is still used up.
            for (const Uuid& m : effect_members) {
                (void)server.add_potion_effect_if_stronger(m, 1, 0, 200);
                (void)server.add_potion_effect_if_stronger(m, 8, 1, 200);
            }
            break;
        // Invisibility is cleared in two steps, the potion effect and the player's invisible flag,
        // so that neither keeps the intruder hidden.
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

// Uses up the front trap and tells the defenders. An empty result means the queue no longer
// matched and nothing was changed or sent. A custom trap's own effect is not run here: its handler
// is handed back in the result.
std::optional<FiredTrap> commit_trap_trigger(ServerHandle& server,
                                             const PendingTrapTrigger& pending,
                                             TeamUpgradeState& team,
                                             std::span<const Uuid> effect_members,
                                             std::span<const Uuid> notify_members,
                                             TrapHandlers trap_handlers) {
    // The queue may have changed since the trigger was recorded, so the front must still be the
    // same trap. The empty test has to come first, because front() on an empty vector is
    // undefined.
    if (team.trap_queue.empty() || !(team.trap_queue.front() == pending.trap)) return std::nullopt;
    // The remaining traps move up one place, which also lowers the cost of the next one: going
    // from two queued to one brings it from 4 diamonds to 2.
    team.trap_queue.erase(team.trap_queue.begin());
    // The handler stays null for built-in traps and for a custom trap whose id matches no handler,
    // so callers must test it before use.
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
    const types::ServerLanguage language = server.language();
    std::string subtitle;
    std::string chat;
    // The alarm tells defenders who came in, with the team's colour code and tag if the intruder
    // has a team, or a plain white name if not. Other traps give only the trap's name.
    if (pending.trap.kind() == TrapType::Kind::Alarm) {
        const std::string who =
            pending.intruder_team
                ? fmt::format("{}[{}] {}", pending.intruder_team->chat_code(),
                              pending.intruder_team->short_tag(english), pending.intruder_name)
                : fmt::format("§f{}", pending.intruder_name);
        subtitle = texts::text("upgrades.traps.entered_your_base").format(language, who);
        chat = texts::text("upgrades.traps.alarm_trap_entered_your").format(language, who);
    } else {
        const std::string name(pending.trap.display_name(english));
        subtitle = texts::text("upgrades.traps.was_triggered").format(language, name);
        chat = texts::text("upgrades.traps.your_was_triggered").format(language, name);
    }
    const ChatComponent title =
        ChatComponent::text(texts::text("upgrades.traps.trap_triggered").in(language))
            .color(types::ChatColor::Red);
    // The alarm texts carry § codes inside the string, so they are parsed as legacy text instead
    // of being given one colour like the title.
    const ChatComponent sub = ChatComponent::from_legacy_str(subtitle);
    const ChatComponent line = ChatComponent::from_legacy_str(chat);
    for (const Uuid& m : notify_members) {
        // The sound is played where each member stands, so distance from the base does not mute
        // it. Without a player snapshot the base location is used, and the title and chat line are
        // still sent.
        const auto snapshot = server.get_player(m);
        const types::Location at = snapshot ? snapshot->location : pending.base_location;
        server.play_sound(m, "mob.enderdragon.growl", at.x, at.y, at.z, 1.0F, 1.5F);
        (void)server.send_title(m, title, sub, 5, 40, 10);
        (void)server.send_message(m, line);
    }
    return fired;
}

}  // namespace orvane::dizeraz::upgrades
