// Careless settings end the program with a clear error and status 1, never
// with an abort or a surprise: too many worker threads, a port that does not
// fit, a world name that leaves the maps folder, a settings file that cannot
// be written. Each runs the built program in a fresh folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orvane/server/listener.hpp"
#include "orvane/server/main/options.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::server {
namespace {

namespace fs = std::filesystem;

class OperatorMistake : public ::testing::Test {
protected:
    testkit::TempDir tmp;
    fs::path previous = fs::current_path();
    fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "orvane-server";
    std::string err;

    void SetUp() override {
        if (!fs::exists(exe)) GTEST_SKIP() << "orvane-server not built";
        fs::current_path(tmp.path());
    }
    void TearDown() override { fs::current_path(previous); }

    // The exit status; standard error lands in `err`. A program that starts
    // serving instead of refusing is killed after 30 s.
    int run(const std::string& args) {
        const std::string cmd =
            "timeout -s KILL 30 " + exe.string() + " " + args + " >out.txt 2>err.txt </dev/null";
        const int rc = std::system(cmd.c_str());
        err = testkit::read_file("err.txt");
        if (!WIFEXITED(rc)) return 128 + (WIFSIGNALED(rc) ? WTERMSIG(rc) : 0);
        return WEXITSTATUS(rc);
    }
};

TEST_F(OperatorMistake, TooManyWorkerThreadsNameTheSetting) {
    testkit::write_file("server.toml", "[performance]\nworker_threads = 4294967296\n");
    EXPECT_EQ(run("--lang en"), 1) << err;
    EXPECT_TRUE(
        err.starts_with("Error: performance.worker_threads (4294967296) is more than this "
                        "system allows one process"))
        << err;
}

// Thread creation that fails part-way must not end the process: the threads
// already started are joined and the failure comes back as an exception.
TEST(RuntimeThreads, AFailedThreadStartIsAnErrorNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit below allows";
#else
    EXPECT_EXIT(
        {
            // Room for the runtime's own pools, not for a thousand 8 MiB stacks.
            struct rlimit r{};
            ::getrlimit(RLIMIT_AS, &r);
            std::size_t now = 0;
            {
                std::FILE* f = std::fopen("/proc/self/statm", "r");
                if (f != nullptr && std::fscanf(f, "%zu", &now) != 1) now = 0;
                if (f != nullptr) std::fclose(f);
            }
            r.rlim_cur = now * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (256U << 20);
            ::setrlimit(RLIMIT_AS, &r);
            try {
                Runtime runtime(1000, 1);
            } catch (const std::system_error& e) {
                std::fprintf(stderr, "%s\n", e.what());
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "of 1000 worker threads");
#endif
}

TEST_F(OperatorMistake, APortAboveSixteenBitsIsRefused) {
    EXPECT_EQ(run("--lang en --bind 127.0.0.1:70000"), 1) << err;
    EXPECT_EQ(err,
              "Error: Server config validation failed: network.bind_address ('127.0.0.1:70000') "
              "must end in a port from 0 to 65535\n");
    testkit::write_file("server.toml", "[network]\nbind_address = \"[::1]:65536\"\n");
    EXPECT_EQ(run("--lang en"), 1) << err;
    EXPECT_NE(err.find("must end in a port from 0 to 65535"), std::string::npos) << err;
}

TEST(ResolveBindAddress, RefusesAPortThatWouldWrap) {
    auto wrapped = resolve_bind_address("127.0.0.1:70000");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().message(), "invalid port in socket address '127.0.0.1:70000'");
    EXPECT_FALSE(resolve_bind_address("127.0.0.1:-1"));
    auto fits = resolve_bind_address("127.0.0.1:65535");
    ASSERT_TRUE(fits) << fits.error().full();
    EXPECT_EQ(fits->front().port(), 65535);
}

TEST_F(OperatorMistake, AWorldNameThatLeavesTheFolderIsRefused) {
    fs::create_directories("a/b");
    fs::current_path("a/b");
    testkit::write_file("server.toml",
                        "[world]\nlevel_name = \"../../escape\"\nlevel_type = \"empty\"\n");
    EXPECT_EQ(run("--lang en --bind 127.0.0.1:0"), 1) << err;
    EXPECT_NE(err.find("world.level_name ('../../escape') must be a single folder name"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(tmp.path() / "escape"));
    EXPECT_FALSE(fs::exists(tmp.path() / "a" / "escape"));
}

TEST_F(OperatorMistake, AnUnwritableSettingsFileIsNamedWithTheAction) {
    // A regular file where the folder should be: fails for root as for anyone.
    testkit::write_file("blocker", "");
    EXPECT_EQ(run("--config blocker/server.toml"), 1) << err;
    EXPECT_EQ(err,
              "Error: cannot write the default settings file 'blocker/server.toml'\n\n"
              "Caused by:\n    I/O error: Not a directory\n");

    Cli cli;
    cli.config = "blocker/server.toml";
    auto settings = prepare_settings(cli);
    ASSERT_FALSE(settings);
    EXPECT_EQ(error_report(settings.error()),
              "Error: cannot write the default settings file 'blocker/server.toml'\n\n"
              "Caused by:\n    I/O error: Not a directory");

    testkit::write_file("broken.toml", "[network\n");
    cli.config = "broken.toml";
    settings = prepare_settings(cli);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message(), "cannot load the settings file 'broken.toml'");
}

}  // namespace
}  // namespace orvane::server
