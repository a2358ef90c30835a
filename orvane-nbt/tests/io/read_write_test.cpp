// The NBT byte form: round trips, root forms, errors and their texts, depth,
// strings and cursors.
#include <gtest/gtest.h>

#include <limits>

#include "io/bytes.hpp"
#include "orvane/nbt/io.hpp"

using namespace orvane::nbt;
using nbt_test::Bytes;

namespace {

// Checks the NBT readers and writers against each other and against bytes spelled out by hand.
// This tree, with the value types and some awkward strings and lists, feeds the round trip,
// truncation and cursor tests. Malformed input comes from the Bytes builder, since the writers
// refuse to produce much of it. Depth tests pair nested, which builds a tree, with nested_bytes,
// which builds the same document byte by byte, so reader and writer are held to one limit.
NbtCompound every_type() {
    NbtCompound c;
    c.insert("b", std::int8_t{-7});
    c.insert("s", std::int16_t{-300});
    c.insert("i", 123456789);
    c.insert("l", std::int64_t{-1234567890123});
    c.insert("f", 1.25f);
    c.insert("d", -2.5e300);
    c.insert("ba", NbtByteArray{0, 127, -128, -1});
    // Holds UTF-8 sequences of two, three and four bytes. Modified UTF-8 has no four-byte form, so
    // the last one has to pass through a surrogate pair.
    c.insert("str", "h\xC3\xA9llo \xE4\xB8\xAD \xF0\x9F\x98\x80");
    // The explicit length keeps the NUL and the b after it; a plain literal would end at the NUL.
    c.insert("nul", std::string("a\0b", 3));
    c.insert("list", NbtList{NbtTag(1), NbtTag(2)});
    c.insert("empty", NbtList{});
    NbtCompound inner;
    inner.insert("x", std::int16_t{1});
    c.insert("comp", inner);
    c.insert("lc", NbtList{NbtTag(inner), NbtTag(NbtCompound{})});
    c.insert("ia", NbtIntArray{std::numeric_limits<std::int32_t>::min(), 0, 1});
    c.insert("la", NbtLongArray{std::numeric_limits<std::int64_t>::max(), -1});
    c.insert("", "empty key");
    return c;
}

// The plain form is compared with the source tree, then the compressed forms with the plain
// result, so name and content are both covered. The network form returns a bare compound and is
// compared with the tree directly.
TEST(NbtIo, RoundTripsEveryFormAndType) {
    const NbtCompound c = every_type();
    auto plain = to_bytes("root", c);
    ASSERT_TRUE(plain) << plain.error().message();
    auto a = from_bytes(*plain);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(a->first, "root");
    EXPECT_EQ(a->second, c);

    auto gz = to_gzip_bytes("root", c);
    ASSERT_TRUE(gz);
    auto b = from_gzip_bytes(*gz);
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(*b, *a);

    auto zl = to_zlib_bytes("root", c);
    ASSERT_TRUE(zl);
    auto z = from_zlib_bytes(*zl);
    ASSERT_TRUE(z) << z.error().message();
    EXPECT_EQ(*z, *a);

    auto net = to_network_bytes(c);
    ASSERT_TRUE(net);
    auto n = from_network_bytes(*net);
    ASSERT_TRUE(n) << n.error().message();
    EXPECT_EQ(*n, c);
    // The network form is the named form without its name.
    EXPECT_EQ(net->size() + 2 + 4, plain->size());
}

TEST(NbtIo, EmptyCompoundForms) {
    // Compound id, a name length of 0 in two bytes, and the closing byte; the network form drops
    // the middle two.
    EXPECT_EQ(*to_bytes("", NbtCompound{}), (std::vector<std::uint8_t>{10, 0, 0, 0}));
    EXPECT_EQ(*to_network_bytes(NbtCompound{}), (std::vector<std::uint8_t>{10, 0}));
    EXPECT_TRUE(from_bytes(std::vector<std::uint8_t>{10, 0, 0, 0})->second.empty());
    EXPECT_TRUE(from_network_bytes(std::vector<std::uint8_t>{10, 0})->empty());
}

TEST(NbtIo, GzipHeaderHasNoExtrasAndZeroTime) {
    auto gz = to_gzip_bytes("", NbtCompound{});
    ASSERT_TRUE(gz);
    // A gzip member has a 10-byte header and an 8-byte trailer, so 18 is a lower bound that makes
    // the indexing below valid.
    ASSERT_GE(gz->size(), 18u);
    EXPECT_EQ((*gz)[0], 0x1F);
    EXPECT_EQ((*gz)[1], 0x8B);
    EXPECT_EQ((*gz)[2], 8);
    EXPECT_EQ((*gz)[3], 0);  // no extra field, name or comment
    // Bytes 4 to 7 are the modification time; zero keeps the output independent of when it was
    // made.
    for (int i = 4; i < 8; ++i) EXPECT_EQ((*gz)[i], 0);
    auto zl = to_zlib_bytes("", NbtCompound{});
    ASSERT_TRUE(zl);
    EXPECT_EQ((*zl)[0], 0x78);
    // The zlib header, read as one big-endian 16-bit number, must be a multiple of 31. For example
    // 78 9C is 30876 = 31 * 996.
    EXPECT_EQ((((*zl)[0] << 8) | (*zl)[1]) % 31, 0);
}

// value is the number the error carries, such as the bad id or count; it stays 0 for kinds that
// carry none, and the test compares it in those cases as well.
struct BadCase {
    const char* what;
    std::vector<std::uint8_t> input;
    NbtErrorKind kind;
    std::int64_t value = 0;
};

class NbtBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(NbtBadInput, FailsWithItsError) {
    auto r = from_bytes(GetParam().input);
    ASSERT_FALSE(r) << GetParam().what;
    EXPECT_EQ(r.error().kind(), GetParam().kind) << GetParam().what << ": " << r.error().message();
    EXPECT_EQ(r.error().value(), GetParam().value) << GetParam().what;
}

// Some rows break two rules at once to pin down which error wins: a count of -3 with element type
// 0 reports the negative count, and list type 13 is refused even with a count of 0. The long array
// announces two elements, 16 bytes, but has 8. The huge byte array must end in UnexpectedEof
// although its count alone is valid.
INSTANTIATE_TEST_SUITE_P(
    Table, NbtBadInput,
    testing::Values(
        BadCase{"no bytes", {}, NbtErrorKind::UnexpectedEof},
        BadCase{"byte 0", {0}, NbtErrorKind::ExpectedRootCompound, 0},
        BadCase{"byte 8", {8, 0, 0}, NbtErrorKind::ExpectedRootCompound, 8},
        BadCase{"no closing byte", Bytes::root().v, NbtErrorKind::UnexpectedEof},
        BadCase{"tag id 13", Bytes::root().u8(13).str("k").u8(0).v, NbtErrorKind::InvalidTagId, 13},
        BadCase{"end list with elements", Bytes::root().u8(9).str("l").u8(0).be32(1).u8(0).v,
                NbtErrorKind::EndTagInList},
        BadCase{"list type 13", Bytes::root().u8(9).str("l").u8(13).be32(0).u8(0).v,
                NbtErrorKind::InvalidTagId, 13},
        BadCase{"list count -1", Bytes::root().u8(9).str("l").u8(1).be32(-1).u8(0).v,
                NbtErrorKind::NegativeLength, -1},
        BadCase{"negative count before end type",
                Bytes::root().u8(9).str("l").u8(0).be32(-3).u8(0).v, NbtErrorKind::NegativeLength,
                -3},
        BadCase{"byte array count -1", Bytes::root().u8(7).str("a").be32(-1).u8(0).v,
                NbtErrorKind::NegativeLength, -1},
        BadCase{"int array count min",
                Bytes::root().u8(11).str("a").be32(std::numeric_limits<std::int32_t>::min()).v,
                NbtErrorKind::NegativeLength, std::numeric_limits<std::int32_t>::min()},
        BadCase{"long array short", Bytes::root().u8(12).str("a").be32(2).be32(0).be32(0).v,
                NbtErrorKind::UnexpectedEof},
        BadCase{"huge byte array in short input",
                Bytes::root().u8(7).str("a").be32(0x7FFFFFFF).u8(1).v, NbtErrorKind::UnexpectedEof},
        BadCase{"raw NUL in key", Bytes::root().u8(1).be16(1).u8(0).u8(5).u8(0).v,
                NbtErrorKind::InvalidModifiedUtf8},
        BadCase{"string runs short", Bytes::root().u8(8).str("s").be16(10).u8('a').v,
                NbtErrorKind::UnexpectedEof}));

TEST(NbtIo, ErrorTexts) {
    // The texts are compared in full, so a change of wording in the library has to be repeated
    // here. Numbers are chosen just past a limit where there is one, such as 65536 and 2147483648.
    const std::vector<std::pair<NbtError, std::string>> cases = {
        {NbtError::io({IoFailure::Kind::Other, "disk on fire"}), "I/O error: disk on fire"},
        {NbtError::unexpected_eof(), "unexpected end of NBT stream"},
        {NbtError::invalid_tag_id(13), "invalid NBT tag ID: 13"},
        {NbtError::expected_root_compound(0), "expected root TAG_Compound (10), got tag ID 0"},
        {NbtError::unexpected_end_tag(), "unexpected TAG_End"},
        {NbtError::invalid_modified_utf8("unpaired low surrogate"),
         "invalid Java Modified UTF-8 string: unpaired low surrogate"},
        {NbtError::string_too_long(65536),
         "string exceeds maximum NBT length of 65535 bytes (65536 bytes)"},
        {NbtError::negative_length(-1), "negative NBT length: -1"},
        {NbtError::length_too_large(2147483648u),
         "NBT array/list length exceeds maximum i32 length (2147483648)"},
        {NbtError::max_depth_exceeded(), "maximum NBT nesting depth (512) exceeded"},
        {NbtError::heterogeneous_list(), "TAG_List contains elements of mixed types"},
        {NbtError::end_tag_in_list(), "TAG_List cannot contain TAG_End elements"},
        {NbtError::decompressed_too_large(16777216),
         "decompressed NBT stream exceeds maximum allowed size (16777216 bytes)"},
        {NbtError::budget_exceeded(), "NBT decoding memory or node budget exceeded"},
    };
    for (const auto& [e, text] : cases) EXPECT_EQ(e.message(), text);
    EXPECT_EQ(fmt::format("{}", NbtError::unexpected_eof()), "unexpected end of NBT stream");
    // An Io error keeps the failure it was made from; an error without one gives a null cause.
    EXPECT_NE(NbtError::io({IoFailure::Kind::Other, "x"}).cause(), nullptr);
    EXPECT_EQ(NbtError::unexpected_eof().cause(), nullptr);
}

// Running out of data becomes UnexpectedEof, while other failures stay Io and keep their message.
TEST(NbtIo, MapEof) {
    EXPECT_EQ(map_eof({IoFailure::Kind::EndOfData, "eof"}).kind(), NbtErrorKind::UnexpectedEof);
    auto io = map_eof({IoFailure::Kind::InvalidData, "bad"});
    EXPECT_EQ(io.kind(), NbtErrorKind::Io);
    EXPECT_EQ(io.cause()->message, "bad");
}

TEST(NbtIo, EveryTruncationIsUnexpectedEof) {
    auto full = to_bytes("root", every_type());
    ASSERT_TRUE(full);
    // n stops one short of the full size. The root's closing byte is the last byte, so a proper
    // prefix can't be a complete document.
    for (std::size_t n = 0; n < full->size(); ++n) {
        auto r = from_bytes(std::span(full->data(), n));
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error().kind(), NbtErrorKind::UnexpectedEof) << n;
    }
}

