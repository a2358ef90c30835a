// Canonical digests of the eighteen maps, building twice, validation with the
// lighting audit and the cross-map diversity check.
#include <gtest/gtest.h>

#include <map>

#include "map_subset.hpp"
#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

// SHA-256 over "x y z state\n" of the canvas handed to finalization, sorted by
// (x, y, z). Any process on any build must reproduce these.
const std::map<std::string_view, std::string_view> kDigests{
    {"sunspire", "75ab25a313ca2d169b4409170aa67bbe0016b57083202c58646937c1c491f721"},
    {"jade_pagoda", "14e6174d1b55dd69c2e033f8269aadd825b10fea59635ab5590d1154bb0e3ec2"},
    {"frostfjord", "245f0fa1ed2b49dcc8137d7d3f4b3e748990b8beef8d83e76ac3ebed7e58c99a"},
    {"clockwork_foundry", "c5645a3674035ce76b8929d3140acc9069fc7da0128233e3e81613c5d9d391cb"},
    {"coral_atoll", "60b799c2b8eb97c049cf24d3eb0b18a8f2a363c8711aacdb0b737757a42274d2"},
    {"sakura_shrine", "b9f21d7957c8306817f8112f096219c32ae8342eb724e587a8d110757e92c098"},
    {"ember_caldera", "7f94d798f7f9dbc272e65e0cddd0ded7915ff81041dbb377153ba3336fb19d0e"},
    {"windmill_vale", "af14179667e92fd4d3d41f94b5c7c705a9136464aa2e838f481521e7afdcbd59"},
    {"zevivade", "21f7803c65afbcb411d3464f90c5fdf225f6423bb2fab4fe513e6b2ad57fd43f"},
    {"sky_citadel", "d550f5fcee52445d9835385b403b2dec88482fc37de7a9bf2ac4cc5e759e92fe"},
    {"emerald_ruins", "f443b5411373f111807eb420e3520daf79651d0bd7cd227c677cec68c0764e87"},
    {"venetian_canals", "c1ce5b4288d6b741d52922b6dddd764b55b7e63c427891d6917b9e5987810ca8"},
    {"crystal_caverns", "94b97665520d57dae8ce1241aac5a926293618ac23c8b4cfae89faa6340efedd"},
    {"amber_bastion", "d144b432106b35c6b2f994350283b0425e8919ba9ca00655ba7d937c8037c24f"},
    {"twin_keeps", "10f4e744ad00a3013dad1d5a2767a32ec71adfeaa63a50924b31a3b73111544a"},
    {"oasis_duel", "3a9b40e4268710c74f577b58c80e0eef3ff623329968f0c068942fbc01592d7e"},
    {"glacier_rift", "cfbe6d8956d2f8f8f8419cab08cf72aa6be297cefdaba445aa6761ad94721825"},
    {"crimson_sanctum", "4c6c4af41b32da7f95a96c0790560d2beec4d784c27a625225390c0770668bd0"},
};

// With equal sizes and distinct slugs in the rows, finding each row in the table means the two
// match one to one. It also means that kDigests.at below finds an entry for each built-in slug.
TEST(Digests, OnePerMap) {
    ASSERT_EQ(kDigests.size(), original_world_rows().size());
    for (const auto& map_row : original_world_rows()) EXPECT_TRUE(kDigests.contains(map_row.slug));
}

class MapBuild : public ::testing::TestWithParam<std::string> {};

// The digest covers block states and positions only, so teams and generators are compared between
// the two builds as well. Comparing with the stored digest catches a change that both builds
// share, and comparing the builds catches state left over from the first one.
TEST_P(MapBuild, ReproducesItsDigestAndBuildsAlikeTwice) {
    const std::string& slug = GetParam();
    auto a = build_raw_world_data(slug);
    auto b = build_raw_world_data(slug);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(arena_digest(*a), kDigests.at(slug));
    EXPECT_EQ(a->canvas.blocks(), b->canvas.blocks());
    EXPECT_EQ(a->teams, b->teams);
    EXPECT_EQ(a->diamond_generators, b->diamond_generators);
    EXPECT_EQ(a->emerald_generators, b->emerald_generators);
}

// Goes through build_original_world_data and not the raw build used above. A returned value is the
// pass; on failure the error message says what was refused.
TEST_P(MapBuild, PassesTheValidatorWithLighting) {
    auto w = build_original_world_data(GetParam());
    ASSERT_TRUE(w.has_value()) << w.error().message();
}

// The slug becomes the case name, so slugs must be unique and hold only characters that GoogleTest
// accepts in a test name.
INSTANTIATE_TEST_SUITE_P(BuiltIn, MapBuild, ::testing::ValuesIn(testing_subset::slow_test_slugs()),
                         [](const auto& param_info) { return param_info.param; });

// The cells are set out of order to show the sorting: x decides first, then y, so "0 64 5"
// precedes "0 65 0" although its z is larger. The state is written as one number: (98 << 4) | 2 is
// 1568 + 2 = 1570.
TEST(Digests, CanonicalLines) {
    MapCanvas c(1);
    c.set(1, 64, 0, 16);
    c.set(0, 65, 0, (98 << 4) | 2);
    c.set(0, 64, 5, 17);
    EXPECT_EQ(canonical_block_lines(c), "0 64 5 17\n0 65 0 1570\n1 64 0 16\n");
}

// Diversity is judged across maps, so all of them are built and kept in memory together.
TEST(AllMaps, AreDiverse) {
    std::vector<BuiltArenaWorld> worlds;
    for (const auto& map_row : original_world_rows()) {
        auto w = build_raw_world_data(map_row.slug);
        ASSERT_TRUE(w.has_value()) << w.error().message();
        worlds.push_back(std::move(*w));
    }
    std::string summary;
    auto diverse = validate_cross_world_diversity(worlds, &summary);
    EXPECT_TRUE(diverse.has_value()) << diverse.error().message();
    // Each team-count group must appear in the summary, so a check that passed over a whole group
    // would not go unnoticed.
    EXPECT_NE(summary.find("Diversity [8T]"), std::string::npos);
    EXPECT_NE(summary.find("Diversity [4T]"), std::string::npos);
    EXPECT_NE(summary.find("Diversity [2T]"), std::string::npos);
}

}  // namespace
}  // namespace orvane::world::original_maps
