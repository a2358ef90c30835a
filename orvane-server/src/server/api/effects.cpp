// Sounds, particles and explosions. An explosion pushes the players it
// reaches: the motion travels inside the explosion packet and the anticheat
// is told to expect it.
#include <cmath>
#include <unordered_map>

#include "orvane/anticheat/engine.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/sim/world_sim.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::server {

using namespace types::versions;

namespace cb = protocol::packets::play::clientbound;

namespace {

// Within this squared distance of the explosion a player sees it without a push.
constexpr double kExplosionSightSq = 4096.0;
// How long the anticheat is told to expect the push from spawn_explosion(). The detailed version
// takes the number from each knockback entry instead.
constexpr std::uint32_t kExplosionGraceTicks = 15;

// Both the single-player and the world-wide sound go through here, so coordinates and pitch are
// converted to their packet form in one place.
cb::SoundEffect sound_packet(std::string_view sound, double x, double y, double z, float volume,
                             float pitch) {
    return cb::SoundEffect{std::string(sound),
                           sim_units::sound_coord(x),
                           sim_units::sound_coord(y),
                           sim_units::sound_coord(z),
                           volume,
                           sim_units::sound_pitch_byte(pitch)};
}

// A copy of the player's state, taken under one read lock, so the three values belong together and
// the lock is not held while packets are sent.
struct Standing {
    types::Location at;
    types::GameMode mode;
    bool invulnerable = false;
};

Standing standing_of(ConnectedPlayer& p) {
    auto lock = p.state.read();
    return {lock->location, lock->gamemode, lock->abilities.invulnerable};
}

bool immune(types::GameMode m) {
    return m == types::GameMode::Creative || m == types::GameMode::Spectator;
}

}  // namespace

namespace api {

void play_sound(ConnectedPlayer& player, std::string_view sound, double x, double y, double z,
                float volume, float pitch) {
    player.send(sound_packet(sound, x, y, z, volume, pitch));
}

void play_sound_world(ServerInner& server, std::string_view world, std::string_view sound, double x,
                      double y, double z, float volume, float pitch) {
    broadcast_world(server, std::string(world), sound_packet(sound, x, y, z, volume, pitch));
}

void spawn_particle(ServerInner& server, std::string_view world, std::int32_t particle, double x,
                    double y, double z, float offset_x, float offset_y, float offset_z, float speed,
                    std::int32_t count) {
    broadcast_world(server, std::string(world),
                    cb::Particle{particle,
                                 false,
                                 static_cast<float>(x),
                                 static_cast<float>(y),
                                 static_cast<float>(z),
                                 offset_x,
                                 offset_y,
                                 offset_z,
                                 speed,
                                 count,
                                 {}});
}

// Gives the push for a player at (px, py, pz), or nothing when he is out of reach. The strength
// falls evenly from 1.1 near the centre to 0 at twice the radius. For radius 4 at the origin and a
// player at (4, -0.5, 0), the reach is 8 and the distance 4, so the scale is 0.5 * 1.1 = 0.55 and
// the push is (0.55, 0.1925, 0).
std::optional<std::array<double, 3>> explosion_knockback(double ex, double ey, double ez,
                                                         float radius, double px, double py,
                                                         double pz) {
    const double power = 2.0 * static_cast<double>(radius);
    const double dx = px - ex;
    // The distance is measured to a point half a block above the player's position, which tilts
    // the push upwards for someone level with the explosion.
    const double dy = (py + 0.5) - ey;
    const double dz = pz - ez;
    const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The lower bound keeps the divisions below away from zero when the player stands on the
    // centre. Written as a negated test, it also turns away a distance that is not a number.
    if (!(power > dist && dist > 0.0001)) return std::nullopt;
    const double scale = (1.0 - dist / power) * 1.1;
    // The upward share is at least 0.35 before scaling, so even a player below the explosion is
    // lifted a little. In the example above dy is 0, and 0.35 * 0.55 gives the 0.1925.
    return std::array<double, 3>{dx / dist * scale, std::max(dy / dist, 0.35) * scale,
                                 dz / dist * scale};
}

// A player gets the packet if he is pushed or is within 64 blocks (64 * 64 = 4096). With
// `knockback` off, distance alone decides.
void spawn_explosion(ServerInner& server, std::string_view world, double x, double y, double z,
                     float radius, bool knockback) {
    for (const auto& p : players_in_world(server, std::string(world))) {
        const Standing s = standing_of(*p);
        const double dx = s.at.x - x;
        const double dz = s.at.z - z;
        std::array<double, 3> motion{0.0, 0.0, 0.0};
        // Dead, creative, spectating and invulnerable players are not pushed, but can still see
        // the explosion if they are near enough.
        if (knockback && !p->dead.load(std::memory_order_acquire) && !immune(s.mode) &&
            !s.invulnerable) {
            if (auto m = explosion_knockback(x, y, z, radius, s.at.x, s.at.y, s.at.z)) {
                motion = *m;
                p->velocity_epoch.fetch_add(1, std::memory_order_acq_rel);
                // The engine is told before the packet is sent, so the expectation stands by the
                // time the client starts to move.
                if (server.anticheat)
                    server.anticheat->register_explosion_knockback(p->uuid(), motion[0], motion[1],
                                                                   motion[2], kExplosionGraceTicks);
            }
        }
        const double dy = s.at.y - y;
        // Zero motion stands for "not pushed". With a radius of 40 the reach is 80, so a player 70
        // blocks away is pushed and gets the packet although he is beyond the 64 blocks of sight.
        if (motion[0] == 0.0 && motion[1] == 0.0 && motion[2] == 0.0 &&
            !(dx * dx + dy * dy + dz * dz <= kExplosionSightSq)) {
            continue;
        }
        p->send(cb::Explosion{static_cast<float>(x),
                              static_cast<float>(y),
                              static_cast<float>(z),
                              radius,
                              {},
                              static_cast<float>(motion[0]),
                              static_cast<float>(motion[1]),
                              static_cast<float>(motion[2])});
    }
}

// Here the caller decides who is pushed and how hard: nothing is computed from the radius, and
// game mode, death and invulnerability are not looked at.
void spawn_explosion_detailed(ServerInner& server, std::string_view world, double x, double y,
                              double z, float radius,
                              std::span<const types::BlockPos> affected_blocks,
                              std::span<const plugin::ExplosionKnockback> knockbacks) {
    // The packet gives affected blocks as offsets from the block that holds the centre, so the
    // centre is first brought to whole numbers.
    const std::int32_t bx = entities::floor_to_i32(x);
    const std::int32_t by = entities::floor_to_i32(y);
    const std::int32_t bz = entities::floor_to_i32(z);
    std::vector<cb::ExplosionRecord> records;
    records.reserve(affected_blocks.size());
    const auto offset = [](std::int32_t a, std::int32_t b) {
        // Widened first, because the difference of two 32-bit coordinates may not fit in 32 bits.
        return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
    };
    for (const auto& pos : affected_blocks) {
        const std::int64_t dx = offset(pos.x, bx), dy = offset(pos.y, by), dz = offset(pos.z, bz);
        const auto fits = [](std::int64_t d) { return d >= -128 && d <= 127; };
        // An offset travels as one signed byte per axis. A block 127 away is kept and one 128 away
        // is left out of the packet; the narrowing casts below rely on this.
        if (!fits(dx) || !fits(dy) || !fits(dz)) continue;
        records.push_back({static_cast<std::int8_t>(dx), static_cast<std::int8_t>(dy),
                           static_cast<std::int8_t>(dz)});
    }
    std::unordered_map<common::Uuid, plugin::ExplosionKnockback> pushes;
    // If a player is listed twice, the last entry counts.
    for (const auto& k : knockbacks) pushes.insert_or_assign(k.player, k);

    for (const auto& p : players_in_world(server, std::string(world))) {
        const types::Location at = standing_of(*p).at;
        float mx = 0, my = 0, mz = 0;
        // Being listed is enough to receive the packet at any distance within this world, even
        // with a push of zero. This differs from spawn_explosion(), where zero motion falls back
        // to the distance test.
        if (auto it = pushes.find(p->uuid()); it != pushes.end()) {
            const auto& k = it->second;
            p->velocity_epoch.fetch_add(1, std::memory_order_acq_rel);
            // The engine gets the values as the caller gave them; the packet carries them narrowed
            // to float.
            if (server.anticheat)
                server.anticheat->register_explosion_knockback(p->uuid(), k.x, k.y, k.z,
                                                               k.grace_ticks);
            mx = static_cast<float>(k.x);
            my = static_cast<float>(k.y);
            mz = static_cast<float>(k.z);
        } else {
            const double dx = at.x - x, dy = at.y - y, dz = at.z - z;
            if (!(dx * dx + dy * dy + dz * dz <= kExplosionSightSq)) continue;
        }
        // The records are copied for each player and must not be moved, since the next one needs
        // them too.
        p->send(cb::Explosion{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                              radius, records, mx, my, mz});
        // Clients up to this protocol version get the explosion sound as a packet of its own;
        // newer ones get just the explosion.
        if (p->protocol_version <= v1_20_2) {
            p->send(cb::SoundEffect{"random.explode", sim_units::sound_coord(x),
                                    sim_units::sound_coord(y), sim_units::sound_coord(z), 4.0F,
                                    44});
        }
    }
}

}  // namespace api

