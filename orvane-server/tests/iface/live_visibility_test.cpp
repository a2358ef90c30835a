// Real clients see invisibility, hiding, skins, health, effects and pushes
// that the probe plug-in applies, built in and loaded from its library.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "live_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Each test sends marker chat lines between its probe commands, so a client's single stream of
// packets can later be cut into steps. chat_seq() finds a marker's number in the record and
// between() takes the packets that lie between two markers. Packets are thereby tied to the
// command that caused them. A marker must go to every client whose record is cut at it, and its
// text must be unique within the test.
class LiveVisibility : public LiveProbe {
protected:
    // A chat line to the players that splits their records into steps.
    void mark(const std::vector<std::string>& players, const std::string& text) {
        // A failed ASSERT here returns from mark() alone; the calling test goes on.
        for (const auto& p : players)
            ASSERT_EQ(probe("probe send_message " + p + " " + text), "ok");
    }
};

// Gives the seq of the first chat line with this text, or -1. As a lower bound -1 lets in
// everything from the start, as an upper bound it leaves nothing.
int chat_seq(const json& bot, const std::string& text) {
    for (const auto& c : bot["chat"])
        if (c["text"] == text) return c["seq"];
    return -1;
}

// The records of `list` between the two seqs.
std::vector<json> between(const json& list, int from, int to) {
    // Both ends are excluded: from 10 to 14 keeps 11, 12 and 13. The seq is the last element of an
    // array record or the seq field of an object.
    std::vector<json> out;
    for (const auto& e : after(list, from)) {
        const int at = e.is_array() ? e.back().get<int>() : e["seq"].get<int>();
        if (at < to) out.push_back(e);
    }
    return out;
}

