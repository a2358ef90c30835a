// VersionTranslator: one connection's translation between the server's
// protocol-47 packets and the client's protocol, with what it remembers of
// both sides (entities, riders, windows, teleports, pings, flags).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "orvane/common/uuid.hpp"
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/error.hpp"
#include "orvane/protocol/multiversion/neighbour_blocks.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/protocol/packets/play_serverbound.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/chat/component.hpp"
#include "orvane/types/item.hpp"
#include "orvane/types/position.hpp"
#include "orvane/types/profile.hpp"

namespace orvane::protocol::multiversion {

// How the metadata translation reads an entity's indexes.
enum class SpawnedEntityKind : std::uint8_t {
    Player,
    ArmorStand,
    Item,
    PrimedTnt,
    Arrow,
    OtherMob,
    Villager,
    IronGolem,
    Creeper,
    Zombie,
    Sheep,
    Slime,
    Ageable,
    Other,
};
constexpr bool is_living(SpawnedEntityKind k) {
    return k == SpawnedEntityKind::Player || k == SpawnedEntityKind::ArmorStand ||
           (k >= SpawnedEntityKind::OtherMob && k <= SpawnedEntityKind::Ageable);
}
constexpr bool is_mob(SpawnedEntityKind k) {
    return k >= SpawnedEntityKind::OtherMob && k <= SpawnedEntityKind::Ageable;
}

// The (packet id, payload) pairs of one translated packet, in send order; up
// to three without a heap allocation of the list itself. The payloads' buffers
// go back to the thread's spares when the list is cleared or destroyed, so the
// next packet encoded on the thread allocates none.
class PacketList {
public:
    PacketList() = default;
    PacketList(const PacketList&) = default;
    PacketList(PacketList&&) noexcept = default;
    PacketList& operator=(const PacketList&) = default;
    PacketList& operator=(PacketList&&) noexcept = default;
    ~PacketList();

    void push(std::int32_t id, Bytes payload);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RawPacket& operator[](std::size_t i) {
        return i < kInline ? inline_[i] : overflow_[i - kInline];
    }
    const RawPacket& operator[](std::size_t i) const {
        return i < kInline ? inline_[i] : overflow_[i - kInline];
    }
    void clear();

    template <class List>
    class Iter {
    public:
        Iter(List* list, std::size_t i) : list_(list), i_(i) {}
        auto& operator*() const { return (*list_)[i_]; }
        auto* operator->() const { return &(*list_)[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iter& o) const { return i_ == o.i_; }

    private:
        List* list_;
        std::size_t i_;
    };
    Iter<PacketList> begin() { return {this, 0}; }
    Iter<PacketList> end() { return {this, size_}; }
    Iter<const PacketList> begin() const { return {this, 0}; }
    Iter<const PacketList> end() const { return {this, size_}; }

private:
    void give_back_payloads();

    static constexpr std::size_t kInline = 3;
    std::array<RawPacket, kInline> inline_{};
    std::vector<RawPacket> overflow_;
    std::size_t size_ = 0;
};

// An empty payload buffer with room for `capacity` bytes: one of this thread's
// spares when it has one.
Bytes take_payload_buffer(std::size_t capacity);
// Keeps the buffer's allocation as a spare of this thread; a large one, or one
// beyond the spares kept, is freed.
void give_back_payload_buffer(Bytes&& buffer);

// ---- login records ----

struct ProfilePublicKey {
    std::int64_t expires_at = 0;
    Bytes public_key;
    Bytes key_signature;
    friend bool operator==(const ProfilePublicKey&, const ProfilePublicKey&) = default;
};

struct LoginStartFull {
    std::string name;
    std::optional<common::Uuid> uuid;
    std::optional<ProfilePublicKey> public_key;
    friend bool operator==(const LoginStartFull&, const LoginStartFull&) = default;
};

struct VerifyToken {
    Bytes token;
    friend bool operator==(const VerifyToken&, const VerifyToken&) = default;
};
struct SignedSalt {
    std::int64_t salt = 0;
    Bytes signature;
    friend bool operator==(const SignedSalt&, const SignedSalt&) = default;
};
using EncryptionVerifyChallenge = std::variant<VerifyToken, SignedSalt>;

struct EncryptionResponseFull {
    Bytes shared_secret;
    EncryptionVerifyChallenge challenge;
};

struct V264KeyResponse {
    Bytes client_public_key;
    std::array<std::uint8_t, 32> integrity{};
};

struct ConfirmedTeleport {
    types::Location sent;
    std::int32_t teleport_id = 0;
    std::optional<types::Location> reported;
    friend bool operator==(const ConfirmedTeleport&, const ConfirmedTeleport&) = default;
};

class VersionTranslator {
public:
    using Clock = std::chrono::steady_clock;
    using Clientbound = packets::PlayClientbound;
    using Serverbound = packets::PlayServerbound;

