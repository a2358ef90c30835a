// A peer run fails the test, clearly and soon, whenever the script did not
// do what the test needs: a client that never joined, a failure, no result,
// a script that never ends, peers that are not installed.
#include "orvane/testkit/peer_run.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::testkit {
namespace {

using namespace std::chrono_literals;

PeerRun check(std::vector<std::string> args, std::vector<std::string> clients = {},
              std::chrono::milliseconds limit = 30s) {
    return PeerRun({.script = "peer-run-check.js",
                    .args = std::move(args),
                    .clients = std::move(clients),
                    .limit = limit},
                   {"127.0.0.1", "0"});
}

TEST(PeerRun, EveryNeededClientThatJoinedPasses) {
    auto run = check({"spawn", "Alpha", "Bravo"}, {"Alpha", "Bravo"});
    EXPECT_TRUE(run.wait_spawned("Bravo", 30s));
    const auto r = run.finish();
    EXPECT_TRUE(r.ok) << r.describe();
    EXPECT_EQ(r.spawned, (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(r.value["spawned"].size(), 2U);
}

TEST(PeerRun, AClientThatNeverJoinedFailsTheTest) {
    auto run = check({"spawn", "Alpha"}, {"Alpha", "Bravo"});
    PeerResult r;
    EXPECT_NONFATAL_FAILURE(r = run.finish(), "Bravo never joined");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.joined("Alpha"));
}

TEST(PeerRun, WaitingForASpawnEndsWithTheScript) {
    auto run = check({"result"}, {"Alpha"});
    const auto t0 = std::chrono::steady_clock::now();
    const auto seen = run.wait_spawned("Alpha", 60s);
    EXPECT_FALSE(seen);
    EXPECT_NE(std::string(seen.message()).find("the script ended before Alpha's spawn"),
              std::string::npos)
        << seen.message();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
    EXPECT_NONFATAL_FAILURE(run.finish(), "Alpha never joined");
}

TEST(PeerRun, MarksReachTheTest) {
    auto run = check({"mark", "ready"});
    EXPECT_TRUE(run.wait_mark("ready", 30s));
    const auto other = run.wait_mark("later", 30s);
    EXPECT_FALSE(other);
    EXPECT_NE(std::string(other.message()).find("the script ended before the mark \"later\""),
              std::string::npos)
        << other.message();
    EXPECT_TRUE(run.finish().ok);
}

TEST(PeerRun, TheScriptsFailureIsReported) {
    auto run = check({"fail", "no", "chunks", "arrived"});
    PeerResult r;
    EXPECT_NONFATAL_FAILURE(r = run.finish(), "it failed: no chunks arrived");
    EXPECT_EQ(r.exit_code, 1);
}

TEST(PeerRun, AScriptPastItsLimitIsKilled) {
    auto run = check({"hang"}, {}, 1s);
    PeerResult r;
    EXPECT_NONFATAL_FAILURE(r = run.finish(), "killed after 1 s");
    EXPECT_TRUE(r.timed_out);
}

// What a client library printed beside the reports is often the only trace of
// why its client never joined.
constexpr const char* kPrintedOut = "Bravo saw: TypeError in the chunk handler";
constexpr const char* kPrintedErr = "Bravo warned: the join never finished";

TEST(PeerRun, AFailedScriptShowsWhatItPrinted) {
    for (const std::string how : {"exit", "hang"}) {
        SCOPED_TRACE(how);
        auto run = check({"print", how}, {"Bravo"}, 2s);
        EXPECT_TRUE(run.wait_mark("printed", 30s));
        PeerResult r;
        EXPECT_NONFATAL_FAILURE(r = run.finish(), kPrintedOut);
        EXPECT_EQ(r.timed_out, how == "hang");
        const auto text = r.describe();
        EXPECT_NE(text.find("standard output: " + std::string(kPrintedOut)), std::string::npos)
            << text;
        EXPECT_NE(text.find("standard error: " + std::string(kPrintedErr)), std::string::npos)
            << text;
    }
}

TEST(PeerRun, AMissedSpawnShowsWhatTheScriptPrintedSoFar) {
    for (const std::string how : {"exit", "hang"}) {
        SCOPED_TRACE(how);
        auto run = check({"print", how}, {}, 2s);
        EXPECT_TRUE(run.wait_mark("printed", 30s));
        const auto seen = run.wait_spawned("Bravo", how == "exit" ? 30s : 1s);
        EXPECT_FALSE(seen);
        const std::string text = seen.message();
        EXPECT_NE(text.find(how == "exit" ? "the script ended before Bravo's spawn"
                                          : "no Bravo's spawn within 1 s"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(kPrintedOut), std::string::npos) << text;
        EXPECT_NE(text.find(kPrintedErr), std::string::npos) << text;
    }
}

TEST(PeerRun, TheTestsLinesReachTheScript) {
    auto run = check({"signal", "go"});
    EXPECT_TRUE(run.tell("go"));
    const auto r = run.finish();
    EXPECT_TRUE(r.ok) << r.describe();
    EXPECT_EQ(r.value["heard"], "go");
}

// mineflayer loads its plug-ins on a timer after the connection starts: on a
// busy process a join that came at once could be read before them, and that
// bot never spawned.
TEST(PeerRun, TheKitsBotsSpawnOnABusyProcessWhenTheJoinComesAtOnce) {
    auto run =
        PeerRun({.script = "kit-busy-join.js", .args = {"40"}, .limit = 3min}, {"127.0.0.1", "0"});
    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    EXPECT_EQ(r.value["spawned"], 40);
}

// Each test runs in its own process under CTest, so the variable stays local.
TEST(PeerRun, PeersNotInstalledFailAtOnce) {
    TempDir empty;
    const std::string before = peers_dir().string();
    ::setenv("ORVANE_PEERS_DIR", empty.path().c_str(), 1);
    const auto r = run_node("versions.js");
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_NE(r.err.find("run scripts/peers.sh"), std::string::npos) << r.err;
    auto run = check({"result"});
    EXPECT_NONFATAL_FAILURE(run.finish(), "the node test peers are not installed");
    ::setenv("ORVANE_PEERS_DIR", before.c_str(), 1);
}

}  // namespace
}  // namespace orvane::testkit
