// Primitive encodings of the packet reader and writer.
#include "orvane/protocol/reader.hpp"
#include "orvane/protocol/writer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::protocol {
namespace {

// Returns the bare encoding, so the tests can compare exact bytes and their number.
Bytes varint_bytes(std::int32_t v) {
    PacketWriter w;
    w.write_varint(v);
    return std::move(w).take();
}

TEST(VarIntTest, KnownEncodings) {
    // Seven bits per byte, lowest group first, with the top bit set while more follow. 300 is 2 *
    // 128 + 44, so 0x2C with the top bit gives AC, then 02. Negative values take all five bytes,
    // and the last one carries just the upper four bits, hence 0F for -1 and 08 for the minimum.
    const std::pair<std::int32_t, Bytes> cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {2147483647, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
        {std::numeric_limits<std::int32_t>::min(), {0x80, 0x80, 0x80, 0x80, 0x08}},
    };
    for (const auto& [v, bytes] : cases) {
        EXPECT_EQ(varint_bytes(v), bytes) << v;
        // The computed size has to match what the writer really produces, or a length worked out
        // in advance would be wrong.
        EXPECT_EQ(varint_size(v), bytes.size());
        PacketReader r(bytes);
        EXPECT_EQ(r.read_varint().value(), v);
        EXPECT_TRUE(r.empty());
    }
}

TEST(VarIntTest, DecodingEdges) {
    // Four bytes supply 28 bits, so the fifth has room for four more. The other three value bits
    // of 0x7F are dropped and the result is still -1.
    const Bytes high_bits_ignored = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(PacketReader(high_bits_ignored).read_varint().value(), -1);
    // The fifth byte asks for a sixth. That is reported as too big even though the buffer ends
    // there, while a lone 0x80 is an unexpected end.
    const Bytes too_big = {0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    EXPECT_TRUE(PacketReader(too_big).read_varint().error().is<ProtocolError::VarIntTooBig>());
    const Bytes eof = {0x80};
    EXPECT_TRUE(PacketReader(eof).read_varint().error().is<ProtocolError::UnexpectedEof>());
}

TEST(VarLongTest, Encodings) {
    PacketWriter w;
    w.write_varlong(-1);
    // Nine bytes carry 63 bits, and the tenth holds the last one, hence 01.
    Bytes expected(9, 0xFF);
    expected.push_back(0x01);
    EXPECT_EQ(w.bytes(), expected);
    EXPECT_EQ(PacketReader(w.bytes()).read_varlong().value(), -1);
    Bytes too_big(10, 0xFF);
    EXPECT_TRUE(PacketReader(too_big).read_varlong().error().is<ProtocolError::VarLongTooBig>());
    // The largest value needs nine bytes and the smallest ten, because its sign bit is bit 63.
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{300}, std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()}) {
        PacketWriter lw;
        lw.write_varlong(v);
        EXPECT_EQ(lw.size(), varlong_size(v));
        EXPECT_EQ(PacketReader(lw.bytes()).read_varlong().value(), v);
    }
}

