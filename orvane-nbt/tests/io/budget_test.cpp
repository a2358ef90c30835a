// Reading budgets, hostile counts, and the decompression limit of the gzip
// and zlib readers.
#include <gtest/gtest.h>

#include <libdeflate.h>

#include "io/bytes.hpp"
#include "orvane/nbt/io.hpp"

using namespace orvane::nbt;
using nbt_test::Bytes;

namespace {

const std::vector<std::uint8_t> empty_doc = {10, 0, 0, 0};
const std::vector<std::uint8_t> one_entry = Bytes::root().u8(1).str("a").u8(5).u8(0).v;

TEST(NbtBudget, RootAndEntryCharges) {
    EXPECT_EQ(from_bytes_with_budget(empty_doc, 87, 1).error(), NbtError::budget_exceeded());
    EXPECT_EQ(from_bytes_with_budget(empty_doc, 88, 0).error(), NbtError::budget_exceeded());
    EXPECT_TRUE(from_bytes_with_budget(empty_doc, 88, 1));
    // 88 for the root, 120 for the entry, 1 for its key.
    EXPECT_TRUE(from_bytes_with_budget(one_entry, 209, 2));
    EXPECT_EQ(from_bytes_with_budget(one_entry, 208, 2).error(), NbtError::budget_exceeded());
    EXPECT_EQ(from_bytes_with_budget(one_entry, 209, 1).error(), NbtError::budget_exceeded());
    // The root name is charged by its length.
    auto named = Bytes{}.u8(10).str("abc").u8(0).v;
    EXPECT_TRUE(from_bytes_with_budget(named, 91, 1));
    EXPECT_EQ(from_bytes_with_budget(named, 90, 1).error(), NbtError::budget_exceeded());
    // The network root has no name but the same root charge.
    EXPECT_EQ(from_network_bytes_with_budget(std::vector<std::uint8_t>{10, 0}, 87, 1).error(),
              NbtError::budget_exceeded());
}

TEST(NbtBudget, RefusedChargeIsNotApplied) {
    NbtCursor cursor{one_entry, 0};
    NbtReadBudget budget{100, 5};
    EXPECT_EQ(read_named_tag_with_budget(cursor, budget).error(), NbtError::budget_exceeded());
    EXPECT_EQ(budget.bytes_remaining, 12u);
    EXPECT_EQ(budget.nodes_remaining, 4u);
}

TEST(NbtBudget, HostileListCountIsRefusedBeforeReading) {
    // 1,000,000 elements announced in a few bytes.
    auto in = Bytes{}.u8(10).u8(9).str("l").u8(1).be32(1'000'000).u8(0).v;
    EXPECT_EQ(from_network_bytes(in).error(), NbtError::budget_exceeded());
    // Within nodes but beyond 32 bytes per element.
    auto ten =
        Bytes::root().u8(9).str("l").u8(1).be32(10).raw(std::vector<std::uint8_t>(10, 1)).u8(0).v;
    EXPECT_EQ(from_bytes_with_budget(ten, 88 + 121 + 319, 100).error(),
              NbtError::budget_exceeded());
    EXPECT_TRUE(from_bytes_with_budget(ten, 88 + 121 + 320, 12));
    EXPECT_EQ(from_bytes_with_budget(ten, 88 + 121 + 320, 11).error(), NbtError::budget_exceeded());
    // The element test comes after the header tests.
    auto bad_type = Bytes{}.u8(10).u8(9).str("l").u8(13).be32(1'000'000).u8(0).v;
    EXPECT_EQ(from_network_bytes(bad_type).error(), NbtError::invalid_tag_id(13));
}

TEST(NbtBudget, ArraysAreChargedChunkByChunk) {
    auto in =
        Bytes::root().u8(7).str("a").be32(5000).raw(std::vector<std::uint8_t>(5000, 7)).u8(0).v;
    const std::uint64_t base = 88 + 120 + 1;
    EXPECT_TRUE(from_bytes_with_budget(in, base + 5000, 2));
    EXPECT_EQ(from_bytes_with_budget(in, base + 4999, 2).error(), NbtError::budget_exceeded());
    // A chunk missing from the input fails as such even when beyond the budget.
    auto cut =
        Bytes::root().u8(11).str("a").be32(0x7FFFFFFF).raw(std::vector<std::uint8_t>(100, 0)).v;
    EXPECT_EQ(from_bytes_with_budget(cut, base + 10, 2).error(), NbtError::unexpected_eof());
    // A huge count with the data present stops at the budget, not at the count.
    auto big = Bytes{}
                   .u8(10)
                   .u8(12)
                   .str("a")
                   .be32(0x7FFFFFFF)
                   .raw(std::vector<std::uint8_t>(64 * 1024, 0))
                   .v;
    EXPECT_EQ(from_network_bytes_with_budget(big, 88 + 121 + 8192, 2).error(),
              NbtError::budget_exceeded());
}

// ---- compressed input ----

enum class Framing { Gzip, Zlib };

std::vector<std::uint8_t> compress_raw(Framing f, std::span<const std::uint8_t> data) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<std::uint8_t> out(libdeflate_gzip_compress_bound(c, data.size()) + 64);
    const std::size_t n =
        f == Framing::Gzip
            ? libdeflate_gzip_compress(c, data.data(), data.size(), out.data(), out.size())
            : libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
}