// Two entries with the same key are no error: the second value replaces the first, leaving one
// entry with 2.
TEST(NbtIo, RepeatedKeyKeepsTheLast) {
    auto in = Bytes::root().u8(3).str("id").be32(1).u8(3).str("id").be32(2).u8(0).v;
    auto r = from_bytes(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->second.size(), 1u);
    EXPECT_EQ(r->second.get_int("id"), 2);
}

// "b" is read with element type 3 and count 0. The tree keeps no type for an empty list, so it
// equals "a" and is written back with type 0.
TEST(NbtIo, EmptyListsReadAndWriteAsEndType) {
    auto in = Bytes::root().u8(9).str("a").u8(0).be32(0).u8(9).str("b").u8(3).be32(0).u8(0).v;
    auto r = from_bytes(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->second.get("a"), NbtTag(NbtList{}));
    EXPECT_EQ(*r->second.get("a"), *r->second.get("b"));
    auto out = to_bytes("", r->second);
    EXPECT_EQ(*out,
              Bytes::root().u8(9).str("a").u8(0).be32(0).u8(9).str("b").u8(0).be32(0).u8(0).v);
}

TEST(NbtIo, WriteRefusesBadTrees) {
    NbtCompound het;
    // Int followed by Short: the first element sets the type and the second breaks it.
    het.insert("l", NbtList{NbtTag(1), NbtTag(std::int16_t{2})});
    EXPECT_EQ(to_bytes("", het).error().kind(), NbtErrorKind::HeterogeneousList);
    // A default NbtTag is an End tag. Both elements agree in type, so this reaches the End check
    // and not the mixed-type one.
    NbtCompound end_list;
    end_list.insert("l", NbtList{NbtTag(), NbtTag()});
    EXPECT_EQ(to_bytes("", end_list).error().kind(), NbtErrorKind::EndTagInList);
    NbtCompound end_entry;
    end_entry.insert("e", NbtTag());
    EXPECT_EQ(to_bytes("", end_entry).error().kind(), NbtErrorKind::UnexpectedEndTag);
    EXPECT_EQ(to_network_bytes(end_entry).error().kind(), NbtErrorKind::UnexpectedEndTag);
    // The compressing writers must pass on the tree's error as it is, not as an Io failure.
    EXPECT_EQ(to_gzip_bytes("", het).error().kind(), NbtErrorKind::HeterogeneousList);
    EXPECT_EQ(to_zlib_bytes("", het).error().kind(), NbtErrorKind::HeterogeneousList);
}

