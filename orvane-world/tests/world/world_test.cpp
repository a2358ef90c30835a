// World record: residency, known-empty positions, saving and unloading, block
// access, batches, time and metadata.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "orvane/common/log.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world {
namespace {

using testkit::TempDir;
using types::BlockPos;
using types::Difficulty;
using types::Dimension;

std::shared_ptr<World> flat_world(std::optional<AnvilStorage> st = std::nullopt) {
    return World::create("flat", std::make_shared<FlatGenerator>(), std::move(st),
                         Difficulty::Normal, Dimension::Overworld);
}
std::shared_ptr<World> void_world(std::optional<AnvilStorage> st, bool ro = false) {
    auto g = std::make_shared<EmptyGenerator>();
    return ro ? World::create_readonly("map", g, std::move(st), Difficulty::Easy,
                                       Dimension::Overworld)
              : World::create("map", g, std::move(st), Difficulty::Easy, Dimension::Overworld);
}

TEST(World, InstanceIdsAndCreation) {
    auto a = flat_world();
    auto b = flat_world();
    EXPECT_EQ(b->instance_id(), a->instance_id() + 1);
    EXPECT_EQ(a->spawn_location().y, 4.0);
    EXPECT_EQ(a->level_type(), "flat");
    EXPECT_EQ(a->difficulty(), Difficulty::Normal);
    EXPECT_EQ(a->dimension(), Dimension::Overworld);
    EXPECT_FALSE(a->is_read_only());
}

TEST(World, FlatWorldGeneratesOnReadAndIsNotDirty) {
    TempDir dir;
    auto w = flat_world(AnvilStorage(dir.path()));
    EXPECT_EQ(w->get_block({5, 3, 5}), 32);
    EXPECT_TRUE(w->is_chunk_loaded(0, 0));
    EXPECT_EQ(w->save_all_dirty().value(), 0u);
    w->set_block({5, 10, 5}, 16);
    EXPECT_EQ(w->save_all_dirty().value(), 1u);
    EXPECT_EQ(w->save_all_dirty().value(), 0u);
    // A fresh world of the same folder reads the saved chunk.
    auto again = flat_world(AnvilStorage(dir.path()));
    EXPECT_EQ(again->get_block({5, 10, 5}), 16);
}

TEST(World, OutOfRangeHeights) {
    auto w = flat_world();
    EXPECT_EQ(w->get_block({0, -1, 0}), 0);
    EXPECT_EQ(w->get_block({0, 256, 0}), 0);
    EXPECT_EQ(w->loaded_chunk_count(), 0u);
    EXPECT_EQ(w->set_block({0, 256, 0}, 16), 0);
    EXPECT_EQ(w->loaded_chunk_count(), 0u);
    EXPECT_FALSE(w->get_block_if_loaded({0, 300, 0}).has_value());
    w->ensure_chunk_loaded(0, 0);
    EXPECT_EQ(w->get_block_if_loaded({0, 300, 0}), 0);
    EXPECT_FALSE(w->get_block_if_loaded_or_empty({100, 3, 0}).has_value());
}

TEST(World, EmptyVoidWorlds) {
    TempDir dir;
    auto w = void_world(AnvilStorage(dir.path()));
    EXPECT_EQ(w->get_block({3, 3, 3}), 0);
    EXPECT_FALSE(w->is_chunk_loaded(0, 0));
    EXPECT_TRUE(w->is_chunk_loaded_or_empty(0, 0));
    EXPECT_EQ(w->get_block_if_loaded_or_empty({3, 3, 3}), 0);
    // Another world saves the chunk; the writable world asks storage again.
    auto writer = void_world(AnvilStorage(dir.path()));
    writer->set_block({3, 3, 3}, 16);
    ASSERT_EQ(writer->save_all_dirty().value(), 1u);
    EXPECT_EQ(w->get_block({3, 3, 3}), 16);
    // Without storage nothing is ever there and nothing is recorded.
    auto mem = void_world(std::nullopt);
    EXPECT_EQ(mem->get_block({1, 1, 1}), 0);
    EXPECT_TRUE(mem->is_chunk_loaded_or_empty(77, -5));
    EXPECT_EQ(mem->get_block_if_loaded_or_empty({1000, 1, 1}), 0);
    // A flat world answers "not loaded" for the same question.
    EXPECT_FALSE(flat_world()->is_chunk_loaded_or_empty(0, 0));
}

TEST(World, ReadOnlyEmptyVoidSkipsStorageForKnownEmpty) {
    TempDir dir;
    auto w = void_world(AnvilStorage(dir.path()), true);
    EXPECT_EQ(w->get_or_load_chunk_if_present(2, 2).value(), nullptr);
    // A chunk saved afterwards is not seen: the miss is remembered.
    auto writer = void_world(AnvilStorage(dir.path()));
    writer->set_block({33, 3, 33}, 16);
    ASSERT_TRUE(writer->save_all_dirty().has_value());
    EXPECT_EQ(w->get_or_load_chunk_if_present(2, 2).value(), nullptr);
}

TEST(World, KnownEmptySetIsBounded) {
    TempDir dir;
    auto w = void_world(AnvilStorage(dir.path()));
    for (std::int32_t i = 0; i < 0x20000; ++i) w->record_known_empty_chunk(i, 0);
    EXPECT_TRUE(w->is_chunk_loaded_or_empty(0, 0));
    w->record_known_empty_chunk(-1, -1);
    // The set was cleared before the last insert: only that position is known.
    EXPECT_TRUE(w->is_chunk_loaded_or_empty(-1, -1));
    EXPECT_FALSE(w->is_chunk_loaded_or_empty(0, 0));
    EXPECT_FALSE(w->is_chunk_loaded_or_empty(5, 0));
}

TEST(World, ConcurrentLoadsShareOneChunk) {
    auto w = flat_world();
    std::vector<SharedChunk> got(8);
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&, i] { got[static_cast<std::size_t>(i)] = *w->get_or_load_chunk(4, 4); });
    for (auto& t : ts) t.join();
    for (auto& g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(w->loaded_chunk_count(), 1u);
}

