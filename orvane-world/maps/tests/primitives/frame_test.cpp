// The local frame: mapping, oriented metadata and yaws.
#include <gtest/gtest.h>

#include <array>

#include "orvane/world/original_maps/frame.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

const LocalFrame kSouth{10, 64, -5, 0, 1, -1, 0};  // x axis (0, 1), z axis (-1, 0)
constexpr std::array<std::string_view, 4> kLines{"", "", "", ""};

TEST(Frame, MapsLocalToWorld) {
    // Each axis is scaled by its local coordinate: x is 10 + 2 * 0 + 4 * -1 = 6 and z is -5 + 2 *
    // 1 + 4 * 0 = -3, while y is simply added.
    EXPECT_EQ(kSouth.to_world(2, 3, 4), (types::BlockPos{6, 67, -3}));
    // Saturating instead of wrapping at the ends of the 32-bit range.
    const LocalFrame far{2147483647, 64, 0, 1, 0, 0, 1};
    EXPECT_EQ(far.to_world(5, 0, 0).x, 2147483647);
}

TEST(Frame, DirectionsGiveFacingsRotationsStairsAndYaws) {
    struct Case {
        LocalDir dir;
        std::uint8_t facing, rotation, stair;
        float yaw;
    };
    // Local +x is world +z here, so the wall facing is 3, the sign rotation 0, the stair 2 and the
    // yaw 0. Local -z is world +x, which gives 5, 12, 0 and -90.
    const std::array<Case, 2> cases{
        {{LocalDir::PosX, 3, 0, 2, 0.0F}, {LocalDir::NegZ, 5, 12, 0, -90.0F}}};
    for (const Case& c : cases) {
        MapCanvas canvas(1);
        // The three placements use local x 0, 1 and 2, so none overwrites another.
        kSouth.set_facing_2_5(canvas, 0, 0, 0, 65, c.dir);
        EXPECT_EQ(canvas.get_pos(kSouth.to_world(0, 0, 0)), (65 << 4) | c.facing);
        kSouth.place_standing_sign(canvas, 1, 0, 0, c.dir, kLines);
        EXPECT_EQ(canvas.get_pos(kSouth.to_world(1, 0, 0)), (63 << 4) | c.rotation);
        kSouth.set_stair(canvas, 2, 0, 0, 53, c.dir, false);
        EXPECT_EQ(canvas.get_pos(kSouth.to_world(2, 0, 0)), (53 << 4) | c.stair);
        EXPECT_EQ(kSouth.yaw_dir(c.dir), c.yaw);
    }
}

TEST(Frame, LogsPillarsAndClearingIds) {
    MapCanvas c(1);
    // Local x runs along world z in this frame, so the log gets axis bit 8. Local z runs along
    // world x and gets bit 4, and 4 | 2 is 6. The low two bits keep the wood kind.
    kSouth.set_log(c, 0, 0, 0, 17, 2, LocalAxis::X);
    EXPECT_EQ(c.get_pos(kSouth.to_world(0, 0, 0)), (17 << 4) | 2 | 8);
    kSouth.set_log(c, 0, 0, 0, 17, 2, LocalAxis::Z);
    EXPECT_EQ(c.get_pos(kSouth.to_world(0, 0, 0)), (17 << 4) | 6);
    // With matching axes, the pillar metadata can be read directly: 3 along x, 4 along z and 2
    // upright.
    const LocalFrame east{0, 64, 0, 1, 0, 0, 1};
    east.set_quartz_pillar(c, 0, 0, 0, LocalAxis::X);
    EXPECT_EQ(c.get(0, 64, 0), (155 << 4) | 3);
    east.set_quartz_pillar(c, 0, 0, 0, LocalAxis::Z);
    EXPECT_EQ(c.get(0, 64, 0), (155 << 4) | 4);
    east.set_quartz_pillar(c, 0, 0, 0, LocalAxis::Y);
    EXPECT_EQ(c.get(0, 64, 0), (155 << 4) | 2);
    // Id 0 has to clear the cell even though a direction would add metadata bits. The first call
    // also removes the pillar left at x 0.
    east.set_stair(c, 0, 0, 0, 0, LocalDir::PosX, true);
    east.set_facing_2_5(c, 1, 0, 0, 0, LocalDir::PosX);
    east.set_log(c, 2, 0, 0, 0, 0, LocalAxis::Y);
    for (int x = 0; x <= 2; ++x) EXPECT_EQ(c.get(x, 64, 0), 0);
}

TEST(Frame, FillAndGet) {
    MapCanvas a(1), b(1);
    // Corners may come in either order on the local axes, even though this frame turns and negates
    // them on the way to the world.
    kSouth.fill(a, 3, 0, 3, -1, 2, 0, 16);
    kSouth.fill(b, -1, 0, 0, 3, 2, 3, 16);
    EXPECT_EQ(a.blocks(), b.blocks());
    kSouth.fill(a, -1, 0, 0, 3, 2, 3, 0);
    EXPECT_TRUE(a.blocks().empty());
    const LocalFrame high{0, 254, 0, 1, 0, 0, 1};
    // Local y 0..3 is world 254..257, so two layers are written. Reading local y 46, which is
    // world 300, gives air.
    high.fill(a, 0, 0, 0, 0, 3, 0, 16);
    EXPECT_EQ(a.blocks().size(), 2u);
    EXPECT_EQ(high.get(a, 0, 46, 0), 0);
}

TEST(Frame, YawTowards) {
    // Yaw is 0 toward +z and negative toward +x. Straight back must come out as 180 and not -180,
    // and two equal points give 0.
    EXPECT_EQ(yaw_towards(0, 0, 0, -5), 180.0F);
    EXPECT_EQ(yaw_towards(0, 0, 1, 1), -45.0F);
    EXPECT_EQ(yaw_towards(2.5, 2.5, 2.5, 2.5), 0.0F);
    EXPECT_EQ(kSouth.yaw_between(0, 0, 0, 0), 0.0F);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked on its own.
    EXPECT_FALSE(std::signbit(yaw_towards(0, 0, -0.0001, 5)));
}

TEST(Frame, BedFollowsTheFrame) {
    MapCanvas c(1);
    // This frame is mirrored, not turned, so the head's direction must come from the z axis
    // itself. Deriving it by rotating the x axis would put the head at z 6.
    const LocalFrame f{5, 64, 5, 1, 0, 0, -1};  // z axis (0, -1)
    const auto [foot, head] = f.place_bed(c, 0, 0, 0, LocalDir::PosZ);
    EXPECT_EQ(foot, (types::BlockPos{5, 64, 5}));
    EXPECT_EQ(head, (types::BlockPos{5, 64, 4}));
}

}  // namespace
}  // namespace orvane::world::original_maps::primitives
