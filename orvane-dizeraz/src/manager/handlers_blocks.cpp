// Breaking and placing blocks, right clicks with items and on blocks, and
// moves below an arena's void height: the arena decides, the manager fires
// the vetoable DizEraz events with no lock held and commits afterwards.
#include <variant>

#include "manager/handler_steps.hpp"
#include "orvane/dizeraz/arena/item_uses.hpp"
#include "orvane/dizeraz/special_items/records.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {
namespace {

using dizeraz_api::SpecialItemKind;

constexpr std::int16_t kEmptyBucket = 325;
constexpr std::int16_t kWaterBucket = 326;
constexpr std::int16_t kEnderPearl = 368;
// Marks a click without a block: on_player_interact passes it with an empty position, and the
// water bucket does nothing when it sees it.
constexpr std::uint8_t kNoFace = 255;

bool is_container_id(std::uint16_t id) {
    return id == 54 || id == 130 || id == 146;  // chest, ender chest, trapped chest
}

// True when a listener vetoed the use.
bool use_vetoed(const plugin::EventBus& events, const SpecialUseContext& use, const Uuid& player,
                SpecialItemKind kind) {
    // Callers hold no arena lock here, so a listener may call back into the manager without
    // blocking on it. Only the veto is read back; other changes a listener makes to the event are
    // dropped.
    dizeraz_api::DizerazSpecialItemUseEvent event;
    event.arena_id = use.arena_id;
    event.location = use.location;
    event.player = player;
    event.kind = kind;
    events.fire(event);
    return event.cancelled;
}

}  // namespace

// Returns true to cancel the break. A bed takes three steps: a plan under the lock, the event with
// the lock released, then a commit that locks again and tests membership anew.
bool DizerazManager::on_block_break(const Uuid& player, BlockPos pos, types::BlockState state) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    const auto config = global_cfg();
    const auto root = config_root();
    std::optional<BreakBed> bed;
    std::vector<DeferredEffect> effects;
    {
        auto a = arena->lock();
        // The arena was looked up before its lock was taken, so the player may have left in
        // between. Such a break is no longer the arena's affair.
        if (!a->contains_player(player)) return false;
        BlockBreakPlan plan = a->prepare_block_break(player, pos, state, *server_);
        if (std::holds_alternative<BreakDeny>(plan)) return true;
        if (auto* b = std::get_if<BreakBed>(&plan)) {
            // Moved out of the locked block, because the event must be fired after the unlock.
            bed = std::move(*b);
        } else {
            // The effects are collected while the arena is locked but run only after the block
            // ends. The bed path leaves this to its commit, where in_arena does the same.
            effects = sync_caches_and_take_effects(*a, config->phase_schedule.as_array());
        }
    }
    if (!bed) {
        execute_effects(std::move(effects));
        return false;  // the commit listener records the break once it stands
    }
    events_->fire(bed->event);
    if (bed->event.cancelled) return true;
    const TeamColor team = bed->bed_team;
    const auto broken = steps::in_arena(
        *this, arena, player,
        [&](ArenaRuntime& a, const auto& ctx) { return a.commit_bed_break(player, team, ctx); });
    // The sense is reversed here: the commit tells whether the bed was broken, the handler whether
    // to cancel. A failed commit, or a player who left while the listeners ran, gives true and the
    // block stays.
    return !broken.value_or(false);
}

void DizerazManager::on_block_break_commit(const Uuid& player, BlockPos pos,
                                           types::BlockState state) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return;
    // No synchronisation happens here; effects queued by the commit wait for the arena's next one.
    steps::in_arena_unsynced(arena, player, [&](ArenaRuntime& a) {
        // The break listener already ruled and told the player; planning again
        // would refuse a bed that its commit has just removed.
        if (a.is_player_placed_block(pos)) a.commit_block_break(BreakAllow{pos, state});
        // The value is not used. The helper wraps the callback's result in an optional, which
        // cannot hold void.
        return true;
    });
}

