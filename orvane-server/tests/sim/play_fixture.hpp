// The play handlers on a server record with its game state, a flat world,
// registered players whose queues the tests read and a scripted anticheat.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/testkit/outbound.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::playtest {

namespace cb = protocol::packets::play::clientbound;
using protocol::packets::PlayClientbound;

// Sets up a server record in memory, with one flat world, and drives its play handlers as named
// clients. SetUp prepares the world and the game state, join then registers a player and hands
// back a Client, and what the server sends to it waits in rx until drain reads it. A test
// therefore acts, drains and filters the packets with only. Clients stay until TearDown takes them
// out of the registry and the tracking.
struct Client {
    PlayerPtr player;
    OutboundReceiver rx;

    std::vector<PlayClientbound> drain() { return testkit::drain(rx, player->protocol_version); }
    template <class F>
    void edit(F&& f) {
        // The write lock is held while f runs, so f must not call state() or edit on the same
        // player.
        auto lock = player->state.lock();
        f(*lock);
    }
    world::PlayerState state() const { return *player->state.read(); }
};

template <class T>
std::vector<T> only(const std::vector<PlayClientbound>& packets) {
    // Matches are copied in queue order, so the result outlives the packets and a call on a
    // temporary such as c.drain() works.
    std::vector<T> out;
    for (const auto& p : packets)
        if (const auto* v = std::get_if<T>(&p)) out.push_back(*v);
    return out;
}

class PlayFixture : public ::testing::Test {
protected:
    explicit PlayFixture(types::ServerLanguage language = types::ServerLanguage::En)
        : owner(std::make_shared<ServerInner>(config_in(language))), server(*owner) {
        server.handle = std::make_shared<ServerApi>(owner);
        server.permissions = std::make_shared<plugin::DefaultPermissionManager>();
    }
    static types::config::ServerConfig config_in(types::ServerLanguage language) {
        types::config::ServerConfig c;
        c.language = language;
        return c;
    }
    void SetUp() override {
        world =
            world::World::create("world", std::make_shared<world::FlatGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        // Chunks -2 to 1 on both axes, 4 x 4 = 16, cover blocks -32 to 31. join marks the same
        // ones as held by the client.
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) world->ensure_chunk_loaded(cx, cz);
        ASSERT_TRUE(server.worlds->register_world("world", world).has_value());
        server.default_world_name = "world";
        server.anticheat = ac;
        install_game_state(server);
    }
    void TearDown() override {
        for (auto& c : clients) {
            (void)unregister_online_player(server, c.player->uuid(), c.player->entity_id,
                                           lower_case_name(c.player->name()));
            clear_viewer_tracking_on_disconnect(server.game->tracking, *c.player);
            announce_leave(server.game->tracking, c.player, std::nullopt);
        }
        // A second pass, so this clearing starts only after the leave of the last client has been
        // announced.
        for (auto& c : clients) c.player->player_trackers.lock()->clear();
    }

    Client& join(const std::string& name, types::Location at,
                 types::GameMode mode = types::GameMode::Survival, std::int32_t protocol = 47) {
        // 900 for the first client, 901 for the second: ids stay distinct as clients only grows
        // during a test.
        const auto id = static_cast<std::int32_t>(900 + clients.size());
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, at, mode,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        // Written straight into the state, so the client counts as holding the 16 chunks without
        // having been sent them.
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) state.loaded_chunks.insert({cx, cz});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, protocol, "1.8.9",
                                               "world", std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        clients.push_back(Client{created.player, std::move(created.outbound)});
        sync_viewer_tracking(server.game->tracking, created.player);
        sync_player_visibility_for_target(server.game->tracking, created.player);
        return clients.back();
    }

    void set(types::BlockPos pos, std::uint16_t id, std::uint8_t meta = 0) {
        world->set_block(pos, types::BlockState::from_id_meta(id, meta).raw());
    }
    // 0xFFFF stands for a lookup without a value and keeps it apart from air, which is 0.
    std::uint16_t block(types::BlockPos pos) const {
        return world->get_block_if_loaded_or_empty(pos).value_or(0xFFFF);
    }

    std::shared_ptr<ServerInner> owner;
    // Bound to *owner, so owner has to be declared, and thus built, first.
    ServerInner& server;
    std::shared_ptr<testkit::ScriptedAnticheat> ac = std::make_shared<testkit::ScriptedAnticheat>();
    std::shared_ptr<world::World> world;
    // A deque, as push_back leaves references to earlier elements valid; join hands out such
    // references and tests hold several at once.
    std::deque<Client> clients;
};

}  // namespace orvane::server::playtest