TEST(World, WritesRacingWithUnloadsAreNeverLost) {
    TempDir dir;
    auto w = flat_world(AnvilStorage(dir.path()));
    std::atomic<bool> stop{false};
    std::thread unloader([&] {
        while (!stop.load())
            for (int cx = 0; cx < 2; ++cx) (void)w->unload_chunk_if_idle(cx, 0, UINT64_MAX, false);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                w->set_block({(i % 32), 10 + t, i / 32}, static_cast<std::uint16_t>(16 + t * 16));
        });
    for (auto& t : writers) t.join();
    stop = true;
    unloader.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(w->get_block({(i % 32), 10 + t, i / 32}), 16 + t * 16) << t << "/" << i;
}

TEST(World, UnloadAndSaveRules) {
    TempDir dir;
    auto w = flat_world(AnvilStorage(dir.path()));
    w->set_block({0, 10, 0}, 16);
    auto cell = *w->get_or_load_chunk(0, 0);
    const auto stamp = cell->chunk.last_access_ms.load();
    EXPECT_FALSE(w->unload_chunk_if_idle(0, 0, stamp - 1, false).value());
    EXPECT_TRUE(w->is_chunk_loaded(0, 0));
    auto cands = w->loaded_chunk_candidates_for_unload(stamp, false);
    EXPECT_EQ(cands.size(), 1u);
    EXPECT_TRUE(w->unload_chunk_if_idle(0, 0, stamp, false).value());
    EXPECT_TRUE(cell->chunk.unloaded);
    EXPECT_FALSE(w->is_chunk_loaded(0, 0));
    EXPECT_EQ(w->get_block({0, 10, 0}), 16);  // it was saved first
    // A write through a stale pointer is redirected to the fresh chunk.
    w->set_block({1, 10, 0}, 48);
    EXPECT_EQ(cell->chunk.get_block(1, 10, 0), 0);

    auto ro =
        World::create_readonly("ro", std::make_shared<FlatGenerator>(), AnvilStorage(dir.path()),
                               Difficulty::Normal, Dimension::Overworld);
    ro->set_block({2, 10, 2}, 16);
    EXPECT_EQ(ro->save_all_dirty().value(), 0u);
    EXPECT_TRUE(ro->loaded_chunk_candidates_for_unload(UINT64_MAX, false).empty());
    EXPECT_FALSE(ro->unload_chunk_if_idle(0, 0, UINT64_MAX, false).value());
    EXPECT_TRUE(ro->unload_chunk(0, 0).value());
    EXPECT_FALSE(ro->is_chunk_loaded(0, 0));
}

