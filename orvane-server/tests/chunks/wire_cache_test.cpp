// The encoded-chunk cache: keys, eviction, removal, revisions, empty-void
// columns and unreadable chunks.
#include "chunk_fixture.hpp"
#include "orvane/common/log.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server::testing {
namespace {

// A list with a single one-byte frame. The tag lets a test tell which insert it got back, and each
// call makes a separate list.
ChunkWireFrames one_frame(std::uint8_t tag) {
    auto list = std::make_shared<ChunkFrameList>();
    list->push_back(std::make_shared<const protocol::Bytes>(protocol::Bytes{tag}));
    return list;
}

// Takes the arguments in another order than ChunkWireCacheKey::make, with those the tests vary
// most in front. The default instance 1 suits entries inserted by hand; for a real world, pass its
// instance_id or the key will not match.
ChunkWireCacheKey key(std::int32_t x, std::int32_t z, std::int32_t threshold = -1,
                      std::string world = "w", std::uint64_t instance = 1,
                      std::int32_t protocol = 47) {
    return ChunkWireCacheKey::make(std::move(world), instance, x, z, protocol, threshold);
}

TEST(ChunkWireCache, CapacityHasAFloorOf64) {
    EXPECT_EQ(ChunkWireCache(10).capacity(), 64u);
    EXPECT_EQ(ChunkWireCache(8192).capacity(), 8192u);
}

// Thresholds -5 and -1 name the same entry, so the length stays 1. Zero is not negative and gets
// an entry of its own, as does 256.
TEST(ChunkWireCache, NegativeThresholdsShareEntriesOthersDoNot) {
    ChunkWireCache cache(64);
    cache.insert(key(0, 0, -5), 7, one_frame(1));
    EXPECT_TRUE(cache.get(key(0, 0, -1)).has_value());
    EXPECT_EQ(cache.len(), 1u);
    cache.insert(key(0, 0, 0), 7, one_frame(2));
    cache.insert(key(0, 0, 256), 7, one_frame(3));
    EXPECT_EQ(cache.len(), 3u);
    // Reads back tag 3, the frame stored for 256, so neither of the other entries was returned.
    EXPECT_EQ(cache.get_if_revision(key(0, 0, 256), 7)->at(0)->at(0), 3);
    // The entry exists, but under revision 7; asking for another revision gives null instead of
    // old frames.
    EXPECT_EQ(cache.get_if_revision(key(0, 0, 256), 8), nullptr);
}

// The requested capacity of 10 is raised to 64, so the 64 inserts fill the cache exactly and evict
// nothing.
TEST(ChunkWireCache, FullCacheEvictsAQuarterOnlyForNewKeys) {
    ChunkWireCache cache(10);
    for (int i = 0; i < 64; ++i) cache.insert(key(i, 0), 1, one_frame(0));
    ASSERT_EQ(cache.len(), 64u);
    cache.insert(key(5, 0), 2, one_frame(0));  // present: replaces, evicts nothing
    EXPECT_EQ(cache.len(), 64u);
    // A new key in a full cache first drops a quarter, 64 / 4 = 16, and is then added: 49 remain.
    // Which entries go is not checked, just that the new one is not among them.
    cache.insert(key(100, 0), 1, one_frame(0));
    EXPECT_EQ(cache.len(), 64u - 16u + 1u);
    EXPECT_TRUE(cache.get(key(100, 0)).has_value());
    EXPECT_FALSE(cache.is_empty());
}

// Four entries for each of three thresholds make 12. Removing (1, 1) from "w" takes both instances
// at every threshold, 2 * 3 = 6, and leaves (2, 2) and the other world's (1, 1).
TEST(ChunkWireCache, RemoveChunksAndInvalidateWorld) {
    ChunkWireCache cache(64);
    for (int t : {-1, 0, 256}) {
        cache.insert(key(1, 1, t), 1, one_frame(0));
        cache.insert(key(1, 1, t, "w", 2), 1, one_frame(0));
        cache.insert(key(2, 2, t), 1, one_frame(0));
        cache.insert(key(1, 1, t, "other"), 1, one_frame(0));
    }
    // An empty list removes nothing; it does not stand for the whole world.
    cache.remove_chunks("w", {});
    EXPECT_EQ(cache.len(), 12u);
    cache.remove_chunks("w", {types::ChunkPos{1, 1}});
    EXPECT_EQ(cache.len(), 6u);
    EXPECT_TRUE(cache.get(key(2, 2, 0)).has_value());
    EXPECT_TRUE(cache.get(key(1, 1, 0, "other")).has_value());
    cache.invalidate_world("w");
    // What is left is the other world's chunk at three thresholds.
    EXPECT_EQ(cache.len(), 3u);
    cache.invalidate_world("other");
    EXPECT_TRUE(cache.is_empty());
}

TEST(ChunkEncoder, FramesCarryTheChunkAndFollowRevisions) {
    auto world = flat_world("w");
    ChunkWireCache cache(64);
    // The result is an optional around a shared pointer to the list, which is why the check below
    // tests the optional, the pointer and the list in turn.
    auto first = encode_chunk_wire_frames_impl("w", *world, cache, 3, -2, 47, -1);
    ASSERT_TRUE(first && *first && !(*first)->empty());
    EXPECT_EQ(chunk_of_frame(*(*first)->front()), (types::ChunkPos{3, -2}));
    // Served from the cache while the chunk is unchanged: the very same buffers.
    auto again = encode_chunk_wire_frames_impl("w", *world, cache, 3, -2, 47, -1);
    EXPECT_EQ(again->get(), first->get());
    // The lookup with -5 finds the entry made with -1, since negative thresholds share a key.
    EXPECT_EQ(try_get_cached_chunk_wire_frames(cache, "w", *world, 3, -2, 47, -5)->get(),
              first->get());
    // Block x = 48 is in chunk 48 / 16 = 3 and z = -32 in chunk -2, so this changes the encoded
    // chunk and moves its revision on.
    world->set_block(types::BlockPos{48, 70, -32}, 1 << 4);
    // The lookup does not encode, so it misses here although the old entry is still in the cache.
    EXPECT_FALSE(try_get_cached_chunk_wire_frames(cache, "w", *world, 3, -2, 47, -1).has_value());
    auto changed = encode_chunk_wire_frames_impl("w", *world, cache, 3, -2, 47, -1);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->get(), first->get());
    EXPECT_EQ(cache.len(), 1u);  // replaced, not added
    // Compression on: another entry of its own.
    auto compressed = encode_chunk_wire_frames_impl("w", *world, cache, 3, -2, 47, 0);
    ASSERT_TRUE(compressed);
    // Compared with changed, not first, so both sizes come from the same chunk content.
    EXPECT_LT((*compressed)->front()->size(), (*changed)->front()->size());
    EXPECT_EQ(cache.len(), 2u);
}

