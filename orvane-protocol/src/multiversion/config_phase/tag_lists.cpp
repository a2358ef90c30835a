// Tag helpers shared by the play-state and configuration-phase tags.
#include <algorithm>
#include <array>

#include "orvane/protocol/multiversion/item_tables.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/tags.hpp"
#include "orvane/protocol/writer.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion::config_phase {

using namespace types::versions;

namespace {

// Builds tag data for the wire: numeric id lists are gathered from items, entity names or fluid
// names, and append_tag_list then serializes finished tags. The fluid arrays here are a fallback,
// used when the protocol's own table has no ids for the name.
constexpr std::array<std::uint32_t, 2> kLava{4, 3};
constexpr std::array<std::uint32_t, 2> kWater{2, 1};
constexpr std::array<std::uint32_t, 1> kLavaFrom778{2};
constexpr std::array<std::uint32_t, 1> kWaterFrom778{1};

void append_string(Bytes& out, std::string_view s) {
    append_varint(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

// Ids keep the order of first appearance. A wire id of 0 is skipped, and so is one already
// collected, since two items may map to the same id.
std::vector<std::int32_t> collect_item_tag_ids(std::int32_t protocol,
                                               std::span<const std::int16_t> items) {
    std::vector<std::int32_t> out;
    out.reserve(items.size());
    for (const std::int16_t item : items) {
        const std::int32_t wire = item_to_wire(protocol, item, 0);
        if (wire == 0 || std::find(out.begin(), out.end(), wire) != out.end()) continue;
        out.push_back(wire);
    }
    return out;
}

// Names the protocol doesn't know are left out, so the result can be shorter than the input.
std::vector<std::int32_t> collect_entity_tag_ids(std::int32_t protocol,
                                                 std::span<const std::string_view> names) {
    std::vector<std::int32_t> out;
    out.reserve(names.size());
    for (const std::string_view name : names)
        if (const auto id = entity_type_by_name(protocol, name)) out.push_back(*id);
    return out;
}

// Returned fallback spans point at static arrays and stay valid. An unknown fluid gives an empty
// span.
std::span<const std::uint32_t> resolved_fluid_tag_ids(std::int32_t protocol,
                                                      std::string_view name) {
    if (const auto ids = fluid_tag_ids(protocol, name); !ids.empty()) return ids;
    const bool newer = protocol >= v26_4;
    // The explicit span gives both branches one type, as the arrays differ in length.
    if (name == "lava") return newer ? std::span<const std::uint32_t>(kLavaFrom778) : kLava;
    if (name == "water") return newer ? std::span<const std::uint32_t>(kWaterFrom778) : kWater;
    return {};
}

void append_tag_list(Bytes& out, std::span<const Tag> tags) {
    append_varint(out, static_cast<std::int32_t>(tags.size()));
    for (const Tag& tag : tags) {
        append_string(out, tag.name);
        // A tag without ids is still written, with a count of 0.
        append_varint(out, static_cast<std::int32_t>(tag.ids.size()));
        for (const std::int32_t id : tag.ids) append_varint(out, id);
    }
}

}  // namespace orvane::protocol::multiversion::config_phase
