// Movement packets: validation, PlayerMoveEvent, writing the new position,
// chunk crossings and movement marks; rollbacks; fall tracking and damage
// with the server's own ground-support test.
#include <array>
#include <cmath>
#include <utility>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/saturate.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/server/anticheat_bridge/block_lookup.hpp"
#include "orvane/server/anticheat_bridge/bridge.hpp"
#include "orvane/server/chunks/services.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/play/chunk_sync.hpp"
#include "orvane/server/play/handler.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/damage.hpp"
#include "orvane/server/tracking/passengers.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "orvane/world/block.hpp"

namespace orvane::server::play::handler {

using namespace types::versions;

namespace {

namespace cb = protocol::packets::play::clientbound;

// This is so small that at ordinary coordinates any change at all counts as a move: near 100,
// neighbouring doubles are already about 1.4e-14 apart.
constexpr double kPositionEpsilon = 2.220446049250313e-16;
constexpr double kLookEpsilon = 1.1920929e-07;
// Applied both above and below a block's top, so feet from 63.875 to 64.125 are supported by a top
// at 64.
constexpr double kSupportTolerance = 0.125;
constexpr double kHalfWidth = 0.3;

types::Location to_location(const MovementSample& s) {
    return {s.x, s.y, s.z, s.yaw, s.pitch, s.on_ground};
}
MovementSample to_sample(const types::Location& l) {
    return {l.x, l.y, l.z, l.yaw, l.pitch, l.on_ground};
}

// Footprint columns of the player box at (x, z).
std::pair<std::int32_t, std::int32_t> footprint(double c) {
    const std::int32_t lo = common::saturating_floor_i32(c - kHalfWidth);
    // The small subtraction keeps a box that only touches the next column out of it: at c 0.7 the
    // far edge is 1.0 and the result is column 0 alone, while c 0.9 gives columns 0 and 1. The
    // maximum keeps hi from falling below lo.
    const std::int32_t hi = std::max(common::saturating_floor_i32(c + kHalfWidth - 0.000001), lo);
    return {lo, hi};
}

// A state holds the id above four metadata bits, so state 706 is id 44 with metadata 2.
std::uint16_t block_id(std::uint16_t state) {
    return static_cast<std::uint16_t>(state >> 4);
}

// The block states of the player box footprint over a range of layers, taken
// in one box read. Layers outside 0..255 and chunks not loaded read as air.
class FootprintBox {
public:
    FootprintBox(const world::World& w, double x, double z, std::int32_t bottom, std::int32_t top) {
        const auto [x0, x1] = footprint(x);
        const auto [z0, z1] = footprint(z);
        x0_ = x0;
        z0_ = z0;
        // The subtraction is done in 64 bits because the columns come from saturating conversions
        // and may lie at the ends of the 32-bit range.
        sx_ = static_cast<std::size_t>(std::int64_t{x1} - x0 + 1);
        sz_ = static_cast<std::size_t>(std::int64_t{z1} - z0 + 1);
        y0_ = std::max<std::int64_t>(bottom, 0);
        const std::int64_t y1 = std::min<std::int64_t>(top, 255);
        // A range wholly outside the world leaves data_ null, and for_layer then calls nothing.
        if (y1 < y0_) return;
        sy_ = static_cast<std::size_t>(y1 - y0_ + 1);
        const std::size_t total = sx_ * sy_ * sz_;
        std::uint16_t* out = inline_.data();
        // The inline array avoids an allocation on the usual read; the vector takes over only for
        // a larger range.
        if (total > inline_.size()) {
            heap_.resize(total);
            out = heap_.data();
        }
        w.sample_block_box(x0_, static_cast<std::int32_t>(y0_), z0_, sx_, sy_, sz_, out, total);
        data_ = out;
    }

