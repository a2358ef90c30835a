// Tags newer clients need to climb, mine and group things by: fixed tag lists
// mapped into the numbering of each client's protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/protocol/reader.hpp"

namespace orvane::protocol::multiversion::config_phase {

struct Tag {
    std::string name;  // namespaced, "minecraft:climbable"
    std::vector<std::int32_t> ids;
    bool operator==(const Tag&) const = default;
};

struct RegistryTags {
    std::string registry;  // "minecraft:block"
    std::vector<Tag> tags;
    bool operator==(const RegistryTags&) const = default;
};

// Wire item ids of 1.8 items (damage 0), air and repeats left out, first order kept.
std::vector<std::int32_t> collect_item_tag_ids(std::int32_t protocol,
                                               std::span<const std::int16_t> items);
// Wire entity-type ids of entity names the protocol knows, in order.
std::vector<std::int32_t> collect_entity_tag_ids(std::int32_t protocol,
                                                 std::span<const std::string_view> names);
// The fluid tag's ids, with fixed values where the generated table has none.
std::span<const std::uint32_t> resolved_fluid_tag_ids(std::int32_t protocol, std::string_view name);

// Tag count, then per tag its name, id count and ids (VarInts of the unsigned pattern).
void append_tag_list(Bytes& out, std::span<const Tag> tags);

// The play-state update-tags payload (no packet id) of 393 to 763; empty elsewhere.
// The cached buffer is shared by every caller of one protocol.
std::shared_ptr<const Bytes> encode_play_update_tags_cached(std::int32_t protocol);
Bytes encode_play_update_tags(std::int32_t protocol);
Bytes encode_play_update_tags_uncached(std::int32_t protocol);

}  // namespace orvane::protocol::multiversion::config_phase
