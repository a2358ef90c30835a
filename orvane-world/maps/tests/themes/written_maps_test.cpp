// What `orvane-maps build` writes for each built-in map, read back by
// prismarine-provider-anvil, prismarine-chunk and prismarine-nbt: every block
// and block entity equals the canvas, and the arena files are the rendered ones.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "map_subset.hpp"
#include "orvane/nbt/io.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/original_maps/original_maps.hpp"
#include "program.hpp"

namespace orvane::world::original_maps {
namespace {

using nlohmann::json;

// Runs the real build command for one map in a temporary folder, builds the same map again in
// memory, and uses that second copy as the expected value for everything on disk. Blocks and block
// entities are read back through a Node script, so the reader shares no code with the writer. The
// checks run in order from exit status and report line to blocks, block entities and arena files.
class WrittenMap : public ::testing::TestWithParam<std::string> {};

TEST_P(WrittenMap, ReadsBackEqualToItsCanvas) {
    const std::string& slug = GetParam();
    testkit::TempDir dir;
    const auto run = maps_test::run_maps_program(
        fmt::format("build {} --maps-out '{}' --config-out '{}'", slug, (dir / "maps").string(),
                    (dir / "config").string()));
    ASSERT_EQ(run.status, 0) << run.out;
    // The comparison only works while building a slug twice gives the same world.
    auto built = build_raw_world_data(slug);
    ASSERT_TRUE(built.has_value());
    // The trailing space matters: without it, an expected "teams 4" would also accept "teams 40".
    EXPECT_TRUE(run.out.starts_with(fmt::format("{}: blocks {} sha256 {} teams {} ", slug,
                                                arena_block_count(*built), arena_digest(*built),
                                                built->teams.size())))
        << run.out;

    const std::string region = (dir / "maps" / slug / "region").string();
    const auto peer = testkit::run_node("maps-world.js", {"blocks", region, "3"});
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    const json doc = json::parse(peer.out);
    EXPECT_EQ(doc["decoded"], 3);
    EXPECT_EQ(doc["mismatches"], 0);
    std::size_t equal = 0, read = 0;
    for (const auto& b : doc["blocks"]) {
        const int x = b[0], y = b[1], z = b[2], id = b[3], meta = b[4];
        ++read;
        // A canvas state packs the id above four bits of meta: id 35 with meta 14 is 35 * 16 + 14
        // = 574.
        if (built->canvas.get(x, y, z) == ((id << 4) | meta)) ++equal;
    }
    // The two counts work together: this one catches missing or extra blocks, the next catches
    // wrong ones.
    EXPECT_EQ(read, built->canvas.blocks().size());
    EXPECT_EQ(equal, read);
    std::printf("%s: %zu non-air blocks read back in %d chunks\n", slug.c_str(), read,
                doc["chunks"].get<int>());

    const auto tiles = testkit::run_node("maps-world.js", {"tiles", region});
    ASSERT_EQ(tiles.exit_code, 0) << tiles.err;
    const json entities = json::parse(tiles.out);
    EXPECT_EQ(entities.size(), built->canvas.block_entities().size());
    std::map<std::string, int> kinds;
    for (const auto& e : entities) {
        const types::BlockPos p{e["x"].get<int>(), e["y"].get<int>(), e["z"].get<int>()};
        auto it = built->canvas.block_entities().find(p);
        // Must stop the test here, because the iterator is dereferenced below.
        ASSERT_NE(it, built->canvas.block_entities().end()) << e.dump();
        auto want = nbt::from_bytes(it->second.nbt);
        ASSERT_TRUE(want.has_value());
        EXPECT_EQ(e, maps_test::simplified(want->second));
        ++kinds[e["id"].get<std::string>()];
        if (e["id"] == "Sign") {
            for (const char* key : {"Text1", "Text2", "Text3", "Text4"})
                EXPECT_TRUE(e.contains(key)) << e.dump();
        }
    }
    std::printf("%s: block entities", slug.c_str());
    for (const auto& [id, n] : kinds) std::printf(" %s %d", id.c_str(), n);
    std::printf("\n");

    const auto* map_row = find_original_world_row(slug);
    ASSERT_NE(map_row, nullptr);
    for (const auto& h : arena_headers_for(*map_row))
        EXPECT_EQ(testkit::read_file(dir / "config" / (h.id + ".toml")),
                  render_arena_toml(*map_row, h, *built))
            << h.id;
}

// The slug is also the test name, so slugs must be unique and hold only characters GoogleTest
// accepts in names.
INSTANTIATE_TEST_SUITE_P(BuiltIn, WrittenMap,
                         ::testing::ValuesIn(testing_subset::slow_test_slugs()),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace orvane::world::original_maps
