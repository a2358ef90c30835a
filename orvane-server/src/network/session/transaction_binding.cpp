// Outbound packets that bind an anticheat event.
#include "transaction_binding.hpp"

#include <cmath>

namespace orvane::server::network {

namespace cb = protocol::packets::play::clientbound;
namespace tx = anticheat::tx;

std::optional<anticheat::TxEvent> bound_event(const cb::PlayClientbound& packet,
                                              std::int32_t own_entity) {
    if (const auto* v = std::get_if<cb::EntityVelocity>(&packet)) {
        if (v->entity_id != own_entity) return std::nullopt;
        return tx::Velocity{v->velocity_x / 8000.0, v->velocity_y / 8000.0, v->velocity_z / 8000.0,
                            0, false};
    }
    if (const auto* e = std::get_if<cb::Explosion>(&packet)) {
        const bool finite =
            std::isfinite(e->motion_x) && std::isfinite(e->motion_y) && std::isfinite(e->motion_z);
        if (!finite || (e->motion_x == 0 && e->motion_y == 0 && e->motion_z == 0))
            return std::nullopt;
        return tx::Velocity{e->motion_x, e->motion_y, e->motion_z, 15, true};
    }
    if (const auto* e = std::get_if<cb::EntityEffect>(&packet)) {
        if (e->entity_id != own_entity) return std::nullopt;
        return tx::PotionAdd{static_cast<std::uint32_t>(std::max(e->duration, 0)),
                             static_cast<std::uint8_t>(e->effect_id),
                             static_cast<std::uint8_t>(e->amplifier)};
    }
    if (const auto* e = std::get_if<cb::RemoveEntityEffect>(&packet)) {
        if (e->entity_id != own_entity) return std::nullopt;
        return tx::PotionRemove{static_cast<std::uint8_t>(e->effect_id)};
    }
    if (const auto* a = std::get_if<cb::PlayerAbilities>(&packet))
        return tx::Abilities{a->allow_flying, a->flying};
    if (const auto* g = std::get_if<cb::ChangeGameState>(&packet)) {
        if (g->reason != 3 || !std::isfinite(g->value)) return std::nullopt;
        const float mode = std::floor(g->value);
        if (mode < 0 || mode > 3) return std::nullopt;
        return tx::GameMode{static_cast<std::uint8_t>(mode)};
    }
    if (const auto* h = std::get_if<cb::HeldItemChange>(&packet)) return tx::HeldSlot{h->slot};
    if (std::holds_alternative<cb::Respawn>(packet)) return tx::HeldSlot{-1};
    return std::nullopt;
}

}  // namespace orvane::server::network
