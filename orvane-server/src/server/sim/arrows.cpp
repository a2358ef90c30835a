// The arrow phase: per-tick flight in sub-steps, block and player
// collisions, and applying each outcome with its packets.
#include "orvane/server/sim/arrows.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orvane/server/registry.hpp"
#include "orvane/server/sim/damage.hpp"
#include "orvane/server/sim/potions.hpp"
#include "orvane/server/tracking/world_entities.hpp"
#include "orvane/world/block.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Advances each stored arrow by one tick and tells clients the result. tick_arrows_with_snapshot
// takes a copy of an arrow, step_arrow moves that copy and returns one outcome, and the caller
// then writes the outcome to the store and broadcasts it. Player positions come from an index
// built once per tick, while death flags are read live. Store writes come before the packets that
// describe them, and an arrow that vanished in between sends none.
constexpr double kHitHalfWidth = 0.6;
// The box is measured from the player's location and is taller above than below: a player at y 64
// is hit from 63.7 to 66.1.
constexpr double kHitBelow = 0.3;
constexpr double kHitAbove = 2.1;

// Stops at the maximum instead of wrapping to 0, which would make an old arrow look new to the age
// checks.
std::uint32_t sat_inc(std::uint32_t v) {
    return v == UINT32_MAX ? v : v + 1;
}

float degrees(double radians) {
    return static_cast<float>(radians * 180.0 / std::numbers::pi);
}

bool pvp_on(const ServerInner& server) {
    auto lock = server.live_config.read();
    return lock->world.pvp;
}

// The block id sits above the low four bits, so state 35 is tested as block 2.
bool solid_state(std::uint16_t state) {
    return world::is_solid(static_cast<std::uint16_t>(state >> 4));
}

// Returns the first match, not the nearest. Players are filed under the chunk of their own
// location, so the search covers each chunk the hit box can reach: at x 16.3 it runs from 15.7 to
// 16.9 and takes in two chunks. The pointer refers into the index and lasts only as long as the
// index is unchanged.
const ArrowTarget* find_target(const ArrowTargetIndex& index, const std::string& world, double x,
                               double y, double z, const entities::ArrowEntry& arrow) {
    auto w = index.by_world.find(world);
    if (w == index.by_world.end()) return nullptr;
    const types::ChunkPos lo = entities::chunk_of(x - kHitHalfWidth, z - kHitHalfWidth);
    const types::ChunkPos hi = entities::chunk_of(x + kHitHalfWidth, z + kHitHalfWidth);
    // The 64-bit counters let the loop end even when hi is the largest 32-bit value.
    for (std::int64_t cx = lo.x; cx <= hi.x; ++cx) {
        for (std::int64_t cz = lo.z; cz <= hi.z; ++cz) {
            auto c = w->second.find(
                types::ChunkPos{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz)});
            if (c == w->second.end()) continue;
            for (std::size_t n : c->second) {
                const ArrowTarget& t = index.targets[n];
                // A young arrow passes through its own shooter, whose box it starts in or near.
                if (arrow.age_ticks <= kArrowShooterImmuneAge &&
                    t.player->uuid() == arrow.shooter_uuid)
                    continue;
                // Checked again although the index left out the dead, because an earlier arrow in
                // the same tick may have killed this player.
                if (t.player->dead.load(std::memory_order_acquire)) continue;
                const types::Location& p = t.location;
                if (p.x - kHitHalfWidth <= x && x <= p.x + kHitHalfWidth && p.y - kHitBelow <= y &&
                    y <= p.y + kHitAbove && p.z - kHitHalfWidth <= z && z <= p.z + kHitHalfWidth)
                    return &t;
            }
        }
    }
    return nullptr;
}

