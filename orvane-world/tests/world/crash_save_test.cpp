// A child process saving chunks is killed at random points; every chunk it
// reported saved must still load, holding that save or a later one.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "orvane/testkit/temp_dir.hpp"
#include "orvane/world/anvil.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

extern char** environ;

namespace orvane::world {
namespace {

constexpr int kChunks = 6;
constexpr int kBits = 20;

std::shared_ptr<World> open_world(const std::filesystem::path& dir) {
    return World::create("crash", std::make_shared<VoidGenerator>(), AnvilStorage(dir),
                         types::Difficulty::Normal, types::Dimension::Overworld);
}

// The save number is written as a column of stone (1) and air (0) blocks.
void write_number(World& world, int chunk, std::uint32_t n) {
    for (int b = 0; b < kBits; ++b)
        world.set_block({chunk * 16, 60 + b, 0},
                        (n >> b) & 1 ? std::uint16_t{1 << 4} : std::uint16_t{0});
    // Bulk beside it so a save spans several sectors.
    for (int x = 1; x < 16; ++x)
        for (int y = 0; y < 48; ++y)
            world.set_block({chunk * 16 + x, y, static_cast<int>(n % 16)}, 3 << 4);
}

std::uint32_t read_number(World& world, int chunk) {
    std::uint32_t n = 0;
    for (int b = 0; b < kBits; ++b)
        if (world.get_block({chunk * 16, 60 + b, 0}) != 0) n |= 1u << b;
    return n;
}

// Runs only when started by the test below: saves forever, one line per save.
TEST(WorldCrashChild, SaveLoop) {
    const char* dir = std::getenv("ORVANE_CRASH_SAVE_DIR");
    if (!dir) GTEST_SKIP() << "started only by CrashDuringSave";
    auto world = open_world(dir);
    const char* start = std::getenv("ORVANE_CRASH_SAVE_START");
    for (auto n = static_cast<std::uint32_t>(start ? std::atol(start) : 1);; ++n) {
        const int chunk = static_cast<int>(n % kChunks);
        write_number(*world, chunk, n);
        if (!world->save_all_dirty()) std::_Exit(3);
        std::printf("%d %u\n", chunk, n);
        std::fflush(stdout);
    }
}

TEST(WorldCrash, KilledDuringSaveLeavesSavedChunksReadable) {
    testkit::TempDir dir;
    std::mt19937 rng(2024);
    std::map<int, std::uint32_t> reported;  // chunk -> last save number reported done
    for (int round = 0; round < 8; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string filter = "--gtest_filter=WorldCrashChild.SaveLoop";
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        char* argv[] = {self.data(), filter.data(), nullptr};
        std::vector<std::string> env_store;
        for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
        env_store.push_back("ORVANE_CRASH_SAVE_DIR=" + dir.path().string());
        // Numbers keep rising across rounds, so an older save never passes for a newer one.
        env_store.push_back("ORVANE_CRASH_SAVE_START=" + std::to_string(round * 1000 + 1));
        std::vector<char*> envp;
        for (auto& e : env_store) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);

        FILE* lines = ::fdopen(out[0], "r");
        const int wanted = 5 + static_cast<int>(rng() % 40);
        int seen = 0, chunk = 0;
        unsigned n = 0;
        char buf[128];
        // The child's own gtest banner comes first; only "chunk number" lines count.
        while (seen < wanted && std::fgets(buf, sizeof buf, lines)) {
            if (std::sscanf(buf, "%d %u", &chunk, &n) == 2) {
                reported[chunk] = n;
                ++seen;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::fclose(lines);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << status;

        ASSERT_EQ(seen, wanted) << "child stopped reporting saves";
        auto world = open_world(dir.path());
        for (const auto& [c, last] : reported) {
            auto loaded = world->get_or_load_chunk(c, 0);
            ASSERT_TRUE(loaded.has_value())
                << "round " << round << " chunk " << c << ": " << loaded.error().message();
            EXPECT_GE(read_number(*world, c), last) << "round " << round << " chunk " << c;
        }
    }
}

}  // namespace
}  // namespace orvane::world
