// Protocol cheats of real 1.8.9 clients against the built-in anticheat: a held
// slot of 9 or out of range, one slot over and over, flight claimed in
// survival, a transaction answer never asked for, answers out of order,
// keep-alives answered a second late while transactions come at once, and a
// click in mode 7. Each is caught by its own finding of BadPackets, its
// impossible action is undone on the client and it ends in the kick screen,
// while its legit twin (slots walked through, flight denied, answers in
// order, a client slow in both answers alike, clicks in the game's modes) is
// never flagged.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "anticheat_live.hpp"

namespace {

using namespace orvane;
using namespace orvane::anticheat_live;
using namespace std::chrono_literals;

struct Cheat {
    std::string name, tell, twin;
};

// With ORVANE_AC_MATRIX_OUT set (bench/anticheat_matrix.js runs it repeatedly),
// each run appends whether each cheat was caught by its tell and after how
// many cheating packets, and whether each twin was flagged at all.
TEST(AnticheatProtocolLive, EachCheatIsCaughtByItsCheckAndKickedAndNoTwinIs) {
    const std::vector<Cheat> cheats{
        {"SlotNine", "Invalid hotbar slot=9", "SlotWalker"},
        {"SlotFar", "Invalid hotbar slot=-1", "SlotWalker"},
        {"SlotRepeat", "DuplicateSlot slot=3", "SlotWalker"},
        {"Flyer", "Spoofed flying ability", "Lander"},
        {"Forger", "Invalid or duplicate transaction pong (id=-31999)", "Answerer"},
        {"Swapper", "Out-of-order transaction pong", "Answerer"},
        {"LateKeeper", "PingSpoof", "Laggard"},
        {"Clicker7", "Invalid inventory click packet (window=0", "Sorter"},
    };
    const std::vector<std::string> twins{"SlotWalker", "Lander", "Answerer", "Laggard", "Sorter"};
    std::vector<std::string> names;
    for (const auto& c : cheats) names.push_back(c.name);
    names.insert(names.end(), twins.begin(), twins.end());

    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    server::ServerInner& srv = live.server();
    const auto verdicts = record_verdicts(srv);
    auto engine = std::dynamic_pointer_cast<anticheat::CheckEngine>(srv.anticheat);
    ASSERT_NE(engine, nullptr);
    auto world = srv.worlds->get_world(srv.default_world_name);
    const auto spawn = world->spawn_location();
    const types::BlockPos o = cell_of(spawn);
    const int lanes = static_cast<int>(names.size());
    // Built before anyone joins: the clients get it with their chunks.
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2 * lanes; ++z) {
            world->set_block(o.offset(x, -1, z), types::BlockState::from_id_meta(1, 0).raw());
            for (int y = 0; y <= 2; ++y)
                world->set_block(o.offset(x, y, z), types::BlockState::from_id_meta(0, 0).raw());
        }
    auto run = live.run_peer({.script = "anticheat-protocol.js",
                              .args = names,
                              .clients = names,
                              .limit = std::chrono::seconds(150)});
    Players p;
    ASSERT_TRUE(join_all(live, run, names, p));
    std::map<std::string, types::Location> spots;
    for (int i = 0; i < lanes; ++i) {
        const std::string& n = names[static_cast<std::size_t>(i)];
        spots[n] = {o.x + 0.5, static_cast<double>(o.y), o.z + 2.0 * i + 0.5, -90.0F, 0.0F, true};
    }
    ASSERT_TRUE(place_all(srv, *engine, p, spots));
    ASSERT_TRUE(live.wait_ticks(20));
    for (const auto& n : names) live.barrier(p[n], "go");
    for (const auto& c : cheats) ASSERT_TRUE(run.wait_mark(c.name + " finished", 60s)) << c.name;
    ASSERT_TRUE(run.wait_mark("acted", 30s));
    for (const auto& n : twins) {
        for (const auto& [check, vl] : engine->get_violations(p[n]->uuid()))
            ADD_FAILURE() << n << " has a level: " << anticheat::check_key(check) << " " << vl;
        live.barrier(p[n], "done");
    }
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const auto& v = result.value;

    nlohmann::json line;
    for (const auto& c : cheats) {
        const auto caught = verdicts->first(c.name, c.tell);
        EXPECT_TRUE(caught.has_value())
            << c.name << " not caught by \"" << c.tell << "\"; saw: " << verdicts->all(c.name);
        if (caught) {
            EXPECT_EQ(caught->check, "BadPackets") << c.name;
        }
        const auto punished = verdicts->punished(c.name);
        EXPECT_EQ(punished, std::vector<std::string>{"BadPackets kick"}) << c.name;
        const auto& seen = v[c.name];
        ASSERT_TRUE(seen["kicked"].is_string()) << c.name << " " << seen.dump();
        EXPECT_NE(seen["kicked"].get<std::string>().find("Suspected cheating"), std::string::npos)
            << c.name;
        int packets = 0;
        for (const auto& t : seen["sent"])
            if (caught && t.get<std::int64_t>() <= caught->at_ms) ++packets;
        line[c.name] = {{"flagged", caught.has_value()}, {"packets", packets}, {"twin", false}};
    }
    // The impossible actions are undone on the client: the real held slot is
    // sent back, flight is taken away again, the click is refused and the
    // inventory re-sent.
    for (const char* n : {"SlotNine", "SlotFar"}) {
        ASSERT_FALSE(v[n]["heldSlots"].empty()) << n << " " << v[n].dump();
        for (const auto& s : v[n]["heldSlots"]) EXPECT_EQ(s.get<int>(), 0) << n;
    }
    EXPECT_GE(v["Flyer"]["abilities"].get<int>(), 1) << v["Flyer"].dump();
    EXPECT_GE(v["Clicker7"]["refusedClicks"].get<int>(), 1) << v["Clicker7"].dump();
    EXPECT_GE(v["Clicker7"]["windowItems"].get<int>(), 1) << v["Clicker7"].dump();
    EXPECT_GE(v["LateKeeper"]["lateAnswers"].get<int>(), 4) << v["LateKeeper"].dump();
    EXPECT_GE(v["Laggard"]["lateAnswers"].get<int>(), 4) << v["Laggard"].dump();
    for (const auto& n : twins) {
        EXPECT_TRUE(v[n]["kicked"].is_null()) << n << " " << v[n].dump();
        EXPECT_EQ(verdicts->all(n), "") << n;
        line[n] = {{"flagged", !verdicts->all(n).empty()}, {"packets", 0}, {"twin", true}};
    }
    if (const char* out = std::getenv("ORVANE_AC_MATRIX_OUT"))
        std::ofstream(out, std::ios::app) << line.dump() << "\n";
}

}  // namespace