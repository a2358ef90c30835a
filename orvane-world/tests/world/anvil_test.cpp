// Region-file storage and the chunk NBT layout.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/anvil.hpp"

namespace orvane::world {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// Converts each char to its unsigned value, so file bytes of 128 and above compare correctly
// against integers in the tests.
std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::string s = testkit::read_file(p);
    return {s.begin(), s.end()};
}
// Creates the parent folders first, so a test can plant a region file before any save has made the
// region folder. An empty vector gives a zero-length file.
void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    fs::create_directories(p.parent_path());
    testkit::write_file(p, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
// Reads the i-th big-endian 32-bit word of the region header. Words 0..1023 are chunk locations
// and 1024..2047 are timestamps. A location keeps the first sector in its upper 24 bits and the
// sector count in the low byte: bytes 0, 0, 2, 1 give 0x201, and >> 8 leaves sector 2. The file
// must hold at least the 8192 header bytes, as nothing is range-checked here.
std::uint32_t entry_at(const std::vector<std::uint8_t>& f, std::size_t i) {
    return (std::uint32_t{f[4 * i]} << 24) | (f[4 * i + 1] << 16) | (f[4 * i + 2] << 8) |
           f[4 * i + 3];
}

// Puts blocks in sections 0, 4 and 15 (y 2, 70 and 255), so both ends of the height range are
// stored and the sections between stay null. A state is id << 4 | metadata, so (35 << 4) | 14 is
// 574. Skylight is computed after the blocks are placed, because it depends on them.
Chunk sample_chunk(std::int32_t x, std::int32_t z) {
    Chunk c(x, z);
    c.set_block_raw(1, 2, 3, 16);
    c.set_block_raw(4, 70, 5, (35 << 4) | 14);
    c.set_block_raw(15, 255, 15, 89 << 4);
    c.recalculate_skylight();
    c.biomes[17] = 4;
    c.inhabited_time = 1234;
    return c;
}

// Compares everything stored per section plus the biomes. Null sections must match too, and that
// check is an ASSERT because the lines after it dereference both sides. A failed ASSERT leaves
// only this helper, not the test that called it.
void expect_same_blocks(const Chunk& a, const Chunk& b) {
    for (std::size_t s = 0; s < kSectionCount; ++s) {
        ASSERT_EQ(a.sections[s] != nullptr, b.sections[s] != nullptr) << s;
        if (!a.sections[s]) continue;
        EXPECT_EQ(a.sections[s]->states, b.sections[s]->states);
        EXPECT_EQ(a.sections[s]->block_light, b.sections[s]->block_light);
        EXPECT_EQ(a.sections[s]->sky_light, b.sections[s]->sky_light);
        EXPECT_EQ(a.sections[s]->non_air, b.sections[s]->non_air);
    }
    EXPECT_EQ(a.biomes, b.biomes);
}

// Chunk (-1, -1) checks the rounding of negative coordinates: it belongs to region (-1, -1) at
// local position (31, 31), so its slot is 31 * 32 + 31 = 1023. Sectors 0 and 1 are the header,
// which makes 2 the first sector a record can take.
TEST(Anvil, SaveAndLoadRoundTrip) {
    TempDir dir;
    AnvilStorage st(dir.path());
    Chunk c = sample_chunk(-1, -1);
    ASSERT_TRUE(st.save_chunk(c).has_value());
    auto file = read_bytes(dir / "region" / "r.-1.-1.mca");
    EXPECT_EQ(entry_at(file, 1023) >> 8, 2u);    // slot 1023, first sector 2
    EXPECT_NE(entry_at(file, 1024 + 1023), 0u);  // timestamp 8188..8191
    auto loaded = st.load_chunk(-1, -1);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    ASSERT_TRUE(loaded->has_value());
    expect_same_blocks(c, **loaded);
    EXPECT_EQ((*loaded)->inhabited_time, 1234u);
    EXPECT_FALSE((*loaded)->dirty);
    // The region file now exists, but slot 1022 is empty. The result has two layers: the outer one
    // tells success from failure, the inner one tells whether the chunk is stored. Callers have to
    // check both, in that order.
    auto absent = st.load_chunk(-2, -1);
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());
}

