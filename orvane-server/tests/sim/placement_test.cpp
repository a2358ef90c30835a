// Block placement: the id sets and metadata maps, and the handler's right
// clicks: chests, doors, slabs, collisions, stacks, vetoes and odd input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/placement_rules.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

namespace ph = play::handler;
using types::BlockPos;
using types::GameMode;
using types::ItemStack;

// Checks a predicate against the full list of its members for ids 0 to 511. Ids outside the list
// must answer false, so an id added by mistake fails just as a missing one does. The range goes
// past 255 because several sets hold item ids, the highest being 431.
template <std::size_t N>
void expect_set(bool (*fn)(std::uint16_t), const std::array<std::uint16_t, N>& members,
                const char* name) {
    for (std::uint16_t id = 0; id < 512; ++id) {
        const bool expected = std::find(members.begin(), members.end(), id) != members.end();
        EXPECT_EQ(fn(id), expected) << name << " " << id;
    }
}

TEST(PlacementRules, IdSets) {
    expect_set(ph::is_replaceable_clicked_block,
               std::array<std::uint16_t, 11>{6, 31, 32, 37, 38, 39, 40, 51, 78, 106, 175},
               "replaceable clicked");
    // The clicked set above plus air (0) and the fluids 8 to 11: these give way when they fill the
    // target cell, but are not replaced as the clicked block.
    expect_set(
        ph::is_replaceable_target,
        std::array<std::uint16_t, 16>{0, 6, 8, 9, 10, 11, 31, 32, 37, 38, 39, 40, 51, 78, 106, 175},
        "replaceable target");
    expect_set(ph::is_right_click_interactable_block,
               std::array<std::uint16_t, 44>{23,  25,  26,  54,  58,  61,  62,  63,  64,  68,  69,
                                             77,  84,  92,  93,  94,  96,  107, 116, 117, 118, 122,
                                             130, 138, 140, 143, 145, 146, 149, 150, 151, 154, 158,
                                             178, 183, 184, 185, 186, 187, 193, 194, 195, 196, 197},
               "interactable");
    // Each of these is also in the interactable set above. The iron door (71) and the iron
    // trapdoor (167) are in neither, as a bare click does not open them.
    expect_set(ph::is_client_toggleable_block,
               std::array<std::uint16_t, 13>{64, 96, 107, 183, 184, 185, 186, 187, 193, 194, 195,
                                             196, 197},
               "toggleable");
    // Item ids above 255 whose use makes the client draw a change of its own, so a refusal has to
    // be undone on its side. The buckets 325 to 327 are among them although they are not blocks.
    expect_set(ph::is_client_predicted_placeable_item,
               std::array<std::uint16_t, 30>{287, 295, 323, 324, 325, 326, 327, 330, 331, 338,
                                             354, 355, 356, 361, 362, 372, 379, 380, 390, 391,
                                             392, 397, 404, 416, 425, 427, 428, 429, 430, 431},
               "client placed");
    // All seven are in the client-placed set too.
    expect_set(ph::is_door_item, std::array<std::uint16_t, 7>{324, 330, 427, 428, 429, 430, 431},
               "doors");
    // Blocks that may be placed into a cell where a body stands, such as the torch (50) in the
    // own-feet test. Air is not a member, so the predicate answers false for 0.
    expect_set(ph::is_non_colliding_block,
               std::array<std::uint16_t, 47>{
                   6,   8,   9,   10,  11,  27,  28,  30,  31,  32,  36,  37,  38,  39,  40, 50,
                   51,  55,  59,  63,  66,  68,  69,  70,  72,  75,  76,  77,  78,  83,  90, 104,
                   105, 106, 115, 119, 131, 132, 141, 142, 143, 147, 148, 157, 175, 176, 177},
               "non colliding");
    // The second argument is the stack's count: a block with count 0 is refused, and so is id 0
    // with any count.
    EXPECT_TRUE(ph::is_placeable_item(1, 1));
    EXPECT_TRUE(ph::is_placeable_item(355, 1));
    // A sword is neither a block nor in the client-placed set.
    EXPECT_FALSE(ph::is_placeable_item(276, 1));
    EXPECT_FALSE(ph::is_placeable_item(1, 0));
    EXPECT_FALSE(ph::is_placeable_item(0, 5));
    // Air and the fluids 8 to 11 cannot carry a placement; the loop runs to 15 to catch an upper
    // bound that is one off.
    for (std::uint16_t id = 0; id < 16; ++id)
        EXPECT_EQ(ph::supports_placement(id), id != 0 && (id < 8 || id > 11)) << id;
}

