// Mobs, objects, dropped items and arrows as plug-ins steer them: spawning,
// moving, pushing, naming and removing, and where they are.
#include <cmath>
#include <limits>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/dropped_items.hpp"
#include "orvane/server/tracking/world_entities.hpp"

namespace orvane::server {

namespace cb = protocol::packets::play::clientbound;

namespace {

// Finds out whether a move leaves its 16 by 16 column of blocks, which decides between a plain
// movement packet and a fresh spawn for new trackers. Spawns and moves write the entity into its
// map first and broadcast afterwards; despawns take it out first, so the entry removed names the
// world to tell. An id does not say its kind, so functions try the maps one after another and use
// the first that holds it. A move is counted on its entity from the write until its packets are
// out, and InFlight takes that count back. Bad coordinates are refused before anything changes.
bool crosses_chunk(const types::Location& a, const types::Location& b) {
    const auto x =
        static_cast<std::uint32_t>(entities::floor_to_i32(a.x) ^ entities::floor_to_i32(b.x));
    const auto z =
        static_cast<std::uint32_t>(entities::floor_to_i32(a.z) ^ entities::floor_to_i32(b.z));
    return (x | z) >= 16;
}

// What move_entry brings out of the map's callback, so that packets can be built and sent after
// the entry is let go.
struct Moved {
    types::Location old_location;
    bool is_mob = false;
    std::optional<std::vector<PlayClientbound>> spawn;  // when the chunk changed
};

template <class Entry>
Moved move_entry(Entry& e, const types::Location& to, const std::optional<plugin::Velocity>& v,
                 bool keeps_velocity) {
    // The old place is saved before it is overwritten, as the movement packet is the difference
    // between the two.
    Moved m{e.location, false, std::nullopt};
    e.location = to;
    // Both counters change along with the location. written only grows here, while in_flight must
    // be lowered once for every raise, which InFlight sees to.
    ++e.moves.written;
    ++e.moves.in_flight;
    // Entry types without a velocity member compile too; for them this block vanishes.
    if constexpr (requires { e.velocity; }) {
        if (keeps_velocity && v) e.velocity = entities::Velocity3{v->x, v->y, v->z};
    }
    // Spawn packets are made only for a new chunk and only after the new location is stored, so a
    // client that gets them places the entity where it went.
    if (crosses_chunk(m.old_location, to)) {
        // Some entry types spawn with several packets and others with one; both end up as a
        // vector, so the caller need not know the kind.
        if constexpr (requires { e.spawn_packets(); })
            m.spawn = e.spawn_packets();
        else
            m.spawn = std::vector<PlayClientbound>{e.spawn_packet()};
    }
    return m;
}

// A move written to an entity whose packets are not yet all broadcast: the
// tick's re-send of a place a viewer lost waits for them, lest the client take
// the move twice, once in the teleport and once on top.
struct InFlight {
    entities::WorldEntities& entities;
    types::EntityId id;
    // Stays none until a write has succeeded, so leaving early, for an unknown id, lowers no
    // counter.
    enum class In : std::uint8_t { none, objects, mobs, arrows } in = In::none;

