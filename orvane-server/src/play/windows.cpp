// The road of a window click, the answer packets, the resync of a refused
// click and the slot rules the window handlers share.
#include "orvane/server/play/windows.hpp"

#include <algorithm>

#include "orvane/anticheat/engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "window_answer.hpp"

namespace orvane::server::play::handler {

namespace {

namespace cb = protocol::packets::play::clientbound;
using types::ItemStack;

int max_of(const ItemStack& item) {
    return ItemStack::max_stack_size(item.item_id);
}

// One item of `from`, which loses it.
ItemStack take_one(OptionalItem& from) {
    // Callers make sure that `from` holds at least one item; it is dereferenced unchecked. The
    // copy keeps everything but the count.
    ItemStack one = *from;
    one.count = 1;
    from->count = static_cast<std::int8_t>(from->count - 1);
    if (from->count <= 0) from.reset();
    return one;
}

// Moves up to n items of `from` onto the stack `onto` (same kind).
void move_onto(OptionalItem& from, ItemStack& onto, int n) {
    // Callers may ask for more than there is: with 60 of 64 in the slot and 2 on the cursor, 4 are
    // asked for and 2 move.
    n = std::min<int>(n, from->count);
    if (n <= 0) return;
    onto.count = static_cast<std::int8_t>(onto.count + n);
    from->count = static_cast<std::int8_t>(from->count - n);
    if (from->count <= 0) from.reset();
}

// The cursor takes the larger half.
void split_to_cursor(OptionalItem& slot, OptionalItem& cursor) {
    // Rounds down, so the slot keeps the smaller part: of 5 items the cursor takes 3 and 2 stay. A
    // single item gives half = 0; the cursor takes it and the slot is emptied.
    const int half = slot->count / 2;
    ItemStack taken = *slot;
    taken.count = static_cast<std::int8_t>(slot->count - half);
    cursor = taken;
    slot->count = static_cast<std::int8_t>(half);
    if (half <= 0) slot.reset();
}

// False for a full stack of the same kind as well, so a left click swaps two such stacks instead
// of merging them.
bool stacks_below_max(const OptionalItem& slot, const OptionalItem& cursor) {
    return slot && cursor && cursor->can_stack_with(*slot) && slot->count < max_of(*slot);
}

}  // namespace

// ---- slot rules ----

OptionalItem normalize_slot(OptionalItem item) {
    // Gives emptiness a single form, so the click rules can test the optional alone and need not
    // look at ids or counts.
    if (item && (item->item_id < 1 || item->count < 1)) item.reset();
    return item;
}

// Slots outside 5 to 8 take anything. Slot 5 also takes ids 86 and 397, which are outside the
// armour range.
bool armor_fits_slot(std::int16_t slot, const ItemStack& item) {
    if (slot < 5 || slot > 8) return true;
    const std::int16_t id = item.item_id;
    if (slot == 5 && (id == 86 || id == 397)) return true;
    // An item that is no armour gives an empty optional, which equals no slot and is therefore
    // refused.
    return armor_slot_for_item(id) == slot;
}

// The ids run in groups of four, one for each slot: 298 gives 5, 301 gives 8, and 310 starts a new
// group at 5 again.
std::optional<std::int16_t> armor_slot_for_item(std::int16_t item_id) {
    if (item_id < 298 || item_id > 317) return std::nullopt;
    return static_cast<std::int16_t>(5 + (item_id - 298) % 4);
}

// Partial stacks are emptied first and full ones only if still needed. With a maximum of 64, a
// cursor of 10 and slots of 64, 20 and 5, the first pass brings the cursor to 35; the second takes
// 29 from the full stack and leaves 35 there.
void gather_double_click_into_cursor(OptionalItem& cursor, std::span<OptionalItem> slots) {
    if (!cursor || cursor->item_id < 1 || cursor->count < 1) return;
    const int max = max_of(*cursor);
    if (cursor->count >= max) return;
    for (const bool full_pass : {false, true}) {
        for (auto& slot : slots) {
            if (cursor->count >= max) return;
            if (!slot || !slot->can_stack_with(*cursor)) continue;
            // Each pass skips the stacks that belong to the other one.
            if ((slot->count >= max) != full_pass) continue;
            move_onto(slot, *cursor, max - cursor->count);
        }
    }
}

// Both sides are normalised even if the button is neither 0 nor 1. This version knows no armour
// slots; apply_inventory_pickup has the rules for those.
void apply_container_pickup(OptionalItem& slot, OptionalItem& cursor, std::uint8_t button) {
    slot = normalize_slot(std::move(slot));
    cursor = normalize_slot(std::move(cursor));
    if (button == 0) {
        if (stacks_below_max(slot, cursor)) {
            move_onto(cursor, *slot, max_of(*slot) - slot->count);
        } else {
            // Also covers an empty slot or an empty cursor: the swap then puts the stack down or
            // picks it up.
            std::swap(slot, cursor);
        }
    } else if (button == 1) {
        if (slot && !cursor) {
            split_to_cursor(slot, cursor);
        } else if (slot && cursor) {
            // A right click on a different kind or a full stack changes nothing; only the left
            // click swaps.
            if (stacks_below_max(slot, cursor)) move_onto(cursor, *slot, 1);
        } else if (cursor) {
            slot = take_one(cursor);
        }
    }
}

// Works like apply_container_pickup, except that slots 5 to 8 accept only fitting items and
// receive one at a time.
void apply_inventory_pickup(std::int16_t slot_index, OptionalItem& slot, OptionalItem& cursor,
                            std::uint8_t button) {
    slot = normalize_slot(std::move(slot));
    cursor = normalize_slot(std::move(cursor));
    if (button > 1) return;
    // A refused item leaves both sides as they were, apart from the normalising. An empty cursor
    // passes, so armour can be taken off.
    if (cursor && !armor_fits_slot(slot_index, *cursor)) return;
    const bool armour = slot_index >= 5 && slot_index <= 8;
    if (button == 0) {
        if (!slot) {
            // A stack of 3 puts one item into the armour slot and keeps 2 on the cursor.
            if (cursor && armour && cursor->count >= 2) {
                slot = take_one(cursor);
            } else {
                std::swap(slot, cursor);
            }
        } else if (!cursor) {
            std::swap(slot, cursor);
        } else if (armour) {
            // Swapping a larger stack in would put more than one item into the armour slot, so
            // only a single item may change places.
            if (cursor->count == 1) std::swap(slot, cursor);
        } else if (stacks_below_max(slot, cursor)) {
            move_onto(cursor, *slot, max_of(*slot) - slot->count);
        } else {
            std::swap(slot, cursor);
        }
        return;
    }
    if (!slot) {
        if (cursor) slot = take_one(cursor);
    } else if (!cursor) {
        split_to_cursor(slot, cursor);
    } else if (!armour && stacks_below_max(slot, cursor)) {
        move_onto(cursor, *slot, 1);
    }
}

// ---- the answer ----

namespace window_answer {

// Clients from 1.17 on have no such packet, so they learn the outcome from the window contents
// instead. The cast brings back the signed number of the protocol: 65535 becomes -1 again.
void confirmation(ConnectedPlayer& player, std::uint8_t window_id, std::uint16_t action,
                  bool accepted) {
    if (player.protocol_version >= kNoConfirmationProtocol) return;
    player.send(cb::ConfirmTransaction{window_id, static_cast<std::int16_t>(action), accepted});
}

void player_window(ConnectedPlayer& player, const world::InventorySlots& slots) {
    player.send(cb::WindowItems{0, {slots.begin(), slots.end()}});
}

void container_window(ConnectedPlayer& player, std::uint8_t window_id,
                      const ContainerSlots& slots) {
    player.send(cb::WindowItems{window_id, {slots.begin(), slots.end()}});
}

void offhand_clear(ConnectedPlayer& player) {
    if (player.protocol_version < kOffhandProtocol) return;
    player.send(cb::SetSlot{0, 45, std::nullopt});
}

void cursor(ConnectedPlayer& player, const OptionalItem& item) {
    player.send(cb::SetSlot{-1, -1, item});
}

// Returns a copy, so the packets are built and sent after the read lock is gone.
world::InventorySlots copy_player_slots(const ConnectedPlayer& player) {
    auto s = player.state.read();
    return s->inventory.slots;
}

OptionalItem copy_cursor(ConnectedPlayer& player) {
    auto g = player.cursor_item.lock();
    return *g;
}

OptionalItem held_item(const world::PlayerInventory& inventory) {
    // The bound has to come before the array access, since 36 plus the index is used directly.
    if (inventory.held_slot > 8) return std::nullopt;
    return normalize_slot(inventory.slots[36 + inventory.held_slot]);
}

EquipmentSnapshot equipment_of(const world::PlayerInventory& inventory) {
    const auto& s = inventory.slots;
    // The armour slots run backwards, 8 to 5, to fill indexes 1 to 4. Normalising keeps two forms
    // of empty from being reported as a change.
    return {held_item(inventory), normalize_slot(s[8]), normalize_slot(s[7]), normalize_slot(s[6]),
            normalize_slot(s[5])};
}

// The changes come out in rising index order, which announce_equipment depends on. A removed item
// is reported as an empty one.
std::vector<EquipmentChange> equipment_changes(const EquipmentSnapshot& before,
                                               const EquipmentSnapshot& after) {
    std::vector<EquipmentChange> out;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) out.push_back({static_cast<std::int16_t>(i), after[i]});
    }
    return out;
}

