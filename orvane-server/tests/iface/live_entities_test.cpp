// Real clients record sidebars, teams, NPCs, holograms, mobs, objects and
// passenger links that the probe plug-in makes, built in and loaded from its
// library.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "live_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Drives a running server with probe commands while client bots record what they receive, then
// checks the recordings. Chat marks sent between the commands split each recording into steps:
// chat_seq finds a mark's sequence number and between cuts out the records lying between two
// marks. The order is therefore start, connect bots, wait for their spawn, alternate marks and
// commands, and call finish before reading records. Some checks also read the server's player
// objects while the bots are still connected.
class LiveEntities : public LiveProbe {
protected:
    void mark(const std::vector<std::string>& players, const std::string& text) {
        // A failed ASSERT in a helper returns from the helper alone. The test goes on without its
        // mark, and the step that needs it then comes out wrong.
        for (const auto& p : players)
            ASSERT_EQ(probe("probe send_message " + p + " " + text), "ok");
    }
};

int chat_seq(const json& bot, const std::string& text) {
    for (const auto& c : bot["chat"])
        if (c["text"] == text) return c["seq"];
    // With a missing mark as the end, between finds no record numbered below -1 and the step is
    // empty.
    return -1;
}

std::vector<json> between(const json& list, int from, int to) {
    std::vector<json> out;
    // Chat and the other record kinds share one numbering, which is what lets a chat mark bound a
    // list of another kind. The end mark's own number is excluded.
    for (const auto& e : after(list, from))
        if (e["seq"].get<int>() < to) out.push_back(e);
    return out;
}

TEST_P(LiveEntities, SidebarAndTeamsSendOnlyDifferences) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha"));
    const std::vector<std::string> me{"Alpha"};
    // 40 characters are more than an objective title may have in this protocol; the client is
    // expected to receive the first 32.
    const std::string title(40, 'T');
    mark(me, "step-draw");
    ASSERT_EQ(
        probe("probe set_sidebar_scoreboard Alpha " + title + "|Beds|Red: 1|Blue: 2|Green|orvane"),
        "ok");
    // The second draw is identical, so between this mark and the next no score or objective may
    // arrive.
    mark(me, "step-same");
    ASSERT_EQ(
        probe("probe set_sidebar_scoreboard Alpha " + title + "|Beds|Red: 1|Blue: 2|Green|orvane"),
        "ok");
    // One text changes. A score is known to the client by its text, so the old name has to be
    // removed and the new one added.
    mark(me, "step-line");
    ASSERT_EQ(
        probe("probe set_sidebar_scoreboard Alpha " + title + "|Beds|Red: 1|Blue: 0|Green|orvane"),
        "ok");
    mark(me, "step-clear");
    ASSERT_EQ(probe("probe clear_sidebar_scoreboard Alpha"), "ok");
    // The second clear finds no sidebar, and the step must still hold one objective removal, not
    // two.
    ASSERT_EQ(probe("probe clear_sidebar_scoreboard Alpha"), "ok");
    mark(me, "step-teams");
    // Creates red with Bravo in it. The same call with another colour updates the team, and with
    // another player adds him to it.
    ASSERT_EQ(probe("probe set_tablist_team Alpha red Bravo §c - 12"), "ok");
    ASSERT_EQ(probe("probe set_tablist_team Alpha red Bravo §4 - 12"), "ok");
    ASSERT_EQ(probe("probe set_tablist_team Alpha red Charlie §4 - 12"), "ok");
    // Bravo moves to blue while Charlie stays in red, so the later removal of Bravo from red names
    // a player who has already left it.
    ASSERT_EQ(probe("probe set_tablist_team Alpha blue Bravo §9 - 9"), "ok");
    ASSERT_EQ(probe("probe remove_tablist_team_entry Alpha red Bravo"), "ok");
    ASSERT_EQ(probe("probe remove_tablist_team_entry Alpha red Charlie"), "ok");
    ASSERT_EQ(probe("probe set_tablist_header_footer Alpha §6Orvane|§7DizEraz"), "ok");
    mark(me, "step-end");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    const auto& a = r["Alpha"];
    const auto step = [&](const std::string& from, const std::string& to, const char* kind) {
        return between(a[kind], chat_seq(a, from), chat_seq(a, to));
    };
    const auto objectives = step("step-draw", "step-same", "objectives");
    ASSERT_EQ(objectives.size(), 1U) << a["objectives"];
    EXPECT_EQ(objectives[0]["name"], "orvane_sb");
    EXPECT_EQ(objectives[0]["text"], std::string(32, 'T'));
    EXPECT_EQ(step("step-draw", "step-same", "displays").size(), 1U);
    // The title is not a score: the five texts after it are.
    EXPECT_EQ(step("step-draw", "step-same", "scores").size(), 5U);
    EXPECT_TRUE(step("step-same", "step-line", "scores").empty());
    EXPECT_TRUE(step("step-same", "step-line", "objectives").empty());
    const auto changed = step("step-line", "step-clear", "scores");
    ASSERT_EQ(changed.size(), 2U) << a["scores"];
    EXPECT_EQ(changed[0]["name"], "Blue: 2");
    EXPECT_EQ(changed[0]["action"], 1);
    EXPECT_EQ(changed[1]["name"], "Blue: 0");
    // Scores count down from the top, 5, 4, 3 and so on. The third line therefore keeps value 3
    // and its place when its text changes.
    EXPECT_EQ(changed[1]["value"], 3);
    const auto cleared = step("step-clear", "step-teams", "objectives");
    ASSERT_EQ(cleared.size(), 1U);
    EXPECT_EQ(cleared[0]["action"], 1);

    std::vector<std::pair<std::string, int>> modes;
    for (const auto& t : step("step-teams", "step-end", "teams"))
        modes.emplace_back(t["team"].get<std::string>(), t["mode"].get<int>());
    // Six team calls give five packets. Mode 0 creates, 2 updates, 3 adds players and 4 removes
    // them; the two removals from red together cause a single mode 4.
    const std::vector<std::pair<std::string, int>> want{
        {"red", 0}, {"red", 2}, {"red", 3}, {"blue", 0}, {"red", 4}};
    EXPECT_EQ(modes, want);
    const auto hf = step("step-teams", "step-end", "header_footers");
    ASSERT_EQ(hf.size(), 1U);
    EXPECT_EQ(hf[0]["footer"], "DizEraz");
}

