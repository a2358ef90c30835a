// The configuration state of clients from 764: its packets, their codecs per
// protocol, and the content the server sends, built once per key and shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/protocol/multiversion/nbt_value.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/protocol/reader.hpp"
#include "orvane/types/chat.hpp"

namespace orvane::protocol::multiversion::config_phase {

struct KnownPack {
    std::string namespace_;
    std::string id;
    std::string version;
    bool operator==(const KnownPack&) const = default;
};

struct RegistryEntry {
    std::string id;
    std::optional<Bytes> data;  // one nameless network-NBT tag
    bool operator==(const RegistryEntry&) const = default;
};

namespace sb {
struct ClientInformation {
    std::string locale;
    std::uint8_t view_distance = 0;
    std::int32_t chat_mode = 0;
    bool chat_colors = false;
    std::uint8_t displayed_skin_parts = 0;
    std::int32_t main_hand = 0;
    bool enable_text_filtering = false;
    bool allow_server_listings = false;
    std::optional<std::int32_t> particle_status;
    bool operator==(const ClientInformation&) const = default;
};
struct CookieResponse {
    std::string key;
    std::optional<Bytes> payload;
    bool operator==(const CookieResponse&) const = default;
};
struct PluginMessage {
    std::string channel;
    Bytes data;
    bool operator==(const PluginMessage&) const = default;
};
struct AcknowledgeFinishConfiguration {
    bool operator==(const AcknowledgeFinishConfiguration&) const = default;
};
struct KeepAlive {
    std::int64_t id = 0;
    bool operator==(const KeepAlive&) const = default;
};
struct Pong {
    std::int32_t id = 0;
    bool operator==(const Pong&) const = default;
};
struct ResourcePackResponse {
    std::array<std::uint8_t, 16> pack_id{};
    std::int32_t result = 0;
    bool operator==(const ResourcePackResponse&) const = default;
};
struct SelectKnownPacks {
    std::vector<KnownPack> packs;
    bool operator==(const SelectKnownPacks&) const = default;
};
struct CustomClickAction {
    std::string id;
    Bytes payload;
    bool operator==(const CustomClickAction&) const = default;
};
struct AcceptCodeOfConduct {
    bool operator==(const AcceptCodeOfConduct&) const = default;
};
}  // namespace sb

struct ConfigServerbound {
    using Value = std::variant<sb::ClientInformation, sb::CookieResponse, sb::PluginMessage,
                               sb::AcknowledgeFinishConfiguration, sb::KeepAlive, sb::Pong,
                               sb::ResourcePackResponse, sb::SelectKnownPacks,
                               sb::CustomClickAction, sb::AcceptCodeOfConduct>;
    Value value;

    static ProtocolResult<ConfigServerbound> decode(std::int32_t id, ByteView payload,
                                                    std::int32_t protocol);
    // (-1, bytes) where the protocol lacks the variant.
    std::pair<std::int32_t, Bytes> encode(std::int32_t protocol) const;
};

namespace cbc {
struct PluginMessage {
    std::string channel;
    Bytes data;
};
struct Disconnect {
    types::ChatComponent reason;
};
struct FinishConfiguration {};
struct KeepAlive {
    std::int64_t id = 0;
};
struct Ping {
    std::int32_t id = 0;
};
// The whole codec (764, 765) or one registry's entries (from 766).
struct RegistryData {
    std::optional<Bytes> codec;
    std::string registry;
    std::vector<RegistryEntry> entries;
};
struct UpdateTags {
    std::vector<RegistryTags> registries;
};
struct SelectKnownPacks {
    std::vector<KnownPack> packs;
};
}  // namespace cbc

struct ConfigClientbound {
    using Value =
        std::variant<cbc::PluginMessage, cbc::Disconnect, cbc::FinishConfiguration, cbc::KeepAlive,
                     cbc::Ping, cbc::RegistryData, cbc::UpdateTags, cbc::SelectKnownPacks>;
    Value value;

    // What a client reads; the server itself only encodes these.
    static ProtocolResult<ConfigClientbound> decode(std::int32_t id, ByteView payload,
                                                    std::int32_t protocol);
    // (-1, bytes) where the protocol lacks the variant.
    std::pair<std::int32_t, Bytes> encode(std::int32_t protocol) const;
};

ProtocolResult<std::vector<KnownPack>> decode_known_packs(PacketReader& reader, std::size_t max);
// One nameless network-NBT tag (type byte and payload), checked under a budget.
ProtocolResult<Bytes> skip_single_nameless_nbt_tag(PacketReader& reader);
ProtocolResult<void> skip_payload_inner(PacketReader& reader, std::uint8_t tag, std::size_t depth,
                                        NbtBudget& budget);
std::pair<std::int32_t, Bytes> per_registry_packet(std::int32_t protocol, std::string registry,
                                                   std::vector<RegistryEntry> entries);

// ---- content ----

inline constexpr std::string_view kServerBrand = "Orvane 1.8.9-26.4.1";

using PacketList = std::vector<std::pair<std::int32_t, Bytes>>;
using SharedPacketList =
    std::shared_ptr<const std::vector<std::pair<std::int32_t, std::shared_ptr<const Bytes>>>>;
using FrameList = std::shared_ptr<const std::vector<std::shared_ptr<const Bytes>>>;

std::vector<std::string_view> core_pack_versions(std::int32_t protocol);
PacketList build_pre_known_packs_config_packets(std::int32_t protocol, std::string_view brand);
bool client_accepted_minecraft_core_pack(const std::vector<KnownPack>& packs,
                                         std::int32_t protocol);
// Registry data, tags and finish. Fails only for a protocol without registry data.
// One registry-data packet per registry the protocol (766 or later) has.
PacketList build_registry_data_packets(std::int32_t protocol, bool core_accepted);
ProtocolResult<PacketList> build_post_known_packs_config_packets_uncached(std::int32_t protocol,
                                                                          bool core_accepted);
ProtocolResult<SharedPacketList> build_post_known_packs_config_packets_cached(std::int32_t protocol,
                                                                              bool core_accepted);
ProtocolResult<PacketList> build_post_known_packs_config_packets(std::int32_t protocol,
                                                                 bool core_accepted);
// Complete unencrypted frames for a compression threshold (-1: off). A packet that fails to
// frame is an error.
ProtocolResult<FrameList> build_post_known_packs_config_preframed(std::int32_t protocol,
                                                                  bool core_accepted,
                                                                  std::int32_t threshold);
// The same frames under a frame size limit, built each time and not stored.
ProtocolResult<FrameList> frame_post_known_packs_config_packets(std::int32_t protocol,
                                                                bool core_accepted,
                                                                std::int32_t threshold,
                                                                std::size_t limit);
std::size_t post_known_packs_preframed_cache_size();

// The enchantment names in registry order (alphabetical; "lunge" from 774).
std::vector<std::string_view> enchantments_for_protocol(std::int32_t protocol);

// The configuration-phase tags of 764 and later, cached per protocol capped at 779.
std::shared_ptr<const cbc::UpdateTags> build_update_tags_packet_cached(std::int32_t protocol);
cbc::UpdateTags build_update_tags_packet(std::int32_t protocol);
cbc::UpdateTags build_update_tags_packet_uncached(std::int32_t protocol);

}  // namespace orvane::protocol::multiversion::config_phase
