// Block changes for viewers whose translator reads their world, and the edges
// told again when a column arrives beside one the client holds.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/server/chunks/neighbour_blocks.hpp"
#include "orvane/server/registry.hpp"
#include "player_fixture.hpp"

namespace orvane::server {
namespace {

namespace cb = protocol::packets::play::clientbound;

// A fence row along x at y 64, z 5, over columns -1 and 0; air elsewhere.
class FenceRow final : public protocol::multiversion::NeighbourBlocks {
public:
    // Fills a box of sx * sy * sz blocks from its lowest corner, with x running fastest, then z,
    // then y. out must have room for the whole box, since the pointer moves on by one for each
    // block, air included.
    void sample(std::int32_t min_x, std::int32_t min_y, std::int32_t min_z, std::uint32_t sx,
                std::uint32_t sy, std::uint32_t sz, std::uint16_t* out) const override {
        for (std::uint32_t y = 0; y < sy; ++y)
            for (std::uint32_t z = 0; z < sz; ++z)
                for (std::uint32_t x = 0; x < sx; ++x) {
                    // World x may be negative. With min_x -17, x 0 gives -17, just outside the
                    // row, and x 1 gives -16, its first fence; the last fence is at 15, the east
                    // edge of column 0.
                    const std::int32_t wx = min_x + static_cast<std::int32_t>(x);
                    const bool fence = min_y + static_cast<std::int32_t>(y) == 64 &&
                                       min_z + static_cast<std::int32_t>(z) == 5 && wx >= -16 &&
                                       wx < 16;
                    *out++ = fence ? 85 << 4 : 0;
                }
    }
};

// Takes up to 128 entries off the queue, so a second call sees just what was queued since.
std::vector<OutboundPacket> taken(ConnectedPlayer::Created& c) {
    std::vector<OutboundPacket> out;
    c.outbound.try_recv_many(out, 128);
    return out;
}

TEST(NeighbourBlocks, ABroadcastBlockChangeReachesAReadingViewerTyped) {
    auto reading = make_test_player("Reading", 1, {0, 64, 0, 0, 0, true}, "world", 769);
    auto other = make_test_player("Other", 2, {0, 64, 0, 0, 0, true}, "world", 769);
    // The one difference that matters between the two viewers; position, world and protocol are
    // the same.
    reading.player->neighbour_blocks = std::make_shared<FenceRow>();
    // One SharedPacket serves both viewers, so the form it takes for one must not leak into what
    // the other gets.
    SharedPacket shared(cb::BlockChange{{0, 64, 5}, types::BlockState(85 << 4)});
    ASSERT_EQ(shared.send_to(*reading.player), SendResult::sent);
    ASSERT_EQ(shared.send_to(*other.player), SendResult::sent);
    const auto r = taken(reading), o = taken(other);
    ASSERT_EQ(r.size(), 1U);
    // A typed entry still holds the packet itself, so it can be translated against this viewer's
    // neighbours. The other viewer gets finished bytes.
    EXPECT_EQ(r[0].kind(), OutboundPacket::Kind::Packet);
    ASSERT_EQ(o.size(), 1U);
    EXPECT_EQ(o[0].kind(), OutboundPacket::Kind::Preframed);
}

TEST(NeighbourBlocks, AnArrivingColumnTellsBothSidesOfEachHeldEdge) {
    auto c = make_test_player("Seams", 1, {0, 64, 0, 0, 0, true}, "world", 769);
    c.player->neighbour_blocks = std::make_shared<FenceRow>();
    // Column 0 arrives beside the held column -1; column 1 is not held.
    send_chunk_seams(*c.player, {{0, 0}}, {{-1, 0}, {0, 0}});
    const auto out = taken(c);
    // One held edge gives two packets, one for the column on each side. The edge towards column 1
    // gives none.
    ASSERT_EQ(out.size(), 2U);
    const auto& west = std::get<cb::MultiBlockChange>(*out[0].packet());
    const auto& east = std::get<cb::MultiBlockChange>(*out[1].packet());
    EXPECT_EQ(west.chunk_x, -1);
    ASSERT_EQ(west.records.size(), 1U);
    // Local x sits in the upper four bits and z in the lower four. The last blocks of column -1
    // have local x 15, so z 5 gives 245; the facing blocks of column 0 have x 0 and give 5.
    EXPECT_EQ(west.records[0].horizontal, 15 << 4 | 5);
    EXPECT_EQ(west.records[0].y, 64);
    EXPECT_EQ(east.chunk_x, 0);
    ASSERT_EQ(east.records.size(), 1U);
    EXPECT_EQ(east.records[0].horizontal, 0 << 4 | 5);
    // Older clients draw the connections themselves: nothing is told.
    auto old = make_test_player("Old", 2, {0, 64, 0, 0, 0, true}, "world", 340);
    old.player->neighbour_blocks = std::make_shared<FenceRow>();
    send_chunk_seams(*old.player, {{0, 0}}, {{-1, 0}, {0, 0}});
    EXPECT_TRUE(taken(old).empty());
}

}  // namespace
}  // namespace orvane::server
