// A synthetic server for the damage, container and transfer tests: worlds,
// registered players whose outbound queues are read back as packets, and
// hooks that record what reached the rest of the server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/server/sim/context.hpp"
#include "orvane/testkit/outbound.hpp"
#include "orvane/world/generator.hpp"

namespace orvane::server::simtest {

namespace cb = protocol::packets::play::clientbound;
using protocol::packets::PlayClientbound;

// Pairs a player with the receiving end of its own outbound queue. Reading takes packets out of
// the queue, so a test that needs several checks on one burst keeps the drained vector and filters
// that.
struct TestPlayer {
    PlayerPtr player;
    OutboundReceiver rx;

    // Everything queued since the last call, pre-framed frames decoded back.
    std::vector<PlayClientbound> drain() { return testkit::drain(rx, player->protocol_version); }

    // Picks the packets of one type by the variant alternative they hold, in queue order. The
    // matches are copied, so the result outlives the vector it came from, and it is empty when no
    // packet matches.
    template <class T>
    static std::vector<T> only(const std::vector<PlayClientbound>& packets) {
        std::vector<T> out;
        for (const auto& p : packets) {
            if (const auto* v = std::get_if<T>(&p)) out.push_back(*v);
        }
        return out;
    }
};

struct Sound {
    std::string world, name;
    double x, y, z;
    float volume, pitch;
};

// Derived fixtures change the hooks through customise() and add worlds or listeners after calling
// this SetUp. Members are destroyed in reverse order, so ctx goes before the players, the log, the
// store and the server it was built from.
struct SimFixture : ::testing::Test {
    static types::config::ServerConfig english_config() {
        types::config::ServerConfig c;
        c.language = types::ServerLanguage::En;
        return c;
    }

    ServerInner server{english_config()};
    ContainerStore store;
    std::mutex log_mutex;
    std::vector<Sound> sounds;       // guarded by log_mutex
    std::vector<std::string> calls;  // hook calls, guarded by log_mutex
    std::deque<TestPlayer> players;  // references stay valid
    std::unique_ptr<SimContext> ctx;

    // Takes log_mutex itself. The mutex is not recursive, so a hook that already holds it must
    // append directly, as the sound hook does, or it would lock twice.
    void record(std::string call) {
        std::lock_guard g(log_mutex);
        calls.push_back(std::move(call));
    }
    std::size_t count_calls(const std::string& call) {
        std::lock_guard g(log_mutex);
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    // The ASSERT needs a void function and returns from this helper only. A caller carries on
    // after a failed registration, with the test already marked as failed.
    void add_world(const std::string& name, types::Dimension dim = types::Dimension::Overworld) {
        auto w = world::World::create(name, std::make_shared<world::FlatGenerator>(), std::nullopt,
                                      types::Difficulty{}, dim);
        ASSERT_TRUE(server.worlds->register_world(name, w).has_value());
    }

    void SetUp() override {
        add_world("world");
        server.default_world_name = "world";
        SimHooks hooks;
        hooks.play_sound_world = [this](const std::string& w, std::string_view s, double x,
                                        double y, double z, float v, float p) {
            std::lock_guard g(log_mutex);
            sounds.push_back(Sound{w, std::string(s), x, y, z, v, p});
        };
        hooks.force_respawn_player_to_trackers = [this](const PlayerPtr&) {
            record("force_respawn");
        };
        hooks.on_player_respawn = [this](const common::Uuid&) { record("ac_respawn"); };
        hooks.detach_all_links = [this](const common::Uuid&) { record("detach"); };
        // Claims each position of the batch as sent without queueing a packet. Code that marks
        // chunks as loaded from this answer therefore sees full success, and the batch leaves no
        // ChunkData in the player's queue.
        hooks.send_chunk_batch = [](ConnectedPlayer&, std::optional<types::ChunkPos>,
                                    const ChunkBatch& b) {
            std::vector<types::ChunkPos> sent;
            for (const auto& [pos, _] : b) sent.push_back(pos);
            return sent;
        };
        // Has to run before the next line, which moves the hooks into the context. A derived
        // fixture can replace the defaults set above as well as fill further hooks.
        customise(hooks);
        ctx = std::make_unique<SimContext>(make_sim_context(server, store, std::move(hooks)));
    }
    virtual void customise(SimHooks&) {}

    // Ids follow the number of players: the first gets 1, the second 2. The default position lies
    // in chunk (0, 0), and the world is given by name only, so a test must register any world
    // other than "world" itself.
    TestPlayer& add_player(const std::string& name, std::string world = "world",
                           std::int32_t protocol = 47,
                           types::Location at = {0.5, 64, 0.5, 0, 0, true}) {
        const auto id = static_cast<std::int32_t>(players.size() + 1);
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, at, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, protocol, "1.8.9",
                                               std::move(world), std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        players.push_back(TestPlayer{created.player, std::move(created.outbound)});
        return players.back();
    }

    // The viewer sees the target: entity packets about the target reach only its trackers.
    static void track(TestPlayer& viewer, TestPlayer& target) {
        auto g = target.player->player_trackers.lock();
        (*g)[viewer.player->uuid()] = viewer.player;
    }

    // Discards what is queued so far, so that later checks see only what follows. Draining comes
    // before the lock, which then covers just the two logs.
    void drain_all() {
        for (auto& p : players) p.drain();
        std::lock_guard g(log_mutex);
        sounds.clear();
        calls.clear();
    }
};

}  // namespace orvane::server::simtest
