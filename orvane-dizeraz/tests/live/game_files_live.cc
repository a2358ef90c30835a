// The server program and the game files an operator writes: a bad DizEraz
// file stops the start-up with a line naming the file, the line and the key,
// and folders above the server folder are refused with nothing touched there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "orvane/testkit/dizeraz_files.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"
#include "server_program.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::dizeraz_live::ServerProgram;
using orvane::dizeraz_live::tail;

const std::vector<std::string> kArgs = {"--no-killtitle", "--no-owner-announcer", "--no-skins"};

struct Ended {
    int exit_code = -1;
    std::string log;
};

// Runs the program in `dir` until it ends; one that got through its start-up
// is stopped from the console.
Ended run_program(const fs::path& dir) {
    ServerProgram server(dir, kArgs);
    const auto result = server.stop();
    return {result.exit_code, server.log()};
}

// `file` with its first `from` replaced by `to`.
void edit(const fs::path& file, std::string_view from, std::string_view to) {
    std::string text = orvane::testkit::read_file(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file << " lacks " << from;
    orvane::testkit::write_file(file, text.replace(at, from.size(), to));
}

std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.insert(fs::relative(e.path(), dir).string());
    return out;
}

const orvane::testkit::DuelArena kArena{.id = "orvane_keeps"};
constexpr std::string_view kArenaFile = "config/dizeraz/arenas/orvane_keeps.toml";

TEST(GameFilesLive, ABadFileStopsTheStartNamingTheFileLineAndKey) {
    struct Case {
        const char* what;
        std::string file;
        std::string from, to;
        std::string line;
    };
    const Case cases[] = {
        {"arena file", std::string(kArenaFile), "max_players = 2", "max_players = \"eight\"",
         "Arena file \"config/dizeraz/arenas/orvane_keeps.toml\", key `max_players`: TOML parse "
         "error at line 5, column 15"},
        {"settings file", "config/dizeraz/dizeraz.toml", "countdown_seconds = 3",
         "countdown_seconds = \"twenty\"",
         "DizEraz settings file \"config/dizeraz/dizeraz.toml\", key `countdown_seconds`: TOML "
         "parse error at line 2, column 21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvane::testkit::TempDir dir;
        orvane::testkit::write_dizeraz_layout(dir.path(), orvane::testkit::live_dizeraz_toml(3),
                                              kArena);
        edit(dir / c.file, c.from, c.to);
        const Ended ended = run_program(dir.path());
        EXPECT_NE(ended.exit_code, 0) << tail(ended.log);
        EXPECT_NE(ended.log.find("plugin 'orvane-dizeraz' failed in on_enable"), std::string::npos)
            << tail(ended.log);
        EXPECT_NE(ended.log.find(c.line), std::string::npos) << tail(ended.log);
    }
}

TEST(GameFilesLive, FoldersAboveTheServerFolderAreRefusedAndLeftAlone) {
    struct Case {
        const char* what;
        std::string settings_extra;  // appended to dizeraz.toml
        std::string arena_world_dir;
        std::string lobby_world_dir;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"world folders",
         "",
         "../outside/orvane_keeps",
         "../outside/dz_lobby",
         {"Refused `world_dir` '../outside/dz_lobby' in \"config/lobby.toml\"",
          "Arena file \"config/dizeraz/arenas/orvane_keeps.toml\", key `world_dir`: the relative "
          "path \"../outside/orvane_keeps\" climbs out of its folder"}},
        {"statistics file",
         "stats_file = \"../../../outside/orvane_stats.json\"\n",
         "maps/orvane_keeps",
         "",
         {"DizEraz settings file \"config/dizeraz/dizeraz.toml\", key `stats_file`: the relative "
          "path \"../../../outside/orvane_stats.json\" climbs out of its folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orvane::testkit::TempDir dir;
        const fs::path server = dir / "server";
        const fs::path outside = dir / "outside";
        fs::create_directories(outside);
        fs::create_directories(server);
        orvane::testkit::write_file(outside / "orvane_notes.txt", "left alone");
        orvane::testkit::write_dizeraz_layout(
            server, orvane::testkit::live_dizeraz_toml(3, c.settings_extra), kArena);
        edit(server / kArenaFile, "world_dir = \"maps/orvane_keeps\"",
             "world_dir = \"" + c.arena_world_dir + "\"");
        orvane::testkit::write_file(
            server / "config/lobby.toml",
            "world_name = \"dz_lobby\"\nworld_dir = \"" + c.lobby_world_dir + "\"\nnpcs = []\n");

        const Ended ended = run_program(server);
        EXPECT_NE(ended.exit_code, 0) << tail(ended.log);
        for (const std::string& line : c.lines)
            EXPECT_NE(ended.log.find(line), std::string::npos) << line << "\n" << tail(ended.log);
        EXPECT_EQ(tree(outside), (std::set<std::string>{"orvane_notes.txt"}));
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_TRUE(e.path() == server || e.path() == outside) << e.path();
    }
}

}  // namespace
