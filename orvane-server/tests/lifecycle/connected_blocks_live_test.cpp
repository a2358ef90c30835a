// Bots of 1.13.2, 1.16.5, 1.20.4 and 1.21.4 read fences, iron bars, panes,
// walls under a torch, chests, stairs and a door with their connections: where
// the structure crosses a column edge, and where it was set block by block
// (one block set and broken again) after they joined, every state equals that
// of the same structure sent whole inside one column.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;
using types::BlockPos;

struct Cell {
    int dx, dy, dz;
    std::uint16_t id;
    std::uint8_t meta;
};
// Two blocks of each kind side by side along x, so that a copy at the column edge has one
// on each side of it.
constexpr Cell kStructure[] = {
    {0, 0, 0, 85, 0},  {1, 0, 0, 85, 0},  {0, 0, 1, 101, 0}, {1, 0, 1, 101, 0}, {0, 0, 2, 102, 0},
    {1, 0, 2, 102, 0}, {0, 0, 3, 139, 0}, {1, 0, 3, 139, 0}, {0, 1, 3, 50, 5},  {0, 0, 4, 54, 2},
    {1, 0, 4, 54, 2},  {0, 0, 5, 53, 3},  {1, 0, 5, 53, 0},  {1, 0, 6, 64, 1},  {1, 1, 6, 64, 8},
    {0, 0, 7, 113, 0}, {1, 0, 7, 113, 0},
};

class ConnectedBlocksLive : public ::testing::Test {
protected:
    ServerInner& server() { return live_.server(); }
    std::shared_ptr<world::World> world() {
        return server().worlds->get_world(server().default_world_name);
    }
    void build(BlockPos origin, bool tell) {
        for (const Cell& c : kStructure) {
            const BlockPos at = origin.offset(c.dx, c.dy, c.dz);
            const auto state = types::BlockState::from_id_meta(c.id, c.meta);
            world()->set_block(at, state.raw());
            if (tell)
                broadcast_world(server(), server().default_world_name, cb::BlockChange{at, state});
        }
    }
    testkit::LiveServer live_;
};

TEST_F(ConnectedBlocksLive, ChangedAndEdgeBlocksReadAsAWholeColumn) {
    ASSERT_TRUE(live_.start());
    live_.server().playable_protocol.store(775);
    const types::Location spawn = world()->spawn_location();
    const auto sx = static_cast<std::int32_t>(std::floor(spawn.x));
    const auto sz = static_cast<std::int32_t>(std::floor(spawn.z));
    const auto y = static_cast<std::int32_t>(std::floor(spawn.y)) + 3;
    // The edge east of the spawn column; every copy lies along it, above the bots' heads.
    const std::int32_t edge = ((sx >> 4) + 1) * 16;
    const BlockPos seam{edge - 1, y, sz + 2}, reference{edge - 6, y, sz + 2},
        changed{edge - 11, y, sz + 2};
    build(seam, false);
    build(reference, false);

    nlohmann::json cells = nlohmann::json::array();
    for (const Cell& c : kStructure) cells.push_back({c.dx, c.dy, c.dz});
    const nlohmann::json layout = {{"cells", cells},
                                   {"reference", {reference.x, reference.y, reference.z}},
                                   {"seam", {seam.x, seam.y, seam.z}},
                                   {"changed", {changed.x, changed.y, changed.z}}};
    const std::vector<std::string> bots = {"Bot1_13_2", "Bot1_16_5", "Bot1_20_4", "Bot1_21_4"};
    auto run = live_.run_peer({.script = "versions-connected.js",
                               .args = {layout.dump(), "1.13.2", "1.16.5", "1.20.4", "1.21.4"},
                               .clients = bots});
    std::vector<PlayerRef> players;
    for (const auto& name : bots) {
        players.push_back(live_.wait_for_spawn(run, name));
        ASSERT_NE(players.back(), nullptr) << name;
    }
    ASSERT_TRUE(run.wait_mark("seen", 30s));
    // A third fence beyond the pair, set and broken again: the pair's end must let go of it.
    const BlockPos extra = changed.offset(2, 0, 0);
    world()->set_block(extra, types::BlockState::from_id_meta(85, 0).raw());
    broadcast_world(server(), server().default_world_name,
                    cb::BlockChange{extra, types::BlockState::from_id_meta(85, 0)});
    build(changed, true);
    world()->set_block(extra, 0);
    broadcast_world(server(), server().default_world_name, cb::BlockChange{extra, types::AIR});
    for (const auto& p : players) live_.barrier(p, "built");

    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    for (const auto& name : bots) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        for (const char* copy : {"seam", "changed"}) {
            const auto& seen = r.value[name][copy];
            EXPECT_EQ(seen["cells"], std::size(kStructure)) << copy << ": " << seen.dump();
            EXPECT_TRUE(seen["mismatches"].empty()) << copy << ": " << seen.dump();
        }
    }
}

}  // namespace