TEST(Anvil, MissingFolderOrFileIsAbsent) {
    TempDir dir;
    AnvilStorage st(dir / "nowhere");
    auto r = st.load_chunk(0, 0);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    auto list = st.list_existing_chunks();
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
}

TEST(Anvil, UnreadableRegionIsAnErrorNotAbsent) {
    TempDir dir;
    AnvilStorage st(dir.path());
    // A folder where the region file should be: not "does not exist".
    fs::create_directories(dir / "region" / "r.0.0.mca" / "x");
    auto r = st.load_chunk(0, 0);
    ASSERT_FALSE(r.has_value());
    // Reporting this as absent would tell the caller that the chunk had never been saved, when in
    // fact its state is unknown.
    EXPECT_EQ(r.error().kind(), AnvilError::Kind::Io);
}

// An empty file counts as a region without chunks, and a save fills it with the two header sectors
// and at least one record sector. A file that has bytes but fewer than 8192 is an error for both
// load and save, so a save does not replace a damaged file. Chunk x = 32 is the first one of
// region 1.
TEST(Anvil, ZeroAndTruncatedFiles) {
    TempDir dir;
    AnvilStorage st(dir.path());
    write_bytes(dir / "region" / "r.0.0.mca", {});
    auto r = st.load_chunk(0, 0);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    ASSERT_TRUE(st.save_chunk(sample_chunk(0, 0)).has_value());
    EXPECT_GE(read_bytes(dir / "region" / "r.0.0.mca").size(), 8192u + 4096u);
    write_bytes(dir / "region" / "r.1.0.mca", std::vector<std::uint8_t>(100, 0));
    auto t = st.load_chunk(32, 0);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().message(), "corrupt Anvil region data: truncated region header");
    auto s = st.save_chunk(sample_chunk(32, 0));
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), "corrupt Anvil region data: truncated region header");
}

TEST(Anvil, BadEntries) {
    TempDir dir;
    AnvilStorage st(dir.path());
    // Three sectors in all: two of header and one of data, which is sector 2. Each slot takes four
    // header bytes, so slot n starts at f[4 * n], with the low offset byte at + 2 and the count at
    // + 3.
    std::vector<std::uint8_t> f(8192 + 4096, 0);
    f[3] = 0;
    f[2] = 5;  // slot 0: offset 5, count 0
    f[4 + 2] = 1;
    f[4 + 3] = 1;  // slot 1: offset 1, count 1
    f[8 + 2] = 9;
    f[8 + 3] = 1;  // slot 2: past the end
    f[12 + 2] = 2;
    f[12 + 3] = 1;  // slot 3: sector 2, compression 3
    // A record starts with a four-byte big-endian length, here 10, followed by the compression
    // type at byte 4. The length counts the type byte, so nine bytes of payload follow.
    f[8192 + 3] = 10;
    f[8192 + 4] = 3;
    write_bytes(dir / "region" / "r.0.0.mca", f);
    auto e0 = st.load_chunk(0, 0);
    ASSERT_FALSE(e0.has_value());
    EXPECT_EQ(e0.error().message(),
              "corrupt Anvil region data: invalid location entry offset=5 count=0");
    auto e1 = st.load_chunk(1, 0);
    ASSERT_FALSE(e1.has_value());
    EXPECT_EQ(e1.error().message(),
              "corrupt Anvil region data: invalid location entry offset=1 count=1");
    auto e2 = st.load_chunk(2, 0);
    ASSERT_FALSE(e2.has_value());
    EXPECT_EQ(e2.error().message(),
              "corrupt Anvil region data: chunk sector offset past end of file");
    auto e3 = st.load_chunk(3, 0);
    ASSERT_FALSE(e3.has_value());
    EXPECT_EQ(e3.error().kind(), AnvilError::Kind::UnsupportedCompression);
    EXPECT_EQ(e3.error().compression(), 3);
    EXPECT_EQ(e3.error().message(), "unsupported Anvil compression type 3");
    // Listing ignores the broken entries and keeps slot 2 and 3.
    auto list = st.list_existing_chunks();
    // Slot 2 is listed although its load failed above: listing does not compare offsets with the
    // file size or open the records. A listed position is therefore no promise that the chunk can
    // be loaded.
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], (types::ChunkPos{2, 0}));
    EXPECT_EQ((*list)[1], (types::ChunkPos{3, 0}));
    // A record that does not inflate is an NBT error.
    f[8192 + 4] = 2;
    // Type 2 is zlib, and the payload is still all zero bytes, which is no valid zlib header. The
    // failure therefore comes from decompression, after the location and length were accepted.
    write_bytes(dir / "region" / "r.0.0.mca", f);
    auto e5 = st.load_chunk(3, 0);
    ASSERT_FALSE(e5.has_value());
    EXPECT_EQ(e5.error().kind(), AnvilError::Kind::Nbt);
    EXPECT_TRUE(e5.error().message().starts_with("NBT error: ")) << e5.error().message();
    // A huge length field is refused before anything is allocated.
    f[8192] = 0x7F;
    // The length bytes are now 7F 00 00 0A, or 2130706442, far more than the single sector the
    // entry grants.
    write_bytes(dir / "region" / "r.0.0.mca", f);
    auto e4 = st.load_chunk(3, 0);
    ASSERT_FALSE(e4.has_value());
    EXPECT_EQ(e4.error().kind(), AnvilError::Kind::CorruptRegion);
}

