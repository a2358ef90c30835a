// Thrown things in flight, moved by the arena one tick at a time: fireballs
// and primed TNT explode, pearls carry their thrower, bedbug snowballs hatch a
// bedbug where they land. The world entity only shows the record's position.
#include <algorithm>
#include <cmath>

#include "orvane/dizeraz/special_items/explosion.hpp"
#include "support.hpp"
#include "tick_steps.hpp"

namespace orvane::dizeraz::arena_detail {

namespace {

struct Point {
    double x, y, z;
};

Point at(const Location& l) {
    return {l.x, l.y, l.z};
}

// Sub-step count for a speed; bounded so a wild velocity cannot stall a tick.
int sub_steps(const Velocity3& v, double step) {
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A NaN or infinite speed has no defined conversion to int, so it gets a single step.
    if (!std::isfinite(speed)) return 1;
    // A speed of 1.2 with a step of 0.35 gives 3.43, so 4 steps. A projectile at rest still gets
    // one, so its own position is tested.
    return std::clamp(static_cast<int>(std::ceil(speed / step)), 1, 64);
}

Point sub_point(Point start, const Velocity3& v, int i, int n) {
    const double f = static_cast<double>(i) / n;
    return {start.x + v.x * f, start.y + v.y * f, start.z + v.z * f};
}

bool solid_at(plugin::ServerHandle& server, std::string_view world, Point p) {
    return !is_passable_state(server.get_block_in(world, block_at(p.x, p.y, p.z)));
}

// The box reaches half to each side, below under the player's position and above over it, edges
// included. With 0.35 and 2.15, a player at y 64 is hit from 63.65 to 66.15.
bool in_box(Point p, const Location& player, double half, double below, double above) {
    return p.x >= player.x - half && p.x <= player.x + half && p.y >= player.y - below &&
           p.y <= player.y + above && p.z >= player.z - half && p.z <= player.z + half;
}

// Id 0 means the record has no world entity, so there is nothing to remove. move() keeps the same
// rule, and the arena goes on simulating such a record.
void despawn(plugin::ServerHandle& server, std::string_view world, EntityId id) {
    if (id.raw() != 0) server.despawn_entity(world, id);
}

void move(plugin::ServerHandle& server, std::string_view world, EntityId id, const Location& l,
          const Velocity3& v) {
    if (id.raw() != 0) server.move_entity(world, id, l, plugin::Velocity{v.x, v.y, v.z});
}

// An explosion noted while the projectiles move and set off by detonate() once that loop is done.
struct Blast {
    Point p;
    Uuid owner;
    std::optional<TeamColor> team;
};

// Sets off all blasts of one kind for this tick. The living players are listed once for the whole
// batch, and the damage is queued in pending_effects instead of being applied here.
void detonate(ArenaRuntime& a, plugin::ServerHandle& server, const std::vector<Blast>& blasts,
              bool tnt) {
    if (blasts.empty()) return;
    std::vector<ExplosionVictim> victims;
    for (const auto& [u, t] : a.alive_players_with_teams()) victims.push_back({u, t});
    for (const Blast& b : blasts) {
        const auto hurt = detonate_explosion_v2(server, a.config.world_name, b.p.x, b.p.y, b.p.z,
                                                tnt, b.owner, b.team, a.block_tracker, victims);
        for (const ExplosionDamage& d : hurt)
            a.pending_effects.emplace_back(DamagePlayer{d.victim, d.amount, d.cause, d.attacker});
    }
}

}  // namespace

// The arena box widened by 16 blocks, so projectiles may leave it a little before they are
// removed. The floor follows the lower of void_y and the box bottom: void_y 0 and a bottom of 40
// give -16. NaN fails every comparison and counts as outside.
bool in_extended_bounds(const ArenaRuntime& a, double x, double y, double z) {
    const auto& lo = a.config.bounds_min;
    const auto& hi = a.config.bounds_max;
    const double floor_y = std::min(a.config.void_y - 16.0, lo.y - 16.0);
    return x >= lo.x - 16.0 && x <= hi.x + 16.0 && y >= floor_y && y <= hi.y + 16.0 &&
           z >= lo.z - 16.0 && z <= hi.z + 16.0;
}

bool in_bounds(const ArenaRuntime& a, BlockPos p) {
    return a.is_within_bounds(p);
}

// Takes positions from the server, leaving out players who are dead, eliminated, offline or in
// another world.
std::vector<Sampled> sample_players(const ArenaRuntime& a, plugin::ServerHandle& server,
                                    bool skip_invisible) {
    std::vector<Sampled> out;
    for (const auto& [u, p] : a.players) {
        if (!p.alive || p.eliminated) continue;
        const auto snap = server.get_player(u);
        if (!snap || snap->world != a.config.world_name) continue;
        // Only the server's own flag filters here. The flag stored in the result also covers the
        // arena's invisibility_ticks, so a player can be in the list and still be marked
        // invisible.
        if (skip_invisible && snap->invisible) continue;
        out.push_back({u, p.team, snap->location, p.invisibility_ticks > 0 || snap->invisible});
    }
    return out;
}

// Fireballs fly straight at constant velocity. One that meets a block or a player explodes; one
// that runs out of time or leaves the extended bounds just disappears.
void tick_fireballs(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.fireballs.empty()) return;
    const std::string& world = a.config.world_name;
    const auto sample = sample_players(a, server);
    std::vector<Blast> blasts;
    std::vector<ActiveFireball> kept;
    // exchange empties the arena's list for the length of the loop, and the survivors in kept
    // replace it afterwards. The other tick functions here work the same way.
    for (ActiveFireball& f : std::exchange(a.fireballs, {})) {
        const Point start = at(f.location);
        const int n = sub_steps(f.velocity, 0.35);
        std::optional<Point> blast;
        for (int i = 1; i <= n && !blast; ++i) {
            const Point p = sub_point(start, f.velocity, i, n);
            if (solid_at(server, world, p)) {
                // Explodes at the last point tested before the block, not inside it. When the
                // first step is already solid, i - 1 is 0 and that is the starting point.
                blast = sub_point(start, f.velocity, i - 1, n);
                break;
            }
            for (const Sampled& s : sample) {
                const bool own = s.uuid == f.owner;
                // The thrower is passed over at ages 0 and 1 so the fireball can get clear of
                // them, and can be hit from age 2 on. Players of the thrower's team are passed
                // over at any age.
                if (own ? f.age_ticks < 2 : s.team == f.owner_team) continue;
                if (in_box(p, s.at, 0.65, 0.35, 2.15)) {
                    blast = p;
                    // Leaves only the player loop; the !blast condition then ends the step loop.
                    break;
                }
            }
        }
        if (blast) {
            despawn(server, world, f.entity_id);
            blasts.push_back({*blast, f.owner, f.owner_team});
            continue;
        }
        Location next = f.location;
        next.x += f.velocity.x;
        next.y += f.velocity.y;
        next.z += f.velocity.z;
        // Tested before the countdown, so a fireball starting with lifetime 3 moves twice and is
        // removed on the third tick.
        if (f.lifetime_ticks <= 1 || !in_extended_bounds(a, next.x, next.y, next.z)) {
            despawn(server, world, f.entity_id);
            continue;
        }
        --f.lifetime_ticks;
        f.location = next;
        move(server, world, f.entity_id, next, f.velocity);
        if (f.age_ticks % 2 == 1)
            server.spawn_particle(world, 26, next.x, next.y, next.z, 0.06F, 0.06F, 0.06F, 0.01F, 2);
        ++f.age_ticks;
        kept.push_back(f);
    }
    a.fireballs = std::move(kept);
    // Runs after the list is back in place and all fireballs have moved, so none of these blasts
    // affects another fireball's path in the same tick.
    detonate(a, server, blasts, false);
}