// Builds from the inside out, wrapping the tree once per round under "c", so the innermost
// compound ends up at depth levels. The optional Byte inside it sits one deeper.
NbtCompound nested(int levels, bool innermost_entry) {
    NbtCompound c;
    if (innermost_entry) c.insert("x", std::int8_t{1});
    for (int i = 0; i < levels; ++i) {
        NbtCompound outer;
        outer.insert("c", std::move(c));
        c = std::move(outer);
    }
    return c;
}

std::vector<std::uint8_t> nested_bytes(int levels, bool innermost_entry) {
    Bytes b = Bytes::root();
    for (int i = 0; i < levels; ++i) b.u8(10).str("c");
    if (innermost_entry) b.u8(1).str("x").u8(1);
    // One closing byte more than levels, because the root needs one too: a single level ends in
    // two zeros.
    for (int i = 0; i <= levels; ++i) b.u8(0);
    return b.v;
}

TEST(NbtIo, DepthLimit) {
    // The root is at depth 0, so the innermost of 512 nested compounds is at depth 512, the last
    // one allowed.
    auto ok = to_bytes("", nested(512, false));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, nested_bytes(512, false));
    EXPECT_TRUE(from_bytes(*ok));

    // Both cases reach depth 513, one with a compound and one with a plain Byte, which shows that
    // scalars count as a level.
    for (auto [levels, entry] : {std::pair{513, false}, std::pair{512, true}}) {
        auto w = to_bytes("", nested(levels, entry));
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error(), NbtError::max_depth_exceeded());
        auto r = from_bytes(nested_bytes(levels, entry));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), NbtError::max_depth_exceeded());
    }

    // Lists count as levels too.
    NbtTag list(NbtList{});
    for (int i = 0; i < 600; ++i) list = NbtTag(NbtList{std::move(list)});
    NbtCompound c;
    c.insert("l", list);
    EXPECT_EQ(to_bytes("", c).error(), NbtError::max_depth_exceeded());
    Bytes deep = Bytes::root().u8(9).str("l");
    // Each round adds a list whose single element is again a list: element type 9, count 1. The
    // innermost is empty. The root's closing byte is left out, since the reader has to give up on
    // depth long before it.
    for (int i = 0; i < 600; ++i) deep.u8(9).be32(1);
    deep.u8(0).be32(0);
    EXPECT_EQ(from_bytes(deep.v).error(), NbtError::max_depth_exceeded());
}