// Runs all commands first and checks the records afterwards, step by step. Alpha is the one
// changed; Bravo is the observer, and Alpha's own record is read for the effects on himself.
TEST_P(LiveVisibility, InvisibilityHidingAndSkinsReachTheOtherClient) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mc:Bravo"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha);
    auto bravo = live.wait_for_spawn(run, "Bravo");
    ASSERT_TRUE(bravo);
    ASSERT_TRUE(testkit::wait_until("Bravo sees Alpha", 20s,
                                    [&] { return bravo->is_tracking_player(alpha->uuid()); }));
    // Gives Alpha a helmet, so that the equipment sent when he becomes visible again has something
    // to show.
    ASSERT_EQ(probe("probe set_player_slot Alpha 5 310 1"), "true");
    // Both clients are marked because each record is cut by the seq of the markers in that
    // client's own chat.
    const std::vector<std::string> both{"Alpha", "Bravo"};
    mark(both, "step-invisible");
    ASSERT_EQ(probe("probe set_invisible Alpha 1"), "ok");
    mark(both, "step-visible");
    ASSERT_EQ(probe("probe set_invisible Alpha 0"), "ok");
    mark(both, "step-hide");
    // The viewer comes first and the target second. A player cannot be hidden from himself.
    EXPECT_EQ(probe("probe set_player_hidden Bravo Bravo 1"), "false");
    ASSERT_EQ(probe("probe set_player_hidden Bravo Alpha 1"), "true");
    mark(both, "step-show");
    ASSERT_EQ(probe("probe set_player_hidden Bravo Alpha 0"), "true");
    mark(both, "step-skin");
    EXPECT_EQ(probe("probe set_player_skin Alpha -"), "false");
    ASSERT_EQ(probe("probe set_player_skin Alpha T3J2YW5lU2tpbg== c2lnbmF0dXJl"), "true");
    EXPECT_EQ(probe("probe get_player_skin Alpha"), "T3J2YW5lU2tpbg== c2lnbmF0dXJl");
    mark(both, "step-clear");
    ASSERT_EQ(probe("probe clear_player_skin Alpha"), "true");
    EXPECT_EQ(probe("probe get_player_skin Alpha"), "none");
    mark(both, "step-end");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha") && r.contains("Bravo")) << r;
    const auto& a = r["Alpha"];
    const auto& b = r["Bravo"];
    const int aid = a["entity_id"];
    const auto step = [&](const json& bot, const std::string& from, const std::string& to,
                          const char* kind) {
        return between(bot[kind], chat_seq(bot, from), chat_seq(bot, to));
    };

    // Invisible: the flag to both, four empty armour slots to the other.
    bool own_flag = false;
    // 0x20 is the invisible bit of the entity flags. Metadata without flags is passed over before
    // the bit is read.
    for (const auto& m : step(a, "step-invisible", "step-visible", "metadata"))
        own_flag |= m["entity_id"] == aid && m.contains("flags") && (m["flags"].get<int>() & 0x20);
    EXPECT_TRUE(own_flag) << a["metadata"];
    bool seen_flag = false;
    for (const auto& m : step(b, "step-invisible", "step-visible", "metadata"))
        seen_flag |= m["entity_id"] == aid && m.contains("flags") && (m["flags"].get<int>() & 0x20);
    EXPECT_TRUE(seen_flag) << b["metadata"];
    const auto hidden_gear = step(b, "step-invisible", "step-visible", "equipment");
    // Exactly the armour slots 1 to 4, in ascending order and empty. The held item, slot 0, must
    // not be among them.
    ASSERT_EQ(hidden_gear.size(), 4U) << b["equipment"];
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(hidden_gear[i]["slot"], i + 1);
        EXPECT_TRUE(hidden_gear[i]["item"].is_null());
    }
    const auto back = step(b, "step-visible", "step-hide", "equipment");
    ASSERT_EQ(back.size(), 4U) << b["equipment"];
    // Index 3 is the fourth packet, slot 4, where the helmet is expected if the order is the same
    // as for hiding.
    EXPECT_EQ(back[3]["item"]["id"], 310);

    // Hidden: destroyed, tab entry kept; shown: spawn, head look, equipment in order.
    const auto destroyed = step(b, "step-hide", "step-show", "destroys");
    ASSERT_EQ(destroyed.size(), 1U) << b["destroys"];
    // The packet must name Alpha alone.
    EXPECT_EQ(destroyed[0]["ids"], json::array({aid}));
    EXPECT_TRUE(step(b, "step-hide", "step-show", "tab_removes").empty());
    const auto spawned = step(b, "step-show", "step-skin", "spawns");
    ASSERT_EQ(spawned.size(), 1U) << b["spawns"];
    const auto heads = step(b, "step-show", "step-skin", "head_looks");
    const auto gear = step(b, "step-show", "step-skin", "equipment");
    ASSERT_FALSE(heads.empty());
    ASSERT_FALSE(gear.empty());
    // The client has to know the entity before packets about it arrive, so the spawn comes before
    // the head look and the equipment.
    EXPECT_LT(spawned[0]["seq"], heads[0]["seq"]);
    EXPECT_LT(heads[0]["seq"], gear[0]["seq"]);

    // Skin: a fresh tab entry with the textures and a re-spawn; the owner is sent the world again.
    bool textured = false;
    for (const auto& t : step(b, "step-skin", "step-clear", "tab_adds"))
        textured |= t["textures"] == "T3J2YW5lU2tpbg==";
    EXPECT_TRUE(textured) << b["tab_adds"];
    EXPECT_FALSE(step(b, "step-skin", "step-clear", "spawns").empty());
    EXPECT_FALSE(step(a, "step-skin", "step-clear", "respawns").empty()) << a["respawns"];
    // After the clear a new tab entry without textures must follow; otherwise Bravo would keep the
    // old skin.
    bool bare = false;
    for (const auto& t : step(b, "step-clear", "step-end", "tab_adds"))
        bare |= t["textures"].is_null();
    EXPECT_TRUE(bare) << b["tab_adds"];
}

