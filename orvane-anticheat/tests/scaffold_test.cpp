// Placements against small worlds: cursor, support, reach and the look at the face.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/checks_world.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::VoxelWorld;

// Id 1 in the upper bits, metadata 0 in the low four.
constexpr std::uint16_t kStone = 1 << 4;

// A player standing on the block at {0, 63, 0}, with the pending teleport, grace ticks and
// exemption cleared, since any of them could excuse a placement and hide a finding. The safe
// location is made equal to the current one so that the two do not disagree.
PlayerCheckData builder(float yaw, float pitch) {
    PlayerCheckData p(common::Uuid{}, "Alex", "dz_arena", {0.5, 64.0, 0.5, yaw, pitch, true}, 0);
    p.pending_teleport.reset();
    p.teleport_grace_ticks = 0;
    p.exempt_ticks = 0;
    p.last_safe_location = p.location;
    p.has_moved = true;
    p.client_tick_count = 40;
    return p;
}

// Five by five blocks at y 63, whose top is at y 64, the height at which the builder stands.
VoxelWorld floor_world() {
    VoxelWorld w;
    w.fill(-2, 63, -2, 2, 63, 2, kStone);
    return w;
}

// A placement names the cell to be filled, and the face tells on which side of the support it
// lies. With face 1 the support is the block below: {0, 64, 1} rests on stone at {0, 63, 1}, while
// {0, 66, 1} would rest on air at {0, 65, 1}. A top face is touched at height 1, so 0.5 is refused
// and 0.95 still passes.
TEST(Scaffold, PlacementsJudgedByCursorSupportAndLook) {
    const VoxelWorld w = floor_world();
    const struct {
        const char* name;
        float yaw, pitch;
        types::BlockPos pos;
        std::int8_t face;
        std::optional<std::array<float, 3>> cursor;
        const char* text;  // empty: clean
    } cases[] = {
        {"on the floor ahead, looking at it", 0.0F, 55.0F, {0, 64, 1}, 1, {{0.5F, 1.0F, 0.5F}}, ""},
        {"top face clicked at half height",
         0.0F,
         55.0F,
         {0, 64, 1},
         1,
         {{0.5F, 0.5F, 0.5F}},
         "Invalid cursor plane"},
        {"top face clicked at 0.95", 0.0F, 55.0F, {0, 64, 1}, 1, {{0.5F, 0.95F, 0.5F}}, ""},
        {"against air", 0.0F, 55.0F, {0, 66, 1}, 1, {{0.5F, 1.0F, 0.5F}}, "Air-placed block"},
        {"far away", 0.0F, 55.0F, {0, 64, 9}, 1, std::nullopt, ""},
        {"use without a face", 0.0F, 55.0F, {0, 66, 1}, -1, std::nullopt, ""},
        {"cursor off the block",
         0.0F,
         55.0F,
         {0, 64, 1},
         1,
         {{1.002F, 1.0F, 0.5F}},
         "Out-of-range block place cursor"},
    };
    // The distant placement needs its own support at z 9, as the floor ends at z 2; without it the
    // row could be found for lack of support and not for its reach of about 8.5 blocks.
    VoxelWorld far_floor = floor_world();
    far_floor.set(0, 63, 9, kStone);
    for (const auto& c : cases) {
        // A new state for each row, so that nothing one placement leaves behind can sway the next.
        PlayerCheckData p = builder(c.yaw, c.pitch);
        const VoxelWorld& world = std::string_view(c.name) == "far away" ? far_floor : w;
        const auto got = check_scaffold_place(p, "dz_arena", c.pos, c.face, false, c.cursor, world,
                                              std::nullopt, false, 5000);
        // This row's text is empty, which for the other rows means no finding, so it is told by
        // name and must be handled before the empty text is looked at.
        if (std::string_view(c.name) == "far away") {
            ASSERT_TRUE(got) << c.name;
            EXPECT_NE(got->english_detail.find("Blatant block place reach"), std::string::npos);
            continue;
        }
        if (*c.text == '\0') {
            EXPECT_FALSE(got) << c.name << ": " << (got ? got->english_detail : "");
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_NE(got->english_detail.find(c.text), std::string::npos) << got->english_detail;
        }
    }
}