// Name, position, protocol and threshold are all the same; the instance id is what keeps the two
// worlds apart.
TEST(ChunkEncoder, ANewWorldInstanceNeverMatchesOldEntries) {
    ChunkWireCache cache(64);
    auto a = flat_world("same");
    ASSERT_TRUE(encode_chunk_wire_frames_impl("same", *a, cache, 0, 0, 47, -1));
    auto b = flat_world("same");
    // Loads the chunk in the new world, so the miss cannot be put down to the chunk simply not
    // being loaded.
    b->ensure_chunk_loaded(0, 0);
    EXPECT_FALSE(try_get_cached_chunk_wire_frames(cache, "same", *b, 0, 0, 47, -1).has_value());
}

// A column that was never loaded has no revision of its own, so its entry is stored under 0 and
// later calls get the same buffers back.
TEST(ChunkEncoder, EmptyVoidColumnsAreCachedUnderRevisionZero) {
    ChunkWireCache cache(64);
    auto world = void_world("void");
    auto frames = encode_chunk_wire_frames_impl("void", *world, cache, 10, 10, 47, -1);
    ASSERT_TRUE(frames && !(*frames)->empty());
    EXPECT_EQ(world->loaded_chunk_count(), 0u);  // nothing loaded or generated
    ASSERT_TRUE(cache.get(key(10, 10, -1, "void", world->instance_id())).has_value());
    EXPECT_EQ(cache.get(key(10, 10, -1, "void", world->instance_id()))->revision, 0u);
    auto again = encode_chunk_wire_frames_impl("void", *world, cache, 10, 10, 47, -1);
    EXPECT_EQ(again->get(), frames->get());
    EXPECT_EQ(try_get_cached_chunk_wire_frames(cache, "void", *world, 10, 10, 47, -1)->get(),
              frames->get());
}

