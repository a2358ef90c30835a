// Explosion rays, block damage and the push on players.
#include "orvane/dizeraz/special_items/explosion.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace orvane::dizeraz {
namespace {

using types::BlockPos;
using types::BlockState;

// The values that set TNT apart from fireballs. A ray starts with the intensity and loses some of
// it on the way, and player_radius is the distance at which push and damage reach zero.
struct Kind {
    double intensity;  // also the radius sent to clients
    double map_loss;   // a map block nobody placed
    double player_radius;
};

constexpr Kind kTnt{4.2, 1.4, 5.5};
constexpr Kind kFireball{2.6, 1.5, 4.5};

// Rounds down so that negative coordinates land in the right block: -0.2 belongs to block -1.
BlockPos block_of(double x, double y, double z) {
    return BlockPos{static_cast<std::int32_t>(std::floor(x)),
                    static_cast<std::int32_t>(std::floor(y)),
                    static_cast<std::int32_t>(std::floor(z))};
}

bool is_water(std::uint16_t id) {
    return id == 8 || id == 9;
}

// Blocks that end a ray and are never broken.
bool stops_ray(std::uint16_t id, bool tnt) {
    switch (id) {
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 20:
        case 26:
        case 49:
        case 95:
            return true;
        case 121:
        case 159:
        case 172:
            return !tnt;
        default:
            return false;
    }
}

// 121, 159 and 172 reach here only for TNT; a fireball stops at them.
double resistance(std::uint16_t id, bool placed, const Kind& kind) {
    switch (id) {
        case 18:
        case 161:
        case 19:
        case 35:
        case 65:
            return 0.25;
        case 5:
            return 0.45;
        case 121:
            return 0.95;
        case 159:
        case 172:
            return 0.75;
        default:
            // Unlisted blocks weaken a ray far more when they belong to the map, 1.4 for TNT
            // against 0.6 for a placed one, so the map shelters what lies behind it.
            return placed ? 0.6 : kind.map_loss;
    }
}

// Each position read once per explosion.
class BlockCache {
public:
    BlockCache(plugin::ServerHandle& server, std::string_view world)
        : server_(server), world_(world) {}
    BlockState at(BlockPos pos) {
        // One lookup serves both cases. The server is asked only when the position is new, which
        // saves many reads because the rays overlap heavily near the centre.
        auto [it, inserted] = states_.try_emplace(pos);
        if (inserted) it->second = server_.get_block_in(world_, pos);
        return it->second;
    }

private:
    plugin::ServerHandle& server_;
    // A view, not a copy, so the world name must outlive the cache.
    std::string_view world_;
    std::unordered_map<BlockPos, BlockState> states_;
};

}  // namespace