// A save never writes over the record it replaces. The old sectors still count as used while the
// new place is chosen, so a one-sector chunk goes to sector 2, then 3, then back to 2, which the
// second save had released. Until the location entry changes, the earlier record stays whole.
TEST(Anvil, SectorAllocation) {
    TempDir dir;
    AnvilStorage st(dir.path());
    Chunk c = sample_chunk(0, 0);
    auto path = dir / "region" / "r.0.0.mca";
    ASSERT_TRUE(st.save_chunk(c).has_value());
    EXPECT_EQ(entry_at(read_bytes(path), 0) >> 8, 2u);
    ASSERT_TRUE(st.save_chunk(c).has_value());
    EXPECT_EQ(entry_at(read_bytes(path), 0) >> 8, 3u);
    ASSERT_TRUE(st.save_chunk(c).has_value());
    EXPECT_EQ(entry_at(read_bytes(path), 0) >> 8, 2u);

    std::vector<std::uint8_t> header(8192, 0);
    EXPECT_EQ(allocate_sectors(header, 8192, 1), 2u);
    header[2] = 2;
    header[3] = 3;  // sectors 2..4 used
    // The file has seven sectors, 0..6, and 2..4 are taken, so the run 5..6 fits two. In the next
    // call the file ends after sector 5, leaving one free sector where three are needed, and the
    // answer is the end of the file, 6.
    EXPECT_EQ(allocate_sectors(header, 8192 + 5 * 4096, 2), 5u);
    // A short free run at the end is not used: the record goes after the end.
    EXPECT_EQ(allocate_sectors(header, 8192 + 4 * 4096, 3), 6u);
    // An entry with count 0 is ignored; offset 1 still marks its sectors.
    std::vector<std::uint8_t> h2(8192, 0);
    h2[2] = 2;
    h2[3] = 0;
    h2[4 + 2] = 1;
    h2[4 + 3] = 2;  // sectors 1..2
    // If the zero-count entry did reserve something, or the entry at offset 1 were skipped as
    // invalid, the answer would not be 3: sector 2 is held only by the second entry. Overlooking
    // that entry would hand out sectors it still points at.
    EXPECT_EQ(allocate_sectors(h2, 5 * 4096, 1), 3u);
}

// The sector count in a location entry is one byte, so a record can span at most 255 * 4096 =
// 1044480 bytes. The save has to refuse a larger one before it touches the disk, which is why no
// region file may exist afterwards.
TEST(Anvil, ChunkTooLarge) {
    TempDir dir;
    AnvilStorage st(dir.path());
    Chunk c(0, 0);
    // Incompressible entity bytes inflate the document past 255 sectors.
    nbt::NbtCompound holder;
    nbt::NbtList list;
    nbt::NbtCompound e;
    // 1100000 bytes is above the limit, but only helps if compression cannot shrink it. The
    // xorshift sequence below has no pattern zlib can use, and its fixed seed keeps every run the
    // same.
    std::vector<std::uint8_t> noise(1100000);
    std::uint64_t s = 88172645463325252ULL;
    for (auto& b : noise) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        b = static_cast<std::uint8_t>(s);
    }
    e.insert_u8_array("noise", noise);
    list.emplace_back(std::move(e));
    holder.insert("Entities", std::move(list));
    // The chunk keeps its entities as a serialized document with an unnamed root and an "Entities"
    // list inside, not as a bare list.
    c.entities_nbt = *nbt::to_bytes("", holder);
    auto r = st.save_chunk(c);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), AnvilError::Kind::ChunkTooLarge);
    EXPECT_GT(r.error().byte_count(), 1044480u);
    EXPECT_FALSE(fs::exists(dir / "region" / "r.0.0.mca"));
}

