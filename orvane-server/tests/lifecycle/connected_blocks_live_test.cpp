// Bots of 1.13.2, 1.16.5, 1.20.4 and 1.21.4 read fences, iron bars, panes,
// walls under a torch, chests, stairs and a door with their connections: where
// the structure crosses a column edge, where it was set block by block (one
// block set and broken again) after they joined, and where each bot placed a
// fence, pane, wall and iron bars between two of a kind and broke the nearer,
// every state equals that of the same blocks sent whole inside one column.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/plugin/server_api.hpp"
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

// What each bot places between two of a kind, in hotbar slots 0 to 3.
constexpr Cell kPlaced[] = {
    {0, 0, 0, 85, 0}, {2, 0, 0, 102, 0}, {4, 0, 0, 139, 0}, {6, 0, 0, 101, 0}};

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
    // Each bot stands at its own place on the ground; before it a row of each kind across z:
    // it places the middle block and breaks the one nearest to it, leaving a pair, the same
    // pair as the one built whole inside the spawn column's northern neighbour.
    const std::int32_t ground = static_cast<std::int32_t>(std::floor(spawn.y));
    const BlockPos own_reference{(sx >> 4) * 16 + 4, ground, ((sz >> 4) - 1) * 16 + 4};
    std::vector<BlockPos> stands, rows;
    for (int i = 0; i < 4; ++i) {
        stands.push_back({sx + 8 * i - 12, ground, sz - 6});
        rows.push_back(stands.back().offset(-3, 0, 2));
    }
    nlohmann::json own_cells = nlohmann::json::array();
    for (const Cell& c : kPlaced) {
        const auto state = types::BlockState::from_id_meta(c.id, c.meta).raw();
        world()->set_block(own_reference.offset(c.dx, 0, 0), state);
        world()->set_block(own_reference.offset(c.dx, 0, 1), state);
        for (const BlockPos& row : rows) {
            world()->set_block(row.offset(c.dx, 0, 1), state);
            world()->set_block(row.offset(c.dx, 0, -1), state);
        }
        own_cells.push_back({c.dx, 0, 0});
        own_cells.push_back({c.dx, 0, 1});
    }

    nlohmann::json cells = nlohmann::json::array();
    for (const Cell& c : kStructure) cells.push_back({c.dx, c.dy, c.dz});
    nlohmann::json layout = {{"cells", cells},
                             {"reference", {reference.x, reference.y, reference.z}},
                             {"seam", {seam.x, seam.y, seam.z}},
                             {"changed", {changed.x, changed.y, changed.z}},
                             {"own",
                              {{"cells", own_cells},
                               {"reference", {own_reference.x, own_reference.y, own_reference.z}},
                               {"stands", nlohmann::json::array()},
                               {"rows", nlohmann::json::array()}}}};
    for (std::size_t i = 0; i < stands.size(); ++i) {
        layout["own"]["stands"].push_back({stands[i].x, stands[i].y, stands[i].z});
        layout["own"]["rows"].push_back({rows[i].x, rows[i].y, rows[i].z});
    }
    const std::vector<std::string> bots = {"Bot1_13_2", "Bot1_16_5", "Bot1_20_4", "Bot1_21_4"};
    auto run = live_.run_peer({.script = "versions-connected.js",
                               .args = {layout.dump(), "1.13.2", "1.16.5", "1.20.4", "1.21.4"},
                               .clients = bots});
    std::vector<PlayerRef> players;
    for (const auto& name : bots) {
        players.push_back(live_.wait_for_spawn(run, name));
        ASSERT_NE(players.back(), nullptr) << name;
    }
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& p = players[i];
        for (std::size_t k = 0; k < std::size(kPlaced); ++k) {
            const types::ItemStack item{static_cast<std::int16_t>(kPlaced[k].id), 64,
                                        kPlaced[k].meta, std::nullopt};
            p->state.lock()->inventory.slots[36 + k] = item;
            p->send(cb::SetSlot{0, static_cast<std::int16_t>(36 + k), item});
        }
        ASSERT_TRUE(
            server().handle->set_gamemode(p->uuid(), types::GameMode::Creative).has_value());
        const types::Location stand{stands[i].x + 0.5, static_cast<double>(stands[i].y),
                                    stands[i].z + 0.5};
        ASSERT_TRUE(server().handle->teleport_player(p->uuid(), stand).has_value());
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
        for (const char* copy : {"seam", "changed", "own"}) {
            const auto& seen = r.value[name][copy];
            EXPECT_EQ(seen["cells"], std::string_view(copy) == "own" ? 2 * std::size(kPlaced)
                                                                     : std::size(kStructure))
                << copy << ": " << seen.dump();
            EXPECT_TRUE(seen["mismatches"].empty()) << copy << ": " << seen.dump();
        }
    }
}

}  // namespace