// Each tick applies gravity, then moves along x, z and y in turn, testing each axis from where the
// previous one ended. A wall therefore stops one axis while the TNT slides along the other.
void tick_tnt(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.tnt_fuses.empty()) return;
    const std::string& world = a.config.world_name;
    std::vector<Blast> blasts;
    std::vector<ActiveTntFuse> kept;
    for (ActiveTntFuse& t : std::exchange(a.tnt_fuses, {})) {
        Location& l = t.location;
        Velocity3& v = t.velocity;
        v.y -= 0.04;
        if (solid_at(server, world, {l.x + v.x, l.y, l.z}))
            v.x = 0.0;
        else
            l.x += v.x;
        if (solid_at(server, world, {l.x, l.y, l.z + v.z}))
            v.z = 0.0;
        else
            l.z += v.z;
        const double ny = l.y + v.y;
        if (v.y < 0.0) {
            if (!solid_at(server, world, {l.x, ny, l.z})) {
                l.y = ny;
                l.on_ground = false;
            } else {
                // Rests the TNT on top of the block it would have entered: from y 64.02 at speed
                // -0.04, ny is 63.98 and the result is 64. Gravity repeats this each tick on the
                // ground, so the 0.7 friction keeps slowing a sliding TNT.
                l.y = std::floor(ny) + 1.0;
                l.on_ground = true;
                v.y = 0.0;
                v.x *= 0.7;
                v.z *= 0.7;
            }
        } else if (v.y > 0.0) {
            // On the way up the test point is 0.98 higher, at the top of the TNT. Against a
            // ceiling it keeps its height and falls from the next tick on.
            if (!solid_at(server, world, {l.x, ny + 0.98, l.z})) {
                l.y = ny;
                l.on_ground = false;
            } else {
                v.y = 0.0;
            }
        }
        // Also NaN: a fuse lost to bad numbers is dropped, not detonated.
        if (!(l.y >= 0.0 && l.y >= a.config.void_y - 16.0)) {
            despawn(server, world, t.entity_id);
            continue;
        }
        // A fuse of 3 goes to 2, then 1, and explodes on the third tick. The movement above has
        // already run on that tick, so the blast uses the new position.
        if (t.fuse_ticks >= 2) {
            v.x *= 0.98;
            v.y *= 0.98;
            v.z *= 0.98;
            move(server, world, t.entity_id, l, v);
            // The decrement comes first, so the particle appears when the remaining fuse is a
            // multiple of four.
            if (--t.fuse_ticks % 4 == 0)
                server.spawn_particle(world, 11, l.x, l.y + 1.0, l.z, 0.05F, 0.05F, 0.05F, 0.01F,
                                      1);
            kept.push_back(t);
            continue;
        }
        despawn(server, world, t.entity_id);
        // 0.49 is half of the 0.98 height used above, which puts the blast at the middle of the
        // TNT.
        blasts.push_back({{l.x, l.y + 0.49, l.z}, t.owner, t.owner_team});
    }
    a.tnt_fuses = std::move(kept);
    detonate(a, server, blasts, true);
}

