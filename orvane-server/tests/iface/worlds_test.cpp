// Loading, saving and unloading worlds on a wired server.
#include <gtest/gtest.h>

#include <fstream>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

class Worlds : public WiredServer {
protected:
    testkit::TempDir dir;
};

class ChineseWorlds : public WiredServer {
protected:
    ChineseWorlds() : WiredServer(types::ServerLanguage::Zh) {}
    testkit::TempDir dir;
};

TEST_F(Worlds, AnAlreadyRegisteredWorldIsKeptWhateverIsAsked) {
    ASSERT_TRUE(api->load_world_readonly("map", dir.path(), "flat"));
    auto first = server.worlds->get_world("map");
    ASSERT_TRUE(first && first->is_read_only());
    ASSERT_TRUE(api->load_world("map", dir / "elsewhere", "empty"));
    EXPECT_EQ(server.worlds->get_world("map"), first);
}

TEST_F(Worlds, MissingOrNonDirectoryPathsAreErrorsNamingThem) {
    const auto missing = dir / "no-such-map";
    auto r = api->load_world_readonly("a", missing, "flat");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "World directory " + missing.string() + " does not exist");
    std::ofstream(dir / "file.txt") << "not a map";
    for (bool read_only : {false, true}) {
        r = read_only ? api->load_world_readonly("b", dir / "file.txt", "flat")
                      : api->load_world("b", dir / "file.txt", "flat");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  "World path " + (dir / "file.txt").string() + " is not a directory");
    }
    EXPECT_FALSE(server.worlds->get_world("a") || server.worlds->get_world("b"));
    // A writable world may start where nothing is yet.
    ASSERT_TRUE(api->load_world("c", missing, "flat"));
    EXPECT_TRUE(server.worlds->get_world("c"));
}

TEST_F(ChineseWorlds, PathErrorsAreChinese) {
    const auto r = api->load_world_readonly("a", dir / "x", "flat");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "世界目录 " + (dir / "x").string() + " 不存在");
}

TEST_F(Worlds, UnloadIsRefusedForTheDefaultWorldAndWhileSomeoneIsThere) {
    add_world("arena");
    auto& a = join("Alice", {0.5, 4, 0.5, 0, 0, true}, "arena");
    EXPECT_FALSE(api->unload_world("world"));
    EXPECT_FALSE(api->unload_world("arena"));
    EXPECT_FALSE(api->unload_world("nowhere"));
    ASSERT_TRUE(api->transfer_player_world(a.uuid(), "world", {0.5, 4, 0.5, 0, 0, true}));
    EXPECT_FALSE(api->transfer_player_world(a.uuid(), "nowhere", {0.5, 4, 0.5, 0, 0, true}));
    EXPECT_EQ(api->player_world(a.uuid()), "world");
    EXPECT_TRUE(api->unload_world("arena"));
    EXPECT_FALSE(server.worlds->get_world("arena"));
    EXPECT_TRUE(server.worlds->get_world("world"));
}

TEST_F(Worlds, UnloadLeavesNoEntityOrChestOfThatWorld) {
    add_world("arena");
    auto& e = game().entities;
    const auto id = [&] { return server.allocate_entity_id(); };
    entities::MobEntry mob;
    mob.world = "arena";
    mob.entity_id = id();
    e.mobs.insert(mob.entity_id, mob);
    e.mob_prev_locations.insert(mob.entity_id, {});
    entities::HologramLineEntry line;
    line.world = "arena";
    line.entity_id = id();
    e.holograms.insert(line.entity_id, line);
    entities::ArrowEntry arrow;
    arrow.world = "arena";
    arrow.entity_id = id();
    e.arrows.insert(arrow.entity_id, arrow);
    entities::ObjectEntityEntry object;
    object.world = "world";
    object.entity_id = id();
    e.objects.insert(object.entity_id, object);
    ASSERT_FALSE(api->deposit_to_chest("arena", {1, 5, 1}, item(1, 3)));
    ASSERT_FALSE(api->deposit_to_chest("world", {1, 5, 1}, item(1, 3)));

    ASSERT_TRUE(api->unload_world("arena"));
    EXPECT_EQ(e.mobs.size() + e.mob_prev_locations.size() + e.holograms.size() + e.arrows.size(),
              0U);
    EXPECT_EQ(e.objects.size(), 1U);
    EXPECT_FALSE(game().containers.world_chests.contains({"arena", {1, 5, 1}}));
    EXPECT_TRUE(game().containers.world_chests.contains({"world", {1, 5, 1}}));
}

TEST_F(Worlds, SavingOffSucceedsAtOnceAndSpawnsAreReadAndSet) {
    EXPECT_TRUE(api->save_world());
    EXPECT_FALSE(api->world_spawn_location("nowhere"));
    api->set_world_spawn_location("world", {5.5, 10, 5.5, 0, 0, true});
    api->set_world_spawn_location("nowhere", {5.5, 10, 5.5, 0, 0, true});
    EXPECT_EQ(api->world_spawn_location("world")->x, 5.5);
}

TEST_F(Worlds, ClearingContainersClosesWorldChestsButNotPluginMenus) {
    auto& a = join("Alice");
    auto& b = join("Bob");
    ASSERT_FALSE(api->deposit_to_chest("world", {1, 5, 1}, item(1, 3)));
    ASSERT_TRUE(api->open_world_chest(a.uuid(), "world", {1, 5, 1}));
    ASSERT_TRUE(api->open_chest_gui(b.uuid(), 7, types::ChatComponent::text("Menu"), 1, {}));
    drain_all();
    api->clear_world_containers("world");
    EXPECT_EQ(only<cb::CloseWindow>(a.drain()).size(), 1U);
    EXPECT_TRUE(only<cb::CloseWindow>(b.drain()).empty());
    EXPECT_EQ(b.player->open_window_id.load(), 7);
    EXPECT_FALSE(game().containers.world_chests.contains({"world", {1, 5, 1}}));
}

}  // namespace
}  // namespace orvane::server::ifacetest
