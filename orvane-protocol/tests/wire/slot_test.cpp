// Item slot reading and writing.
#include "orvane/protocol/slot.hpp"

#include <gtest/gtest.h>

namespace orvane::protocol {
namespace {

// Without the last argument the stack has no NBT at all, which is a different value from an empty
// byte vector.
types::ItemStack item(std::int16_t id, std::int8_t count, std::int16_t damage,
                      std::optional<Bytes> nbt = std::nullopt) {
    types::ItemStack s;
    s.item_id = id;
    s.count = count;
    s.damage = damage;
    s.nbt = std::move(nbt);
    return s;
}

Bytes slot_bytes(const std::optional<types::ItemStack>& s) {
    PacketWriter w;
    write_slot(w, s);
    return std::move(w).take();
}

TEST(ReadSlotTest, EmptyAndPlain) {
    // An id of -1 means no item, and the slot ends right there: no count, damage or NBT follows,
    // so 0x42 must stay unread.
    const Bytes empty = {0xFF, 0xFF, 0x42};
    PacketReader r(empty);
    EXPECT_FALSE(read_slot(r).value());
    EXPECT_EQ(r.pos(), 2U);

    // Id 1 in two bytes, count 5 in one, damage 0 in two, then a 0x00 that stands for no NBT.
    const Bytes plain = {0x00, 0x01, 0x05, 0x00, 0x00, 0x00};
    PacketReader p(plain);
    auto s = read_slot(p).value();
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, item(1, 5, 0));
    EXPECT_TRUE(p.empty());
}

TEST(ReadSlotTest, NonPositiveCountOrZeroIdConsumesEverything) {
    const Bytes nbt = {0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 'a', 0x05, 0x00};
    // The first head has id 0, the second a count byte of 0x80, which is -128. Both read as no
    // item, yet the damage and NBT behind them must still be consumed, or the next field of the
    // packet would start in the middle of this one.
    for (auto head : {Bytes{0x00, 0x00, 0x05, 0x00, 0x00}, Bytes{0x00, 0x01, 0x80, 0x00, 0x00}}) {
        Bytes b = head;
        b.insert(b.end(), nbt.begin(), nbt.end());
        PacketReader r(b);
        EXPECT_FALSE(read_slot(r).value());
        EXPECT_TRUE(r.empty());
    }
}

TEST(ReadSlotTest, KeepsTheNamedRootAsReceived) {
    const Bytes nbt = {0x0A, 0x00, 0x02, 'h', 'i', 0x01, 0x00, 0x01, 'a', 0x05, 0x00};
    // 0x0114 is id 276, followed by count 1 and damage 3.
    Bytes b = {0x01, 0x14, 0x01, 0x00, 0x03};
    b.insert(b.end(), nbt.begin(), nbt.end());
    b.push_back(0x77);
    PacketReader r(b);
    auto s = read_slot(r).value();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->item_id, 276);
    EXPECT_EQ(s->damage, 3);
    // The stored bytes include the root tag and its name "hi"; the 0x77 after the compound belongs
    // to whatever follows and is left in the reader.
    EXPECT_EQ(s->nbt, nbt);
    EXPECT_EQ(r.remaining(), 1U);
}

TEST(ReadSlotTest, Errors) {
    // In order: an NBT tag that is neither end nor compound, a damage value cut in half, half an
    // id, a root name holding a raw NUL, and an entry that stops after its type byte.
    const std::pair<Bytes, std::string> cases[] = {
        {{0x00, 0x01, 0x01, 0x00, 0x00, 0x08},
         "invalid NBT data in slot: expected TAG_End (0x00) or TAG_Compound (0x0A), got 0x08"},
        {{0x00, 0x01, 0x01, 0x00}, "unexpected end of packet buffer"},
        {{0x00}, "unexpected end of packet buffer"},
        {{0x00, 0x01, 0x01, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00},
         "invalid NBT data in slot: unexpected unencoded NUL byte 0x00"},
        {{0x00, 0x01, 0x01, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01}, "unexpected end of packet buffer"},
    };
    for (const auto& [bytes, text] : cases) {
        PacketReader r(bytes);
        auto s = read_slot(r);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().to_string(), text);
    }
}

TEST(WriteSlotTest, DamageRulesAndEmpties) {
    // Damage is not written as stored for every id: 383 with 99 goes out as 0x0038, which is 56,
    // and 355 with 14 goes out as 0. Other items keep theirs, as id 276 with 12 does in the round
    // trip.
    EXPECT_EQ(slot_bytes(item(383, 1, 99)), (Bytes{0x01, 0x7F, 0x01, 0x00, 0x38, 0x00}));
    EXPECT_EQ(slot_bytes(item(355, 1, 14)), (Bytes{0x01, 0x63, 0x01, 0x00, 0x00, 0x00}));
    // A count of 0, an id of 0 and no stack at all give the same two bytes, so the reader cannot
    // tell them apart.
    EXPECT_EQ(slot_bytes(item(1, 0, 0)), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(slot_bytes(item(0, 5, 0)), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(slot_bytes(std::nullopt), (Bytes{0xFF, 0xFF}));
}

TEST(WriteSlotTest, StoredNbtForms) {
    // Id 1, count 1, damage 0: the same five bytes begin each expected slot, and the cases differ
    // in the NBT alone.
    const Bytes head = {0x00, 0x01, 0x01, 0x00, 0x00};
    auto with = [&](std::initializer_list<std::uint8_t> tail) {
        Bytes b = head;
        b.insert(b.end(), tail);
        return b;
    };
    // Absent, empty and unfinished NBT all become a single 0x00, and so does the empty nameless
    // compound 0A 00. The nameless form gains two zero bytes as its root name. Read as a named
    // root, its bytes 01 00 would claim a name of 256 bytes, which is how the forms can be told
    // apart. 0A 05 00 fits neither: the name would need 1280 bytes, and the entry of type 5 has no
    // complete name.
    const std::pair<std::optional<Bytes>, Bytes> cases[] = {
        {std::nullopt, with({0x00})},
        {Bytes{}, with({0x00})},
        {Bytes{0x0A, 0x00}, with({0x00})},
        {Bytes{0x0A}, with({0x00})},
        // Nameless compound with one Byte entry "a" = 5 becomes the named form.
        {Bytes{0x0A, 0x01, 0x00, 0x01, 'a', 0x05, 0x00},
         with({0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 'a', 0x05, 0x00})},
        // Named root with the empty name stays as it is.
        {Bytes{0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 'a', 0x05, 0x00},
         with({0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 'a', 0x05, 0x00})},
        // Named root with a name stays as it is.
        {Bytes{0x0A, 0x00, 0x01, 'n', 0x00}, with({0x0A, 0x00, 0x01, 'n', 0x00})},
        // Garbage is dropped.
        {Bytes{0x0A, 0x05, 0x00}, with({0x00})},
        {Bytes{0x08, 0x00, 0x00}, with({0x00})},
    };
    for (const auto& [nbt, expected] : cases) EXPECT_EQ(slot_bytes(item(1, 1, 0, nbt)), expected);
}

TEST(WriteSlotTest, RoundTrip) {
    // The NBT is already in the named form, which is written unchanged. A nameless one would come
    // back with a root name added and would not compare equal.
    const auto original =
        item(276, 1, 12, Bytes{0x0A, 0x00, 0x00, 0x03, 0x00, 0x01, 'x', 0, 0, 0, 7, 0x00});
    const Bytes b = slot_bytes(original);
    PacketReader r(b);
    EXPECT_EQ(read_slot(r).value(), original);
}

}  // namespace
}  // namespace orvane::protocol
