// Entity metadata: index masking, order, the terminator and decoding.
#include <gtest/gtest.h>

#include "orvane/protocol/metadata.hpp"
#include "packet_test_util.hpp"

namespace orvane::protocol::packets::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the metadata container both as a map from index to typed value and as bytes. Values go in
// through set, with and the named shortcuts; encoded writes them out and decoded reads them back.
// On the wire an entry starts with one byte holding the type in the top three bits and the index
// in the low five, and 0x7F ends the list.
Bytes encoded(const EntityMetadata& m) {
    Bytes out;
    m.encode(out);
    return out;
}

ProtocolResult<EntityMetadata> decoded(const Bytes& bytes) {
    PacketReader r(bytes);
    return EntityMetadata::decode(r);
}

TEST(EntityMetadata, SetMasksTheIndexButGetDoesNot) {
    EntityMetadata m;
    // 35 & 31 is 3, so the value lands at index 3, while get looks for 35 as given and finds
    // nothing.
    m.set(35, std::int8_t{7});
    EXPECT_EQ(m.get(35), nullptr);
    ASSERT_NE(m.get(3), nullptr);
    EXPECT_EQ(*m.get(3), MetadataValue(std::int8_t{7}));
}

TEST(EntityMetadata, EncodesInIndexOrderAndSkipsTheTerminatorEntry) {
    // Index 6 is added before index 0, yet 0 is written first. The float's header is 3 << 5 | 6 =
    // 0x66, followed by 20.0 as 41a00000.
    auto m = EntityMetadata{}.with(6, 20.0F).with_entity_flags(0x20);
    EXPECT_EQ(to_hex(encoded(m)), "00206641a000007f");
    // A float at index 31 would have the header 3 << 5 | 31 = 0x7F, the terminator itself, and a
    // reader would stop there. The entry is left out when encoding.
    auto with_31 = EntityMetadata{}.with(31, 1.0F).with(0, std::int8_t{1});
    EXPECT_EQ(to_hex(encoded(with_31)), "00017f");
    EXPECT_EQ(to_hex(encoded(EntityMetadata{})), "7f");
    // Three plain ints, not the packed position.
    EXPECT_EQ(to_hex(encoded(EntityMetadata{}.with(1, MetadataPosition{1, -1, 2}))),
              "c100000001ffffffff000000027f");
}

TEST(EntityMetadata, ShortcutsShareIndexTen) {
    // The item slot and the skin parts both use index 10, so the later call replaces the value and
    // its type.
    auto m = EntityMetadata{}
                 .with_item_slot(types::ItemStack{1, 1, 0, std::nullopt})
                 .with_skin_parts(0x7F);
    ASSERT_NE(m.get(10), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::int8_t>(*m.get(10)));
    auto named =
        EntityMetadata{}.with_custom_name("Bob").with_custom_name_visible(true).with_health(5.0F);
    EXPECT_EQ(*named.get(2), MetadataValue(std::string("Bob")));
    EXPECT_EQ(*named.get(3), MetadataValue(std::int8_t{1}));
    named.set_custom_name_visible(false);
    EXPECT_EQ(*named.get(3), MetadataValue(std::int8_t{0}));
}

TEST(EntityMetadata, DecodesEveryTypeAndKeepsTheLastDuplicate) {
    // One entry of each of the eight types, so the round trip covers all values of the three type
    // bits.
    const auto m =
        EntityMetadata{}
            .with(0, std::int8_t{-1})
            .with(1, std::int16_t{-300})
            .with(2, std::int32_t{70000})
            .with(3, 1.5F)
            .with(4, std::string("\xE4\xBD\xA0"))
            .with(5, std::optional<types::ItemStack>(types::ItemStack{276, 1, 3, std::nullopt}))
            .with(6, MetadataPosition{1, 2, 3})
            .with(7, MetadataRotation{1.0F, 2.0F, 3.0F});
    auto back = decoded(encoded(m));
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, m);
    // Index 0 appears twice, with 1 and then 2, and the later value wins. The 0x55 after the
    // terminator is not read as an entry and causes no error.
    auto dup = decoded({0x00, 0x01, 0x00, 0x02, 0x7F, 0x55});
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->size(), 1u);
    EXPECT_EQ(*dup->get(0), MetadataValue(std::int8_t{2}));
}

TEST(EntityMetadata, DecodeErrors) {
    struct Case {
        Bytes bytes;
        ProtocolError::Kind kind;
    };
    // A list without its terminator is an error even when its entries are whole, as in 00 01.
    // Header 0x42 is an int at index 2 with two of four bytes, and 0xC0 a position cut in its
    // third int. In C3 28 the second byte cannot continue the first, so the text is not UTF-8.
    const std::vector<Case> cases = {
        {{}, ProtocolError::Kind::UnexpectedEof},
        {{0x00, 0x01}, ProtocolError::Kind::UnexpectedEof},
        {{0x42, 0x00, 0x00}, ProtocolError::Kind::UnexpectedEof},
        {{0xC0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}, ProtocolError::Kind::UnexpectedEof},
        {{0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, ProtocolError::Kind::NegativeLength},
        {{0x84, 0x02, 0xC3, 0x28, 0x7F}, ProtocolError::Kind::InvalidUtf8},
        {{0xA5, 0x00, 0x01, 0x01, 0x00, 0x00, 0x08, 0x7F}, ProtocolError::Kind::InvalidNbt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_hex(c.bytes));
        auto r = decoded(c.bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), c.kind) << r.error().to_string();
    }
    auto empty = decoded({0x7F});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace orvane::protocol::packets::testing
