// The creatures that fight for a team, moved by the arena every tick: bedbugs
// and Dream Defenders walk to the nearest visible enemy and strike; dragons
// circle the map, chase an enemy now and then, and tear down what players
// built in their way.
#include <cmath>
#include <numbers>

#include "support.hpp"
#include "tick_steps.hpp"

namespace orvane::dizeraz::arena_detail {

namespace {

// The server's code for a creature's hit.
constexpr auto kMobCause = static_cast<plugin::DamageCause>(6);

bool open(plugin::ServerHandle& server, std::string_view world, double x, double y, double z) {
    return is_passable_state(server.get_block_in(world, block_at(x, y, z)));
}

// A player without a team is an enemy of every side, and a side without a team is an enemy of
// every player.
bool enemy(const std::optional<TeamColor>& player, const std::optional<TeamColor>& side) {
    return !player || player != side;
}

double dist2(const Location& a, const Location& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Yaw in degrees, where 0 faces positive z. A direction of dx -1 and dz 0 gives atan2(1, 0), which
// is 90.
float yaw_towards(double dx, double dz) {
    return static_cast<float>(std::atan2(-dx, dz) * 180.0 / std::numbers::pi);
}

// One mob's tick; false when it is gone.
bool step_mob(ArenaRuntime& a, plugin::ServerHandle& server, ActiveArenaMob& m,
              const std::vector<Sampled>& sample) {
    const std::string& world = a.config.world_name;
    Location& l = m.location;
    // Checked before the lifetime is lowered, so a mob with one tick left goes now. The negated
    // comparisons also remove a mob whose health or height is not a number. A raw entity id of 0
    // means there is no entity to despawn.
    if (m.lifetime_ticks < 2 || !(m.health > 0.0F) || !(l.y >= a.config.void_y)) {
        if (m.entity_id.raw() != 0) server.despawn_entity(world, m.entity_id);
        return false;
    }
    const bool golem = m.is_golem;
    --m.lifetime_ticks;
    // The mob is ready on the very tick its cooldown reaches 0. A cooldown of 25 set by a hit
    // therefore lets the next hit land 25 ticks later.
    bool ready = m.attack_cooldown_ticks <= 0;
    if (m.attack_cooldown_ticks > 0) ready = --m.attack_cooldown_ticks == 0;
    if (m.hurt_cooldown_ticks > 0) --m.hurt_cooldown_ticks;

    const Sampled* target = nullptr;
    // Starts at the squared sight limit of 14 blocks. A first target exactly at the limit is
    // accepted, while later ones must be strictly closer, so a tie keeps the earlier player.
    double best = 196.0;
    for (const Sampled& s : sample) {
        if (!enemy(s.team, m.team)) continue;
        const double d = dist2(s.at, l);
        if (d <= best && (target == nullptr || d < best)) {
            best = d;
            target = &s;
        }
    }
    if (target != nullptr) {
        const double dx = target->at.x - l.x;
        const double dz = target->at.z - l.z;
        const double h = std::sqrt(dx * dx + dz * dz);
        double ux = 0.0, uz = 0.0;
        // When the target is straight above or below there is no direction to divide out. The unit
        // vector then stays zero, the yaw is kept, and a golem's hit throws only upwards.
        if (h > 0.0001) {
            l.yaw = yaw_towards(dx, dz);
            ux = dx / h;
            uz = dz / h;
            const double speed = golem ? 0.15 : 0.22;
            // The mob stops walking a little inside its striking reach, so it does not push on
            // into the player's own position.
            if (h > (golem ? 1.495 : 1.04)) {
                const double nx = l.x + ux * speed;
                const double nz = l.z + uz * speed;
                // The space at the new spot must be open for the whole body: two blocks high, or
                // three for a golem.
                bool free =
                    open(server, world, nx, l.y, nz) && open(server, world, nx, l.y + 1, nz);
                if (golem) free = free && open(server, world, nx, l.y + 2, nz);
                if (free) {
                    l.x = nx;
                    l.z = nz;
                } else if (l.on_ground) {
                    const double fy = std::floor(l.y);
                    bool jump = open(server, world, l.x, fy + (golem ? 3 : 2), l.z) &&
                                open(server, world, nx, l.y + 1, nz) &&
                                open(server, world, nx, l.y + 2, nz);
                    if (golem) jump = jump && open(server, world, nx, l.y + 3, nz);
                    if (jump) {
                        m.vertical_velocity = 0.42;
                        l.on_ground = false;
                    }
                }
            }
        }
        // The distance is the full squared one, measured before this tick's step. The reach is 2.3
        // blocks for a golem and 1.6 for the others, so a target high overhead can be near
        // horizontally and still out of reach.
        if (ready && best <= (golem ? 5.29 : 2.56)) {
            if (golem) {
                m.attack_cooldown_ticks = 25;
                // Damage is queued rather than dealt here, and it carries the mob's owner along
                // with the victim.
                a.pending_effects.emplace_back(
                    DamagePlayer{target->uuid, 6.5F, kMobCause, m.owner});
                server.apply_velocity_with_grace(target->uuid, ux * 0.35, 0.52, uz * 0.35, 20);
                if (m.entity_id.raw() != 0) server.send_entity_status(world, m.entity_id.raw(), 4);
                server.play_sound_world(world, "mob.irongolem.throw", l.x, l.y, l.z, 1.0F, 1.0F);
            } else {
                m.attack_cooldown_ticks = 20;
                a.pending_effects.emplace_back(
                    DamagePlayer{target->uuid, 2.0F, kMobCause, m.owner});
            }
        }
    }
    // Gravity runs on standing mobs too, and the floor test below puts them back. At height 64
    // with no speed, the new speed is -0.0784 and ny is 63.9216; if that block is solid, the floor
    // plus one returns the mob to 64.
    m.vertical_velocity = (m.vertical_velocity - 0.08) * 0.98;
    const double ny = l.y + m.vertical_velocity;
    if (m.vertical_velocity <= 0.0) {
        if (open(server, world, l.x, ny, l.z)) {
            l.y = ny;
            l.on_ground = false;
        } else {
            m.vertical_velocity = 0.0;
            l.on_ground = true;
            l.y = std::floor(ny) + 1.0;
        }
    } else {
        // While rising, the block near the top of the body is tested instead of the one at the
        // feet. A ceiling cancels the speed without moving the mob, and it starts to fall on the
        // next tick.
        if (open(server, world, l.x, ny + (golem ? 2.9 : 1.0), l.z))
            l.y = ny;
        else
            m.vertical_velocity = 0.0;
        l.on_ground = false;
    }
    if (m.entity_id.raw() != 0) {
        server.move_entity(world, m.entity_id, l, std::nullopt);
        // The name tag is refreshed once every 20 ticks of remaining life, while the position is
        // sent on each tick.
        if (m.lifetime_ticks % 20 == 0)
            server.update_mob_name(world, m.entity_id,
                                   ArenaRuntime::format_mob_nametag(m, is_english(server)));
    }
    return true;
}

}  // namespace

// Steps each mob against a single player sample taken at the start, and rebuilds the list from
// those that survive.
void tick_arena_mobs(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.arena_mobs.empty()) return;
    const auto sample = sample_players(a, server, true);
    std::vector<ActiveArenaMob> kept;
    // The exchange leaves the arena's own list empty while the old one is walked, so a mob added
    // during a step cannot disturb this loop. Mobs for which step_mob returns false are simply not
    // copied over.
    for (ActiveArenaMob& m : std::exchange(a.arena_mobs, {}))
        if (step_mob(a, server, m, sample)) kept.push_back(m);
    // Bedbugs hatched while the list was out are appended by the snowball
    // step before this one; keep anything added meanwhile too.
    kept.insert(kept.end(), a.arena_mobs.begin(), a.arena_mobs.end());
    a.arena_mobs = std::move(kept);
}

// For each dragon this picks a goal, moves it one step, clears player blocks around it and hits
// players in range. Block changes and water draining are gathered over all dragons and done once
// at the end.
void tick_dragons(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.dragons.empty()) return;
    const std::string& world = a.config.world_name;
    const auto sample = sample_players(a, server);
    const auto& lo = a.config.bounds_min;
    const auto& hi = a.config.bounds_max;
    const double cx = (lo.x + hi.x) * 0.5;
    const double cz = (lo.z + hi.z) * 0.5;
    const double watch_y =
        a.config.spectator_spawn ? a.config.spectator_spawn->y : a.config.waiting_lobby.y;
    // Flight height follows the spectator spawn, or the waiting lobby without one, but stays at
    // least 6 blocks under the upper bound.
    const double height = std::min(hi.y - 6.0, watch_y);
    std::vector<plugin::BlockChange> batch;
    bool drain = false;
    for (ActiveDragon& d : a.dragons) {
        for (auto it = d.hit_cooldowns.begin(); it != d.hit_cooldowns.end();) {
            // An entry at 1 is erased instead of being lowered to 0, because mere presence in the
            // map blocks a hit. A cooldown of 20 lets the same player be hit again 20 ticks later.
            if (it->second < 2) {
                it = d.hit_cooldowns.erase(it);
            } else {
                --it->second;
                ++it;
            }
        }
        std::optional<Location> goal;
        auto raised = [](Location l) {
            l.y += 1.0;
            return l;
        };
        // The chased player's position is looked up afresh on each tick. If that player has left
        // the sample, the goal stays empty and the dragon orbits until the chase time runs out.
        if (d.chase_ticks > 0) {
            --d.chase_ticks;
            if (d.chasing)
                for (const Sampled& s : sample)
                    if (s.uuid == d.target) goal = raised(s.at);
        } else if (a.tick % 100 == 0) {
            // Targets are chosen only on ticks divisible by 100 with no chase running, and there
            // is no distance limit. In a single team match the dragon's own side may be chosen as
            // well.
            const Sampled* best = nullptr;
            double best_d = 0.0;
            for (const Sampled& s : sample) {
                if (!a.single_team_match && !enemy(s.team, d.team)) continue;
                const double dd = dist2(s.at, d.location);
                if (best == nullptr || dd < best_d) {
                    best = &s;
                    best_d = dd;
                }
            }
            d.chasing = best != nullptr;
            if (best) {
                d.target = best->uuid;
                // With the tick that picks the target, this makes 60 ticks of chasing.
                d.chase_ticks = 59;
                goal = raised(best->at);
            }
        } else {
            d.chasing = false;
        }
        if (!goal) {
            // The angle moves on only while there is nobody to follow, so after a chase the orbit
            // resumes from the stored angle.
            d.orbit_angle += 0.05;
            goal = Location{cx + std::cos(d.orbit_angle) * 26.0,
                            height,
                            cz + std::sin(d.orbit_angle) * 26.0,
                            0.0F,
                            0.0F,
                            false};
        }
        const double dx = goal->x - d.location.x;
        const double dy = goal->y - d.location.y;
        const double dz = goal->z - d.location.z;
        // The lower bound prevents a division by zero when the dragon is already at its goal.
        const double dist = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.0001);
        const double ux = dx / dist, uy = dy / dist, uz = dz / dist;
        // A step is at most 0.85 blocks and never longer than the remaining way, so the dragon
        // does not overshoot the goal.
        const double stepd = std::min(dist, 0.85);
        d.location.x += ux * stepd;
        d.location.y += uy * stepd;
        d.location.z += uz * stepd;
        d.location.yaw = yaw_towards(ux, uz);
        if (d.entity_id.raw() != 0)
            server.move_entity(world, d.entity_id, d.location, std::nullopt);
        const BlockPos c = block_at(d.location);
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const BlockPos p = c.offset(i, j, k);
                    // Of the 27 blocks around the dragon's centre, only those placed by players
                    // are touched, so the map itself stays whole.
                    if (!a.block_tracker.is_player_placed(p)) continue;
                    const types::BlockState s = server.get_block_in(world, p);
                    if (!s.is_air()) {
                        a.block_tracker.record_break(p, s);
                        batch.push_back({p, types::BlockState(0)});
                    }
                    // The erasures stand before the or, so they still run when an earlier block
                    // has already set the flag.
                    drain = (a.water_sources.erase(p) + a.water_flow.erase(p)) > 0 || drain;
                    std::erase_if(a.sponges, [&](const auto& e) { return e.first == p; });
                }
        for (const Sampled& s : sample) {
            // The reach is 3.5 blocks, squared. Team is not tested here, so every sampled player
            // in range and off cooldown is hit, and the damage names no owner.
            if (d.hit_cooldowns.contains(s.uuid) || dist2(s.at, d.location) > 12.25) continue;
            d.hit_cooldowns[s.uuid] = 20;
            server.apply_velocity_with_grace(s.uuid, ux * 1.1, 0.65, uz * 1.1, 30);
            a.pending_effects.emplace_back(DamagePlayer{s.uuid, 6.0F, kMobCause, std::nullopt});
            server.play_sound_world(world, "mob.enderdragon.wings", d.location.x, d.location.y,
                                    d.location.z, 1.0F, 1.0F);
        }
    }
    // The blocks go out in one batch, and the water is drained only after they have been sent.
    if (!batch.empty()) server.set_blocks_batch(world, batch);
    if (drain) a.drain_unfed_water(server);
}

}  // namespace orvane::dizeraz::arena_detail
