// The use button let go (a drawn bow shoots) and the newer clients' swap of hands.
#include <cmath>
#include <numbers>
#include <random>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;

float bow_sound_pitch(float force) {
    thread_local std::mt19937 rng{std::random_device{}()};
    const float r = std::uniform_real_distribution<float>(0.0F, 1.0F)(rng);
    return 1.0F / (r * 0.4F + 1.2F) + force * 0.5F;
}

}  // namespace

// Grows faster towards the end and stops at 1: 10 ticks give (1 + 0.25) / 3, about 0.417, and 20
// ticks or more give 1.
float bow_draw_force(std::uint64_t drawn_ticks) {
    const float t = std::min(1.0F, static_cast<float>(drawn_ticks) / 20.0F);
    return std::min(1.0F, (2.0F * t + t * t) / 3.0F);
}

void release_used_item(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player) {
    // The use is ended before any check, so a release that shoots nothing does not leave the bow
    // drawn.
    const std::optional<ActiveItemUse> use = end_item_use(server, *player);
    if (player->dead.load(std::memory_order_acquire) || !use || use->kind != 0 || !server.game)
        return;
    std::size_t slot = 36;
    types::GameMode mode;
    types::Location at;
    bool sneaking = false;
    std::optional<types::ItemStack> bow;
    {
        // One read lock covers all the copies, so slot, bow and position belong to the same
        // moment; it is released before the plug-in event fires.
        auto s = player->state.read();
        slot = 36 + s->inventory.held_slot;
        mode = s->gamemode;
        at = s->location;
        sneaking = s->sneaking;
        // A held index of 9 or more leaves the bow empty, and the test below then ends the
        // release.
        if (s->inventory.held_slot < 9) bow = s->inventory.slots[slot];
    }
    if (mode == types::GameMode::Spectator) return;
    // The slot has to be the one in which the draw began, so a draw cannot be carried over to
    // another bow.
    if (!bow || bow->item_id != 261 || bow->count < 1 || slot != use->inventory_slot) return;
    const std::uint64_t tick = server.current_tick();
    // The comparison keeps the unsigned subtraction from wrapping to a huge draw time.
    const float drawn = bow_draw_force(tick > use->start_tick ? tick - use->start_tick : 0);
    // Two ticks give 0.07 and three about 0.108, so three ticks are the shortest draw that shoots.
    if (drawn < 0.1F) return;
    plugin::PlayerShootBowEvent event;
    event.bow = *bow;
    event.uuid = player->uuid();
    event.force = drawn;
    server.event_bus->fire(event);
    // Plug-ins may have rewritten the force, so it is checked again before it becomes a velocity.
    if (event.cancelled || !std::isfinite(event.force) || !(event.force > 0.0F)) return;
    const float force = event.force;
    const auto enchants = combat::bow_enchants(*bow);
    const std::string world = player->current_world();
    // An arrow is taken only after the event, so a cancelled shot costs nothing. Creative mode and
    // the infinity enchantment skip the call altogether.
    if (mode != types::GameMode::Creative && !enchants.infinity &&
        !consume_one_arrow(server, player, world))
        return;
    const double yaw = at.yaw * std::numbers::pi / 180.0;
    const double pitch = at.pitch * std::numbers::pi / 180.0;
    const double dx = -std::sin(yaw) * std::cos(pitch), dy = -std::sin(pitch),
                 dz = std::cos(yaw) * std::cos(pitch);
    entities::ArrowEntry arrow;
    arrow.world = world;
    arrow.location = {at.x + dx * 0.15, at.y + eye_height(sneaking, player->protocol_version) - 0.1,
                      at.z + dz * 0.15, at.yaw,
                      at.pitch,         false};
    const double speed = static_cast<double>(force) * 3.0;
    arrow.velocity = {dx * speed, dy * speed, dz * speed};
    arrow.shooter_uuid = player->uuid();
    arrow.shooter_entity_id = player->entity_id.raw();
    // Without a change by a plug-in this takes the full 20 ticks: 19 ticks give only about 0.934.
    arrow.critical = force >= 0.99F;
    arrow.power = enchants.power;
    arrow.punch = enchants.punch;
    do {
        arrow.entity_id = server.allocate_entity_id();
    } while (arrow.entity_id.raw() < 1);
    // The packets, id and chunk are worked out before the entry is moved into the store, because
    // it must not be read after that.
    const auto packets = arrow.spawn_packets();
    const auto id = arrow.entity_id;
    const std::int32_t cx = common::saturating_floor_i32(arrow.location.x) >> 4;
    const std::int32_t cz = common::saturating_floor_i32(arrow.location.z) >> 4;
    server.game->entities.arrows.insert(id, std::move(arrow));
    broadcast_spawn_world_entity(server.game->tracking, world, id, cx, cz, packets);
    api::play_sound_world(server, world, "random.bow", at.x, at.y, at.z, 1.0F,
                          bow_sound_pitch(force));
}

void swap_hands(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player) {
    (void)clear_active_item_use(server.game->tracking, *player);
    resend_held_slot(*player);
    // Slot 45 is the off-hand slot of newer clients. Sending it empty, after the held slot, undoes
    // the swap that the client may already show.
    if (player->protocol_version >= v1_9) player->send(cb::SetSlot{0, 45, std::nullopt});
}

}  // namespace orvane::server::play::handler
