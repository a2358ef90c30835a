// The budgeted NBT walker, stored-NBT validity tests and Modified UTF-8 helpers.
#include "orvane/protocol/slot.hpp"

#include <gtest/gtest.h>

namespace orvane::protocol {
namespace {

// Big-endian, as NBT stores its numbers: 7 becomes 00 07.
void put_u16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// The value is made unsigned before the shift so that the sign bit is not smeared across it; -2
// comes out as FF FF FF FE.
void put_i32(Bytes& b, std::int32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> s));
}
// The prefix counts bytes, not characters, and is cut to 16 bits, so names here must stay below
// 65536 bytes. String payloads have the same shape, so the tests use this for them too.
void put_name(Bytes& b, std::string_view n) {
    put_u16(b, static_cast<std::uint16_t>(n.size()));
    b.insert(b.end(), n.begin(), n.end());
}

// The body starts at the first entry, without a root tag type or root name, and runs to the
// closing 0 byte. A successful walk must also use up the whole body, otherwise the check inside
// reports a failure in the calling test. The node limit can be lowered to probe its exact edge.
ProtocolResult<void> walk(const Bytes& body, std::size_t nodes = kSlotNbtMaxNodes) {
    PacketReader r(body);
    SlotNbtBudget budget{0, kSlotNbtMaxBytes, nodes};
    auto ok = skip_nbt_compound(r, budget);
    if (ok) {
        EXPECT_TRUE(r.empty());
    }
    return ok;
}

// Folds both outcomes into one string so that a table can compare them directly; "ok" stands for
// success.
std::string error_of(const Bytes& body) {
    auto r = walk(body);
    return r ? std::string("ok") : r.error().to_string();
}

// One compound with an entry for each tag type from 1 to 12. Every entry is a type byte, a name
// and a payload, so a wrong skip length for one type puts the walker out of step for all that
// follow.
TEST(NbtWalkTest, AllTagTypes) {
    Bytes b;
    b.push_back(1);
    put_name(b, "b");
    b.push_back(5);
    b.push_back(2);
    put_name(b, "s");
    put_u16(b, 7);
    b.push_back(3);
    put_name(b, "i");
    put_i32(b, 1);
    b.push_back(4);
    put_name(b, "l");
    // A long is eight bytes, written as two big-endian halves; together they hold the value 1.
    put_i32(b, 0);
    put_i32(b, 1);
    b.push_back(5);
    put_name(b, "f");
    put_i32(b, 0);
    b.push_back(6);
    put_name(b, "d");
    put_i32(b, 0);
    put_i32(b, 0);
    b.push_back(7);
    put_name(b, "ba");
    put_i32(b, 3);
    b.insert(b.end(), {1, 2, 3});
    b.push_back(8);
    put_name(b, "str");
    // The string contains C0 80, the two-byte form of NUL in Modified UTF-8, which must be
    // accepted.
    put_name(b, "hi\xC0\x80");
    b.push_back(9);
    put_name(b, "list");
    // List elements have neither type nor name of their own: the element type 3 and the count 2
    // come first, then two bare ints.
    b.push_back(3);
    put_i32(b, 2);
    put_i32(b, 1);
    put_i32(b, 2);
    b.push_back(9);
    put_name(b, "empty");
    // Element type 0 is allowed as long as the count is 0; the Errors test has the same type with
    // a count of 2 and expects a refusal.
    b.push_back(0);
    put_i32(b, 0);
    b.push_back(10);
    put_name(b, "c");
    b.push_back(1);
    put_name(b, "x");
    b.push_back(1);
    // Closes the inner compound "c" only; the outer one goes on until the last 0 byte.
    b.push_back(0);
    b.push_back(11);
    put_name(b, "ia");
    put_i32(b, 1);
    put_i32(b, 9);
    b.push_back(12);
    put_name(b, "la");
    // The count is in elements, not bytes: one long, so eight bytes follow.
    put_i32(b, 1);
    put_i32(b, 9);
    put_i32(b, 9);
    b.push_back(0);
    EXPECT_EQ(error_of(b), "ok");
}

