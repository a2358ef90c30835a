// The version policy, names, eras, epochs and packet-id rows.
#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/packet_ids.hpp"
#include "orvane/protocol/multiversion/version.hpp"

namespace orvane::protocol::multiversion {
namespace {

std::optional<std::int32_t> accept(std::int32_t p, std::int32_t min, std::int32_t max,
                                   bool future) {
    auto v = ProtocolVersion::from_protocol_with_policy(p, min, max, future);
    if (!v) return std::nullopt;
    return v->protocol();
}

TEST(VersionPolicy, AcceptsListedProtocolsWithinTheBounds) {
    struct Case {
        std::int32_t protocol, min, max;
        bool future, accepted;
    };
    const Case cases[] = {
        {47, 47, 779, false, true},
        {46, 0, 779, true, false},
        {0x40000000 + 47, 0, 779, true, false},
        {0x40000000 + 800, 0, 800, true, false},
        {780, 47, 779, false, false},
        {780, 47, 779, true, true},
        {761, 47, 760, true, false},
        {790, 47, 800, false, false},
        {752, 47, 779, false, false},
        {751, 47, 779, false, true},
        {753, 47, 779, false, true},
        {754, 47, 779, false, true},
        {500, 47, 779, true, false},
        {107, 108, 779, false, false},
        {5000, 47, 779, true, true},
        {-1, -100, 779, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        EXPECT_EQ(accept(c.protocol, c.min, c.max, c.future).has_value(), c.accepted);
    }
}

TEST(VersionNames, NameEveryListedProtocolAndTheTwoFallbacks) {
    EXPECT_EQ(ProtocolVersion::name(47), "1.8.9");
    EXPECT_EQ(ProtocolVersion::name(773), "1.21.10");
    EXPECT_EQ(ProtocolVersion::name(775), "26.1.2");
    EXPECT_EQ(ProtocolVersion::name(779), "26.4.1");
    EXPECT_EQ(ProtocolVersion::name(752), "1.8.9+");
    EXPECT_EQ(ProtocolVersion::name(12), "1.8.9+");
    EXPECT_EQ(ProtocolVersion::name(780), "26.4.1+");
    EXPECT_EQ(ProtocolVersion::unchecked(765).to_string(), "1.20.4 (765)");
    EXPECT_EQ(fmt::format("{}", *ProtocolVersion::from_protocol_with_policy(800, 47, 779, true)),
              "26.4.1+ (800)");
}

TEST(VersionGroups, ErasEpochsAndRowsFollowTheirBoundaries) {
    EXPECT_EQ(epoch_index(393), 0);
    EXPECT_EQ(epoch_index(394), 1);
    EXPECT_EQ(epoch_index(736), 4);
    EXPECT_EQ(epoch_index(737), 5);
    EXPECT_EQ(epoch_index(761), 9);
    EXPECT_EQ(epoch_index(777), 25);
    EXPECT_EQ(epoch_index(5000), 26);
    EXPECT_EQ(epoch_index(47), 0);
    EXPECT_EQ(ProtocolVersion::era(106), 0);
    EXPECT_EQ(ProtocolVersion::era(107), 1);
    EXPECT_EQ(ProtocolVersion::era(759), 12);
    EXPECT_EQ(ProtocolVersion::era(770), 23);
    EXPECT_EQ(ProtocolVersion::era(771), 24);
    EXPECT_EQ(ProtocolVersion::era(772), 24);
    EXPECT_EQ(ProtocolVersion::era(777), 29);
    EXPECT_EQ(ProtocolVersion::era(778), 30);
    EXPECT_EQ(ProtocolVersion::era(100000), 30);
    EXPECT_EQ(clientbound_row_index(771), 20);
    EXPECT_EQ(clientbound_row_index(772), 20);
    EXPECT_EQ(serverbound_row_index(771), 19);
    EXPECT_EQ(serverbound_row_index(772), 19);
    EXPECT_EQ(clientbound_row_index(340), 4);
    EXPECT_EQ(serverbound_row_index(340), 3);
    EXPECT_EQ(clientbound_row_index(47), 0);
    EXPECT_EQ(clientbound_row_index(9999), 24);
    EXPECT_EQ(serverbound_row_index(9999), 21);
}

TEST(PacketIds, RowsHoldTheNativeIdsAndTheNewestOnes) {
    const auto native = ProtocolVersion::clientbound_ids(47);
    EXPECT_EQ(native[cb::KeepAlive], 0x00);
    EXPECT_EQ(native[cb::Title], 0x45);
    EXPECT_EQ(native[cb::BlockChangedAck], -1);
    const auto r765 = ProtocolVersion::clientbound_ids(765);
    EXPECT_EQ(r765[cb::SystemChat], 0x69);
    EXPECT_EQ(r765[cb::ResetScore], 0x42);
    EXPECT_EQ(ProtocolVersion::clientbound_ids(778)[cb::ExplosionImpulse], 0x02);
    EXPECT_EQ(ProtocolVersion::clientbound_ids(777)[cb::ExplosionImpulse], -1);
    EXPECT_EQ(ProtocolVersion::serverbound_ids(770)[sb::Spectate], 0x3C);
    EXPECT_EQ(ProtocolVersion::serverbound_ids(777)[sb::ArmSwing], -1);
    EXPECT_EQ(ProtocolVersion::serverbound_ids(777)[sb::ArmSwingEvent], 0x2E);
}

TEST(PacketIds, NoIdRepeatsWithinARow) {
    for (std::int32_t p : {47,  107, 110, 335, 340, 393, 477, 573, 735, 751, 755, 757, 759, 760,
                           761, 762, 764, 765, 766, 768, 769, 770, 771, 773, 775, 777, 778}) {
        SCOPED_TRACE(p);
        for (const auto row :
             {std::span<const std::int32_t>(ProtocolVersion::clientbound_ids(p)),
              std::span<const std::int32_t>(ProtocolVersion::serverbound_ids(p))}) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (row[i] < 0) continue;
                for (std::size_t j = i + 1; j < row.size(); ++j) {
                    // Chat and system chat, and the spawn packets of newer
                    // protocols, are one packet under two slots.
                    const auto shared = [&](std::size_t a, std::size_t b) {
                        const bool spawn_a =
                            a == cb::SpawnPlayer || a == cb::SpawnEntity || a == cb::SpawnMob;
                        const bool spawn_b =
                            b == cb::SpawnPlayer || b == cb::SpawnEntity || b == cb::SpawnMob;
                        return (a == cb::ChatMessage && b == cb::SystemChat) ||
                               (spawn_a && spawn_b);
                    };
                    if (row.size() == kClientboundSlotCount && shared(i, j)) continue;
                    EXPECT_NE(row[i], row[j]) << "slots " << i << " and " << j;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane::protocol::multiversion
