// Bots of 1.13.2, 1.16.5, 1.20.4 and 1.21.4 read fences, iron bars, panes,
// walls under a torch, chests, stairs and a door with their connections: where
// the structure crosses a column edge, where it was set block by block (one
// block set and broken again) after they joined, and where each bot placed a
// fence, pane, wall and iron bars between two of a kind and broke the nearer,
// and a chest beside a chest, every state equals that of the same blocks sent whole inside one
// column.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/plugin/server_api.hpp"
#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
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
// And a chest (slot 4) west of one facing south, looking north at it: the two make one.
constexpr Cell kPlacedChest{4, 0, -4, 54, 3};

// Blocks whose state joins a horizontal neighbour: fences, panes, iron bars and walls.
bool joins_sideways(std::uint16_t id) {
    return id == 85 || id == 101 || id == 102 || id == 113 || id == 139 || id == 160 ||
           (id >= 188 && id <= 192);
}

// A slab of twin_keeps astride its x = -1/0 seam, copied astride a column edge and again
// inside one column: the cells of the two middle planes that join across the seam.
struct MapSeam {
    // Relative to a copy's origin.
    std::vector<std::pair<BlockPos, std::uint16_t>> blocks;
    nlohmann::json cells = nlohmann::json::array();
};

MapSeam twin_keeps_seam() {
    MapSeam out;
    auto built = world::original_maps::build_raw_world_data("twin_keeps");
    if (!built) return out;
    const auto& canvas = built->canvas;
    std::map<std::int32_t, std::vector<BlockPos>> across;  // by z
    for (const auto& [pos, state] : canvas.blocks())
        if ((pos.x == -1 || pos.x == 0) && joins_sideways(state >> 4) &&
            canvas.get(pos.x == 0 ? -1 : 0, pos.y, pos.z) != 0)
            across[pos.z].push_back(pos);
    // The fourteen rows across z holding most of them, with a row of neighbours each side.
    std::int32_t from = 0;
    std::size_t best = 0;
    for (const auto& [z, _] : across) {
        std::size_t n = 0;
        for (auto it = across.lower_bound(z); it != across.end() && it->first < z + 14; ++it)
            n += it->second.size();
        if (n > best) {
            best = n;
            from = z;
        }
    }
    if (best == 0) return out;
    std::int32_t low = 255, high = 0;
    for (auto it = across.lower_bound(from); it != across.end() && it->first < from + 14; ++it)
        for (const BlockPos& p : it->second) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    for (std::int32_t x = -2; x <= 1; ++x)
        for (std::int32_t y = low - 1; y <= high + 1; ++y)
            for (std::int32_t z = from - 1; z <= from + 14; ++z) {
                const std::uint16_t state = canvas.get(x, y, z);
                const BlockPos at{x, y - low + 1, z - from + 1};
                if (state != 0) out.blocks.emplace_back(at, state);
                if ((x == -1 || x == 0) && y >= low && y <= high && z >= from && z < from + 14 &&
                    state != 0)
                    out.cells.push_back({at.x, at.y, at.z});
            }
    return out;
}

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
    // pair as the one built whole inside the spawn column's northern neighbour. Behind it,
    // it sets a chest beside a chest.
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
    {
        const Cell& c = kPlacedChest;
        const auto state = types::BlockState::from_id_meta(c.id, c.meta).raw();
        world()->set_block(own_reference.offset(c.dx, c.dy, c.dz), state);
        world()->set_block(own_reference.offset(c.dx + 1, c.dy, c.dz), state);
        for (const BlockPos& row : rows)
            world()->set_block(row.offset(c.dx + 1, c.dy, c.dz), state);
        own_cells.push_back({c.dx, c.dy, c.dz});
        own_cells.push_back({c.dx + 1, c.dy, c.dz});
    }
    // The map's slab in the air above it all: astride the edge, and inside the spawn column.
    const MapSeam map = twin_keeps_seam();
    ASSERT_FALSE(map.cells.empty());
    const BlockPos map_seam{edge, ground + 12, (sz >> 4) * 16},
        map_reference{(sx >> 4) * 16 + 6, ground + 12, (sz >> 4) * 16};
    for (const auto& [at, state] : map.blocks) {
        world()->set_block(map_seam.offset(at.x, at.y, at.z), state);
        world()->set_block(map_reference.offset(at.x, at.y, at.z), state);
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
                               {"rows", nlohmann::json::array()}}},
                             {"map",
                              {{"cells", map.cells},
                               {"reference", {map_reference.x, map_reference.y, map_reference.z}},
                               {"seam", {map_seam.x, map_seam.y, map_seam.z}}}}};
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
        for (std::size_t k = 0; k <= std::size(kPlaced); ++k) {
            const Cell& c = k < std::size(kPlaced) ? kPlaced[k] : kPlacedChest;
            const types::ItemStack item{
                static_cast<std::int16_t>(c.id), 64,
                static_cast<std::int16_t>(k < std::size(kPlaced) ? c.meta : 0), std::nullopt};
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
        const std::pair<const char*, std::size_t> copies[] = {{"seam", std::size(kStructure)},
                                                              {"changed", std::size(kStructure)},
                                                              {"own", 2 * std::size(kPlaced) + 2},
                                                              {"map", map.cells.size()}};
        for (const auto& [copy, count] : copies) {
            const auto& seen = r.value[name][copy];
            EXPECT_EQ(seen["cells"], count) << copy << ": " << seen.dump();
            EXPECT_TRUE(seen["mismatches"].empty()) << copy << ": " << seen.dump();
        }
    }
}

}  // namespace