    // The connection's translator, with the legacy-combat setting.
    static VersionTranslator with_legacy_pvp(std::int32_t protocol, bool legacy_pvp);
    // Legacy combat on (the chunk encoder and the per-thread translator).
    explicit VersionTranslator(std::int32_t protocol);

    std::int32_t protocol() const { return protocol_; }
    ProtocolVersion version() const { return ProtocolVersion::unchecked(protocol_); }
    ClientboundRow clientbound_row() const { return ClientboundRow(clientbound_row_, 81); }
    ServerboundRow serverbound_row() const { return ServerboundRow(serverbound_row_, 37); }
    // Re-targets the rows to another protocol (the per-thread translator).
    void retarget(std::int32_t protocol);

    // ---- play ----

    // The client's packets for one native packet (possibly none), or the
    // error of a chunk or light encoder.
    ProtocolResult<PacketList> encode_play_clientbound(const Clientbound& packet);
    // The native packet of one client packet, nothing (consumed or ignored), or an error.
    ProtocolResult<std::optional<Serverbound>> decode_play_serverbound(std::int32_t packet_id,
                                                                       ByteView payload);
    ProtocolResult<std::optional<Serverbound>> decode_play_serverbound_at(std::int32_t packet_id,
                                                                          ByteView payload,
                                                                          Clock::time_point now);

    // ---- login ----

    ProtocolResult<LoginStartFull> decode_login_start_full(std::int32_t packet_id,
                                                           ByteView payload) const;
    ProtocolResult<std::pair<std::string, std::optional<common::Uuid>>> decode_login_start(
        std::int32_t packet_id, ByteView payload) const;
    ProtocolResult<EncryptionResponseFull> decode_encryption_response_full(std::int32_t packet_id,
                                                                           ByteView payload) const;
    ProtocolResult<std::pair<Bytes, Bytes>> decode_encryption_response(std::int32_t packet_id,
                                                                       ByteView payload) const;
    ProtocolResult<V264KeyResponse> decode_v26_4_key_response(std::int32_t packet_id,
                                                              ByteView payload) const;
    ProtocolResult<void> decode_v26_4_options_applied(std::int32_t packet_id,
                                                      ByteView payload) const;
    RawPacket encode_login_disconnect(const types::ChatComponent& reason) const;
    RawPacket encode_encryption_request(std::string_view server_id, ByteView public_key,
                                        ByteView verify_token, bool should_authenticate) const;
    RawPacket encode_login_success(const common::Uuid& uuid, std::string_view name,
                                   const std::vector<types::ProfileProperty>& properties) const;
    RawPacket encode_v26_4_key_request(std::int64_t value, ByteView name, ByteView public_key,
                                       std::uint8_t flag) const;
    RawPacket encode_v26_4_apply_options(std::uint8_t flag) const;

    // ---- state operations ----