// The pitch falls as the random draw rises: 0 gives about 1.33 and 1 gives about 1.09.
cb::SoundEffect bow_hit_sound(WorldSimContext& ctx, const types::Location& at) {
    const float r = ctx.hooks.random_unit();
    const float pitch = 1.2F / (r * 0.2F + 0.9F);
    return cb::SoundEffect{"random.bowhit",
                           sim_units::sound_coord(at.x),
                           sim_units::sound_coord(at.y),
                           sim_units::sound_coord(at.z),
                           1.0F,
                           sim_units::sound_pitch_byte(pitch)};
}

// The removal decides whether anything is sent, so an id that is already gone causes no second
// despawn packet.
void despawn_one(WorldSimContext& ctx, const std::string& world, types::EntityId id) {
    if (!ctx.entities().arrows.remove(id)) return;
    const types::EntityId ids[1] = {id};
    broadcast_despawn_world_entities(ctx.tracking, world, ids);
}

// Removes the arrow first, so it is used up even when the checks below turn the hit down. The
// target is then looked up afresh, since the hit was computed from a snapshot and the player may
// have left, died, changed world or become invulnerable since.
void apply_player_hit(WorldSimContext& ctx, types::EntityId id, const ArrowPlayerHit& hit) {
    ServerInner& server = ctx.server();
    despawn_one(ctx, hit.world, id);
    if (!pvp_on(server)) return;
    PlayerPtr target = online_player(server, hit.target);
    if (!target || target->dead.load(std::memory_order_acquire)) return;
    if (target->current_world() != hit.world) return;
    {
        auto lock = target->state.read();
        if (lock->gamemode == types::GameMode::Spectator || lock->abilities.invulnerable) return;
    }
    // Both epochs are taken before the damage hook runs. If either has moved afterwards, the
    // player was teleported or given another velocity meanwhile, and the arrow's knockback must
    // not override that.
    const std::uint64_t teleport_epoch = target->teleport_epoch.load(std::memory_order_acquire);
    const std::uint64_t velocity_epoch = target->velocity_epoch.load(std::memory_order_acquire);
    const float damage = combat::compute_arrow_damage(hit.speed, hit.critical, hit.power);
    const std::uint8_t decision =
        ctx.hooks.damage_player(hit.target, damage, hit.shooter, plugin::DamageCause::Projectile);
    if (decision == kHitNone) return;
    // Only a full hit pushes the target. Other decisions apart from kHitNone skip the push but
    // still play the hit sounds.
    if (decision == kHitFull && !target->dead.load(std::memory_order_acquire) &&
        target->current_world() == hit.world &&
        target->teleport_epoch.load(std::memory_order_acquire) == teleport_epoch &&
        target->velocity_epoch.load(std::memory_order_acquire) == velocity_epoch) {
        // Only the direction of the horizontal flight counts, not its speed. With vx 3 and vz 4, h
        // is 5 and the direction is 0.6, 0.8; punch 1 makes the strength 1.0, and a target on the
        // ground gets 0.5 upwards. An arrow falling almost straight down leaves dx and dz at 0,
        // which avoids dividing by a tiny h and pushes upwards only.
        const double h = std::sqrt(hit.vx * hit.vx + hit.vz * hit.vz);
        double dx = 0, dz = 0;
        if (h > 0.0001) {
            dx = hit.vx / h;
            dz = hit.vz / h;
        }
        const double strength = 0.4 + 0.6 * hit.punch;
        const double vy = (hit.target_on_ground ? 0.4 : 0.36) + (hit.punch > 0 ? 0.1 : 0.0);
        ctx.hooks.apply_velocity_with_grace(target, dx * strength, vy, dz * strength, 0);
    }
    broadcast_world(server, hit.world, bow_hit_sound(ctx, hit.position));
    // Players who hit themselves get no success sound.
    if (hit.shooter == hit.target) return;
    PlayerPtr shooter = online_player(server, hit.shooter);
    if (!shooter) return;
    // The location is copied out so that the sound hook runs without the shooter's state lock
    // held.
    types::Location at;
    {
        auto lock = shooter->state.read();
        at = lock->location;
    }
    ctx.hooks.play_sound(shooter, "random.successful_hit", at.x, at.y, at.z, 0.5F, 0.5F);
}

}  // namespace

