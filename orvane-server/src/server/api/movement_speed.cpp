// The movement-speed property: a 1.8 client applies a potion's attribute
// modifiers only when the server sends them, so without this a speed potion
// shows its icon while the player walks at normal speed.
#include <algorithm>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/registry.hpp"

namespace orvane::server::api {

namespace cb = protocol::packets::play::clientbound;

namespace {

constexpr std::int8_t kSpeed = 1;
constexpr std::int8_t kSlowness = 2;
// Operation 2 multiplies the running total by 1 + amount. Sprinting with the first speed level
// gives about 0.1 * 1.3 * 1.2 = 0.156.
constexpr std::int8_t kMultiplyTotal = 2;

// Base value and modifier identities and amounts as the 1.8 client.
constexpr double kPlayerBaseSpeed = 0.10000000149011612;
constexpr double kSpeedPerLevel = 0.20000000298023224;
constexpr double kSlownessPerLevel = -0.15000000596046448;
constexpr double kSprintAmount = 0.30000001192092896;
constexpr std::uint64_t kSpeedUuid[2] = {0x91AEAA56376B4498ull, 0x935B2F7F68070635ull};
constexpr std::uint64_t kSlownessUuid[2] = {0x7107DE5E7CE84030ull, 0x940E514C1F160890ull};
constexpr std::uint64_t kSprintUuid[2] = {0x662A6B8DDA3E4C1Cull, 0x881396EA6097278Dull};

cb::AttributeModifier modifier(const std::uint64_t (&uuid)[2], double amount) {
    return {common::Uuid::from_u64s(uuid[0], uuid[1]), amount, kMultiplyTotal};
}

// Amplifier 0 is the first level, so 1 comes back, and 3 gives 4. Negative amplifiers count as 0.
// The sum is done in int, so 127 gives 128 without overflow.
double levels(std::int8_t amplifier) {
    return static_cast<double>(std::max<int>(amplifier, 0) + 1);
}

}  // namespace

bool changes_movement_speed(std::int8_t effect) {
    return effect == kSpeed || effect == kSlowness;
}

// Builds the full modifier list from scratch on each call, so an effect that has ended is simply
// absent. Second-level slowness adds about -0.15 * 2 = -0.3.
cb::EntityProperties movement_speed_properties(std::int32_t entity_id,
                                               std::optional<std::int8_t> speed,
                                               std::optional<std::int8_t> slowness,
                                               bool sprinting) {
    cb::EntityProperty prop{"generic.movementSpeed", kPlayerBaseSpeed, {}};
    if (sprinting) prop.modifiers.push_back(modifier(kSprintUuid, kSprintAmount));
    if (speed) prop.modifiers.push_back(modifier(kSpeedUuid, kSpeedPerLevel * levels(*speed)));
    if (slowness)
        prop.modifiers.push_back(modifier(kSlownessUuid, kSlownessPerLevel * levels(*slowness)));
    return cb::EntityProperties{entity_id, {std::move(prop)}};
}

// Collects the running effects and the sprint flag, then sends one packet with the result.
void send_movement_speed(ConnectedPlayer& player, std::uint64_t now) {
    std::optional<std::int8_t> speed, slowness;
    {
        auto g = player.potion_effects.lock();
        const auto running = [&](std::int8_t id) -> std::optional<std::int8_t> {
            auto it = g->find(id);
            // An effect whose end equals now already counts as over, even if its entry is still in
            // the map.
            if (it == g->end() || it->second.second <= now) return std::nullopt;
            return it->second.first;
        };
        speed = running(kSpeed);
        slowness = running(kSlowness);
    }
    // Read in a separate scope after the effects lock is released, so the two locks are never held
    // together, and neither is held during the send.
    bool sprinting = false;
    {
        auto s = player.state.read();
        sprinting = s->sprinting;
    }
    player.send(movement_speed_properties(player.entity_id.raw(), speed, slowness, sprinting));
}

}  // namespace orvane::server::api
