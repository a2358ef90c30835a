// Real clients see blocks, batches, explosions and worlds the probe plug-in
// changes, built in and loaded from its library.
#include <gtest/gtest.h>

#include "live_fixture.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::ifacetest {
namespace {

// Drives a running server with scripted clients and the probe command, then compares what the
// clients recorded with what the commands should have caused. Each test starts the server, waits
// for its bots to spawn, sends probe lines whose one-line answers are checked at once, and calls
// finish to collect the bots' JSON records. Packets carry a sequence number, so they can be placed
// between two chat marks. State that clients cannot report is looked up in the server itself.
class LiveWorld : public LiveProbe {};

// Counts entries strictly between two marks: seqs 4, 6 and 9 with from 4 and to 9 give 1. An entry
// recorded as an array has its seq last, an object has it under a key.
int count_between(const json& list, int from, int to) {
    int n = 0;
    for (const auto& e : list) {
        const int seq = e.is_array() ? e.back().get<int>() : e["seq"].get<int>();
        n += seq > from && seq < to;
    }
    return n;
}

// The seq of the first chat line with this text, or 0.
int chat_seq(const json& bot, const std::string& text) {
    for (const auto& c : bot["chat"])
        if (c["text"] == text) return c["seq"];
    return 0;
}

TEST_P(LiveWorld, BatchesArriveByChunkGroupAndHeightsAreChecked) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    // The client numbers what it receives, so the packets caused by one operation lie between the
    // marks sent before and after it.
    const auto mark = [&](const char* name) {
        EXPECT_EQ(probe(std::string("probe broadcast ") + name), "ok");
    };
    mark("m0");
    // x 0 to 9 times y 10 to 19 is 100 blocks, all in chunk 0,0, expected as one multi-block
    // packet.
    EXPECT_EQ(probe("probe set_blocks_batch world 1 0 10 3 9 19 3"), "100");
    mark("m1");
    // 9 by 11 blocks make 99, and the extra change sets 9 30 3 to 864, which is 54 * 16, a chest.
    // Size and chunk match the batch before, yet 100 single changes must arrive instead.
    EXPECT_EQ(probe("probe set_blocks_batch world 1 0 30 3 8 40 3 9 30 3 864"), "100");
    mark("m2");
    EXPECT_EQ(probe("probe set_blocks_batch world 1 2 50 2 2 50 2"), "1");
    mark("m3");
    // The changes at y 300 and y -1 are left out, so one of three counts and one packet is seen.
    EXPECT_EQ(probe("probe set_blocks_batch world 1 1 60 1 1 60 1 1 300 1 1 1 -1 1 1"), "1");
    mark("m4");
    // Opens the chest the second batch placed, then turns it into air; that must close the
    // client's window 50.
    EXPECT_EQ(probe("probe open_world_chest Alpha world 9 30 3"), "true");
    EXPECT_EQ(probe("probe set_block_in world 9 30 3 0"), "true");
    EXPECT_EQ(probe("probe set_block 0 256 0 1"),
              "error Block Y coordinate 256 is out of valid range (0..256)");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    const auto& a = r["Alpha"];
    std::vector<int> m;
    for (const char* name : {"m0", "m1", "m2", "m3", "m4"}) m.push_back(chat_seq(a, name));
    // A mark that never arrived is 0 and would widen the ranges below, so the test stops here.
    ASSERT_TRUE(std::all_of(m.begin(), m.end(), [](int s) { return s > 0; })) << a["chat"];
    const auto& multi = a["multi_block_changes"];
    const auto& single = a["block_changes"];
    EXPECT_EQ(count_between(multi, m[0], m[1]), 1) << multi;
    for (const auto& e : multi) {
        if (e["seq"] > m[0] && e["seq"] < m[1]) {
            EXPECT_EQ(e["count"], 100);
        }
    }
    EXPECT_EQ(count_between(single, m[0], m[1]), 0);
    EXPECT_EQ(count_between(multi, m[1], m[2]), 0);
    EXPECT_EQ(count_between(single, m[1], m[2]), 100);
    EXPECT_EQ(count_between(single, m[2], m[3]), 1);
    EXPECT_EQ(count_between(multi, m[2], m[3]), 0);
    EXPECT_EQ(count_between(single, m[3], m[4]), 1);
    bool closed = false;
    for (const auto& c : after(a["close_windows"], m[4])) closed |= c["window_id"] == 50;
    EXPECT_TRUE(closed) << a["close_windows"];
}

