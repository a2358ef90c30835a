// A server without sockets, wired as the builder wires it (chunk services,
// game state, the plug-in interface, a scripted anticheat engine), with
// players whose outbound queues the tests read back as packets.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "orvane/server/chunks/services.hpp"
#include "orvane/server/chunks/wire_cache.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/server_api.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"
#include "orvane/testkit/scripted_anticheat.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::ifacetest {

namespace cb = protocol::packets::play::clientbound;
using protocol::packets::PlayClientbound;

struct Client {
    PlayerPtr player;
    OutboundReceiver rx;

    // Everything queued since the last call, pre-framed broadcasts decoded back.
    std::vector<PlayClientbound> drain() {
        std::vector<OutboundPacket> raw;
        rx.try_recv_many(raw, 1000000);
        std::vector<PlayClientbound> out;
        for (auto& e : raw) {
            if (e.kind() == OutboundPacket::Kind::Packet) {
                out.push_back(*e.packet());
                continue;
            }
            const auto& bytes = *e.bytes();
            std::size_t at = 0;
            while (at < bytes.size()) {
                protocol::PacketReader frame(bytes.data() + at, bytes.size() - at);
                auto len = frame.read_varint();
                if (!len || *len < 0 || static_cast<std::size_t>(*len) > frame.remaining()) break;
                protocol::PacketReader body(bytes.data() + at + frame.pos(),
                                            static_cast<std::size_t>(*len));
                at += frame.pos() + static_cast<std::size_t>(*len);
                auto id = body.read_varint();
                if (!id) break;
                if (auto packet = PlayClientbound::decode(*id, body))
                    out.push_back(std::move(*packet));
            }
        }
        return out;
    }
    const common::Uuid& uuid() const { return player->uuid(); }
    std::int32_t eid() const { return player->entity_id.raw(); }
    types::Location location() const {
        auto l = player->state.read();
        return l->location;
    }
    std::optional<types::ItemStack> slot(std::size_t i) const {
        auto l = player->state.read();
        return l->inventory.slots[i];
    }
    void set_slot(std::size_t i, std::optional<types::ItemStack> item) {
        auto l = player->state.lock();
        l->inventory.slots[i] = std::move(item);
    }
    void set_cursor(const types::ItemStack& item) {
        auto g = player->cursor_item.lock();
        g->emplace(item);
    }
    void set_mode(types::GameMode mode) {
        auto l = player->state.lock();
        l->gamemode = mode;
    }
};

template <class T>
std::vector<T> only(const std::vector<PlayClientbound>& packets) {
    std::vector<T> out;
    for (const auto& p : packets) {
        if (const auto* v = std::get_if<T>(&p)) out.push_back(*v);
    }
    return out;
}

// Index of the first packet of type T, or npos.
template <class T>
std::size_t first_index(const std::vector<PlayClientbound>& packets) {
    for (std::size_t i = 0; i < packets.size(); ++i)
        if (std::holds_alternative<T>(packets[i])) return i;
    return std::string::npos;
}

inline types::ItemStack item(std::int16_t id, std::int8_t count, std::int16_t damage = 0) {
    return types::ItemStack{id, count, damage, std::nullopt};
}

class WiredServer : public ::testing::Test {
protected:
    static types::config::ServerConfig config_for(types::ServerLanguage lang) {
        types::config::ServerConfig c;
        c.language = lang;
        return c;
    }
    explicit WiredServer(types::ServerLanguage lang = types::ServerLanguage::En)
        : server_ptr(std::make_shared<ServerInner>(config_for(lang))), server(*server_ptr) {}

    void SetUp() override {
        add_world("world");
        server.default_world_name = "world";
        server.save_enabled = false;
        server.anticheat = ac;
        server.chunk_wire_cache = std::make_shared<ChunkWireCache>(1024);
        server.chunks = make_chunk_services(server);
        install_game_state(server);
        api = std::make_shared<ServerApi>(server_ptr);
        server.handle = api;
    }
    void TearDown() override {
        for (auto& c : clients) leave(c);
        for (auto& c : clients) {
            auto g = c.player->player_trackers.lock();
            g->clear();
        }
    }

    // The client's leave as the server's tear-down tells it to the others.
    void leave(Client& c) {
        (void)unregister_online_player(server, c.player->uuid(), c.player->entity_id,
                                       lower_case_name(c.player->name()));
        clear_viewer_tracking_on_disconnect(game().tracking, *c.player);
        announce_leave(game().tracking, c.player, std::nullopt);
    }

    std::shared_ptr<world::World> add_world(const std::string& name) {
        auto w = world::World::create(name, std::make_shared<world::FlatGenerator>(), std::nullopt,
                                      types::Difficulty::Normal, types::Dimension::Overworld);
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) w->ensure_chunk_loaded(cx, cz);
        EXPECT_TRUE(server.worlds->register_world(name, w).has_value());
        return w;
    }
    GameState& game() { return *server.game; }
    SimContext& sim() { return server.game->sim; }

    // A player with the chunks -2..1 around the origin loaded, who sees the
    // players and entities there.
    Client& join(const std::string& name, types::Location at = {0.5, 4, 0.5, 0, 0, true},
                 const std::string& world = "world", std::int32_t protocol = 47) {
        const auto id = static_cast<std::int32_t>(700 + clients.size());
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            id, profile, at, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        state.view_distance = 2;
        for (int cx = -2; cx <= 1; ++cx)
            for (int cz = -2; cz <= 1; ++cz) state.loaded_chunks.insert({cx, cz});
        auto created = ConnectedPlayer::create(types::EntityId(id), profile, protocol, "1.8.9",
                                               world, std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        clients.push_back(Client{created.player, std::move(created.outbound)});
        sync_viewer_tracking(game().tracking, created.player);
        sync_player_visibility_for_target(game().tracking, created.player);
        return clients.back();
    }
    void drain_all() {
        for (auto& c : clients) c.drain();
        ac->clear_calls();
    }

    std::shared_ptr<testkit::ScriptedAnticheat> ac = std::make_shared<testkit::ScriptedAnticheat>();
    std::shared_ptr<ServerInner> server_ptr;
    ServerInner& server;
    std::shared_ptr<ServerApi> api;
    std::deque<Client> clients;
};

}  // namespace orvane::server::ifacetest
