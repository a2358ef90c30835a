// A node peer script running in the background, and what it reported. The
// scripts that play against a server share tests/peers/live-kit.js: each line
// they print is one JSON object with a "peer" key: {"peer":"spawn",
// "client":name} once a client has spawned, {"peer":"mark","mark":name} at a
// point the test may wait for, {"peer":"fail","error":text} when the script
// gives up, {"peer":"result","result":...} at its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/testkit/process.hpp"

namespace orvane::testkit {

struct Peer {
    std::string script;                  // in tests/peers
    std::vector<std::string> args = {};  // after the runner's own (a live server's host and port)
    // Clients the test needs: each must report its spawn, or the test fails.
    std::vector<std::string> clients = {};
    std::chrono::milliseconds limit = std::chrono::minutes(2);
};

struct PeerResult {
    int exit_code = -1;
    bool timed_out = false;
    std::string out, err;
    std::vector<std::string> spawned;    // clients that reported their spawn, in order
    std::optional<std::string> failure;  // the script's own failure text
    nlohmann::json value;                // its result; null when it reported none
    bool ok = false;                     // ended well with a result, and every needed client joined

    bool joined(std::string_view client) const;
    // Exit, failure, and the ends of standard output and standard error: for
    // failure messages (a client library prints its own errors to standard output).
    std::string describe() const;
};

// The clients a script's output reports as spawned so far.
std::vector<std::string> spawned_clients(std::string_view out);

class PeerRun {
public:
    // Starts `node <script> leading... args...`.
    explicit PeerRun(Peer peer, const std::vector<std::string>& leading = {});
    PeerRun(PeerRun&&) noexcept;
    PeerRun& operator=(PeerRun&&) noexcept;
    ~PeerRun();  // kills a script still running

    const Peer& peer() const { return peer_; }

    // Waits until the script reported `client`'s spawn; fails early when
    // the script ends first.
    ::testing::AssertionResult wait_spawned(std::string_view client,
                                            std::chrono::milliseconds limit);
    // Waits until the script marked `name` (live-kit.js mark()); fails early
    // when the script ends first.
    ::testing::AssertionResult wait_mark(std::string_view name, std::chrono::milliseconds limit);
    // The clients that have reported their spawn so far, in order.
    std::vector<std::string> spawned() const;
    // A line on the script's standard input: how a test tells it to go on.
    bool tell(std::string_view line);

    // Waits for the end (killing the script at its limit) and records a test
    // failure, at the caller, for each way the run went wrong.
    PeerResult finish(std::source_location at = std::source_location::current());

private:
    ::testing::AssertionResult wait_report(std::string_view what,
                                           const std::function<bool(const nlohmann::json&)>& match,
                                           std::chrono::milliseconds limit);

    Peer peer_;
    std::unique_ptr<ChildProcess> process_;
    std::optional<std::string> not_started_;
};

}  // namespace orvane::testkit
