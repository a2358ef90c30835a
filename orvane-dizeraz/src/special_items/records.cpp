// Recognising special items and handing plug-in items to their handlers.
#include "orvane/dizeraz/special_items/records.hpp"

#include <algorithm>
#include <array>

#include "orvane/dizeraz_api/events.hpp"

namespace orvane::dizeraz {
namespace {

// Sorts items into built-in special kinds by their numbers, builds the starting state of two arena
// mobs, and offers held items to plug-in handlers. Classification is a plain look-up in the
// constant tables below and changes nothing. The plug-in path asks the handlers in order and fires
// an event between the first match and its use, so listeners can stop the use.
template <std::size_t N>
bool one_of(std::int16_t v, const std::array<std::int16_t, N>& values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The three lists share no value, so the order in which they are tested does not matter. Keep each
// array size equal to its count of values: a larger size fills up with zeros, and damage 0 would
// then match.
constexpr std::array<std::int16_t, 6> kInvisibility{8206, 8238, 8270, 16398, 16430, 16462};
constexpr std::array<std::int16_t, 4> kSpeed{8194, 8226, 8258, 16418};
constexpr std::array<std::int16_t, 4> kJump{8203, 8235, 8267, 16395};

}  // namespace

std::optional<SpecialItemKind> classify_special_item(std::int16_t item_id, std::int16_t damage) {
    switch (item_id) {
        case 385:
            return SpecialItemKind::Fireball;
        case 46:
            return SpecialItemKind::Tnt;
        case 344:
            return SpecialItemKind::BridgeEgg;
        case 54:
            return SpecialItemKind::PopupTower;
        case 332:
            return SpecialItemKind::Bedbug;
        // This id covers two kinds, told apart by damage: 60 gives Bedbug, 56 or 99 gives
        // DreamDefender, and 61 gives none.
        case 383:
            if (damage == 60) return SpecialItemKind::Bedbug;
            if (damage == 56 || damage == 99) return SpecialItemKind::DreamDefender;
            return std::nullopt;
        case 373:
            if (one_of(damage, kInvisibility)) return SpecialItemKind::InvisibilityPotion;
            if (one_of(damage, kSpeed)) return SpecialItemKind::SpeedPotion;
            if (one_of(damage, kJump)) return SpecialItemKind::JumpPotion;
            return std::nullopt;
        case 335:
            return SpecialItemKind::MagicMilk;
        case 19:
            return SpecialItemKind::Sponge;
        case 322:
            return SpecialItemKind::GoldenApple;
        case 368:
            return SpecialItemKind::EnderPearl;
        case 326:
            return SpecialItemKind::WaterBucket;
        default:
            return std::nullopt;
    }
}

// Health starts equal to its maximum. The golem flag is set here and left at its default for the
// bedbug.
ActiveArenaMob ActiveArenaMob::dream_defender(const Uuid& owner, std::optional<TeamColor> team) {
    ActiveArenaMob mob;
    mob.owner = owner;
    mob.health = 100.0F;
    mob.max_health = 100.0F;
    mob.lifetime_ticks = 4800;
    mob.team = team;
    mob.is_golem = true;
    return mob;
}

ActiveArenaMob ActiveArenaMob::bedbug(const Uuid& owner, std::optional<TeamColor> team) {
    ActiveArenaMob mob;
    mob.owner = owner;
    mob.health = 8.0F;
    mob.max_health = 8.0F;
    mob.lifetime_ticks = 300;
    mob.team = team;
    return mob;
}

// The first matching handler decides and later ones are not asked. Unclaimed means that none
// matched; a cancelled or unsuccessful use is NotUsed.
CustomItemUse try_custom_special_item(
    std::string_view arena_id, const Uuid& player, TeamColor team, const Location& location,
    const types::ItemStack& held,
    std::span<const std::shared_ptr<dizeraz_api::SpecialItemHandler>> handlers,
    const plugin::EventBus& events, plugin::ServerHandle& server) {
    for (const auto& handler : handlers) {
        if (!handler || !handler->matches(held)) continue;
        dizeraz_api::DizerazSpecialItemUseEvent use;
        use.arena_id = std::string(arena_id);
        use.location = location;
        use.player = player;
        use.kind = std::nullopt;  // an extension item has no kind of its own
        events.fire(use);
        if (use.cancelled) return CustomItemUse::NotUsed;
        const auto used = handler->use_item(arena_id, player, team, location, server);
        return used.value_or(false) ? CustomItemUse::Used : CustomItemUse::NotUsed;
    }
    return CustomItemUse::Unclaimed;
}

}  // namespace orvane::dizeraz