    // Runs on every way out of move_entity. The entity is looked up again by id and not through a
    // kept pointer, because it may have been despawned meanwhile; then there is no counter left to
    // lower.
    ~InFlight() {
        const auto told = [](auto& entry) { --entry.moves.in_flight; };
        if (in == In::objects) entities.objects.with_value(id, told);
        if (in == In::mobs) entities.mobs.with_value(id, told);
        if (in == In::arrows) entities.arrows.with_value(id, told);
    }
};

// `absolute`: a teleport for any move, as for one into another chunk, whose
// new trackers were just spawned where it went and must not be moved again.
std::optional<PlayClientbound> movement_packet(std::int32_t id, const types::Location& from,
                                               const types::Location& to, bool absolute) {
    // Each place is turned into fixed point before subtracting, so the steps sent add up exactly
    // to the place the client should reach; rounding the difference of the doubles would let small
    // errors pile up. The 64-bit type keeps the subtraction of two far-apart values from
    // overflowing.
    const std::int64_t dx =
        std::int64_t{entities::fixed_point(to.x)} - entities::fixed_point(from.x);
    const std::int64_t dy =
        std::int64_t{entities::fixed_point(to.y)} - entities::fixed_point(from.y);
    const std::int64_t dz =
        std::int64_t{entities::fixed_point(to.z)} - entities::fixed_point(from.z);
    const auto yaw = static_cast<std::int8_t>(entities::angle_byte(to.yaw));
    const auto pitch = static_cast<std::int8_t>(entities::angle_byte(to.pitch));
    // Angles are compared in the form they are sent in, so a turn too small to change the byte
    // counts as none.
    const bool turned = entities::angle_byte(from.yaw) != entities::angle_byte(to.yaw) ||
                        entities::angle_byte(from.pitch) != entities::angle_byte(to.pitch);
    const bool moved = dx != 0 || dy != 0 || dz != 0;
    // Nothing the client could see has changed in place or angle, so there is no packet.
    if (!moved && !turned) return std::nullopt;
    if (!moved) return cb::EntityLook{id, yaw, pitch, to.on_ground};
    // A relative move carries each step in one signed byte. A step of 127 fits, 128 does not, and
    // one axis out of range is enough to turn the whole move into a teleport.
    const auto small = [](std::int64_t d) { return d >= -128 && d <= 127; };
    if (absolute || !small(dx) || !small(dy) || !small(dz)) {
        return cb::EntityTeleport{id,
                                  entities::fixed_point(to.x),
                                  entities::fixed_point(to.y),
                                  entities::fixed_point(to.z),
                                  yaw,
                                  pitch,
                                  to.on_ground};
    }
    // The casts lose nothing, since all three steps were found to fit just above.
    const auto b = [](std::int64_t d) { return static_cast<std::int8_t>(d); };
    if (!turned) return cb::EntityRelMove{id, b(dx), b(dy), b(dz), to.on_ground};
    return cb::EntityLookRelMove{id, b(dx), b(dy), b(dz), yaw, pitch, to.on_ground};
}

cb::EntityVelocity velocity_packet(std::int32_t id, double x, double y, double z) {
    return {id, entities::velocity_to_proto(x), entities::velocity_to_proto(y),
            entities::velocity_to_proto(z)};
}

template <class Map>
std::optional<types::Location> located_in(const Map& map, types::EntityId id,
                                          std::string_view world) {
    auto found = map.with_value_shared(id, [&](const auto& e) -> std::optional<types::Location> {
        // Some entries keep world and location inside a definition, the others hold them directly;
        // the right branch is chosen at compile time.
        if constexpr (requires { e.definition; }) {
            if (e.definition.world == world) return e.definition.location;
        } else {
            if (e.world == world) return e.location;
        }
        return std::nullopt;
    });
    // Two layers of optional are folded into one: the outer is empty when the id is unknown, the
    // inner when the world does not match.
    return found ? *found : std::nullopt;
}

bool finite(const std::optional<plugin::Velocity>& v) {
    // No velocity at all passes, as there is nothing in it that could be bad.
    return !v || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
}

void despawn_one(GameState& game, const std::string& world, types::EntityId id) {
    // The broadcast takes a list of ids, so the single id is wrapped in an array that lives until
    // the call returns.
    const types::EntityId ids[] = {id};
    broadcast_despawn_world_entities(game.tracking, world, ids);
}

}  // namespace

namespace api {

types::EntityId spawn_mob(ServerInner& server, GameState& game, std::string_view world,
                          std::uint8_t mob_type, const types::Location& location,
                          std::optional<std::string> custom_name) {
    // A default id tells the caller that nothing was spawned; no entity id has been used up at
    // this point.
    if (!is_finite_location(location)) return types::EntityId{};
    entities::MobEntry mob;
    mob.entity_id = server.allocate_entity_id();
    mob.world = std::string(world);
    mob.custom_name = std::move(custom_name);
    mob.location = location;
    mob.mob_type = mob_type;
    // Packet and id are taken out before the entry is moved into the map, after which mob must not
    // be read.
    const PlayClientbound packet = mob.spawn_packet();
    const auto id = mob.entity_id;
    const auto chunk = entities::chunk_of(location);
    // Stored before the broadcast, so the entity can already be found by its id when the first
    // client hears of it.
    game.entities.mobs.insert_or_assign(id, std::move(mob));
    broadcast_spawn_world_entity(game.tracking, std::string(world), id, chunk.x, chunk.z,
                                 std::span(&packet, 1));
    return id;
}

types::EntityId spawn_object(ServerInner& server, GameState& game, std::string_view world,
                             std::uint8_t object_type, const types::Location& location, double vx,
                             double vy, double vz, std::int32_t data) {
    // Place and push are both checked before an id is allocated, so a refused object leaves no
    // trace.
    if (!is_finite_location(location) || !finite(plugin::Velocity{vx, vy, vz}))
        return types::EntityId{};
    entities::ObjectEntityEntry object;
    object.entity_id = server.allocate_entity_id();
    object.world = std::string(world);
    object.location = location;
    object.velocity = {vx, vy, vz};
    object.data = data;
    object.object_type = object_type;
    // An object may need more than one packet to appear; like the id, they are taken before the
    // entry is moved away.
    const auto packets = object.spawn_packets();
    const auto id = object.entity_id;
    const auto chunk = entities::chunk_of(location);
    game.entities.objects.insert_or_assign(id, std::move(object));
    broadcast_spawn_world_entity(game.tracking, std::string(world), id, chunk.x, chunk.z, packets);
    return id;
}

std::uint32_t count_dropped_items_near(const GameState& game, std::string_view world,
                                       const types::Location& centre, double radius,
                                       std::int16_t item_id) {
    // A negative radius has to be refused by itself, since squaring would make it positive: -3
    // would search like 3. Zero is allowed and matches only items exactly at the centre.
    if (!std::isfinite(radius) || radius < 0) return 0;
    const std::string name(world);
    auto set = game.dropped_items.get(name);
    // Either no set is listed for the world or the entry is null; both mean no items.
    if (!set || !*set) return 0;
    std::vector<types::EntityId> ids;
    {
        common::ReaderLock lock((*set)->mutex);
        // The ids are copied so that the set's lock is released before any single item is looked
        // up. The count is therefore a snapshot: an item picked up in between adds nothing, and
        // one dropped after the copy is missed.
        ids.assign((*set)->ids.begin(), (*set)->ids.end());
    }
    const double r2 = radius * radius;
    std::uint64_t sum = 0;
    for (const auto id : ids) {
        sum += game.entities.dropped_items
                   .with_value_shared(
                       id,
                       [&](const entities::DroppedItemEntry& e) -> std::uint64_t {
                           // The world is checked on the item itself as well, for the ids were
                           // copied a moment ago.
                           if (e.world != name || e.item.item_id != item_id || e.item.count < 1)
                               return 0;
                           const double dx = e.location.x - centre.x, dy = e.location.y - centre.y,
                                        dz = e.location.z - centre.z;
                           // Written as a negation so that a NaN distance counts as outside; a
                           // plain greater-than test would let it in.
                           if (!(dx * dx + dy * dy + dz * dz <= r2)) return 0;
                           // Adds up the size of the stacks, not their number. With radius 4, a
                           // stack of 64 at distance 2 counts (4 against 16) and a stack of 3 at
                           // distance 5 does not (25 against 16), so the answer is 64.
                           return static_cast<std::uint64_t>(e.item.count);
                       })
                   .value_or(0);
    }
    // Summed in 64 bits and held at the 32-bit maximum, so a huge total cannot wrap round to a
    // small one.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
}

// Removes an entity of whatever kind. Taking it out of its map comes first and hands back the
// entry, so of two calls for the same id only the one that got the entry broadcasts. An id found
// nowhere does nothing.
void despawn_entity(ServerInner& server, GameState& game, types::EntityId id) {
    // NPCs are only looked for here and not removed, as despawn_npc does the whole job for them.
    if (game.entities.npcs.contains(id)) {
        despawn_npc(server, game, id);
        return;
    }
    if (auto line = game.entities.holograms.remove(id)) {
        despawn_one(game, line->world, id);
    } else if (auto item = game.entities.dropped_items.remove(id)) {
        // Dropped items are also listed by world, the list count_dropped_items_near walks, so the
        // id has to leave both.
        index_dropped_item_remove(game.dropped_items, item->world, id);
        despawn_one(game, item->world, id);
    } else if (auto mob = game.entities.mobs.remove(id)) {
        // Goes with the mob, or the previous location that move_entity stored would outlive it.
        game.entities.mob_prev_locations.erase(id);
        despawn_one(game, mob->world, id);
    } else if (auto object = game.entities.objects.remove(id)) {
        despawn_one(game, object->world, id);
    } else if (auto arrow = game.entities.arrows.remove(id)) {
        despawn_one(game, arrow->world, id);
    }
}

// Moves an object, mob or arrow, the kinds tried below; any other id is ignored. New trackers get
// their spawn first, then the world gets the movement, the head turn for mobs, and the velocity
// last.
void move_entity(ServerInner& server, GameState& game, std::string_view world_in,
                 types::EntityId id, const types::Location& to,
                 const std::optional<plugin::Velocity>& velocity) {
    if (!is_finite_location(to) || !finite(velocity)) return;
    auto& e = game.entities;
    // Counted in flight on the entity from the write until its packets are out.
    InFlight flight{e, id};
    // The callback's result comes back as an optional that is empty when this map does not hold
    // the id; that is the sign to try the next one.
    std::optional<Moved> moved = e.objects.with_value(
        id, [&](entities::ObjectEntityEntry& o) { return move_entry(o, to, velocity, true); });
    if (moved) flight.in = InFlight::In::objects;
    if (!moved) {
        moved = e.mobs.with_value(id, [&](entities::MobEntry& m) {
            // Mobs do not store the velocity, which is what false says; it is still broadcast at
            // the end.
            auto r = move_entry(m, to, velocity, false);
            r.is_mob = true;
            // Written inside the callback, so the previous location and its tick are set together
            // with the new one.
            e.mob_prev_locations.insert_or_assign(
                id, entities::MobPrevLocation{r.old_location, server.current_tick()});
            return r;
        });
        if (moved) flight.in = InFlight::In::mobs;
    }
    if (!moved) {
        moved = e.arrows.with_value(
            id, [&](entities::ArrowEntry& a) { return move_entry(a, to, velocity, true); });
        if (moved) flight.in = InFlight::In::arrows;
    }
    if (!moved) return;
    const std::string world(world_in);
    if (moved->spawn) {
        const auto chunk = entities::chunk_of(to);
        // Must come before the movement packet: a new tracker's client needs the entity to exist
        // before it is told to move it.
        sync_world_entity_trackers_on_move(game.tracking, world, id, chunk.x, chunk.z,
                                           *moved->spawn);
    }
    // A move into another chunk goes out as a teleport. A client that just spawned the entity
    // there is put on the same spot again, where a relative step would carry it too far.
    if (auto packet =
            movement_packet(id.raw(), moved->old_location, to, moved->spawn.has_value())) {
        // Asked before the packet is moved into the broadcast. A mob's head is turned by a packet
        // of its own, which is needed unless this was a pure relative step, the one kind sent that
        // carries no angles.
        const bool relative_only = std::holds_alternative<cb::EntityRelMove>(*packet);
        broadcast_world(server, world, std::move(*packet));
        if (moved->is_mob && !relative_only) {
            broadcast_world(server, world,
                            cb::EntityHeadLook{
                                id.raw(), static_cast<std::int8_t>(entities::angle_byte(to.yaw))});
        }
    }
    if (velocity)
        broadcast_world(server, world,
                        velocity_packet(id.raw(), velocity->x, velocity->y, velocity->z));
}

// Objects and arrows store the velocity. If the id is in neither map it may be a player, who is
// handled apart; anything else, such as a mob, gets the broadcast and nothing is stored.
void set_entity_velocity(ServerInner& server, GameState& game, std::string_view world_in,
                         types::EntityId id, double x, double y, double z) {
    if (!finite(plugin::Velocity{x, y, z})) return;
    const std::string world(world_in);
    const entities::Velocity3 v{x, y, z};
    // The arrows are tried only if no object had the id, and the player lookup runs only if both
    // missed.
    if (!game.entities.objects.with_value(
            id, [&](entities::ObjectEntityEntry& o) { o.velocity = v; }) &&
        !game.entities.arrows.with_value(id, [&](entities::ArrowEntry& a) { a.velocity = v; })) {
        // A player in another world than the one named is not pushed; the call then falls through
        // to the plain broadcast.
        if (auto p = player_by_entity_id(server, id); p && p->current_world() == world) {
            p->velocity_epoch.fetch_add(1, std::memory_order_acq_rel);
            // The anticheat learns of the blow before the packet leaves, as in
            // apply_velocity_with_grace.
            if (server.anticheat) server.anticheat->register_knockback(p->uuid(), x, y, z);
            // The player's own copy goes as a packet, never in a broadcast's
            // shared frames: its connection follows it with the ping whose
            // answer tells the anticheat the blow was taken.
            p->send(velocity_packet(id.raw(), x, y, z));
            broadcast_world_except(server, world, p->uuid(), velocity_packet(id.raw(), x, y, z));
            return;
        }
    }
    broadcast_world(server, world, velocity_packet(id.raw(), x, y, z));
}

void update_mob_name(ServerInner& server, GameState& game, std::string_view world,
                     types::EntityId id, std::string name) {
    // An empty name takes the name off: the stored one is reset and the label is switched off on
    // the clients.
    const bool shown = !name.empty();
    // Built before the callback below moves the string into the entry, after which name could no
    // longer be used.
    protocol::EntityMetadata metadata =
        protocol::EntityMetadata{}.with_custom_name(name).with_custom_name_visible(shown);
    const bool renamed = game.entities.mobs
                             .with_value(id,
                                         [&](entities::MobEntry& m) {
                                             // A mob in another world is left as it is, and the
                                             // false result keeps the broadcast from going out.
                                             if (m.world != world) return false;
                                             if (shown)
                                                 m.custom_name = std::move(name);
                                             else
                                                 m.custom_name.reset();
                                             return true;
                                         })
                             .value_or(false);
    if (renamed)
        broadcast_world(server, std::string(world),
                        cb::EntityMetadataPacket{id.raw(), std::move(metadata)});
}

std::optional<types::Location> get_entity_location(const ServerInner& server, const GameState& game,
                                                   std::string_view world, types::EntityId id) {
    const auto& e = game.entities;
    // The first map that has the id in this world ends the search; players, who are in none of
    // these maps, come last.
    if (auto l = located_in(e.objects, id, world)) return l;
    if (auto l = located_in(e.mobs, id, world)) return l;
    if (auto l = located_in(e.arrows, id, world)) return l;
    if (auto l = located_in(e.dropped_items, id, world)) return l;
    if (auto l = located_in(e.holograms, id, world)) return l;
    if (auto l = located_in(e.npcs, id, world)) return l;
    if (auto p = player_by_entity_id(server, id); p && p->current_world() == world) {
        // The player's location is read under its state lock, held until the result has been made.
        auto lock = p->state.read();
        return lock->location;
    }
    return std::nullopt;
}

}  // namespace api

types::EntityId ServerApi::spawn_dropped_item(std::string_view world,
                                              const types::Location& location,
                                              types::ItemStack item) {
    auto s = lock();
    // Without a server or game, or with a location that is not finite, the caller gets a default
    // id and no item.
    if (!s || !s->game || !api::is_finite_location(location)) return {};
    return spawn_dropped_item_with_delay(s->game->world_sim, std::string(world), location,
                                         std::move(item), 0, 0, 0, 0);
}

std::uint32_t ServerApi::count_dropped_items_near(std::string_view world,
                                                  const types::Location& centre, double radius,
                                                  std::int16_t item_id) const {
    auto s = lock();
    if (!s || !s->game) return 0;
    return api::count_dropped_items_near(*s->game, world, centre, radius, item_id);
}

void ServerApi::despawn_dropped_items_in_world(std::string_view world) {
    if (auto s = lock(); s && s->game)
        (void)server::despawn_dropped_items_in_world(s->game->world_sim, std::string(world));
}

void ServerApi::despawn_world_arrows(std::string_view world) {
    if (auto s = lock(); s && s->game)
        (void)server::despawn_world_arrows(s->game->world_sim, std::string(world));
}

void ServerApi::despawn_entity(std::string_view /*world*/, types::EntityId entity) {
    // The entity's own recorded world counts, not the one named.
    if (auto s = lock(); s && s->game) api::despawn_entity(*s, *s->game, entity);
}

types::EntityId ServerApi::spawn_mob(std::string_view world, std::uint8_t mob_type,
                                     const types::Location& location,
                                     std::optional<std::string> custom_name) {
    auto s = lock();
    if (!s || !s->game) return {};
    return api::spawn_mob(*s, *s->game, world, mob_type, location, std::move(custom_name));
}

types::EntityId ServerApi::spawn_object(std::string_view world, std::uint8_t object_type,
                                        const types::Location& location, double velocity_x,
                                        double velocity_y, double velocity_z, std::int32_t data) {
    auto s = lock();
    if (!s || !s->game) return {};
    return api::spawn_object(*s, *s->game, world, object_type, location, velocity_x, velocity_y,
                             velocity_z, data);
}

void ServerApi::move_entity(std::string_view world, types::EntityId entity,
                            const types::Location& location, std::optional<Velocity> velocity) {
    // A missing server or game makes the call a no-op, and the caller is not told.
    if (auto s = lock(); s && s->game)
        api::move_entity(*s, *s->game, world, entity, location, velocity);
}

void ServerApi::set_entity_velocity(std::string_view world, types::EntityId entity, double x,
                                    double y, double z) {
    if (auto s = lock(); s && s->game)
        api::set_entity_velocity(*s, *s->game, world, entity, x, y, z);
}

void ServerApi::update_mob_name(std::string_view world, types::EntityId entity, std::string name) {
    if (auto s = lock(); s && s->game)
        api::update_mob_name(*s, *s->game, world, entity, std::move(name));
}

// Needs only the server, not a running game. The id and status go out as given, with no check that
// such an entity exists in the world.
void ServerApi::send_entity_status(std::string_view world, std::int32_t entity_id,
                                   std::int8_t status) {
    if (auto s = lock())
        broadcast_world(*s, std::string(world), cb::EntityStatus{entity_id, status});
}

std::optional<types::Location> ServerApi::get_entity_location(std::string_view world,
                                                              types::EntityId entity) const {
    auto s = lock();
    // An empty result can mean no running game, an unknown id, or an entity that is in another
    // world.
    if (!s || !s->game) return std::nullopt;
    return api::get_entity_location(*s, *s->game, world, entity);
}

}  // namespace orvane::server
