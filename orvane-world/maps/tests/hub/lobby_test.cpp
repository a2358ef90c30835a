// The main lobby world: its drawing, the jump course, the world-writing
// waiting platform, world statistics, and the folder orvane-maps writes read
// back by prismarine-provider-anvil.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/world.hpp"
#include "program.hpp"

namespace orvane::world::map_builder {
namespace {

namespace fs = std::filesystem;
using Cell = std::tuple<int, int, int>;

// Packs id and meta the way block states are stored: st(35, 14) is 574. Meta must stay within 0 to
// 15, since a larger value would run into the id bits.
std::uint16_t st(std::uint16_t id, std::uint16_t meta = 0) {
    return static_cast<std::uint16_t>((id << 4) | meta);
}

// Every non-air state of the hub, by cell.
std::map<Cell, std::uint16_t> hub_blocks(World& w) {
    // Reads a fixed square of 81 by 81 columns over the full height. Cells in chunks that are not
    // loaded are skipped rather than generated, and a block beyond 40 from the middle would be
    // missing from the map.
    std::map<Cell, std::uint16_t> out;
    for (int x = -40; x <= 40; ++x)
        for (int z = -40; z <= 40; ++z)
            for (int y = 0; y < 256; ++y) {
                const auto s = w.get_block_if_loaded({x, y, z});
                if (s && *s >= 16) out[{x, y, z}] = *s;
            }
    return out;
}

// Builds the lobby once for the whole suite and keeps a snapshot of its blocks beside it. The
// tests share both, so they must read and not write; a change made by one would show up in the
// others.
class Hub : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = build_dz_lobby_in_memory();
        // The snapshot is taken before any test runs and is owned by a plain pointer, which
        // TearDownTestSuite has to delete.
        blocks_ = new std::map<Cell, std::uint16_t>(hub_blocks(*world_));
    }
    static void TearDownTestSuite() {
        delete blocks_;
        blocks_ = nullptr;
        world_.reset();
    }
    static std::uint16_t at(int x, int y, int z) { return world_->get_block({x, y, z}); }

    static inline std::shared_ptr<World> world_;
    static inline std::map<Cell, std::uint16_t>* blocks_ = nullptr;
};

TEST_F(Hub, HoldsItsBlocksBetweenItsHeights) {
    EXPECT_EQ(blocks_->size(), 20525U);
    // Each bound starts at the opposite end of the range, so the first block sets both.
    int lo = 255, hi = 0;
    for (const auto& [c, s] : *blocks_) {
        lo = std::min(lo, std::get<1>(c));
        hi = std::max(hi, std::get<1>(c));
    }
    EXPECT_EQ(lo, 47);
    EXPECT_EQ(hi, 75);
    EXPECT_EQ(world_->name(), "dz_lobby");
}

TEST_F(Hub, SpawnPadBoothsNorthPadAndIslandEdge) {
    EXPECT_EQ(at(0, 64, 0), st(41));
    for (int y = 65; y <= 74; ++y) EXPECT_EQ(at(0, y, 0), 0);
    EXPECT_EQ(at(-4, 64, 2), st(168, 1));
    EXPECT_EQ(at(-3, 64, 0), st(169));
    EXPECT_EQ(at(2, 64, 2), st(169));
    EXPECT_EQ(at(1, 64, 1), st(155));
    // Gives the x, z and marker of each booth. The loop checks the marker at y 65, one corner of
    // the base at y 64 and three empty cells over the marker.
    const std::array<std::tuple<int, int, std::uint16_t>, 6> booths{{{-10, -11, st(35, 5)},
                                                                     {-6, -13, st(35, 3)},
                                                                     {-2, -14, st(35, 4)},
                                                                     {2, -14, st(41)},
                                                                     {6, -13, st(57)},
                                                                     {10, -11, st(35, 14)}}};
    for (const auto& [x, z, marker] : booths) {
        EXPECT_EQ(at(x, 65, z), marker) << x << "," << z;
        EXPECT_EQ(at(x + 1, 64, z - 1), st(155));
        for (int y = 66; y <= 68; ++y) EXPECT_EQ(at(x, y, z), 0);
    }
    EXPECT_EQ(at(0, 64, -6), st(35, 14));
    EXPECT_EQ(at(1, 64, -7), st(169));
    EXPECT_EQ(at(1, 64, -6), st(155));
    // A column at exactly 34 from the middle belongs to the island.
    EXPECT_NE(at(34, 64, 0), 0);
    // One step sideways is already outside: 34² + 1² is 1157, just over the 1156 of a radius of
    // 34.
    EXPECT_EQ(at(34, 64, 1), 0);
    // South path, no path to the north.
    EXPECT_EQ(at(0, 64, 25), st(98));
    // The mirror image of the path cell above is still grass, with id 2.
    EXPECT_EQ(at(0, 64, -25), st(2));
    EXPECT_EQ(at(0, 63, 25), st(3));
}

