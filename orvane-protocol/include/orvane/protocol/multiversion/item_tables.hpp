// Item ids, tags and data-component ids of newer clients.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace orvane::protocol::multiversion {

// The wire item id of a 1.8 item: 0 for an id below 1, 1 for an unknown item.
std::uint16_t item_to_wire(std::int32_t protocol, std::int16_t item_id, std::int16_t damage);
// The 1.8 item id and damage of a wire item id: (0, 0) below 1, (1, 0) when unknown.
std::pair<std::int16_t, std::uint16_t> wire_to_item(std::int32_t protocol, std::int32_t wire);

// Registry ids of a tag for the client; empty for an unknown tag or an older client.
std::span<const std::uint32_t> block_tag_ids(std::int32_t protocol, std::string_view name);
std::span<const std::uint32_t> fluid_tag_ids(std::int32_t protocol, std::string_view name);
std::span<const std::uint32_t> mining_block_tag_ids(std::int32_t protocol, std::string_view name);

std::optional<std::int32_t> data_component_name_to_id(std::int32_t protocol, std::string_view name);
std::optional<std::string_view> data_component_id_to_name(std::int32_t protocol, std::int32_t id);

}  // namespace orvane::protocol::multiversion