    std::int32_t alloc_teleport_id(const types::Location& location);
    void reset_world_state();
    // The vehicle the rider left and the riders it still carries; none when it rode nothing.
    std::optional<std::pair<std::int32_t, std::vector<std::int32_t>>> detach_entity_state(
        std::int32_t rider);
    void mirror_player_slot_to_open_windows(std::int16_t slot,
                                            const std::optional<types::ItemStack>& item);
    std::optional<ConfirmedTeleport> take_confirmed_teleport();
    std::optional<std::int64_t> take_pending_pong_payload();
    std::optional<std::int32_t> take_confirmed_teleport_id();
    std::optional<types::Location> take_confirmed_teleport_location();
    SpawnedEntityKind entity_kind(std::int32_t entity_id) const;

    // ---- state (the connection reads and writes some of it directly) ----

    bool legacy_pvp = true;
    // World and player.
    std::optional<std::int32_t> player_entity_id;
    std::int8_t dimension = 0;
    std::int32_t view_distance = 8;
    std::uint8_t online_mode = 0;
    bool login_compression = false;
    // Entities.
    std::unordered_map<std::int32_t, SpawnedEntityKind> entity_kinds;
    std::unordered_set<std::int32_t> hand_active_entities;
    std::unordered_map<std::int32_t, std::int32_t> passenger_map;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> vehicle_map;
    // Windows.
    std::optional<types::ItemStack> carried_item;
    std::unordered_map<std::uint8_t,
                       std::unordered_map<std::int16_t, std::optional<types::ItemStack>>>
        window_mirror;
    std::unordered_map<std::uint8_t, std::int16_t> container_sizes;
    std::unordered_set<std::uint8_t> brewing_stand_windows;
    std::int32_t state_id = 1;
    // Teleports.
    std::int32_t next_teleport_id = 1;
    std::deque<std::pair<std::int32_t, types::Location>> pending_teleports;
    std::deque<ConfirmedTeleport> confirmed_teleports;
    std::deque<types::Location> confirmed_teleport_locations;
    // Requests awaiting the connection.
    std::deque<std::int64_t> pending_pongs;
    std::optional<std::int32_t> pending_block_ack;
    bool right_clicked = false;
    std::optional<std::pair<float, float>> use_item_rotation;
    // Serverbound bookkeeping.
    struct BlockPlacement {
        bool sequenced = false;
        std::int32_t sequence = 0;
        Clock::time_point at;
    };
    struct InteractAt {
        std::int32_t target = 0;
        Clock::time_point at;
    };
    std::optional<BlockPlacement> last_block_placement;
    std::optional<InteractAt> pending_interact_at;
    bool sneaking = false;
    std::int32_t tab_complete_transaction_id = 0;
    std::pair<std::int32_t, std::int32_t> tab_complete_span{0, 0};
    // Sounds.
    std::uint64_t sound_seed = 0x9E3779B97F4A7C15ULL;
    // The world the client sees, read for block changes of clients 393 and later; without
    // it a changed block is translated alone.
    std::shared_ptr<const NeighbourBlocks> neighbour_blocks;

    static constexpr std::size_t kQueueLimit = 256;

private:
    VersionTranslator(std::int32_t protocol, bool legacy_pvp_on);

    std::int32_t protocol_;
    const std::int32_t* clientbound_row_;
    const std::int32_t* serverbound_row_;
};

// "minecraft:brand" as "MC|Brand" and so on; other names unchanged.
std::string translate_channel_inbound(std::string_view channel);
std::string translate_channel_outbound(std::string_view channel, std::int32_t protocol);
// (start, length) in UTF-16 units of the text being completed.
std::pair<std::int32_t, std::int32_t> compute_tab_complete_span(std::string_view text);

// The block-position word of each protocol range and its reader.
void write_versioned_position(PacketWriter& w, const types::BlockPos& p, std::int32_t protocol);
ProtocolResult<types::BlockPos> read_versioned_position(PacketReader& r, std::int32_t protocol);
// The packed low-precision vector of protocol 773 and later.
void write_lp_vec3(PacketWriter& w, double x, double y, double z);
ProtocolResult<std::array<double, 3>> read_lp_vec3(PacketReader& r);

}  // namespace orvane::protocol::multiversion
