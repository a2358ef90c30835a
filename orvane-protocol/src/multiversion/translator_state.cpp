// The translator's state and the operations on it.
#include "orvane/protocol/multiversion/translator.hpp"

#include <algorithm>

namespace orvane::protocol::multiversion {

// The first kInline packets live in the fixed array and later ones in the vector, so packet i from
// kInline on sits at overflow_[i - kInline]. size_ counts both parts, and the loops below derive
// the used inline places from it.
void PacketList::push(std::int32_t id, Bytes payload) {
    if (size_ < kInline) {
        inline_[size_] = RawPacket{id, std::move(payload)};
    } else {
        overflow_.push_back(RawPacket{id, std::move(payload)});
    }
    ++size_;
}

namespace {

// Spares kept per thread: enough for a packet's translation and its frames'
// neighbours; small ones only, so a chunk's payload does not stay held.
constexpr std::size_t kSpareBuffers = 8;
constexpr std::size_t kSpareCapacityLimit = 4096;
// Room every spare handed out has: most packets fit without growing it.
constexpr std::size_t kSpareMinCapacity = 64;

// Every spare is empty; only its allocation is kept.
struct SpareBuffers {
    std::array<Bytes, kSpareBuffers> buffers;
    // Buffers below this index are the spares. They are taken and returned at the end, like a
    // stack, so the most recently used allocation is reused first.
    std::size_t count = 0;
};

// Plain pointers, so a look costs no guard: set while the thread's spares live.
thread_local SpareBuffers* t_spares = nullptr;
// Set once the thread's spares are destroyed: lists destroyed later in the
// thread's exit free their buffers instead.
thread_local bool t_spares_gone = false;

// Ties the two plain thread-local variables to the lifetime of the spares: the constructor
// publishes the pointer, and the destructor withdraws it before the spares themselves are
// destroyed.
struct SpareBuffersOwner {
    SpareBuffers spares;
    SpareBuffersOwner() { t_spares = &spares; }
    ~SpareBuffersOwner() {
        t_spares = nullptr;
        t_spares_gone = true;
    }
};

SpareBuffers* thread_spares() {
    if (SpareBuffers* s = t_spares) [[likely]]
        return s;
    // Must stand before the declaration of the owner. After the owner's destruction, using it
    // again would be undefined, so callers get null and have to manage without spares.
    if (t_spares_gone) return nullptr;
    thread_local SpareBuffersOwner owner;
    return &owner.spares;
}

}  // namespace

// Returns an empty buffer with room for at least `capacity` bytes, and never less than 64: a
// request for 10 still gets 64. A spare that is too small is grown, and without any spare a new
// buffer is allocated.
Bytes take_payload_buffer(std::size_t capacity) {
    capacity = std::max(capacity, kSpareMinCapacity);
    Bytes b;
    if (SpareBuffers* s = thread_spares(); s && s->count > 0) b = std::move(s->buffers[--s->count]);
    if (b.capacity() < capacity) b.reserve(capacity);
    return b;
}

void give_back_payload_buffer(Bytes&& buffer) {
    const std::size_t cap = buffer.capacity();
    // Zero capacity means there is nothing to keep, as with a payload that was moved away. On
    // every early return the argument is left untouched, and its owner frees it as usual.
    if (cap == 0 || cap > kSpareCapacityLimit) return;
    SpareBuffers* s = thread_spares();
    if (!s || s->count == kSpareBuffers) return;
    // Clearing keeps the allocation and upholds the rule that every spare is empty, on which
    // take_payload_buffer relies.
    buffer.clear();
    s->buffers[s->count++] = std::move(buffer);
}

PacketList::~PacketList() {
    give_back_payloads();
}

// Moves the payloads out but leaves size_ and the entries in place, so it may only run right
// before the list is destroyed or reset.
void PacketList::give_back_payloads() {
    for (std::size_t i = 0; i < std::min(size_, kInline); ++i)
        give_back_payload_buffer(std::move(inline_[i].payload));
    for (auto& raw : overflow_) give_back_payload_buffer(std::move(raw.payload));
}

// The payloads are handed back first, because overwriting the entries would free the allocations
// meant for reuse.
void PacketList::clear() {
    give_back_payloads();
    for (std::size_t i = 0; i < std::min(size_, kInline); ++i) inline_[i] = RawPacket{};
    overflow_.clear();
    size_ = 0;
}

VersionTranslator::VersionTranslator(std::int32_t protocol, bool legacy_pvp_on)
    : legacy_pvp(legacy_pvp_on),
      protocol_(protocol),
      clientbound_row_(ProtocolVersion::clientbound_ids(protocol).data()),
      serverbound_row_(ProtocolVersion::serverbound_ids(protocol).data()) {}

VersionTranslator::VersionTranslator(std::int32_t protocol) : VersionTranslator(protocol, true) {}

VersionTranslator VersionTranslator::with_legacy_pvp(std::int32_t protocol, bool legacy_pvp) {
    return VersionTranslator(protocol, legacy_pvp);
}

// The row pointers are cached copies of what `protocol_` selects, so the three must change
// together; otherwise ids would be looked up in another version's row. All other state is kept.
void VersionTranslator::retarget(std::int32_t protocol) {
    protocol_ = protocol;
    clientbound_row_ = ProtocolVersion::clientbound_ids(protocol).data();
    serverbound_row_ = ProtocolVersion::serverbound_ids(protocol).data();
}

std::int32_t VersionTranslator::alloc_teleport_id(const types::Location& location) {
    const std::int32_t id = next_teleport_id;
    // Ids run from 1 to 2147483647 and then start again at 1. The upper limit of the test keeps id
    // + 1 from overflowing: after 2147483646 comes 2147483647, and after that 1.
    next_teleport_id = id >= 1 && id <= 2147483646 ? id + 1 : 1;
    pending_teleports.emplace_back(id, location);
    // Teleports that are never confirmed would pile up, so the oldest gives way beyond
    // kQueueLimit.
    if (pending_teleports.size() > kQueueLimit) pending_teleports.pop_front();
    return id;
}

// Forgets what belongs to the world being left. The teleport counter goes on, so a late
// confirmation from the old world does not match the next teleport's id. Pending pongs, the
// tab-complete data and the player's own entity id are kept as well.
void VersionTranslator::reset_world_state() {
    entity_kinds.clear();
    hand_active_entities.clear();
    passenger_map.clear();
    vehicle_map.clear();
    window_mirror.clear();
    container_sizes.clear();
    brewing_stand_windows.clear();
    pending_teleports.clear();
    confirmed_teleports.clear();
    confirmed_teleport_locations.clear();
    carried_item.reset();
    last_block_placement.reset();
    pending_interact_at.reset();
    use_item_rotation.reset();
    sneaking = false;
}

// Keeps both directions of the riding relation in step: rider to vehicle, and vehicle to riders.
// With riders 3 and 4 on vehicle 7, detaching 3 returns 7 and {4}. Detaching 4 next returns 7 and
// an empty list, and erases the vehicle's entry. An entity that rides nothing gives nullopt.
std::optional<std::pair<std::int32_t, std::vector<std::int32_t>>>
VersionTranslator::detach_entity_state(std::int32_t rider) {
    const auto it = passenger_map.find(rider);
    if (it == passenger_map.end()) return std::nullopt;
    const std::int32_t vehicle = it->second;
    passenger_map.erase(it);
    std::vector<std::int32_t> remaining;
    if (auto v = vehicle_map.find(vehicle); v != vehicle_map.end()) {
        std::erase(v->second, rider);
        remaining = v->second;
        if (v->second.empty()) vehicle_map.erase(v);
    }
    return std::pair{vehicle, std::move(remaining)};
}

void VersionTranslator::mirror_player_slot_to_open_windows(
    std::int16_t slot, const std::optional<types::ItemStack>& item) {
    if (slot < 9 || slot > 44) return;
    for (const auto& [window, size] : container_sizes) {
        if (window == 0) continue;
        // An open window shows the player's slots after its own, so slot 9 lands at the
        // container's size. With a size of 27, slot 9 becomes 27 and slot 44 becomes 62. The upper
        // limit keeps the cast to 16 bits from wrapping.
        const std::int32_t view = std::min<std::int32_t>(std::int32_t{size} + slot - 9, 32767);
        window_mirror[window][static_cast<std::int16_t>(view)] = item;
    }
}

std::optional<ConfirmedTeleport> VersionTranslator::take_confirmed_teleport() {
    if (confirmed_teleports.empty()) return std::nullopt;
    ConfirmedTeleport t = std::move(confirmed_teleports.front());
    confirmed_teleports.pop_front();
    return t;
}

std::optional<std::int64_t> VersionTranslator::take_pending_pong_payload() {
    if (pending_pongs.empty()) return std::nullopt;
    const std::int64_t v = pending_pongs.front();
    pending_pongs.pop_front();
    return v;
}

std::optional<std::int32_t> VersionTranslator::take_confirmed_teleport_id() {
    auto t = take_confirmed_teleport();
    if (!t) return std::nullopt;
    // The location the client reported outlives its teleport here, so id and location can be
    // fetched by separate calls in either order.
    if (t->reported) {
        confirmed_teleport_locations.push_back(*t->reported);
        if (confirmed_teleport_locations.size() > kQueueLimit)
            confirmed_teleport_locations.pop_front();
    }
    return t->teleport_id;
}

std::optional<types::Location> VersionTranslator::take_confirmed_teleport_location() {
    if (!confirmed_teleport_locations.empty()) {
        const types::Location l = confirmed_teleport_locations.front();
        confirmed_teleport_locations.pop_front();
        return l;
    }
    // No location is left from teleports whose ids were already taken, so the oldest waiting one
    // that has a location provides it. The exchange empties the field, so it is not handed out
    // twice, while the teleport stays queued for its id.
    for (auto& t : confirmed_teleports) {
        if (t.reported) return std::exchange(t.reported, std::nullopt);
    }
    return std::nullopt;
}

SpawnedEntityKind VersionTranslator::entity_kind(std::int32_t entity_id) const {
    // A recorded spawn takes precedence. The player's own id is the fallback, and an unknown
    // entity counts as Other.
    if (const auto it = entity_kinds.find(entity_id); it != entity_kinds.end()) return it->second;
    if (player_entity_id && *player_entity_id == entity_id) return SpawnedEntityKind::Player;
    return SpawnedEntityKind::Other;
}

}  // namespace orvane::protocol::multiversion