TEST(PlacementRules, SlabsMergeOnlyFaceToFaceOfOneKind) {
    const auto slab = [](std::int16_t id, std::int16_t damage) {
        return std::optional<ItemStack>(ItemStack{id, 1, damage, std::nullopt});
    };
    struct Case {
        const char* what;
        std::uint16_t clicked;
        std::uint8_t face;
        std::optional<ItemStack> held;
        // Empty means no merge, and the click goes on as an ordinary placement.
        std::optional<std::uint16_t> merged;
    };
    // A state is id << 4 | metadata, and bit 8 of a slab's metadata marks the upper half. A merge
    // needs the open side clicked: the top (1) of a lower slab or the bottom (0) of an upper one.
    // So 44:9 clicked from below with 44:1 in hand drops the half bit and gives 43:1.
    const Case cases[] = {
        {"stone on lower stone, top", 44 << 4 | 0, 1, slab(44, 0), 43 << 4 | 0},
        {"sandstone under upper sandstone", 44 << 4 | 9, 0, slab(44, 1), 43 << 4 | 1},
        {"on the top of an upper slab", 44 << 4 | 8, 1, slab(44, 0), std::nullopt},
        {"wood kinds differ", 126 << 4 | 3, 1, slab(126, 2), std::nullopt},
        {"wood of one kind", 126 << 4 | 2, 1, slab(126, 2), 125 << 4 | 2},
        {"red sandstone", 182 << 4 | 0, 1, slab(182, 0), 181 << 4 | 0},
        {"side face", 44 << 4 | 0, 2, slab(44, 0), std::nullopt},
        {"other item", 44 << 4 | 0, 1, slab(126, 0), std::nullopt},
        {"no item", 44 << 4 | 0, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ph::slab_merge_state(c.clicked, c.face, c.held), c.merged) << c.what;
}

TEST(PlacementRules, MetadataFromFacingFaceAndCursor) {
    // A client can send any float as yaw or pitch, so values that have no direction must still
    // give valid metadata.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::uint16_t id, damage;
        // The cursor's height counts sixteenths of the block, so on a side face 8 is the first
        // value in the upper half: slab 126:1 gives 9 at 8 and 1 at 7.
        std::uint8_t face, cursor_y;
        float yaw, pitch;
        std::uint8_t meta;
    };
    // Yaw is rounded to quarter turns and wrapped to 0 to 3: 810 / 90 = 9, which wraps to 1, the
    // same as 90. Pistons and dispensers turn vertical only beyond 45 degrees of pitch, so 45
    // itself still follows the yaw. Logs keep their kind in the low two bits and add the axis:
    // birch 2 on a west face is 2 | 4 = 6.
    const Case cases[] = {
        {"chest yaw 0", 54, 0, 1, 0, 0, 0, 2},
        {"chest yaw -90", 54, 0, 1, 0, -90, 0, 4},
        {"chest yaw 315", 54, 0, 1, 0, 315, 0, 2},
        {"chest yaw 90", 54, 0, 1, 0, 90, 0, 5},
        {"chest yaw 180", 54, 0, 1, 0, 180, 0, 3},
        {"chest NaN yaw", 54, 0, 1, 0, nan, 0, 2},
        {"chest infinite yaw", 54, 0, 1, 0, inf, 0, 2},
        {"ender chest yaw 720+90", 130, 0, 1, 0, 810, 0, 5},
        {"torch under a block", 50, 0, 0, 0, 0, 0, 5},
        {"torch on top", 50, 0, 1, 0, 0, 0, 5},
        {"torch north face", 50, 0, 2, 0, 0, 0, 4},
        {"torch east face", 76, 0, 5, 0, 0, 0, 1},
        {"button bottom", 77, 0, 0, 0, 0, 0, 0},
        {"button top", 143, 0, 1, 0, 0, 0, 5},
        {"oak log north", 17, 0, 2, 0, 0, 0, 8},
        {"birch log west", 17, 2, 4, 0, 0, 0, 6},
        {"acacia log top", 162, 5, 1, 0, 0, 0, 1},
        {"hay east", 170, 0, 5, 0, 0, 0, 4},
        {"quartz pillar side", 155, 2, 3, 0, 0, 0, 4},
        {"quartz pillar west", 155, 2, 4, 0, 0, 0, 3},
        {"chiselled quartz", 155, 1, 4, 0, 0, 0, 1},
        {"piston looking down", 33, 0, 1, 0, 90, 46, 1},
        {"piston looking up", 29, 0, 1, 0, 0, -46, 0},
        {"dispenser pitch 45", 23, 0, 1, 0, 90, 45, 5},
        {"dropper NaN pitch", 158, 0, 1, 0, 180, nan, 3},
        {"stone slab lower", 44, 3, 1, 15, 0, 0, 3},
        {"stone slab under", 44, 3, 0, 0, 0, 0, 11},
        {"slab side high", 126, 1, 2, 8, 0, 0, 9},
        {"slab side low", 126, 1, 2, 7, 0, 0, 1},
        {"stairs yaw 0", 53, 0, 1, 0, 0, 0, 2},
        {"stairs yaw 90 upside", 67, 0, 0, 0, 90, 0, 5},
        {"stairs yaw 180", 108, 0, 1, 0, 180, 0, 3},
        {"stairs yaw 270", 180, 0, 1, 0, 270, 0, 0},
        {"ladder north face", 65, 0, 2, 0, 0, 0, 2},
        {"ladder top face", 65, 0, 1, 0, 180, 0, 3},
        {"trapdoor on top", 96, 0, 1, 0, 90, 0, 3},
        {"trapdoor south side high", 96, 0, 3, 12, 0, 0, 9},
        {"iron trapdoor west side", 167, 0, 4, 0, 0, 0, 2},
        {"pumpkin yaw 0", 86, 0, 1, 0, 0, 0, 2},
        {"lantern yaw 90", 91, 0, 1, 0, 90, 0, 3},
        {"fence gate yaw 180", 107, 0, 1, 0, 180, 0, 2},
        {"spruce gate yaw 270", 183, 0, 1, 0, 270, 0, 3},
        {"wool keeps its colour", 35, 14, 1, 0, 0, 0, 14},
        {"stone damage 16 wraps", 1, 17, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const auto state =
            ph::placed_block_state(c.id, c.damage, c.face, c.cursor_y, c.yaw, c.pitch);
        // Damage must not spill into the id: 17 on stone is cut to 17 & 15 = 1, and the id stays
        // 1. Added in whole, it would have changed the block.
        EXPECT_EQ(state >> 4, c.id) << c.what;
        EXPECT_EQ(state & 15, c.meta) << c.what;
    }
}

// Offsets are x, then z. Yaw 0 looks along +z, and each quarter turn goes on to -x, -z and +x.
TEST(PlacementRules, BedHeadRoundsTheYaw) {
    using P = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(ph::bed_head_offset(0), (P{0, 1}));
    EXPECT_EQ(ph::bed_head_offset(44), (P{0, 1}));
    EXPECT_EQ(ph::bed_head_offset(45), (P{-1, 0}));  // a half rounds away from zero
    EXPECT_EQ(ph::bed_head_offset(180), (P{0, -1}));
    // Negative yaw wraps instead of indexing below zero: -1 quarter is the same as 3.
    EXPECT_EQ(ph::bed_head_offset(-90), (P{1, 0}));
    // 350 / 90 is about 3.9, which rounds to 4 and wraps to 0.
    EXPECT_EQ(ph::bed_head_offset(350), (P{0, 1}));
    EXPECT_EQ(ph::bed_head_offset(std::numeric_limits<float>::quiet_NaN()), (P{0, 1}));
    // The last quarter ends just short of 315: 314.9 / 90 is under 3.5 and stays 3, while 315
    // rounds to 4 and wraps to 0.
    EXPECT_EQ(ph::facing_index(314.9F), 3);
    EXPECT_EQ(ph::facing_index(315.0F), 0);
}

// Faces run 0 down, 1 up, 2 -z, 3 +z, 4 -x, 5 +x.
TEST(PlacementRules, AdjacentPositionsSaturate) {
    EXPECT_EQ(ph::adjacent_position({1, 2, 3}, 0), (BlockPos{1, 1, 3}));
    EXPECT_EQ(ph::adjacent_position({1, 2, 3}, 5), (BlockPos{2, 2, 3}));
    // One step further would overflow a signed int, so the coordinate stays put. The neighbour is
    // then the clicked position itself, and callers cannot take the two to be different.
    EXPECT_EQ(ph::adjacent_position({INT32_MAX, 2, 3}, 5), (BlockPos{INT32_MAX, 2, 3}));
    EXPECT_EQ(ph::adjacent_position({1, 2, INT32_MIN}, 2), (BlockPos{1, 2, INT32_MIN}));
}

class PlacementTest : public PlayFixture {
protected:
    // Joins a player with the item in hand and an empty packet queue. The default spot is on the
    // floor, whose top blocks are at y 3, so a click on the top of one of them aims at y 4.
    Client& placer(std::optional<ItemStack> item, GameMode mode = GameMode::Survival,
                   types::Location at = {0.5, 4, 0.5, 0, 0, true}) {
        // The number of clients so far goes into the name, so one test can have several builders.
        auto& c = join(std::string("Builder") + std::to_string(clients.size()), at, mode);
        c.edit([&](world::PlayerState& s) { s.inventory.slots[36] = item; });
        // Tests count the packets a click causes, so those of the join must be gone first.
        c.drain();
        return c;
    }
    // Clicks the middle of the face, 8 of 16 on each axis; only the height can be varied, as it
    // picks the upper or lower half for slabs.
    void click(Client& c, BlockPos at, std::uint8_t face, std::uint8_t cy = 8) {
        ph::handle_block_placement(server, c.player, at, face, 8, cy, 8);
    }
};

TEST_F(PlacementTest, SurvivalStackLosesOnePerBlockAndTheLastEmptiesTheSlot) {
    auto& p = placer(ItemStack{4, 2, 0, std::nullopt});
    auto& w = join("Watcher", {3.5, 4, 3.5, 0, 0, true});
    w.drain();
    click(p, {2, 3, 0}, 1);
    // Cobblestone with metadata 0: 4 << 4 = 64.
    EXPECT_EQ(block({2, 4, 0}), 4 << 4);
    EXPECT_EQ(p.state().inventory.slots[36]->count, 1);
    // Another player in sight hears of the block exactly once.
    EXPECT_EQ(only<cb::BlockChange>(w.drain()).size(), 1U);
    click(p, {2, 3, 1}, 1);
    EXPECT_EQ(block({2, 4, 1}), 4 << 4);
    // The last item leaves an empty slot, not a stack with count 0.
    EXPECT_FALSE(p.state().inventory.slots[36]);
    const auto slots = only<cb::SetSlot>(p.drain());
    // Asserted before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(slots.empty());
    EXPECT_FALSE(slots.back().item);
    // One record for each block that really went down.
    EXPECT_EQ(ac->count("record_recent_block_places"), 2U);
}

TEST_F(PlacementTest, CreativeStacksStayAndNoSlotIsSent) {
    auto& p = placer(ItemStack{4, 1, 0, std::nullopt}, GameMode::Creative);
    click(p, {2, 3, 0}, 1);
    EXPECT_EQ(block({2, 4, 0}), 4 << 4);
    // The same stack of one would have emptied its slot in survival.
    EXPECT_EQ(p.state().inventory.slots[36]->count, 1);
    EXPECT_TRUE(only<cb::SetSlot>(p.drain()).empty());
}

TEST_F(PlacementTest, OwnFeetRefuseSolidBlocksButTakeTorches) {
    auto& p = placer(ItemStack{4, 5, 0, std::nullopt});
    // The target cell {0, 4, 0} is the one the builder's own feet are in.
    click(p, {0, 3, 0}, 1);
    EXPECT_EQ(block({0, 4, 0}), 0);
    EXPECT_EQ(p.state().inventory.slots[36]->count, 5);
    EXPECT_GE(ac->count("on_cancelled_block_place"), 1U);
    p.edit(
        [](world::PlayerState& s) { s.inventory.slots[36] = ItemStack{50, 5, 0, std::nullopt}; });
    click(p, {0, 3, 0}, 1);
    // The same cell takes the torch because 50 is in the non-colliding set; metadata 5 is a torch
    // standing on the block below.
    EXPECT_EQ(block({0, 4, 0}), (50 << 4) | 5);
}

TEST_F(PlacementTest, AnotherPlayerInTheWayRefuses) {
    auto& p = placer(ItemStack{4, 5, 0, std::nullopt});
    // At x 2.5 and z 0.5 the other player fills the very cell the click aims at.
    join("Stander", {2.5, 4, 0.5, 0, 0, true});
    click(p, {2, 3, 0}, 1);
    EXPECT_EQ(block({2, 4, 0}), 0);
}

// A placement refused for a body in the cell, against a block the server no
// longer holds, is told to the checks without being judged: the client may
// have drawn it before it heard the block was gone. Its own body in the cell
// is told of nowhere (a client draws no block into its own box), and with the
// block held the refusal is the ordinary one.
TEST_F(PlacementTest, AnotherPlayerInTheWayOfABlockAgainstAirIsToldUnjudged) {
    const struct {
        const char* name;
        double placer_x;  // a block apart from the cell, or in it
        bool stander, support_gone;
        // How many times each of the two reports is expected. At most one of them is made for a
        // click, and the builder's own body over a missing support gives neither.
        std::size_t unjudged, cancelled;
    } cases[] = {
        {"another player in the cell, support gone", 0.5, true, true, 1, 0},
        {"another player in the cell, support held", 0.5, true, false, 0, 1},
        {"its own body in the cell, support gone", 2.5, false, true, 0, 0},
    };
    std::int32_t z = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own row, z 4, 8 and 12, so the bodies and the removed support of one
        // cannot disturb the next.
        z += 4;
        auto& p = placer(ItemStack{4, 5, 0, std::nullopt}, GameMode::Survival,
                         {c.placer_x, 4, z + 0.5, 0, 0, true});
        if (c.stander) join("Stander" + std::to_string(z), {2.5, 4, z + 0.5, 0, 0, true}).drain();
        const BlockPos against{2, 3, z}, cell{2, 4, z};
        // Removed after the builder has joined and before the click, so the server's world no
        // longer has what the client clicks on.
        if (c.support_gone) set(against, 0);
        ac->clear_calls();
        click(p, against, 1);
        EXPECT_EQ(block(cell), 0);
        EXPECT_EQ(p.state().inventory.slots[36]->count, 5);
        // None of the three cases reaches the judging check; they differ only in who is told of
        // the refusal.
        EXPECT_EQ(ac->count("check_block_place_with_cursor_no_record"), 0U);
        EXPECT_EQ(ac->count("on_cancelled_block_place"), c.cancelled);
        const auto told = ac->calls("on_refused_unjudged_place");
        ASSERT_EQ(told.size(), c.unjudged);
        if (!told.empty()) {
            EXPECT_EQ(told[0].player, p.player->uuid());
            // The report names the cell the block would have filled, not the missing support.
            EXPECT_EQ(told[0].blocks, std::vector<BlockPos>{cell});
            EXPECT_EQ(told[0].values[0], 1.0);  // the face clicked
        }
    }
}