// The length prefix has 16 bits, so 65535 bytes is the longest string. Key and value are tried at
// that limit, then value, key and root name at one byte more.
TEST(NbtIo, StringLengths) {
    NbtCompound c;
    c.insert(std::string(65535, 'k'), std::string(65535, 'v'));
    auto ok = to_bytes("", c);
    ASSERT_TRUE(ok);
    EXPECT_EQ(from_bytes(*ok)->second, c);

    NbtCompound long_value;
    long_value.insert("k", std::string(65536, 'v'));
    EXPECT_EQ(to_bytes("", long_value).error(), NbtError::string_too_long(65536));
    NbtCompound long_key;
    long_key.insert(std::string(65536, 'k'), 1);
    EXPECT_EQ(to_bytes("", long_key).error(), NbtError::string_too_long(65536));
    EXPECT_EQ(to_bytes(std::string(65536, 'n'), NbtCompound{}).error(),
              NbtError::string_too_long(65536));

    NbtCompound nul;
    nul.insert("k", std::string(1, '\0'));
    // The NUL is encoded as C0 80, so the length prefix says 2 for a string of one character.
    EXPECT_EQ(*to_bytes("", nul), Bytes::root().u8(8).str("k").be16(2).u8(0xC0).u8(0x80).u8(0).v);
}

