// A fresh server folder plays DizEraz: the first start of the server program
// in an empty folder lays out the plug-ins' files, the hub and the built-in
// maps and lists the arenas; restarted offline beside an imported map, real
// 1.8.9 bots land in the hub, wait on each arena's platform and, forced to
// start, stand at their team's spawn beside their bed (walled in rush mode).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "import_fixture.hpp"
#include "orvane/dizeraz_api/models/arena_config.hpp"
#include "orvane/testkit/peer_run.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/map_importer.hpp"
#include "server_program.hpp"

namespace {

namespace fs = std::filesystem;
namespace dz = orvane::dizeraz_api;
using namespace std::chrono_literals;
using nlohmann::json;
using orvane::dizeraz_live::ServerProgram;
using orvane::dizeraz_live::tail;

const std::vector<std::string> kArgs = {"--lang",         "en",        "--bind", "127.0.0.1:0",
                                        "--no-killtitle", "--no-skins"};

dz::ArenaConfig read_arena(const fs::path& file) {
    auto read = dz::ArenaConfig::deserialize(orvane::testkit::read_file(file));
    EXPECT_TRUE(read.has_value()) << file << ": " << (read ? "" : read.error().message());
    return read.value_or(dz::ArenaConfig{});
}

json point(const dz::Vec3Config& v) {
    return {{"x", v.x}, {"y", v.y}, {"z", v.z}};
}

// The settings text with `from` replaced by `to`, which must be there.
void edit_file(const fs::path& file, std::string_view from, std::string_view to) {
    std::string text = orvane::testkit::read_file(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file << " lacks " << from;
    text.replace(at, from.size(), to);
    orvane::testkit::write_file(file, text);
}

struct Round {
    std::string arena;
    std::vector<std::string> bots;
    bool list = false;
    bool rush = false;
};

// One arena's start with its own bots: platform, forced start, spawns, beds.
json play_round(ServerProgram& server, std::uint16_t port, const fs::path& dir,
                const Round& round) {
    const dz::ArenaConfig arena =
        read_arena(dir / "config/dizeraz/arenas" / (round.arena + ".toml"));
    json plan = {{"arena", round.arena},
                 {"bots", round.bots},
                 {"list", round.list},
                 {"rush", round.rush},
                 {"waiting",
                  {{"x", arena.waiting_lobby.x},
                   {"y", arena.waiting_lobby.y},
                   {"z", arena.waiting_lobby.z}}},
                 {"teams", json::array()}};
    for (const auto& t : arena.teams)
        plan["teams"].push_back({{"rgb", t.color.leather_rgb()},
                                 {"foot", point(t.bed_foot)},
                                 {"head", point(t.bed_head)}});
    orvane::testkit::PeerRun run(
        {.script = "dizeraz-maps.js", .args = {plan.dump()}, .clients = round.bots, .limit = 3min},
        {"127.0.0.1", std::to_string(port)});
    if (run.wait_mark("waiting", 120s)) {
        server.console("op " + round.bots.front());
        EXPECT_TRUE(server.wait_said("operator (OP) status to " + round.bots.front(), 10s))
            << tail(server.log());
        run.tell("start");
    }
    const auto result = run.finish();
    EXPECT_TRUE(result.ok) << round.arena << ": " << result.describe() << "\n"
                           << tail(server.log());
    if (!result.ok) return json();
    const json& r = result.value;

    // Everyone on the glass platform at the waiting point.
    for (const auto& bot : round.bots) {
        const json& w = r.at("waiting").at(bot);
        const double dx = w["position"]["x"].get<double>() - arena.waiting_lobby.x;
        const double dz = w["position"]["z"].get<double>() - arena.waiting_lobby.z;
        EXPECT_LE(std::hypot(dx, dz), 3.0) << round.arena << " " << bot << " " << w.dump();
        EXPECT_NEAR(w["position"]["y"].get<double>(), arena.waiting_lobby.y, 0.01)
            << round.arena << " " << bot << " " << w.dump();
        EXPECT_TRUE(w["below"]["solid"].get<bool>()) << round.arena << " " << bot << w.dump();
        // The 21 by 21 floor: glass but for its quartz pattern and lanterns.
        EXPECT_GE(w["floor"].value("stained_glass", 0), 200)
            << round.arena << " " << bot << " " << w.dump();
    }
    // Each at its own team's spawn, on a solid block, with its bed in place.
    std::set<std::int32_t> colours;
    for (const auto& bot : round.bots) {
        const json& s = r.at("started").at(bot);
        const auto rgb = s["rgb"].get<std::int32_t>();
        colours.insert(rgb);
        const auto team = std::find_if(arena.teams.begin(), arena.teams.end(),
                                       [&](const auto& t) { return t.color.leather_rgb() == rgb; });
        if (team == arena.teams.end()) {
            ADD_FAILURE() << round.arena << " " << bot << ": no team of its colour " << s.dump();
            continue;
        }
        const json& p = s["position"];
        const double off =
            std::hypot(p["x"].get<double>() - team->spawn.x, p["y"].get<double>() - team->spawn.y,
                       p["z"].get<double>() - team->spawn.z);
        EXPECT_LE(off, 0.5) << round.arena << " " << bot << " " << team->color.file_name() << " "
                            << s.dump();
        EXPECT_TRUE(s["below"]["solid"].get<bool>()) << round.arena << " " << bot << s.dump();
        EXPECT_EQ(s["bed"]["foot"], "bed") << round.arena << " " << bot << " " << s.dump();
        EXPECT_EQ(s["bed"]["head"], "bed") << round.arena << " " << bot << " " << s.dump();
        if (round.rush) {
            EXPECT_EQ(s["above"], json::array({"planks", "wool", "stained_glass"}))
                << round.arena << " " << bot << " " << s.dump();
        }
    }
    if (round.rush) {
        EXPECT_EQ(r["rushLine"], true) << r.dump();
    }
    if (arena.team_size == 1) {
        EXPECT_EQ(colours.size(), round.bots.size()) << round.arena << ": one team each";
    }
    return r;
}

TEST(DizerazBuiltMapsLive, AFreshFolderPlaysTheBuiltAndAnImportedMap) {
    if (auto missing = orvane::testkit::peers_missing()) GTEST_FAIL() << *missing;
    orvane::testkit::TempDir dir;
    const fs::path arenas = dir / "config/dizeraz/arenas";

    // First start in an empty folder: the files, the hub and every built-in arena.
    {
        ServerProgram server(dir.path(), kArgs);
        // Building the eighteen maps one after another takes two minutes and more on a busy
        // machine.
        ASSERT_NE(server.wait_listening(300s), 0) << tail(server.log());
        for (const auto* file : {"config/dizeraz/dizeraz.toml", "config/dzaddons.toml",
                                 "config/lobby.toml", "config/owner_announcer.toml"})
            EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
        EXPECT_TRUE(fs::is_directory(dir / "maps/dz_lobby/region"));
        EXPECT_TRUE(server.said("orvane-lobby enabled: world='dz_lobby'")) << tail(server.log());
        EXPECT_TRUE(server.said("orvane-dizeraz enabled arenas=36")) << tail(server.log());
        EXPECT_TRUE(server.said("orvane-dzaddons enabled")) << tail(server.log());
        server.console("dz list");
        EXPECT_TRUE(server.wait_said("DizEraz Arenas (36 total, 0 playing)", 10s))
            << tail(server.log());
        EXPECT_TRUE(server.wait_said("• clockwork_foundry (Clockwork Foundry) [Solo]", 10s))
            << tail(server.log());
        EXPECT_EQ(server.stop().exit_code, 0) << tail(server.log());
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(arenas)) {
        const auto a = read_arena(e.path());
        EXPECT_TRUE(fs::is_directory(dir / a.world_dir / "region")) << e.path();
        ++files;
    }
    EXPECT_EQ(files, 36U);

    // Offline for the bots, countdowns long enough that only the forced start
    // begins a match, and an imported four-team map beside the built ones.
    edit_file(dir / "server.toml", "online_mode = true", "online_mode = false");
    edit_file(dir / "config/dizeraz/dizeraz.toml", "countdown_seconds = 20",
              "countdown_seconds = 300");
    edit_file(dir / "config/dizeraz/dizeraz.toml", "fast_countdown_seconds = 5",
              "fast_countdown_seconds = 300");
    const auto fixture =
        orvane::world::maps_test::make_fixture(orvane::world::maps_test::FixtureOptions{});
    orvane::world::maps_test::write_fixture(fixture, dir / "downloads/Orvane Keep");
    const orvane::world::map_importer::ImportMapSpec keep{"fixtures/Orvane Keep", "orvane_keep",
                                                          "Orvane Keep", "奥凡要塞", 1};
    auto imported = orvane::world::map_importer::import_single_map(
        keep, dir / "downloads/Orvane Keep", dir / "maps/arenas", arenas);
    ASSERT_TRUE(imported.has_value()) << imported.error().message();

    ServerProgram server(dir.path(), kArgs);
    const std::uint16_t port = server.wait_listening(60s);
    ASSERT_NE(port, 0) << tail(server.log());
    // A later start leaves the layout alone.
    EXPECT_FALSE(server.said("wrote a default plug-in file")) << tail(server.log());
    EXPECT_FALSE(server.said("building the")) << tail(server.log());
    EXPECT_TRUE(server.said("orvane-dizeraz enabled arenas=38")) << tail(server.log());

    const json first =
        play_round(server, port, dir.path(),
                   {.arena = "oasis_duel_4v4", .bots = {"Duel1", "Duel2"}, .list = true});
    if (!first.is_null()) {
        // The hub: on its gold spawn block, and the list names the built and imported arenas.
        EXPECT_EQ(first["hub"]["below"]["name"], "gold_block") << first["hub"].dump();
        EXPECT_EQ(first["list"][0], "DizEraz Arenas (38 total, 0 playing) - Page 1/4")
            << first["list"].dump();
    }
    play_round(server, port, dir.path(),
               {.arena = "sunspire",
                .bots = {"Sun1", "Sun2", "Sun3", "Sun4", "Sun5", "Sun6", "Sun7", "Sun8"}});
    play_round(server, port, dir.path(),
               {.arena = "rush_amber", .bots = {"Rush1", "Rush2"}, .rush = true});
    play_round(server, port, dir.path(),
               {.arena = "orvane_keep_quads", .bots = {"Keep1", "Keep2", "Keep3", "Keep4"}});
    EXPECT_EQ(server.stop().exit_code, 0) << tail(server.log());
}

}  // namespace