TEST(World, SaveFailuresKeepChunksDirty) {
    TempDir dir;
    auto w = flat_world(AnvilStorage(dir / "w"));
    w->set_block({0, 10, 0}, 16);
    w->set_block({40, 10, 0}, 16);
    // The region folder turns into a file: every save fails from now on.
    std::filesystem::remove_all(dir / "w" / "region");
    testkit::write_file(dir / "w" / "region", "x");
    auto r = w->save_all_dirty();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), AnvilError::Kind::Io);
    auto u = w->unload_chunk_if_idle(0, 0, UINT64_MAX, false);
    ASSERT_FALSE(u.has_value());
    EXPECT_TRUE(w->is_chunk_loaded(0, 0));
}

TEST(World, PrewarmLoadsStoredChunks) {
    TempDir dir;
    {
        auto w = flat_world(AnvilStorage(dir.path()));
        for (int i = 0; i < 3; ++i) w->set_block({i * 16, 10, 0}, 16);
        ASSERT_EQ(w->save_all_dirty().value(), 3u);
    }
    auto w = flat_world(AnvilStorage(dir.path()));
    EXPECT_EQ(w->prewarm_existing_chunks().value(), 3u);
    EXPECT_EQ(w->loaded_chunk_count(), 3u);
    EXPECT_EQ(w->prewarm_existing_chunks().value(), 0u);
    EXPECT_EQ(flat_world()->prewarm_existing_chunks().value(), 0u);
}

TEST(World, PrewarmLoadsATwiceListedChunkOnce) {
    TempDir dir;
    {
        auto w = flat_world(AnvilStorage(dir.path()));
        w->set_block({512, 10, 0}, 16);  // chunk (32, 0), region (1, 0)
        ASSERT_EQ(w->save_all_dirty().value(), 1u);
    }
    std::filesystem::copy_file(dir / "region" / "r.1.0.mca", dir / "region" / "r.+1.0.mca");
    auto w = flat_world(AnvilStorage(dir.path()));
    EXPECT_EQ(w->prewarm_existing_chunks().value(), 1u);
    EXPECT_EQ(w->loaded_chunk_count(), 1u);
}

TEST(World, WritableEmptyVoidRecordsMisses) {
    TempDir dir;
    auto w = void_world(AnvilStorage(dir.path()));
    EXPECT_FALSE(w->is_chunk_loaded_or_empty(9, 9));
    EXPECT_EQ(w->get_or_load_chunk_if_present(9, 9).value(), nullptr);
    EXPECT_TRUE(w->is_chunk_loaded_or_empty(9, 9));
    EXPECT_FALSE(w->probe_chunk_for_wire(9, 9).value());
    EXPECT_TRUE(flat_world()->probe_chunk_for_wire(9, 9).value());
}

TEST(World, BlocksLightAndEntities) {
    auto w = flat_world();
    EXPECT_EQ(w->set_block({8, 10, 8}, 89 << 4), 0);
    EXPECT_EQ(w->get_light_levels({8, 10, 9}).block, 14);
    EXPECT_EQ(w->get_light_levels({8, 10, 9}).sky, 15);
    EXPECT_EQ(w->get_light_levels({100, 10, 100}).sky, 15);
    EXPECT_EQ(w->get_light_levels({100, 10, 100}).block, 0);
    auto rev = w->get_chunk_revision(0, 0);
    EXPECT_EQ(w->set_block({8, 10, 8}, 89 << 4), 89 << 4);
    EXPECT_EQ(w->get_chunk_revision(0, 0), rev);
    EXPECT_FALSE(w->get_chunk_revision(50, 50).has_value());

    w->set_block_entity({"Chest", {1}, -3, 5, -4});
    ASSERT_TRUE(w->get_block_entity({-3, 5, -4}).has_value());
    EXPECT_EQ(w->get_chunk_block_entities(-1, -1).size(), 1u);
    EXPECT_TRUE(w->remove_block_entity({-3, 5, -4}).has_value());
    EXPECT_FALSE(w->remove_block_entity({-3, 5, -4}).has_value());
    w->set_block_entity({"Chest", {}, 0, 300, 0});
    EXPECT_TRUE(w->get_chunk_block_entities(0, 0).empty());
}

