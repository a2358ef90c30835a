// Clicks in an open chest or ender chest window: 27 container slots, then the
// player's main inventory and hotbar. World chests are shared by everyone who
// looks into them; an ender chest belongs to its owner alone.
#include <algorithm>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/play/windows.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "window_answer.hpp"

namespace orvane::server::play::handler {

namespace {

using namespace window_answer;
using Container = containers::OpenContainer;
using types::ItemStack;

constexpr std::int32_t kChestBlock = 54;
constexpr std::int32_t kTrappedChestBlock = 146;
constexpr std::int32_t kEnderChestBlock = 130;
// The square of 6.5 blocks, compared with a squared distance to spare the root.
constexpr double kReachSq = 42.25;
// 27 container slots and 36 player slots, counted from 0.
constexpr std::int16_t kLastWindowSlot = 62;
constexpr std::int16_t kPlayerSlotShift = 18;  // window slot 27 is inventory slot 9

// Reads only what is already loaded, so a click never makes a chunk load. An unknown world and an
// unloaded chunk both give nullopt, which the callers treat as the wrong block.
std::optional<std::int32_t> loaded_block_id(ServerInner& server, const std::string& world,
                                            const types::BlockPos& pos) {
    const auto w = server.worlds->get_world(world);
    if (!w) return std::nullopt;
    const auto state = w->get_block_if_loaded(pos);
    if (!state) return std::nullopt;
    // The low four bits of a state are the block's metadata: 866 is 54 * 16 + 2, hence block 54.
    return static_cast<std::int32_t>(*state >> 4);
}

bool is_chest(std::optional<std::int32_t> id) {
    return id && (*id == kChestBlock || *id == kTrappedChestBlock);
}

// Measures from the eyes, whose height depends on sneaking and on the protocol, to the centre of
// the block. The limit itself is still within reach.
bool within_reach(const ConnectedPlayer& player, const types::BlockPos& pos) {
    auto s = player.state.read();
    const auto& l = s->location;
    const double eye = l.y + eye_height(s->sneaking, player.protocol_version);
    return block_center_dist_sq(l.x, eye, l.z, pos) <= kReachSq;
}

// The contents when the container may still be used from where the player stands.
ContainerRef usable_contents(ServerInner& server, const ConnectedPlayer& player,
                             const Container& container) {
    if (const auto* w = container.as_world_chest()) {
        // The block is checked before the contents are looked up, so a broken chest, one in an
        // unloaded chunk or one too far away gives null even if its contents are still registered.
        if (!is_chest(loaded_block_id(server, w->world, w->position))) return nullptr;
        if (player.current_world() != w->world || !within_reach(player, w->position))
            return nullptr;
        auto found = server.game->containers.world_chests.get(ChestKey{w->world, w->position});
        return found ? *found : nullptr;
    }
    const auto* e = container.as_ender_chest();
    // An ender chest opened without a block has no place to check, so neither world nor reach
    // limits it.
    if (e->block) {
        const auto& [world, pos] = *e->block;
        // An empty optional never equals the number, so an unloaded block fails here as well.
        if (loaded_block_id(server, world, pos) != kEnderChestBlock) return nullptr;
        if (player.current_world() != world || !within_reach(player, pos)) return nullptr;
    }
    return ender_chest_arc(server.game->sim, e->owner);
}

OptionalItem held_of(const world::PlayerInventory& inv) {
    // Hotbar slots are 36 to 44 in the inventory. The cap at 8 keeps a larger held_slot from
    // reading past them.
    return normalize_slot(inv.slots[36 + std::min<std::uint8_t>(inv.held_slot, 8)]);
}

bool in_window(std::int16_t slot) {
    return slot >= 0 && slot <= kLastWindowSlot;
}

// Carries out one click after handle_container_click has checked the player and the container.
// Where several locks are held together, the order is the contents mutex, then the player's state,
// then the cursor; a different order elsewhere could deadlock. The server, player and container
// are held by reference, so the object must not outlive the call that made it.
class ContainerClick {
public:
    ContainerClick(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                   const Container& container, ContainerRef contents, const WindowClick& click,
                   std::string world)
        : server_(server),
          player_(player),
          container_(container),
          contents_(std::move(contents)),
          click_(click),
          world_(std::move(world)) {}

    // Changes no slot: it denies the click and sends chest, inventory and cursor as the server has
    // them, which undoes whatever the client had already shown.
    void refuse(bool offhand) {
        const ContainerSlots chest = contents_->copy();
        const auto slots = copy_player_slots(*player_);
        const auto cur = copy_cursor(*player_);
        confirmation(*player_, click_.window_id, click_.action_number, false);
        container_window(*player_, click_.window_id, chest);
        player_window(*player_, slots);
        if (offhand) {
            stop_item_use(server_, *player_);
            offhand_clear(*player_);
        }
        cursor(*player_, cur);
    }

