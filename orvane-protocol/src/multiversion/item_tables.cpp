// Lookups in the generated item, tag and data-component tables.
#include "orvane/protocol/multiversion/item_tables.hpp"

#include <algorithm>
#include <iterator>

#include "generated/shifts_1_13_1.hpp"
#include "generated/tables.hpp"
#include "orvane/protocol/multiversion/registries.hpp"
#include "orvane/protocol/multiversion/version.hpp"
#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

using namespace types::versions;

namespace g = generated;

namespace {

// Gives a view into kTagIds without copying; a count of 0 gives an empty span.
std::span<const std::uint32_t> ids_of(const g::Span& s) {
    return {g::kTagIds + s.first, s.count};
}

// Binary search, so the names must be in ascending order. The position found serves callers as the
// column of the matching tag table, which ties the order of both tables together.
template <std::size_t N>
std::optional<std::size_t> find_sorted(const std::string_view (&names)[N], std::string_view key) {
    const auto* it = std::lower_bound(std::begin(names), std::end(names), key);
    if (it == std::end(names) || *it != key) return std::nullopt;
    return static_cast<std::size_t>(it - std::begin(names));
}

// Keys hold the item id in the high 16 bits and the damage in the low 16, in ascending order. The
// position is the column in kItemsFwd.
std::optional<std::size_t> find_key(std::uint32_t key) {
    const auto* end = std::end(g::kItemKeyTable);
    const auto* it = std::lower_bound(std::begin(g::kItemKeyTable), end, key);
    if (it == end || *it != key) return std::nullopt;
    return static_cast<std::size_t>(it - std::begin(g::kItemKeyTable));
}

}  // namespace

// Looks for the exact id and damage first, then for the id with damage 0. Item 5 with damage 2
// tries 0x50002, then 0x50000. An empty item gives 0, and one without a mapping gives 1, so it
// doesn't vanish from the slot.
std::uint16_t item_to_wire(std::int32_t protocol, std::int16_t item_id, std::int16_t damage) {
    if (item_id < 1) return 0;
    // Negative damage becomes 0 here; its sign bits would otherwise run into the id half of the
    // key.
    std::uint32_t part = damage < 1 ? 0 : static_cast<std::uint32_t>(damage);
    // For 373 only bit 0x4000 takes part in the key: damage 0x4005 looks up 0x4000, and 0x2005
    // looks up 0.
    if (item_id == 373) part = static_cast<std::uint32_t>(damage) & 0x4000;
    const std::uint32_t id = static_cast<std::uint32_t>(item_id) << 16;
    auto col = find_key(id | part);
    if (!col) col = find_key(id);
    if (!col) return 1;
    const std::uint8_t epoch = epoch_index(protocol);
    if (epoch >= g::kDataEpochs) return 1;
    const std::uint16_t wire = g::kItemsFwd[epoch][*col];
    if (protocol != g::kShiftedProtocol) return wire;
    return static_cast<std::uint16_t>(g::shift_by_runs(g::kShiftedItems, wire));
}

// Reverse of item_to_wire, with the same fallbacks: {0, 0} for empty and {1, 0} for an id that has
// no record.
std::pair<std::int16_t, std::uint16_t> wire_to_item(std::int32_t protocol, std::int32_t wire) {
    if (wire < 1) return {0, 0};
    // The search key below is cut to 16 bits, so without this test 65537 would be searched as 1.
    if (wire >= 65536) return {1, 0};
    // The records are keyed by unshifted ids, so the shift must be undone before the search.
    if (protocol == g::kShiftedProtocol)
        wire = static_cast<std::int32_t>(
            g::shift_by_runs(g::kShiftedItemsBack, static_cast<std::uint32_t>(wire)));
    const g::Span span = g::kItemsRevIndex[epoch_index(protocol)];
    const auto* first = g::kItemsRev + span.first;
    const auto* last = first + span.count;
    const auto* it =
        std::lower_bound(first, last, static_cast<std::uint16_t>(wire),
                         [](const g::ItemRecord& r, std::uint16_t w) { return r.wire < w; });
    // lower_bound stops at the first record not below the key, which may be a different wire id.
    if (it == last || it->wire != wire) return {1, 0};
    return {it->id, it->damage};
}

// The general tag table is asked first, and a name it lacks falls through to the mining tags. An
// unknown name therefore ends as an empty span, the same result as for a protocol before v1_13.
std::span<const std::uint32_t> block_tag_ids(std::int32_t protocol, std::string_view name) {
    if (protocol < v1_13) return {};
    const std::string_view key = strip_minecraft_prefix(name);
    if (const auto col = find_sorted(g::kBlockTagNames, key))
        return ids_of(g::kBlockTags[epoch_index(protocol)][*col]);
    return mining_block_tag_ids(protocol, name);
}

std::span<const std::uint32_t> fluid_tag_ids(std::int32_t protocol, std::string_view name) {
    if (protocol < v1_13) return {};
    const auto col = find_sorted(g::kFluidTagNames, strip_minecraft_prefix(name));
    if (!col) return {};
    return ids_of(g::kFluidTags[epoch_index(protocol)][*col]);
}

std::span<const std::uint32_t> mining_block_tag_ids(std::int32_t protocol, std::string_view name) {
    if (protocol < v1_17) return {};
    const auto col = find_sorted(g::kMiningTagNames, strip_minecraft_prefix(name));
    if (!col) return {};
    // The first row of this table belongs to epoch 6, so epoch 8 reads row 2. The version check
    // above must stay ahead of the subtraction.
    return ids_of(g::kMiningTags[epoch_index(protocol) - 6][*col]);
}

// Searches the epoch's slice of kComponentsSorted, which must be ordered by name within each
// slice. The id comes from the record, as the position there says nothing about it.
std::optional<std::int32_t> data_component_name_to_id(std::int32_t protocol,
                                                      std::string_view name) {
    if (protocol < v1_20_5) return std::nullopt;
    const g::Span span = g::kComponentIndex[epoch_index(protocol)];
    const auto* first = g::kComponentsSorted + span.first;
    const auto* last = first + span.count;
    const std::string_view key = strip_minecraft_prefix(name);
    const auto* it = std::lower_bound(
        first, last, key, [](const g::NamedId& e, std::string_view k) { return e.name < k; });
    if (it == last || it->name != key) return std::nullopt;
    return it->id;
}

// Uses the same slice bounds as the name lookup, but on kComponentNames, where the offset in the
// slice is the id: with a slice starting at 100, id 3 reads entry 103.
std::optional<std::string_view> data_component_id_to_name(std::int32_t protocol, std::int32_t id) {
    if (protocol < v1_20_5 || id < 0) return std::nullopt;
    const g::Span span = g::kComponentIndex[epoch_index(protocol)];
    if (static_cast<std::uint32_t>(id) >= span.count) return std::nullopt;
    return g::kComponentNames[span.first + static_cast<std::uint32_t>(id)];
}

}  // namespace orvane::protocol::multiversion