TEST(World, SampleBox) {
    auto w = flat_world();
    std::vector<std::uint16_t> buf(11, 7);
    w->sample_block_box(0, 0, 0, 2, 3, 2, buf.data(), buf.size());
    EXPECT_EQ(buf, std::vector<std::uint16_t>(11, 7));
    buf.assign(12, 7);
    w->sample_block_box(0, 0, 0, 2, 3, 2, buf.data(), buf.size());
    EXPECT_EQ(buf, std::vector<std::uint16_t>(12, 0));  // nothing loaded
    w->ensure_chunk_loaded(0, 0);
    w->ensure_chunk_loaded(-1, 0);
    std::vector<std::uint16_t> box(3 * 2 * 2);
    w->sample_block_box(-1, 254, 0, 3, 2, 2, box.data(), box.size());
    for (auto v : box) EXPECT_EQ(v, 0);
    w->sample_block_box(-1, 2, 0, 3, 2, 2, box.data(), box.size());
    // y outermost, then z, then x: layer y=2 is dirt, layer y=3 grass.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(box[i], 48) << i;
    for (std::size_t i = 6; i < 12; ++i) EXPECT_EQ(box[i], 32) << i;
    std::uint16_t one = 9;
    w->sample_block_box(0, 255, 0, 1, 2, 1, &one, 1);  // buffer too short
    EXPECT_EQ(one, 9);
    w->sample_block_box(0, 0, 0, SIZE_MAX, 2, 1, box.data(), box.size());  // overflow: untouched
    EXPECT_EQ(box[0], 48);
    // The BlockLookup face answers the same.
    const BlockLookup& lookup = *w;
    EXPECT_EQ(lookup.get_block("ignored", {0, 0, 0}), 112);
    EXPECT_TRUE(lookup.is_solid(112));
    EXPECT_FALSE(lookup.is_solid(0));
}

// Every change a sample of blocks could see moves the stamp on; reads and
// light-only passes leave it.
TEST(World, BlocksStampMovesWithEveryChangeASampleCouldSee) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(World&)> act;
        bool moves;
    };
    const Case cases[] = {
        {"block set", [](World& w) { w.set_block({1, 5, 1}, 16); }, true},
        {"batch", [](World& w) { w.set_blocks_batch({{{2, 6, 2}, 1}, {{40, 6, 2}, 1}}); }, true},
        {"chunk loaded", [](World& w) { w.ensure_chunk_loaded(5, 5); }, true},
        {"chunk unloaded", [](World& w) { ASSERT_TRUE(w.unload_chunk(0, 0).value()); }, true},
        {"block read", [](World& w) { (void)w.get_block({1, 3, 1}); }, false},
        {"loaded chunk read", [](World& w) { w.ensure_chunk_loaded(0, 0); }, false},
        {"relight", [](World& w) { w.recalculate_all_lighting(); }, false},
    };
    for (const Case& c : cases) {
        auto w = flat_world(AnvilStorage(dir.path()));
        w->ensure_chunk_loaded(0, 0);
        const BlockLookup& lookup = *w;
        const BlocksStamp before = lookup.blocks_stamp("flat");
        ASSERT_TRUE(before.known());
        c.act(*w);
        EXPECT_EQ(lookup.blocks_stamp("flat") != before, c.moves) << c.what;
    }
    // An empty void world's known-empty positions answer as loaded.
    auto map = void_world(AnvilStorage(dir.path()));
    const BlocksStamp before = map->blocks_stamp("map");
    map->record_known_empty_chunk(9, 9);
    EXPECT_NE(map->blocks_stamp("map"), before);
    // Two worlds never share a stamp.
    EXPECT_NE(flat_world()->blocks_stamp("flat").source, flat_world()->blocks_stamp("flat").source);
}

