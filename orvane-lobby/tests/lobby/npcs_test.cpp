// NPCs and holograms: skins, count lines, the look pass and the refresh.
#include <cmath>

#include "fixture.hpp"
#include "orvane/lobby/npc_skins.hpp"

namespace {

using namespace lobby_test;
using namespace orvane::lobby;

// Tables of cases check the skin, count-line and angle functions on their own. The runtime tests
// enable a LobbyRuntime on the fixture's server and read back the calls, looks and entities it
// recorded. They work in steps on one runtime, so an expected count depends on what earlier passes
// already sent.
TEST(LobbySkins, TheFirstRuleThatAppliesChoosesTheSkin) {
    const auto key1 = lookup_builtin_npc_skin(builtin_skin_keys[0]);
    const auto key3 = lookup_builtin_npc_skin(builtin_skin_keys[2]);
    ASSERT_TRUE(key1 && key3);
    using O = std::optional<std::string>;
    struct Case {
        const char* id;
        O name, value, signature;
        ResolvedSkin expect;
    };
    // A non-blank value beats any name and is kept untrimmed, while a blank signature is dropped.
    // Next comes the name, trimmed and matched without regard to case; "none" or an unknown name
    // gives no skin and does not fall back to the id. Without either, the id decides and must
    // match exactly, so DZ_SOLO gets nothing.
    const Case cases[] = {
        {"dz_solo", {}, {}, {}, {key1->first, key1->second}},
        {"DZ_SOLO", {}, {}, {}, {}},
        {"other", {}, {}, {}, {}},
        {"dz_solo", O{"none"}, O{" \t"}, {}, {}},
        {"dz_solo", O{"NONE"}, {}, {}, {}},
        {"dz_solo", O{"  NoVa "}, {}, {}, {key3->first, key3->second}},
        {"dz_solo", O{"unknown"}, {}, {}, {}},
        {"x", O{"nova"}, O{" v "}, O{" "}, {O{" v "}, {}}},
        {"x", {}, O{"v"}, O{"s"}, {O{"v"}, O{"s"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(resolve_lobby_npc_skin(c.id, c.name, c.value, c.signature), c.expect);
    }
}

TEST(LobbySkins, TheBuiltInTableHasEntriesOfTheStatedForm) {
    const std::size_t key_lengths[] = {5, 7, 4, 6};
    const std::size_t value_lengths[] = {668, 672, 668, 668};
    for (std::size_t i = 0; i < 4; ++i) {
        const BuiltinSkin& s = builtin_npc_skins()[i];
        EXPECT_EQ(s.key.size(), key_lengths[i]);
        EXPECT_EQ(s.value.size(), value_lengths[i]);
        // Base64 packs 3 bytes into 4 characters: 684 / 4 * 3 = 513, less one for the single pad.
        EXPECT_EQ(s.signature.size(), 684U);
        EXPECT_TRUE(s.signature.ends_with("=") && !s.signature.ends_with("=="));  // 512 bytes
    }
}

TEST(LobbyHolograms, JoinAndQuickJoinLinesEndWithTheirCount) {
    FakeDizeraz dz;
    dz.mode_counts["Solo"] = 3;
    dz.playing = 9;
    const std::vector<std::string> three = {"a", "b", "c"};
    struct Case {
        std::string_view action;
        dizeraz_api::DizerazApi* service;
        bool english;
        std::vector<std::string> expect;
    };
    // A null service still yields a count line, showing 0. The action is matched untrimmed, so a
    // leading space leaves the lines unchanged.
    const Case cases[] = {
        {"join_solo", nullptr, true, {"a", "b", "c", "§a0 Playing"}},
        {"join_solo", &dz, false, {"a", "b", "c", "§a3 人正在游玩"}},
        {"quick_join", &dz, true, {"a", "b", "c", "§a9 Playing"}},
        {" join_solo", &dz, true, three},
        {"stats", &dz, true, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(render_npc_hologram_lines(three, c.action, c.service, c.english), c.expect);
    }
}

class LobbyNpcs : public LobbyFixture {};

TEST_F(LobbyNpcs, EnableSpawnsTheSetAndTheRefreshSendsOnlyChanges) {
    publish_dizeraz();
    LobbyRuntime& rt = enable();
    const auto npcs = rt.active_npcs();
    ASSERT_EQ(npcs.size(), 7U);
    EXPECT_EQ(server->call_count("spawn_npc"), 7U);
    EXPECT_EQ(npcs[0].rendered_lines.back(), "§a0 Playing");
    EXPECT_EQ(npcs[4].rendered_lines.size(), 3U);  // stats: no count line
    ASSERT_EQ(server->spawned_npcs.size(), 7U);
    EXPECT_TRUE(server->spawned_npcs[0].skin_value.has_value());
    EXPECT_EQ(server->spawned_npcs[0].world, "dz_lobby");
    const auto holo = server->entity(npcs[0].hologram_entity_ids.back());
    ASSERT_TRUE(holo);
    EXPECT_DOUBLE_EQ(holo->location.y, 66.0 + 2.2);

    server->clear_records();
    rt.refresh_holograms(*server, *services);
    EXPECT_EQ(server->call_count("update_hologram"), 0U);
    dizeraz->mode_counts["Solo"] = 2;
    rt.refresh_holograms(*server, *services);
    EXPECT_EQ(server->call_count("update_hologram"), 1U);
    // The id comes from the copy taken before the refresh, so this also shows that the entity is
    // renamed in place, not replaced.
    EXPECT_EQ(server->entity(npcs[0].hologram_entity_ids.back())->name, "§a2 Playing");
    rt.refresh_holograms(*server, *services);
    EXPECT_EQ(server->call_count("update_hologram"), 1U);
}

TEST_F(LobbyNpcs, TheLookPassTurnsTowardTheNearestPlayerWithinTenBlocks) {
    LobbyConfig cfg;
    cfg.npcs = {npc_at("n", "N", "")};
    LobbyRuntime& rt = enable(cfg);
    const Uuid far = server->add_player("Far", "dz_lobby", {0.0, 64.0, 10.01});
    rt.update_npc_looks(*server);
    EXPECT_TRUE(server->looks.empty());
    // Far at 10.01 drew no look, but Edge at exactly 10.0 does: the range includes its end.
    const Uuid edge = server->add_player("Edge", "dz_lobby", {10.0, 64.0, 0.0});
    rt.update_npc_looks(*server);
    ASSERT_EQ(server->looks.size(), 1U);
    EXPECT_NEAR(server->looks[0].yaw, -90.0F, 0.01F);
    rt.update_npc_looks(*server);  // same bytes: nothing sent
    EXPECT_EQ(server->looks.size(), 1U);
    server->remove_player(edge);
    server->remove_player(far);
    server->add_player("Above", "dz_lobby", {0.0, 70.0, 0.0});
    rt.update_npc_looks(*server);
    ASSERT_EQ(server->looks.size(), 2U);
    EXPECT_NEAR(server->looks[1].pitch, -90.0F, 0.01F);
    // Straight overhead the horizontal offset is zero and gives no direction, so the yaw must
    // still come out as a number, not NaN.
    EXPECT_TRUE(std::isfinite(server->looks[1].yaw));
}

TEST_F(LobbyNpcs, RespawningWithNoNpcsDespawnsTheOldSet) {
    LobbyRuntime& rt = enable();
    const std::size_t entities = server->entity_count();
    EXPECT_GT(entities, 7U);
    rt.config.write([](LobbyConfig& c) { c.npcs.clear(); });
    rt.spawn_all_npcs(*server, *services);
    EXPECT_TRUE(rt.active_npcs().empty());
    // Zero means the hologram lines went too, not just the seven NPCs.
    EXPECT_EQ(server->entity_count(), 0U);
}

TEST_F(LobbyNpcs, AngleBytesWrapAndClamp) {
    // A full turn is 256 steps and fractions round down, also below zero: 359.9 gives 255.93,
    // hence 255; -42 gives -29.87, which becomes -30 and wraps to 226. Cutting toward zero would
    // give 227.
    const std::pair<float, int> cases[] = {{0.0F, 0},     {90.0F, 64}, {-90.0F, 192},
                                           {359.9F, 255}, {720.0F, 0}, {-42.0F, 226}};
    for (const auto& [deg, byte] : cases) EXPECT_EQ(angle_byte(deg), byte) << deg;
}

}  // namespace