TEST(NbtWalkTest, Errors) {
    // Builds a body with a single entry named "a" and no closing 0, since the walker is expected
    // to fail before it gets that far.
    auto entry = [](std::uint8_t type, std::initializer_list<std::uint8_t> rest) {
        Bytes b;
        b.push_back(type);
        put_name(b, "a");
        b.insert(b.end(), rest);
        return b;
    };
    struct Case {
        Bytes body;
        std::string error;
    };
    // Lengths are signed, so FF FF FF FE reads as -2 and 80 00 00 00 as -2147483648. The row with
    // type 3 supplies two of an int's four bytes. The row built by hand is a string tag whose
    // one-byte name is a raw NUL. In the last row 0x10000000 ints would take 1 GiB.
    const Case cases[] = {
        {entry(7, {0xFF, 0xFF, 0xFF, 0xFF}),
         "invalid NBT data in slot: negative TAG_Byte_Array length -1"},
        {entry(11, {0xFF, 0xFF, 0xFF, 0xFE}),
         "invalid NBT data in slot: negative TAG_Int_Array length -2"},
        {entry(12, {0x80, 0, 0, 0}),
         "invalid NBT data in slot: negative TAG_Long_Array length -2147483648"},
        {entry(9, {13, 0, 0, 0, 1}), "invalid NBT data in slot: invalid TAG_List element type 13"},
        {entry(9, {1, 0xFF, 0xFF, 0xFF, 0xFF}),
         "invalid NBT data in slot: negative TAG_List length -1"},
        {entry(9, {0, 0, 0, 0, 2}),
         "invalid NBT data in slot: invalid TAG_List element type 0 with count 2"},
        {entry(13, {}), "invalid NBT data in slot: unknown NBT tag type 13"},
        {entry(3, {0, 0}), "unexpected end of packet buffer"},
        {Bytes{8, 0, 1, 0x00}, "invalid NBT data in slot: unexpected unencoded NUL byte 0x00"},
        {Bytes{}, "unexpected end of packet buffer"},
        // Declared array length beyond the byte budget is refused before reading.
        {entry(11, {0x10, 0, 0, 0}), "invalid NBT data in slot: slot NBT byte budget exceeded"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.error);

    // A byte entry named with the encoded NUL: name length 2, the bytes C0 80, the value 5, then
    // the end. The same character written as a raw 0x00 is refused above.
    Bytes nul_name = {1, 0, 2, 0xC0, 0x80, 5, 0};
    EXPECT_EQ(error_of(nul_name), "ok");
}

TEST(NbtWalkTest, NodeBudget) {
    Bytes list;
    list.push_back(9);
    put_name(list, "l");
    list.push_back(1);
    put_i32(list, 20000);  // no element bytes follow: refused before reading any
    list.push_back(0);
    // The node error, and not an unexpected end, proves that the count is checked before the
    // elements are read.
    EXPECT_EQ(error_of(list), "invalid NBT data in slot: slot NBT node budget exceeded");

    Bytes hundred;
    hundred.push_back(9);
    put_name(hundred, "l");
    hundred.push_back(1);
    put_i32(hundred, 100);
    hundred.insert(hundred.end(), 100, 7);
    hundred.push_back(0);
    // The list itself counts as a node as well: 1 + 100 elements make 101, so a budget of 101 is
    // just enough and 100 is one short.
    EXPECT_TRUE(walk(hundred, 101));
    EXPECT_FALSE(walk(hundred, 100));
}

TEST(NbtWalkTest, DepthAndByteBudget) {
    Bytes deep;
    deep.push_back(9);
    put_name(deep, "l");
    // Each round adds an element type of list and a count of 1, which nests one list inside the
    // other 600 levels deep. The data stops there without an innermost value, so the depth limit
    // has to trigger before the input runs out.
    for (int i = 0; i < 600; ++i) {
        deep.push_back(9);
        put_i32(deep, 1);
    }
    EXPECT_EQ(error_of(deep), "invalid NBT data in slot: NBT nesting depth exceeded");

    Bytes big;
    big.push_back(7);
    put_name(big, "a");
    put_i32(big, 2097152);
    // All the declared bytes are present, so the refusal comes from the budget and not from
    // missing data. With type, name, length and end byte the body is 2097161 bytes long.
    big.insert(big.end(), 2097152, 0);
    big.push_back(0);
    EXPECT_EQ(error_of(big), "invalid NBT data in slot: slot NBT byte budget exceeded");
}

TEST(StoredNbtTest, Validity) {
    // Tag 0x0A, a two-byte name length of 0, the byte entry "a" = 5, and the end. Read in the
    // network form, which has no root name, the first 0x00 would already end the compound and
    // leave bytes over, so that check must fail.
    const Bytes named = {0x0A, 0x00, 0x00, 0x01, 0x00, 0x01, 'a', 0x05, 0x00};
    EXPECT_TRUE(is_valid_named_root_compound(named));
    EXPECT_FALSE(is_valid_network_root_compound(named));
    Bytes trailing = named;
    // A complete compound followed by even one more byte is not valid.
    trailing.push_back(0);
    EXPECT_FALSE(is_valid_named_root_compound(trailing));
    const Bytes network = {0x0A, 0x01, 0x00, 0x01, 'a', 0x05, 0x00};
    EXPECT_TRUE(is_valid_network_root_compound(network));
    // Three ways of being cut short: half a name length, a name of five bytes with one present,
    // and a network root without its end byte.
    EXPECT_FALSE(is_valid_named_root_compound(Bytes{0x0A, 0x00}));
    EXPECT_FALSE(is_valid_named_root_compound(Bytes{0x0A, 0x00, 0x05, 'a'}));
    EXPECT_FALSE(is_valid_network_root_compound(Bytes{0x0A}));
}

TEST(ModifiedUtf8Test, DecodeTexts) {
    struct Case {
        Bytes in;
        std::string out;  // prefixed with "!" for an error text
    };
    // Characters above U+FFFF are stored as two three-byte surrogates: ED A0 80 and ED B0 80 are
    // D800 and DC00, which join to U+10000, or F0 90 80 80 in plain UTF-8. Either half alone is an
    // error, and so is the four-byte form itself. C0 80 is accepted as NUL although it is
    // overlong, whereas C1 81 and E0 81 81, both spelling 0x41, are not.
    const Case cases[] = {
        {{0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80}, "\xF0\x90\x80\x80"},
        {{0xED, 0xA0, 0x80}, "!unpaired high surrogate in Modified UTF-8"},
        {{0xF0, 0x9F, 0x98, 0x80}, "!invalid Modified UTF-8 lead byte 0xF0"},
        {{0x00}, "!unexpected unencoded NUL byte 0x00"},
        {{0xC0, 0x80}, std::string("\0", 1)},
        {{0xC1, 0x81}, "!overlong 2-byte Modified UTF-8 sequence"},
        {{0xC3}, "!truncated 2-byte Modified UTF-8 sequence"},
        {{0xC3, 0x41}, "!invalid 2-byte Modified UTF-8 continuation"},
        {{0xE2, 0x82}, "!truncated 3-byte Modified UTF-8 sequence"},
        {{0xE2, 0x41, 0x82}, "!invalid 3-byte Modified UTF-8 continuation"},
        {{0xE0, 0x81, 0x81}, "!overlong 3-byte Modified UTF-8 sequence"},
        {{0xED, 0xA0, 0x80, 0xE2, 0x82, 0xAC}, "!high surrogate not followed by low surrogate"},
        {{0xED, 0xB0, 0x80}, "!unpaired low surrogate in Modified UTF-8"},
        {{0x80}, "!invalid Modified UTF-8 lead byte 0x80"},
        {{}, ""},
        {{'h', 0xC3, 0xA9}, "h\xC3\xA9"},
    };
    for (const auto& c : cases) {
        auto r = decode_modified_utf8(c.in);
        // The decoder's error is a plain text here, so the marker is cut off before comparing. No
        // expected output in the table begins with "!", which keeps the two kinds of row apart.
        if (!c.out.empty() && c.out[0] == '!') {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.out.substr(1));
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, c.out);
        }
    }
}