TEST(World, SampleBoxAnswersEachColumnAsTheSingleProbes) {
    auto w = flat_world();
    for (auto [x, z] : {std::pair{0, 0}, std::pair{-1, 0}, std::pair{1, 0}})
        w->ensure_chunk_loaded(x, z);
    auto mem = void_world(std::nullopt);
    struct Case {
        const World* world;
        std::int32_t x, y, z;
        std::size_t sx, sy, sz, out_len;
        std::vector<bool> loaded;  // x column outermost, then z
    };
    const std::vector<Case> cases{
        {w.get(), 2, 3, 2, 4, 3, 4, 48, {true}},
        {w.get(), -2, 2, 2, 4, 2, 3, 24, {true, true}},                 // across x = 0
        {w.get(), 14, 2, 14, 4, 2, 4, 32, {true, false, true, false}},  // across both borders
        {w.get(), 40, 2, 40, 2, 2, 2, 8, {false}},
        {w.get(), 1, 300, 1, 2, 2, 2, 8, {true}},                      // above the world
        {w.get(), 14, 2, 14, 4, 1, 4, 3, {true, false, true, false}},  // sample buffer too short
        {mem.get(), 30, 2, -3, 4, 2, 6, 48, {true, true, true, true}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        std::vector<std::uint16_t> got(c.out_len, 7), want(c.out_len, 7);
        std::array<bool, 4> columns{}, single{};
        ASSERT_TRUE(c.world->sample_box_and_chunks("ignored", c.x, c.y, c.z, c.sx, c.sy, c.sz,
                                                   got.data(), got.size(), columns.data(),
                                                   columns.size()))
            << k;
        // The base's answer: one sample, then one probe per column.
        ASSERT_TRUE(c.world->BlockLookup::sample_box_and_chunks(
            "ignored", c.x, c.y, c.z, c.sx, c.sy, c.sz, want.data(), want.size(), single.data(),
            single.size()))
            << k;
        EXPECT_EQ(got, want) << k;
        EXPECT_EQ(std::vector<bool>(columns.begin(), columns.begin() + c.loaded.size()), c.loaded)
            << k;
        EXPECT_EQ(columns, single) << k;
    }
    // Fewer answers than columns: the box is still read, the answers are left alone.
    std::vector<std::uint16_t> box(32, 7);
    std::array<bool, 3> few{true, true, true};
    EXPECT_FALSE(w->sample_box_and_chunks("ignored", 14, 2, 14, 4, 2, 4, box.data(), box.size(),
                                          few.data(), few.size()));
    EXPECT_EQ(few, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(box[0], 48);
}

TEST(World, VisitNonAirBlocks) {
    auto w = void_world(std::nullopt);
    auto g = std::make_shared<VoidGenerator>();
    auto v = World::create("v", g, std::nullopt, Difficulty::Easy, Dimension::Overworld);
    v->ensure_chunk_loaded(0, 0);
    v->ensure_chunk_loaded(-1, -1);
    std::size_t n = 0;
    v->visit_non_air_blocks([&](const BlockPos& p, std::uint16_t s) {
        EXPECT_EQ(p.y, 63);
        EXPECT_EQ(s, 16);
        ++n;
        v->get_block(p);  // the visitor may call back into the world
    });
    EXPECT_EQ(n, 5u);  // 4 in chunk (0, 0), 1 in chunk (-1, -1)
}

TEST(World, PayloadFallsBackAndLogsOnLoadError) {
    TempDir dir;

    std::filesystem::create_directories(dir / "w" / "region");
    testkit::write_file(dir / "w" / "region" / "r.0.0.mca", std::string(100, '\0'));
    auto w = void_world(AnvilStorage(dir / "w"));
    common::log::Capture capture;
    auto p = w->get_or_load_chunk_payload_1_8_9(0, 0, true);
    EXPECT_EQ(p.primary_bit_mask, 1);
    EXPECT_EQ(p.data, empty_void_chunk_payload_1_8_9(true).data);
    auto recs = capture.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].level, common::log::Level::error);
    EXPECT_EQ(*recs[0].field("chunk_x"), "0");
    EXPECT_EQ(*recs[0].field("world"), "map");
    // A missing chunk of an empty-void world also gets the empty column.
    auto q = w->get_or_load_chunk_payload_1_8_9(5, 5, false);
    EXPECT_EQ(q.data.size(), 10496u);
}