// The stream's presence check answers as the lookup, for every way an entry can
// match or miss, and takes no count on the frames it finds.
TEST(ChunkEncoder, ThePresenceCheckAnswersAsTheLookup) {
    ChunkWireCache cache(64);
    auto world = flat_world("w");
    auto voids = void_world("void");
    auto renewed = flat_world("w");
    // Kept for the whole test so that its use count can be watched while the checks run.
    auto held = encode_chunk_wire_frames_impl("w", *world, cache, 0, 0, 47, -1);
    ASSERT_TRUE(held && *held);
    ASSERT_TRUE(encode_chunk_wire_frames_impl("w", *world, cache, 1, 0, 47, -1));
    world->set_block(types::BlockPos{16, 70, 0}, 1 << 4);  // (1, 0) moves past its entry
    ASSERT_TRUE(encode_chunk_wire_frames_impl("void", *voids, cache, 5, 5, 47, -1));
    world->ensure_chunk_loaded(2, 0);
    const auto rev = world->get_chunk_revision(2, 0);
    ASSERT_TRUE(rev);
    // The entry matches in key and revision but holds a null pointer, so it has to count as a
    // miss.
    cache.insert(key(2, 0, -1, "w", world->instance_id()), *rev, nullptr);  // no frames kept
    renewed->ensure_chunk_loaded(0, 0);
    struct Case {
        const char* what;
        // Refers to one of the three worlds declared above, which outlive the table.
        world::World& in;
        std::string name;
        std::int32_t x, z, threshold;
        bool hit;
    };
    const Case cases[] = {
        {"current revision", *world, "w", 0, 0, -1, true},
        {"another negative threshold", *world, "w", 0, 0, -5, true},
        {"another threshold", *world, "w", 0, 0, 256, false},
        {"changed since", *world, "w", 1, 0, -1, false},
        {"never encoded", *world, "w", 3, 0, -1, false},
        {"entry without frames", *world, "w", 2, 0, -1, false},
        {"empty void column", *voids, "void", 5, 5, -1, true},
        {"new world instance", *renewed, "w", 0, 0, -1, false},
    };
    for (const auto& c : cases) {
        const long before = held->use_count();
        EXPECT_EQ(has_cached_chunk_wire_frames(cache, c.name, c.in, c.x, c.z, 47, c.threshold),
                  c.hit)
            << c.what;
        // Checked before the full lookup runs, because that one returns a shared pointer and so
        // raises the count for a moment.
        EXPECT_EQ(held->use_count(), before) << c.what;
        EXPECT_EQ(try_get_cached_chunk_wire_frames(cache, c.name, c.in, c.x, c.z, 47, c.threshold)
                      .has_value(),
                  c.hit)
            << c.what;
    }
}

