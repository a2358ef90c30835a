// Clients of every era join one running server through its real connections at
// once, two of each version together so that each version's first join races
// for the shared per-version packets, while the test thread broadcasts chat and
// titles that every connection translates for its own version; a third wave
// joins while the first leaves. Every client spawns with chunks and reads every
// packet; the server is left with no player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "orvane/protocol/packets/play_clientbound.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;

struct Era {
    const char* version;
    std::int32_t protocol;
};
constexpr Era kEras[] = {{"1.8.8", 47},   {"1.9.4", 110},  {"1.12.2", 340}, {"1.13.2", 404},
                         {"1.15.2", 578}, {"1.16.5", 754}, {"1.18.2", 758}, {"1.19.4", 762},
                         {"1.20.1", 763}, {"1.20.4", 765}, {"1.21.4", 769}, {"26.1", 775}};

std::string client_name(const std::string& wave, const char* version) {
    std::string name = wave + version;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// One run of the sweep script: a client of every era, named after the wave.
testkit::PeerRun join_wave(testkit::LiveServer& live, const std::string& wave) {
    std::vector<std::string> args = {"--prefix", wave}, names;
    for (const auto& e : kEras) {
        args.emplace_back(e.version);
        names.push_back(client_name(wave, e.version));
    }
    return live.run_peer({.script = "versions-sweep.js", .args = args, .clients = names});
}

void expect_wave_played(const testkit::PeerResult& r, const std::string& wave) {
    ASSERT_TRUE(r.ok) << r.describe();
    for (const auto& e : kEras) {
        const auto name = client_name(wave, e.version);
        SCOPED_TRACE(name);
        ASSERT_TRUE(r.value.contains(name)) << r.value.dump();
        const auto& s = r.value[name];
        EXPECT_TRUE(s["spawned"].get<bool>()) << s.dump();
        EXPECT_GT(s["chunks"].get<int>(), 0) << s.dump();
        EXPECT_TRUE(s["errors"].empty()) << s.dump();
    }
}

TEST(MixedVersionJoins, ErasJoinAndLeaveAtOnceWhileTheServerBroadcasts) {
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    live.server().playable_protocol.store(775);
    // Stopped and joined also when an assertion ends the test early.
    std::jthread shouter([&](const std::stop_token& stop) {
        for (int i = 0; !stop.stop_requested(); ++i) {
            const auto text =
                types::ChatComponent::from_legacy_str("§aOrvane round " + std::to_string(i));
            broadcast_packet(live.server(), cb::ChatMessage{text, cb::ChatPosition::Chat});
            broadcast_packet(live.server(), cb::Title{cb::title::SetTitle{text}});
            std::this_thread::sleep_for(5ms);  // pacing, a few hundred packets a second
        }
    });
    auto a = join_wave(live, "A");
    auto b = join_wave(live, "B");
    const auto limit = 120s;  // joins under ThreadSanitizer are slow
    ASSERT_TRUE(a.wait_mark("joined", limit));
    ASSERT_TRUE(b.wait_mark("joined", limit));
    {
        std::map<std::string, std::int32_t> protocols;
        for (const auto& p : live.server().all_players())
            protocols[p->name()] = p->protocol_version;
        for (const auto& e : kEras) {
            EXPECT_EQ(protocols[client_name("A", e.version)], e.protocol) << e.version;
            EXPECT_EQ(protocols[client_name("B", e.version)], e.protocol) << e.version;
        }
    }
    // The first wave leaves while the third joins.
    a.tell("checked");
    auto c = join_wave(live, "C");
    expect_wave_played(a.finish(), "A");
    ASSERT_TRUE(c.wait_mark("joined", limit));
    b.tell("checked");
    c.tell("checked");
    expect_wave_played(b.finish(), "B");
    expect_wave_played(c.finish(), "C");
    shouter.request_stop();
    shouter.join();
    EXPECT_TRUE(testkit::wait_until("every player gone", 30s,
                                    [&] { return live.server().all_players().empty(); }));
}

}  // namespace
}  // namespace orvane::server
