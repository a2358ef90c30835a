// The DizEraz main lobby on a live server with real 1.8.9 bots on the hub
// world the map tool writes: arrival, NPCs and holograms, the menu, NPC hits,
// protection, the void rescue, the staff commands and the visibility dye;
// and the lobby library taking the built-in's place.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "orvane/common/log.hpp"
#include "orvane/lobby/config.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/startup.hpp"
#include "orvane/testkit/dizeraz_files.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/chunk.hpp"
#include "orvane/world/map_builder.hpp"
#include "orvane/world/world.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

bool logged(const common::log::Capture& capture, std::string_view text) {
    for (const auto& r : capture.records())
        if (r.message == text) return true;
    return false;
}

// The hub world under <dir>/maps/dz_lobby and a lobby file that loads it.
fs::path prepare_lobby(testkit::LiveServer& live) {
    const fs::path world_dir = live.dir().path() / "maps" / "dz_lobby";
    auto hub = world::map_builder::build_dz_lobby_in_memory();
    EXPECT_TRUE(world::map_builder::save_world_to(*hub, world_dir));
    lobby::LobbyConfig cfg = lobby::LobbyConfig::default_for_language(types::ServerLanguage::En);
    cfg.world_dir = world_dir.string();
    const fs::path file = live.dir().path() / "config" / "lobby.toml";
    EXPECT_TRUE(cfg.save(file));
    auto& settings = live.config();
    settings.plugins.enabled = true;
    fs::create_directories(settings.plugins.directory);
    return file;
}

void use_builtins(testkit::LiveServer& live, const fs::path& lobby_file,
                  std::optional<fs::path> dizeraz_file = std::nullopt) {
    server::StartupOptions options;
    options.lobby_config = lobby_file;
    options.no_killtitle = true;
    options.no_skins = true;
    options.no_dizeraz = !dizeraz_file;
    if (dizeraz_file) options.dizeraz_config = *dizeraz_file;
    options.no_dzaddons = true;
    options.owner_announcer_config = live.dir().path() / "no_announcer.toml";
    const auto settings = live.config();
    live.with_builder([options, settings](server::ServerBuilder b) {
        return server::with_builtin_plugins(std::move(b), options, settings);
    });
}

// A glass waiting platform under (0.5, 100, 0.5) is all a waiting arena needs.
void write_arena_world(const fs::path& folder) {
    world::Chunk chunk(0, 0);
    for (unsigned x = 0; x < 4; ++x)
        for (unsigned z = 0; z < 4; ++z) chunk.set_block_raw(x, 99, z, 20 << 4);
    chunk.recalculate_skylight();
    const world::AnvilStorage storage(folder);
    ASSERT_TRUE(storage.save_chunk(chunk));
}

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string console(server::ServerInner& s, const std::string& line) {
    const auto r = s.commands->dispatch_with_services(
        plugin::CommandSender::console(), line, s.handle, s.permissions, s.handle, s.services);
    return r.kind == plugin::CommandDispatchResult::Kind::Executed ? "ok" : r.text;
}