TEST(World, BatchWrites) {
    auto w = flat_world();
    EXPECT_TRUE(w->set_blocks_batch_with_prev({}).empty());
    EXPECT_EQ(w->loaded_chunk_count(), 0u);
    auto applied = w->set_blocks_batch_with_prev(
        {{{1, 5, 1}, 16}, {{1, 5, 1}, 64}, {{1, 3, 1}, 32}, {{1, 256, 1}, 16}});
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0], (AppliedChange{{1, 5, 1}, 0, 16}));
    EXPECT_EQ(applied[1], (AppliedChange{{1, 5, 1}, 16, 64}));
    EXPECT_EQ(applied[2], (AppliedChange{{1, 3, 1}, 32, 32}));
    EXPECT_EQ(w->set_blocks_batch({{{1, 5, 1}, 64}, {{2, 5, 1}, 16}}), 1u);
    // Chest state and its entity in one call: the entity survives.
    EXPECT_EQ(w->set_blocks_and_entities_batch(
                  {{{3, 4, 3}, 54 << 4}}, {{{3, 4, 3}, ChunkBlockEntity{"Chest", {}, 3, 4, 3}}}),
              1u);
    EXPECT_TRUE(w->get_block_entity({3, 4, 3}).has_value());
    w->set_blocks_and_entities_batch({}, {{{3, 4, 3}, std::nullopt}});
    EXPECT_FALSE(w->get_block_entity({3, 4, 3}).has_value());
    // Far chunk only loaded when needed.
    w->set_blocks_batch({{{500, 256, 500}, 16}});
    EXPECT_FALSE(w->is_chunk_loaded(500 >> 4, 500 >> 4));
}

// The revision is read without the chunk's lock: a reader finds the one a
// write under way stored already rather than waiting for the write to end.
TEST(World, ChunkRevisionIsReadWhileTheChunkIsWriteLocked) {
    auto w = flat_world();
    auto cell = *w->get_or_load_chunk(0, 0);
    const auto before = w->get_chunk_revision(0, 0);
    ASSERT_TRUE(before.has_value());
    std::unique_lock lock(cell->lock);
    EXPECT_EQ(w->get_chunk_revision(0, 0), before);
    cell->chunk.bump_revision();
    const auto during = w->get_chunk_revision(0, 0);
    ASSERT_TRUE(during.has_value());
    EXPECT_NE(*during, *before);
    EXPECT_EQ(*during, cell->chunk.revision);
    lock.unlock();
    EXPECT_EQ(w->get_chunk_revision(0, 0), during);
}

TEST(World, BatchLightPasses) {
    auto w = flat_world();
    std::vector<BlockChange> stone, cobble;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) stone.push_back({{x, 6, z}, 16});
    w->set_blocks_batch(stone);
    auto rev = *w->get_chunk_revision(0, 0);
    for (auto& c : stone) cobble.push_back({c.pos, 64});
    w->set_blocks_batch(cobble);
    auto cell = *w->get_or_load_chunk(0, 0);
    // Each write took stamps, but no light pass: the sky light under the roof is unchanged.
    EXPECT_NE(*w->get_chunk_revision(0, 0), rev);
    EXPECT_EQ(w->get_light_levels({5, 5, 5}).sky, 0);
    w->set_blocks_batch({{{5, 6, 5}, 89 << 4}, {{9, 6, 9}, 89 << 4}});
    EXPECT_EQ(w->get_light_levels({5, 5, 5}).block, 14);
    EXPECT_EQ(w->get_light_levels({9, 5, 9}).block, 14);
}

TEST(World, BatchedLightSourcesAndRoofs) {
    auto w = void_world(std::nullopt);
    auto v = World::create("v", std::make_shared<VoidGenerator>(), std::nullopt, Difficulty::Easy,
                           Dimension::Overworld);
    // One torch in a batch: the incremental update lights it like a single write.
    v->set_blocks_batch({{{8, 100, 8}, (50 << 4) | 5}});
    EXPECT_EQ(v->get_light_levels({8, 100, 8}).block, 14);
    EXPECT_EQ(v->get_light_levels({8, 100, 3}).block, 9);
    // Removing it in a batch clears its light again.
    v->set_blocks_batch({{{8, 100, 8}, 0}});
    EXPECT_EQ(v->get_light_levels({8, 100, 3}).block, 0);
    // A stone roof laid in one batch shades the floor; taking it away relights it.
    std::vector<BlockChange> roof, clear;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            roof.push_back({{x, 70, z}, 16});
            clear.push_back({{x, 70, z}, 0});
        }
    v->set_blocks_batch({{{4, 64, 4}, 16}});
    v->set_blocks_batch(roof);
    EXPECT_EQ(v->get_light_levels({4, 69, 4}).sky, 0);
    EXPECT_EQ(v->get_light_levels({4, 65, 4}).sky, 0);
    v->set_blocks_batch(clear);
    EXPECT_EQ(v->get_light_levels({4, 65, 4}).sky, 15);
    EXPECT_EQ(v->get_light_levels({4, 64, 4}).sky, 0);
    (void)w;
}