// An allowed block returns false and is recorded later by on_block_place_commit; a plain refusal
// returns true. Only a special item goes on to the event and is committed here.
bool DizerazManager::on_block_place(const Uuid& player, BlockPos pos, types::BlockState state) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    const auto plan = steps::in_arena_unsynced(arena, player, [&](ArenaRuntime& a) {
        return a.prepare_block_place(player, pos, state, *server_);
    });
    if (!plan || std::holds_alternative<PlaceAllow>(*plan)) return false;
    const auto* special = std::get_if<PlaceSpecial>(&*plan);
    if (special == nullptr) return true;
    dizeraz_api::DizerazSpecialItemUseEvent event;
    // Asked again after the unlock, so the id is empty if the player has left since the plan was
    // made.
    event.arena_id = player_arena(player).value_or("");
    event.location = special->centre;
    event.player = player;
    event.kind = special->kind;
    events_->fire(event);
    if (event.cancelled) return true;
    // The commit works from the plan's position, kind and previous block, so what a listener
    // writes into the event cannot change them.
    return steps::in_arena_unsynced(arena, player,
                                    [&](ArenaRuntime& a) {
                                        return a.commit_special_block_place(
                                            player, special->pos, special->kind, special->previous,
                                            *server_);
                                    })
        .value_or(false);
}

void DizerazManager::on_block_place_commit(const Uuid& player, BlockPos pos,
                                           types::BlockState state) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return;
    steps::in_arena_unsynced(arena, player, [&](ArenaRuntime& a) {
        // The earlier plan is not kept between the two calls, so it is made again. Results other
        // than PlaceAllow are passed over, which keeps special blocks to their own commit.
        const BlockPlacePlan plan = a.prepare_block_place(player, pos, state, *server_);
        if (const auto* allow = std::get_if<PlaceAllow>(&plan))
            a.commit_block_place(*allow, *server_);
        return true;
    });
}

bool DizerazManager::on_player_interact(const Uuid& player,
                                        const std::optional<types::ItemStack>& held) {
    // With no position, the container checks are skipped and only the held item counts.
    return on_player_interact_with_block(player, held, std::nullopt, kNoFace);
}