    // Every state of the footprint in `layer`, air included.
    template <class Fn>
    void for_layer(std::int64_t layer, Fn&& fn) const {
        if (data_ == nullptr || layer < y0_ || layer >= y0_ + static_cast<std::int64_t>(sy_))
            return;
        // States are ordered by layer, then z, then x. With a 2 x 2 footprint the second layer
        // starts at index 4 and covers 4 to 7.
        const std::size_t base = static_cast<std::size_t>(layer - y0_) * sz_ * sx_;
        for (std::size_t i = 0; i < sz_ * sx_; ++i) fn(data_[base + i]);
    }

private:
    std::int32_t x0_ = 0, z0_ = 0;
    std::int64_t y0_ = 0;
    std::size_t sx_ = 0, sy_ = 0, sz_ = 0;
    // The footprint is at most 2 x 2 columns over at most 4 layers.
    std::array<std::uint16_t, 48> inline_{};
    std::vector<std::uint16_t> heap_;
    // Points into inline_ or heap_ of this same object. A copied box would still point at the
    // inline array of its source, so pass it by reference.
    const std::uint16_t* data_ = nullptr;
};

// Ground search: the layers from floor(y - 1.65) up to floor(y).
std::int32_t support_bottom(double y) {
    // The depth follows from the tallest top, 1.5 for fences, plus the tolerance of 0.125: a
    // supporting block can start 1.625 below the feet. With y 65.5 the search starts at layer 63
    // and finds a fence in layer 64.
    return common::saturating_floor_i32(y - 1.65);
}

// True if any block in the footprint has a top within the tolerance of y. The box must cover the
// layers from support_bottom(y) to floor(y); layers it lacks count as giving no support.
bool supported_in(const FootprintBox& box, double y, std::int32_t protocol) {
    const std::int64_t top = common::saturating_floor_i32(y);
    // The counter is 64 bits wide, so the loop still ends when top is INT32_MAX.
    for (std::int64_t layer = support_bottom(y); layer <= top; ++layer) {
        bool supported = false;
        box.for_layer(layer, [&](std::uint16_t state) {
            if (supported || block_id(state) == 0) return;
            // Id 65 has no entry of its own in block_collision_heights, so its top is tested here
            // as a full block's.
            if (block_id(state) == 65 &&
                std::abs(y - static_cast<double>(layer + 1)) <= kSupportTolerance) {
                supported = true;
                return;
            }
            for (double h : block_collision_heights(state, protocol))
                if (std::abs(y - (static_cast<double>(layer) + h)) <= kSupportTolerance)
                    supported = true;
        });
        if (supported) return true;
    }
    return false;
}

// Without a game there are no passengers, so the answer is false.
bool is_riding(const ServerInner& server, const common::Uuid& player) {
    return server.game && server.game->passengers.vehicle_by_passenger.contains(player);
}

// Whether the looks' angle bytes differ; a look kept as it was, most moves', has the same bytes.
bool angle_bytes_differ(const MovementSample& a, const MovementSample& b) {
    if (a.yaw == b.yaw && a.pitch == b.pitch) return false;
    return entities::angle_byte(a.yaw) != entities::angle_byte(b.yaw) ||
           entities::angle_byte(a.pitch) != entities::angle_byte(b.pitch);
}

void clear_last_air_dy(ConnectedPlayer& p) {
    p.set_last_air_dy(0.0);
}

// The state a fall reads, taken by a move under the lock it writes the position with.
struct FallState {
    bool exempt = false;
    bool sneaking = false;
};

// Call it with the player's state lock held. Sneaking is kept apart from the exemption because it
// only decides whether slime softens the landing.
FallState fall_state_of(const world::PlayerState& s) {
    return {s.gamemode == types::GameMode::Creative || s.gamemode == types::GameMode::Spectator ||
                s.abilities.invulnerable || s.abilities.flying,
            s.sneaking};
}

void update_fall(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                 const std::string& world_name, const MovementSample& old_state,
                 const MovementSample& new_state, FallState fall);

}  // namespace

// The limits are 30 million blocks on x and z, 10,000 on y, which leaves room far above and below
// the blocks, and a pitch of 90 with a little slack for rounding. It is applied to the client's
// sample and again to the destination an event handler may have changed.
bool is_valid_sample(const MovementSample& s) {
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) ||
        !std::isfinite(s.yaw) || !std::isfinite(s.pitch))
        return false;
    return std::abs(s.x) <= 30000000.0 && std::abs(s.z) <= 30000000.0 && std::abs(s.y) <= 10000.0 &&
           std::abs(s.yaw) <= 10000000.0F && std::abs(static_cast<double>(s.pitch)) <= 90.001;
}