// The same valid region bytes go under every name, so a name accepted by mistake would add an
// entry and break the size check. Signs are allowed in the numbers: "r.+1.-0.mca" is region (1,
// 0), and its local chunk (1, 1) becomes 1 * 32 + 1 = 33 and 0 * 32 + 1 = 1. A folder with a
// well-formed name is passed over without an error.
TEST(Anvil, ListingNames) {
    TempDir dir;
    AnvilStorage st(dir.path());
    std::vector<std::uint8_t> f(8192 + 4096, 0);
    f[4 * 33 + 2] = 2;
    f[4 * 33 + 3] = 1;  // slot 33: chunk (1, 1) of the region
    for (const char* name : {"r.+1.-0.mca", "r.1.2.3.mca", "r.a.0.mca", "r..mca", "x.0.0.mca"})
        write_bytes(dir / "region" / name, f);
    fs::create_directories(dir / "region" / "r.5.5.mca");
    auto list = st.list_existing_chunks();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0], (types::ChunkPos{33, 1}));
}

TEST(Anvil, NewUnder) {
    TempDir dir;
    struct Case {
        const char* rel;
        const char* message;
    } cases[] = {
        {"", "corrupt Anvil region data: world relative path must not be empty"},
        {"../x", "corrupt Anvil region data: unsafe path traversal component in \"../x\""},
        {"/x", "corrupt Anvil region data: unsafe path traversal component in \"/x\""},
        {"a/../../b",
         "corrupt Anvil region data: unsafe path traversal component in \"a/../../b\""},
        {"./.",
         "corrupt Anvil region data: world relative path must resolve to a subdirectory, got "
         "\"./.\""},
    };
    for (const auto& c : cases) {
        // A relative path has to name a folder strictly below the base. "./." has no forbidden
        // component but resolves to the base itself, so it gets a message of its own. The messages
        // quote the path as it was given, not its normalized form.
        auto r = AnvilStorage::new_under(dir.path(), c.rel);
        ASSERT_FALSE(r.has_value()) << c.rel;
        EXPECT_EQ(r.error().message(), c.message);
    }
    // A leading "." is harmless and drops out of the resulting path.
    auto ok = AnvilStorage::new_under(dir.path(), "./maps/a");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->region_dir(), dir.path() / "maps" / "a" / "region");
}

// Two storage objects on one folder write the same region files, so they must agree on the lock
// for a given position. The hash therefore has to come from the resolved path: if "w" and
// "w/./../w" hashed differently, both objects could rewrite one file at the same time.
TEST(Anvil, TwoSpellingsShareOneLockStripe) {
    TempDir dir;
    fs::create_directories(dir / "w");
    AnvilStorage a(dir / "w");
    AnvilStorage b(dir / "w" / "." / ".." / "w");
    EXPECT_EQ(a.path_hash(), b.path_hash());
    EXPECT_EQ(a.stripe_of(-3, 7), b.stripe_of(-3, 7));
}