bool DizerazManager::on_player_interact_with_block(const Uuid& player,
                                                   const std::optional<types::ItemStack>& held,
                                                   std::optional<BlockPos> clicked,
                                                   std::uint8_t face) {
    const SharedArena arena = arena_arc_for_player(player);
    if (!arena) return false;
    plugin::ServerHandle& server = *server_;
    if (clicked) {
        bool container = false;
        {
            // Held just for the container questions. It must be released before the later steps,
            // which lock the arena again themselves.
            auto a = arena->lock();
            if (!a->contains_player(player)) return false;
            if (a->should_cancel_container_interact_with_item(player, *clicked, held, server))
                return true;
            container = is_container_id(server.get_block_in(a->config.world_name, *clicked).id());
        }
        // Sneaking skips this branch: clicking block 54 upright opens the chest and returns false,
        // while a sneaking player goes on to use the held item.
        if (container && !server.is_player_sneaking(player)) {
            // The chest opens in place of any shop window.
            arena->lock()->open_views.erase(player);
            return false;
        }
    }
    if (!held) return false;
    const auto use = steps::in_arena_unsynced(
        arena, player, [&](ArenaRuntime& a) { return a.prepare_special_interact(player, server); });
    // Two layers of optional: the outer is empty when the player has left, the inner when the
    // arena finds no special use in the click.
    if (!use || !*use) return false;
    const SpecialUseContext& ctx = **use;

    std::vector<std::shared_ptr<dizeraz_api::SpecialItemHandler>> handlers;
    {
        // Copying the shared pointers keeps the handlers alive while they run without the hook
        // lock, even if one is removed meanwhile.
        common::ReaderLock read(hooks_->lock);
        handlers = hooks_->hooks.special_item_handlers;
    }
    // Extension handlers are asked before the built-in items, so one of them can claim a built-in
    // item's id. Only Unclaimed goes on to the code below.
    switch (try_custom_special_item(ctx.arena_id, player, ctx.team, ctx.location, *held, handlers,
                                    *events_, server)) {
        case CustomItemUse::Used:
            // The item is taken here for Used alone; NotUsed also returns true but costs the
            // player nothing.
            consume_held_item_matching(server, player, ctx.held_slot, held->item_id, true,
                                       held->damage);
            return true;
        case CustomItemUse::NotUsed:
            return true;
        case CustomItemUse::Unclaimed:
            break;
    }

    // Each call locks the arena, tests membership again, syncs the caches and runs the effects
    // after unlocking. If the player left during the event, the result is false.
    const auto run = [&](auto&& op) {
        return steps::in_arena(*this, arena, player, op).value_or(false);
    };
    switch (held->item_id) {
        case kEmptyBucket:
            return run([&](ArenaRuntime& a, const ArenaContext&) {
                return a.execute_empty_bucket(player, clicked, face, ctx.held_slot, server);
            });
        case kWaterBucket:
            // Water needs a block and a face, so a click in the air ends here before any listener
            // is told.
            if (!clicked || face == kNoFace) return false;
            if (use_vetoed(*events_, ctx, player, SpecialItemKind::WaterBucket)) return true;
            return run([&](ArenaRuntime& a, const ArenaContext&) {
                return a.execute_water_bucket(player, clicked, face, ctx.held_slot, server);
            });
        case kEnderPearl:
            if (use_vetoed(*events_, ctx, player, SpecialItemKind::EnderPearl)) return true;
            return run([&](ArenaRuntime& a, const ArenaContext&) {
                return a.execute_ender_pearl(player, ctx.location, ctx.held_slot, server);
            });
        default:
            break;
    }
    const auto kind = classify_special_item(held->item_id, held->damage);
    if (!kind) return false;
    switch (*kind) {
        case SpecialItemKind::Fireball: {
            // Asked before the event, so listeners hear nothing of a fireball that is still
            // cooling down. The click is swallowed with true.
            const bool cooling = steps::in_arena_unsynced(arena, player, [&](ArenaRuntime& a) {
                                     return a.is_fireball_on_cooldown(player);
                                 }).value_or(false);
            if (cooling) return true;
            break;
        }
        case SpecialItemKind::BridgeEgg:
        case SpecialItemKind::Bedbug:
        case SpecialItemKind::DreamDefender:
            break;
        default:
            return false;  // placed as blocks or consumed: their own events handle them
    }
    if (use_vetoed(*events_, ctx, player, *kind)) return true;
    return run([&](ArenaRuntime& a, const ArenaContext&) {
        return a.execute_special_item_with_damage(player, *kind, ctx.location, ctx.held_slot,
                                                  held->item_id, true, held->damage, clicked, face,
                                                  server);
    });
}

bool DizerazManager::on_player_move(const Uuid& player, const types::Location& to) {
    std::string arena_id;
    {
        // The whole cost of a move above the void: one shared look-up.
        auto index = player_index_.read();
        const auto it = index->find(player);
        // The negated comparison also catches a height that is not a number. With a void height of
        // 0, both 0 and NaN return here, while -0.5 goes on to the arena.
        if (it == index->end() || !(to.y < it->second.void_y)) return false;
        // Copied, because the iterator is valid only under the index lock. That lock ends with the
        // block, so the arena's lock is not taken inside it.
        arena_id = it->second.arena_id;
    }
    const SharedArena arena = get_arena_arc(arena_id);
    if (!arena) return false;
    return steps::in_arena(*this, arena, player,
                           [&](ArenaRuntime& a, const ArenaContext& ctx) {
                               return a.handle_player_move(player, to, ctx);
                           })
        .value_or(false);
}

}  // namespace orvane::dizeraz
