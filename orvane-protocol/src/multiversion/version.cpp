// The version policy and the lookups of version names, eras, epochs and rows.
#include "orvane/protocol/multiversion/version.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "generated/tables.hpp"

namespace orvane::protocol::multiversion {

namespace g = generated;

namespace {

// The binary search requires the names to be sorted by ascending protocol. lower_bound returns the
// first entry not below the number, so a number in a gap lands on its successor and is rejected by
// the comparison. The test against the end must come first.
const g::ProtocolName* find_name(std::int32_t protocol) {
    const auto* end = std::end(g::kProtocolNames);
    const auto* it =
        std::lower_bound(std::begin(g::kProtocolNames), end, protocol,
                         [](const g::ProtocolName& n, std::int32_t p) { return n.protocol < p; });
    return it != end && it->protocol == protocol ? it : nullptr;
}

// Every lookup by protocol number reads one byte: the bounds are unrolled
// into a table over the protocols up to kDirect at compile time.
constexpr std::int32_t kDirect = 1024;

template <std::size_t N>
constexpr std::array<std::uint8_t, kDirect> unroll(const g::Bound (&bounds)[N]) {
    std::array<std::uint8_t, kDirect> out{};
    for (std::int32_t p = 0; p < kDirect; ++p) out[p] = g::bound_value(bounds, N, p);
    return out;
}

constexpr auto kEras = unroll(g::kEraBounds);
constexpr auto kEpochs = unroll(g::kEpochBounds);
constexpr auto kClientboundRows = unroll(g::kClientboundRowBounds);
constexpr auto kServerboundRows = unroll(g::kServerboundRowBounds);

// `direct` and `bounds` must describe the same table, so that both paths give the same answer.
// Numbers from 0 to 1023 are read directly; negative ones and those from 1024 on go through the
// bounds.
template <std::size_t N>
std::uint8_t bound(const std::array<std::uint8_t, kDirect>& direct, const g::Bound (&bounds)[N],
                   std::int32_t protocol) {
    if (protocol >= 0 && protocol < kDirect) return direct[protocol];
    return g::bound_value(bounds, N, protocol);
}

}  // namespace

std::optional<ProtocolVersion> ProtocolVersion::from_protocol_with_policy(std::int32_t protocol,
                                                                          std::int32_t min_protocol,
                                                                          std::int32_t max_protocol,
                                                                          bool allow_future) {
    // Snapshot versions number themselves with bit 30 set. They would compare as larger than any
    // release and could slip through as future versions, so they are refused before any range
    // test, whatever the policy.
    if ((protocol & 0x40000000) != 0) return std::nullopt;
    // The native protocol is the floor even if the policy names a lower minimum.
    if (protocol < kNativeProtocol || protocol < min_protocol) return std::nullopt;
    if (protocol > max_protocol) {
        // A maximum below the newest listed protocol is a hard ceiling, even with allow_future.
        // Only a maximum that covers the whole list lets later versions pass.
        if (allow_future && max_protocol >= kNewestListedProtocol) return ProtocolVersion(protocol);
        return std::nullopt;
    }
    // Reached when the policy's maximum lies beyond the list: the number is within the limits but
    // unknown, so allow_future decides.
    if (protocol > kNewestListedProtocol) {
        if (allow_future) return ProtocolVersion(protocol);
        return std::nullopt;
    }
    // Numbers in the gaps between listed versions are refused, even though they lie inside the
    // allowed range.
    if (is_listed(protocol)) return ProtocolVersion(protocol);
    return std::nullopt;
}

std::string ProtocolVersion::to_string() const {
    return fmt::format("{} ({})", name(), protocol_);
}

std::string_view ProtocolVersion::name(std::int32_t protocol) {
    if (const auto* n = find_name(protocol)) return n->name;
    // Both names are for numbers missing from the list: one up to the newest listed protocol, the
    // other beyond it.
    return protocol <= kNewestListedProtocol ? g::kUnlistedName : g::kFutureName;
}

bool ProtocolVersion::is_listed(std::int32_t protocol) {
    return find_name(protocol) != nullptr;
}

std::uint8_t ProtocolVersion::era(std::int32_t protocol) {
    return bound(kEras, g::kEraBounds, protocol);
}

// The row is a view into the static id table, not a copy, so it can be kept and its pointer
// cached, as the translator does.
ClientboundRow ProtocolVersion::clientbound_ids(std::int32_t protocol) {
    return ClientboundRow(g::kClientboundIds[clientbound_row_index(protocol)],
                          kClientboundSlotCount);
}

ServerboundRow ProtocolVersion::serverbound_ids(std::int32_t protocol) {
    return ServerboundRow(g::kServerboundIds[serverbound_row_index(protocol)],
                          kServerboundSlotCount);
}

std::uint8_t epoch_index(std::int32_t protocol) {
    return bound(kEpochs, g::kEpochBounds, protocol);
}

// Epochs are counted from 0, and those with tables come first. The assertions below pin the border
// between the two groups.
bool epoch_has_tables(std::uint8_t epoch) {
    return epoch < g::kDataEpochs;
}

std::uint8_t clientbound_row_index(std::int32_t protocol) {
    return bound(kClientboundRows, g::kClientboundRowBounds, protocol);
}

std::uint8_t serverbound_row_index(std::int32_t protocol) {
    return bound(kServerboundRows, g::kServerboundRowBounds, protocol);
}

// The policy and the fallback names compare against this constant and not against the list, so a
// new last entry must come with a new constant.
static_assert(std::end(g::kProtocolNames)[-1].protocol == kNewestListedProtocol);
// The newest tabled protocol is the last of the epochs with tables.
static_assert(g::bound_value(g::kEpochBounds, std::size(g::kEpochBounds),
                             types::versions::kNewestTabledProtocol) == g::kDataEpochs - 1);
// The very next protocol already falls into the first epoch without tables, so the border is exact
// from both sides.
static_assert(g::bound_value(g::kEpochBounds, std::size(g::kEpochBounds),
                             types::versions::kNewestTabledProtocol + 1) == g::kDataEpochs);
// The rows are built with the header's slot counts over generated arrays. A count that is too
// large would make a row reach past its array.
static_assert(g::kClientboundSlots == kClientboundSlotCount);
static_assert(g::kServerboundSlots == kServerboundSlotCount);

}  // namespace orvane::protocol::multiversion
