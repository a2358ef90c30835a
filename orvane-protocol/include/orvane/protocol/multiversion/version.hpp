// Protocol versions of the multi-version layer: the version policy, version
// names, eras (cache keys shared by one client generation), table epochs and
// the packet-id rows of every accepted protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "orvane/types/generated/protocol_versions.hpp"

namespace orvane::protocol::multiversion {

inline constexpr std::int32_t kNativeProtocol = types::versions::v1_8;
// The newest listed protocol; anything above it is a "future" protocol.
using types::versions::kNewestListedProtocol;
inline constexpr std::size_t kClientboundSlotCount = 81;
inline constexpr std::size_t kServerboundSlotCount = 37;

using ClientboundRow = std::span<const std::int32_t, kClientboundSlotCount>;
using ServerboundRow = std::span<const std::int32_t, kServerboundSlotCount>;

// A client's protocol number, accepted by the version policy.
class ProtocolVersion {
public:
    // The version policy: nothing when the protocol is refused.
    static std::optional<ProtocolVersion> from_protocol_with_policy(std::int32_t protocol,
                                                                    std::int32_t min_protocol,
                                                                    std::int32_t max_protocol,
                                                                    bool allow_future);
    // Only for protocols the caller knows to be accepted (tests, the per-thread translator).
    static constexpr ProtocolVersion unchecked(std::int32_t protocol) {
        return ProtocolVersion(protocol);
    }

    constexpr std::int32_t protocol() const { return protocol_; }
    std::string_view name() const { return name(protocol_); }
    // "1.20.4 (765)".
    std::string to_string() const;

    // The version name of any number: "1.8.9+" for an unlisted one below 780,
    // "26.4.1+" from 780.
    static std::string_view name(std::int32_t protocol);
    static bool is_listed(std::int32_t protocol);
    static std::uint8_t era(std::int32_t protocol);
    static ClientboundRow clientbound_ids(std::int32_t protocol);
    static ServerboundRow serverbound_ids(std::int32_t protocol);

    friend constexpr bool operator==(ProtocolVersion, ProtocolVersion) = default;

private:
    constexpr explicit ProtocolVersion(std::int32_t protocol) : protocol_(protocol) {}
    std::int32_t protocol_;
};

// The index (0 to 26) into every generated table.
std::uint8_t epoch_index(std::int32_t protocol);
// True for epochs whose block, item, entity and tag tables exist (public data).
bool epoch_has_tables(std::uint8_t epoch);
std::uint8_t clientbound_row_index(std::int32_t protocol);
std::uint8_t serverbound_row_index(std::int32_t protocol);

}  // namespace orvane::protocol::multiversion

template <>
struct fmt::formatter<orvane::protocol::multiversion::ProtocolVersion>
    : fmt::formatter<std::string_view> {
    template <class FormatContext>
    auto format(const orvane::protocol::multiversion::ProtocolVersion& v,
                FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(v.to_string(), ctx);
    }
};
