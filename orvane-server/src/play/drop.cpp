// Dropping the held item (Q and Ctrl+Q) and throwing items from a player's hands.
#include <cmath>
#include <numbers>

#include "orvane/anticheat/engine.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/tracking/movement.hpp"

namespace orvane::server::play::handler {

namespace {

namespace cb = protocol::packets::play::clientbound;

// An empty slot comes in several forms: no stack, or a stack with id or count below 1. Each counts
// as no item.
bool is_item(const std::optional<types::ItemStack>& s) {
    return s && s->item_id >= 1 && s->count >= 1;
}

}  // namespace

// What the client shows in the held slot goes back to what the server holds.
void resend_held_slot(ConnectedPlayer& p) {
    // Hotbar slot 0 is window slot 36. The item is copied under the lock and sent after its
    // release; a held slot above 8 is not looked up and goes out as empty.
    std::int16_t slot = 36;
    std::optional<types::ItemStack> item;
    {
        auto s = p.state.read();
        slot = static_cast<std::int16_t>(36 + s->inventory.held_slot);
        if (s->inventory.held_slot < 9) item = s->inventory.slots[static_cast<std::size_t>(slot)];
    }
    p.send(cb::SetSlot{0, slot, item});
}

std::optional<ActiveItemUse> end_item_use(ServerInner& server, ConnectedPlayer& p) {
    // The tracking's clear tells the anticheat itself.
    return clear_active_item_use(server.game->tracking, p);
}

// Takes nothing from the inventory: the caller must already have removed the item, or the player
// would hold it and see it on the ground. drop_held_item does so before it calls this.
void drop_item_from_player(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                           const std::string& world, const types::ItemStack& item) {
    if (item.item_id < 1 || item.count < 1 || !server.game) return;
    types::Location at;
    bool sneaking = false;
    {
        auto s = player->state.read();
        at = s->location;
        sneaking = s->sneaking;
    }
    const double yaw = at.yaw * std::numbers::pi / 180.0;
    const double pitch = at.pitch * std::numbers::pi / 180.0;
    // Starts 0.3 below the eye: standing at y 64 gives 65.32. Level and at yaw 0 the item flies at
    // 0.3 along z and 0.1 upwards; looking straight down it gets -0.2 vertically and almost
    // nothing sideways.
    const types::Location start{
        at.x, at.y + eye_height(sneaking, player->protocol_version) - 0.3, at.z, 0, 0, false};
    (void)spawn_dropped_item_with_delay(
        server.game->world_sim, world, start, item, 20, -std::sin(yaw) * std::cos(pitch) * 0.3,
        -std::sin(pitch) * 0.3 + 0.1, std::cos(yaw) * std::cos(pitch) * 0.3);
}

void drop_held_item(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                    bool whole_stack) {
    (void)end_item_use(server, *player);
    if (player->dead.load(std::memory_order_acquire)) return;
    std::optional<types::ItemStack> held;
    std::size_t slot = 36;
    types::GameMode mode;
    {
        // A snapshot under the read lock. The event runs with no lock held, and the slot is
        // compared with this copy later.
        auto s = player->state.read();
        mode = s->gamemode;
        slot = 36 + s->inventory.held_slot;
        if (s->inventory.held_slot < 9) held = s->inventory.slots[slot];
    }
    if (mode == types::GameMode::Spectator) return;
    if (mode == types::GameMode::Adventure) {
        // The client may already show the item as gone, so each refusal from here on that leaves a
        // held item in place sends the slot again.
        resend_held_slot(*player);
        return;
    }
    if (!is_item(held)) return;
    const std::string world = player->current_world();
    if (!server.game || !can_player_drop_item(server.game->world_sim, *player, world)) {
        resend_held_slot(*player);
        return;
    }
    plugin::PlayerDropItemEvent event;
    event.item = *held;
    event.item.count = whole_stack ? held->count : std::int8_t{1};
    event.uuid = player->uuid();
    event.slot = slot;
    server.event_bus->fire(event);
    if (event.cancelled) {
        resend_held_slot(*player);
        return;
    }
    std::optional<types::ItemStack> left;
    std::int8_t n = 0;
    {
        auto s = player->state.lock();
        auto& now = s->inventory.slots[slot];
        // Something else put there meanwhile stays where it is.
        if (!is_item(now) || !now->can_stack_with(*held)) return;
        // A plug-in may set any count, but no more leaves than the slot holds now: asked for 64
        // from a stack of 10, n is 10; asked for -3, n is 0 and the drop ends.
        n = std::clamp<std::int8_t>(event.item.count, 0, now->count);
        if (n == 0) return;
        if (now->count - n >= 1) {
            left = *now;
            left->count = static_cast<std::int8_t>(now->count - n);
        }
        // Removal comes before the throw, under the same lock that measured the stack, so two
        // drops cannot spend the same items. An emptied slot is stored as none.
        s->inventory.set_slot(slot, left);
    }
    player->send(cb::SetSlot{0, static_cast<std::int16_t>(slot), left});
    record_player_equipment_change(server.game->tracking, *player, world, 0, left);
    // Type and NBT come from the event, so a plug-in can replace what is thrown; the count is what
    // was really removed.
    types::ItemStack thrown = event.item;
    thrown.count = n;
    drop_item_from_player(server, player, world, thrown);
}

}  // namespace orvane::server::play::handler