    // Works in two steps with the locks released in between, because the event runs plugin code.
    // First the item on offer is copied, then the slot is read again and the item taken out. A
    // click with nothing to offer is still accepted and changes nothing.
    void slot_drop(types::GameMode mode) {
        if (mode == types::GameMode::Adventure) {
            refuse(false);
            return;
        }
        const std::int16_t slot = click_.slot;
        bool accepted = true;
        OptionalItem offered;
        {
            common::MutexLock g(contents_->mutex);
            auto s = player_->state.read();
            auto c = player_->cursor_item.lock();
            // Throwing from a slot needs an empty cursor and a slot from 0 to 62.
            if (!normalize_slot(*c) && in_window(slot)) {
                offered = normalize_slot(slot < 27 ? contents_->slots[slot]
                                                   : s->inventory.slots[slot - kPlayerSlotShift]);
                // Button 0 throws a single item; another button offers the whole stack.
                if (offered && click_.button == 0) offered->count = 1;
            }
        }
        bool chest_changed = false;
        bool held_changed = false;
        OptionalItem new_held;
        if (offered) {
            // Player slots are reported by inventory index, so window slot 30 becomes 12. Chest
            // slots keep their number.
            const std::uint64_t source = slot < 27 ? slot : slot - kPlayerSlotShift;
            plugin::PlayerDropItemEvent event{*offered, player_->uuid(), source, false};
            // Asked before the event is fired, so plugins don't hear of a drop that the rules
            // forbid anyway.
            if (!can_player_drop_item(server_.game->world_sim, *player_, world_)) {
                accepted = false;
            } else if (server_.event_bus->fire(event); event.cancelled) {
                accepted = false;
            } else {
                OptionalItem thrown;
                {
                    // The locks were given up for the event, so slot and held item may have
                    // changed and are read afresh.
                    common::MutexLock g(contents_->mutex);
                    auto s = player_->state.lock();
                    auto& inv = s->inventory;
                    const OptionalItem before = held_of(inv);
                    const std::size_t at = slot < 27 ? slot : slot - kPlayerSlotShift;
                    OptionalItem now =
                        normalize_slot(slot < 27 ? contents_->slots[at] : inv.slots[at]);
                    // What another viewer swapped in meanwhile stays where it is.
                    if (now && now->can_stack_with(*offered)) {
                        // A plugin may have changed the count, and the stack may have shrunk
                        // meanwhile. If the event says 5 and 3 are left, 3 are thrown; a count of
                        // 0 or below throws nothing and leaves the slot alone.
                        const auto n = std::clamp<int>(event.item.count, 0, now->count);
                        if (n > 0) {
                            now->count = static_cast<std::int8_t>(now->count - n);
                            // Normalised again because the count may just have reached 0.
                            now = normalize_slot(std::move(now));
                            if (slot < 27) {
                                contents_->slots[at] = now;
                                chest_changed = true;
                            } else {
                                inv.set_slot(at, now);
                            }
                            // Thrown is the event's item, so a plugin's changes to it carry over,
                            // but with the count that really left the slot.
                            thrown = event.item;
                            thrown->count = static_cast<std::int8_t>(n);
                        }
                    }
                    new_held = held_of(inv);
                    // Window slots 54 to 62 are the hotbar, so the throw may have come out of the
                    // player's hand.
                    held_changed = before != new_held;
                }
                // Spawned after the locks are released, and only if something was really taken.
                if (thrown) drop_item_from_player(server_, player_, world_, *thrown);
            }
        }
        answer(accepted, chest_changed, held_changed, new_held);
    }

