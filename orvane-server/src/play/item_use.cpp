// Starting an item use (eating, drinking, blocking, drawing a bow) and the
// arrow a shot takes from the inventory.
#include <algorithm>
#include <array>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;

// The size is fixed at 25, so a new id needs a larger size too.
constexpr std::array<std::int16_t, 25> kFood{260, 282, 297, 319, 320, 322, 335, 349, 350,
                                             357, 360, 363, 364, 365, 366, 367, 391, 392,
                                             393, 400, 411, 412, 413, 423, 424};
constexpr std::array<std::int16_t, 5> kSwords{267, 268, 272, 276, 283};
constexpr std::int16_t kArrow = 262;

bool contains(std::span<const std::int16_t> ids, std::int16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Looks through the hotbar first, then the main inventory, lowest slot first in each: with arrows
// in 10 and 40 it returns 40. Armour and crafting slots are not searched.
std::optional<std::size_t> find_arrow_slot(const world::PlayerInventory& inventory) {
    const auto is_arrow = [&](std::size_t i) {
        const auto& s = inventory.slots[i];
        return s && s->item_id == kArrow && s->count >= 1;
    };
    for (std::size_t i = 36; i <= 44; ++i)
        if (is_arrow(i)) return i;
    for (std::size_t i = 9; i <= 35; ++i)
        if (is_arrow(i)) return i;
    return std::nullopt;
}

bool player_has_arrow(const world::PlayerState& state) {
    return find_arrow_slot(state.inventory).has_value();
}

// Searches again under the write lock, since an earlier player_has_arrow answer may be out of
// date. Returns false, with nothing changed or sent, if no arrow is left.
bool consume_one_arrow(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                       const std::string& world) {
    std::size_t slot = 0;
    std::optional<types::ItemStack> left;
    bool held = false;
    {
        auto s = player->state.lock();
        const auto found = find_arrow_slot(s->inventory);
        if (!found) return false;
        slot = *found;
        types::ItemStack arrows = *s->inventory.slots[slot];
        arrows.count = static_cast<std::int8_t>(arrows.count - 1);
        // Stays empty when the last arrow goes, which clears the slot: 5 arrows leave 4, but 1
        // leaves no stack.
        if (arrows.count >= 1) left = arrows;
        s->inventory.set_slot(slot, left);
        // held_slot counts from the start of the hotbar, so 4 means slot 40. Other players need
        // telling only when the arrows were in the hand.
        held = slot == 36U + s->inventory.held_slot;
    }
    player->send(cb::SetSlot{0, static_cast<std::int16_t>(slot), left});
    if (held && server.game)
        record_player_equipment_change(server.game->tracking, *player, world, 0, left);
    return true;
}

// Picks a kind from the item id, records the use, then reports it to the anticheat unless quiet or
// creative. An item that fits no branch starts nothing.
void try_start_active_item_use(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                               const std::optional<types::ItemStack>& stack,
                               std::uint8_t game_mode) {
    if (!stack || stack->item_id < 1 || stack->count < 1) return;
    std::uint8_t held = 0;
    std::int32_t food = 20;
    // Quiet only holds back the anticheat report; the use itself still starts.
    bool quiet = false;
    {
        auto s = player->state.read();
        held = s->inventory.held_slot;
        food = s->food;
        quiet = s->abilities.invulnerable;
    }
    const std::int16_t id = stack->item_id;
    const bool creative = game_mode == static_cast<std::uint8_t>(types::GameMode::Creative);
    std::uint8_t kind = 0, code = 0;
    if (contains(kFood, id) || id == 373) {
        // Tests a single bit of the damage value: 16385 has it set and is turned away, 1 passes.
        if (id == 373 && (stack->damage & 0x4000) != 0) return;
        // At full food only these three ids can be used; at 19 every listed food can.
        if (food >= 20 && id != 322 && id != 335 && id != 373) return;
        kind = 1;
        code = 1;
    } else if (id == 261) {
        bool arrow = false;
        {
            auto s = player->state.read();
            arrow = player_has_arrow(*s);
        }
        // Without an arrow the draw starts only in creative, or for clients from 1.9 on with
        // enchantment 51 on the bow.
        if (!arrow && !creative &&
            !(player->protocol_version >= v1_9 && combat::enchant_level(*stack, 51) > 0))
            return;
        if (!arrow) quiet = true;
        kind = 0;
    } else if (contains(kSwords, id)) {
        kind = 2;
        if (player->protocol_version >= v1_9) quiet = true;
    } else if (id == 442) {
        kind = 3;
    } else {
        return;
    }
    // The duration is 32 for every kind. The slot is an inventory index, so held slot 0 is stored
    // as 36.
    ActiveItemUse use;
    use.kind = kind;
    use.duration = 32;
    use.item = *stack;
    use.inventory_slot = static_cast<std::uint8_t>(36 + held);
    use.start_tick = server.current_tick();
    start_active_item_use(server.game->tracking, *player, std::move(use));
    // Checked after the use has started, so a missing anticheat does not stop it.
    if (creative || quiet || !server.anticheat) return;
    auto findings =
        server.anticheat->set_using_item_ext(player->uuid(), true, code, server.engine_ms());
    (void)anticheat_bridge::process_violations(server, player, std::move(findings));
}

}  // namespace orvane::server::play::handler