// Breaks blocks first, then works out push and damage for each victim, and finally sends the
// explosion with both. Blocks and knockback take effect here, but the damage is only returned, for
// the caller to apply.
std::vector<ExplosionDamage> detonate_explosion_v2(plugin::ServerHandle& server,
                                                   std::string_view world, double cx, double cy,
                                                   double cz, bool tnt, std::optional<Uuid> source,
                                                   std::optional<TeamColor> source_team,
                                                   ArenaBlockTracker& tracker,
                                                   std::span<const ExplosionVictim> victims) {
    const Kind& kind = tnt ? kTnt : kFireball;
    BlockCache cache(server, world);
    std::vector<BlockPos> affected;

    // With its centre in water the explosion breaks no blocks, yet players are still pushed and
    // hurt.
    if (!is_water(cache.at(block_of(cx, cy, cz)).id())) {
        std::unordered_set<BlockPos> marked;
        for (int k = 0; k < 16; ++k) {
            for (int l = 0; l < 16; ++l) {
                for (int m = 0; m < 16; ++m) {
                    // Keeps only the outer shell of the 16 by 16 by 16 grid, 4096 - 2744 = 1352
                    // cells, with one ray through each.
                    if (k != 0 && k != 15 && l != 0 && l != 15 && m != 0 && m != 15) continue;
                    // Maps 0 to 15 onto -1 to 1. Dividing by the length below gives every ray the
                    // same step size, whether it aims at a corner or a face.
                    double dx = k / 15.0 * 2.0 - 1.0;
                    double dy = l / 15.0 * 2.0 - 1.0;
                    double dz = m / 15.0 * 2.0 - 1.0;
                    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
                    if (length <= 1e-6) continue;
                    dx /= length;
                    dy /= length;
                    dz /= length;
                    double intensity = kind.intensity;
                    double x = cx;
                    double y = cy;
                    double z = cz;
                    // Walks in steps of 0.3 blocks, each costing 0.3 even in air, so a TNT ray of
                    // 4.2 reaches about 4.2 blocks. A block's resistance is charged at every step
                    // that falls inside it, so one block can be paid for several times.
                    while (intensity > 0.0) {
                        const BlockPos pos = block_of(x, y, z);
                        const std::uint16_t id = cache.at(pos).id();
                        if (id != 0) {
                            if (stops_ray(id, tnt)) break;
                            const bool placed = tracker.is_player_placed(pos);
                            intensity -= resistance(id, placed, kind);
                            // Only blocks placed by players can break; map blocks just absorb. The
                            // ray must also have strength left after paying: with 0.5 left, a
                            // placed block costing 0.6 survives this ray. The set merges hits from
                            // different rays.
                            if (placed && intensity > 0.0) marked.insert(pos);
                        }
                        intensity -= 0.3;
                        x += dx * 0.3;
                        y += dy * 0.3;
                        z += dz * 0.3;
                    }
                }
            }
        }
        std::vector<plugin::BlockChange> batch;
        for (const BlockPos& pos : marked) {
            // Reads the block again, so the tracker receives the state that is about to be
            // replaced.
            const BlockState now = server.get_block_in(world, pos);
            if (now.is_air() || stops_ray(now.id(), tnt)) continue;
            tracker.record_break(pos, now);
            batch.push_back({pos, types::AIR});
            affected.push_back(pos);
        }
        if (!batch.empty()) (void)server.set_blocks_batch(world, batch);
    }

    std::vector<ExplosionDamage> damage;
    std::vector<plugin::ExplosionKnockback> knockbacks;
    for (const ExplosionVictim& victim : victims) {
        const auto snapshot = server.get_player(victim.player);
        if (!snapshot || snapshot->world != world) continue;
        const bool is_source = source && *source == victim.player;
        // Teammates of the source are spared, but the source is not, which lets players launch
        // themselves. If either the source or its team is missing, nobody is spared.
        if (source && source_team && !is_source && victim.team == source_team) continue;
        const double px = snapshot->location.x - cx;
        // Measures to the middle of the body, 0.9 above the feet, so an explosion at foot level
        // pushes upwards.
        const double py = snapshot->location.y + 0.9 - cy;
        const double pz = snapshot->location.z - cz;
        const double d = std::sqrt(px * px + py * py + pz * pz);
        if (d >= kind.player_radius) continue;
        // Falls in a straight line from 1 at the centre to 0 at the radius: 1.1 blocks from TNT
        // gives 1 - 1.1 / 5.5 = 0.8.
        const double f = std::clamp(1.0 - d / kind.player_radius, 0.0, 1.0);
        if (f == 0.0) continue;
        // Straight up is the fallback for a player at the very centre, where there is no direction
        // to divide out.
        double nx = 0.0;
        double ny = 1.0;
        double nz = 0.0;
        if (d > 0.0001) {
            nx = px / d;
            ny = py / d;
            nz = pz / d;
        }
        double vertical = 0.0;
        double multiplier = 0.0;
        double hurt = 0.0;
        std::uint32_t ticks = 0;
        // The four cases differ by explosive and by whether the player set it off. The source is
        // thrown harder and hurt less: at f = 0.8 a fireball costs its owner 2.0 and anyone else
        // 5.2. The lower clamp gives a minimum lift even near the edge, while the sideways push
        // fades to nothing with f.
        if (!tnt && is_source) {
            vertical = std::clamp((ny * 0.85 + 0.42) * f, 0.55, 1.18);
            multiplier = 1.45;
            hurt = std::min(f * 2.5, 3.0);
            ticks = 45;
        } else if (tnt && is_source) {
            vertical = std::clamp((ny * 0.9 + 0.48) * f, 0.6, 1.28);
            multiplier = 1.65;
            hurt = std::min(f * 3.5, 4.0);
            ticks = 50;
        } else if (!tnt) {
            vertical = std::clamp((ny * 0.55 + 0.38) * f, 0.35, 0.95);
            multiplier = 1.3;
            hurt = f * 6.5;
            ticks = 35;
        } else {
            vertical = std::clamp((ny * 0.65 + 0.42) * f, 0.4, 1.05);
            multiplier = 1.5;
            hurt = f * 8.0;
            ticks = 40;
        }
        knockbacks.push_back(
            {victim.player, nx * multiplier * f, vertical, nz * multiplier * f, ticks});
        // A negligible hit is left out of the damage list, but its push has already been added.
        if (hurt > 0.05)
            damage.push_back({victim.player, static_cast<float>(hurt), source,
                              tnt ? kTntDamageCause : kFireballDamageCause});
    }
    server.spawn_explosion_detailed(world, cx, cy, cz, static_cast<float>(kind.intensity), affected,
                                    knockbacks);
    // Each pushed player gets a movement exemption for as long as their case set, 35 to 50 ticks,
    // whether or not they were hurt.
    for (const auto& k : knockbacks)
        server.anticheat_movement_exempt_ticks(k.player, k.grace_ticks);
    return damage;
}

// The power only picks the kind: 3.5 and above acts as TNT, anything lower as a fireball, and the
// exact figure has no further effect. No teams are passed, so teammates of the source are hit like
// everyone else.
std::vector<ExplosionDamage> detonate_explosion(plugin::ServerHandle& server,
                                                std::string_view world, double x, double y,
                                                double z, float power, std::optional<Uuid> source,
                                                ArenaBlockTracker& tracker,
                                                std::span<const Uuid> victims) {
    std::vector<ExplosionVictim> list;
    for (const Uuid& v : victims) list.push_back({v, std::nullopt});
    return detonate_explosion_v2(server, world, x, y, z, power >= 3.5F, source, std::nullopt,
                                 tracker, list);
}

}  // namespace orvane::dizeraz
