// Explosions of primed TNT and fireballs: only player-placed blocks break, rays
// stop at blast-proof blocks, players around are pushed and hurt. The damage
// is handed back for the caller to apply after the explosion.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/dizeraz/special_items/tracker.hpp"
#include "orvane/dizeraz_api/models/enums.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz {

using common::Uuid;
using dizeraz_api::TeamColor;

// Fireballs hurt with the server's cause 5, TNT with 2 (explosion).
inline constexpr plugin::DamageCause kFireballDamageCause = plugin::DamageCause::Fire;
inline constexpr plugin::DamageCause kTntDamageCause = plugin::DamageCause::Explosion;

struct ExplosionDamage {
    Uuid victim;
    float amount = 0.0F;
    std::optional<Uuid> attacker;
    plugin::DamageCause cause = kTntDamageCause;
    friend bool operator==(const ExplosionDamage&, const ExplosionDamage&) = default;
};

struct ExplosionVictim {
    Uuid player;
    std::optional<TeamColor> team;
};

std::vector<ExplosionDamage> detonate_explosion_v2(plugin::ServerHandle& server,
                                                   std::string_view world, double x, double y,
                                                   double z, bool tnt, std::optional<Uuid> source,
                                                   std::optional<TeamColor> source_team,
                                                   ArenaBlockTracker& tracker,
                                                   std::span<const ExplosionVictim> victims);
// TNT when `power` is at least 3.5; no teams.
std::vector<ExplosionDamage> detonate_explosion(plugin::ServerHandle& server,
                                                std::string_view world, double x, double y,
                                                double z, float power, std::optional<Uuid> source,
                                                ArenaBlockTracker& tracker,
                                                std::span<const Uuid> victims);

}  // namespace orvane::dizeraz