    // Changes chest, inventory and cursor under all three locks, copies the result, and sends it
    // once they are free. The copies make the answer show one consistent moment, even if another
    // viewer clicks straight afterwards.
    void applied() {
        common::MutexLock lock(contents_->mutex);
        if (!still_applies()) {
            // Released before the window is closed, so the closing code doesn't run under the
            // contents mutex.
            lock.unlock();
            close_player_window(server_.game->sim, player_, click_.window_id);
            return;
        }
        bool chest_changed = false;
        bool held_changed = false;
        OptionalItem new_held;
        ContainerSlots chest_copy;
        world::InventorySlots slots_copy;
        OptionalItem cursor_copy;
        {
            auto s = player_->state.lock();
            auto c = player_->cursor_item.lock();
            auto& inv = s->inventory;
            OptionalItem& cur = *c;
            cur = normalize_slot(std::move(cur));
            // Copied before the click is applied, so that a click without effect isn't reported to
            // other viewers as a change.
            const ContainerSlots before_chest = contents_->slots;
            const OptionalItem before_held = held_of(inv);
            apply(inv, cur);
            // The flag leads to a broadcast by world and position, which an ender chest doesn't
            // have, so here only a world chest can set it.
            chest_changed = container_.as_world_chest() && contents_->slots != before_chest;
            new_held = held_of(inv);
            held_changed = new_held != before_held;
            chest_copy = contents_->slots;
            slots_copy = inv.slots;
            cursor_copy = cur;
        }
        lock.unlock();
        // Accepted even when apply did nothing, since the full contents that follow set the client
        // right in either case.
        confirmation(*player_, click_.window_id, click_.action_number, true);
        container_window(*player_, click_.window_id, chest_copy);
        player_window(*player_, slots_copy);
        cursor(*player_, cursor_copy);
        after_answer(chest_changed, chest_copy, held_changed, new_held);
    }

private:
    // Under the contents mutex: the same container, still open, still standing.
    bool still_applies() {
        // usable_contents ran before the mutex was held, so the player may have closed or switched
        // the window since. For an ender chest this is the only check.
        if (open_container_of(*player_) != container_) return false;
        const auto* w = container_.as_world_chest();
        if (!w) return true;
        if (!is_chest(loaded_block_id(server_, w->world, w->position))) return false;
        const auto found =
            server_.game->containers.world_chests.get(ChestKey{w->world, w->position});
        // Compares the contents object itself, not just its presence: a chest broken and placed
        // anew at the same spot may have other contents under the same key.
        return found && *found == contents_;
    }

    // Edits the three places in memory and sends nothing. The caller holds the contents mutex and
    // the locks behind inv and cur. Clicks it doesn't handle return without a change.
    void apply(world::PlayerInventory& inv, OptionalItem& cur) ORVANE_REQUIRES(contents_->mutex) {
        auto& chest = contents_->slots;
        if (click_.mode == 6 && click_.button == 0) {
            if (!cur) return;
            // Lines up the window as the client numbers it: 0 to 26 the chest, 27 to 62 inventory
            // slots 9 to 44. The gathering works on this copy, and both parts are then written
            // back.
            std::array<OptionalItem, 63> all;
            for (std::size_t i = 0; i < 27; ++i) all[i] = normalize_slot(chest[i]);
            for (std::size_t i = 0; i < 36; ++i) all[27 + i] = normalize_slot(inv.slots[9 + i]);
            gather_double_click_into_cursor(cur, all);
            for (std::size_t i = 0; i < 27; ++i) chest[i] = all[i];
            for (std::size_t i = 0; i < 36; ++i) inv.set_slot(9 + i, all[27 + i]);
            return;
        }
        const std::int16_t slot = click_.slot;
        // Also protects the array accesses below, since the slot number comes from the click.
        // Double clicks above don't use it.
        if (!in_window(slot)) return;
        const bool from_chest = slot < 27;
        const std::size_t at = from_chest ? slot : slot - kPlayerSlotShift;
        auto read = [&]() ORVANE_REQUIRES(contents_->mutex) {
            return normalize_slot(from_chest ? chest[at] : inv.slots[at]);
        };
        auto write = [&](OptionalItem item) ORVANE_REQUIRES(contents_->mutex) {
            item = normalize_slot(std::move(item));
            if (from_chest) {
                chest[at] = std::move(item);
            } else {
                inv.set_slot(at, std::move(item));
            }
        };
        switch (click_.mode) {
            case 1: {
                // Copied out first. The targets lie on the other side of the window, so filling
                // them can't touch the source slot, which gets what is left at the end.
                const OptionalItem taken = read();
                if (!taken) return;
                OptionalItem left;
                if (from_chest) {
                    // The hotbar first, then the main inventory.
                    std::array<OptionalItem, 36> targets;
                    // Targets 0 to 8 stand for inventory slots 36 to 44, and targets 9 to 35 for
                    // slots 9 to 35. The write-back must use the same mapping, or items would
                    // change places.
                    for (std::size_t i = 0; i < 9; ++i)
                        targets[i] = normalize_slot(inv.slots[36 + i]);
                    for (std::size_t i = 0; i < 27; ++i)
                        targets[9 + i] = normalize_slot(inv.slots[9 + i]);
                    left = deposit_into_container_slots(targets, *taken);
                    for (std::size_t i = 0; i < 9; ++i) inv.set_slot(36 + i, targets[i]);
                    for (std::size_t i = 0; i < 27; ++i) inv.set_slot(9 + i, targets[9 + i]);
                } else {
                    ContainerSlots targets;
                    for (std::size_t i = 0; i < 27; ++i) targets[i] = normalize_slot(chest[i]);
                    // What doesn't fit comes back as the remainder; with a full chest that is the
                    // whole stack, and it returns to its slot.
                    left = deposit_into_container_slots(targets, *taken);
                    chest = targets;
                }
                write(left);
                return;
            }
            case 0: {
                if (click_.button > 1) return;
                // The pickup works on a copy of the slot and directly on the cursor, so the slot
                // must be written back afterwards.
                OptionalItem item = read();
                apply_container_pickup(item, cur, click_.button);
                write(std::move(item));
                return;
            }
            case 2: {
                // A number key from 0 to 8 swaps the slot with that hotbar place, so button 3
                // means inventory slot 39. An item on the cursor rules the swap out.
                if (click_.button > 8 || cur) return;
                const std::size_t hotbar = 36 + click_.button;
                if (!from_chest && at == hotbar) return;
                OptionalItem clicked = read();
                // Both stacks are read before either is written; otherwise the first write would
                // overwrite the second stack.
                OptionalItem key = normalize_slot(inv.slots[hotbar]);
                inv.set_slot(hotbar, std::move(clicked));
                write(std::move(key));
                return;
            }
            default:
                return;
        }
    }