TEST_F(PlacementTest, MatchingSlabMakesTheDoubleSlab) {
    auto& p = placer(ItemStack{44, 4, 0, std::nullopt});
    set({1, 4, 0}, 44, 0);
    // Clicking the top of a lower slab fills that same cell, so the stack is spent on {1, 4, 0}
    // and nothing goes in the cell above.
    click(p, {1, 4, 0}, 1);
    EXPECT_EQ(block({1, 4, 0}), 43 << 4);
    EXPECT_EQ(block({1, 5, 0}), 0);
}

TEST_F(PlacementTest, ChestsOpenWithinReachAndSneakingPlacesAgainstThem) {
    auto& p = placer(std::nullopt);
    set({2, 4, 0}, 54, 2);
    set({0, 4, 2}, 130, 2);
    click(p, {2, 4, 0}, 1);
    auto opened = only<cb::OpenWindow>(p.drain());
    // Draining at each step keeps the count to the one window this click opened.
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_NE(opened[0].title.to_json_string_legacy().find("Chest"), std::string::npos);
    click(p, {0, 4, 2}, 1);
    opened = only<cb::OpenWindow>(p.drain());
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_NE(opened[0].title.to_json_string_legacy().find("Ender Chest"), std::string::npos);

    // Beyond 6.5 blocks from the eyes nothing opens.
    set({7, 5, 2}, 54, 2);
    // From the eyes at x 0.5 and z 0.5 the nearest corner is 6.5 off in x and 1.5 in z, about 6.67
    // before height is counted.
    click(p, {7, 5, 2}, 1);
    EXPECT_TRUE(only<cb::OpenWindow>(p.drain()).empty());

    p.edit([](world::PlayerState& s) {
        s.sneaking = true;
        s.inventory.slots[36] = ItemStack{4, 1, 0, std::nullopt};
    });
    // The chest is the same one that opened above; sneaking with a block in hand turns the click
    // into a placement on top of it.
    click(p, {2, 4, 0}, 1);
    EXPECT_TRUE(only<cb::OpenWindow>(p.drain()).empty());
    EXPECT_EQ(block({2, 5, 0}), 4 << 4);
}