namespace {

// Where a pearl that entered block `b` from `prev` puts its thrower.
Point pearl_landing(plugin::ServerHandle& server, std::string_view world, BlockPos b, Point prev,
                    Point inside) {
    // The largest offset of the previous point from the block's centre tells which face was
    // entered. An offset of (-0.6, 0.1, 0.2) means the x axis with a negative sign, the low x
    // side.
    const double dx = prev.x - (b.x + 0.5);
    const double dy = prev.y - (b.y + 0.5);
    const double dz = prev.z - (b.z + 0.5);
    const double ax = std::abs(dx), ay = std::abs(dy), az = std::abs(dz);
    int axis = 1;  // y, then x, then z on ties
    if (ax > ay && ax >= az) axis = 0;
    if (az > ay && az > ax) axis = 2;
    const double comp = axis == 0 ? dx : axis == 1 ? dy : dz;
    const double sign = comp >= 0.0 ? 1.0 : -1.0;
    // Starts from the point inside the block and pushes it 0.35 back towards the entered face; the
    // cases below then fix the final distance.
    Point t = inside;
    (axis == 0 ? t.x : axis == 1 ? t.y : t.z) += 0.35 * sign;
    // From above, the thrower stands on the block if the space over it is passable. From below,
    // the feet go 1.85 under the block so a 1.8 high player fits: a block at y 70 gives 68.15.
    if (axis == 1) {
        if (sign > 0.0) {
            if (is_passable_state(server.get_block_in(world, b.offset(0, 1, 0)))) t.y = b.y + 1.0;
        } else {
            t.y = b.y - 1.85;
        }
        return t;
    }
    // Keeps the thrower at least 0.35 outside the side face, a little more than a player's half
    // width of 0.3. For a block at x 10 that is 11.35 or more, or 9.65 or less.
    if (axis == 0) t.x = sign > 0.0 ? std::max(t.x, b.x + 1.35) : std::min(t.x, b.x - 0.35);
    if (axis == 2) t.z = sign > 0.0 ? std::max(t.z, b.z + 1.35) : std::min(t.z, b.z - 0.35);
    // If the spot beside the block is solid as well, the feet are raised to the top of that one: y
    // 64.4 becomes 65.
    if (solid_at(server, world, t)) t.y = std::floor(t.y) + 1.0;
    return t;
}

}  // namespace

