// Team upgrade and trap purchases.
#include "orvane/dizeraz/upgrades/upgrades.hpp"

#include <array>

#include <fmt/format.h>

#include "orvane/dizeraz/shop/currency.hpp"
#include "orvane/dizeraz/shop/purchase.hpp"
#include "texts.hpp"

namespace orvane::dizeraz::upgrades {
namespace {

using dizeraz_api::TrapType;
using types::ChatColor;
using types::ChatComponent;

struct BuiltIn {
    std::string_view id;
    types::LocalText name;
};

// Covers the built-in traps as well as the upgrades, because one lookup serves both the icons and
// the purchase messages. An id without an entry is shown as the id itself.
constexpr std::array<BuiltIn, 10> kNames{{
    {"sharpness", {"锋利附魔", "Sharpened Swords"}},
    {"reinforced_armor", {"护甲强化", "Reinforced Armor"}},
    {"maniac_miner", {"疯狂矿工", "Maniac Miner"}},
    {"iron_forge", {"岛屿熔炉", "Iron Forge"}},
    {"heal_pool", {"治愈池", "Heal Pool"}},
    {"dragon_buff", {"末影龙增益", "Dragon Buff"}},
    {"trap_its_a_trap", {"这是个陷阱！", "It's a trap!"}},
    {"trap_counter_offensive", {"反攻陷阱", "Counter-Offensive Trap"}},
    {"trap_alarm", {"警报陷阱", "Alarm Trap"}},
    {"trap_miner_fatigue", {"挖掘疲劳陷阱", "Miner Fatigue Trap"}},
}};

bool english_of(ServerHandle& server) {
    return server.language() == types::ServerLanguage::En;
}

// Without a text the player hears only the failure sound; prepare_team_upgrade uses this for a
// built-in upgrade that is already at its top level.
void refuse(ServerHandle& server, const Uuid& player, std::optional<std::string> text) {
    if (text) (void)server.send_message(player, ChatComponent::text(*text).color(ChatColor::Red));
    shop::play_shop_feedback_sound(server, player, false);
}

// Returns a pointer into the caller's handler list, or null if nothing matches, so the pointer
// must not outlive that list. On a match the definition is passed out as well, which saves a
// second definition() call; otherwise out is untouched.
const std::shared_ptr<TeamUpgradeHandler>* upgrade_handler_for(
    UpgradeHandlers handlers, std::string_view id, dizeraz_api::CustomTeamUpgradeDef* out) {
    for (const auto& h : handlers) {
        if (!h) continue;
        auto def = h->definition();
        if (def.id == id) {
            if (out != nullptr) *out = std::move(def);
            return &h;
        }
    }
    return nullptr;
}

// Like upgrade_handler_for, the result points into the given list and null means no match. Null
// entries in the list are skipped.
const std::shared_ptr<CustomTrapHandler>* trap_handler_for(TrapHandlers handlers,
                                                           std::string_view id) {
    for (const auto& h : handlers)
        if (h && h->id() == id) return &h;
    return nullptr;
}

// Extension upgrade, else extension trap, else the built-in name.
std::string resolved_name(std::string_view id, UpgradeHandlers upgrades, TrapHandlers traps,
                          bool english) {
    // The lookup follows the same order as prepare_team_upgrade, so when an extension reuses a
    // built-in id, the message names the thing that is really being bought.
    dizeraz_api::CustomTeamUpgradeDef def;
    if (upgrade_handler_for(upgrades, id, &def) != nullptr) return def.display_name;
    if (const auto* trap = trap_handler_for(traps, id)) return (*trap)->display_name();
    return upgrade_display_name_localized(id, english);
}

// For a trap, the prepared level is its place in the queue. A trap prepared with one queued has
// level 2; if a teammate queues another first, the size is 2 and 2 + 1 no longer equals 2, so it
// is refused. A trap firing in between has the same result.
bool queue_open(const TeamUpgradeState& team, std::uint8_t level) {
    return team.trap_queue.size() <= 2 && team.trap_queue.size() + 1 == level;
}

std::string queue_full_text(bool english) {
    const types::ServerLanguage language = texts::language_of(english);
    return std::string(texts::text("upgrades.upgrades.trap_queue_is_full").in(language));
}

void announce(ServerHandle& server, std::span<const Uuid> members, const std::string& name) {
    const types::ServerLanguage language = server.language();
    const std::string text =
        texts::text("upgrades.upgrades.teammate_purchased_upgrade").format(language, name);
    for (const Uuid& m : members) {
        shop::play_shop_feedback_sound(server, m, true);
        (void)server.send_message(m, ChatComponent::text(text).color(ChatColor::Green));
    }
}

}  // namespace

// An unknown id comes back unchanged, so callers get a printable name for extension ids too.
std::string upgrade_display_name_localized(std::string_view id, bool english) {
    for (const BuiltIn& b : kNames)
        if (b.id == id) return std::string(b.name.in(texts::language_of(english)));
    return std::string(id);
}

// Takes the number of traps already waiting, not the place being bought: 0 costs 1, 1 costs 2, and
// 2 or more cost 4.
std::uint8_t trap_price(std::size_t queued) {
    return queued == 0 ? 1 : queued == 1 ? 2 : 4;
}

// Returns the owned level and the highest level. The on/off upgrades count as 0 or 1, which lets
// callers compare them like the others. An empty result means the id is no built-in upgrade, and
// prepare_team_upgrade then goes on to try it as a trap.
std::optional<std::pair<std::uint8_t, std::uint8_t>> built_in_level(const TeamUpgradeState& team,
                                                                    std::string_view id) {
    if (id == "sharpness") return std::pair<std::uint8_t, std::uint8_t>{team.sharpness, 1};
    if (id == "reinforced_armor") return std::pair<std::uint8_t, std::uint8_t>{team.armor_level, 4};
    if (id == "maniac_miner") return std::pair<std::uint8_t, std::uint8_t>{team.miner_level, 2};
    if (id == "iron_forge") return std::pair<std::uint8_t, std::uint8_t>{team.forge_level, 4};
    if (id == "heal_pool") return std::pair<std::uint8_t, std::uint8_t>{team.heal_pool, 1};
    if (id == "dragon_buff") return std::pair<std::uint8_t, std::uint8_t>{team.dragon_buff, 1};
    return std::nullopt;
}

// Takes the level being bought, starting at 1. For reinforced_armor at level 3 the index is 2 and
// the price 8. Levels past the table cost the same as the last entry, and an unknown id gives 0.
std::uint8_t built_in_price(std::string_view id, std::uint8_t level) {
    static constexpr std::array<std::uint8_t, 4> armor{2, 4, 8, 16};
    static constexpr std::array<std::uint8_t, 2> miner{2, 4};
    static constexpr std::array<std::uint8_t, 4> forge{2, 4, 8, 12};
    // Level 0 is handled apart because the unsigned subtraction would wrap to a huge index, which
    // the clamps below would turn into the dearest price instead of the first.
    const std::size_t i = level == 0 ? 0 : level - 1u;
    if (id == "sharpness") return 4;
    if (id == "reinforced_armor") return armor[std::min<std::size_t>(i, 3)];
    if (id == "maniac_miner") return miner[std::min<std::size_t>(i, 1)];
    if (id == "iron_forge") return forge[std::min<std::size_t>(i, 3)];
    if (id == "heal_pool") return 1;
    if (id == "dragon_buff") return 5;
    return 0;
}

// Checks a purchase and records its level and price without changing the team. The state can move
// on before the purchase is committed, so commit_prepared_upgrade tests the level again. A refusal
// plays a sound and in most cases explains itself in chat.
std::optional<PreparedUpgrade> prepare_team_upgrade(ServerHandle& server, const Uuid& player,
                                                    std::string_view upgrade_id,
                                                    const TeamUpgradeState& team,
                                                    UpgradeHandlers upgrade_handlers,
                                                    TrapHandlers trap_handlers) {
    const bool english = english_of(server);
    const types::ServerLanguage language = server.language();
    std::optional<PreparedUpgrade> candidate;
    dizeraz_api::CustomTeamUpgradeDef def;
    // Extensions are tried before the built-in names, so an extension that uses a built-in id
    // takes its place. An upgrade handler also wins over a trap handler with the same id.
    if (const auto* handler = upgrade_handler_for(upgrade_handlers, upgrade_id, &def)) {
        const auto it = team.custom_upgrades.find(def.id);
        const std::uint8_t current = it == team.custom_upgrades.end() ? 0 : it->second;
        if (current >= def.max_level) {
            refuse(
                server, player,
                std::string(texts::text("upgrades.upgrades.this_upgrade_is_already").in(language)));
            return std::nullopt;
        }
        // The shared pointer is copied into the result, which keeps the handler alive until commit
        // even if the handler list changes. The price is asked for with the current level, while
        // the stored level is the next one.
        candidate = PreparedUpgrade{std::string(upgrade_id), std::nullopt, *handler,
                                    static_cast<std::uint8_t>(current + 1),
                                    dizeraz_api::custom_upgrade_price(def, current)};
    } else if (const auto* trap = trap_handler_for(trap_handlers, upgrade_id)) {
        if (team.trap_queue.size() >= 3) {
            refuse(server, player, queue_full_text(english));
            return std::nullopt;
        }
        // The custom trap id marks this as an extension trap for the later steps; the handler
        // field stays null because it holds upgrade handlers only.
        candidate = PreparedUpgrade{std::string(upgrade_id), (*trap)->id(), nullptr,
                                    static_cast<std::uint8_t>(team.trap_queue.size() + 1),
                                    trap_price(team.trap_queue.size())};
    } else if (const auto level = built_in_level(team, upgrade_id)) {
        if (level->first >= level->second) {
            refuse(server, player, std::nullopt);
            return std::nullopt;
        }
        // Both the stored level and the price refer to the level being bought: an iron_forge at
        // level 1 is prepared as level 2 for 4 diamonds.
        const auto next = static_cast<std::uint8_t>(level->first + 1);
        candidate = PreparedUpgrade{std::string(upgrade_id), std::nullopt, nullptr, next,
                                    built_in_price(upgrade_id, next)};
    } else if (TrapType::from_purchase_id(upgrade_id)) {
        if (team.trap_queue.size() >= 3) {
            refuse(server, player, queue_full_text(english));
            return std::nullopt;
        }
        candidate = PreparedUpgrade{std::string(upgrade_id), std::nullopt, nullptr,
                                    static_cast<std::uint8_t>(team.trap_queue.size() + 1),
                                    trap_price(team.trap_queue.size())};
    } else {
        // An id that nothing recognises ends here silently, without the sound or message that the
        // refusals give.
        return std::nullopt;
    }

    // Diamonds are counted last, so a player facing a maxed upgrade or a full queue hears about
    // that and not about missing diamonds.
    const std::size_t diamonds =
        shop::count_currency(server, player, dizeraz_api::Currency::Diamond);
    if (diamonds < candidate->price) {
        const std::string name =
            resolved_name(upgrade_id, upgrade_handlers, trap_handlers, english);
        refuse(server, player,
               texts::text("upgrades.upgrades.need_diamonds")
                   .format(language, fmt::arg("price", candidate->price), fmt::arg("name", name)));
        return std::nullopt;
    }
    return candidate;
}

// Tests a prepared purchase against the present state without changing anything. The branches
// follow the fields set by prepare_team_upgrade: upgrade handler, then trap, then built-in
// upgrade.
bool can_commit_prepared_upgrade(const PreparedUpgrade& prepared, const TeamUpgradeState& team) {
    if (prepared.handler) {
        const auto def = prepared.handler->definition();
        const auto it = team.custom_upgrades.find(def.id);
        const std::uint8_t current = it == team.custom_upgrades.end() ? 0 : it->second;
        // The level must be exactly the next one. If two teammates both prepared level 2, the
        // first commit raises the level to 2 and the second then fails because 2 + 1 is not 2.
        return current + 1 == prepared.level && current < def.max_level;
    }
    if (prepared.custom_trap_id || TrapType::from_purchase_id(prepared.upgrade_id))
        return queue_open(team, prepared.level);
    if (const auto level = built_in_level(team, prepared.upgrade_id))
        return level->first < level->second && level->first + 1 == prepared.level;
    return false;
}

// Applies a prepared purchase and announces it. If the state has moved on, it returns a default
// outcome before touching anything. For an extension upgrade the handler and its new level are
// returned in the outcome rather than the handler being told here.
CommitOutcome commit_prepared_upgrade(ServerHandle& server, const PreparedUpgrade& prepared,
                                      TeamUpgradeState& team, std::span<const Uuid> effect_members,
                                      std::span<const Uuid> notify_members,
                                      UpgradeHandlers upgrade_handlers,
                                      TrapHandlers trap_handlers) {
    if (!can_commit_prepared_upgrade(prepared, team)) return {};
    const bool english = english_of(server);
    if (prepared.handler) {
        const auto def = prepared.handler->definition();
        team.custom_upgrades[def.id] = prepared.level;
        announce(server, notify_members, def.display_name);
        return {true, CommittedUpgradeHook{prepared.handler, prepared.level}};
    }
    const std::string& id = prepared.upgrade_id;
    // The extension id is tested before the built-in trap ids, in keeping with
    // prepare_team_upgrade, so a prepared extension trap is queued as itself even when the ids are
    // equal.
    if (prepared.custom_trap_id) {
        team.trap_queue.push_back(TrapType::custom(*prepared.custom_trap_id));
    } else if (const auto trap = TrapType::from_purchase_id(id)) {
        team.trap_queue.push_back(*trap);
    } else if (id == "sharpness") {
        // The flag keeps the purchase for the team, while the loop reaches just the swords of the
        // members passed in at this moment.
        team.sharpness = true;
        for (const Uuid& m : effect_members) shop::enchant_player_swords(server, m, 1);
    } else if (id == "reinforced_armor") {
        team.armor_level = prepared.level;
    } else if (id == "maniac_miner") {
        // Strength counts from zero, so level 2 is sent as 1, which is Haste II. The duration of
        // 72000 ticks is one hour at twenty ticks a second.
        team.miner_level = prepared.level;
        for (const Uuid& m : effect_members)
            server.add_potion_effect(m, 3, static_cast<std::int8_t>(prepared.level - 1), 72000);
    } else if (id == "iron_forge") {
        team.forge_level = prepared.level;
    } else if (id == "heal_pool") {
        team.heal_pool = true;
    } else if (id == "dragon_buff") {
        team.dragon_buff = true;
    }
    // The shared announcement for everything but extension upgrades. Resolving the name through
    // the handlers gives an extension trap its display name.
    announce(server, notify_members, resolved_name(id, upgrade_handlers, trap_handlers, english));
    return {true, std::nullopt};
}

}  // namespace orvane::dizeraz::upgrades
