// Beds against small worlds: how well the digger sees the dug half, and the
// judgement of the dig start and finish.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "orvane/anticheat/checks_world.hpp"
#include "voxel_world.hpp"

namespace orvane::anticheat {
namespace {

using testing::VoxelWorld;

// A block state is the id shifted left by four with its data in the low four bits, so stone is 16
// and a bed 416. Or-ing in 8 marks the bed's head half.
constexpr std::uint16_t kStone = 1 << 4, kBed = 26 << 4;
const types::BlockPos kBedAt{0, 64, 2};

// A digger standing at (0.5, 64, 0.5) looking along +z at the given pitch.
PlayerCheckData digger(float yaw, float pitch) {
    PlayerCheckData p(common::Uuid{}, "Alex", "dz_arena", {0.5, 64.0, 0.5, yaw, pitch, true}, 0);
    p.pending_teleport.reset();
    p.teleport_grace_ticks = 0;
    p.exempt_ticks = 0;
    // Both positions must agree; a test that moves the digger afterwards has to copy the location
    // here again.
    p.last_safe_location = p.location;
    p.has_moved = true;
    p.client_tick_count = 30;
    return p;
}

VoxelWorld bed_world(bool wall) {
    VoxelWorld w;
    w.fill(-3, 63, -3, 3, 63, 6, kStone);
    w.set(kBedAt.x, kBedAt.y, kBedAt.z, kBed);
    w.set(kBedAt.x, kBedAt.y, kBedAt.z + 1, kBed | 8);
    // The wall is five wide and three high and stands at z = 1, between the digger at z = 0.5 and
    // the bed at z = 2. Its top lies above the eye, so no straight line passes over it.
    if (wall) w.fill(-2, 64, 1, 2, 66, 1, kStone);
    return w;
}

TEST(BedVisibility, ClassesFromOpenToEncased) {
    const VoxelWorld open = bed_world(false);
    const VoxelWorld walled = bed_world(true);
    // In the open the look makes no difference, and both directions give Exposed. It decides only
    // when the bed is partly hidden: from z = 5.5 a pitch of 19.5 drops about 1.06 over 3 blocks,
    // passing over the head half onto the top of the dug one, hence Aimed.
    const struct {
        const char* name;
        const VoxelWorld* world;
        double x, z;
        float yaw, pitch;
        BedVisibility expected;
    } cases[] = {
        {"in the open", &open, 0.5, 0.5, 0.0F, 40.0F, BedVisibility::Exposed},
        {"in the open, facing away", &open, 0.5, 0.5, 180.0F, 0.0F, BedVisibility::Exposed},
        {"behind a wall, looking at it", &walled, 0.5, 0.5, 0.0F, 40.0F, BedVisibility::Encased},
        // Beyond the head half, which hides the centre but not the top.
        {"beyond the other half, looked at", &open, 0.5, 5.5, 180.0F, 19.5F, BedVisibility::Aimed},
        {"beyond the other half, looked away from", &open, 0.5, 5.5, 0.0F, 0.0F,
         BedVisibility::PartlyVisible},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = digger(c.yaw, c.pitch);
        p.location.x = c.x;
        p.location.z = c.z;
        p.last_safe_location = p.location;
        EXPECT_EQ(classify_bed_visibility_with_lookup(p, "dz_arena", kBedAt, 5000, *c.world),
                  c.expected)
            << c.name;
    }
}

TEST(BedVisibility, AWallPlacedMomentsAgoDoesNotHide) {
    const VoxelWorld walled = bed_world(true);
    PlayerCheckData p = digger(0.0F, 40.0F);
    auto placed = [](const types::BlockPos& at) -> std::optional<std::uint64_t> {
        // Gives the wall a placing time of 4800 and leaves the floor and the bed without one.
        if (at.z == 1 && at.y >= 64) return 4800;
        return std::nullopt;
    };
    // At time 5000 the wall is 200 ms old. A window of 350 ms covers that and the wall is ignored,
    // while the window of 150 ms in the next call does not, so there the wall hides the bed.
    EXPECT_EQ(classify_bed_visibility_3d(p, "dz_arena", kBedAt, 5000, walled,
                                         RecentPlaceTime(placed), 5000, 350),
              BedVisibility::Exposed);
    EXPECT_EQ(classify_bed_visibility_3d(p, "dz_arena", kBedAt, 5000, walled,
                                         RecentPlaceTime(placed), 5000, 150),
              BedVisibility::Encased);
}

TEST(BedFucker, DigsThroughWallsOrFacingAwayAreFlagged) {
    const VoxelWorld open = bed_world(false);
    const VoxelWorld walled = bed_world(true);
    // The last two rows differ only in moved. Without an earlier move the look away is judged at
    // once; with one, the verdict waits for the next look.
    const struct {
        const char* name;
        const VoxelWorld* world;
        float yaw, pitch;
        bool moved;
        const char* start_text;  // empty: no finding at the start
    } cases[] = {
        {"looking at an open bed", &open, 0.0F, 40.0F, true, ""},
        {"through a wall", &walled, 0.0F, 40.0F, true, "without line of sight"},
        {"facing away before any move", &open, 180.0F, -10.0F, false, "facing away"},
        {"facing away after moves: settled later", &open, 180.0F, -10.0F, true, ""},
    };
    for (const auto& c : cases) {
        PlayerCheckData p = digger(c.yaw, c.pitch);
        p.has_moved = c.moved;
        const auto got = check_bedfucker(p, "dz_arena", kBedAt, 0, *c.world, std::nullopt, 5000);
        // An empty start_text means that no finding may come at the start, which includes the
        // deferred case.
        if (*c.start_text == '\0') {
            EXPECT_FALSE(got) << c.name << ": " << (got ? got->english_detail : "");
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(got->check, CheckType::BedFucker);
            EXPECT_TRUE(got->force_cancel);
            EXPECT_NE(got->english_detail.find(c.start_text), std::string::npos)
                << got->english_detail;
        }
    }
    // The deferred start fails when the next look is still away, and settles when it turns.
    PlayerCheckData away = digger(180.0F, -10.0F);
    ASSERT_FALSE(check_bedfucker(away, "dz_arena", kBedAt, 0, open, std::nullopt, 5000));
    // The silent start must leave this record behind, since it is what the next look is judged
    // against.
    ASSERT_TRUE(away.combat.pending_bed_break);
    const auto failed = resolve_pending_bed_break(away, open, 180.0F, -10.0F, 5050);
    ASSERT_TRUE(failed);
    EXPECT_DOUBLE_EQ(failed->vl, 2.5);
    // A new digger, because the first one's pending start has already been resolved. This one
    // turns onto the bed 50 ms later, so the start settles without a finding.
    PlayerCheckData turning = digger(180.0F, -10.0F);
    ASSERT_FALSE(check_bedfucker(turning, "dz_arena", kBedAt, 0, open, std::nullopt, 5000));
    EXPECT_FALSE(resolve_pending_bed_break(turning, open, 0.0F, 40.0F, 5050));
    // A finish through the wall after a flagged start is cancelled with no more level.
    PlayerCheckData through = digger(0.0F, 40.0F);
    // The flagged start stays in the digger's state, and the finish 300 ms later is judged against
    // it: still refused, but with a level of 0, so one dig is not counted twice.
    ASSERT_TRUE(check_bedfucker(through, "dz_arena", kBedAt, 0, walled, std::nullopt, 5000));
    const auto finish = check_bedfucker(through, "dz_arena", kBedAt, 2, walled, std::nullopt, 5300);
    ASSERT_TRUE(finish);
    EXPECT_DOUBLE_EQ(finish->vl_amount, 0.0);
    EXPECT_TRUE(finish->force_cancel);
}

class BedEngineTest : public testing::EngineTest {};

TEST_F(BedEngineTest, ABedDugThroughAWallIsCancelledAndNotAlsoFastBreak) {
    // The same layout as bed_world, moved to the engine's lobby: a floor, a bed along z and a wall
    // at z = -19 directly before it.
    VoxelWorld w;
    w.fill(98, 63, -23, 103, 63, -17, kStone);
    w.set(100, 64, -18, kBed);
    w.set(100, 64, -17, kBed | 8);
    w.fill(98, 64, -19, 103, 66, -19, kStone);
    tick(10);
    // Clears the grace left over from joining and turns the digger towards +z, so the wall is the
    // reason for the finding and not the direction of the look.
    state_do([](PlayerCheckData& p) {
        p.pending_teleport.reset();
        p.teleport_grace_ticks = 0;
        p.exempt_ticks = 0;
        p.has_moved = true;
        p.location.yaw = 0.0F;
        p.location.pitch = 30.0F;
    });
    const auto got = engine->check_dig_with_tool(steve, "dz_lobby", {100, 64, -18}, w, 0, 1, 0, 0,
                                                 clock->load(), 1);
    // Exactly one finding proves that no fast-break verdict came along with it, and asserting the
    // size keeps the index below in range.
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].check, CheckType::BedFucker);
    EXPECT_TRUE(got[0].cancel);
}

}  // namespace
}  // namespace orvane::anticheat