void stop_item_use(ServerInner& server, ConnectedPlayer& player) {
    (void)end_item_use(server, player);
}

void announce_equipment(ServerInner& server, ConnectedPlayer& player, const std::string& world,
                        const std::vector<EquipmentChange>& changes) {
    if (changes.empty()) return;
    // The list is sorted by index, so a change of the held item can only stand at the front. The
    // item use ends even when there is no game to report to.
    if (changes.front().index == 0) stop_item_use(server, player);
    if (!server.game) return;
    const bool invisible = player.invisible.load(std::memory_order_acquire);
    for (const auto& c : changes) {
        // Only armour is held back; the held item at index 0 is announced for invisible players
        // too.
        if (invisible && c.index != 0) continue;
        record_player_equipment_change(server.game->tracking, player, world, c.index, c.item);
    }
}

ContainerRef contents_of(ServerInner& server, const containers::OpenContainer& container) {
    if (!server.game) return nullptr;
    if (const auto* w = container.as_world_chest()) {
        auto found = server.game->containers.world_chests.get(ChestKey{w->world, w->position});
        return found ? *found : nullptr;
    }
    // Counts on an open container being either a world chest or an ender chest; the pointer is not
    // tested.
    return ender_chest_arc(server.game->sim, container.as_ender_chest()->owner);
}