// Block id 300 does not fit a byte, so it is split: 300 = 1 * 256 + 44 puts 44 in Blocks and 1 in
// Add, while metadata 2 goes to Data. Add and Data hold two entries per byte with the even index
// in the low half; the neighbour at index 1 has zero in both, so the whole bytes read 1 and 2. Add
// is left out of a section whose ids all fit a byte, like the one at y = 40.
TEST(ChunkNbt, LayoutAndRoundTrip) {
    Chunk c(3, -2);
    c.set_block_raw(0, 0, 0, (300 << 4) | 2);
    c.set_block_raw(1, 0, 0, 16);
    c.set_block_raw(0, 40, 0, 32);
    auto root = chunk_to_nbt(c);
    const auto* level = root.get_compound("Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->get_int("xPos"), 3);
    EXPECT_EQ(level->get_int("zPos"), -2);
    EXPECT_EQ(level->get_long("LastUpdate"), 0);
    EXPECT_EQ(level->get_byte("LightPopulated"), 1);
    EXPECT_EQ(level->get_byte("TerrainPopulated"), 1);
    EXPECT_EQ(level->get_byte("V"), 1);
    ASSERT_TRUE(level->get_list("Entities").has_value());
    EXPECT_TRUE(level->get_list("Entities")->empty());
    auto secs = level->get_list("Sections");
    ASSERT_TRUE(secs.has_value());
    ASSERT_EQ(secs->size(), 2u);
    const auto* s0 = (*secs)[0].as_compound();
    EXPECT_EQ(s0->get_byte("Y"), 0);
    EXPECT_EQ(s0->get_u8_array("Blocks")->at(0), 44);
    EXPECT_EQ(s0->get_u8_array("Add")->at(0), 1);
    EXPECT_EQ(s0->get_u8_array("Data")->at(0), 2);
    EXPECT_FALSE((*secs)[1].as_compound()->contains_key("Add"));
    auto back = chunk_from_nbt(3, -2, root);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->get_block(0, 0, 0), 4802);
    EXPECT_EQ(back->get_block(1, 0, 0), 16);
    EXPECT_EQ(back->get_block(0, 40, 0), 32);
}

// Wraps one section in the smallest document the reader accepts. It has no xPos or zPos, and
// missing coordinates are not an error.
nbt::NbtCompound doc_with_section(nbt::NbtCompound section) {
    nbt::NbtList list;
    list.emplace_back(std::move(section));
    nbt::NbtCompound level;
    level.insert("Sections", std::move(list));
    nbt::NbtCompound root;
    root.insert("Level", std::move(level));
    return root;
}

TEST(ChunkNbt, ReadingRules) {
    nbt::NbtCompound s;
    s.insert("Y", std::int8_t{2});
    s.insert_u8_array("Blocks", std::vector<std::uint8_t>(4096, 0));
    std::vector<std::uint8_t> data(2048, 0);
    // Gives metadata 5 to a block whose id is 0. The reader must yield plain state 0, since 5
    // would otherwise be a non-zero state that is still air.
    data[0] = 5;
    s.insert_u8_array("Data", data);
    std::vector<std::uint8_t> bl(2048, 0);
    // Byte 1 covers entries 2 and 3, so 0x30 is light 3 at entry 3. This single value is what
    // keeps the otherwise empty section from being dropped.
    bl[1] = 0x30;
    s.insert_u8_array("BlockLight", bl);
    auto c = chunk_from_nbt(0, 0, doc_with_section(s));
    ASSERT_TRUE(c.has_value());
    ASSERT_NE(c->sections[2], nullptr);    // kept for its block light
    EXPECT_EQ(c->get_block(0, 32, 0), 0);  // air keeps no metadata
    // The section has no SkyLight array, and absence means full light. The last case below shows
    // that an array of the wrong type is an error instead.
    EXPECT_TRUE(c->sections[2]->has_uniform_full_sky_light());

    // Errors, all CorruptRegion.
    struct Case {
        std::string key;
        nbt::NbtTag value;
        std::string message;
    };
    std::vector<Case> cases;
    cases.push_back({"Blocks", nbt::NbtTag(std::int32_t{1}), "section 2 missing Blocks array"});
    cases.push_back(
        {"Blocks", nbt::NbtTag(nbt::NbtByteArray(4095)), "section 2 Blocks length 4095 != 4096"});
    cases.push_back({"Data", nbt::NbtTag(nbt::NbtByteArray(7)), "section 2 Data length 7 != 2048"});
    cases.push_back({"SkyLight", nbt::NbtTag("x"), "section 2 SkyLight is not a byte array"});
    // Each case replaces or adds one key in a copy of the valid section, so nothing else can cause
    // the error. A Blocks tag of the wrong type is reported as missing, while a wrong length is
    // reported with its size.
    for (auto& cs : cases) {
        nbt::NbtCompound bad = s;
        bad.insert(cs.key, cs.value);
        auto r = chunk_from_nbt(0, 0, doc_with_section(bad));
        ASSERT_FALSE(r.has_value()) << cs.message;
        EXPECT_EQ(r.error().message(), "corrupt Anvil region data: " + cs.message);
    }
    // Bad "Y" skips the section.
    for (auto y : {nbt::NbtTag(std::int8_t{-1}), nbt::NbtTag(std::int8_t{16}),
                   nbt::NbtTag(std::int16_t{2})}) {
        // -1 and 16 lie just outside 0..15, and the Short has a usable value but the wrong tag
        // type. None of them fails the chunk: the section is skipped and the rest still loads.
        nbt::NbtCompound odd = s;
        odd.insert("Y", y);
        auto r = chunk_from_nbt(0, 0, doc_with_section(odd));
        ASSERT_TRUE(r.has_value());
        for (const auto& sec : r->sections) EXPECT_EQ(sec, nullptr);
    }
    nbt::NbtCompound empty;
    auto missing = chunk_from_nbt(0, 0, empty);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "corrupt Anvil region data: missing Level compound");
}

