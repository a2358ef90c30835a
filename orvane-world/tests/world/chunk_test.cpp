// Chunk and section bookkeeping: writes, sections, block entities, revisions,
// and the 1.8.9 payload layout.
#include <gtest/gtest.h>

#include "orvane/world/chunk.hpp"

namespace orvane::world {
namespace {

TEST(Chunk, NewChunk) {
    // A fresh chunk allocates no sections but already has a non-zero revision and access time, and
    // biome 1 in every column.
    Chunk c(3, -4);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.z, -4);
    EXPECT_FALSE(c.dirty);
    EXPECT_NE(c.revision, 0u);
    EXPECT_GE(c.last_access_ms.load(), 1u);
    for (auto b : c.biomes) EXPECT_EQ(b, 1);
    for (const auto& s : c.sections) EXPECT_EQ(s, nullptr);
}

TEST(Chunk, RevisionsAreUniqueAndIncreasing) {
    std::uint64_t a = next_chunk_revision(), b = next_chunk_revision();
    EXPECT_NE(a, 0u);
    // Only the order is promised: tests must not expect consecutive numbers, since creating or
    // changing a chunk may draw from the same sequence.
    EXPECT_GT(b, a);
}

TEST(Chunk, AirWithMetadataIsStoredAsZero) {
    Chunk c(0, 0);
    // Raw values hold the block id above four bits of metadata, so 16 is id 1 with metadata 0. The
    // 5 written next is id 0 with metadata 5, which is air and must be stored as plain 0.
    c.set_block_raw(1, 1, 1, 16);
    auto r = c.set_block_raw(1, 1, 1, 5);
    EXPECT_EQ(r.previous, 16);
    EXPECT_EQ(c.get_block(1, 1, 1), 0);
    EXPECT_EQ(c.sections[0], nullptr);  // freed: no blocks, no block light
}

TEST(Chunk, SectionCreationAndFullRelightFlag) {
    Chunk c(0, 0);
    // Sections are 16 blocks high, so y 100 falls in section 100 / 16 = 6. The first section in a
    // chunk starts with full sky light and needs no full relight.
    auto r = c.set_block_raw(0, 100, 0, 16);
    ASSERT_NE(c.sections[6], nullptr);
    EXPECT_TRUE(c.sections[6]->has_uniform_full_sky_light());
    EXPECT_FALSE(r.needs_full_relight);
    // Section 0 is created below the existing section 6, and that asks for a full relight. The
    // case after it creates section 15 above section 0 and doesn't.
    r = c.set_block_raw(0, 10, 0, 16);
    EXPECT_TRUE(r.needs_full_relight);
    Chunk top(0, 0);
    top.set_block_raw(0, 0, 0, 16);
    EXPECT_FALSE(top.set_block_raw(0, 250, 0, 16).needs_full_relight);
    // Out of range changes nothing.
    auto rev = c.revision;
    // x 16 and y 256 are each one past the end. Such writes report previous block 0 and leave the
    // revision alone.
    r = c.set_block_raw(16, 0, 0, 16);
    EXPECT_EQ(r.previous, 0);
    EXPECT_FALSE(r.needs_full_relight);
    EXPECT_EQ(c.set_block_raw(0, 256, 0, 16).previous, 0);
    EXPECT_EQ(c.revision, rev);
}

TEST(Chunk, NonAirCountAndFreeing) {
    Chunk c(0, 0);
    c.set_block_raw(0, 0, 0, 16);
    c.set_block_raw(1, 0, 0, 32);
    EXPECT_EQ(c.sections[0]->non_air, 2);
    // Replacing one solid block with another must leave the count unchanged; recounting from the
    // stored states confirms the running total.
    c.set_block_raw(1, 0, 0, 48);
    EXPECT_EQ(c.sections[0]->non_air, 2);
    EXPECT_EQ(c.sections[0]->recount_non_air(), 2);
    c.set_block_raw(1, 0, 0, 0);
    EXPECT_EQ(c.sections[0]->non_air, 1);
    // A section that still holds block light survives its last block.
    c.sections[0]->block_light.set(5, 3);
    c.set_block_raw(0, 0, 0, 0);
    ASSERT_NE(c.sections[0], nullptr);
    EXPECT_EQ(c.sections[0]->non_air, 0);
}

TEST(Chunk, DirtyAndRevisionOnlyOnChange) {
    Chunk c(0, 0);
    c.set_block_raw(2, 2, 2, 16);
    EXPECT_TRUE(c.dirty);
    c.dirty = false;
    auto rev = c.revision;
    // Writing the value already stored is not a change, so a caller that cleared dirty won't see
    // the chunk marked for saving again.
    c.set_block_raw(2, 2, 2, 16);
    EXPECT_FALSE(c.dirty);
    EXPECT_EQ(c.revision, rev);
    c.set_block_raw(3, 3, 3, 0);  // air over air
    EXPECT_FALSE(c.dirty);
    EXPECT_EQ(c.revision, rev);
}

TEST(Chunk, BlockEntities) {
    Chunk c(1, 0);  // world x 16..31
    c.set_block_raw(2, 64, 3, 54 << 4);
    // Block entities use world coordinates while set_block_raw uses chunk-local ones. In chunk x
    // 1, local x 2 is world x 1 * 16 + 2 = 18.
    c.set_block_entity({"Chest", {1, 2}, 18, 64, 3});
    c.set_block_entity({"Sign", {}, 20, 64, 3});
    c.set_block_entity({"Chest", {9}, 18, 64, 3});  // replaces in place
    ASSERT_EQ(c.block_entities.size(), 2u);
    EXPECT_EQ(c.block_entities[0].nbt, std::vector<std::uint8_t>{9});
    // Same id, other metadata keeps the entity; another id drops it.
    c.set_block_raw(2, 64, 3, (54 << 4) | 3);
    EXPECT_EQ(c.block_entities.size(), 2u);
    c.set_block_raw(2, 64, 3, 16);
    ASSERT_EQ(c.block_entities.size(), 1u);
    EXPECT_EQ(c.block_entities[0].id, "Sign");
    // Air over air that carries an entity removes it and marks the change.
    c.dirty = false;
    auto rev = c.revision;
    // Local x 4 is world x 20, where the Sign sits although no block was ever placed there.
    c.set_block_raw(4, 64, 3, 0);
    EXPECT_TRUE(c.dirty);
    EXPECT_NE(c.revision, rev);
    EXPECT_TRUE(c.block_entities.empty());
    rev = c.revision;
    c.dirty = false;
    EXPECT_FALSE(c.remove_block_entity(0, 0, 0).has_value());
    EXPECT_EQ(c.revision, rev);
    EXPECT_FALSE(c.dirty);
    c.set_block_entity({"A", {}, 16, 1, 0});
    c.set_block_entity({"B", {}, 17, 1, 0});
    c.set_block_entity({"C", {}, 18, 1, 0});
    // Removing B from the middle keeps the order of the rest, so C moves down to index 1.
    auto removed = c.remove_block_entity(17, 1, 0);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->id, "B");
    ASSERT_EQ(c.block_entities.size(), 2u);
    EXPECT_EQ(c.block_entities[1].id, "C");
}

