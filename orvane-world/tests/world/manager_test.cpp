// World manager and arena change tracker.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "orvane/common/log.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/manager.hpp"

namespace orvane::world {
namespace {

using testkit::TempDir;
using types::BlockPos;
using types::Difficulty;
using types::Dimension;

// Makes a new generator on each call, so when two loads return the same world it is the name that
// matched, not the generator.
std::shared_ptr<WorldGenerator> flat() {
    return std::make_shared<FlatGenerator>();
}

// Makes every later save of the world fail: the region folder becomes a file.
void break_saves(const std::filesystem::path& folder) {
    // This also deletes what was saved before. The folder is then created again if it is missing,
    // because a world that never saved may not have one to hold the file.
    std::filesystem::remove_all(folder / "region");
    std::filesystem::create_directories(folder);
    testkit::write_file(folder / "region", "x");
}

TEST(Manager, NameStripes) {
    // Pins the stripe of the empty name, so a change of the hash shows up; other names need only
    // stay below 64.
    EXPECT_EQ(WorldManager::name_stripe(""), 37u);
    EXPECT_LT(WorldManager::name_stripe("lobby"), 64u);
}

TEST(Manager, GetOrLoadCreatesOnce) {
    TempDir dir;
    WorldManager m;
    std::vector<std::shared_ptr<World>> got(8);
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([&, i] {
            // Each thread writes its own slot of a vector sized beforehand, so the results need no
            // lock. They are read only after the joins.
            got[static_cast<std::size_t>(i)] = m.get_or_load_anvil_world(
                "w", dir / "w", flat(), Difficulty::Normal, Dimension::Overworld);
        });
    for (auto& t : ts) t.join();
    for (auto& g : got) EXPECT_EQ(g, got[0]);
    EXPECT_EQ(m.world_names(), std::vector<std::string>{"w"});
    EXPECT_EQ(m.get_world("w"), got[0]);
    // World names are case-sensitive.
    EXPECT_EQ(m.get_world("W"), nullptr);
}

TEST(Manager, ModeMismatchWarns) {
    TempDir dir;
    WorldManager m;
    auto w =
        m.get_or_load_anvil_world("a", dir / "a", flat(), Difficulty::Normal, Dimension::Overworld);
    // Capturing starts after the first load, so the single record expected below comes from the
    // second call.
    common::log::Capture cap;
    auto r = m.get_or_load_anvil_world_readonly("a", dir / "a", flat(), Difficulty::Normal,
                                                Dimension::Overworld);
    // The loaded world wins over the requested mode: the caller gets the same writable world and a
    // warning, and must check is_read_only itself. The name \"b\" is not loaded yet, so there the
    // read-only request is honoured.
    EXPECT_EQ(r, w);
    EXPECT_FALSE(r->is_read_only());
    auto recs = cap.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].level, common::log::Level::warn);
    EXPECT_EQ(recs[0].target, "orvane_world::manager");
    EXPECT_EQ(recs[0].message,
              "get_or_load_anvil_world_readonly returned an already-loaded writable world");
    EXPECT_EQ(*recs[0].field("world"), "a");
    auto ro = m.get_or_load_anvil_world_readonly("b", dir / "b", flat(), Difficulty::Normal,
                                                 Dimension::Overworld);
    EXPECT_TRUE(ro->is_read_only());
}

TEST(Manager, UnloadSavesAndKeepsOnFailure) {
    TempDir dir;
    WorldManager m;
    // Unloading has three outcomes: false for a name with no world, true when the world was
    // removed, and an error when its save failed.
    EXPECT_FALSE(m.unload_world("none").value());
    auto w =
        m.get_or_load_anvil_world("w", dir / "w", flat(), Difficulty::Normal, Dimension::Overworld);
    w->set_block({1, 10, 1}, 16);
    EXPECT_TRUE(m.unload_world("w").value());
    EXPECT_EQ(m.get_world("w"), nullptr);
    auto again =
        m.get_or_load_anvil_world("w", dir / "w", flat(), Difficulty::Normal, Dimension::Overworld);
    // The test still holds the old world, so its address cannot be reused and the comparison does
    // prove a new object. The flat layout ends at y 3, so the block at y 10 must have come from
    // disk.
    EXPECT_NE(again, w);
    EXPECT_EQ(again->get_block({1, 10, 1}), 16);

    // A new edit is needed before the saves are broken; the earlier one is already on disk and
    // would leave nothing to write.
    again->set_block({2, 10, 1}, 16);
    break_saves(dir / "w");
    auto r = m.unload_world("w");
    ASSERT_FALSE(r.has_value());
    // After a failed save the name still leads to the same world, so the edit is not lost and the
    // unload can be tried again.
    EXPECT_EQ(m.get_world("w"), again);

    auto ro = m.get_or_load_anvil_world_readonly("r", dir / "r", flat(), Difficulty::Normal,
                                                 Dimension::Overworld);
    // A read-only world accepts the edit in memory, yet unloading succeeds and writes no region
    // file.
    ro->set_block({0, 9, 0}, 16);
    EXPECT_TRUE(m.unload_world("r").value());
    EXPECT_FALSE(std::filesystem::exists(dir / "r" / "region" / "r.0.0.mca"));
}

