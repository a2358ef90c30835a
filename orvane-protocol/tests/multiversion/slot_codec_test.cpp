// Slots of every layout, the slot-NBT root forms and the streaming NBT checks.
#include <gtest/gtest.h>

#include "orvane/protocol/multiversion/items.hpp"
#include "orvane/protocol/slot.hpp"
#include "orvane/protocol/writer.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion {
namespace {

using testing::hex;
using testing::unhex;
using types::ItemStack;

// Gives the text of an InvalidNbt error. Errors of other kinds come back with a prefix, so a
// comparison with an expected NBT message fails and still shows what really went wrong.
std::string nbt_text(const ProtocolError& e) {
    auto* nbt = e.get_if<ProtocolError::InvalidNbt>();
    return nbt != nullptr ? nbt->text : "(not an NBT error) " + e.to_string();
}

std::string slot(const OptionalItem& item, std::int32_t protocol) {
    Bytes out;
    encode_slot(out, item, protocol);
    return hex(out);
}

// Three different values have to encode as the same empty slot: no item, a valid id with count 0,
// and id 0 with count 5. The encoder therefore has to look at both id and count, not just at
// whether the optional is set.
TEST(SlotCodec, EmptySlotsPerLayout) {
    const OptionalItem none;
    const OptionalItem zero_count = ItemStack{1, 0, 0, std::nullopt};
    const OptionalItem air = ItemStack{0, 5, 0, std::nullopt};
    for (const auto& empty : {none, zero_count, air}) {
        EXPECT_EQ(slot(empty, 47), "ffff");
        EXPECT_EQ(slot(empty, 107), "ffff");
        // 401 and 402 sit on either side of a layout change. Up to 401 an empty slot is the
        // two-byte id -1, and from 402 it is a single zero byte, which is the present flag before
        // 766 and the item count from 766 on.
        EXPECT_EQ(slot(empty, 401), "ffff");
        EXPECT_EQ(slot(empty, 402), "00");
        EXPECT_EQ(slot(empty, 765), "00");
        EXPECT_EQ(slot(empty, 766), "00");
        EXPECT_EQ(slot(empty, 775), "00");
    }
}

// The expected strings are split by field. 47 and 340 write a two-byte id, count, two-byte damage
// and NBT; 393 drops the damage; 404 writes a present flag, varint id, count and NBT; 766 puts the
// count first, then the id and two component counts, both 0 here.
TEST(SlotCodec, ItemsPerLayout) {
    const OptionalItem stone = ItemStack{1, 3, 0, std::nullopt};
    EXPECT_EQ(slot(stone, 47),
              "0001"
              "03"
              "0000"
              "00");
    EXPECT_EQ(slot(stone, 340),
              "0001"
              "03"
              "0000"
              "00");
    EXPECT_EQ(slot(stone, 393),
              "0001"
              "03"
              "00");
    EXPECT_EQ(slot(stone, 404),
              "01"
              "01"
              "03"
              "00");
    EXPECT_EQ(slot(stone, 766),
              "03"
              "01"
              "00"
              "00");
    // A splash potion is its own item for 1.9 to 1.12.
    const OptionalItem splash = ItemStack{373, 1, 0x4000, std::nullopt};
    // 0x01b6 is 438, the id that 373 with damage 0x4000 becomes. Only the first four hex digits
    // are compared, which is the two-byte id.
    EXPECT_EQ(slot(splash, 107).substr(0, 4), "01b6");
    EXPECT_EQ(translate_item_id(373, 0x4000, 340), 438);
    EXPECT_EQ(translate_item_id(373, 0, 340), 373);
    EXPECT_EQ(reverse_item_id(438, 340), (std::pair<std::int16_t, std::int16_t>{373, 0x4000}));
    // Protocol 47 has no separate splash item, so 438 passes through unchanged with data 0 instead
    // of being folded back to 373.
    EXPECT_EQ(reverse_item_id(438, 47), (std::pair<std::int16_t, std::int16_t>{438, 0}));
    // Unknown items are wire id 1; wire id 0 comes back as air.
    EXPECT_EQ(translate_item_id(30000, 0, 404), 1);
    EXPECT_EQ(reverse_item_id(0, 404).first, 0);
    EXPECT_EQ(reverse_item_id(99999, 404), (std::pair<std::int16_t, std::int16_t>{1, 0}));
}

TEST(SlotCodec, EveryItemRoundTripsWithoutData) {
    // The protocols cover each slot layout and both sides of its borders, such as 401 and 404 or
    // 765 and 766, so a wrong version comparison in either direction shows up here.
    for (std::int32_t protocol :
         {47,  107, 340, 393, 401, 404, 477, 498, 578, 735, 754, 755, 759,
          763, 764, 765, 766, 767, 768, 769, 770, 771, 772, 773, 774, 775}) {
        for (std::int16_t id : {std::int16_t{1}, std::int16_t{35}, std::int16_t{276},
                                std::int16_t{373}, std::int16_t{383}, std::int16_t{2256}}) {
            const OptionalItem item = ItemStack{id, 7, 0, std::nullopt};
            Bytes out;
            encode_slot(out, item, protocol);
            PacketReader r(out);
            auto back = decode_slot(r, protocol);
            ASSERT_TRUE(back.has_value()) << protocol << " " << id;
            // The decoder must consume exactly what the encoder wrote. A slot sits in the middle
            // of larger packets, so one byte too many or too few would shift the fields after it.
            EXPECT_TRUE(r.empty()) << protocol << " " << id;
            // The outer check says decoding succeeded, this one that the slot is not empty. Both
            // are needed before the double dereference below.
            ASSERT_TRUE(back->has_value()) << protocol << " " << id;
            EXPECT_EQ((*back)->item_id, id) << protocol;
            EXPECT_EQ((*back)->count, 7) << protocol;
        }
    }
}

TEST(SlotCodec, ReadingEmptyAndBrokenSlots) {
    // 393-401: a negative id ends the slot after its two bytes.
    auto bytes = unhex(
        "fffe"
        "05");
    PacketReader r(bytes);
    auto neg = decode_slot(r, 400);
    ASSERT_TRUE(neg.has_value());
    EXPECT_FALSE(neg->has_value());
    // fffe is -2, so the decoder stops after the id and the 05 stays unread for whatever follows
    // the slot.
    EXPECT_EQ(r.pos(), 2u);
    // Any non-zero present byte is present.
    bytes = unhex(
        "07"
        "01"
        "02"
        "00");
    r = PacketReader(bytes);
    auto present = decode_slot(r, 404);
    ASSERT_TRUE(present.has_value());
    ASSERT_TRUE(present->has_value());
    EXPECT_EQ((*present)->count, 2);
    // A slot NBT tag of 0x05.
    bytes = unhex(
        "01"
        "01"
        "02"
        "05");
    r = PacketReader(bytes);
    auto bad = decode_slot(r, 404);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(nbt_text(bad.error()), "expected 0x00 or 0x0A for slot NBT, got 0x05");
    // A count of 0 with a 100-byte compound under protocol 47.
    Bytes with_nbt = unhex(
        "0001"
        "00"
        "0000"
        "0a0000"
        "07"
        "0000"
        "00000059");
    // The head is 2 + 1 + 2 = 5 bytes. The compound is 3 bytes of root, 3 of tag and name, 4 of
    // length, 0x59 = 89 of data and 1 end byte, which makes 100, so the whole slot is 105.
    with_nbt.resize(with_nbt.size() + 0x59, 1);
    with_nbt.push_back(0);
    ASSERT_EQ(with_nbt.size(), 105u);
    r = PacketReader(with_nbt);
    NbtBudget budget;
    auto counted = decode_slot_with_budget(r, 47, budget);
    ASSERT_TRUE(counted.has_value()) << counted.error().to_string();
    // Count 0 makes the slot empty, yet its NBT is still read to the end and charged to the
    // budget. Returning early would leave the reader inside the compound and let NBT on empty
    // slots go uncounted.
    EXPECT_FALSE(counted->has_value());
    EXPECT_EQ(r.pos(), 105u);
    EXPECT_EQ(budget.bytes_left, NbtBudget{}.bytes_left - 100);
    bytes = unhex(
        "0001"
        "00"
        "0000"
        "00");
    r = PacketReader(bytes);
    budget = {};
    ASSERT_TRUE(decode_slot_with_budget(r, 47, budget).has_value());
    // A slot whose NBT is the single byte 00 costs nothing, so the budget stays at its starting
    // value.
    EXPECT_EQ(budget.bytes_left, NbtBudget{}.bytes_left);
}

// The text "-" stands for no stored NBT at all, while an empty string stands for a stored buffer
// of zero bytes. Both have to be written as 00.
std::string written(std::string_view stored_hex, bool nameless) {
    Bytes out;
    std::optional<Bytes> stored;
    if (stored_hex != "-") stored = unhex(stored_hex);
    write_legacy_nbt_for_slot(out, stored, nameless);
    return hex(out);
}

TEST(SlotNbt, RootFormsForTheClient) {
    EXPECT_EQ(written("-", false), "00");
    EXPECT_EQ(written("", true), "00");
    // A bare 0a00 is an empty nameless compound and goes out as no NBT in either form, unlike
    // 0a000000 below, which has an empty name and is kept as a compound.
    EXPECT_EQ(written("0a00", false), "00");
    EXPECT_EQ(written("0a00", true), "00");
    EXPECT_EQ(written("0a000000", false), "0a000000");
    EXPECT_EQ(written("0a000000", true), "0a00");
    // A named root with a name.
    const std::string named =
        "0a0002"
        "6162"
        "01000178"
        "05"
        "00";
    EXPECT_EQ(written(named, false), named);
    // The nameless form drops the length 0002 together with the two name bytes 6162. The entry
    // itself, a byte tag named x with value 5, is copied unchanged.
    EXPECT_EQ(written(named, true),
              "0a"
              "01000178"
              "05"
              "00");
    // A nameless root.
    EXPECT_EQ(written("0a"
                      "01000178"
                      "05"
                      "00",
                      true),
              "0a"
              "01000178"
              "05"
              "00");
    // Going the other way, a nameless root gains an empty name, the two bytes 0000 after the root
    // tag.
    EXPECT_EQ(written("0a"
                      "01000178"
                      "05"
                      "00",
                      false),
              "0a0000"
              "01000178"
              "05"
              "00");
    // Anything broken is dropped.
    EXPECT_EQ(written("0a000001", false), "00");
    // The root tag is 08, not a compound. The next input is a complete compound with one byte left
    // over, and that also counts as broken.
    EXPECT_EQ(written("08000000", true), "00");
    EXPECT_EQ(written("0a00000000", false), "00");
}

TEST(SlotNbt, ReadingKeepsTheNamedForm) {
    NbtBudget budget;
    // The lambda resets the shared budget before each read, so a check of bytes_left afterwards
    // measures the latest read only.
    auto read = [&](std::string_view h, bool nameless) {
        auto bytes = unhex(h);
        PacketReader r(bytes);
        budget = {};
        return read_slot_nbt(r, nameless, budget);
    };
    auto nameless = read(
        "0a"
        "01000178"
        "05"
        "00",
        true);
    ASSERT_TRUE(nameless.has_value());
    // The stored form has an empty name inserted although the input had none, so code that handles
    // stored NBT later meets a named root whichever protocol it came from.
    EXPECT_EQ(hex(**nameless),
              "0a0000"
              "01000178"
              "05"
              "00");
    auto named = read(
        "0a0002"
        "6162"
        "01000178"
        "05"
        "00",
        false);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(hex(**named),
              "0a0002"
              "6162"
              "01000178"
              "05"
              "00");
    auto none = read("00", true);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(budget.bytes_left, NbtBudget{}.bytes_left);
    // The 764 and 765 slot of a nameless compound is stored named.
    auto bytes = unhex(
        "01"
        "01"
        "02"
        "0a"
        "01000178"
        "05"
        "00");
    PacketReader r(bytes);
    auto item = decode_slot(r, 764);
    ASSERT_TRUE(item.has_value());
}

TEST(SlotNbt, DepthAndListLimits) {
    // Builds a nameless root with the given number of compounds inside one another. Each inner one
    // takes a tag and an empty two-byte name, and levels + 1 end bytes close them and the root:
    // one level gives 0a 0a0000 00 00.
    auto nested = [](std::size_t levels) {
        Bytes b{kTagCompound};
        for (std::size_t i = 0; i < levels; ++i) b.insert(b.end(), {kTagCompound, 0, 0});
        b.insert(b.end(), levels + 1, 0);
        return b;
    };
    NbtBudget budget;
    auto ok = nested(127);
    PacketReader r(ok);
    EXPECT_TRUE(read_slot_nbt(r, true, budget).has_value());
    // 127 inner compounds pass and 128 fail, which pins the depth limit to the exact level.
    auto deep = nested(128);
    r = PacketReader(deep);
    budget = {};
    auto fails = read_slot_nbt(r, true, budget);
    ASSERT_FALSE(fails.has_value());
    EXPECT_EQ(nbt_text(fails.error()), "NBT depth exceeded");
    // The list declares 0x9c40 = 40000 byte elements but carries none. The expected error is the
    // node budget, not the end of input, so the count is charged before elements are read.
    auto list = unhex(
        "0a"
        "09"
        "0000"
        "01"
        "00009c40");
    r = PacketReader(list);
    budget = {};
    fails = read_slot_nbt(r, true, budget);
    ASSERT_FALSE(fails.has_value());
    EXPECT_EQ(nbt_text(fails.error()), "NBT node budget exceeded");
    // The input starts after the root tag, directly with the first entry of the compound, and is
    // skipped from depth 0. A success is turned into "(read)" so that it can be compared like an
    // error text.
    auto skip_fails = [](std::string_view body_hex) {
        auto bytes = unhex(body_hex);
        PacketReader reader(bytes);
        NbtBudget b;
        auto res = skip_nbt_compound_inline(reader, 0, b);
        return res ? std::string("(read)") : nbt_text(res.error());
    };
    EXPECT_EQ(skip_fails("0d0000"), "unknown tag 13");
    // Array and list lengths are signed, so ffffffff is -1 and has to be refused before it is used
    // as a size.
    EXPECT_EQ(skip_fails("070000ffffffff"), "negative ByteArray");
    EXPECT_EQ(skip_fails("090000"
                         "0e"
                         "00000002"),
              "invalid TAG_List element type 14 (count=2)");
    EXPECT_EQ(skip_fails("090000"
                         "00"
                         "00000002"),
              "invalid non-empty TAG_List element type 0 (count=2)");
    EXPECT_EQ(skip_fails("090000"
                         "01"
                         "ffffffff"),
              "negative List");
    EXPECT_EQ(skip_fails("0b0000ffffffff"), "negative IntArray");
    EXPECT_EQ(skip_fails("0c0000ffffffff"), "negative LongArray");
    // Element type 0 is allowed when the list is empty. The last 00 closes the surrounding
    // compound.
    EXPECT_EQ(skip_fails("090000"
                         "00"
                         "00000000"
                         "00"),
              "(read)");
}

TEST(SlotNbt, ParsingStoredRoots) {
    EXPECT_FALSE(parse_named_root_compound({}).has_value());
    auto empty = unhex("0a00");
    ASSERT_TRUE(parse_named_root_compound(empty).has_value());
    EXPECT_TRUE(parse_named_root_compound(empty)->empty());
    auto named = unhex(
        "0a0002"
        "6162"
        "01000178"
        "05"
        "00");
    EXPECT_EQ(parse_named_root_compound(named), (NbtEntries{{"x", std::int8_t{5}}}));
    // Read as a named root, the two bytes after 0a would be a name length of 0x0100 = 256, far
    // more than the data holds. Only the nameless reading fits, and it must give the same entries
    // as the named form.
    auto nameless = unhex(
        "0a"
        "01000178"
        "05"
        "00");
    EXPECT_EQ(parse_named_root_compound(nameless), (NbtEntries{{"x", std::int8_t{5}}}));
    auto trailing = unhex(
        "0a000000"
        "ff");
    EXPECT_FALSE(parse_named_root_compound(trailing).has_value());
}

TEST(SlotCodec, UntrustedSlotsOfTheNewestClients) {
    // A name carrying its length (a string cut short inside it): 770 drops the
    // component and keeps the item; 769 reads the length as a tag and runs out.
    auto bytes = unhex(
        "01"
        "01"
        "01"
        "00"
        "05"
        "03"
        "080005");
    PacketReader r(bytes);
    auto delimited = decode_untrusted_slot(r, 770);
    // The bytes are count 1, item 1, one added and no removed component, type 5, length 3 and the
    // three bytes 080005. That string claims 5 characters and has none, but the length tells 770
    // where the component ends.
    ASSERT_TRUE(delimited.has_value()) << delimited.error().to_string();
    EXPECT_TRUE(r.empty());
    r = PacketReader(bytes);
    // Without a length prefix, 03 is taken as an int tag, which needs four bytes where only three
    // remain.
    EXPECT_FALSE(decode_untrusted_slot(r, 769).has_value());
}

}  // namespace
}  // namespace orvane::protocol::multiversion
