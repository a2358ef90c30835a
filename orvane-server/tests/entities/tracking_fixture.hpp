// A server record with registered test players whose outbound queues the
// tests read back, for the tracking tests (no sockets).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/protocol/reader.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/context.hpp"

namespace orvane::server::testing {

struct TestViewer {
    std::shared_ptr<ConnectedPlayer> player;
    OutboundReceiver rx;

    // Every typed packet queued since the last call.
    std::vector<PlayClientbound> take() {
        std::vector<OutboundPacket> raw;
        rx.try_recv_many(raw, 100000);
        std::vector<PlayClientbound> out;
        for (auto& e : raw) {
            if (e.packet() != nullptr) out.push_back(*e.packet());
        }
        return out;
    }
    // Typed packets and uncompressed pre-framed ones read back, in queue order;
    // `low` counts the low-priority frames.
    std::vector<PlayClientbound> take_all(std::size_t* low = nullptr) {
        std::vector<OutboundPacket> raw;
        rx.try_recv_many(raw, 100000);
        std::vector<PlayClientbound> out;
        for (auto& e : raw) {
            if (e.packet() != nullptr) {
                out.push_back(*e.packet());
                continue;
            }
            if (low && e.kind() == OutboundPacket::Kind::PreframedLowPriority) ++*low;
            const auto& bytes = *e.bytes();
            std::size_t at = 0;
            while (at < bytes.size()) {
                protocol::PacketReader head(bytes.data() + at, bytes.size() - at);
                const auto len = head.read_varint();
                EXPECT_TRUE(len.has_value());
                if (!len) break;
                const std::size_t start = at + head.pos();
                protocol::PacketReader body(bytes.data() + start, static_cast<std::size_t>(*len));
                const auto id = body.read_varint();
                auto packet = PlayClientbound::decode(*id, body);
                EXPECT_TRUE(packet.has_value());
                if (packet) out.push_back(std::move(*packet));
                at = start + static_cast<std::size_t>(*len);
            }
        }
        return out;
    }
    void load_chunk(std::int32_t x, std::int32_t z) {
        std::unique_lock lock(player->state_mutex);
        player->state.loaded_chunks.insert({x, z});
    }
    void move_to(const types::Location& loc) {
        std::unique_lock lock(player->state_mutex);
        player->state.location = loc;
    }
};

class TrackingFixture : public ::testing::Test {
protected:
    TrackingFixture()
        : server(types::config::ServerConfig{}), ctx{server, entities, passengers, {}} {}

    TestViewer add_player(const std::string& name, std::int32_t entity_id,
                          types::Location location = {0, 64, 0, 0, 0, true},
                          std::string world = "world", std::int32_t protocol = 47) {
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            entity_id, profile, location, types::GameMode::Survival,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        auto created = ConnectedPlayer::create(types::EntityId(entity_id), profile, protocol,
                                               "1.8.9", std::move(world), std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        return TestViewer{created.player, std::move(created.outbound)};
    }

    ServerInner server;
    entities::WorldEntities entities;
    entities::PassengerLinks passengers;
    TrackingContext ctx;
};

template <class T>
std::vector<const T*> all_of(const std::vector<PlayClientbound>& packets) {
    std::vector<const T*> out;
    for (const auto& p : packets) {
        if (auto* v = std::get_if<T>(&p)) out.push_back(v);
    }
    return out;
}

}  // namespace orvane::server::testing