TEST(Manager, ReplaceAndRegisterNeverDropUnsavedChunks) {
    TempDir dir;
    WorldManager m;
    auto w =
        m.get_or_load_anvil_world("w", dir / "w", flat(), Difficulty::Normal, Dimension::Overworld);
    w->set_block({1, 10, 1}, 16);
    auto n =
        m.replace_anvil_world("w", dir / "w", flat(), Difficulty::Hard, Dimension::Overworld, true);
    ASSERT_TRUE(n.has_value());
    // The replacement reads the same folder as the old world, so the old one must be saved before
    // the new one loads the chunk.
    EXPECT_NE(*n, w);
    EXPECT_TRUE((*n)->is_read_only());
    EXPECT_EQ((*n)->get_block({1, 10, 1}), 16);  // saved before the swap

    auto x = World::create("x", flat(), AnvilStorage(dir / "x"), Difficulty::Normal,
                           Dimension::Overworld);
    ASSERT_TRUE(m.register_world("x", x).has_value());
    // The edit gives the registered world something to save, which then makes both registering
    // over it and replacing it fail.
    x->set_block({0, 10, 0}, 16);
    break_saves(dir / "x");
    auto other = World::create("x", flat(), std::nullopt, Difficulty::Normal, Dimension::Overworld);
    EXPECT_FALSE(m.register_world("x", other).has_value());
    EXPECT_EQ(m.get_world("x"), x);
    // The new folder x2 is not the broken one; the error comes from saving the world being
    // replaced.
    auto rep = m.replace_anvil_world("x", dir / "x2", flat(), Difficulty::Normal,
                                     Dimension::Overworld, false);
    EXPECT_FALSE(rep.has_value());
    EXPECT_EQ(m.get_world("x"), x);
    // An empty name is a key like any other.
    ASSERT_TRUE(m.register_world("", other).has_value());
    EXPECT_EQ(m.get_world(""), other);
}

TEST(Manager, SaveAllAndTickAll) {
    TempDir dir;
    WorldManager m;
    auto a =
        m.get_or_load_anvil_world("a", dir / "a", flat(), Difficulty::Normal, Dimension::Overworld);
    auto b =
        m.get_or_load_anvil_world("b", dir / "b", flat(), Difficulty::Normal, Dimension::Overworld);
    auto c =
        m.get_or_load_anvil_world("c", dir / "c", flat(), Difficulty::Normal, Dimension::Overworld);
    for (auto& w : {a, b, c}) w->set_block({0, 10, 0}, 16);
    break_saves(dir / "a");
    auto r = m.save_all();
    ASSERT_FALSE(r.has_value());
    // One failing world must not stop the others from being saved: b and c end up clean although
    // the call as a whole reports an error. The chunk of a stays dirty, so a later save can pick
    // it up.
    EXPECT_FALSE(b->get_or_load_chunk(0, 0).value()->chunk.dirty);
    EXPECT_FALSE(c->get_or_load_chunk(0, 0).value()->chunk.dirty);
    EXPECT_TRUE(a->get_or_load_chunk(0, 0).value()->chunk.dirty);

    // Time wraps modulo 24000 after the step: 23999 becomes 24000 and then 0, 47999 becomes 48000
    // and then 0. A negative time stands still while the world age goes on counting.
    a->set_time_of_day(23999);
    b->set_time_of_day(47999);
    c->set_time_of_day(-1);
    m.tick_all();
    EXPECT_EQ(a->time_of_day(), 0);
    EXPECT_EQ(b->time_of_day(), 0);
    EXPECT_EQ(c->time_of_day(), -1);
    EXPECT_EQ(c->world_age(), 1);
    b->set_time_of_day(24000);
    m.tick_all();
    EXPECT_EQ(b->time_of_day(), 1);
}

