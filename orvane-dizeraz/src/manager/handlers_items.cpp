// Dropping, picking up and consuming items in arenas: tools and armour stay
// with their owner, pickups follow the arena's rules and forge drops are
// shared with team mates, potions, milk and golden apples act as special items.
#include <algorithm>
#include <array>

#include "manager/handler_steps.hpp"
#include "orvane/dizeraz/special_items/records.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {
namespace {

using dizeraz_api::SpecialItemKind;

// The list is searched from front to back, so new ids may be added in any order, but the array's
// size must be raised with them.
constexpr std::array<std::int16_t, 13> kKeptTools{257, 258, 268, 270, 271, 274, 275,
                                                  278, 279, 285, 286, 345, 359};

// Looks at the item id alone, so damage and amount make no difference. Both ends of the armour
// range belong to it: 298 and 317 are kept, while 318 falls through to the list and is not found
// there.
bool never_dropped(std::int16_t id) {
    const bool armour = id >= 298 && id <= 317;
    return armour || std::find(kKeptTools.begin(), kKeptTools.end(), id) != kKeptTools.end();
}

// Kinds that are not named here fall to the default, and on_player_item_consume then leaves their
// consumption to the server. A new kind with an effect of its own on consumption must be added
// here.
bool replaced_on_consumption(SpecialItemKind kind) {
    switch (kind) {
        case SpecialItemKind::InvisibilityPotion:
        case SpecialItemKind::SpeedPotion:
        case SpecialItemKind::JumpPotion:
        case SpecialItemKind::MagicMilk:
        case SpecialItemKind::GoldenApple:
            return true;
        default:
            return false;
    }
}

}  // namespace

// True cancels the drop. During play id 300 gives true as armour, while id 1 is in neither group
// and may be dropped.
bool DizerazManager::on_player_drop_item(const Uuid& player,
                                         const plugin::PlayerDropItemEvent& event) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    auto a = arena->lock();
    // The player may have left between the lookup and the lock; the arena's rules then no longer
    // apply.
    if (!a->contains_player(player)) return false;
    if (a->state == ArenaState::Playing && !a->is_spectator(player))
        return never_dropped(event.item.item_id);
    return true;  // nothing is dropped before or after a match, or by spectators
}

// Only asks for the arena's plan; sharing with team mates follows in on_player_pickup_item_commit.
bool DizerazManager::should_cancel_player_pickup(const Uuid& player,
                                                 const plugin::PlayerPickupItemEvent& event) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    const auto plan = steps::in_arena_unsynced(
        arena, player, [&](ArenaRuntime& a) { return a.plan_player_pickup(player, event.item); });
    // The plan has three outcomes: no value means the arena has no say, true allows the pickup,
    // and only an explicit false cancels it.
    return plan && !*plan;
}

void DizerazManager::on_player_pickup_item_commit(const Uuid& player, types::EntityId entity,
                                                  const types::ItemStack& item) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return;
    const auto split = steps::in_arena_unsynced(arena, player, [&](ArenaRuntime& a) {
        return a.commit_forge_split_pickup(player, entity, item, *server_);
    });
    // The outer optional is empty when the arena step did not run, the inner one when there is
    // nothing to share. Both must be tested before the recipients are read.
    if (!split || !*split) return;
    // The items are handed out after the arena step has returned. Each recipient gets the same
    // stack, and a failed gift is neither reported nor repeated.
    for (const Uuid& mate : (*split)->recipients) (void)server_->give_item(mate, (*split)->item);
}

// Runs the plan and the commit in one call. No entity is known here, so the commit gets id 0. True
// means cancelled, in which case nothing is committed.
bool DizerazManager::on_player_pickup_item(const Uuid& player, const types::ItemStack& item) {
    plugin::PlayerPickupItemEvent event;
    event.item = item;
    event.uuid = player;
    if (should_cancel_player_pickup(player, event)) return true;
    on_player_pickup_item_commit(player, types::EntityId(0), item);
    return false;
}

// True cancels the ordinary consumption. The work is split into two arena steps with the event
// between them, so the second step cannot rely on what the first one saw.
bool DizerazManager::on_player_item_consume(const Uuid& player, std::uint64_t slot,
                                            const plugin::PlayerItemConsumeEvent& event) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    // The result nests three optionals: the outer one is empty if the step did not run, the middle
    // one if there is no match or the player is not alive, and the inner one if
    // prepare_special_interact gave no context. They must be unwrapped in this order.
    const auto use = steps::in_arena_unsynced(
        arena, player, [&](ArenaRuntime& a) -> std::optional<std::optional<SpecialUseContext>> {
            if (a.state != ArenaState::Playing || !a.is_alive_player(player)) return std::nullopt;
            return a.prepare_special_interact(player, *server_);
        });
    if (!use) return false;  // the arena no longer holds the player
    if (!*use) return true;  // nothing is consumed outside a match or by the dead

    if (!event.item) return false;
    const types::ItemStack& item = *event.item;
    const auto kind = classify_special_item(item.item_id, item.damage);
    // Ordinary food, and special items whose kind is not in the list, are consumed as usual.
    if (!kind || !replaced_on_consumption(*kind)) return false;
    const std::optional<SpecialUseContext>& ctx = **use;
    // The item is special but has no context to use it in, so it is kept and no event is fired.
    if (!ctx) return true;
    dizeraz_api::DizerazSpecialItemUseEvent used;
    used.arena_id = ctx->arena_id;
    used.location = ctx->location;
    used.player = player;
    used.kind = *kind;
    events_->fire(used);
    if (used.cancelled) return true;  // kept, and without effect
    // If the player has left the arena since the event, the missing value turns into true and the
    // consumption stays cancelled.
    return steps::in_arena(*this, arena, player,
                           [&](ArenaRuntime& a, const ArenaContext& ctx_) {
                               (void)ctx_;
                               // Listeners of the event may have taken time or changed the match,
                               // so the state and the player are checked again before the effect
                               // is applied.
                               if (a.state != ArenaState::Playing || !a.is_alive_player(player))
                                   return true;
                               return a.execute_consumable_with_damage(
                                   player, *kind, static_cast<std::uint32_t>(slot), item.item_id,
                                   true, item.damage, *server_);
                           })
        .value_or(true);
}

}  // namespace orvane::dizeraz