TEST(World, BatchReportsChunksItCouldNotLoad) {
    TempDir dir;
    std::filesystem::create_directories(dir / "w" / "region");
    testkit::write_file(dir / "w" / "region" / "r.0.0.mca", std::string(100, '\0'));
    auto w = flat_world(AnvilStorage(dir / "w"));
    BatchFailures f;
    common::log::Capture capture;
    auto n = w->set_blocks_batch({{{0, 5, 0}, 16}, {{1, 5, 0}, 16}}, &f);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(f.dropped_changes, 2u);
    ASSERT_TRUE(f.first_error.has_value());
    EXPECT_EQ(f.first_error->kind(), AnvilError::Kind::CorruptRegion);
    EXPECT_EQ(capture.records().size(), 1u);
}

TEST(World, WorldWideEdits) {
    auto w = flat_world();
    w->fill_biome(7);  // nothing loaded: nothing happens
    w->ensure_chunk_loaded(0, 0);
    w->fill_biome(7);
    auto cell = *w->get_or_load_chunk(0, 0);
    EXPECT_EQ(cell->chunk.biomes[100], 7);
    EXPECT_TRUE(cell->chunk.dirty);
    cell->chunk.dirty = false;
    w->recalculate_all_lighting();
    EXPECT_TRUE(cell->chunk.dirty);
}

TEST(World, TimeAndMetadata) {
    auto w = flat_world();
    w->tick_time();
    EXPECT_EQ(w->time_of_day(), 1);
    EXPECT_EQ(w->world_age(), 1);
    w->set_time_of_day(23999);
    w->tick_time();
    EXPECT_EQ(w->time_of_day(), 0);
    w->set_time_of_day(-6000);
    for (int i = 0; i < 5; ++i) w->tick_time();
    EXPECT_EQ(w->time_of_day(), -6000);
    EXPECT_EQ(w->world_age(), 7);
    w->set_time_of_day(48000);
    w->tick_time();
    EXPECT_EQ(w->time_of_day(), 1);
    w->set_time_of_day(30000);
    w->tick_time();
    EXPECT_EQ(w->time_of_day(), 6001);
    w->set_difficulty(Difficulty::Hard);
    EXPECT_EQ(w->difficulty(), Difficulty::Hard);
    w->set_spawn_location({1.0, 2.0, 3.0, 4.0F, 5.0F, false});
    EXPECT_EQ(w->spawn_location().z, 3.0);
    TempDir dir;
    auto s = flat_world(AnvilStorage(dir.path()));
    s->set_block({0, 9, 0}, 16);
    s->set_read_only(true);
    EXPECT_EQ(s->save_all_dirty().value(), 0u);
}

TEST(World, BedPlacement) {
    auto w = flat_world();
    struct Case {
        types::Direction d;
        BlockPos head;
        std::uint16_t meta;
    } cases[] = {
        {types::Direction::North, {5, 4, 4}, 2}, {types::Direction::South, {5, 4, 6}, 0},
        {types::Direction::West, {4, 4, 5}, 1},  {types::Direction::East, {6, 4, 5}, 3},
        {types::Direction::Up, {5, 4, 6}, 0},
    };
    for (const auto& c : cases) {
        place_bed_blocks(*w, {5, 4, 5}, c.d);
        EXPECT_EQ(w->get_block({5, 4, 5}), 416 + c.meta);
        EXPECT_EQ(w->get_block(c.head), 424 + c.meta);
    }
    place_bed_blocks(*w, {2147483647, 4, 5}, types::Direction::East);  // saturates, no wrap
    EXPECT_EQ(w->get_block({2147483647, 4, 5}), 424 + 3);
}

}  // namespace
}  // namespace orvane::world
