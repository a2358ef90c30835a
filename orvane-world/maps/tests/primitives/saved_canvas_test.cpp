// A canvas with a sign, a banner, a skull and a flower pot, saved into a world
// folder and read back by prismarine-provider-anvil and prismarine-nbt.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/original_maps/canvas.hpp"
#include "orvane/world/world.hpp"

namespace orvane::world::original_maps::primitives {
namespace {

using nlohmann::json;

// Returns a pointer into the list, so the list must outlive it, or null when no entry has these
// coordinates. Callers assert on null before they read a field.
const json* find_at(const json& list, int x, int y, int z) {
    for (const auto& t : list)
        if (t["x"] == x && t["y"] == y && t["z"] == z) return &t;
    return nullptr;
}

TEST(SavedCanvas, BlockEntitiesReadBackWithPrismarineNbt) {
    MapCanvas c(4);
    constexpr std::array<std::string_view, 4> lines{"DizEraz", "§6Orvane", "\"quoted\"", ""};
    // The four fixtures lie in four different region files: x and z here are positive and
    // negative, then negative and positive for the banner, both positive for the skull and both
    // negative for the pot. Coordinates such as -1 must be floored to chunk -1, not truncated to
    // 0.
    c.place_wall_sign({3, 70, -5}, 2, lines);
    const BannerPattern patterns[] = {{"bs", 1}, {"flo", 15}};
    c.place_standing_banner({-20, 66, 7}, 4, 14, patterns);
    c.place_floor_skull({17, 65, 17}, 3, 8);
    c.place_flower_pot({-1, 64, -1}, "minecraft:sapling", 2);
    // A plain block without an entity, so the file holds five blocks but four entities.
    c.set(0, 63, 0, 1 << 4);

    // Declared before the world, so the folder still exists while the world is open and when the
    // reader runs.
    testkit::TempDir dir;
    {
        World w("saved", std::make_shared<EmptyGenerator>(), AnvilStorage(dir.path()),
                types::Difficulty::Normal, types::Dimension::Overworld);
        // The flush has to come before the save, because saving covers chunks the flush has marked
        // as changed.
        c.flush_to_world(w);
        ASSERT_TRUE(w.save_all_dirty().has_value());
    }
    // The scope above has ended the world's life, so the separate Node process reads what is on
    // disk. Its exit code is checked before parsing, since a failed run need not print JSON.
    const auto peer = testkit::run_node("maps-world.js", {"tiles", (dir / "region").string()});
    ASSERT_EQ(peer.exit_code, 0) << peer.err;
    const json tiles = json::parse(peer.out);
    // The exact count catches an entity that was lost, duplicated or left over, which the lookups
    // by position would not.
    ASSERT_EQ(tiles.size(), 4U) << tiles.dump();

    const json* sign = find_at(tiles, 3, 70, -5);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ((*sign)["id"], "Sign");
    EXPECT_EQ((*sign)["Text1"], "\"DizEraz\"");
    EXPECT_EQ((*sign)["Text2"], "\"§6Orvane\"");
    // The quotes inside the line stay escaped in the stored text, so a game client can parse it as
    // one JSON string.
    EXPECT_EQ((*sign)["Text3"], "\"\\\"quoted\\\"\"");
    EXPECT_EQ((*sign)["Text4"], "\"\"");

    const json* banner = find_at(tiles, -20, 66, 7);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ((*banner)["id"], "Banner");
    // The base colour 14 is saved as 1. The patterns follow the same inversion, 1 to 14 and 15 to
    // 0, and keep their order, which decides what is drawn on top.
    EXPECT_EQ((*banner)["Base"], 15 - 14);
    ASSERT_EQ((*banner)["Patterns"].size(), 2U);
    EXPECT_EQ((*banner)["Patterns"][0]["Pattern"], "bs");
    EXPECT_EQ((*banner)["Patterns"][0]["Color"], 14);
    EXPECT_EQ((*banner)["Patterns"][1]["Pattern"], "flo");
    EXPECT_EQ((*banner)["Patterns"][1]["Color"], 0);

    const json* skull = find_at(tiles, 17, 65, 17);
    ASSERT_NE(skull, nullptr);
    EXPECT_EQ((*skull)["id"], "Skull");
    EXPECT_EQ((*skull)["SkullType"], 3);
    // Rotation 8 is within 0..15 and is stored unchanged.
    EXPECT_EQ((*skull)["Rot"], 8);

    const json* pot = find_at(tiles, -1, 64, -1);
    ASSERT_NE(pot, nullptr);
    EXPECT_EQ((*pot)["id"], "FlowerPot");
    EXPECT_EQ((*pot)["Item"], "minecraft:sapling");
    EXPECT_EQ((*pot)["Data"], 2);

    const auto blocks = testkit::run_node("maps-world.js", {"blocks", (dir / "region").string()});
    ASSERT_EQ(blocks.exit_code, 0) << blocks.err;
    const json doc = json::parse(blocks.out);
    std::size_t matched = 0;
    // Comparing what the reader found catches wrong or extra blocks, since the canvas reads air
    // where nothing was placed. It cannot notice a missing block, so the count after the loop has
    // to match too.
    for (const auto& b : doc["blocks"]) {
        const int x = b[0], y = b[1], z = b[2], id = b[3], meta = b[4];
        EXPECT_EQ(c.get(x, y, z), (id << 4) | meta) << x << " " << y << " " << z;
        ++matched;
    }
    EXPECT_EQ(matched, c.blocks().size());
}

}  // namespace
}  // namespace orvane::world::original_maps::primitives