// Returns the heights at which feet can rest, measured from the bottom of the block's layer. An
// empty list means nothing to stand on, and a block with two steps lists both. A value above 1
// reaches into the next layer, which support_bottom must allow for. The protocol version does not
// affect the result.
std::vector<double> block_collision_heights(std::uint16_t state, std::int32_t) {
    const std::uint16_t id = block_id(state);
    const std::uint16_t meta = state & 0xF;
    switch (id) {
        case 44:
        case 126:
        case 182:
            return {(meta & 8) ? 1.0 : 0.5};  // slabs: upper or lower half
        case 53:
        case 67:
        case 108:
        case 109:
        case 114:
        case 128:
        case 134:
        case 135:
        case 136:
        case 156:
        case 163:
        case 164:
        case 180:
            return {0.5, 1.0};  // stairs
        case 78:
            // Metadata 3 gives 0.375. Metadata 0 gives 0, so a single layer holds the feet at the
            // bottom of its block.
            return {((meta & 7) + 0) * 0.125};  // snow layers
        case 88:
            return {0.875};  // soul sand
        case 60:
            return {0.9375};  // farmland
        case 54:
        case 130:
        case 146:
            return {0.875};  // chests
        case 116:
            return {0.75};  // enchanting table
        case 81:
            return {0.9375};  // cactus
        case 92:
            return {0.4375};  // cake
        case 96:
        case 167:
            return {(meta & 8) ? 1.0 : 0.1875};  // trapdoors
        case 151:
        case 178:
            return {0.375};  // daylight sensors
        case 171:
            return {0.0625};  // carpet
        case 85:
        case 113:
        case 188:
        case 189:
        case 190:
        case 191:
        case 192:
        case 139:
        case 107:
        case 183:
        case 184:
        case 185:
        case 186:
        case 187:
            return {1.5};  // fences, walls, gates
        case 26:
            return {0.5625};  // bed
        case 111:
            return {0.015625};  // lily pad
        case 117:
            return {0.875};  // brewing stand base is lower; close enough to its top
        case 118:
            return {1.0};  // cauldron rim
        case 145:
            return {1.0};  // anvil
        case 154:
            return {0.625, 1.0};  // hopper
        default:
            break;
    }
    // Ids without an entry above fall back to the solid test and are either full height or no
    // support at all.
    if (world::is_solid(id)) return {1.0};
    return {};
}

bool is_server_supported_on_ground(const world::World& w, double x, double y, double z,
                                   std::int32_t protocol) {
    // Reads just the layers the search needs. update_fall makes its own, taller read because it
    // also inspects the head layer.
    return supported_in(FootprintBox(w, x, z, support_bottom(y), common::saturating_floor_i32(y)),
                        y, protocol);
}

// Three blocks are free, plus one per jump level, and the rest is scaled by the landing block and
// rounded up. A fall of 10 gives 7, on hay ceil(1.4) = 2 and on a bed ceil(3.5) = 4; with jump
// amplifier 1 two more blocks are free and the plain result is 5. Hay wins if both flags are set.
float compute_fall_damage(double distance, std::optional<std::uint8_t> jump_boost, bool exempt,
                          bool hay_bale, bool bed) {
    if (exempt || !std::isfinite(distance)) return 0;
    // The amplifier is a signed byte; its level counts in eight bits.
    const double j = jump_boost ? static_cast<double>(static_cast<std::uint8_t>(
                                      std::max<int>(static_cast<std::int8_t>(*jump_boost), 0) + 1))
                                : 0.0;
    const double over = distance - 3.0 - j;
    if (over <= 0) return 0;
    const double m = hay_bale ? 0.2 : (bed ? 0.5 : 1.0);
    return static_cast<float>(std::ceil(m * over));
}

// Entry for callers without a FallState at hand: it reads one under the lock and releases the lock
// before update_fall starts. handle_movement does not use it, because it already took the state
// while writing the position.
void update_fall_damage(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                        const std::string& world_name, const MovementSample& old_state,
                        const MovementSample& new_state) {
    if (player->dead.load(std::memory_order_acquire)) {
        player->reset_fall();
        return;
    }
    FallState fall;
    {
        auto lock = player->state.read();
        fall = fall_state_of(*lock);
    }
    update_fall(server, player, world_name, old_state, new_state, fall);
}