TEST_P(LiveWorld, ExplosionsPushSurvivalPlayersAndReachListedOnes) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Sam", "mc:Cora", "mc:Far"});
    auto sam = live.wait_for_spawn(run, "Sam");
    ASSERT_TRUE(sam && live.wait_for_spawn(run, "Cora") && live.wait_for_spawn(run, "Far"));
    const double y = sam->snapshot().location.y;
    // Blasts 18 blocks from the spawn: a 1.8 client's move sent before its teleport
    // lands within 8 blocks of the target only if the target is that close.
    ASSERT_EQ(probe(fmt::format("probe teleport_player Sam 20.5 {} 0.5", y)), "ok");
    ASSERT_EQ(probe(fmt::format("probe teleport_player Cora 16.5 {} 0.5", y)), "ok");
    ASSERT_EQ(probe(fmt::format("probe teleport_player Far 1000.5 {} 0.5", y)), "ok");
    // Must come before the blast: Cora stands 2 blocks from it like Sam, and creative mode is what
    // has to bring her push to zero.
    ASSERT_EQ(probe("probe set_gamemode Cora 1"), "ok");
    ASSERT_EQ(probe(fmt::format("probe spawn_explosion world 18.5 {} 0.5 4 1", y)), "ok");
    // The b group names one destroyed block and the k group pushes Far. The block's y is cast
    // because the probe refuses a fraction in block coordinates.
    ASSERT_EQ(
        probe(fmt::format(
            "probe spawn_explosion_detailed world 18.5 {} 0.5 3 b 19 {} 1 k Far 0.1 0.2 0.3 5", y,
            static_cast<int>(y))),
        "ok");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Sam") && r.contains("Cora") && r.contains("Far")) << r;
    const auto& pushed = r["Sam"]["explosions"];
    ASSERT_GE(pushed.size(), 1U) << r["Sam"];
    EXPECT_NEAR(pushed[0]["motion"][0].get<double>(), 0.7922, 1e-3);
    EXPECT_NEAR(pushed[0]["motion"][1].get<double>(), 0.2858, 1e-3);
    EXPECT_EQ(pushed[0]["motion"][2].get<double>(), 0.0);
    const auto& calm = r["Cora"]["explosions"];
    ASSERT_GE(calm.size(), 1U) << r["Cora"];
    EXPECT_EQ(calm[0]["motion"], json::array({0.0, 0.0, 0.0}));
    const auto& far = r["Far"]["explosions"];
    // Far is 982 blocks away, so its single packet comes from being listed in the detailed blast.
    ASSERT_EQ(far.size(), 1U) << r["Far"];
    EXPECT_NEAR(far[0]["motion"][2].get<double>(), 0.3, 1e-6);
    EXPECT_EQ(far[0]["records"], 1);
    bool boom = false;
    for (const auto& s : r["Far"]["sounds"]) boom |= s["name"] == "random.explode";
    EXPECT_TRUE(boom);
    EXPECT_EQ(ac->calls("register_explosion_knockback").size(), 2U);
}

// A map on disk with two gold blocks, written through the world's own storage.
void write_map(const std::filesystem::path& folder) {
    auto w = world::World::create("made", std::make_shared<world::FlatGenerator>(),
                                  world::AnvilStorage(folder), types::Difficulty::Normal,
                                  types::Dimension::Overworld);
    w->set_block({1, 10, 1}, 41 << 4);
    w->set_block({3, 10, 3}, 41 << 4);
    // The blocks must be on disk before the server loads the folder as a read-only map.
    ASSERT_TRUE(w->save_all_dirty());
}

TEST_P(LiveWorld, AReadOnlyMapShowsItsBlocksAndUnloadsOnlyWhenEmpty) {
    const auto folder = live.dir() / "arena_map";
    write_map(folder);
    ASSERT_TRUE(start());
    // The bot reports the ids at these three places; the third was never written and must read 0.
    auto run = bots({"mf:Alpha", "blocks=1,10,1;3,10,3;2,10,2"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    EXPECT_EQ(probe("probe load_world_readonly arena " + folder.string() + " flat"), "ok");
    EXPECT_EQ(probe("probe load_world_readonly other " + (folder / "none").string() + " flat"),
              "error World directory " + (folder / "none").string() + " does not exist");
    EXPECT_EQ(probe("probe transfer_player_world Alpha arena 2.5 11 2.5"), "true");
    // This content is stored only so that the last check can show that unloading the world drops
    // it.
    EXPECT_EQ(probe("probe deposit_to_chest arena 1 11 1 1 5"), "none");
    EXPECT_EQ(probe("probe unload_world arena"), "false");
    // Refused too, although the only player has just moved to arena.
    EXPECT_EQ(probe("probe unload_world world"), "false");
    // Chunk 0,0 holds all three reported positions, so the bot must not be finished before it is
    // loaded.
    ASSERT_TRUE(testkit::wait_until("the map's chunks", 10s, [&] {
        auto a = player_by_name(live.server(), "alpha");
        auto l = a->state.read();
        return l->loaded_chunks.contains({0, 0});
    }));
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    EXPECT_EQ(r["Alpha"]["blocks"], json::array({41, 41, 0})) << r["Alpha"];
    // The server may notice the departure some time after the bot ends, and an occupied world is
    // not unloaded.
    ASSERT_TRUE(testkit::wait_until(
        "Alpha leaves", 10s, [&] { return world_player_count(live.server(), "arena") == 0; }));
    EXPECT_EQ(probe("probe unload_world arena"), "true");
    EXPECT_EQ(probe("probe world_names"), "world");
    EXPECT_FALSE(live.server().game->containers.world_chests.contains({"arena", {1, 11, 1}}));
}

TEST_P(LiveWorld, SavedRegionFilesAreReadByTheAnvilProvider) {
    live.with_saving();
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    EXPECT_EQ(probe("probe set_block_in world 5 20 6 657"), "true");
    EXPECT_EQ(probe("probe save_world"), "ok");
    finish(run);
    const auto& storage = live.server().default_world()->storage();
    ASSERT_TRUE(storage);
    // Reading with a separate script, not the server's own code, shows a mistake that writing and
    // reading would share.
    const auto read = testkit::run_node("world-chunk.js",
                                        {"anvil-read", storage->region_dir().string(), "0", "0"});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    // With exceptions off, malformed JSON gives a value that is no object, so the next check fails
    // and prints the output.
    const auto dump = json::parse(read.out, nullptr, false);
    ASSERT_TRUE(dump.is_object()) << read.out;
    // x fastest, then z, then y; state 657 is block 41 with metadata 1.
    EXPECT_EQ(dump["states"][20 * 256 + 6 * 16 + 5], 657);
}

INSTANTIATE_TEST_SUITE_P(Forms, LiveWorld, ::testing::Values(Form::built_in, Form::library),
                         form_name);

}  // namespace
}  // namespace orvane::server::ifacetest