// Covers effects, pushes and health in three marked steps. Some commands are given values that
// must be refused, clamped or dropped, and the number of recorded packets shows which ones reached
// the client.
TEST_P(LiveVisibility, HealthEffectsAndPushesReachTheClient) {
    ASSERT_TRUE(start());
    auto run = bots({"mf:Alpha", "mc:Bravo"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(live.wait_for_spawn(run, "Bravo"));
    const std::vector<std::string> one{"Alpha"};
    mark(one, "step-effects");
    ASSERT_EQ(probe("probe add_potion_effect Alpha 1 1 400"), "ok");
    // Only the first field is compared, so the rest of the answer may vary.
    EXPECT_EQ(probe("probe get_player_potion_effect Alpha 1").substr(0, 2), "1 ");
    ASSERT_EQ(probe("probe add_potion_effect Alpha 22 1 400"), "ok");
    // Absorption gives 4 points per level, and amplifier 1 is level two: 4 * 2 = 8.
    EXPECT_EQ(probe("probe get_player_absorption Alpha"), "8");
    // The amplifier decides, not the duration: 0 loses to the active 1 despite 1000 ticks, while 2
    // wins with only 10.
    EXPECT_EQ(probe("probe add_potion_effect_if_stronger Alpha 1 0 1000"), "false");
    EXPECT_EQ(probe("probe add_potion_effect_if_stronger Alpha 1 2 10"), "true");
    ASSERT_EQ(probe("probe remove_potion_effect Alpha 22"), "ok");
    EXPECT_EQ(probe("probe get_player_absorption Alpha"), "0");
    mark(one, "step-velocity");
    ASSERT_EQ(probe("probe apply_velocity_with_grace Alpha 0 0.5 0 3"), "ok");
    ASSERT_EQ(probe("probe apply_velocity_with_grace Alpha 10 0 -10 0"), "ok");
    // The command is accepted, yet no velocity packet may follow; the count of two pushes below
    // depends on it.
    ASSERT_EQ(probe("probe apply_velocity Alpha nan 0 0"), "ok");
    ASSERT_EQ(probe("probe anticheat_exempt_ticks Alpha 40"), "ok");
    ASSERT_EQ(probe("probe anticheat_movement_exempt_ticks Alpha 12"), "ok");
    ASSERT_EQ(probe("probe notify_block_placed_for_anticheat world 1 4 1 2 4 2"), "ok");
    ASSERT_EQ(probe("probe anticheat_register_knockback Alpha 0.1 0.2 0.3"), "ok");
    mark(one, "step-health");
    // The three calls try a value that is no number, one above the maximum and one below zero. The
    // client must be sent 20, 20 and finally 0.
    ASSERT_EQ(probe("probe set_health Alpha nan 20"), "ok");
    ASSERT_EQ(probe("probe set_health Alpha 25 20"), "ok");
    ASSERT_EQ(probe("probe set_health Alpha -3 5"), "ok");
    // The dead flag is already set when the command returns.
    EXPECT_TRUE(alpha->dead.load());
    mark(one, "step-end");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha")) << r;
    const auto& a = r["Alpha"];
    const int aid = a["entity_id"];
    const auto step = [&](const std::string& from, const std::string& to, const char* kind) {
        return between(a[kind], chat_seq(a, from), chat_seq(a, to));
    };

    const auto effects = step("step-effects", "step-velocity", "effects");
    // Three packets: effect 1, effect 22 and the stronger effect 1. The refused weaker one must
    // send nothing.
    ASSERT_EQ(effects.size(), 3U) << a["effects"];
    EXPECT_EQ(effects[0]["effect"], 1);
    EXPECT_EQ(effects[0]["amplifier"], 1);
    EXPECT_EQ(effects[2]["amplifier"], 2);
    const auto removed = step("step-effects", "step-velocity", "effect_removals");
    ASSERT_EQ(removed.size(), 1U);
    EXPECT_EQ(removed[0]["effect"], 22);
    bool coloured = false;
    for (const auto& m : step("step-effects", "step-velocity", "metadata"))
        coloured |= m["entity_id"] == aid && m.contains("color") && m["color"] != 0;
    EXPECT_TRUE(coloured) << a["metadata"];

    const auto pushes = step("step-velocity", "step-health", "velocities");
    ASSERT_EQ(pushes.size(), 2U) << a["velocities"];
    // Velocity is sent in units of 1/8000 block per tick, so 0.5 becomes 4000. A push of 10 would
    // be 80000, which does not fit 16 bits and is clamped to 32767, and -10 to -32768.
    EXPECT_EQ(pushes[0]["y"], 4000);
    EXPECT_EQ(pushes[1]["x"], 32767);
    EXPECT_EQ(pushes[1]["z"], -32768);
    const auto kb = ac->calls("register_knockback_with_grace");
    // The two pushes with grace and the direct registration make three calls. The last value of
    // each is the grace, 0 for the direct one.
    ASSERT_EQ(kb.size(), 3U);
    EXPECT_EQ(kb[0].values, (std::vector<double>{0, 0.5, 0, 3}));
    EXPECT_EQ(kb[2].values, (std::vector<double>{0.1, 0.2, 0.3, 0}));
    // The latest call is compared, so earlier exemptions do not matter.
    EXPECT_EQ(ac->calls("exempt_player_ticks").back().values, std::vector<double>{40});
    EXPECT_EQ(ac->calls("grant_movement_exempt_ticks").back().values, std::vector<double>{12});
    EXPECT_EQ(ac->calls("record_recent_block_places").back().blocks.size(), 2U);
    EXPECT_GE(ac->count("apply_potion_effect"), 3U);

    const auto healths = step("step-health", "step-end", "healths");
    // At least three, since more health packets may come in between; the final one is therefore
    // taken from the back.
    ASSERT_GE(healths.size(), 3U) << a["healths"];
    EXPECT_EQ(healths[0]["health"], 20);
    EXPECT_EQ(healths[1]["health"], 20);
    EXPECT_EQ(healths.back()["health"], 0);
    EXPECT_GE(a["deaths"].get<int>(), 1) << a;
}

// Forty headless clients in one world: revealing a hidden batch spawns only
// the targets within the crowded world's range.
TEST_P(LiveVisibility, ACrowdedRevealSpawnsOnlyTargetsInRange) {
    // The skip returns before start(), so no server or clients are launched for the second form.
    if (GetParam() == Form::library) GTEST_SKIP() << "one form is enough for the crowd";
    ASSERT_TRUE(start());
    constexpr int kCount = 40;
    std::vector<std::string> specs, names;
    for (int i = 0; i < kCount; ++i) {
        names.push_back(fmt::format("C{:02}", i));
        specs.push_back("mc:" + names.back());
    }
    auto run = bots(specs);
    std::vector<PlayerPtr> players;
    for (const auto& n : names) {
        players.push_back(live.wait_for_spawn(run, n));
        ASSERT_TRUE(players.back()) << n << ended_connections();
    }
    const auto home = players[0]->snapshot().location;
    std::set<common::Uuid> near;
    std::string targets;
    for (int i = 1; i < kCount; ++i) {
        // Odd numbers go 11 to 19 blocks from C00, even ones 40 to 48. Of the 39 targets 20 are
        // near and 19 far.
        const bool is_near = i % 2 == 1;
        const double dx = (is_near ? 10.0 : 40.0) + i % 10;
        ASSERT_EQ(probe(fmt::format("probe teleport_player {} {} {} {}", names[i], home.x + dx,
                                    home.y, home.z)),
                  "ok");
        if (is_near) near.insert(players[i]->uuid());
        // The leading space lets the list be appended straight to the command. It holds near and
        // far players alike.
        targets += " " + names[i];
    }
    // The tracking must match in both directions before the hide: every near player tracked and no
    // far one. Otherwise late movement would add spawns or destroys of its own.
    ASSERT_TRUE(testkit::wait_until("C00 tracks exactly the near half", 30s, [&] {
        for (int i = 1; i < kCount; ++i)
            if (players[0]->is_tracking_player(players[i]->uuid()) !=
                near.contains(players[i]->uuid()))
                return false;
        return true;
    }));
    ASSERT_EQ(probe("probe set_players_hidden_batch C00 1" + targets), "ok");
    // Placed between hide and reveal, so that spawns from the join and the teleports fall outside
    // the counted range.
    mark({"C00"}, "step-reveal");
    ASSERT_EQ(probe("probe set_players_hidden_batch C00 0" + targets), "ok");
    mark({"C00"}, "step-end");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("C00")) << r;
    const auto& v = r["C00"];
    const auto destroys = after(v["destroys"], -1);
    const auto spawns = between(v["spawns"], chat_seq(v, "step-reveal"), chat_seq(v, "step-end"));
    // The reveal names all 39, but only the 20 near ones may spawn.
    EXPECT_EQ(spawns.size(), near.size()) << v["spawns"];
    for (const auto& s : spawns) {
        const auto id = common::Uuid::parse(s["uuid"].get<std::string>());
        ASSERT_TRUE(id);
        EXPECT_TRUE(near.contains(*id)) << s;
    }
    // The hide went out as one destroy packet of the near half.
    bool one = false;
    // Destroy packets from the teleports may be in the list too, so one of the right size is
    // enough. Even a packet of the whole far half would have 19 ids, not 20.
    for (const auto& d : destroys) one |= d["ids"].size() == near.size();
    EXPECT_TRUE(one) << v["destroys"];
}

INSTANTIATE_TEST_SUITE_P(Forms, LiveVisibility, ::testing::Values(Form::built_in, Form::library),
                         form_name);

}  // namespace
}  // namespace orvane::server::ifacetest
