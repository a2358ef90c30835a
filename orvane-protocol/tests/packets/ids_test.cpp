// Packet ids carried by the packet types: the set check refuses colliding,
// orphaned and out-of-range ids, and the tables follow the types, not their
// places in the variant.
#include <gtest/gtest.h>

#include <variant>

#include "orvane/protocol/packets/ids.hpp"
#include "packets/field_io.hpp"

namespace orvane::protocol::packets {
namespace {

template <std::int32_t Id>
struct Owner {
    static constexpr std::int32_t kId = Id;
};
template <std::int32_t Id>
struct View {
    static constexpr std::int32_t kId = Id;
    static constexpr bool kOwnsId = false;
};
struct NoId {};

TEST(PacketIds, SetCheckRefusesIdsThatDoNotDecodeToOneType) {
    EXPECT_TRUE((ids_well_formed<std::variant<Owner<0>, Owner<1>, Owner<255>>>()));
    EXPECT_TRUE((ids_well_formed<std::variant<Owner<0x32>, View<0x32>, View<0x32>>>()));
    // A packet given an id another packet already has.
    EXPECT_FALSE((ids_well_formed<std::variant<Owner<0>, Owner<1>, Owner<1>>>()));
    // A second view whose packet is not in the set.
    EXPECT_FALSE((ids_well_formed<std::variant<Owner<0>, View<5>>>()));
    EXPECT_FALSE((ids_well_formed<std::variant<Owner<0>, Owner<256>>>()));
    EXPECT_FALSE((ids_well_formed<std::variant<Owner<-1>>>()));
    EXPECT_FALSE(CarriesId<NoId>);
}

TEST(PacketIds, InsertingAPacketShiftsNoId) {
    using Before = std::variant<Owner<0>, Owner<3>, Owner<4>>;
    using After = std::variant<Owner<0>, Owner<2>, Owner<3>, Owner<4>>;
    EXPECT_EQ(id_table<Before>(), (std::array<std::int32_t, 3>{0, 3, 4}));
    EXPECT_EQ(id_table<After>(), (std::array<std::int32_t, 4>{0, 2, 3, 4}));
    constexpr auto index = detail::index_by_id<After>();
    EXPECT_EQ(index[2], 1);
    EXPECT_EQ(index[4], 3);
    EXPECT_EQ(index[1], -1);
}

TEST(PacketIds, AnIdDecodesToItsOwnerWhereverTheViewStands) {
    using Set = std::variant<View<0x21>, Owner<0x00>, Owner<0x21>, View<0x00>>;
    constexpr auto index = detail::index_by_id<Set>();
    EXPECT_EQ(index[0x21], 2);
    EXPECT_EQ(index[0x00], 1);
    EXPECT_TRUE((detail::dispatch_agrees<Set>(index, id_table<Set, std::uint8_t>())));
    EXPECT_FALSE((detail::dispatch_agrees<Set>(index, std::array<std::uint8_t, 4>{0x21, 0, 0, 0})));
}

TEST(PacketIds, AMaskFollowsItsTypesWhenAPacketIsInserted) {
    using Before = std::variant<Owner<0>, Owner<3>, Owner<4>>;
    using After = std::variant<Owner<0>, Owner<2>, Owner<3>, Owner<4>>;
    EXPECT_EQ((packet_mask<Before, Owner<3>, Owner<4>>()), 0b110U);
    constexpr std::uint64_t after = packet_mask<After, Owner<3>, Owner<4>>();
    EXPECT_EQ(after, 0b1100U);
    EXPECT_FALSE(in_packet_mask(after, 1));
    EXPECT_TRUE(in_packet_mask(after, 3));
    EXPECT_FALSE(in_packet_mask(~std::uint64_t{0}, 64));
    EXPECT_EQ((kVariantIndex<Owner<2>, Before>), 3U);  // not held: the set's size
    EXPECT_EQ((kVariantIndex<Owner<0>, std::variant<Owner<0>, Owner<0>>>), 2U);
}

}  // namespace
}  // namespace orvane::protocol::packets
