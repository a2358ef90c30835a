// ConnectedPlayer's construction, its views (snapshot, tab-list entry,
// metadata) and its small state operations; TokenBucket and the wire units.
#include <bit>
#include <cmath>
#include <mutex>
#include <set>

#include "orvane/server/entities/units.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/sim/combat.hpp"
#include "record_lines.hpp"

namespace orvane::server {

// Builds the per-player record, answers small questions about its state, and limits rates with a
// token bucket. create() splits a new outbound queue, giving the record the sending end and the
// caller the receiving end; the record's end closes the queue. Fields sit in separately locked
// slots, so a view that reads several of them is not one instant's picture. Several methods test a
// slot's flag first and skip its lock when it is down. The place and the interned world name are
// published through atomics alongside the locked values.
bool TokenBucket::try_consume(Instant now) {
    if (now > last_refill) {
        // A time at or before the last refill adds nothing and leaves last_refill alone, so tokens
        // never shrink from a backward step and no span is credited twice.
        const double elapsed = std::chrono::duration<double>(now - last_refill).count();
        // Fractions are kept: an empty bucket at 3 per second holds 1.5 after half a second, and
        // one consume leaves 0.5.
        const double refilled = tokens + elapsed * refill_per_sec;
        // A NaN capacity means no ceiling.
        tokens = std::isnan(capacity) ? refilled : std::min(refilled, capacity);
        last_refill = now;
    }
    if (tokens >= 1.0) {
        tokens -= 1.0;
        return true;
    }
    return false;
}

std::int32_t compute_blended_potion_color(const PotionEffects& effects) {
    std::vector<std::pair<std::int8_t, std::int8_t>> pairs;
    pairs.reserve(effects.size());
    // Passes on the id and the amplifier. The tick at which the effect ends is not consulted, so
    // an entry colours the result for as long as it is in the map.
    for (const auto& [id, value] : effects) pairs.emplace_back(id, value.first);
    return static_cast<std::int32_t>(combat::compute_blended_potion_color(pairs));
}

// The record must live in a shared_ptr, as the keep-alive code calls shared_from_this() on it. The
// caller has to keep the returned receiver: destroying it closes the queue, and later sends then
// report closed.
ConnectedPlayer::Created ConnectedPlayer::create(types::EntityId entity_id,
                                                 types::GameProfile profile,
                                                 std::int32_t protocol_version,
                                                 std::string version_name, std::string world,
                                                 world::PlayerState state) {
    auto [tx, rx] = make_outbound_queue();
    auto player = std::make_shared<ConnectedPlayer>(
        Private{}, entity_id, std::move(profile), protocol_version, std::move(version_name),
        std::move(world), std::move(state), std::move(tx));
    return Created{std::move(player), std::move(rx)};
}

namespace {

// Never destroyed: a record may be released after static destructors ran.
const std::string* intern_world_name(const std::string& name) {
    struct Names {
        std::mutex mutex;  // a leaf: nothing is taken under it
        std::set<std::string, std::less<>> set;
    };
    static Names* const names = new Names;
    std::lock_guard lock(names->mutex);
    // Set nodes do not move, so the pointer stays valid while other names are added, and equal
    // names give the same pointer. Entries are never removed: the set grows by one per distinct
    // name.
    return &*names->set.insert(name).first;
}

}  // namespace

PlayerWorldName::PlayerWorldName(const common::LockRank& rank, std::string name)
    : name_(rank, name), interned_(intern_world_name(name)) {}

// Publishes the new name while guard_ still holds the lock, since members are destroyed after this
// body. Two writers therefore cannot publish in the wrong order. A guard with a null slot_
// publishes nothing.
PlayerWorldName::WriteGuard::~WriteGuard() {
    if (slot_ != nullptr)
        slot_->interned_.store(intern_world_name(*guard_), std::memory_order_release);
}

namespace {

// Unlike ==, this treats a NaN as equal to the same NaN and tells 0.0 from -0.0, so a repeated NaN
// is not published again while a change of sign is.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

// The odd count goes before the numbers (their release stores keep it
// first), the even one after them.
void PlayerPlace::publish(double x, double z) {
    if (same_bits(x_.load(std::memory_order_relaxed), x) &&
        same_bits(z_.load(std::memory_order_relaxed), z))
        return;
    // A plain load and store, not an atomic increment, so calls to publish() must not overlap. A
    // count of 4 becomes 5 during the write and 6 after it, which lets a reader notice a torn
    // pair.
    const std::uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    x_.store(x, std::memory_order_release);
    z_.store(z, std::memory_order_release);
    seq_.store(s + 2, std::memory_order_release);
}

void fetch_state_lines(const ConnectedPlayer& p, StateLines which) {
    // Where the slot keeps its value and the value its fields: the same in
    // every record, found once under a lock.
    struct Layout {
        std::ptrdiff_t value, location, vitals, vitals_end;
    };
    // Worked out once, from whichever record comes first; that call takes its state lock for
    // reading. Later calls only add offsets to addresses and take no lock here.
    static const Layout at = [&] {
        auto lock = p.state.read();
        const world::PlayerState& s = *lock;
        const auto* v = reinterpret_cast<const char*>(&s);
        const auto off = [&](const void* f) { return static_cast<const char*>(f) - v; };
        // The vitals run from abilities to the end of gamemode, so abilities has to be declared
        // before gamemode in PlayerState. A field moved outside that span is no longer fetched
        // with them.
        return Layout{v - reinterpret_cast<const char*>(&p.state), off(&s.location),
                      off(&s.abilities), off(&s.gamemode + 1)};
    }();
    const auto* slot = reinterpret_cast<const char*>(&p.state);
    const char* value = slot + at.value;
    fetch_lines(slot, static_cast<std::size_t>(at.value), true);
    fetch_lines(value + at.location, sizeof(types::Location), false);
    if (which == StateLines::vitals)
        fetch_lines(value + at.vitals, static_cast<std::size_t>(at.vitals_end - at.vitals), false);
}

// Members are initialised in the order they are declared, not in the order listed here. place must
// come before state: it reads state_in.location before state_in is moved, and state is handed
// place.
ConnectedPlayer::ConnectedPlayer(Private, types::EntityId entity_id_in,
                                 types::GameProfile profile_in, std::int32_t protocol_in,
                                 std::string version_name_in, std::string world_in,
                                 world::PlayerState state_in, OutboundSender outbound_in)
    : profile(std::move(profile_in)),
      version_name(std::move(version_name_in)),
      world(ranks::world, std::move(world_in)),
      place(state_in.location),
      state(ranks::state, std::move(state_in), place),
      protocol_version(protocol_in),
      outbound(std::move(outbound_in)),
      entity_id(entity_id_in) {
    // One reading serves both buckets and the ack time, so the keep-alive timeout starts counting
    // at creation.
    const Instant now = Clock::now();
    *chat_bucket.lock() = TokenBucket::full(10, 3, now);
    *drop_bucket.lock() = TokenBucket::full(16, 8, now);
    *last_keepalive_ack.lock() = now;
    // Location and world are copied out under locks that end with each statement, so neither is
    // held when movement_sync is taken.
    const types::Location at = state.read()->location;
    std::string world_name = *world.read();
    auto sync = movement_sync.lock();
    sync->world = std::move(world_name);
    sync->x = entities::fixed_point(at.x);
    sync->y = entities::fixed_point(at.y);
    sync->z = entities::fixed_point(at.z);
    sync->yaw = entities::angle_byte(at.yaw);
    sync->pitch = entities::angle_byte(at.pitch);
    sync->force_teleport = false;
}

// The record is the last sender: its end closes the queue.
ConnectedPlayer::~ConnectedPlayer() {
    outbound.close();
}

std::string ConnectedPlayer::current_world() const {
    return *world.read();
}

plugin::PlayerSnapshot ConnectedPlayer::snapshot() const {
    plugin::PlayerSnapshot s;
    s.name = profile.name;
    s.uuid = profile.id;
    // Read before the state lock is taken, so during a world change the world and the location can
    // come from different moments.
    s.world = current_world();
    {
        auto st = state.read();
        s.location = st->location;
        s.address = plugin::SocketAddress{st->address.ip, st->address.port};
        s.health = st->health;
        s.food_level = st->food;
        s.game_mode = st->gamemode;
        s.held_slot = st->inventory.held_slot;
        s.ping_ms = st->ping_ms;
        s.bungee_forwarded = st->via_bungeecord;
    }
    s.entity_id = entity_id;
    s.protocol_version = protocol_version;
    s.version_name = version_name;
    s.invisible = invisible.load(std::memory_order_acquire);
    return s;
}

protocol::packets::play::clientbound::PlayerListAddEntry ConnectedPlayer::to_player_list_entry()
    const {
    // All fields come from one hold of the lock, including the profile, which is the state's copy
    // and not the record's own as in snapshot(). The ping is the raw ping_ms, the same figure the
    // tab-list flush sends.
    auto st = state.read();
    protocol::packets::play::clientbound::PlayerListAddEntry e;
    e.uuid = st->profile.id;
    e.name = st->profile.name;
    e.properties = st->profile.properties;
    e.game_mode = st->gamemode;
    e.ping = st->ping_ms;
    return e;
}

protocol::EntityMetadata ConnectedPlayer::current_metadata() const {
    // Held to the end, while the item use, potion and absorption locks are taken under it one at a
    // time. Code that holds one of those must not then wait for state, or the two could deadlock.
    auto st = state.read();
    // The bits add up: sneaking and sprinting together give 0x02 | 0x08 = 0x0A.
    std::int8_t flags = 0;
    if (st->sneaking) flags |= 0x02;
    if (st->sprinting) flags |= 0x08;
    if (active_item_use.lock()->has_value()) flags |= 0x10;
    if (invisible.load(std::memory_order_acquire)) flags |= 0x20;
    const std::int32_t color = compute_blended_potion_color(*potion_effects.lock());
    float abs = 0;
    {
        const float a = *absorption.lock();
        // NaN needs its own test, because std::max would return it unchanged. Negative values go
        // out as 0.
        abs = std::isnan(a) ? 0.0F : std::max(a, 0.0F);
    }
    protocol::EntityMetadata m;
    m.set(0, protocol::MetadataValue{flags});
    m.set(6, protocol::MetadataValue{st->health});
    m.set(7, protocol::MetadataValue{color});
    m.set(10, protocol::MetadataValue{static_cast<std::int8_t>(st->skin_parts)});
    m.set(17, protocol::MetadataValue{abs});
    return m;
}

std::optional<std::uint8_t> ConnectedPlayer::effect_amplifier(std::int8_t effect_id,
                                                              std::uint64_t current_tick) const {
    if (!potion_effects.flagged()) return std::nullopt;
    auto effects = potion_effects.lock();
    auto it = effects->find(effect_id);
    // The end tick is exclusive: an effect ending at 100 still counts at 99 and is gone at 100,
    // even if its entry is still in the map.
    if (it == effects->end() || it->second.second <= current_tick) return std::nullopt;
    // A negative amplifier is raised to 0 before the unsigned cast, which would otherwise turn -1
    // into 255.
    return static_cast<std::uint8_t>(std::max<std::int8_t>(it->second.first, 0));
}

std::pair<std::optional<std::uint8_t>, std::optional<std::uint8_t>>
ConnectedPlayer::raw_mining_effect_amplifiers(std::uint64_t current_tick) const {
    if (!potion_effects.flagged()) return {};
    auto effects = potion_effects.lock();
    auto read = [&](std::int8_t id) -> std::optional<std::uint8_t> {
        auto it = effects->find(id);
        if (it == effects->end() || it->second.second <= current_tick) return std::nullopt;
        return static_cast<std::uint8_t>(std::max<std::int8_t>(it->second.first, 0));
    };
    // Both effects are looked up under the same lock, so the pair is consistent. The first member
    // is for id 3, the second for id 4.
    return {read(3), read(4)};
}

bool ConnectedPlayer::is_sword_blocking() const {
    auto use = active_item_use.lock();
    return use->has_value() && (*use)->kind == 2;
}

void ConnectedPlayer::reset_hurt_frames() {
    *hurt_state.lock() = HurtState{};
}

void ConnectedPlayer::reset_fall() {
    // Each write leaves its flag under its lock: one found down holds nothing to clear.
    if (fall_peak_y.flagged()) fall_peak_y.lock()->reset();
    if (fall_distance.flagged()) *fall_distance.lock() = 0.0;
}

void ConnectedPlayer::set_last_air_dy(double dy) {
    // Writing zero over a value whose flag is down would change nothing, so the lock is skipped.
    if (!NonZero{}(dy) && !last_air_dy.flagged()) return;
    *last_air_dy.lock() = dy;
}

std::optional<std::uint32_t> ConnectedPlayer::measured_latency() const {
    // Taken from the slot's flag word without its lock. A word of 0 means nothing was measured;
    // otherwise the low 32 bits are the smoothed latency that the keep-alive answer stored.
    const std::uint64_t word = measured_latency_ms.flagged();
    if (word == 0) return std::nullopt;
    return static_cast<std::uint32_t>(word);
}

bool ConnectedPlayer::is_tracking_player(const common::Uuid& id) const {
    return tracked_players.lock()->contains(id);
}

bool ConnectedPlayer::is_tracking_world_entity(types::EntityId id) const {
    return tracked_world_entities.lock()->contains(id);
}

void ConnectedPlayer::mark_force_teleport_sync() {
    // Stays set until the next mark_movement_synced() clears it.
    movement_sync.lock()->force_teleport = true;
}

void ConnectedPlayer::mark_movement_synced(const std::string& world_name,
                                           const types::Location& location) {
    auto sync = movement_sync.lock();
    // Compared first, so the usual case of an unchanged world copies no string.
    if (sync->world != world_name) sync->world = world_name;
    sync->x = entities::fixed_point(location.x);
    sync->y = entities::fixed_point(location.y);
    sync->z = entities::fixed_point(location.z);
    sync->yaw = entities::angle_byte(location.yaw);
    sync->pitch = entities::angle_byte(location.pitch);
    sync->force_teleport = false;
    // Cleared while the sync lock is still held and after the new position is stored, so whoever
    // sees the flag down with an acquire load also has the new baseline in place.
    movement_dirty.store(false, std::memory_order_release);
}

}  // namespace orvane::server