namespace {

// Adds the drop of one move to the player's running fall and, once the server finds support,
// charges the total. It relies on the server's own block test and not on the ground flag of the
// sample. Exempt players, riders and those in a stopping block lose the whole tally; an unknown
// world leaves it as it was.
void update_fall(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                 const std::string& world_name, const MovementSample& old_state,
                 const MovementSample& new_state, FallState fall) {
    if (player->dead.load(std::memory_order_acquire)) {
        player->reset_fall();
        return;
    }
    const bool sneaking = fall.sneaking;
    const std::uint64_t tick = server.current_tick();
    // A rider's own moves are not its falls: the vehicle carries it.
    if (fall.exempt || player->effect_amplifier(28, tick) || is_riding(server, player->uuid())) {
        player->reset_fall();
        return;
    }
    const auto w = server.worlds->get_world(world_name);
    if (!w) return;
    const double y = new_state.y;
    const std::int32_t feet = common::saturating_floor_i32(y);
    const std::int32_t head = common::saturating_floor_i32(y + 1);
    // Looking 0.2 below the feet finds the block landed on: y 64.0 gives layer 63, and y 64.5 on a
    // slab gives layer 64, the slab itself.
    const std::int32_t landing = common::saturating_floor_i32(y - 0.2);
    // One read covers the ground search, the landing, feet and head layers.
    const FootprintBox box(*w, new_state.x, new_state.z, support_bottom(y), head);
    const bool supported = supported_in(box, y, player->protocol_version);
    bool stops = false;
    // One such block anywhere in the footprint, at the feet or at the head, ends the fall without
    // damage.
    auto stopper = [&](std::uint16_t state) {
        const auto id = block_id(state);
        if (id == 8 || id == 9 || id == 30 || id == 65 || id == 106) stops = true;
    };
    box.for_layer(feet, stopper);
    box.for_layer(head, stopper);
    if (stops) {
        player->reset_fall();
        return;
    }
    // The flags gather over the whole footprint, so a landing half on hay counts as hay. Slime
    // counts only while not sneaking.
    bool hay = false, bed = false, slime = false;
    box.for_layer(landing, [&](std::uint16_t state) {
        const auto id = block_id(state);
        hay |= id == 170;
        bed |= id == 26;
        slime |= id == 165 && !sneaking;
    });
    box.for_layer(feet, [&](std::uint16_t state) { bed |= block_id(state) == 26; });
    // Rising adds nothing but does not reduce the tally either. The drop is added before the
    // support test so that the move that reaches the ground counts: 70 to 67 to 64 gives 3 + 3 =
    // 6, which is 3 damage on a plain block.
    const double d = std::max(0.0, old_state.y - new_state.y);
    if (d > 0) {
        {
            auto g = player->fall_distance.lock();
            *g += d;
        }
        auto g = player->fall_peak_y.lock();
        *g = *g ? std::max(**g, old_state.y) : old_state.y;
    }
    // Nothing kept, nothing to land: the distance would be 0.
    if (!supported || !player->fall_kept()) return;
    // The total is taken and cleared in one step, so the same fall cannot be charged twice, not
    // even by a landing that does no damage. The peak lock is taken while the distance lock is
    // held; code that needs both must keep this order or risk a deadlock.
    double distance = 0;
    {
        auto g = player->fall_distance.lock();
        distance = std::exchange(*g, 0.0);
        auto p = player->fall_peak_y.lock();
        p->reset();
    }
    // Slime is tested only after the tally was cleared, so the bounce starts a new fall from zero.
    if (!(distance > 0) || !std::isfinite(distance) || slime) return;
    // Exempt is false here because exempt players have already left above.
    const float damage =
        compute_fall_damage(distance, player->effect_amplifier(8, tick), false, hay, bed);
    // Armour, Feather Falling, resistance, the hurt frames and a fatal fall's
    // death and respawn all come from the one damage pipeline.
    if (damage > 0 && server.game)
        (void)damage_player_checked(server.game->sim, player->uuid(), damage, std::nullopt,
                                    plugin::DamageCause::Fall);
}

}  // namespace