TEST(ChunkNbt, CoordinatesBiomesAndEntities) {
    nbt::NbtCompound level;
    level.insert("xPos", std::int32_t{4});
    nbt::NbtCompound root;
    root.insert("Level", level);
    // Only xPos is present, and as an Int it must equal the requested coordinate. This catches a
    // record filed under the wrong slot.
    auto r = chunk_from_nbt(3, 0, root);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "corrupt Anvil region data: chunk xPos mismatch: expected 3, got 4");
    level.insert("xPos", std::int64_t{4});  // a Long is not checked
    // One byte short of the 256 columns. The array is then ignored as a whole and each biome falls
    // back to 1, so none of the nines may show up.
    level.insert_u8_array("Biomes", std::vector<std::uint8_t>(255, 9));
    nbt::NbtList tiles;
    nbt::NbtCompound far, noy, good;
    far.insert("id", "Chest");
    far.insert("x", std::int32_t{40});
    far.insert("y", std::int32_t{64});
    far.insert("z", std::int32_t{0});
    noy.insert("id", "Sign");
    noy.insert("x", std::int32_t{50});
    noy.insert("z", std::int32_t{1});
    good.insert("id", "Chest");
    good.insert("x", std::int32_t{49});
    good.insert("y", std::int32_t{3});
    good.insert("z", std::int32_t{2});
    good.insert("Items", nbt::NbtList{});
    tiles.emplace_back(far);
    tiles.emplace_back(noy);
    tiles.emplace_back(good);
    tiles.emplace_back(std::int32_t{5});
    level.insert("TileEntities", tiles);
    nbt::NbtList ents;
    nbt::NbtCompound pig;
    pig.insert("id", "Pig");
    ents.emplace_back(pig);
    level.insert("Entities", ents);
    root.insert("Level", level);
    // Chunk 3 covers x 48..63, so the chest at x = 40 is dropped, and so is the list item that is
    // not a compound. The sign without a y is kept with y = 0. The survivors stay in list order.
    auto c = chunk_from_nbt(3, 0, root);
    ASSERT_TRUE(c.has_value()) << c.error().message();
    for (auto b : c->biomes) EXPECT_EQ(b, 1);
    ASSERT_EQ(c->block_entities.size(), 2u);
    EXPECT_EQ(c->block_entities[0].id, "Sign");
    EXPECT_EQ(c->block_entities[0].y, 0);
    EXPECT_EQ(c->block_entities[1].x, 49);
    ASSERT_TRUE(c->entities_nbt.has_value());
    // Saving writes the same lists back; an unparsable entity becomes its bare identity.
    c->block_entities.push_back({"Broken", {1, 2, 3}, 48, 5, 6});
    // The bytes 1, 2, 3 of the added block entity are not a readable NBT document, so only id, x,
    // y and z can be written, hence the size of 4. The readable chest comes back with all its
    // tags, the empty Items list included.
    auto out = chunk_to_nbt(*c);
    const auto* lv = out.get_compound("Level");
    EXPECT_EQ(*lv->get("Entities"), nbt::NbtTag(ents));
    auto t = lv->get_list("TileEntities");
    ASSERT_EQ(t->size(), 3u);
    EXPECT_EQ(*(*t)[1].as_compound(), good);
    const auto* broken = (*t)[2].as_compound();
    EXPECT_EQ(broken->get_str("id"), "Broken");
    EXPECT_EQ(broken->get_int("x"), 48);
    EXPECT_EQ(broken->size(), 4u);
}

