// The version policy and the lookups of version names, eras, epochs and rows.
#include "orvane/protocol/multiversion/version.hpp"

#include <algorithm>
#include <iterator>

#include "generated/tables.hpp"

namespace orvane::protocol::multiversion {

namespace g = generated;

namespace {

const g::ProtocolName* find_name(std::int32_t protocol) {
    const auto* end = std::end(g::kProtocolNames);
    const auto* it =
        std::lower_bound(std::begin(g::kProtocolNames), end, protocol,
                         [](const g::ProtocolName& n, std::int32_t p) { return n.protocol < p; });
    return it != end && it->protocol == protocol ? it : nullptr;
}

template <std::size_t N>
std::uint8_t bound(const g::Bound (&bounds)[N], std::int32_t protocol) {
    return g::bound_value(bounds, N, protocol);
}

}  // namespace

std::optional<ProtocolVersion> ProtocolVersion::from_protocol_with_policy(std::int32_t protocol,
                                                                          std::int32_t min_protocol,
                                                                          std::int32_t max_protocol,
                                                                          bool allow_future) {
    if ((protocol & 0x40000000) != 0) return std::nullopt;
    if (protocol < kNativeProtocol || protocol < min_protocol) return std::nullopt;
    if (protocol > max_protocol) {
        if (allow_future && max_protocol >= kNewestListedProtocol) return ProtocolVersion(protocol);
        return std::nullopt;
    }
    if (protocol > kNewestListedProtocol) {
        if (allow_future) return ProtocolVersion(protocol);
        return std::nullopt;
    }
    if (is_listed(protocol)) return ProtocolVersion(protocol);
    return std::nullopt;
}

std::string ProtocolVersion::to_string() const {
    return fmt::format("{} ({})", name(), protocol_);
}

std::string_view ProtocolVersion::name(std::int32_t protocol) {
    if (const auto* n = find_name(protocol)) return n->name;
    return protocol <= kNewestListedProtocol ? g::kUnlistedName : g::kFutureName;
}

bool ProtocolVersion::is_listed(std::int32_t protocol) {
    return find_name(protocol) != nullptr;
}

std::uint8_t ProtocolVersion::era(std::int32_t protocol) {
    return bound(g::kEraBounds, protocol);
}

ClientboundRow ProtocolVersion::clientbound_ids(std::int32_t protocol) {
    return ClientboundRow(g::kClientboundIds[clientbound_row_index(protocol)],
                          kClientboundSlotCount);
}

ServerboundRow ProtocolVersion::serverbound_ids(std::int32_t protocol) {
    return ServerboundRow(g::kServerboundIds[serverbound_row_index(protocol)],
                          kServerboundSlotCount);
}

std::uint8_t epoch_index(std::int32_t protocol) {
    return bound(g::kEpochBounds, protocol);
}

bool epoch_has_tables(std::uint8_t epoch) {
    return epoch < g::kDataEpochs;
}

std::uint8_t clientbound_row_index(std::int32_t protocol) {
    return bound(g::kClientboundRowBounds, protocol);
}

std::uint8_t serverbound_row_index(std::int32_t protocol) {
    return bound(g::kServerboundRowBounds, protocol);
}

static_assert(g::kClientboundSlots == kClientboundSlotCount);
static_assert(g::kServerboundSlots == kServerboundSlotCount);

}  // namespace orvane::protocol::multiversion