    // Closes a slot drop. Chest, inventory and cursor are copied anew, so the answer includes
    // changes made by others while the event ran.
    void answer(bool accepted, bool chest_changed, bool held_changed, const OptionalItem& held) {
        const ContainerSlots chest = contents_->copy();
        confirmation(*player_, click_.window_id, click_.action_number, accepted);
        container_window(*player_, click_.window_id, chest);
        player_window(*player_, copy_player_slots(*player_));
        cursor(*player_, copy_cursor(*player_));
        after_answer(chest_changed, chest, held_changed, held);
    }

    void after_answer(bool chest_changed, const ContainerSlots& chest, bool held_changed,
                      const OptionalItem& held) {
        if (chest_changed) {
            const auto* w = container_.as_world_chest();
            broadcast_chest_viewers(server_.game->sim, w->world, w->position, chest,
                                    player_->uuid());
        }
        // Needed when the click changed the item in hand, for example by swapping another stack
        // into the held hotbar slot or by throwing its last item.
        if (held_changed) announce_equipment(server_, *player_, world_, {{0, held}});
    }

    ServerInner& server_;
    const std::shared_ptr<ConnectedPlayer>& player_;
    const Container& container_;
    // Held for the whole click, and the object that still_applies compares with the registered
    // one.
    ContainerRef contents_;
    WindowClick click_;
    // Taken once at the start, so the drop check, the thrown item and the equipment notice use the
    // same world.
    std::string world_;
};

}  // namespace

// Sorts out who may click and where, then picks one way of handling it. The order matters: player
// first, then container, then window number, so a container out of reach is closed even when the
// click names another window.
void handle_container_click(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                            const containers::OpenContainer& container, const WindowClick& click) {
    if (!server.game) return;
    types::GameMode mode;
    {
        // The lock covers only this copy, because the calls below take the player's state
        // themselves.
        auto s = player->state.read();
        mode = s->gamemode;
    }
    // Spectators and the dead may not move items. The window is closed, and the inventory and
    // cursor are sent again to undo what the client predicted.
    if (mode == types::GameMode::Spectator || player->dead.load(std::memory_order_acquire)) {
        close_player_window(server.game->sim, player, container.window_id());
        confirmation(*player, click.window_id, click.action_number, false);
        player_window(*player, copy_player_slots(*player));
        cursor(*player, copy_cursor(*player));
        return;
    }
    ContainerRef contents = usable_contents(server, *player, container);
    if (!contents) {
        close_player_window(server.game->sim, player, container.window_id());
        return;
    }
    // The click was meant for another window, such as one closed just before. It is denied, but
    // the open one stays.
    if (click.window_id != container.window_id()) {
        confirmation(*player, click.window_id, click.action_number, false);
        return;
    }
    // The contents are moved in here, so the local variable must not be used after this.
    ContainerClick run(server, player, container, std::move(contents), click,
                       player->current_world());
    // Modes 3, 5 and anything from 7 up aren't carried out in this window; the client gets the
    // true contents back.
    if (click.mode >= 7 || click.mode == 3 || click.mode == 5) {
        run.refuse(false);
    } else if (click.mode == 2 && click.button == 40) {
        // Button 40 is the offhand key, so this refusal also resets the offhand on the client.
        run.refuse(true);
    } else if (click.mode == 0 && click.button <= 1 && click.slot == -999) {
        // Slot -999 means a click outside the window, which throws what the cursor holds and needs
        // no container slot.
        cursor_drop(server, player, click, player->current_world(), mode);
    } else if (click.mode == 4 && click.button <= 1) {
        run.slot_drop(mode);
    } else {
        // Takes the remaining clicks, including ones that apply ignores, such as mode 4 with a
        // button above 1. These too are answered with the full contents.
        run.applied();
    }
}

}  // namespace orvane::server::play::handler