TEST_F(PlacementTest, DoorsAreResentAndNeverToggled) {
    auto& p = placer(std::nullopt);
    set({1, 4, 0}, 64, 1);
    set({1, 5, 0}, 64, 8);
    // The client swings the door by itself, so the server answers with the states it holds for
    // both halves.
    click(p, {1, 4, 0}, 3);
    const auto changes = only<cb::BlockChange>(p.drain());
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0].block_state.raw(), (64 << 4) | 1);
    // The upper half, metadata 8 at y 5, follows the clicked lower one.
    EXPECT_EQ(changes[1].position, (BlockPos{1, 5, 0}));
    // An opened door would have bit 4 set and read 5 instead of 1.
    EXPECT_EQ(block({1, 4, 0}), (64 << 4) | 1);
}

TEST_F(PlacementTest, CancelledPlacementLeavesStackAndBlock) {
    auto& p = placer(ItemStack{4, 3, 0, std::nullopt});
    server.event_bus->register_listener<plugin::BlockPlaceEvent>(
        "test", plugin::EventPriority::Normal, [](plugin::BlockPlaceEvent& e) {
            // The event's against is the clicked block, not the cell being filled.
            EXPECT_EQ(e.against, (BlockPos{2, 3, 0}));
            e.cancelled = true;
        });
    click(p, {2, 3, 0}, 1);
    EXPECT_EQ(block({2, 4, 0}), 0);
    EXPECT_EQ(p.state().inventory.slots[36]->count, 3);
    const auto got = p.drain();
    // One block change takes away what the client drew, and one slot update gives back the item it
    // had already counted off.
    EXPECT_EQ(only<cb::BlockChange>(got).size(), 1U);
    EXPECT_EQ(only<cb::SetSlot>(got).size(), 1U);
    EXPECT_EQ(ac->count("on_cancelled_block_place"), 1U);
}