TEST(NbtIo, ModifiedUtf8Lengths) {
    std::string zhong;
    // Three bytes per character: 21845 * 3 = 65535, exactly the limit. One more gives 65538.
    for (int i = 0; i < 21845; ++i) zhong += "\xE4\xB8\xAD";
    auto ok = encode_modified_utf8(zhong);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 65535u);
    EXPECT_EQ(encode_modified_utf8(zhong + "\xE4\xB8\xAD").error(),
              NbtError::string_too_long(65538));
    // Within the limit as given, but a NUL doubles in size: 65535 * 2 = 131070. The error reports
    // the encoded length.
    EXPECT_EQ(encode_modified_utf8(std::string(65535, '\0')).error(),
              NbtError::string_too_long(131070));
    EXPECT_TRUE(encode_modified_utf8("")->empty());
}

TEST(NbtIo, ModifiedUtf8Messages) {
    using V = std::vector<std::uint8_t>;
    // Neighbouring rows differ by a byte or two to separate similar faults. C3 alone is truncated,
    // while C3 41 has a wrong second byte. A high surrogate followed by 41 is unpaired, but
    // followed by another complete three-byte unit it gets a message of its own.
    const std::vector<std::pair<V, std::string>> cases = {
        {{0x00}, "unexpected unencoded NUL byte 0x00"},
        {{0xC0, 0x81}, "overlong 2-byte sequence"},
        {{0xC1, 0xBF}, "overlong 2-byte sequence"},
        {{0xE0, 0x80, 0x80}, "overlong 3-byte sequence"},
        {{0xC3}, "truncated 2-byte sequence"},
        {{0xC3, 0x41}, "invalid 2-byte continuation byte"},
        {{0xE4, 0xB8}, "truncated 3-byte sequence"},
        {{0xE4, 0xB8, 0x41}, "invalid 3-byte continuation byte"},
        {{0xF0, 0x9F, 0x98, 0x80}, "invalid leading byte 0xf0"},
        {{0x80}, "invalid leading byte 0x80"},
        {{0xED, 0xB8, 0x80}, "unpaired low surrogate"},
        {{0xED, 0xA0, 0xBD}, "unpaired high surrogate"},
        {{0xED, 0xA0, 0xBD, 0x41}, "unpaired high surrogate"},
        {{0xED, 0xA0, 0xBD, 0xE4, 0xB8, 0xAD}, "high surrogate not followed by low surrogate"},
    };
    for (const auto& [in, text] : cases) {
        auto r = decode_modified_utf8(in);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), NbtError::invalid_modified_utf8(text));
    }
    EXPECT_EQ(*decode_modified_utf8(V{}), "");
    // The payload bits of the three bytes are 4, 38 and 2D in hex; shifted by 12, 6 and 0 they
    // give 0x4E2D.
    EXPECT_EQ(decode_three_byte_unit(V{0xE4, 0xB8, 0xAD}, 0)->unit, 0x4E2D);
    EXPECT_EQ(decode_three_byte_unit(V{0xE4, 0xB8}, 0).error(), "truncated 3-byte sequence");

    // Through the reader, in a key.
    auto doc = Bytes::root().u8(1).be16(3).raw({0xED, 0xB8, 0x80}).u8(1).u8(0).v;
    EXPECT_EQ(from_bytes(doc).error().message(),
              "invalid Java Modified UTF-8 string: unpaired low surrogate");
}