NbtResult<NamedCompound> read(Framing f, std::span<const std::uint8_t> in) {
    return f == Framing::Gzip ? from_gzip_bytes(in) : from_zlib_bytes(in);
}

NbtResult<NamedCompound> read_limit(Framing f, std::span<const std::uint8_t> in,
                                    std::uint64_t limit) {
    return f == Framing::Gzip ? from_gzip_bytes_with_limit(in, limit)
                              : from_zlib_bytes_with_limit(in, limit);
}

// A document of exactly `size` bytes: one byte array under key "a".
std::vector<std::uint8_t> doc_of_size(std::size_t size) {
    Bytes b = Bytes::root().u8(7).str("a").be32(static_cast<std::int64_t>(size - 12));
    b.v.resize(size - 1, 0x5A);
    b.u8(0);
    return b.v;
}

class NbtCompressed : public testing::TestWithParam<Framing> {};

TEST_P(NbtCompressed, DefaultLimitIsSixteenMebibytes) {
    const Framing f = GetParam();
    const std::size_t limit = default_decompressed_limit;
    auto exact = doc_of_size(limit);
    auto r = read(f, compress_raw(f, exact));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->second.get_byte_array("a")->size(), limit - 12);

    auto over = doc_of_size(limit + 1);
    auto e = read(f, compress_raw(f, over));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), NbtError::decompressed_too_large(limit));
    EXPECT_EQ(e.error().message(),
              "decompressed NBT stream exceeds maximum allowed size (16777216 bytes)");

    // The data itself ends at the limit: the document is just short.
    over.resize(limit);
    EXPECT_EQ(read(f, compress_raw(f, over)).error(), NbtError::unexpected_eof());
}

TEST_P(NbtCompressed, LimitEdges) {
    const Framing f = GetParam();
    auto doc = doc_of_size(1000);
    auto packed = compress_raw(f, doc);
    EXPECT_TRUE(read_limit(f, packed, 1000));
    EXPECT_EQ(read_limit(f, packed, 999).error(), NbtError::decompressed_too_large(999));
    EXPECT_EQ(read_limit(f, packed, 0).error(), NbtError::decompressed_too_large(0));
    // Whatever follows the root is not examined, even beyond the limit.
    auto trailing = doc;
    trailing.resize(doc.size() + 50000, 0xEE);
    EXPECT_TRUE(read_limit(f, compress_raw(f, trailing), 1000));
}

TEST_P(NbtCompressed, BombIsRefused) {
    const Framing f = GetParam();
    auto bomb = doc_of_size(32 * 1024 * 1024);
    auto packed = compress_raw(f, bomb);
    ASSERT_LT(packed.size(), 200'000u);
    EXPECT_EQ(read(f, packed).error(),
              NbtError::decompressed_too_large(default_decompressed_limit));
    // A tight budget fails first when the limit is loose.
    auto b = f == Framing::Gzip ? from_gzip_bytes_with_budget(packed, 1u << 30, 1 << 20, 100)
                                : from_zlib_bytes_with_budget(packed, 1u << 30, 1 << 20, 100);
    EXPECT_EQ(b.error(), NbtError::budget_exceeded());
}

TEST_P(NbtCompressed, DamagedAndTruncatedStreams) {
    const Framing f = GetParam();
    auto packed = compress_raw(f, doc_of_size(5000));
    auto bad_header = packed;
    bad_header[f == Framing::Gzip ? 2 : 0] ^= 0x0F;
    auto r = read(f, bad_header);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), NbtErrorKind::Io);
    EXPECT_FALSE(r.error().detail().empty());

    for (std::size_t n : {std::size_t{0}, std::size_t{1}, packed.size() / 2}) {
        auto t = read(f, std::span(packed.data(), n));
        ASSERT_FALSE(t) << n;
        EXPECT_EQ(t.error(), NbtError::unexpected_eof()) << n;
    }
    // The trailer is not examined: reading stops at the root's closing byte.
    auto bad_trailer = packed;
    bad_trailer.back() ^= 0xFF;
    EXPECT_TRUE(read(f, bad_trailer));
    // Plain bytes are no compressed stream.
    EXPECT_EQ(read(f, doc_of_size(100)).error().kind(), NbtErrorKind::Io);
}

TEST_P(NbtCompressed, RootByteIsChecked) {
    const Framing f = GetParam();
    const std::vector<std::uint8_t> not_compound = {8, 0, 0};
    EXPECT_EQ(read(f, compress_raw(f, not_compound)).error(), NbtError::expected_root_compound(8));
}

INSTANTIATE_TEST_SUITE_P(Framings, NbtCompressed, testing::Values(Framing::Gzip, Framing::Zlib));

}  // namespace