// Files the players an arrow may hit by world and chunk, which spares each sub-step a scan of the
// whole snapshot. Dead, spectating and invulnerable players are left out.
ArrowTargetIndex ArrowTargetIndex::build(std::span<const PlayerPtr> snapshot) {
    ArrowTargetIndex index;
    for (const PlayerPtr& p : snapshot) {
        if (p->dead.load(std::memory_order_acquire)) continue;
        types::Location loc;
        {
            auto lock = p->state.read();
            if (lock->gamemode == types::GameMode::Spectator || lock->abilities.invulnerable)
                continue;
            loc = lock->location;
        }
        std::string world = p->current_world();
        // The map stores positions in the vector, not pointers, because push_back may move the
        // elements while the index is being built.
        const std::size_t n = index.targets.size();
        index.by_world[world][entities::chunk_of(loc)].push_back(n);
        index.targets.push_back(ArrowTarget{p, std::move(world), loc});
    }
    return index;
}

// Changes nothing but the arrow passed in, so the caller must store the result. A null world turns
// off block collisions and null targets turn off player collisions. Location is left as it was,
// and a new position is handed back in the outcome.
ArrowStepOutcome step_arrow(entities::ArrowEntry& arrow, const world::World* world,
                            const ArrowTargetIndex* targets) {
    arrow.age_ticks = sat_inc(arrow.age_ticks);
    if (arrow.age_ticks > kArrowMaxAge || arrow.location.y < kArrowFallOutY) return ArrowRemoval{};

    if (arrow.in_ground) {
        arrow.ticks_in_ground = sat_inc(arrow.ticks_in_ground);
        if (arrow.ticks_in_ground > kArrowMaxTicksInGround) return ArrowRemoval{};
        // An arrow comes loose when its block is no longer solid. A block that isn't loaded gives
        // no state, so the arrow stays stuck. The loosened arrow still reports ArrowStuck for this
        // tick and starts to fall on the next one.
        if (world != nullptr && arrow.stuck_block) {
            auto state = world->get_block_if_loaded(*arrow.stuck_block);
            if (state && !solid_state(*state)) {
                arrow.in_ground = false;
                arrow.stuck_block.reset();
                arrow.ticks_in_ground = 0;
                arrow.velocity = {0.0, -0.05, 0.0};
            }
        }
        return ArrowStuck{};
    }

    const entities::Velocity3 v = arrow.velocity;
    const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Uses about four samples per block travelled, so that thin obstacles are not skipped: speed 3
    // gives 12 steps of 0.25. The cap of 16 means that steps grow longer above speed 4. A NaN
    // speed keeps n at 1, because converting NaN to int is undefined.
    int n = 1;
    if (!std::isnan(speed)) n = static_cast<int>(std::clamp(std::ceil(4.0 * speed), 1.0, 16.0));
    const bool check_players = targets != nullptr && targets->by_world.contains(arrow.world);

    double x = arrow.location.x, y = arrow.location.y, z = arrow.location.z;
    for (int i = 0; i < n; ++i) {
        x += v.x / n;
        y += v.y / n;
        z += v.z / n;
        // Blocks are tested before players at each sample, so a wall wins when both match at the
        // same point.
        if (world != nullptr) {
            const double fy = std::floor(y);
            // Heights outside 0 to 255 have no block to look up, but players are still tested
            // there.
            if (fy >= 0.0 && fy <= 255.0) {
                const types::BlockPos pos{entities::floor_to_i32(x), static_cast<std::int32_t>(fy),
                                          entities::floor_to_i32(z)};
                auto state = world->get_block_if_loaded(pos);
                if (state && solid_state(*state)) {
                    // The hit position is the sample that fell inside the block, not the exact
                    // point on its face.
                    types::Location at = arrow.location;
                    at.x = x;
                    at.y = y;
                    at.z = z;
                    return ArrowBlockHit{at, pos};
                }
            }
        }
        if (check_players) {
            if (const ArrowTarget* t = find_target(*targets, arrow.world, x, y, z, arrow)) {
                ArrowPlayerHit hit;
                hit.target = t->player->uuid();
                hit.target_on_ground = t->location.on_ground;
                hit.position = arrow.location;
                hit.position.x = x;
                hit.position.y = y;
                hit.position.z = z;
                // The speed is the one flown this tick, before drag, and the damage is computed
                // from it.
                hit.speed = speed;
                hit.vx = v.x;
                hit.vz = v.z;
                hit.critical = arrow.critical;
                hit.power = arrow.power;
                hit.punch = arrow.punch;
                hit.shooter = arrow.shooter_uuid;
                hit.world = arrow.world;
                return hit;
            }
        }
    }

    ArrowFlight flight;
    flight.old_position = arrow.location;
    // Drag and gravity are applied after the move, so they first show in the next tick's path.
    // Gravity is subtracted after the drag and is not itself scaled.
    flight.velocity = {v.x * kArrowDrag, v.y * kArrowDrag - kArrowGravity, v.z * kArrowDrag};
    const auto& nv = flight.velocity;
    // The angles follow the new velocity. Flight towards positive z gives yaw 0, towards positive
    // x gives -90, and climbing gives a negative pitch.
    flight.position =
        types::Location{x,
                        y,
                        z,
                        degrees(std::atan2(-nv.x, nv.z)),
                        degrees(std::atan2(-nv.y, std::sqrt(nv.x * nv.x + nv.z * nv.z))),
                        false};
    return flight;
}