// One odd look is not enough to rely on: the test asks for at least one finding among six tries
// and leaves open on which try it comes. Each finding must also carry force_cancel.
TEST(Scaffold, PlacingBelowWhileLookingAwayBuildsUpToAFinding) {
    VoxelWorld w;
    // Face 3 is the side towards greater z, so a placement at {0, 63, 1} leans on this block. At
    // yaw 180 the player faces the other way, towards smaller z.
    w.set(0, 63, 0, kStone);
    PlayerCheckData p = builder(180.0F, -20.0F);  // facing away from the edge, looking up
    int findings = 0;
    std::uint64_t now = 5000;
    for (int i = 0; i < 6; ++i) {
        const types::BlockPos pos{0, 63, 1};  // refused each time, so tried again
        if (auto f = check_scaffold_place(p, "dz_arena", pos, 3, false, {{0.5F, 0.5F, 1.0F}}, w,
                                          std::nullopt, false, now)) {
            EXPECT_NE(f->english_detail.find("Abnormal placement angle"), std::string::npos)
                << f->english_detail;
            EXPECT_EQ(f->check, CheckType::Scaffold);
            EXPECT_TRUE(f->force_cancel);
            ++findings;
        }
        // Between tries one client tick of 50 ms passes with an accepted move, and the pending
        // placement is then verified against a world that still lacks the block.
        now += 50;
        ++p.client_tick_count;
        p.last_accepted_move_ms = now;
        (void)verify_pending_scaffold_place(p, p.location, "dz_arena", w, now);
    }
    EXPECT_GE(findings, 1);
    // The counterpart that must stay quiet: the same yaw, but looking steeply down, sneaking, and
    // placing at a slower pace.
    PlayerCheckData honest = builder(180.0F, 80.0F);  // backwards, looking down at the face
    honest.location.z = 0.8;
    honest.sneaking = true;
    honest.last_safe_location = honest.location;
    VoxelWorld w2;
    w2.set(0, 63, 0, kStone);
    now = 5000;
    // Try i fills z 1 + i against the block at z i, and the player then moves one block on. For i
    // = 0 he is at z 0.8 and fills z 1; for i = 1 he is at z 1.8 and fills z 2.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(check_scaffold_place(honest, "dz_arena", {0, 63, 1 + i}, 3, false,
                                          {{0.5F, 0.5F, 1.0F}}, w2, std::nullopt, false, now));
        // Unlike the refused tries above, the block is really put in the world; without this the
        // next placement would have only air to lean on.
        w2.set(0, 63, 1 + i, kStone);
        now += 400;
        honest.location.z += 1.0;
        honest.last_safe_location = honest.location;
    }
}

// The world is empty, so no placement here has a real support. What keeps the first two quiet is
// that the block below was refused shortly before, since the client may still see it.
TEST(Scaffold, ARefusedBlockBelowKeepsAChainQuiet) {
    VoxelWorld w;
    PlayerCheckData p = builder(0.0F, 60.0F);
    // Refused at 4900, 100 ms before the first placement, which rests on this very cell.
    p.cancelled_places.emplace_back(types::BlockPos{0, 63, 1}, 4900);
    EXPECT_FALSE(check_scaffold_place(p, "dz_arena", {0, 64, 1}, 1, false, std::nullopt, w,
                                      std::nullopt, false, 5000));
    // Its support {0, 64, 1} was never in the list set up above, so it passes only because the
    // placement just judged was itself remembered as refused.
    EXPECT_FALSE(check_scaffold_place(p, "dz_arena", {0, 65, 1}, 1, false, std::nullopt, w,
                                      std::nullopt, false, 5010));
    // Three blocks to the side nothing was refused, so the same kind of placement is found.
    EXPECT_TRUE(check_scaffold_place(p, "dz_arena", {3, 65, 1}, 1, false, std::nullopt, w,
                                     std::nullopt, false, 5020));
}