TEST_F(PlacementTest, AListenerChoosesThePlacedState) {
    auto& p = placer(ItemStack{4, 3, 0, std::nullopt});
    auto& w = join("Watcher", {3.5, 4, 3.5, 0, 0, true});
    w.drain();
    server.event_bus->register_listener<plugin::BlockPlaceEvent>(
        "test", plugin::EventPriority::Normal,
        [](plugin::BlockPlaceEvent& e) { e.block = types::BlockState::from_id_meta(35, 4); });
    click(p, {2, 3, 0}, 1);
    // The server writes the state as the listener left it, wool with metadata 4, and not the
    // cobblestone in hand.
    EXPECT_EQ(block({2, 4, 0}), (35 << 4) | 4);
    const auto seen = only<cb::BlockChange>(w.drain());
    ASSERT_EQ(seen.size(), 1U);
    // Others are sent the replaced state straight away, with no cobblestone packet before it.
    EXPECT_EQ(seen[0].block_state.raw(), (35 << 4) | 4);
}

TEST_F(PlacementTest, TheTopOfTheWorldIsAir) {
    auto& p =
        placer(ItemStack{4, 3, 0, std::nullopt}, GameMode::Creative, {0.5, 252, 0.5, 0, 0, false});
    set({1, 255, 0}, 1);
    // The target would be y 256, above the last layer. The client is answered with air there, so
    // its drawn block goes away.
    click(p, {1, 255, 0}, 1);
    const auto changes = only<cb::BlockChange>(p.drain());
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0].position, (BlockPos{1, 256, 0}));
    EXPECT_EQ(changes[0].block_state.raw(), 0);
    // The same block clicked on its -x side aims at {0, 255, 0}, which shows that 255 itself can
    // still be built on.
    click(p, {1, 255, 0}, 4);
    EXPECT_EQ(block({0, 255, 0}), 4 << 4);
}