TEST_F(Hub, ArchColonnadeDaisCourseTreesLampsAndFlowers) {
    EXPECT_EQ(at(-5, 72, 18), st(155, 2));
    EXPECT_EQ(at(4, 73, 18), st(168, 1));
    EXPECT_EQ(at(3, 74, 18), st(95, 9));
    EXPECT_EQ(at(4, 74, 18), 0);
    EXPECT_EQ(at(0, 75, 18), st(169));
    for (int x = -12; x <= 12; x += 4) {
        EXPECT_EQ(at(x, 71, -17), st(155, 2));
        EXPECT_EQ(at(x, 72, -17), st(169));
    }
    EXPECT_EQ(at(-11, 72, -17), st(155));
    EXPECT_EQ(at(8, 73, -17), st(95, 4));
    EXPECT_EQ(at(9, 73, -17), 0);
    EXPECT_EQ(at(-24, 69, 4), st(155, 2));
    EXPECT_EQ(at(-23, 65, 0), st(57));
    EXPECT_EQ(at(-21, 65, 0), st(130, 5));
    // The block is an ender chest, and the world holds no block entity for it.
    EXPECT_FALSE(world_->get_block_entity({-21, 65, 0}).has_value());
    // The first ten of the eleven pads are of one block throughout. Testing the diagonal neighbour
    // as well shows that a pad is more than one cell wide.
    for (const auto& pad : parkour_course().first(10)) {
        EXPECT_EQ(at(pad.x, pad.y, pad.z), st(pad.block, pad.meta));
        EXPECT_EQ(at(pad.x + 1, pad.y, pad.z + 1), st(pad.block, pad.meta));
    }
    // The finish pad has its own pattern: a diamond middle.
    EXPECT_EQ(at(14, 75, 3), st(57));
    EXPECT_EQ(at(13, 75, 2), st(169));
    EXPECT_EQ(at(14, 75, 2), st(41));
    EXPECT_EQ(at(14, 64, 3), st(165));
    EXPECT_EQ(at(15, 64, 4), st(165));
    for (const auto& [tx, tz] :
         std::array<std::pair<int, int>, 4>{{{-20, -18}, {20, -18}, {-22, 16}, {22, 16}}}) {
        EXPECT_EQ(at(tx, 68, tz), st(17));
        EXPECT_EQ(at(tx, 69, tz), st(17));
        EXPECT_EQ(at(tx, 70, tz), st(18));
        EXPECT_EQ(at(tx, 71, tz), st(18));
        // The leaves reach the diagonal corner two cells out at y 68, while the top layer at y 71
        // has its corners cut.
        EXPECT_EQ(at(tx + 2, 68, tz + 2), st(18));
        EXPECT_EQ(at(tx + 1, 71, tz + 1), 0);
    }
    EXPECT_EQ(at(-12, 66, 6), st(85));
    EXPECT_EQ(at(12, 67, -6), st(89));
    EXPECT_EQ(at(-18, 65, 8), st(38));
    EXPECT_EQ(at(19, 65, 10), st(37));
}

TEST(JumpCourse, GapsBetweenConsecutivePads) {
    const auto course = parkour_course();
    // Stops the test on a wrong size, as the loop below would otherwise read past the ten gaps.
    ASSERT_EQ(course.size(), 11U);
    // A gap is measured in a straight line between edges: 1.41421 is the square root of 2, one
    // empty cell on both axes at once.
    const std::array<double, 10> gaps{1.0, 1.41421, 1.0, 1.0, 2.0, 1.0, 1.41421, 2.0, 1.0, 1.41421};
    for (std::size_t i = 0; i + 1 < course.size(); ++i)
        EXPECT_NEAR(course[i].horizontal_edge_gap(course[i + 1]), gaps[i], 1e-5) << i;
    EXPECT_EQ(course[0].horizontal_edge_gap(course[0]), 0.0);
    const ParkourPad a{0, 64, 0, 3, 3, 1, 0}, b{2, 64, 1, 2, 2, 1, 0};
    // The pads overlap when seen from above, and the gap is then 0, not negative.
    EXPECT_EQ(a.horizontal_edge_gap(b), 0.0);
    // Each pad lies exactly one block above the last, so ten jumps climb ten blocks.
    for (std::size_t i = 1; i < course.size(); ++i) EXPECT_EQ(course[i].y, course[i - 1].y + 1);
}

// With an empty generator, any block a test finds was put there by the call under test.
std::shared_ptr<World> empty_world() {
    return World::create("w", std::make_shared<EmptyGenerator>(), std::nullopt,
                         types::Difficulty::Peaceful, types::Dimension::Overworld);
}