// A fair load bot bridging placed a block against the one it stood on while
// the server, starved, read nothing of his for 2.6 s; another bot broke that
// support 1.9 s into the gap, and the placement, read first after it, was
// called "against non-solid support". Made right after the move before the
// gap, before the break, it is taken as the server's refusal. The same
// placement is still found with no stall of the server's (the bot's own
// silence), with the support broken before the move before the gap, by the
// bot himself, or never there.
TEST(Scaffold, APlacementReadFirstAfterTheServersStallMayPrecedeABreakReadSince) {
    // Face 3 again: the placement at z 2 leans on the support at z 1.
    const types::BlockPos support{0, 63, 1}, pos{0, 63, 2};
    const common::Uuid other = testing::player_id(2);
    // The last move was read at 59815 and the placement at 62397, a gap of 2582 ms. The break at
    // 61670 falls 1855 ms into it, so the placement may have been made first. A break at 59700 is
    // 115 ms older than that move, and the placement cannot have preceded it.
    const struct {
        const char* name;
        bool stalled;
        std::optional<RecentChange> broken;
        bool flagged;
    } cases[] = {
        {"as read", true, RecentChange{61670, other}, false},
        {"no stall of the server's", false, RecentChange{61670, other}, true},
        {"broken before the move before the gap", true, RecentChange{59700, other}, true},
        {"broken by the bot himself", true, RecentChange{61670, testing::player_id(9)}, true},
        {"never there", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        // Left empty in each row, because by the time the placement is read the support is gone,
        // or never existed; only the lookup tells these cases apart.
        VoxelWorld w;
        PlayerCheckData p = builder(0.0F, 60.0F);
        // The player needs an id of his own here, as a break made by himself is judged differently
        // from one made by another.
        p.uuid = testing::player_id(9);
        p.last_move_packet_ms = 59815;
        p.last_packet_ms = 59815;
        // The stall covers the whole gap, from before the last move up to the moment the placement
        // is read.
        if (c.stalled) {
            p.server_stall_from_ms = 41164;
            p.server_stall_to_ms = 62397;
        }
        // Reports a change for the support's cell alone, so a check that asked about the wrong
        // cell would learn of no break.
        auto recent = [&](const types::BlockPos& at) -> std::optional<RecentChange> {
            if (at != support) return std::nullopt;
            return c.broken;
        };
        const auto found = check_scaffold_place(p, "dz_arena", pos, 3, false, std::nullopt, w,
                                                RecentSupportLookup(recent), false, 62397);
        EXPECT_EQ(found.has_value(), c.flagged) << c.name;
        // No finding does not mean accepted: the placement must be remembered as refused, which is
        // what keeps blocks placed on top of it quiet.
        if (!c.flagged) {
            EXPECT_FALSE(p.cancelled_places.empty()) << c.name;
        }
    }
}

// Adds nothing to the fixture; it gives the tests below a suite name of their own, as a suite
// takes its name from its class.
class PlaceEngineTest : public testing::EngineTest {};

TEST_F(PlaceEngineTest, CursorBoundsAllowSlabTopsOnly) {
    VoxelWorld w;
    w.fill(99, 63, -22, 102, 63, -19, kStone);
    tick(10);
    // Same reason as in builder: an exempt or just teleported player could pass whatever he sends.
    state_do([](PlayerCheckData& p) {
        p.pending_teleport.reset();
        p.teleport_grace_ticks = 0;
        p.exempt_ticks = 0;
        p.location.pitch = 60.0F;
    });
    const types::BlockPos pos{99, 64, -21};
    const auto tall = engine->check_block_place_with_cursor_no_record(
        steve, "dz_lobby", pos, 1, false, PlaceCursor{0.5F, 1.52F, 0.5F}, w, clock->load());
    // Exactly one finding: a cursor that is already invalid must not bring a second one from the
    // placement checks.
    ASSERT_EQ(tall.size(), 1U);
    EXPECT_EQ(tall[0].check, CheckType::BadPackets);
    EXPECT_EQ(tall[0].detail, "Invalid block place cursor (0.500, 1.520, 0.500)");
    // Face 7 names no side of a block and is refused. Face 255 further down is -1 held in an
    // unsigned byte, the use without a face, and gives nothing.
    const auto bad_face = engine->check_block_place_with_cursor_no_record(
        steve, "dz_lobby", pos, 7, false, std::nullopt, w, clock->load());
    ASSERT_EQ(bad_face.size(), 1U);
    EXPECT_EQ(bad_face[0].detail, "Invalid block place face=7");
    EXPECT_TRUE(engine
                    ->check_block_place_with_cursor_no_record(steve, "dz_lobby", pos, 255, false,
                                                              std::nullopt, w, clock->load())
                    .empty());
}

}  // namespace
}  // namespace orvane::anticheat