TEST(Chunk, NibbleArrayFromBytes) {
    // A nibble array holds 4096 four-bit values, so exactly 2048 bytes are accepted. The low half
    // of a byte comes first: 0x21 gives 1 at index 0 and 2 at index 1.
    std::vector<std::uint8_t> b(2047), ok(2048, 0x21), big(2049);
    EXPECT_FALSE(NibbleArray::from_bytes(b).has_value());
    EXPECT_FALSE(NibbleArray::from_bytes(big).has_value());
    auto a = NibbleArray::from_bytes(ok);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->get(0), 1);
    EXPECT_EQ(a->get(1), 2);
}

TEST(Payload, EmptyChunk) {
    Chunk c(0, 0);
    c.biomes.fill(7);
    // The first flag asks for a full chunk with biomes, the second for sky light. An empty full
    // chunk is sent as one air section: 8192 bytes of states, 2048 of block light, 2048 of sky
    // light and 256 biomes make 12544.
    auto p = c.encode_1_8_9_chunk_data(true, true);
    EXPECT_EQ(p.primary_bit_mask, 1);
    ASSERT_EQ(p.data.size(), 12544u);
    for (std::size_t i = 0; i < 10240; ++i) ASSERT_EQ(p.data[i], 0);
    for (std::size_t i = 10240; i < 12288; ++i) ASSERT_EQ(p.data[i], 0xFF);
    for (std::size_t i = 12288; i < 12544; ++i) ASSERT_EQ(p.data[i], 7);
    EXPECT_EQ(c.encode_1_8_9_chunk_data(true, false).data.size(), 10496u);
    auto none = c.encode_1_8_9_chunk_data(false, true);
    EXPECT_EQ(none.primary_bit_mask, 0);
    EXPECT_TRUE(none.data.empty());
}