// Works on a copy of the cursor while the limits and the event run, then looks at the real cursor
// again before taking anything. Every path ends by sending the cursor, so the client drops its own
// guess.
void cursor_drop(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                 const WindowClick& click, const std::string& world, types::GameMode mode) {
    if (mode == types::GameMode::Adventure) {
        confirmation(*player, click.window_id, click.action_number, false);
        cursor(*player, copy_cursor(*player));
        return;
    }
    bool accepted = true;
    if (const OptionalItem held = normalize_slot(copy_cursor(*player))) {
        ItemStack offered = *held;
        // Any other button offers the whole stack.
        if (click.button == 1) offered.count = 1;
        if (!server.game || !can_player_drop_item(server.game->world_sim, *player, world)) {
            accepted = false;
        } else {
            plugin::PlayerDropItemEvent event{offered, player->uuid(), 0, false};
            server.event_bus->fire(event);
            if (event.cancelled) {
                accepted = false;
            } else {
                OptionalItem thrown;
                {
                    auto g = player->cursor_item.lock();
                    OptionalItem& now = *g;
                    // The lock was not held during the event, so the cursor may have changed and
                    // is read afresh.
                    now = normalize_slot(std::move(now));
                    // Only what is still the offered item leaves the cursor.
                    if (now && now->can_stack_with(offered)) {
                        // The plug-in's count is limited to what is there: with 12 on the cursor,
                        // 100 becomes 12. A count of 0 throws nothing, yet the click still counts
                        // as accepted.
                        const auto n = std::clamp<int>(event.item.count, 0, now->count);
                        if (n > 0) {
                            now->count = static_cast<std::int8_t>(now->count - n);
                            if (now->count <= 0) now.reset();
                            // The event's item is thrown, so a plug-in's changes to it carry
                            // through, while the count is the one really taken from the cursor.
                            thrown = event.item;
                            thrown->count = static_cast<std::int8_t>(n);
                        }
                    }
                }
                // The drop happens outside the cursor lock and only when something was taken.
                if (thrown) drop_item_from_player(server, player, world, *thrown);
            }
        }
    }
    confirmation(*player, click.window_id, click.action_number, accepted);
    cursor(*player, copy_cursor(*player));
}

}  // namespace window_answer

// ---- the click road ----