// Puts the player back at `target`, provided nothing has teleported them since `epoch` was read.
// The position, the epoch, the anticheat and the client are updated in that order, so a newer
// teleport is never overwritten by an older correction.
void rollback_player_movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                              const std::string& world_name, const MovementSample& target,
                              std::uint64_t epoch) {
    if (player->teleport_epoch.load(std::memory_order_acquire) != epoch) return;
    // The block lookup is done before the locks below are taken, so they are held only for the
    // writes.
    bool supported = false;
    if (target.on_ground) {
        if (auto w = server.worlds->get_world(world_name))
            supported = is_server_supported_on_ground(*w, target.x, target.y, target.z,
                                                      player->protocol_version);
    }
    {
        // The world lock comes before the state lock, the same order in which handle_movement
        // writes a position; keep it to avoid a deadlock.
        auto wl = player->world.read();
        if (*wl != world_name) return;
        auto sl = player->state.lock();
        // The first epoch test ran without the lock. This one decides, because a teleport may have
        // come in during the block lookup.
        if (player->teleport_epoch.load(std::memory_order_acquire) != epoch) return;
        // The fall is forgotten only if the player goes back to real ground. In mid-air the tally
        // stays, so being set back does not erase a fall.
        if (supported) player->reset_fall();
        clear_last_air_dy(*player);
        sl->location = to_location(target);
        // Moving the epoch makes any movement step that still holds the old value stop at its next
        // test.
        player->teleport_epoch.store(epoch + 1, std::memory_order_release);
    }
    // A further teleport has already replaced this one, so its position must not be followed by
    // this older packet.
    if (player->teleport_epoch.load(std::memory_order_acquire) != epoch + 1) return;
    if (server.anticheat)
        server.anticheat->on_player_setback(player->uuid(), world_name, to_location(target));
    cb::PlayerPosLook back;
    back.x = target.x;
    back.y = target.y;
    back.z = target.z;
    back.yaw = target.yaw;
    back.pitch = target.pitch;
    // With no flag bits set, the client takes every field as an absolute value.
    back.flags = 0;
    player->send(back);
    player->mark_force_teleport_sync();
    player->movement_dirty.store(true, std::memory_order_release);
}

// For callers that have no use for where the move started and ended.
void handle_movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                     const MovementSample& sample, bool has_position) {
    MovementEnds ends;
    handle_movement(server, player, sample, has_position, ends);
}