TEST(Payload, OneStoneInSectionThree) {
    Chunk c(0, 0);
    c.set_block_raw(5, 50, 9, 16);
    auto p = c.encode_1_8_9_chunk_data(true, true);
    EXPECT_EQ(p.primary_bit_mask, 8);
    ASSERT_EQ(p.data.size(), 12288u + 256u);
    // States are ordered by y, then z, then x, two bytes each with the low byte first. Here y is
    // 50 % 16 = 2, so the offset is 2 * (512 + 144 + 5) = 1322.
    std::size_t off = 2 * ((50 % 16) * 256 + 9 * 16 + 5);
    EXPECT_EQ(p.data[off], 0x10);
    EXPECT_EQ(p.data[off + 1], 0x00);
}

TEST(Payload, TwoSectionsOrder) {
    Chunk c(0, 0);
    c.set_block_raw(0, 0, 0, 0x1234);
    c.set_block_raw(0, 80, 0, 0x0560);
    c.sections[0]->block_light.set(0, 7);
    c.sections[5]->sky_light.set(0, 3);
    c.set_block_raw(0, 40, 0, 16);  // section 2 ...
    c.set_block_raw(0, 40, 0, 0);   // ... freed again
    auto p = c.encode_1_8_9_chunk_data(true, true);
    // Bits 0 and 5 are set. The data is grouped by kind, not by section: both state arrays, then
    // both block light arrays, then both sky light arrays, then the biomes.
    EXPECT_EQ(p.primary_bit_mask, 0x21);
    ASSERT_EQ(p.data.size(), 24832u);
    EXPECT_EQ(p.data[0], 0x34);
    EXPECT_EQ(p.data[1], 0x12);
    EXPECT_EQ(p.data[8192], 0x60);
    EXPECT_EQ(p.data[8193], 0x05);
    EXPECT_EQ(p.data[16384], 0x07);                // block light of section 0
    // Sky light starts at 16384 + 4096, and section 5 comes second, 2048 bytes later. The low
    // nibble is the 3 set above; the high one keeps the 15 it was created with.
    EXPECT_EQ(p.data[16384 + 4096 + 2048], 0xF3);  // sky light of section 5
    EXPECT_EQ(p.data[24832 - 1], 1);
    auto no_sky = c.encode_1_8_9_chunk_data(false, false);
    EXPECT_EQ(no_sky.data.size(), 2u * 10240u);
}

TEST(Payload, SkyOnlySectionIsLeftOut) {
    Chunk c(0, 0);
    c.set_block_raw(0, 16, 0, 16);
    // The state is cleared directly because set_block_raw would free the emptied section. non_air
    // has to be set by hand along with it.
    c.sections[1]->states[0] = 0;  // simulate a loaded sky-only section
    c.sections[1]->non_air = 0;
    c.sections[1]->sky_light.set(3, 2);
    auto p = c.encode_1_8_9_chunk_data(true, true);
    // With its only section left out, the chunk is sent like an empty one, so the mask is bit 0
    // although the section was number 1.
    EXPECT_EQ(p.primary_bit_mask, 1);
    EXPECT_EQ(p.data.size(), 12544u);
}

TEST(Payload, EmptyVoidCopies) {
    auto a = empty_void_chunk_payload_1_8_9(true);
    auto b = empty_void_chunk_payload_1_8_9(true);
    EXPECT_EQ(a.primary_bit_mask, 1);
    EXPECT_EQ(a.data, b.data);
    // Each call must return its own buffer, so changing one payload can't affect another.
    EXPECT_NE(a.data.data(), b.data.data());
    ASSERT_EQ(a.data.size(), 12544u);
    EXPECT_EQ(a.data[10239], 0);
    EXPECT_EQ(a.data[10240], 0xFF);
    EXPECT_EQ(a.data.back(), 1);
    auto c = empty_void_chunk_payload_1_8_9(false);
    ASSERT_EQ(c.data.size(), 10496u);
    // Without sky light the biomes follow block light directly, so byte 10240 is already biome 1.
    EXPECT_EQ(c.data[10240], 1);
}

}  // namespace
}  // namespace orvane::world