TEST_P(LiveEntities, NpcsHologramsAndWorldEntitiesReachTheirViewers) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(testkit::wait_until("Alpha's spawn chunks", 20s, [&] {
        // The read guard lives for one poll and is released between tries, so the server can go on
        // changing the state while this waits.
        auto l = alpha->state.read();
        return l->loaded_chunks.size() >= 81;
    }));
    const auto at = alpha->snapshot().location;
    const std::vector<std::string> me{"Alpha"};
    const auto place = [&](double dx, double y) {
        // fmt prints a double with as many digits as it takes to read the same value back, so 48.0
        // and 48.01 stay on their two sides of the viewing limit.
        return fmt::format("{} {} {}", at.x + dx, y, at.z);
    };
    mark(me, "step-npc");
    const std::string npc =
        probe("probe spawn_npc shop world " + place(48.0, at.y) + " 0 0 §aShop T3J2YW5lU2tpbg==");
    // A hundredth of a block too far: the NPC exists and has an id, but Alpha must not be sent it.
    EXPECT_NE(probe("probe spawn_npc guide world " + place(48.01, at.y) + " 0 0 Guide"), "0");
    // One close enough to be in sight: its tab entry leaves 20 ticks later.
    const std::string near = probe("probe spawn_npc host world " + place(2.0, at.y) + " 0 0 Host");
    ASSERT_TRUE(testkit::wait_until("the close NPC's tab entry leaves", 10s, [&] {
        // Two removals are pending at first, for shop and host. The one for shop, 48 blocks off,
        // stays queued, so the size falls to 1 and not to 0.
        auto g = alpha->pending_npc_tab_removals.lock();
        return g->size() == 1;
    }));
    // The tick that took the entry out sends the removal after letting go of the queue:
    // once that tick is over the removal is queued ahead of the next mark.
    ASSERT_TRUE(live.wait_ticks(2));
    mark(me, "step-despawn");
    // Despawns the far NPC while its tab entry is still pending, so the removal has to be sent
    // now.
    ASSERT_EQ(probe("probe despawn_npc " + npc), "ok");
    mark(me, "step-hologram");
    const std::string lines =
        probe("probe spawn_hologram top world " + place(2, 70) + " DizEraz|Beds|Go");
    mark(me, "step-mob");
    const std::string mob = probe("probe spawn_mob world 54 " + place(2, at.y));
    // dx is measured from the spawn point and not from the last move, which is why the calls below
    // add up the earlier steps.
    const auto move = [&](double dx, double yaw) {
        return probe(fmt::format("probe move_entity world {} {} {} {} {} 0", mob, at.x + 2 + dx,
                                 at.y, at.z, yaw));
    };
    // The steps are whole 32nds of a block: 124 and 127 fit a signed byte, and the 4.0 added next
    // is 128, which does not. Flooring does not alter such steps, so the result does not depend on
    // where Alpha stands.
    ASSERT_EQ(move(124.0 / 32, 0), "ok");
    ASSERT_EQ(move(124.0 / 32 + 127.0 / 32, 0), "ok");
    ASSERT_EQ(move(124.0 / 32 + 127.0 / 32 + 4.0, 0), "ok");
    // Same place with a new yaw: a look without a move.
    ASSERT_EQ(move(124.0 / 32 + 127.0 / 32 + 4.0, 90), "ok");
    mark(me, "step-object");
    const std::string object =
        probe("probe spawn_object world 10 " + place(3, at.y + 1) + " 0.5 0 0 0");
    EXPECT_NE(probe("probe spawn_dropped_item world " + place(-2, at.y) + " 264 16"), "0");
    EXPECT_NE(probe("probe spawn_dropped_item world " + place(-2, at.y) + " 264 48"), "0");
    // The two stacks lie on the same spot and are counted by items, 16 + 48.
    EXPECT_EQ(probe("probe count_dropped_items_near world " + place(-2, at.y) + " 1 264"), "64");
    mark(me, "step-end");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    const auto& a = r["Alpha"];
    const auto step = [&](const std::string& from, const std::string& to, const char* kind) {
        return between(a[kind], chat_seq(a, from), chat_seq(a, to));
    };
    const int npc_id = std::stoi(npc);
    ASSERT_GT(npc_id, 0);
    const auto tabs = step("step-npc", "step-despawn", "tab_adds");
    // One entry each for shop and host, in spawn order. The guide would make a third.
    ASSERT_EQ(tabs.size(), 2U) << a["tab_adds"];
    EXPECT_EQ(tabs[0]["textures"], "T3J2YW5lU2tpbg==");
    const auto spawns = step("step-npc", "step-despawn", "spawns");
    ASSERT_EQ(spawns.size(), 2U) << a["spawns"];
    EXPECT_EQ(spawns[0]["entity_id"], npc_id);
    EXPECT_EQ(spawns[1]["entity_id"], std::stoi(near));
    // The tab entry has to come before the spawn, or the client has no profile for the new player
    // entity.
    EXPECT_LT(tabs[0]["seq"], spawns[0]["seq"]);
    const auto teams = step("step-npc", "step-despawn", "teams");
    ASSERT_EQ(teams.size(), 2U) << a["teams"];
    EXPECT_EQ(teams[0]["team"], "_orvane_npcs");
    EXPECT_EQ(teams[0]["mode"], 0);
    EXPECT_EQ(teams[0]["name_tags"], "never");
    // The team is created once for this viewer; the second NPC is added to it with mode 3.
    EXPECT_EQ(teams[1]["mode"], 3);
    const auto delayed = step("step-npc", "step-despawn", "tab_removes");
    ASSERT_EQ(delayed.size(), 1U) << a["tab_removes"];
    // The delayed removal belongs to the second entry, the near NPC; the first one's comes in the
    // next step.
    EXPECT_EQ(delayed[0]["uuid"], tabs[1]["uuid"]);
    const auto destroyed = step("step-despawn", "step-hologram", "destroys");
    ASSERT_EQ(destroyed.size(), 1U);
    EXPECT_EQ(destroyed[0]["ids"], json::array({npc_id}));
    EXPECT_EQ(step("step-despawn", "step-hologram", "tab_removes").size(), 1U);
    EXPECT_EQ(step("step-despawn", "step-hologram", "teams").at(0)["mode"], 4);

    const auto holo = step("step-hologram", "step-mob", "mob_spawns");
    // 70.56 * 32 = 2257.92 is cut to 2257, which reads back as 70.53125; 70.28 * 32 = 2248.96
    // gives 2248, or 70.25.
    ASSERT_EQ(holo.size(), 3U) << a["mob_spawns"];
    EXPECT_EQ(holo[0]["y"], 70.53125);  // 70.56, floored to 1/32 block
    EXPECT_EQ(holo[1]["y"], 70.25);     // 70.28
    EXPECT_EQ(holo[2]["y"], 70.0);
    // The probe answers with the ids separated by commas, so three ids have two commas.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ','), 2) << lines;

    std::vector<std::string> kinds;
    const auto moves = step("step-mob", "step-object", "moves");
    for (const auto& m : moves) kinds.push_back(m["kind"]);
    const std::vector<std::string> want{"rel", "rel", "teleport", "look"};
    ASSERT_EQ(kinds, want);
    EXPECT_EQ(moves[0]["dx"], 124);
    EXPECT_EQ(moves[1]["dx"], 127);
    EXPECT_EQ(step("step-mob", "step-object", "head_looks").size(), 2U);
    const auto objects = step("step-object", "step-end", "object_spawns");
    // The spawned object and the two dropped items, which are sent as objects as well.
    ASSERT_EQ(objects.size(), 3U) << a["object_spawns"];
    EXPECT_EQ(objects[0]["entity_id"], std::stoi(object));
    const auto pushed = step("step-object", "step-end", "velocities");
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed[0]["entity_id"], std::stoi(object));
    // Velocity is sent in 1/8000 of a block per tick: 0.5 * 8000 = 4000.
    EXPECT_EQ(pushed[0]["x"], 4000);
    // The client must know the entity before a velocity for it can take effect.
    EXPECT_LT(objects[0]["seq"], pushed[0]["seq"]);
}