TEST_F(PlacementTest, OddFacesHeightsAndTargetsChangeNothing) {
    auto& p = placer(ItemStack{4, 3, 0, std::nullopt});
    // Stops at 254 because 255 is not a face: it marks a click in the air and takes another path.
    for (int face = 6; face <= 254; ++face) click(p, {2, 3, 0}, static_cast<std::uint8_t>(face));
    // 254 - 6 + 1 = 249: each odd face is still shown to the check, yet none is recorded as
    // placed.
    EXPECT_EQ(ac->count("check_block_place_with_cursor_no_record"), 249U);
    EXPECT_EQ(ac->count("record_recent_block_places"), 0U);
    // Below the world, above it, far away from the builder, and at the ends of the integer range,
    // where stepping to the neighbour would overflow.
    click(p, {2, -1, 0}, 1);
    click(p, {2, 256, 0}, 0);
    click(p, {4000, 3, 0}, 1);
    click(p, {INT32_MAX, 3, INT32_MIN}, 5);
    EXPECT_EQ(p.state().inventory.slots[36]->count, 3);
    // Odd input is ignored and does not cost the player the connection.
    EXPECT_FALSE(p.player->take_kick_reason().has_value());
    EXPECT_EQ(block({2, 4, 0}), 0);
}

TEST_F(PlacementTest, PendingTeleportResendsClickedAndAdjacent) {
    auto& p = placer(ItemStack{4, 3, 0, std::nullopt});
    ac->set_pending_teleport(true);
    click(p, {2, 3, 0}, 1);
    const auto got = p.drain();
    // Both the clicked block and its neighbour are sent again, since either may be the one the
    // client drew over.
    EXPECT_EQ(only<cb::BlockChange>(got).size(), 2U);
    EXPECT_EQ(only<cb::SetSlot>(got).size(), 1U);
    EXPECT_EQ(block({2, 4, 0}), 0);
    // The one click is reported twice, matching the two positions sent back.
    EXPECT_EQ(ac->count("on_cancelled_block_place"), 2U);
}

TEST_F(PlacementTest, AirClicksStartUsesAndBucketsPlaceNothing) {
    auto& p = placer(ItemStack{322, 1, 0, std::nullopt});
    // Face 255 means the item is used in the air, and the position sent with it names no block.
    // The golden apple, item 322, starts being eaten.
    click(p, {0, 0, 0}, 255);
    // Asserted first, because the next line dereferences the optional.
    ASSERT_TRUE(p.player->active_item_use.lock()->has_value());
    EXPECT_EQ((*p.player->active_item_use.lock())->kind, 1);

    p.edit(
        [](world::PlayerState& s) { s.inventory.slots[36] = ItemStack{325, 1, 0, std::nullopt}; });
    p.drain();
    // The bucket is in the client-placed set, so although nothing is placed, the cell and the slot
    // are sent back to undo the client's guess.
    click(p, {2, 3, 0}, 1);
    EXPECT_EQ(block({2, 4, 0}), 0);
    const auto got = p.drain();
    EXPECT_EQ(only<cb::BlockChange>(got).size(), 1U);
    EXPECT_EQ(only<cb::SetSlot>(got).size(), 1U);
}

}  // namespace
}  // namespace orvane::server::playtest