// Only blocks stop a pearl; players are not tested. A pearl whose thrower is dead, eliminated or
// no longer in players is removed before it moves.
void tick_ender_pearls(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.ender_pearls.empty()) return;
    const std::string& world = a.config.world_name;
    std::vector<ActiveEnderPearl> kept;
    for (ActiveEnderPearl& p : std::exchange(a.ender_pearls, {})) {
        const auto owner = a.players.find(p.owner);
        if (owner == a.players.end() || !owner->second.alive || owner->second.eliminated) {
            despawn(server, world, p.entity_id);
            continue;
        }
        const Point start = at(p.location);
        const int n = sub_steps(p.velocity, 0.45);
        // Keeps the step number with the block, because pearl_landing needs both the point inside
        // it and the one before.
        std::optional<std::pair<BlockPos, int>> landing;
        for (int i = 1; i <= n; ++i) {
            const Point q = sub_point(start, p.velocity, i, n);
            if (solid_at(server, world, q)) {
                landing = std::pair{block_at(q.x, q.y, q.z), i};
                break;
            }
        }
        if (!landing) {
            p.location.x += p.velocity.x;
            p.location.y += p.velocity.y;
            p.location.z += p.velocity.z;
            p.location.on_ground = false;
            // Drag and gravity are applied after the move and so count from the next tick: a v.y
            // of 0.5 becomes 0.495 - 0.03 = 0.465.
            p.velocity = {p.velocity.x * 0.99, p.velocity.y * 0.99 - 0.03, p.velocity.z * 0.99};
            if (p.lifetime_ticks > 1 &&
                in_extended_bounds(a, p.location.x, p.location.y, p.location.z)) {
                --p.lifetime_ticks;
                move(server, world, p.entity_id, p.location, p.velocity);
                kept.push_back(p);
            } else {
                despawn(server, world, p.entity_id);
            }
            continue;
        }
        despawn(server, world, p.entity_id);
        const auto [b, i] = *landing;
        const Point to = pearl_landing(server, world, b, sub_point(start, p.velocity, i - 1, n),
                                       sub_point(start, p.velocity, i, n));
        const BlockPos fb = block_at(to.x, to.y, to.z);
        // The pearl entity is already gone here, so a target outside the arena or with feet
        // outside y 1 to 253 uses up the pearl without teleport or damage.
        if (!a.is_within_bounds(fb) || fb.y < 1 || fb.y > 253) continue;
        types::Location dest{to.x, to.y, to.z, p.location.yaw, p.location.pitch, false};
        // The thrower keeps the direction they look in now; the pearl's own angles serve only when
        // the server has no snapshot.
        if (const auto snap = server.get_player(p.owner)) {
            dest.yaw = snap->location.yaw;
            dest.pitch = snap->location.pitch;
        }
        // Set before the teleport so the exemption is already in force when the position jumps.
        server.anticheat_exempt_ticks(p.owner, 25);
        (void)server.teleport_player(p.owner, dest);
        a.pending_effects.emplace_back(
            DamagePlayer{p.owner, 5.0F, plugin::DamageCause::Fall, std::nullopt});
        server.play_sound_world(world, "mob.endermen.portal", dest.x, dest.y, dest.z, 1.0F, 1.0F);
        server.spawn_particle(world, 24, dest.x, dest.y, dest.z, 0.3F, 0.5F, 0.3F, 0.1F, 20);
    }
    a.ender_pearls = std::move(kept);
}