TEST_P(LiveEntities, PassengerChainsEndAsListedAndASneakingRiderGetsOff) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mc:Bravo", "mc:Charlie", "mc:Delta", "mc:Echo"});
    std::map<std::string, PlayerPtr> p;
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}) {
        p[name] = live.wait_for_spawn(run, name);
        ASSERT_TRUE(p[name]) << name;
    }
    ASSERT_TRUE(testkit::wait_until("everyone sees everyone", 20s, [&] {
        for (const auto& [_, x] : p)
            if (x->tracked_players.lock()->size() < 4) return false;
        return true;
    }));
    const auto uuid = [&](const char* n) { return p[n]->uuid().to_string(); };
    // The vehicle comes first and the rider second. Nobody can ride himself.
    EXPECT_EQ(probe("probe set_passenger Alpha Alpha"), "false");
    ASSERT_EQ(probe("probe set_passenger Charlie Alpha"), "true");  // A rides C
    EXPECT_EQ(probe("probe set_passenger Alpha Bravo"), "false");   // A rides: refused
    EXPECT_EQ(probe("probe get_vehicle Bravo"), "none");
    // Ejecting answers with the rider's UUID, or none when there was no rider.
    ASSERT_EQ(probe("probe eject_passenger Charlie"), uuid("Alpha"));
    ASSERT_EQ(probe("probe set_passenger Charlie Bravo"), "true");  // B rides C
    // Sets up two pairs that the next mount has to break up: Bravo on Charlie and Delta on Alpha.
    ASSERT_EQ(probe("probe set_passenger Alpha Delta"), "true");    // A carries D
    const std::vector<std::string> watchers{"Echo"};
    mark(watchers, "step-mount");
    // Bravo has to leave Charlie and Alpha has to lose Delta before Bravo can sit on Alpha. The
    // marks around the call let Echo's recording show these three changes in order.
    ASSERT_EQ(probe("probe set_passenger Alpha Bravo"), "true");
    mark(watchers, "step-chain");
    EXPECT_EQ(probe("probe get_passenger Charlie"), "none");
    EXPECT_EQ(probe("probe get_vehicle Delta"), "none");
    EXPECT_EQ(probe("probe get_passenger Alpha"), uuid("Bravo"));
    ASSERT_EQ(probe("probe set_passenger Bravo Echo"), "false");   // B rides: refused
    ASSERT_EQ(probe("probe set_passenger Echo Delta"), "true");    // E carries D
    // Echo carries Delta and is about to ride. A player is not both vehicle and rider here, so
    // Delta is set down first.
    ASSERT_EQ(probe("probe set_passenger Charlie Echo"), "true");  // E loses D first
    EXPECT_EQ(probe("probe get_vehicle Delta"), "none");
    EXPECT_EQ(probe("probe get_vehicle Echo"), uuid("Charlie"));
    {
        // Alpha's client may still be settling: a move of his reaches his
        // rider a moment later, so the two are read until they agree.
        decltype(p["Alpha"]->snapshot().location) a{}, b{};
        EXPECT_TRUE(testkit::wait_until("Bravo sits on Alpha", 5s,
                                        [&] {
                                            a = p["Alpha"]->snapshot().location;
                                            b = p["Bravo"]->snapshot().location;
                                            // A rider is placed exactly 1.5 above his vehicle with
                                            // the same x and z, so the values are compared without
                                            // a tolerance.
                                            return b.x == a.x && b.y == a.y + 1.5 && b.z == a.z;
                                        }))
            << "Alpha " << a.x << " " << a.y << " " << a.z << ", Bravo " << b.x << " " << b.y << " "
            << b.z;
        // The enclosing block ends this read guard before Bravo is told to sneak, when the server
        // has to change his state again.
        auto l = p["Bravo"]->state.read();
        EXPECT_FALSE(l->location.on_ground);
    }
    // Bravo steers off: the server ejects him.
    ASSERT_EQ(probe("probe send_message Bravo orvane-probe-sneak Bravo"), "ok");
    // The chat text makes Bravo's client sneak. The dismount reaches the server some time later,
    // so the vehicle is polled.
    ASSERT_TRUE(testkit::wait_until("Bravo gets off", 10s,
                                    [&] { return probe("probe get_vehicle Bravo") == "none"; }));
    // The dismount has to clear both ends of the link, so Alpha has no passenger left to eject.
    EXPECT_EQ(probe("probe eject_passenger Alpha"), "none");
    mark(watchers, "step-end");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Echo")) << r;
    const auto& e = r["Echo"];
    const auto attaches =
        between(e["attaches"], chat_seq(e, "step-mount"), chat_seq(e, "step-chain"));
    // Both detaches, with vehicle -1, come before the attach. In another order a client could show
    // a player as vehicle and rider at once.
    ASSERT_EQ(attaches.size(), 3U) << e["attaches"];
    EXPECT_EQ(attaches[0]["entity_id"], p["Bravo"]->entity_id.raw());
    EXPECT_EQ(attaches[0]["vehicle_id"], -1);
    EXPECT_EQ(attaches[1]["entity_id"], p["Delta"]->entity_id.raw());
    EXPECT_EQ(attaches[1]["vehicle_id"], -1);
    EXPECT_EQ(attaches[2]["vehicle_id"], p["Alpha"]->entity_id.raw());
}

// Each test runs once with the plug-in built in and once loaded from its library, with the same
// expected records.
INSTANTIATE_TEST_SUITE_P(Forms, LiveEntities, ::testing::Values(Form::built_in, Form::library),
                         form_name);

}  // namespace
}  // namespace orvane::server::ifacetest