// Placing a block is what creates the section. Writing to states directly bypasses the block
// counter, so non_air has to be reset by hand to leave a section with nothing but altered
// skylight. Reading drops such a section, so its skylight value is not restored, unlike a section
// with block light.
TEST(ChunkNbt, SkyOnlySectionIsWrittenButNotKept) {
    Chunk c(0, 0);
    c.set_block_raw(0, 16, 0, 16);
    c.sections[1]->states[0] = 0;
    c.sections[1]->non_air = 0;
    c.sections[1]->sky_light.set(9, 4);
    auto root = chunk_to_nbt(c);
    EXPECT_EQ(root.get_compound("Level")->get_list("Sections")->size(), 1u);
    auto back = chunk_from_nbt(0, 0, root);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->sections[1], nullptr);
}

// ---- real peers ------------------------------------------------------------

// Number of differing entries, with the first few named.
std::string diff(const nlohmann::json& got, const nlohmann::json& want, const char* what) {
    const auto& g = got.at(what);
    const auto& w = want.at(what);
    // The sizes must agree before the loop, which indexes both arrays with one counter.
    if (g.size() != w.size()) return fmt::format("{}: size {} != {}", what, g.size(), w.size());
    std::string out;
    std::size_t n = 0;
    // The count goes up at each mismatch, but only the first five are printed. Equal arrays give
    // an empty string, so a test that compares the result with "" shows the differences when it
    // fails.
    for (std::size_t i = 0; i < g.size(); ++i)
        if (g[i] != w[i] && n++ < 5)
            out += fmt::format(" [{}] {} != {}", i, g[i].dump(), w[i].dump());
    return n ? fmt::format("{}: {} differ:{}", what, n, out) : std::string();
}

// Flattens a chunk into the shape the peer script prints: one entry per block with x running
// fastest, then z, then y. With sent_only, a section without blocks and block light counts as zero
// even if it holds skylight, because the network payload leaves it out.
nlohmann::json dump_of(const Chunk& c, bool sent_only) {
    nlohmann::json j;
    // These references stay valid while further keys are added, because the default json object is
    // a std::map.
    auto& states = j["states"] = nlohmann::json::array();
    auto& block = j["block"] = nlohmann::json::array();
    auto& sky = j["sky"] = nlohmann::json::array();
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned z = 0; z < 16; ++z)
            for (unsigned x = 0; x < 16; ++x) {
                const auto& s = c.sections[y >> 4];
                bool sent = s && (!sent_only || s->non_air > 0 || s->has_block_light());
                std::size_t i = section_index(x, y, z);
                states.push_back(sent ? s->states[i] : 0);
                block.push_back(sent ? s->block_light.get(i) : 0);
                sky.push_back(sent ? s->sky_light.get(i)
                                   : 0);  // the peer zero-fills unsent sections
            }
    j["biomes"] = std::vector<int>(c.biomes.begin(), c.biomes.end());
    return j;
}

// Fills y 0..199, so sections 0..12 exist and 13..15 stay null. The coordinates repeat every 400
// steps, so 400 positions are written ten times each and the last write stays: (0, 0, 0) ends with
// i = 3600, which is id 1 + 3600 % 190 = 181. Biomes wrap at 256 (i = 100 gives 300 - 256 = 44),
// and all 256 values differ, so swapped columns are noticed.
Chunk busy_chunk(std::int32_t x, std::int32_t z) {
    Chunk c(x, z);
    for (unsigned i = 0; i < 4000; ++i) {
        unsigned lx = (i * 7) % 16, lz = (i * 13) % 16, y = (i * 31) % 200;
        std::uint16_t id = static_cast<std::uint16_t>(1 + (i % 190));
        c.set_block_raw(lx, y, lz, static_cast<std::uint16_t>((id << 4) | (i % 16)));
    }
    c.recalculate_skylight();
    for (std::size_t i = 0; i < 256; ++i) c.biomes[i] = static_cast<std::uint8_t>(i * 3);
    return c;
}