TEST(ModifiedUtf8Test, Encoding) {
    // The input is six bytes and the output nine: one for 'a', two for NUL, and two surrogates of
    // three bytes each for U+10000.
    EXPECT_EQ(encode_modified_utf8_exact(std::string("a\0\xF0\x90\x80\x80", 6), 100).value(),
              (Bytes{'a', 0xC0, 0x80, 0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80}));
    // On failure the error is the size that would have been needed, 10, and not a message.
    EXPECT_EQ(encode_modified_utf8_exact(std::string(10, 'a'), 9).error(), 10U);
    Bytes buf;
    // The euro sign takes three bytes and fills the limit of 3 exactly. The next character is
    // refused, and the buffer must keep its size instead of holding part of it.
    EXPECT_TRUE(push_modified_utf8_char(buf, U'\u20AC', 3));
    EXPECT_FALSE(push_modified_utf8_char(buf, U'x', 3));
    EXPECT_EQ(buf.size(), 3U);
}

TEST(ModifiedUtf8Test, NbtStrings) {
    Bytes out;
    // The length prefix has 16 bits, so a longer string is cut to 65535 bytes and the prefix reads
    // FF FF.
    write_nbt_str_into(out, std::string(70000, 'a'));
    EXPECT_EQ(out.size(), 2U + 65535U);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);

    out.clear();
    // The prefix counts encoded bytes: three characters give a length of 4 because NUL takes two.
    write_nbt_str_into(out, std::string("x\0y", 3));
    EXPECT_EQ(out, (Bytes{0, 4, 'x', 0xC0, 0x80, 'y'}));

    out.clear();
    std::string euros;
    // 30000 signs of three bytes make 90000 bytes. The limit of 65535 is 21845 whole signs, so the
    // cut falls between two characters.
    for (int i = 0; i < 30000; ++i) euros += "\xE2\x82\xAC";
    write_nbt_str_into(out, euros);
    EXPECT_EQ(out.size(), 2U + 65535U);
    EXPECT_EQ(out[0], 0xFF);

    out.clear();
    write_nbt_str_into(out, "");
    EXPECT_EQ(out, (Bytes{0, 0}));
}

}  // namespace
}  // namespace orvane::protocol
