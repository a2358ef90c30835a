// The built-world validator: a small map passes, and one broken variant per
// check fails with that check's message.
#include <gtest/gtest.h>

#include <functional>

#include "test_theme.hpp"

namespace orvane::world::original_maps {
namespace {

using testing::build_test_theme;

// Runs the built-world validator on the small test map, whole or damaged, and compares its verdict
// as text. This helper turns a result into "ok" or the error message, so one comparison covers
// success and failure. The tests first show that the untouched map passes, then damage a fresh
// copy per check, and finally cover bridges, lighting, rush beds and unknown slugs. Passing
// {false} as options skips the lighting audit.
std::string message_of(const BuiltArenaWorld& w, ValidateOptions o = {}) {
    auto r = validate_built_world(w, o);
    return r ? std::string("ok") : r.error().message();
}

TEST(Validator, TheTestMapPasses) {
    const auto w = build_test_theme();
    auto r = validate_built_world(w);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The margin in front of the bed is measured for rush maps; here it stays empty.
    EXPECT_FALSE(r->min_front_margin.has_value());
    EXPECT_GE(r->base_arch_blocks, 150u);
    EXPECT_GE(r->min_light, 8);
    // The bases are half-turn copies of each other, so both lie equally far from the middle.
    EXPECT_EQ(r->bridges.team_mid_min, r->bridges.team_mid_max);
}

// One damaged variant: mutate edits a fresh map in place, and name labels the case when a
// comparison fails.
struct Broken {
    const char* name;
    std::function<void(BuiltArenaWorld&)> mutate;
    std::string message;  // after "corrupt Anvil region data: [test_keep] "
};

TEST(Validator, EachCheckFailsWithItsMessage) {
    // Red's bed foot at (0,65,-45), read once from an intact map and captured by value in the bed
    // cases.
    const types::BlockPos foot = build_test_theme().teams[0].bed_foot;
    // The validator returns a single message, so a mutation must leave the checks that run before
    // its target passing; reordering checks can change which message appears. Several values sit
    // just past a limit: depth 5 against 6, height 9 against 10, and a void at 51 - 11.5 = 39.5,
    // which is 11.5 below the island instead of 12.
    const std::vector<Broken> cases = {
        {"variety", [](auto& w) { w.canvas = MapCanvas(1); }, "unique non-air block IDs 0 < 18"},
        {"underside", [](auto& w) { w.min_island_y = w.mid_y - 5; },
         "underside depth 5 < 6 (flat pancake!)"},
        {"height", [](auto& w) { w.max_arena_y = w.mid_y + 9; }, "architectural height 9 < 10"},
        {"lobby", [](auto& w) { w.waiting_lobby.y = w.max_arena_y + 13.5; },
         "waiting_lobby.y 90.5 too close to max_arena_y 77"},
        {"upper bound", [](auto& w) { w.bounds_max.y = 200; },
         "bounds_max.y 200 must sit cleanly below waiting_lobby.y 116"},
        {"lower bound", [](auto& w) { w.bounds_min.y = static_cast<std::int32_t>(w.void_y); },
         "bounds_min.y 37 must be < void_y 37"},
        {"void", [](auto& w) { w.void_y = w.min_island_y - 11.5; },
         "void_y 39.5 must be at least 12 blocks below min_island_y 51"},
        {"spectator",
         [](auto& w) { w.canvas.set(0, static_cast<int>(w.spectator_spawn.y) + 1, -28, 16); },
         "spectator_spawn at BlockPos { x: 0, y: 88, z: -28 } obstructed!"},
        {"entities",
         [](auto& w) {
             // Positions are copied before anything is erased, because writing air also drops the
             // block entity and would change the container during the loop. Four themed entities
             // minus two leaves the 2 in the message.
             std::vector<types::BlockPos> at;
             for (const auto& [p, e] : w.canvas.block_entities()) at.push_back(p);
             w.canvas.set_pos(at[0], 0);
             w.canvas.set_pos(at[1], 0);
         },
         "themed TileEntities count 2 < 4"},
        {"orphan", [](auto& w) { w.canvas.record_block_entity({"Sign", {}, 3, 65, -54}); },
         "orphaned TileEntity Sign at BlockPos { x: 3, y: 65, z: -54 } (actual block_id=54)"},
        {"water", [](auto& w) { w.canvas.set(3, 90, 3, 9 << 4); },
         "deep/unsupported water (>1 block deep) at BlockPos { x: 3, y: 90, z: 3 } (below=0)"},
        {"water side",
         [](auto& w) {
             // A solid block beneath gets the water past the depth check, so the open side is what
             // fails. Without it the message would be the one of the case above.
             w.canvas.set(3, 89, 3, 16);
             w.canvas.set(3, 90, 3, 9 << 4);
         },
         "uncapped water spilling into air at BlockPos { x: 3, y: 90, z: 3 } toward (1,0) (nb=0)"},
        {"lava", [](auto& w) { w.canvas.set(3, 90, 3, 11 << 4); },
         "unsealed lava vertically at BlockPos { x: 3, y: 90, z: 3 }"},
        {"snow", [](auto& w) { w.canvas.set(0, 78, 0, 78 << 4); },
         "invalid/stacked/melting snow layer at BlockPos { x: 0, y: 78, z: 0 } (below=89, "
         "emit=15)"},
        {"vine", [](auto& w) { w.canvas.set(3, 90, 3, 106 << 4); },
         "vine at BlockPos { x: 3, y: 90, z: 3 } has empty attachment mask 0"},
        {"vine support", [](auto& w) { w.canvas.set(3, 90, 3, (106 << 4) | 1); },
         "floating vine at BlockPos { x: 3, y: 90, z: 3 } (meta=1) missing solid neighbor at (0,1) "
         "(found 0)"},
        {"banner", [](auto& w) { w.canvas.set(3, 90, 3, 176 << 4); },
         "floating/unsupported standing banner at BlockPos { x: 3, y: 90, z: 3 } (below=0)"},
        {"flower", [](auto& w) { w.canvas.set(0, 78, 0, 38 << 4); },
         "illegal flower soil at BlockPos { x: 0, y: 78, z: 0 } (below=89, must be GRASS/DIRT)"},
        {"deck",
         [](auto& w) {
             // Opens the deck at 64 and puts stone at 65, so the block has air directly below it
             // and island dirt (id 3) one further down.
             w.canvas.set(3, 64, 3, 0);
             w.canvas.set(3, 65, 3, 16);
         },
         "floating dy=+1 architectural foundation over void at BlockPos { x: 3, y: 65, z: 3 } "
         "(deck=64, id=1, below=0, under=3)"},
        {"generators", [](auto& w) { w.diamond_generators.clear(); }, "no diamond generator"},
        {"emeralds", [](auto& w) { w.emerald_generators.clear(); }, "no emerald generator"},
        {"lobby point", [](auto& w) { w.canvas.set(0, 117, 0, 16); },
         "waiting_lobby at (0.5,116,0.5) obstructed (feet=BlockState(0), head=BlockState(16))"},
        {"spawn", [](auto& w) { w.teams[0].spawn.y += 3; },
         "red spawn at (0.5,68,-50.5) lacks full solid floor (found block 0)"},
        {"bed", [foot](auto& w) { w.canvas.set_pos(foot, 16); },
         "red bed invalid: foot=BlockState(16), head=BlockState(424)"},
        {"bed floor", [foot](auto& w) { w.canvas.set_pos(foot.offset(0, -1, 0), 44 << 4); },
         "red bed BlockPos { x: 0, y: 65, z: -45 } not on solid floor"},
        {"bed air", [foot](auto& w) { w.canvas.set_pos(foot.offset(0, 2, 0), 16); },
         "red bed BlockPos { x: 0, y: 65, z: -45 } lacks >=3 air above (dy=2)"},
        {"chest meta", [](auto& w) { w.canvas.set(3, 65, -54, 54 << 4); },
         "red chest at BlockPos { x: 3, y: 65, z: -54 } has invalid facing meta 0"},
        {"chest above", [](auto& w) { w.canvas.set(3, 66, -54, 16); },
         "red chest at BlockPos { x: 3, y: 65, z: -54 } obstructed above"},
        {"ender chest", [](auto& w) { w.canvas.set(-3, 65, -54, 0); },
         "red base missing chest=true or ender_chest=false"},
        {"island", [](auto& w) { w.teams[0].origin_x = 500; },
         "island component not found near (500,-48) for red"},
        {"base arch",
         [](auto& w) {
             // Takes bricks from the top row of red's back wall, counting again after each one,
             // until one fewer than the required 150 is left. The row has 17 bricks, so the map
             // may have at most 166 architecture voxels for this to work.
             for (int x = -8; x <= 8 && extract_base_arch_voxels(w).size() > 149; ++x)
                 w.canvas.set(x, 73, -58, 0);
             // Tells a loop that ran out of bricks from one that reached 149. A fatal assertion
             // needs a function returning void, and it leaves just this lambda, not the test.
             ASSERT_EQ(extract_base_arch_voxels(w).size(), 149u);
         },
         "base architecture too sparse: 149 < 150 blocks"},
    };
    for (const Broken& b : cases) {
        // Mutations change the map in place, so each case gets its own build; damage from one case
        // would otherwise mask the next.
        auto w = build_test_theme();
        b.mutate(w);
        EXPECT_EQ(message_of(w), "corrupt Anvil region data: [test_keep] " + b.message) << b.name;
    }
}

TEST(Validator, BridgeLimitsOfTwoTeamMaps) {
    auto w = build_test_theme();
    w.canvas.set(200, 79, 200, 1 << 4);  // a standing place high above the island band
    // Moves the second generator away from its own island. The block at 79 is outside the band
    // around mid_y 64 in which islands are collected, so the lookup at (200,200) finds none. The
    // index in dia[1] counts from zero.
    w.diamond_generators[1] = {200.5, 80, 200.5};
    EXPECT_EQ(message_of(w, {false}),
              "corrupt Anvil region data: [test_keep] island component not found near (200,200) "
              "for dia[1]");
}

TEST(Validator, LightingAudit) {
    auto w = build_test_theme();
    // A dark pocket: a spot roofed over and walled in.
    w.canvas.fill(-4, 65, 4, 4, 68, 8, 1 << 4);
    // Hollows out the solid box into a room 7 by 3 and two blocks high, keeping the floor at 65,
    // the roof at 68 and one block of wall. A player could stand there, so its tiles are audited,
    // and no light gets in.
    for (int x = -3; x <= 3; ++x)
        for (int z = 5; z <= 7; ++z) {
            w.canvas.set(x, 66, z, 0);
            w.canvas.set(x, 67, z, 0);
        }
    const LightingAudit a = audit_world_lighting(w);
    EXPECT_GT(a.light_zero_tiles, 0u);
    EXPECT_EQ(a.min_light, 0);
    ASSERT_TRUE(a.worst_pos.has_value());
    // Matches just the start of the message, leaving the number of dark tiles open.
    EXPECT_NE(message_of(w).find("lighting audit failed: min_light=0 (<8), light_zero_tiles="),
              std::string::npos);
    // The same map passes without the audit, so the pocket breaks no other check.
    EXPECT_EQ(message_of(w, {false}), "ok");
}

TEST(Validator, RushBedWrap) {
    auto w = build_test_theme(true);
    // The lighting audit is left out here, so the result rests on the other checks.
    auto r = validate_built_world(w, {false});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_TRUE(r->min_front_margin.has_value());
    EXPECT_GE(*r->min_front_margin, 1);
    auto blocked = build_test_theme(true);
    // One across and one up from red's bed foot at (0,65,-45), which the check reports as layer 2
    // of the wrap.
    blocked.canvas.set(1, 66, -45, 16);
    EXPECT_EQ(message_of(blocked, {false}),
              "corrupt Anvil region data: [test_keep] Rush bed wrap obstructed at BlockPos { x: 1, "
              "y: 66, z: -45 } (layer 2) "
              "for team red");
}

TEST(Validator, UnknownSlug) {
    // Slugs match exactly: neither case nor a leading space is forgiven. The error repeats the
    // text unchanged, so the stray space stays visible.
    for (const char* slug : {"Sunspire", " sunspire", "nowhere"}) {
        auto r = build_original_world_data(slug);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(
            r.error().message(),
            std::string("corrupt Anvil region data: unknown original DizEraz world slug: ") + slug);
    }
}

}  // namespace
}  // namespace orvane::world::original_maps