TEST(LobbyLive, ArrivalNpcsMenuProtectionCommandsAndVisibility) {
    testkit::LiveServer live;
    const fs::path file = prepare_lobby(live);
    use_builtins(live, file);
    common::log::Capture capture("info");
    ASSERT_TRUE(live.start());
    EXPECT_TRUE(logged(capture, "orvane-lobby enabled: world='dz_lobby', npcs=7"));
    auto& server = live.server();
    std::vector<std::string> ids;
    for (const auto& m : server.plugin_metadata) ids.push_back(m.id);
    EXPECT_EQ(ids, std::vector<std::string>{"orvane-lobby"});
    // Each NPC stands on a booth marker or the north pad, the spawn on the gold block.
    for (const auto& npc : lobby::default_npcs(types::ServerLanguage::En)) {
        const types::BlockPos below{static_cast<std::int32_t>(std::floor(npc.x)),
                                    static_cast<std::int32_t>(npc.y) - 1,
                                    static_cast<std::int32_t>(std::floor(npc.z))};
        EXPECT_FALSE(server.handle->get_block_in("dz_lobby", below).is_air()) << npc.id;
    }
    EXPECT_EQ(server.handle->get_block_in("dz_lobby", {0, 64, 0}),
              types::BlockState::from_id_meta(41));

    auto run = live.run_peer({.script = "lobby-bots.js",
                              .args = {"tour", file.string()},
                              .clients = {"Ada", "Bo"},
                              .limit = 2min});
    auto ada = live.wait_for_spawn(run, "Ada");
    auto bo = live.wait_for_spawn(run, "Bo");
    ASSERT_NE(ada, nullptr);
    ASSERT_NE(bo, nullptr);
    ASSERT_EQ(console(server, "op Ada"), "ok");

    ASSERT_TRUE(run.wait_mark("arrived", 40s));
    ASSERT_TRUE(live.wait_ticks(25));  // the refresh after the last arrival
    live.barrier(ada, "idle-begin");
    ASSERT_TRUE(live.wait_ticks(45));  // two refresh passes
    live.barrier(ada, "idle-end");

    ASSERT_TRUE(run.wait_mark("hits", 40s));
    ASSERT_TRUE(live.wait_ticks(2));
    live.barrier(ada, "hits-seen");

    ASSERT_TRUE(run.wait_mark("protect", 40s));
    ASSERT_TRUE(server.handle->set_block_in("dz_lobby", {3, 65, 2},
                                            types::BlockState::from_id_meta(54, 2)));
    ASSERT_TRUE(server.handle->set_block_in("dz_lobby", {-3, 65, 2},
                                            types::BlockState::from_id_meta(69, 5)));
    ASSERT_EQ(console(server, "gamemode 0 Ada"), "ok");
    ASSERT_EQ(console(server, "gamemode 0 Bo"), "ok");
    ASSERT_EQ(console(server, "give Ada minecraft:stone 1"), "ok");
    ASSERT_EQ(console(server, "give Bo minecraft:stone 1"), "ok");
    run.tell("survival");
    ASSERT_TRUE(run.wait_mark("dug", 40s));
    ASSERT_TRUE(live.wait_ticks(2));
    live.barrier(bo, "dug-seen");
    live.barrier(ada, "dug-seen");
    ASSERT_TRUE(run.wait_mark("void", 40s));
    ASSERT_EQ(console(server, "tp Bo 45.5 60 0.5"), "ok");

    ASSERT_TRUE(run.wait_mark("edit", 60s));
    EXPECT_EQ(console(server, "setlobby"), "ok");  // refused to the console: no change
    auto edited = lobby::LobbyConfig::load_or_default(file);
    ASSERT_TRUE(edited);
    lobby::LobbyNpcConfig extra;
    extra.id = "dz_extra";
    extra.name = "§bOrvane Guide";
    extra.x = 3.5;
    extra.y = 65.0;
    extra.z = 3.5;
    extra.action = "stats";
    edited->npcs.push_back(extra);
    ASSERT_TRUE(edited->save(file));
    run.tell("edited");

    ASSERT_TRUE(run.wait_mark("hidden", 60s));
    ASSERT_TRUE(live.wait_ticks(2));
    live.barrier(bo, "hidden-seen");
    live.barrier(ada, "hidden-seen");
    const auto spot = types::Location{0.5, 5.0, 0.5, 0.0F, 0.0F, true};
    ASSERT_TRUE(server.handle->transfer_player_world(bo->uuid(), server.default_world_name, spot));
    ASSERT_TRUE(server.handle->transfer_player_world(ada->uuid(), server.default_world_name, spot));

    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const json& r = result.value;

    for (const char* who : {"ada", "bo"}) {
        SCOPED_TRACE(who);
        const json& a = r["arrival"][who];
        EXPECT_EQ(a["mode"], "adventure");
        EXPECT_EQ(a["health"], 20);
        EXPECT_EQ(a["food"], 20);
        EXPECT_EQ(a["slots"][0]["name"], "§a§lGame Selector §7(Right Click)");
        EXPECT_EQ(a["slots"][1]["type"], 399);
        EXPECT_EQ(a["slots"][2]["name"], "§e§lMy Stats §7(Right Click)");
        EXPECT_EQ(a["slots"][3]["damage"], 10);
        EXPECT_EQ(a["header"], "Orvane • DizEraz Lobby");
        EXPECT_EQ(a["footer"], "play.orvane.net");
        EXPECT_EQ(a["sidebar"].size(), 13U) << a.dump();
        EXPECT_DOUBLE_EQ(a["pos"][1].get<double>(), 65.0);  // on the spawn pad's gold block
    }
    EXPECT_EQ(r["npcs"]["count"], 7) << r["npcs"].dump();
    EXPECT_EQ(r["npcs"]["skinned"], 7) << r["npcs"].dump();
    EXPECT_GE(r["npcs"]["turned"], 1);
    int playing = 0;
    for (const auto& s : r["npcs"]["stands"])
        playing += s.get<std::string>().ends_with("§a0 Playing");
    EXPECT_EQ(playing, 5) << r["npcs"]["stands"].dump();
    EXPECT_TRUE(r["idle"].empty()) << r["idle"].dump();

    EXPECT_EQ(r["menu"]["window"]["id"], 40);
    EXPECT_EQ(r["menu"]["window"]["slots"], 27);
    EXPECT_NE(r["menu"]["solo"].get<std::string>().find("Currently Playing: §a0"),
              std::string::npos)
        << r["menu"].dump();
    EXPECT_NE(r["menu"]["quick"].get<std::string>().find("Total Playing: §a0"), std::string::npos);
    EXPECT_EQ(r["menu"]["after"],
              json::array({"DizEraz service is currently unavailable. Please try again later."}));
    EXPECT_EQ(r["hits"],
              json::array({"DizEraz service is currently unavailable. Please try again later."}));

    EXPECT_EQ(r["protection"]["boBlock"], 169) << r["protection"].dump();
    EXPECT_EQ(r["protection"]["adaBlock"], 0);
    EXPECT_EQ(r["protection"]["boSlot36"]["type"], 345);
    EXPECT_TRUE(r["protection"]["boCursor"].is_null());
    EXPECT_EQ(r["protection"]["boPlaced"], 0);  // refused and put right
    EXPECT_EQ(r["protection"]["adaPlaced"], 1);
    EXPECT_EQ(r["protection"]["boWindows"], 0);  // the chest stays shut for Bo
    EXPECT_EQ(r["protection"]["lever"][0], r["protection"]["lever"][1]);
    EXPECT_EQ(r["void"]["actionBar"].back(),
              "§eYou fell into the void and were teleported back to spawn!");
    EXPECT_EQ(r["void"]["health"], 20);

    const json& admin = r["admin"];
    EXPECT_EQ(admin["list"][0].get<std::string>().substr(0, 15), "Lobby NPCs (7):") << admin.dump();
    EXPECT_EQ(admin["tp"].back(), "Teleported to NPC 'dz_rush'.");
    EXPECT_EQ(admin["reload"].back(), "Reloaded lobby config and respawned 8 NPCs.");
    EXPECT_EQ(admin["setlobby"].back(),
              "Updated lobby spawn in world 'dz_lobby' to (0.50, 65.00, -5.50).");
    EXPECT_EQ(admin["file"]["spawn"]["x"], 0.5);
    EXPECT_EQ(admin["file"]["spawn"]["y"], 65.0);
    EXPECT_EQ(admin["file"]["spawn"]["z"], -5.5);
    EXPECT_EQ(admin["file"]["world"], "dz_lobby");
    EXPECT_EQ(admin["file"]["npcs"], 8);
    EXPECT_EQ(admin["hub"].back(), "Teleported to the DizEraz Lobby!");
    EXPECT_EQ(admin["denied"].size(), 1U);
    EXPECT_NE(admin["denied"][0], "Lobby NPCs (8):");

    const json& v = r["visibility"];
    EXPECT_EQ(v["chat"],
              json::array({"Lobby players are now hidden (right-click dye again to show)."}));
    EXPECT_EQ(v["sounds"], 1);
    EXPECT_EQ(v["dye"]["damage"], 8);
    EXPECT_TRUE(v["adaSeesBo"].get<bool>()) << v.dump();
    EXPECT_TRUE(v["seenAgain"].get<bool>()) << v.dump() << r["npcs"].dump();
}