// Flies with the pearl's drag and gravity but also stops at players, as fireballs do. A snowball
// that expires or leaves the extended bounds hatches nothing.
void tick_bedbug_snowballs(ArenaRuntime& a, plugin::ServerHandle& server) {
    if (a.bedbug_snowballs.empty()) return;
    const std::string& world = a.config.world_name;
    const auto sample = sample_players(a, server);
    struct Hatch {
        Location at;
        Uuid owner;
        std::optional<TeamColor> team;
    };
    std::vector<Hatch> hatches;
    std::vector<ActiveBedbugSnowball> kept;
    for (ActiveBedbugSnowball& s : std::exchange(a.bedbug_snowballs, {})) {
        const Point start = at(s.location);
        const int n = sub_steps(s.velocity, 0.45);
        std::optional<Location> land;
        for (int i = 1; i <= n && !land; ++i) {
            const Point p = sub_point(start, s.velocity, i, n);
            if (solid_at(server, world, p)) {
                const Point q = sub_point(start, s.velocity, i - 1, n);
                // A block hit hatches at the last point before the block and is marked on the
                // ground; a player hit below hatches at the hit point, marked in the air.
                land = Location{q.x, q.y, q.z, 0.0F, 0.0F, true};
                break;
            }
            for (const Sampled& v : sample) {
                // The thrower is never hit, however old the snowball is. The v.team test keeps a
                // player without a team from matching an empty owner team, so such a player can be
                // hit.
                if (v.uuid == s.owner || (v.team && v.team == s.owner_team)) continue;
                if (in_box(p, v.at, 0.55, 0.25, 2.05)) {
                    land = Location{p.x, p.y, p.z, 0.0F, 0.0F, false};
                    break;
                }
            }
        }
        if (land) {
            despawn(server, world, s.entity_id);
            hatches.push_back({*land, s.owner, s.owner_team});
            continue;
        }
        s.location.x += s.velocity.x;
        s.location.y += s.velocity.y;
        s.location.z += s.velocity.z;
        s.velocity = {s.velocity.x * 0.99, s.velocity.y * 0.99 - 0.03, s.velocity.z * 0.99};
        if (s.lifetime_ticks > 1 &&
            in_extended_bounds(a, s.location.x, s.location.y, s.location.z)) {
            move(server, world, s.entity_id, s.location, s.velocity);
            --s.lifetime_ticks;
            kept.push_back(s);
        } else {
            despawn(server, world, s.entity_id);
        }
    }
    a.bedbug_snowballs = std::move(kept);
    // Hatching waits until the flight loop is over. The record is filled in before push_back
    // copies it, as in spawn_arena_mob.
    for (const Hatch& h : hatches) {
        ActiveArenaMob bug = ActiveArenaMob::bedbug(h.owner, h.team);
        bug.location = h.at;
        bug.attack_cooldown_ticks = 10;
        bug.entity_id = server.spawn_mob(world, 60, h.at,
                                         ArenaRuntime::format_mob_nametag(bug, is_english(server)));
        a.arena_mobs.push_back(bug);
    }
}

}  // namespace orvane::dizeraz::arena_detail
