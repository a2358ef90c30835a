// Real 1.8.9 clients against a live server that runs the probe plug-in, as a
// built-in plug-in or loaded from its library (the test's parameter), with a
// scripted anticheat engine. The test runs probe commands as the console and
// reads their answers from the log; the clients (tests/peers/iface-bots.js)
// record what they were sent and report it after the end marker.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvane/common/log.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/server/game.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/testkit/wait.hpp"
#include "probe/probe_plugin.hpp"

namespace orvane::server::ifacetest {

using nlohmann::json;
using namespace std::chrono_literals;

enum class Form { built_in, library };

inline std::string form_name(const ::testing::TestParamInfo<Form>& info) {
    return info.param == Form::built_in ? "BuiltIn" : "Library";
}

class LiveProbe : public ::testing::TestWithParam<Form> {
protected:
    // Builds and starts the server with the probe plug-in in the form of the parameter.
    ::testing::AssertionResult start() {
        if (GetParam() == Form::built_in) {
            live.with_plugin(std::make_unique<probe::ProbePlugin>());
        } else {
            namespace fs = std::filesystem;
            const fs::path dir = live.config().plugins.directory;
            fs::create_directories(dir);
            fs::copy_file(fs::path(ORVANE_PROBE_PLUGIN_DIR) / "orvane_probe_plugin.so",
                          dir / "orvane_probe_plugin.so", fs::copy_options::overwrite_existing);
            live.config().plugins.enabled = true;
        }
        live.with_anticheat(ac);
        return live.start();
    }

    // Runs the line as the console and gives the probe's answer, or what went wrong.
    std::string probe(const std::string& line) {
        auto& s = live.server();
        const std::size_t before = capture.records().size();
        const auto r = s.commands->dispatch_with_services(
            plugin::CommandSender::console(), line, s.handle, s.permissions, s.handle, s.services);
        if (r.kind != plugin::CommandDispatchResult::Kind::Executed)
            return "dispatch failed: " + r.text;
        const std::string op = line.substr(0, line.find(' ', 6));
        const std::string prefix = "] " + op + ": ";
        const auto records = capture.records();
        for (std::size_t i = records.size(); i > before; --i) {
            const auto& m = records[i - 1].message;
            if (auto at = m.find(prefix); at != std::string::npos)
                return m.substr(at + prefix.size());
        }
        return "no answer to " + line;
    }

    // The clients of iface-bots.js: "mf:Name", "mc:Name" or "mc:Name:<signal>".
    testkit::PeerRun bots(std::vector<std::string> specs) {
        std::vector<std::string> names;
        for (const auto& s : specs) {
            if (s.starts_with("blocks=")) continue;
            const auto a = s.find(':');
            const auto b = s.find(':', a + 1);
            names.push_back(s.substr(a + 1, b == std::string::npos ? b : b - a - 1));
        }
        return live.run_peer({"iface-bots.js", std::move(specs), std::move(names)});
    }

    // Sends the end marker and gives each client's record by name.
    json finish(testkit::PeerRun& run) {
        EXPECT_EQ(probe("probe end"), "ok");
        auto result = run.finish();
        if (!result.ok) return json::object();
        return result.value["bots"];
    }

    // What the server said of the connections it ended before play: the capture
    // keeps the log from the test's output, where a failed join needs it.
    std::string ended_connections() const {
        std::string out;
        for (const auto& line : capture.lines())
            if (line.find("closing") != std::string::npos ||
                line.find("ended before play") != std::string::npos)
                out += "\n" + line;
        return out;
    }

    std::shared_ptr<testkit::ScriptedAnticheat> ac = std::make_shared<testkit::ScriptedAnticheat>();
    common::log::Capture capture{"info"};
    testkit::LiveServer live;
};

// The records of one kind that came after the event numbered `seq`.
inline std::vector<json> after(const json& list, int seq) {
    std::vector<json> out;
    for (const auto& e : list) {
        const int at = e.is_array() ? e.back().get<int>() : e["seq"].get<int>();
        if (at > seq) out.push_back(e);
    }
    return out;
}

// The seq of the last position the client was sent.
inline int last_position_seq(const json& bot) {
    return bot["positions"].empty() ? 0 : bot["positions"].back()["seq"].get<int>();
}

}  // namespace orvane::server::ifacetest