TEST(LobbyLive, JoiningSoloFromTheMenuAndComingBackWithLobby) {
    testkit::LiveServer live;
    const fs::path file = prepare_lobby(live);
    const fs::path root = live.dir().path();
    write_text(root / "config/dizeraz/dizeraz.toml", "lobby_world = \"dz_lobby\"\n");
    write_text(root / "config/dizeraz/arenas/test_duel.toml",
               testkit::duel_arena_toml({.diamond_generator = false}));
    write_arena_world(root / "maps/test_duel");
    use_builtins(live, file, root / "config/dizeraz/dizeraz.toml");
    // The arena's world folder is named relative to the working folder.
    struct Back {
        fs::path to = fs::current_path();
        ~Back() { fs::current_path(to); }
    } back;
    fs::current_path(root);
    ASSERT_TRUE(live.start());
    auto& server = live.server();
    auto run =
        live.run_peer({.script = "lobby-bots.js", .args = {"dizeraz"}, .clients = {"Di", "Ed"}});
    auto di = live.wait_for_spawn(run, "Di");
    ASSERT_NE(di, nullptr);
    ASSERT_NE(live.wait_for_spawn(run, "Ed"), nullptr);
    ASSERT_EQ(console(server, "op Di"), "ok");
    ASSERT_TRUE(run.wait_mark("back", 60s));
    ASSERT_TRUE(live.wait_ticks(2));
    live.barrier(di, "back-seen");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    const json& r = result.value;
    EXPECT_EQ(r["before"]["solo"], "§a0 Playing") << r.dump();
    EXPECT_EQ(r["joined"].back(), "Joined DizEraz Solo arena: test_duel!");
    EXPECT_EQ(r["during"]["quick"], "§a1 Playing");
    EXPECT_EQ(r["refused"].back(),
              "Cannot set DizEraz arena world 'dz_test_duel' as the lobby spawn!");
    EXPECT_EQ(r["back"].back(), "Teleported to the DizEraz Lobby!");
    EXPECT_EQ(r["compasses"], 1);  // the lobby state, once
    EXPECT_EQ(r["after"]["solo"], "§a0 Playing");
}