TEST(Manager, VersionMovesWhenANameGainsOrLosesItsWorld) {
    TempDir dir;
    WorldManager m;
    auto load = [&](const std::string& name) {
        (void)m.get_or_load_anvil_world(name, dir / name, flat(), Difficulty::Normal,
                                        Dimension::Overworld);
    };
    struct Step {
        const char* what;
        std::function<void()> run;
        bool moves;
    };
    // The steps share one manager and their order matters: the repeated load needs \"w\" loaded,
    // the unload removes it, and the replacement needs \"x\" registered.
    const std::vector<Step> steps{
        {"a read", [&] { (void)m.get_world("w"); }, false},
        {"a load", [&] { load("w"); }, true},
        {"the same load again", [&] { load("w"); }, false},
        {"a registration",
         [&] {
             // A failed ASSERT returns from this lambda only, so the loop still goes on to the
             // later steps.
             ASSERT_TRUE(
                 m.register_world("x", World::create("x", flat(), std::nullopt, Difficulty::Normal,
                                                     Dimension::Overworld))
                     .has_value());
         },
         true},
        {"an unload of no world", [&] { EXPECT_FALSE(m.unload_world("none").value()); }, false},
        {"an unload", [&] { EXPECT_TRUE(m.unload_world("w").value()); }, true},
        {"a replacement",
         [&] {
             // The name exists before and after, but it now leads to another world, which counts
             // as a change.
             EXPECT_TRUE(m.replace_anvil_world("x", dir / "x", flat(), Difficulty::Normal,
                                               Dimension::Overworld, false)
                             .has_value());
         },
         true},
        {"a save and a tick",
         [&] {
             EXPECT_TRUE(m.save_all().has_value());
             m.tick_all();
         },
         false},
    };
    for (const Step& step : steps) {
        const std::uint64_t before = m.version();
        step.run();
        // Tests only whether the version differs, so the size of the increase is left open.
        EXPECT_EQ(m.version() != before, step.moves) << step.what;
    }
}

TEST(Tracker, FirstChangeWinsAndRollback) {
    auto w = World::create("t", flat(), std::nullopt, Difficulty::Normal, Dimension::Overworld);
    ArenaChangeTracker t;
    EXPECT_TRUE(t.rollback(*w).empty());
    const BlockPos p{3, 4, 3};
    // Must run before set_block: it reads the state to restore from the world, here 0, since y 4
    // is the first layer above the flat ground.
    ASSERT_TRUE(t.record_change_in_world(*w, p, true).has_value());
    w->set_block(p, 16);
    // The position already has a saved state, so this 16 does not replace the 0. The player flag
    // is different: it follows the latest call, as the next record with false shows.
    t.record_change(p, 16, true);
    w->set_block(p, 35 << 4);
    EXPECT_TRUE(t.is_player_placed(p));
    t.record_change(p, 35 << 4, false);
    EXPECT_FALSE(t.is_player_placed(p));
    auto back = t.rollback(*w);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].state, 0);
    EXPECT_EQ(w->get_block(p), 0);
    // A rollback uses up the record, so a second one has nothing to restore.
    EXPECT_TRUE(t.rollback(*w).empty());
}

TEST(Tracker, ChestsComeBackAndPlacedChestsGo) {
    auto w = World::create("t", flat(), std::nullopt, Difficulty::Normal, Dimension::Overworld);
    const BlockPos chest{5, 4, 5}, empty{7, 4, 7};
    w->set_block(chest, 54 << 4);
    w->set_block_entity({"Chest", {1, 2, 3}, 5, 4, 5});
    ArenaChangeTracker t;
    // The chest's data has to be recorded while it is still there, because setting the block to 0
    // removes the block entity as well.
    ASSERT_TRUE(t.record_change_in_world(*w, chest, false).has_value());
    w->set_block(chest, 0);
    EXPECT_FALSE(w->get_block_entity(chest).has_value());
    // Here the record holds air and no block entity, so the rollback must take away both the
    // placed chest and its data.
    ASSERT_TRUE(t.record_change_in_world(*w, empty, true).has_value());
    w->set_block(empty, 54 << 4);
    w->set_block_entity({"Chest", {}, 7, 4, 7});
    t.rollback(*w);
    EXPECT_EQ(w->get_block(chest), 54 << 4);
    ASSERT_TRUE(w->get_block_entity(chest).has_value());
    EXPECT_EQ(w->get_block_entity(chest)->nbt, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(w->get_block(empty), 0);
    EXPECT_FALSE(w->get_block_entity(empty).has_value());
    EXPECT_FALSE(t.is_player_placed(empty));
}

TEST(Tracker, FailedReadFailsTheRecord) {
    TempDir dir;
    std::filesystem::create_directories(dir / "w" / "region");
    // At 100 bytes the file is shorter than a region file's 8192-byte header, so reading any chunk
    // from it fails.
    testkit::write_file(dir / "w" / "region" / "r.0.0.mca", std::string(100, '\0'));
    auto w = World::create("t", flat(), AnvilStorage(dir / "w"), Difficulty::Normal,
                           Dimension::Overworld);
    ArenaChangeTracker t;
    auto r = t.record_change_in_world(*w, {1, 4, 1}, true);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), AnvilError::Kind::CorruptRegion);
    // A failed record leaves no half-made entry: neither a saved block nor the player flag.
    EXPECT_EQ(t.saved_block_count(), 0u);
    EXPECT_FALSE(t.is_player_placed({1, 4, 1}));
    // A rollback whose chunk cannot be loaded says so.
    t.record_change({2, 4, 2}, 16, false);
    BatchFailures f;
    common::log::Capture cap;
    t.rollback(*w, &f);
    EXPECT_EQ(f.dropped_changes, 1u);
    EXPECT_TRUE(f.first_error.has_value());
}

}  // namespace
}  // namespace orvane::world