TEST(WaitingPlatform, TenWideWithPostsWallAndCarpets) {
    auto w = empty_world();
    build_waiting_lobby(*w, 100, 120, -50, 10, 3);
    // Takes offsets from the platform's centre, so the expectations below read as local
    // coordinates.
    auto at = [&](int dx, int y, int dz) { return w->get_block({100 + dx, 120 + y, -50 + dz}); };
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(at(10, k, -10), st(169));
    // The floor has a pattern: the quartz samples have |dx| + |dz| of 5, 5 and 0, and the glass
    // sample has 1.
    EXPECT_EQ(at(5, 0, 0), st(155));
    EXPECT_EQ(at(-3, 0, -2), st(155));
    EXPECT_EQ(at(1, 0, 0), st(95, 3));
    EXPECT_EQ(at(10, 4, 3), st(95, 3));
    EXPECT_EQ(at(3, 3, 3), 0);
    EXPECT_EQ(at(0, 0, 0), st(155));
    int carpets = 0;
    for (int dx = -10; dx <= 10; ++dx)
        for (int dz = -10; dz <= 10; ++dz)
            if (at(dx, 1, dz) == st(171, 3)) ++carpets;
    // The carpets form a square ring two cells from the centre: 5 by 5 less the inner 3 by 3 is
    // 16. The corner and the edge are covered, and the cell at distance 1 is bare.
    EXPECT_EQ(carpets, 16);
    EXPECT_EQ(at(-2, 1, -2), st(171, 3));
    EXPECT_EQ(at(0, 1, 2), st(171, 3));
    EXPECT_EQ(at(0, 1, 1), 0);
}

// With a half size of 2 the carpet ring falls exactly on the walls and posts. The carpet wins at y
// + 1, which shows that it is laid after them, and the post and glass are still there at y + 2.
TEST(WaitingPlatform, HalfTwoLaysItsCarpetsOnTheBorder) {
    auto w = empty_world();
    build_waiting_lobby(*w, 0, 100, 0, 2, 14);
    EXPECT_EQ(w->get_block({-2, 101, 0}), st(171, 14));
    EXPECT_EQ(w->get_block({2, 101, 1}), st(171, 14));
    // The corners are posts, then carpeted at y + 1.
    EXPECT_EQ(w->get_block({2, 101, 2}), st(171, 14));
    EXPECT_EQ(w->get_block({2, 102, 2}), st(169));
    EXPECT_EQ(w->get_block({1, 102, 2}), st(95, 14));
    EXPECT_EQ(w->get_block({0, 100, 0}), st(155));
}

// Both an empty region folder and a missing world give a result with zero chunks, not an error.
TEST(WorldStats, EmptyFolderHasNoChunks) {
    testkit::TempDir dir;
    fs::create_directories(dir / "region");
    auto stats = inspect_world_stats(dir.path());
    ASSERT_TRUE(stats.has_value()) << stats.error().message();
    EXPECT_EQ(stats->chunk_count, 0U);
    EXPECT_TRUE(stats->block_kinds.empty());
    auto none = inspect_world_stats(dir / "missing");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->chunk_count, 0U);
}

// Compares three views of one lobby: the world built in memory, the statistics read from the
// written folder, and the blocks that a separate Node reader finds in the region files.
TEST_F(Hub, ProgramWritesTheHubThatThePeerReadsBack) {
    testkit::TempDir dir;
    const auto run =
        maps_test::run_maps_program(fmt::format("lobby --maps-dir '{}'", dir.path().string()));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string& out = run.out;
    auto stats = inspect_world_stats(dir / "dz_lobby");
    ASSERT_TRUE(stats.has_value()) << stats.error().message();
    // The whole output is compared, so an extra line or warning from the program fails the test
    // too.
    EXPECT_EQ(out, fmt::format("dz_lobby: chunks {} block kinds {}\n", stats->chunk_count,
                               stats->block_kinds.size()));

    const auto peer =
        testkit::run_node("maps-world.js", {"blocks", (dir / "dz_lobby" / "region").string()});
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    const auto doc = nlohmann::json::parse(peer.out);
    std::map<Cell, std::uint16_t> read;
    std::set<std::uint16_t> kinds;
    for (const auto& b : doc["blocks"]) {
        // Each entry is x, y, z, id and meta, packed here into the same form as the snapshot.
        const int id = b[3], meta = b[4];
        read[{b[0].get<int>(), b[1].get<int>(), b[2].get<int>()}] =
            st(static_cast<std::uint16_t>(id), static_cast<std::uint16_t>(meta));
        kinds.insert(static_cast<std::uint16_t>(id));
    }
    EXPECT_EQ(read.size(), 20525U);
    // Comparing whole maps catches a block that moved or changed its meta, which the equal count
    // above would miss. Through EXPECT_TRUE a failure does not print both maps.
    EXPECT_TRUE(read == *blocks_);
    EXPECT_EQ(read.at({0, 64, 0}), st(41));
    EXPECT_EQ(read.at({10, 65, -11}), st(35, 14));
    EXPECT_EQ(doc["chunks"].get<std::size_t>(), stats->chunk_count);
    // Every chunk the reader found must also have been decoded, so none can be passed over
    // unnoticed.
    EXPECT_EQ(doc["decoded"], doc["chunks"]);
    EXPECT_EQ(doc["mismatches"], 0);
    // Kinds are ids without meta, so wool of several colours counts once.
    EXPECT_EQ(kinds, stats->block_kinds);

    // Writing again replaces the folder's regions.
    const auto again =
        maps_test::run_maps_program(fmt::format("lobby --maps-dir '{}'", dir.path().string()));
    EXPECT_EQ(again.status, 0) << again.out;
    // The same line again means that the second run did not add to the chunks and kinds of the
    // first.
    EXPECT_EQ(again.out, out);
}

}  // namespace
}  // namespace orvane::world::map_builder