void resync_cancelled_window_click(ServerInner& server,
                                   const std::shared_ptr<ConnectedPlayer>& player,
                                   const WindowClick& click, bool window_changed) {
    using namespace window_answer;
    // Mode 2 is a key press over a slot, and button 40 is the off-hand key.
    const bool offhand = click.mode == 2 && click.button == 40;
    confirmation(*player, click.window_id, click.action_number, false);
    // When the window was replaced during the event, the contents of the clicked one are no longer
    // sent. Only clients that get no confirmation need the player's own slots here.
    if (window_changed) {
        if (player->protocol_version >= kNoConfirmationProtocol) {
            player_window(*player, copy_player_slots(*player));
            if (offhand) offhand_clear(*player);
        }
    } else {
        player_window(*player, copy_player_slots(*player));
        if (click.window_id != 0) {
            if (const auto open = open_container_of(*player)) {
                const ContainerRef contents = contents_of(server, *open);
                // The id is compared because the client may have clicked in a window that has
                // since given way to another.
                if (contents && open->window_id() == click.window_id)
                    container_window(*player, click.window_id, contents->copy());
            } else {
                const std::uint8_t open_id = player->open_window_id.load(std::memory_order_acquire);
                std::optional<std::vector<OptionalItem>> snapshot;
                {
                    // The menu is copied under its lock and sent after the lock is released.
                    auto g = player->chest_gui_items.lock();
                    snapshot = *g;
                }
                if (snapshot && open_id == click.window_id)
                    player->send(cb::WindowItems{click.window_id, std::move(*snapshot)});
            }
        }
        if (offhand) offhand_clear(*player);
    }
    // Needed in every case, because the client has already moved items to or from its cursor on
    // its own.
    cursor(*player, copy_cursor(*player));
}

// A click passes the anticheat, then the plug-in event, and only then reaches a handler that moves
// items. A refusal at either of the first two stages is answered by resync_cancelled_window_click.
void handle_window_click(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                         const protocol::packets::play::serverbound::ClickWindow& packet) {
    const WindowClick click{packet.window_id, packet.slot, static_cast<std::uint8_t>(packet.button),
                            static_cast<std::uint16_t>(packet.action_number),
                            static_cast<std::uint8_t>(packet.mode)};
    player->digging.store(false, std::memory_order_release);
    if (server.anticheat) {
        const auto verdict = anticheat_bridge::process_violations(
            server, player,
            server.anticheat->check_window_click(player->uuid(), click.window_id, click.slot,
                                                 click.button, click.mode, server.engine_ms()));
        // The player is already removed, so no answer is sent.
        if (verdict.removed) return;
        if (verdict.cancel) {
            resync_cancelled_window_click(server, player, click, false);
            return;
        }
    }
    // Read before the event, because a plug-in may open or close a window while handling it. A
    // different value afterwards tells the resync that the clicked window is out of date.
    const std::uint64_t counter = player->window_epoch.load(std::memory_order_acquire);
    plugin::InventoryClickEvent event;
    event.item = packet.clicked_item;
    event.uuid = player->uuid();
    event.slot = click.slot;
    event.window_id = click.window_id;
    event.button = click.button;
    event.mode = click.mode;
    server.event_bus->fire(event);
    if (event.cancelled) {
        const bool changed = player->window_epoch.load(std::memory_order_acquire) != counter;
        resync_cancelled_window_click(server, player, click, changed);
        return;
    }
    // Tested before the window id, so while a container is open even a click naming window 0 goes
    // to the container handler.
    if (const auto open = open_container_of(*player)) {
        handle_container_click(server, player, *open, click);
        return;
    }
    if (click.window_id == 0) {
        handle_player_inventory_click(server, player, click);
        return;
    }
    // A plug-in menu or a window that is gone: nothing moves, the plug-in saw the event.
    using namespace window_answer;
    // Older clients get a refusal by confirmation. Newer ones have no such packet, so the real
    // slots, the menu if it is still open, and the cursor are sent instead.
    if (player->protocol_version < kNoConfirmationProtocol) {
        confirmation(*player, click.window_id, click.action_number, false);
        return;
    }
    player_window(*player, copy_player_slots(*player));
    const std::uint8_t open_id = player->open_window_id.load(std::memory_order_acquire);
    std::optional<std::vector<OptionalItem>> snapshot;
    {
        auto g = player->chest_gui_items.lock();
        snapshot = *g;
    }
    // Contents are sent only if the menu is still the window that was clicked; otherwise they
    // would be addressed to the wrong one.
    if (snapshot && open_id == click.window_id)
        player->send(cb::WindowItems{click.window_id, std::move(*snapshot)});
    cursor(*player, copy_cursor(*player));
}

}  // namespace orvane::server::play::handler