// Takes one movement packet through the anticheat, the event, the write, the fall and the tracking
// marks. The epoch read at the start guards the whole way: whenever it has changed, the packet
// belongs to a position the player no longer has and is dropped. ends.before is filled for any
// living player, while ends.after is set only when the move or the standing still was accepted.
void handle_movement(ServerInner& server, const std::shared_ptr<ConnectedPlayer>& player,
                     const MovementSample& packet, bool has_position, MovementEnds& ends,
                     KeptFields kept) {
    if (player->dead.load(std::memory_order_acquire)) return;
    // Read before the position. A teleport between the two reads then leaves an outdated epoch
    // that the tests below catch; the other way round, an old position would pass as current.
    const std::uint64_t r0 = player->teleport_epoch.load(std::memory_order_acquire);
    MovementSample old;
    {
        auto lock = player->state.read();
        old = to_sample(lock->location);
    }
    ends.before = to_location(old);
    MovementSample sample = packet;
    // Fields marked as kept are filled from the stored location, so they compare as unchanged
    // below. The ground flag is always the packet's.
    if ((std::to_underlying(kept) & std::to_underlying(KeptFields::position)) != 0) {
        sample.x = old.x;
        sample.y = old.y;
        sample.z = old.z;
    }
    if ((std::to_underlying(kept) & std::to_underlying(KeptFields::look)) != 0) {
        sample.yaw = old.yaw;
        sample.pitch = old.pitch;
    }
    const std::string& world_name = player->world.unlocked();
    const bool valid = is_valid_sample(sample);
    const bool moved = std::abs(sample.x - old.x) > kPositionEpsilon ||
                       std::abs(sample.y - old.y) > kPositionEpsilon ||
                       std::abs(sample.z - old.z) > kPositionEpsilon;
    const bool looked = std::abs(static_cast<double>(sample.yaw) - old.yaw) > kLookEpsilon ||
                        std::abs(static_cast<double>(sample.pitch) - old.pitch) > kLookEpsilon;
    // For a rider the position and ground flag of the packet are ignored, and no move event is
    // fired.
    if (is_riding(server, player->uuid())) {
        // The vehicle decides where a rider is; only its look is its own.
        player->reset_fall();
        clear_last_air_dy(*player);
        const bool look_valid = std::isfinite(sample.yaw) && std::isfinite(sample.pitch) &&
                                std::abs(sample.yaw) <= 10000000.0F &&
                                std::abs(static_cast<double>(sample.pitch)) <= 90.001;
        // A broken look goes to the anticheat for judgement and is then dropped. The stored look
        // stays, and no rollback is sent.
        if (!look_valid) {
            if (server.anticheat) {
                const anticheat_bridge::SingleWorldBlockLookup lookup(world_name,
                                                                      server.worlds.get());
                auto result = server.anticheat->check_movement_detailed(
                    player->uuid(), world_name, to_location(sample), lookup, server.engine_ms(),
                    server.current_tick(), false);
                (void)anticheat_bridge::process_violations(server, player,
                                                           std::move(result.violations));
            }
            return;
        }
        if (!looked) return;
        {
            // Only the two angles are written, so a position that changed in the meantime is not
            // overwritten with the old one.
            auto lock = player->state.lock();
            lock->location.yaw = sample.yaw;
            lock->location.pitch = sample.pitch;
        }
        if (server.anticheat)
            server.anticheat->update_player_look(player->uuid(), sample.yaw, sample.pitch);
        if (angle_bytes_differ(sample, old) &&
            player->teleport_epoch.load(std::memory_order_acquire) == r0)
            player->movement_dirty.store(true, std::memory_order_release);
        return;
    }
    if (player->teleport_epoch.load(std::memory_order_acquire) != r0) return;
    // From 1.9 players push each other; the anticheat allows for it a while.
    if (server.anticheat && player->protocol_version >= v1_9 && valid && (has_position || moved) &&
        server.game &&
        has_nearby_push_entity(server.game->tracking, world_name, player->uuid(),
                               to_location(sample)))
        server.anticheat->note_entity_push_nearby(player->uuid());
    bool teleport_pending = false;
    if (server.anticheat) {
        // One time value serves both the chunk grace and the movement check, so the two cannot
        // disagree about which chunks still count as freshly sent.
        const std::uint64_t now = server.engine_ms();
        const ChunkGraceBlockLookup lookup(
            anticheat_bridge::SingleWorldBlockLookup(
                world_name, server.worlds.get(),
                player->move_world.resolve(server.worlds.get(), world_name)),
            player.get(), now, ChunkGraceBlockLookup::grace_for_ping(player->measured_latency()));
        auto result = server.anticheat->check_movement_with_ref(
            player->anticheat_ref, player->uuid(), world_name, to_location(sample), lookup, now,
            server.current_tick(), has_position);
        teleport_pending = result.teleport_pending;
        std::optional<types::Location> claimed;
        // An invalid sample is still checked, but its coordinates are not handed on as a claimed
        // position.
        if (valid) claimed = to_location(sample);
        const auto verdict = anticheat_bridge::process_violations_with_movement(
            server, player, std::move(result.violations), claimed);
        // A removed player needs no correction. A cancelled move is rolled back here only if the
        // verdict does not report a setback, so the player is not moved back twice.
        if (verdict.removed) return;
        if (verdict.cancel) {
            if (!verdict.setback) rollback_player_movement(server, player, world_name, old, r0);
            return;
        }
    }
    // Comes after the anticheat so that it gets to see invalid samples too; without an anticheat
    // this is what stops them.
    if (!valid) {
        rollback_player_movement(server, player, world_name, old, r0);
        return;
    }
    // While a teleport is pending the packet is dropped without a rollback, which would only start
    // another teleport. The epoch is tested again because handling the violations may have moved
    // the player.
    if (teleport_pending || player->teleport_epoch.load(std::memory_order_acquire) != r0) return;
    // Nothing but the ground flag can differ here, so no event is fired and trackers are not
    // marked.
    if (!moved && !looked) {
        if (!(has_position && !sample.on_ground)) clear_last_air_dy(*player);
        types::Location left = to_location(old);
        // The drop passed on is practically zero, but the call still matters: it can charge a
        // distance kept from earlier moves once the server finds support.
        if (sample.on_ground != old.on_ground) {
            FallState fall;
            {
                auto lock = player->state.lock();
                lock->location.on_ground = sample.on_ground;
                left = lock->location;
                fall = fall_state_of(*lock);
            }
            update_fall(server, player, world_name, old, sample, fall);
        }
        // Every other writer of the place moves the epoch.
        if (player->teleport_epoch.load(std::memory_order_acquire) == r0) ends.after = left;
        return;
    }
    // No lock on the player is held while the handlers run, so they may teleport the player or
    // change the destination; the steps that follow deal with both.
    plugin::PlayerMoveEvent event;
    event.uuid = player->uuid();
    event.from = to_location(old);
    event.to = to_location(sample);
    server.event_bus->fire(event);
    if (player->teleport_epoch.load(std::memory_order_acquire) != r0) return;
    if (event.cancelled) {
        rollback_player_movement(server, player, world_name, old, r0);
        return;
    }
    const MovementSample dest = to_sample(event.to);
    // A handler's invalid destination is dropped before anything is written, and the stored
    // position stays.
    if (!is_valid_sample(dest)) return;
    FallState fall;
    {
        auto wl = player->world.read();
        if (*wl != world_name) return;
        auto sl = player->state.lock();
        if (player->teleport_epoch.load(std::memory_order_acquire) != r0) return;
        sl->location = to_location(dest);
        // Taken under the same lock as the write, so the fall is judged by the game mode and
        // abilities in force when the position changed.
        fall = fall_state_of(*sl);
    }
    // Uses the accepted destination and not the packet. melee_hit later reads this as the vertical
    // velocity for its damage input, so a move without a position or one ending on the ground must
    // store 0.
    player->set_last_air_dy((has_position && !dest.on_ground) ? dest.y - old.y : 0.0);
    update_fall(server, player, world_name, old, dest, fall);
    // The exclusive or compares the coordinates above their low four bits, which are the place
    // within a chunk. 15 to 16 gives 31, a crossing; 16 to 31 gives 15, none. From -1 to 0 the
    // result is negative, which the last two tests catch.
    const bool chunk_changed =
        ((common::saturating_floor_i32(old.x) ^ common::saturating_floor_i32(dest.x)) > 15) ||
        ((common::saturating_floor_i32(old.z) ^ common::saturating_floor_i32(dest.z)) > 15) ||
        ((common::saturating_floor_i32(old.x) ^ common::saturating_floor_i32(dest.x)) < 0) ||
        ((common::saturating_floor_i32(old.z) ^ common::saturating_floor_i32(dest.z)) < 0);
    if (chunk_changed) {
        // The player's chunks are synchronised around the stored position, so this must come after
        // the write above.
        if (server.chunks)
            sync_chunks_around_current_state_ext(*server.chunks, player, false, false);
        player->mark_force_teleport_sync();
    }
    // Compared in the units of entities::fixed_point, so a move too small to change them does not
    // mark the player by itself.
    const bool fixed_changed = entities::fixed_point(old.x) != entities::fixed_point(dest.x) ||
                               entities::fixed_point(old.y) != entities::fixed_point(dest.y) ||
                               entities::fixed_point(old.z) != entities::fixed_point(dest.z);
    const bool dest_bytes = angle_bytes_differ(dest, old);
    // The fall damage or the chunk synchronisation may have led to a teleport. In that case
    // ends.after stays unset and the mark is left to whatever moved the player.
    if (player->teleport_epoch.load(std::memory_order_acquire) != r0) return;
    ends.after = to_location(dest);
    ends.crossed_chunk = chunk_changed;
    if (chunk_changed || fixed_changed || dest_bytes)
        player->movement_dirty.store(true, std::memory_order_release);
}

}  // namespace orvane::server::play::handler
