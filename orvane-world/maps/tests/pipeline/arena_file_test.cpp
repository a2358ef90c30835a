// The arena file of a built map.
#include <gtest/gtest.h>

#include "orvane/world/original_maps/original_maps.hpp"

namespace orvane::world::original_maps {
namespace {

// Checks the text render_arena_toml writes for a map, and the arena headers arena_headers_for
// derives from a row of the slug table. The renderer takes three inputs: this spec for the name,
// theme and layout comments, a header for the keys that vary by mode, and a world for the
// coordinates. No map is built here; sample() fills the world by hand. Expected strings are exact,
// so a change of key order, spacing or number format shows up.
const OriginalWorldSpec kSpec{
    "test_keep", "Test Keep", "测试要塞", "two bases facing each other", "a test", 2};

// Values are picked to exercise the formatting: void_y -0.04 must print as 0.0 without a minus
// sign, and pitch 34.1597 as 34.2. Teams and generators stay empty, so a test adds just those it
// needs.
BuiltArenaWorld sample() {
    BuiltArenaWorld w;
    w.slug = "test_keep";
    w.void_y = -0.04;
    w.waiting_lobby = {0.5, 116, 0.5};
    w.spectator_spawn = {0.5, 88, -27.5, 0.0F, 34.1597F, false};
    w.bounds_min = {-120, 0, -120};
    w.bounds_max = {77, 110, 58};
    return w;
}

TEST(ArenaFile, EmptyMapEndsWithItsBounds) {
    const ArenaFileHeader h{
        "test_keep_4v4", "测试要塞 · 4v4 (Test Keep 4v4)", "4v4", "arena_test_keep", 2, 8, 4};
    const std::string text = render_arena_toml(kSpec, h, sample());
    // Points print with one decimal (116 becomes 116.0) while the bounds stay integers. world_dir
    // ends in the bare slug, not in the id with its mode suffix.
    EXPECT_EQ(text,
              "# Orvane 100% Original DizEraz Arena: Test Keep (测试要塞)\n"
              "# Theme: a test\n"
              "# Layout: two bases facing each other | Mode: 4v4\n"
              "\n"
              "id = \"test_keep_4v4\"\n"
              "display_name = \"测试要塞 · 4v4 (Test Keep 4v4)\"\n"
              "mode = \"4v4\"\n"
              "min_players = 2\n"
              "max_players = 8\n"
              "team_size = 4\n"
              "world_name = \"arena_test_keep\"\n"
              "world_dir = \"maps/arenas/test_keep\"\n"
              "void_y = 0.0\n"
              "\n"
              "[waiting_lobby]\nx = 0.5\ny = 116.0\nz = 0.5\nyaw = 0.0\npitch = 0.0\n"
              "\n"
              "[spectator_spawn]\nx = 0.5\ny = 88.0\nz = -27.5\nyaw = 0.0\npitch = 34.2\n"
              "\n"
              "[bounds_min]\nx = -120\ny = 0\nz = -120\n"
              "\n"
              "[bounds_max]\nx = 77\ny = 110\nz = 58\n");
}

TEST(ArenaFile, TeamsGeneratorsAndRounding) {
    auto w = sample();
    BuiltTeam t;
    t.color = "red";
    // 2.25 and -2.25 are exact in binary, so they are true ties: they must go away from zero to
    // 2.3 and -2.3, where half-to-even would give 2.2. Yaw 179.99 rounds to 180.0 and is not
    // wrapped to -180.
    t.spawn = {2.25, 65, -2.25, 179.99F};
    t.bed_foot = {0, 65, -45};
    t.bed_head = {0, 65, -44};
    t.forge = {0.5, 65, -54.5};
    t.shop_npc = {5.5, 65, -51.5, 68.2F};
    t.upgrade_npc = {-4.5, 65, -51.5, -68.2F};
    w.teams.push_back(t);
    w.diamond_generators.push_back({33.5, 66, -18.5});
    const ArenaFileHeader h{"x", "y", "4v4", "w", 2, 8, 4};
    const std::string text = render_arena_toml(kSpec, h, w);
    EXPECT_NE(
        text.find("\n[[teams]]\ncolor = \"red\"\n"
                  "spawn = { x = 2.3, y = 65.0, z = -2.3, yaw = 180.0, pitch = 0.0 }\n"
                  "bed_foot = { x = 0, y = 65, z = -45 }\n"
                  "bed_head = { x = 0, y = 65, z = -44 }\n"
                  "forge = { x = 0.5, y = 65.0, z = -54.5 }\n"
                  "shop_npc = { x = 5.5, y = 65.0, z = -51.5, yaw = 68.2, pitch = 0.0 }\n"
                  "upgrade_npc = { x = -4.5, y = 65.0, z = -51.5, yaw = -68.2, pitch = 0.0 }\n"),
        std::string::npos)
        << text;
    // Without emerald generators the diamond table closes the file, after the teams.
    EXPECT_TRUE(text.ends_with("\n[[diamond_generators]]\nx = 33.5\ny = 66.0\nz = -18.5\n"))
        << text;
}

TEST(ArenaFile, HeadersPerTeamCountAndRush) {
    // The row lookup is dereferenced unchecked, so a slug passed here must exist in the table.
    auto ids = [](std::string_view slug) {
        std::vector<std::string> out;
        for (const auto& h : arena_headers_for(*find_original_world_row(slug)))
            out.push_back(h.id + "/" + h.mode);
        return out;
    };
    // Solo keeps the bare slug as its id; the other ordinary modes append their name. Rush comes
    // last and takes the slug's first word, so amber_bastion gives rush_amber, and its two-team
    // form ends in _4v4.
    EXPECT_EQ(ids("sunspire"),
              (std::vector<std::string>{"sunspire/solo", "sunspire_doubles/doubles",
                                        "rush_sunspire/rush"}));
    EXPECT_EQ(ids("zevivade"),
              (std::vector<std::string>{"zevivade_trios/trios", "zevivade_quads/quads"}));
    EXPECT_EQ(ids("amber_bastion"),
              (std::vector<std::string>{"amber_bastion_trios/trios", "amber_bastion_quads/quads",
                                        "rush_amber/rush"}));
    EXPECT_EQ(ids("oasis_duel"),
              (std::vector<std::string>{"oasis_duel_4v4/4v4", "rush_oasis_4v4/rush"}));
    EXPECT_EQ(ids("clockwork_foundry").back(), "rush_clockwork/rush");
    EXPECT_EQ(ids("twin_keeps"), (std::vector<std::string>{"twin_keeps_4v4/4v4"}));
}

}  // namespace
}  // namespace orvane::world::original_maps
