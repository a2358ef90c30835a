// Clicks in the player's own window 0: the crafting grid is inert, armour
// slots take one fitting piece, shift-clicks move between armour, main
// inventory and hotbar, and every change of held item or armour is shown to
// the other players.
#include <algorithm>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/play/windows.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "window_answer.hpp"

namespace orvane::server::play::handler {

namespace {

using namespace window_answer;
using types::ItemStack;

bool is_armour(std::int16_t slot) {
    return slot >= 5 && slot <= 8;
}

// Answers with accepted set to false, then sends the server's own slots and cursor so the client
// drops what it already showed for the click. Nothing here carries the click out.
void refusal(ServerInner& server, ConnectedPlayer& player, const WindowClick& click, bool offhand) {
    const auto slots = copy_player_slots(player);
    const auto cur = copy_cursor(player);
    confirmation(player, click.window_id, click.action_number, false);
    player_window(player, slots);
    if (offhand) {
        stop_item_use(server, player);
        offhand_clear(player);
    }
    cursor(player, cur);
}

// Pours the clicked stack into the targets; what is left goes back.
template <std::size_t N>
void shift_into(world::PlayerInventory& inv, std::size_t from,
                const std::array<std::size_t, N>& targets, const ItemStack& stack) {
    // The deposit works on normalized copies, and set_slot then writes every target back, even
    // those that received nothing.
    std::array<OptionalItem, N> copies;
    for (std::size_t i = 0; i < N; ++i) copies[i] = normalize_slot(inv.slots[targets[i]]);
    // The source is emptied first and gets the remainder last, so from must not be among the
    // targets: that final write would replace what was poured there. The ranges chosen in
    // shift_click leave it out.
    inv.set_slot(from, std::nullopt);
    const OptionalItem left = deposit_into_container_slots(copies, stack);
    for (std::size_t i = 0; i < N; ++i) inv.set_slot(targets[i], copies[i]);
    inv.set_slot(from, normalize_slot(left));
}

// Fills the list from a up to, but not including, a_end, then counts up from b until N entries are
// set. The first range must not be longer than N.
template <std::size_t N>
constexpr std::array<std::size_t, N> range_then(std::size_t a, std::size_t a_end, std::size_t b) {
    std::array<std::size_t, N> out{};
    std::size_t k = 0;
    for (std::size_t i = a; i < a_end; ++i) out[k++] = i;
    for (; k < N; ++k) out[k] = b++;
    return out;
}

// Slots 9 to 35 give 27 entries and 36 to 44 the other 9, which lists the main inventory ahead of
// the hotbar.
constexpr auto kMainThenHotbar = range_then<36>(9, 36, 36);
// The first range already fills all nine entries, so the closing 0 is never used; the same holds
// for the 27 of kMain.
constexpr auto kHotbar = range_then<9>(36, 45, 0);
constexpr auto kMain = range_then<27>(9, 36, 0);

// Indexes the slots directly, so the caller must have checked that slot lies in 5 to 44, as apply
// does.
void shift_click(world::PlayerInventory& inv, std::int16_t slot) {
    const OptionalItem stack = normalize_slot(inv.slots[slot]);
    if (!stack) return;
    const auto at = static_cast<std::size_t>(slot);
    if (is_armour(slot)) {
        shift_into(inv, at, kMainThenHotbar, *stack);
        return;
    }
    // Only an empty armour slot takes the item; with one already worn, the stack moves like any
    // other. One piece goes over and the rest stays: a stack of 3 leaves 2 behind.
    if (const auto armour = armor_slot_for_item(stack->item_id);
        armour && !normalize_slot(inv.slots[*armour])) {
        ItemStack one = *stack;
        one.count = 1;
        inv.set_slot(static_cast<std::size_t>(*armour), one);
        ItemStack rest = *stack;
        rest.count = static_cast<std::int8_t>(rest.count - 1);
        inv.set_slot(at, normalize_slot(rest));
        return;
    }
    // Armour slots returned above, so this is main inventory 9 to 35 going to the hotbar, and 36
    // to 44 go the other way.
    if (slot < 36) {
        shift_into(inv, at, kHotbar, *stack);
    } else {
        shift_into(inv, at, kMain, *stack);
    }
}

// Swaps the clicked slot with the hotbar slot of the pressed key. Button must be 0 to 8, so button
// 2 means slot 38. Both stacks are copied before either slot is written, or one would be lost.
void number_key(world::PlayerInventory& inv, std::int16_t slot, std::uint8_t button) {
    const std::size_t hotbar = 36 + button;
    const auto at = static_cast<std::size_t>(slot);
    if (at == hotbar) return;
    OptionalItem key = normalize_slot(inv.slots[hotbar]);
    // Armour accepts only a fitting stack of exactly one. An empty hotbar slot passes the test, so
    // the key can also take a piece off.
    if (key && is_armour(slot) && (!armor_fits_slot(slot, *key) || key->count != 1)) return;
    OptionalItem clicked = normalize_slot(inv.slots[at]);
    inv.set_slot(hotbar, std::move(clicked));
    inv.set_slot(at, std::move(key));
}

// Changes inv and cur in place without locking; the caller holds both locks. A click that matches
// no case leaves them alone.
void apply(world::PlayerInventory& inv, OptionalItem& cur, const WindowClick& click) {
    // Handled before the slot check because the clicked slot plays no part. It gathers from slots
    // 9 to 44, with list[0] standing for slot 9, so worn armour is not collected.
    if (click.mode == 6 && click.button == 0) {
        if (!cur) return;
        std::array<OptionalItem, 36> list;
        for (std::size_t i = 0; i < 36; ++i) list[i] = normalize_slot(inv.slots[9 + i]);
        gather_double_click_into_cursor(cur, list);
        for (std::size_t i = 0; i < 36; ++i) inv.set_slot(9 + i, list[i]);
        return;
    }
    const std::int16_t slot = click.slot;
    // Keeps the crafting slots 0 to 4 inert and also bars negative numbers and 45, so the indexing
    // below stays within 5 to 44.
    if (slot < 5 || slot > 44) return;
    switch (click.mode) {
        case 2:
            // A number key does nothing while the cursor holds a stack.
            if (click.button <= 8 && !cur) number_key(inv, slot, click.button);
            return;
        case 1:
            shift_click(inv, slot);
            return;
        case 0: {
            if (click.button > 1) return;
            OptionalItem item = inv.slots[static_cast<std::size_t>(slot)];
            apply_inventory_pickup(slot, item, cur, click.button);
            inv.set_slot(static_cast<std::size_t>(slot), normalize_slot(std::move(item)));
            cur = normalize_slot(std::move(cur));
            return;
        }
        default:
            return;
    }
}

void slot_drop(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
               const WindowClick& click, const std::string& world, types::GameMode mode) {
    if (mode == types::GameMode::Adventure) {
        refusal(server, *player, click, false);
        return;
    }
    bool accepted = true;
    // A slot outside 5 to 44, an empty one, or a held cursor stack leaves offered empty. No event
    // fires then, and the click is still accepted with a resend.
    const std::int16_t slot = click.slot;
    OptionalItem offered;
    if (slot >= 5 && slot <= 44) {
        auto s = player->state.read();
        auto c = player->cursor_item.lock();
        if (!normalize_slot(*c)) offered = normalize_slot(s->inventory.slots[slot]);
        // Button 0 offers a single item, button 1 the whole stack.
        if (offered && click.button == 0) offered->count = 1;
    }
    std::vector<EquipmentChange> changes;
    if (offered) {
        plugin::PlayerDropItemEvent event{*offered, player->uuid(),
                                          static_cast<std::uint64_t>(slot), false};
        // The permission check comes first, so plugins get no event for a drop that is refused
        // anyway.
        if (!server.game || !can_player_drop_item(server.game->world_sim, *player, world)) {
            accepted = false;
        } else if (server.event_bus->fire(event); event.cancelled) {
            accepted = false;
        } else {
            OptionalItem thrown;
            {
                // The event ran without these locks, so the slot may have changed since. It is
                // read again under the write lock before anything is taken.
                auto s = player->state.lock();
                auto& inv = s->inventory;
                const auto before = equipment_of(inv);
                OptionalItem now = normalize_slot(inv.slots[slot]);
                // A different item put there meanwhile is not the one offered.
                if (now && now->can_stack_with(*offered)) {
                    // A plugin may have altered the count, so it is held to what the slot has:
                    // with 10 there, 64 becomes 10 and -3 becomes 0, which throws nothing.
                    const auto n = std::clamp<int>(event.item.count, 0, now->count);
                    if (n > 0) {
                        now->count = static_cast<std::int8_t>(now->count - n);
                        inv.set_slot(static_cast<std::size_t>(slot), normalize_slot(now));
                        thrown = event.item;
                        thrown->count = static_cast<std::int8_t>(n);
                    }
                }
                changes = equipment_changes(before, equipment_of(inv));
            }
            // Runs after the state lock is released, and only if something really left the slot.
            if (thrown) drop_item_from_player(server, player, world, *thrown);
        }
    }
    confirmation(*player, click.window_id, click.action_number, accepted);
    player_window(*player, copy_player_slots(*player));
    cursor(*player, copy_cursor(*player));
    announce_equipment(server, *player, world, changes);
}

}  // namespace

void handle_player_inventory_click(ServerInner& server,
                                   const std::shared_ptr<ConnectedPlayer>& player,
                                   const WindowClick& click) {
    // Read in a scope of its own, so this lock is gone before the state is locked again further
    // down.
    types::GameMode mode;
    {
        auto s = player->state.read();
        mode = s->gamemode;
    }
    if (mode == types::GameMode::Spectator || player->dead.load(std::memory_order_acquire)) {
        refusal(server, *player, click, false);
        return;
    }
    const std::string world = player->current_world();
    if (click.slot == 45) stop_item_use(server, *player);
    if (click.mode > 6 || click.mode == 3 || click.mode == 5) {
        refusal(server, *player, click, false);
        return;
    }
    // Must be caught before apply, which ignores mode 2 buttons above 8 and would let the click be
    // confirmed as accepted.
    if (click.mode == 2 && click.button == 40) {
        refusal(server, *player, click, true);
        return;
    }
    if (click.mode == 0 && click.button <= 1 && click.slot == -999) {
        cursor_drop(server, player, click, world, mode);
        return;
    }
    if (click.mode == 4 && click.button <= 1) {
        slot_drop(server, player, click, world, mode);
        return;
    }
    std::vector<EquipmentChange> changes;
    world::InventorySlots slots;
    OptionalItem cur_copy;
    {
        // State is locked before the cursor, the same order as in slot_drop; keep it, since
        // opposite orders could deadlock. Slots and cursor are copied under both locks, so the
        // client is sent one consistent moment.
        auto s = player->state.lock();
        auto c = player->cursor_item.lock();
        auto& inv = s->inventory;
        OptionalItem& cur = *c;
        cur = normalize_slot(std::move(cur));
        const auto before = equipment_of(inv);
        apply(inv, cur, click);
        changes = equipment_changes(before, equipment_of(inv));
        slots = inv.slots;
        cur_copy = cur;
    }
    // Accepted even if apply changed nothing, because the full window and cursor that follow
    // correct the client's view.
    confirmation(*player, click.window_id, click.action_number, true);
    player_window(*player, slots);
    cursor(*player, cur_copy);
    announce_equipment(server, *player, world, changes);
}

}  // namespace orvane::server::play::handler