void ServerApi::play_sound(const Uuid& player, std::string_view sound, double x, double y, double z,
                           float volume, float pitch) {
    auto s = lock();
    // If the server is gone or the player is offline, nothing is played and the caller is not
    // told.
    if (auto p = s ? online_player(*s, player) : nullptr)
        api::play_sound(*p, sound, x, y, z, volume, pitch);
}

void ServerApi::play_sound_world(std::string_view world, std::string_view sound, double x, double y,
                                 double z, float volume, float pitch) {
    if (auto s = lock()) api::play_sound_world(*s, world, sound, x, y, z, volume, pitch);
}

void ServerApi::spawn_particle(std::string_view world, std::int32_t particle, double x, double y,
                               double z, float offset_x, float offset_y, float offset_z,
                               float speed, std::int32_t count) {
    if (auto s = lock())
        api::spawn_particle(*s, world, particle, x, y, z, offset_x, offset_y, offset_z, speed,
                            count);
}

void ServerApi::spawn_explosion(std::string_view world, double x, double y, double z, float radius,
                                bool knockback) {
    // `s` is held for the whole call, so the reference passed on stays valid while the players are
    // walked through.
    if (auto s = lock()) api::spawn_explosion(*s, world, x, y, z, radius, knockback);
}

void ServerApi::spawn_explosion_detailed(std::string_view world, double x, double y, double z,
                                         float radius,
                                         std::span<const types::BlockPos> affected_blocks,
                                         std::span<const ExplosionKnockback> knockbacks) {
    // The spans are read during this call and not kept by the function above, so the caller's
    // arrays need to live no longer than that.
    if (auto s = lock())
        api::spawn_explosion_detailed(*s, world, x, y, z, radius, affected_blocks, knockbacks);
}

}  // namespace orvane::server