// Reads two documents in a row through one cursor and one budget: the named form, then the network
// form, then a stray byte that must stay unread.
TEST(NbtIo, TrailingBytesAreIgnoredAndCursorsStopAfterTheRoot) {
    auto doc = *to_bytes("n", every_type());
    auto net = *to_network_bytes(every_type());
    std::vector<std::uint8_t> data = doc;
    data.insert(data.end(), net.begin(), net.end());
    data.push_back(0xEE);

    EXPECT_TRUE(from_bytes(data));
    NbtCursor cursor{data, 0};
    NbtReadBudget budget{default_byte_budget, default_node_budget};
    auto a = read_named_tag_with_budget(cursor, budget);
    ASSERT_TRUE(a);
    // The next document starts right here, so reading one byte too many or too few would break the
    // second read.
    EXPECT_EQ(cursor.pos, doc.size());
    const auto spent = default_node_budget - budget.nodes_remaining;
    EXPECT_GT(spent, 10u);
    auto b = read_network_tag_with_budget(cursor, budget);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, every_type());
    EXPECT_EQ(cursor.pos, data.size() - 1);
    // Both documents hold the same tree, and the root name costs no node, so the second read
    // spends as many nodes as the first.
    EXPECT_EQ(default_node_budget - budget.nodes_remaining, 2 * spent);

    // A short read leaves the cursor at the end of its data.
    std::vector<std::uint8_t> cut(doc.begin(), doc.begin() + 20);
    NbtCursor c2{cut, 0};
    NbtReadBudget b2{default_byte_budget, default_node_budget};
    // Entries are written in key order, so the cut keeps the root header, the whole entry with the
    // empty key, and then the id of "b" with one of its two length bytes. The read fails on half a
    // length, yet that byte counts as consumed.
    EXPECT_EQ(read_named_tag_with_budget(c2, b2).error().kind(), NbtErrorKind::UnexpectedEof);
    EXPECT_EQ(c2.pos, cut.size());
}

}  // namespace