TEST(LobbyLive, TheLibraryReplacesTheBuiltIn) {
    testkit::LiveServer live;
    const fs::path file = prepare_lobby(live);
    fs::copy_file(fs::path(ORVANE_PLUGIN_LIBRARY_DIR) / "orvane_lobby.so",
                  fs::path(live.config().plugins.directory) / "orvane_lobby.so");
    use_builtins(live, file);
    // The library reads "config/lobby.toml" under the working folder.
    struct Back {
        fs::path to = fs::current_path();
        ~Back() { fs::current_path(to); }
    } back;
    fs::current_path(live.dir().path());
    // The library logs through its own copy of the log sink, out of a capture's reach.
    ASSERT_TRUE(live.start());
    std::vector<std::string> ids;
    for (const auto& m : live.server().plugin_metadata) ids.push_back(m.id);
    EXPECT_EQ(ids, std::vector<std::string>{"orvane-lobby"});
    auto run = live.run_peer({.script = "lobby-bots.js", .args = {"arrive"}, .clients = {"Cy"}});
    ASSERT_NE(live.wait_for_spawn(run, "Cy"), nullptr);
    const auto result = run.finish();
    ASSERT_TRUE(result.ok) << result.describe();
    EXPECT_EQ(result.value["cy"]["mode"], "adventure") << result.value.dump();
    EXPECT_EQ(result.value["cy"]["slots"][3]["type"], 351);
}

}  // namespace
