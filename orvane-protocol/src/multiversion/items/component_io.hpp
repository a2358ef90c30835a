// Shared pieces of the data-component reader: the record of kept values, the
// budgeted primitive readers and the component dispatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "item_data.hpp"

// Returns the error of a failed step from the enclosing function. The result's
// name carries the line, so a step nested in another step's lambda shadows nothing.
#define ORVANE_ITEM_TRY_NAME2(a, b) a##b
#define ORVANE_ITEM_TRY_NAME(line) ORVANE_ITEM_TRY_NAME2(try_result_, line)
#define ORVANE_ITEM_TRY(expr) ORVANE_ITEM_TRY_AT(expr, ORVANE_ITEM_TRY_NAME(__LINE__))
#define ORVANE_ITEM_TRY_AT(expr, result)                                                    \
    do {                                                                                    \
        if (auto result = (expr); !result) return ::orvane::protocol::fail(result.error()); \
    } while (0)

namespace orvane::protocol::multiversion {

// The values a client's components carry that 1.8 item NBT can hold.
struct DecodedComponentNbt {
    NbtEntries extra_entries;
    bool unbreakable = false;
    std::optional<std::int32_t> repair_cost;
    std::optional<std::int32_t> custom_potion_color;
    std::vector<ParsedPotionEffect> potion_effects;
    std::vector<std::pair<std::int16_t, std::int16_t>> enchantments;
    std::vector<std::pair<std::int16_t, std::int16_t>> stored_enchantments;
    std::uint32_t hide_flags = 0;
    std::optional<NbtValue> skull_owner;
    std::vector<std::pair<std::string, std::int32_t>> banner_patterns;
    std::optional<std::string> custom_name;
    std::optional<std::vector<std::string>> lore;
    std::optional<std::int32_t> dyed_color;
};

// The item's stored NBT, or none when the record holds nothing.
std::optional<Bytes> into_named_nbt_bytes(DecodedComponentNbt record);

inline constexpr std::size_t kComponentDepthLimit = 16;

ProtocolResult<void> charge_since(const PacketReader& reader, std::size_t start, NbtBudget& budget);
ProtocolResult<std::int32_t> read_checked_len(PacketReader& reader, NbtBudget& budget);
ProtocolResult<std::string_view> read_str_bounded_budgeted(PacketReader& reader, std::size_t max,
                                                           NbtBudget& budget);
ProtocolResult<std::string> read_string_bounded_budgeted(PacketReader& reader, NbtBudget& budget);
ProtocolResult<void> skip_string_budgeted(PacketReader& reader, NbtBudget& budget);
ProtocolResult<void> skip_holder_set(PacketReader& reader, NbtBudget& budget);
ProtocolResult<void> skip_network_nbt_tag(PacketReader& reader, NbtBudget& budget);
ProtocolResult<void> skip_potion_effect_data(PacketReader& reader, std::size_t depth,
                                             NbtBudget& budget);

ProtocolResult<void> read_component_patch(PacketReader& reader, std::int32_t protocol,
                                          bool delimited, std::size_t depth, std::int16_t item_id,
                                          std::int16_t& damage, DecodedComponentNbt& record,
                                          NbtBudget& budget);
ProtocolResult<void> read_component_by_name(PacketReader& reader, std::string_view name,
                                            std::int32_t protocol, std::size_t depth,
                                            std::int16_t item_id, std::int16_t& damage,
                                            DecodedComponentNbt& record, NbtBudget& budget);
// Reads a component of no 1.8 meaning; none when the name is not one of them.
std::optional<ProtocolResult<void>> skip_discarded_component(PacketReader& reader,
                                                             std::string_view name,
                                                             std::int32_t protocol,
                                                             std::size_t depth, NbtBudget& budget);
bool is_fatal_component_error(const ProtocolError& error);

// The client's banner pattern registry, in its order.
std::span<const std::string_view> banner_patterns_for_protocol(std::int32_t protocol);

}  // namespace orvane::protocol::multiversion