TEST(PositionTest, PackedLayout) {
    PacketWriter w;
    // One 64-bit big-endian number: x in the top 26 bits, y in the next 12, z in the low 26. For x
    // = -1 the first 26 bits are ones; y = 64 puts its upper six bits, 000001, behind the last two
    // of them, which gives C1.
    w.write_position({-1, 64, 1});
    EXPECT_EQ(w.bytes(), (Bytes{0xFF, 0xFF, 0xFF, 0xC1, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(PacketReader(w.bytes()).read_position().value(), (types::BlockPos{-1, 64, 1}));

    // The ends of the signed 26-bit range for x and z and of the 12-bit range for y; they come
    // back unchanged only if each field is sign-extended by itself.
    const types::BlockPos extremes[] = {
        {33554431, 2047, -33554432}, {-33554432, -2048, 33554431}, {0, 0, 0}};
    for (const auto& p : extremes) {
        PacketWriter pw;
        pw.write_position(p);
        EXPECT_EQ(PacketReader(pw.bytes()).read_position().value(), p);
    }
    // y field of all ones.
    const Bytes y_all_ones = {0x00, 0x00, 0x00, 0x3F, 0xFC, 0x00, 0x00, 0x00};
    // The field straddles two bytes: six bits from 3F and six from FC. Twelve ones are -1, not
    // 4095.
    EXPECT_EQ(PacketReader(y_all_ones).read_position().value().y, -1);
}

TEST(ReaderTest, FixedWidthAndEof) {
    // Nothing on the wire marks the types, so the reads below must follow the order of the writes
    // exactly.
    PacketWriter w;
    w.write_bool(true);
    w.write_i8(-2);
    w.write_i16(-300);
    w.write_i32(0x12345678);
    w.write_i64(-5);
    w.write_f32(1.5F);
    w.write_f64(-2.25);
    w.write_u16(65535);
    PacketReader r(w.bytes());
    EXPECT_TRUE(r.read_bool().value());
    EXPECT_EQ(r.read_i8().value(), -2);
    EXPECT_EQ(r.read_i16().value(), -300);
    EXPECT_EQ(r.read_i32().value(), 0x12345678);
    EXPECT_EQ(r.read_i64().value(), -5);
    EXPECT_EQ(r.read_f32().value(), 1.5F);
    EXPECT_EQ(r.read_f64().value(), -2.25);
    EXPECT_EQ(r.read_u16().value(), 65535);
    EXPECT_TRUE(r.empty());
    EXPECT_TRUE(r.read_u8().error().is<ProtocolError::UnexpectedEof>());
    EXPECT_TRUE(r.read_i64().error().is<ProtocolError::UnexpectedEof>());

    const Bytes two = {0x02, 0x00};
    // A bool byte of 2 is read as true; it is not refused for being other than 0 or 1.
    EXPECT_TRUE(PacketReader(two).read_bool().value());
    PacketReader short_read(two);
    EXPECT_TRUE(short_read.read_i32().error().is<ProtocolError::UnexpectedEof>());
    // A fixed-width read that lacks bytes consumes none of them.
    EXPECT_EQ(short_read.pos(), 0U);
}

TEST(ReaderTest, UuidAndBytes) {
    common::Uuid u;
    // Sixteen different bytes, at most 105, so a swapped or reversed half would show.
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(i * 7);
    PacketWriter w;
    w.write_uuid(u);
    // The array gets a length prefix and the raw bytes do not. That is why the two nines can be
    // read back only as the remainder.
    w.write_byte_array(Bytes{1, 2, 3});
    w.write_bytes(Bytes{9, 9});
    PacketReader r(w.bytes());
    EXPECT_EQ(r.read_uuid().value(), u);
    EXPECT_EQ(r.read_byte_array().value(), (Bytes{1, 2, 3}));
    // Looking at the slice does not advance the reader; read_remaining_vec() does, and nothing is
    // left after it.
    EXPECT_EQ(r.as_slice().size(), 2U);
    EXPECT_EQ(r.read_remaining_vec(), (Bytes{9, 9}));
    EXPECT_TRUE(r.read_remaining().empty());

    const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    auto e = PacketReader(negative).read_byte_array();
    ASSERT_TRUE(e.error().is<ProtocolError::NegativeLength>());
    // The error carries the decoded value -1, not its bytes.
    EXPECT_EQ(e.error().get_if<ProtocolError::NegativeLength>()->length, -1);
}

Bytes string_payload(std::string_view s) {
    PacketWriter w;
    w.write_string(s);
    return std::move(w).take();
}

TEST(ReaderTest, BoundedStrings) {
    struct Case {
        std::string text;
        std::size_t max;
        // The expected length and limit of the error, or nothing when the text must be accepted.
        std::optional<std::pair<std::size_t, std::size_t>> too_long;
    };
    std::string three_byte;
    for (int i = 0; i < 16; ++i) three_byte += "\xE2\x82\xAC";
    std::string astral;
    for (int i = 0; i < 9; ++i) astral += "\xF0\x9F\x98\x80";
    // Two limits apply. The byte length may be at most four times max, so 65 bytes against 16
    // report 65 and 64. After that UTF-16 units are counted: 17 letters are too many, 16 euro
    // signs fit although they take 48 bytes, and 9 emoji count as 18 because each needs a
    // surrogate pair.
    const Case cases[] = {
        {std::string(65, 'a'), 16, std::pair<std::size_t, std::size_t>{65, 64}},
        {std::string(17, 'a'), 16, std::pair<std::size_t, std::size_t>{17, 16}},
        {std::string(16, 'a'), 16, std::nullopt},
        {three_byte, 16, std::nullopt},
        {astral, 16, std::pair<std::size_t, std::size_t>{18, 16}},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const Bytes payload = string_payload(c.text);
        auto r = PacketReader(payload).read_string_bounded(c.max);
        if (c.too_long) {
            ASSERT_FALSE(r);
            const auto* e = r.error().get_if<ProtocolError::StringTooLong>();
            ASSERT_NE(e, nullptr) << r.error().to_string();
            EXPECT_EQ(e->len, c.too_long->first);
            EXPECT_EQ(e->max, c.too_long->second);
        } else {
            EXPECT_EQ(r.value(), c.text);
        }
    }
    // Oversized length is refused without looking at the (invalid) bytes.
    Bytes bad(1, 65);
    bad.insert(bad.end(), 65, 0xFF);
    EXPECT_TRUE(
        PacketReader(bad).read_string_bounded(16).error().is<ProtocolError::StringTooLong>());
    // C3 opens a two-byte character, but 28 is not a continuation byte.
    const Bytes invalid = {0x02, 0xC3, 0x28};
    EXPECT_TRUE(PacketReader(invalid).read_string().error().is<ProtocolError::InvalidUtf8>());
    const Bytes missing = {0x05, 'a'};
    PacketReader mr(missing);
    EXPECT_TRUE(mr.read_string().error().is<ProtocolError::UnexpectedEof>());
    // The length prefix has been consumed by the time the missing text is noticed, so the position
    // is 1, unlike the fixed-width read, which stays at 0.
    EXPECT_EQ(mr.pos(), 1U);
    const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    EXPECT_TRUE(PacketReader(negative).read_string().error().is<ProtocolError::NegativeLength>());
    EXPECT_EQ(string_payload(""), (Bytes{0x00}));
}

TEST(ClampTest, Utf16ClampWithoutTrailingSection) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts UTF-16 units. "a§§§b" cut to 4 is "a§§§", and then all the trailing section
    // signs go, leaving "a". An emoji needs two units, so a limit of 1 gives nothing instead of
    // half a pair. A text that already fits keeps its final sign, as "ab§" does at 3. The literal
    // before "b" is split because b would be taken as a further hex digit.
    const Case cases[] = {
        {"ab\xC2\xA7", 2, "ab"},
        {"ab\xC2\xA7", 3, "ab\xC2\xA7"},
        {"a\xC2\xA7\xC2\xA7\xC2\xA7"
         "b",
         4, "a"},
        {"\xF0\x9F\x98\x80", 1, ""},
        {"\xF0\x9F\x98\x80x", 2, "\xF0\x9F\x98\x80"},
        {"hello", 10, "hello"},
        {"\xC2\xA7\xC2\xA7x", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clamp_utf16_no_trailing_section(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace orvane::protocol