void tick_arrows_with_snapshot(WorldSimContext& ctx, std::span<const PlayerPtr> snapshot) {
    auto& arrows = ctx.entities().arrows;
    if (arrows.size() == 0) return;
    // The keys are copied because arrows are removed during the loop. Sorting fixes the order in
    // which arrows act, which matters when two of them reach the same player in one tick.
    std::vector<types::EntityId> ids = arrows.keys();
    std::sort(ids.begin(), ids.end());

    ServerInner& server = ctx.server();
    // Stays empty when PvP is off or nobody is in the snapshot; arrows then fly through players
    // instead of being used up on them.
    std::optional<ArrowTargetIndex> targets;
    if (!snapshot.empty() && pvp_on(server)) targets = ArrowTargetIndex::build(snapshot);

    for (const types::EntityId id : ids) {
        std::optional<entities::ArrowEntry> copy = arrows.get(id);
        if (!copy) continue;
        entities::ArrowEntry arrow = std::move(*copy);
        const std::shared_ptr<world::World> world = server.worlds->get_world(arrow.world);
        const float start_yaw = arrow.location.yaw;
        const float start_pitch = arrow.location.pitch;
        ArrowStepOutcome outcome = step_arrow(arrow, world.get(), targets ? &*targets : nullptr);

        if (std::holds_alternative<ArrowRemoval>(outcome)) {
            despawn_one(ctx, arrow.world, id);
        } else if (std::holds_alternative<ArrowStuck>(outcome)) {
            // Only the fields that a stuck step can change are written back. The location is
            // unchanged, so nothing is broadcast.
            arrows.with_value(id, [&](entities::ArrowEntry& e) {
                e.age_ticks = arrow.age_ticks;
                e.ticks_in_ground = arrow.ticks_in_ground;
                e.in_ground = arrow.in_ground;
                e.stuck_block = arrow.stuck_block;
                e.velocity = arrow.velocity;
            });
        } else if (auto* block = std::get_if<ArrowBlockHit>(&outcome)) {
            types::Location at = block->position;
            at.yaw = start_yaw;
            at.pitch = start_pitch;
            at.on_ground = true;
            // A false result means the arrow has left the store, and the packets below would
            // describe an entity that no longer exists.
            const bool written = arrows.with_value(id, [&](entities::ArrowEntry& e) {
                e.age_ticks = arrow.age_ticks;
                e.in_ground = true;
                e.stuck_block = block->block;
                e.ticks_in_ground = 0;
                e.location = at;
                e.velocity = {};
            });
            if (!written) continue;
            const auto eid = id.raw();
            broadcast_world(
                server, arrow.world,
                cb::EntityTeleport{eid, entities::fixed_point(at.x), entities::fixed_point(at.y),
                                   entities::fixed_point(at.z),
                                   static_cast<std::int8_t>(entities::angle_byte(at.yaw)),
                                   static_cast<std::int8_t>(entities::angle_byte(at.pitch)), true});
            broadcast_world(server, arrow.world, cb::EntityVelocity{eid, 0, 0, 0});
            broadcast_world(server, arrow.world, bow_hit_sound(ctx, at));
        } else if (auto* flight = std::get_if<ArrowFlight>(&outcome)) {
            // The lambda returns a copy of the updated entry, so the spawn packets below are built
            // from the new position without access to the store.
            std::optional<entities::ArrowEntry> updated =
                arrows.with_value(id, [&](entities::ArrowEntry& e) {
                    e.age_ticks = arrow.age_ticks;
                    e.location = flight->position;
                    e.velocity = flight->velocity;
                    return e;
                });
            if (!updated) continue;
            const types::ChunkPos old_chunk = entities::chunk_of(flight->old_position);
            const types::ChunkPos new_chunk = entities::chunk_of(flight->position);
            // Trackers are brought up to date before the movement packets go out, so new viewers
            // know the entity by the time it moves.
            if (old_chunk != new_chunk) {
                const auto packets = updated->spawn_packets();
                sync_world_entity_trackers_on_move(ctx.tracking, arrow.world, id, new_chunk.x,
                                                   new_chunk.z, packets);
            }
            const auto eid = id.raw();
            const auto& p = flight->position;
            const auto& o = flight->old_position;
            // Each end is converted before subtracting, so the deltas add up to the same
            // fixed-point position and no rounding error builds up. The 64-bit difference can't
            // overflow.
            const std::int64_t dx =
                std::int64_t{entities::fixed_point(p.x)} - entities::fixed_point(o.x);
            const std::int64_t dy =
                std::int64_t{entities::fixed_point(p.y)} - entities::fixed_point(o.y);
            const std::int64_t dz =
                std::int64_t{entities::fixed_point(p.z)} - entities::fixed_point(o.z);
            const auto yaw = static_cast<std::int8_t>(entities::angle_byte(p.yaw));
            const auto pitch = static_cast<std::int8_t>(entities::angle_byte(p.pitch));
            // A relative move carries each delta in a signed byte. A delta of 127 fits, while 128
            // on one axis is enough to send a teleport instead.
            const auto fits = [](std::int64_t d) { return d >= -128 && d <= 127; };
            // Into another chunk, a teleport: its new trackers were spawned where it went.
            if (fits(dx) && fits(dy) && fits(dz) && old_chunk == new_chunk) {
                broadcast_world(server, arrow.world,
                                cb::EntityLookRelMove{
                                    eid, static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy),
                                    static_cast<std::int8_t>(dz), yaw, pitch, false});
            } else {
                broadcast_world(
                    server, arrow.world,
                    cb::EntityTeleport{eid, entities::fixed_point(p.x), entities::fixed_point(p.y),
                                       entities::fixed_point(p.z), yaw, pitch, false});
            }
            const auto& nv = flight->velocity;
            broadcast_world(server, arrow.world,
                            cb::EntityVelocity{eid, entities::velocity_to_proto(nv.x),
                                               entities::velocity_to_proto(nv.y),
                                               entities::velocity_to_proto(nv.z)});
        } else if (auto* hit = std::get_if<ArrowPlayerHit>(&outcome)) {
            apply_player_hit(ctx, id, *hit);
        }
    }
}

}  // namespace orvane::server