// Frames a lookup gave count as current where a lookup now would hit the same
// revision, whether or not the cache still holds them.
TEST(ChunkEncoder, HeldFramesAreCurrentWhereTheLookupWouldHit) {
    ChunkWireCache cache(64);
    auto world = flat_world("w");
    auto voids = void_world("void");
    auto renewed = flat_world("w");
    // Encodes the chunk, then takes its frames through the lookup and pairs them with the world's
    // instance id, which is what later tells a renewed world apart.
    const auto look = [&](world::World& in, const std::string& name, std::int32_t x,
                          std::int32_t z) {
        EXPECT_TRUE(encode_chunk_wire_frames_impl(name, in, cache, x, z, 47, -1));
        auto hit = try_get_cached_chunk_wire_frames(cache, name, in, x, z, 47, -1);
        EXPECT_TRUE(hit && *hit);
        return HeldChunkFrames{hit ? *hit : nullptr, in.instance_id()};
    };
    const HeldChunkFrames current = look(*world, "w", 0, 0);
    const HeldChunkFrames changed = look(*world, "w", 1, 0);
    world->set_block(types::BlockPos{16, 70, 0}, 1 << 4);  // (1, 0) moves past its frames
    const HeldChunkFrames dropped = look(*world, "w", 2, 0);
    // Must come after the three calls for "w" above: it empties the cache of that world, so
    // current and dropped can count as current only through the world's own revision.
    cache.invalidate_world("w");
    const HeldChunkFrames empty_void = look(*voids, "void", 5, 5);
    renewed->ensure_chunk_loaded(0, 0);
    struct Case {
        const char* what;
        world::World& in;
        std::int32_t x, z;
        HeldChunkFrames held;
        bool current;
    };
    // The renewed world has the same name and position, yet its instance id differs from the one
    // stored with the frames. A null pointer and a list without frames both count as nothing held.
    const Case cases[] = {
        {"current revision", *world, 0, 0, current, true},
        {"dropped by the cache since", *world, 2, 0, dropped, true},
        {"changed since", *world, 1, 0, changed, false},
        {"empty void column", *voids, 5, 5, empty_void, true},
        {"new world instance", *renewed, 0, 0, current, false},
        {"nothing held", *world, 0, 0, HeldChunkFrames{}, false},
        {"an empty frame list", *world, 0, 0,
         HeldChunkFrames{std::make_shared<const ChunkFrameList>(), world->instance_id()}, false},
    };
    // The check is not given the cache, so its answer comes from the world and the held frames.
    for (const auto& c : cases)
        EXPECT_EQ(held_chunk_frames_current(c.in, c.x, c.z, c.held), c.current) << c.what;
}

TEST(ChunkEncoder, AnUnreadableChunkGivesNoFramesAndIsNotCached) {
    testkit::TempDir dir;
    write_corrupt_region(dir.path());
    auto world = flat_world("broken", dir.path());
    ChunkWireCache cache(64);
    // Has to exist before the encode call, so that the error logged there is recorded.
    common::log::Capture capture;
    // The detailed form tells a storage failure apart from other results. Nothing may be cached
    // for it, or the failure would later be served as an empty column.
    auto out = encode_chunk_wire_frames_detailed("broken", *world, cache, 0, 0, 47, -1);
    EXPECT_TRUE(out.storage_failed);
    EXPECT_EQ(out.frames, nullptr);
    EXPECT_TRUE(cache.is_empty());
    const auto records = capture.records();
    // One failed read logs once, at error level.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, common::log::Level::error);
    EXPECT_EQ(records[0].message, "Anvil 区块探测失败，跳过空虚空缓存");
    // A readable neighbour in the same region is unaffected.
    EXPECT_TRUE(encode_chunk_wire_frames_impl("broken", *world, cache, 1, 0, 47, -1).has_value());
}

// The packet type depends on the block entity list: one entry selects the variant that carries
// them, and an empty list gives the plain ChunkData.
TEST(ChunkEncoder, BlockEntitiesMakeTheCarryingVariant) {
    world::ChunkBlockEntity sign{"Sign", {}, 1, 2, 3};
    auto p = chunk_data_packet_for(0, 0, 1, {1, 2}, {sign});
    ASSERT_TRUE(std::holds_alternative<cb::ChunkDataWithBlockEntities>(p));
    EXPECT_EQ(std::get<cb::ChunkDataWithBlockEntities>(p).block_entities.at(0).id, "Sign");
    EXPECT_TRUE(std::holds_alternative<cb::ChunkData>(chunk_data_packet_for(0, 0, 1, {1}, {})));
}

}  // namespace
}  // namespace orvane::server::testing