TEST(Peers, PrismarineChunkDecodesPayload) {
    TempDir dir;
    Chunk c = busy_chunk(0, 0);
    for (bool sky : {true, false}) {
        auto p = c.encode_1_8_9_chunk_data(true, sky);
        auto file = dir / "payload.bin";
        write_bytes(file, p.data);
        auto r = testkit::run_node(
            "world-chunk.js",
            {"payload", file.string(), std::to_string(p.primary_bit_mask), sky ? "1" : "0"});
        // Checked before parsing, since a failed script leaves no usable JSON and its error text
        // says more than a parse exception.
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto got = nlohmann::json::parse(r.out);
        auto want = dump_of(c, true);
        EXPECT_EQ(diff(got, want, "states"), "");
        EXPECT_EQ(diff(got, want, "block"), "");
        // Without skylight the payload carries none, so there is nothing to compare.
        if (sky) {
            EXPECT_EQ(diff(got, want, "sky"), "");
        }
        EXPECT_EQ(diff(got, want, "biomes"), "");
    }
}

TEST(Peers, ProviderAnvilReadsOurRegions) {
    TempDir dir;
    AnvilStorage st(dir.path());
    // x = -33 and -34 are neighbours in region -2, at local x 31 and 30. Saving the second into
    // the same file must leave the record and entry of the first intact.
    Chunk c = busy_chunk(-33, 5);
    ASSERT_TRUE(st.save_chunk(c).has_value());
    ASSERT_TRUE(st.save_chunk(busy_chunk(-34, 5)).has_value());
    auto r =
        testkit::run_node("world-chunk.js", {"anvil-read", st.region_dir().string(), "-33", "5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto got = nlohmann::json::parse(r.out);
    // Uses the full dump, because sections that hold only skylight are written to disk too.
    auto want = dump_of(c, false);
    EXPECT_EQ(diff(got, want, "states"), "");
    EXPECT_EQ(diff(got, want, "block"), "");
    EXPECT_EQ(diff(got, want, "sky"), "");
    EXPECT_EQ(diff(got, want, "biomes"), "");
}

TEST(Peers, WeReadProviderAnvilRegions) {
    TempDir dir;
    AnvilStorage st(dir.path());
    // Nothing has been saved through this storage, so the folder the script writes into has to be
    // made here.
    fs::create_directories(st.region_dir());
    nlohmann::json layout;
    layout["biome"] = 2;
    // Each entry is x, y, z, id, metadata, block light, skylight. Positions repeat after 256
    // entries, so the last 44 land on the first 44: entry 256 replaces entry 0 at (0, 0, 0) with
    // id 1 + 256 % 180 = 77, and the expected state there is 77 << 4 = 1232, not 16.
    auto& blocks = layout["blocks"] = nlohmann::json::array();
    for (int i = 0; i < 300; ++i)
        blocks.push_back(
            {i % 16, (i * 17) % 256, (i / 16) % 16, 1 + i % 180, i % 16, i % 15, 15 - i % 16});
    auto w = testkit::run_node(
        "world-chunk.js", {"anvil-write", st.region_dir().string(), "40", "-7"}, layout.dump());
    ASSERT_EQ(w.exit_code, 0) << w.err;
    auto loaded = st.load_chunk(40, -7);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
    ASSERT_TRUE(loaded->has_value());
    const Chunk& c = **loaded;
    for (const auto& b : blocks) {
        unsigned x = b[0], y = b[1], z = b[2], id = b[3], meta = b[4];
        // Later entries at the same position win.
        bool last = true;
        // Searches from the back for the entry that determines this position. If it is not the
        // current one, the current one was overwritten and its values must not be expected.
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if ((*it)[0] == b[0] && (*it)[1] == b[1] && (*it)[2] == b[2]) {
                last = (*it) == b;
                break;
            }
        }
        if (!last) continue;
        const auto& s = c.sections[y >> 4];
        ASSERT_NE(s, nullptr);
        std::size_t i = section_index(x, y, z);
        EXPECT_EQ(s->states[i], (id << 4) | meta);
        EXPECT_EQ(s->block_light.get(i), static_cast<unsigned>(b[5]));
        EXPECT_EQ(s->sky_light.get(i), static_cast<unsigned>(b[6]));
    }
    // Two columns with different values also catch a reader that fills the whole array with a
    // single biome.
    EXPECT_EQ(c.biomes[0], 2);
    EXPECT_EQ(c.biomes[16 * 3 + 5], 10);
}

}  // namespace
}  // namespace orvane::world
