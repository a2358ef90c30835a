// Entity metadata in its protocol-47 form: an ordered map from index (0..31)
// to a typed value, the watched properties of an entity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvane/protocol/error.hpp"
#include "orvane/types/item.hpp"

namespace orvane::protocol {

class PacketReader;
class PacketWriter;

// Three plain 32-bit integers on the wire, not the packed block position.
struct MetadataPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend bool operator==(const MetadataPosition&, const MetadataPosition&) = default;
};

struct MetadataRotation {
    float pitch = 0;
    float yaw = 0;
    float roll = 0;
    friend bool operator==(const MetadataRotation&, const MetadataRotation&) = default;
};

// The alternative's index is the protocol-47 type code (0 Byte .. 7 Rotation).
using MetadataValue = std::variant<std::int8_t,                      // 0 Byte
                                   std::int16_t,                     // 1 Short
                                   std::int32_t,                     // 2 Int
                                   float,                            // 3 Float
                                   std::string,                      // 4 String
                                   std::optional<types::ItemStack>,  // 5 Slot
                                   MetadataPosition,                 // 6 Position
                                   MetadataRotation>;                // 7 Rotation

class EntityMetadata {
public:
    // Byte 0x7F (type 3, index 31) ends the list on the wire.
    static constexpr std::uint8_t kTerminator = 0x7F;

    // Index 10 is the skin parts of a player and the item of an item entity.
    static constexpr std::uint8_t kEntityFlags = 0;
    static constexpr std::uint8_t kCustomName = 2;
    static constexpr std::uint8_t kCustomNameVisible = 3;
    static constexpr std::uint8_t kHealth = 6;
    static constexpr std::uint8_t kSkinParts = 10;
    static constexpr std::uint8_t kItemSlot = 10;

    // The value stored at exactly `index` (not masked: above 31 is always none).
    const MetadataValue* get(std::uint8_t index) const;
    // Stores at index & 0x1F, replacing any earlier value there.
    void set(std::uint8_t index, MetadataValue value);
    EntityMetadata with(std::uint8_t index, MetadataValue value) &&;
    EntityMetadata with(std::uint8_t index, MetadataValue value) const&;

    EntityMetadata with_entity_flags(std::int8_t flags) &&;
    void set_entity_flags(std::int8_t flags);
    EntityMetadata with_custom_name(std::string_view name) &&;
    EntityMetadata with_custom_name_visible(bool visible) &&;
    void set_custom_name_visible(bool visible);
    EntityMetadata with_health(float health) &&;
    void set_health(float health);
    EntityMetadata with_skin_parts(std::int8_t parts) &&;
    void set_skin_parts(std::int8_t parts);
    EntityMetadata with_item_slot(std::optional<types::ItemStack> item) &&;
    void set_item_slot(std::optional<types::ItemStack> item);

    // Reads entries up to and including the terminator; the last entry for an
    // index wins.
    static ProtocolResult<EntityMetadata> decode(PacketReader& reader);
    // Appends the entries in ascending index order and the terminator. A Float
    // at index 31 would read as the terminator and is left out.
    void encode(PacketWriter& writer) const;
    void encode(std::vector<std::uint8_t>& out) const;

    // In ascending index order.
    const std::vector<std::pair<std::uint8_t, MetadataValue>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    friend bool operator==(const EntityMetadata&, const EntityMetadata&) = default;

private:
    // Invariant: sorted by index, indices unique and at most 31.
    std::vector<std::pair<std::uint8_t, MetadataValue>> entries_;
};

}  // namespace orvane::protocol
