// A server record with registered test players whose outbound queues the
// tests read back, for the tracking tests (no sockets).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/protocol/reader.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/context.hpp"
#include "orvane/testkit/outbound.hpp"

namespace orvane::server::testing {

struct TestViewer {
    std::shared_ptr<ConnectedPlayer> player;
    OutboundReceiver rx;

    // Every typed packet queued since the last call; pre-framed frames are
    // still decoded (a broken one fails the test) but left out.
    std::vector<PlayClientbound> take() {
        std::vector<PlayClientbound> out;
        for (auto& q : testkit::drain_queue(rx, player->protocol_version))
            if (q.kind == OutboundPacket::Kind::Packet) out.push_back(std::move(*q.packet));
        return out;
    }
    // Typed packets and pre-framed ones read back, in queue order; `low`
    // counts the low-priority entries.
    std::vector<PlayClientbound> take_all(std::size_t* low = nullptr) {
        std::vector<PlayClientbound> out;
        std::optional<std::size_t> last_low;
        for (auto& q : testkit::drain_queue(rx, player->protocol_version)) {
            if (low && q.kind == OutboundPacket::Kind::PreframedLowPriority &&
                last_low != q.entry) {
                ++*low;
                last_low = q.entry;
            }
            if (q.packet) out.push_back(std::move(*q.packet));
        }
        return out;
    }
    void load_chunk(std::int32_t x, std::int32_t z) {
        auto lock = player->state.lock();
        lock->loaded_chunks.insert({x, z});
    }
    void move_to(const types::Location& loc) {
        auto lock = player->state.lock();
        lock->location = loc;
    }
};

// A player registered online on `server`, its queue kept for the test.
inline TestViewer add_test_player(ServerInner& server, const std::string& name,
                                  std::int32_t entity_id,
                                  types::Location location = {0, 64, 0, 0, 0, true},
                                  std::string world = "world", std::int32_t protocol = 47) {
    auto profile = types::GameProfile::offline(name);
    world::PlayerState state(entity_id, profile, location, types::GameMode::Survival,
                             world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
    auto created = ConnectedPlayer::create(types::EntityId(entity_id), profile, protocol, "1.8.9",
                                           std::move(world), std::move(state));
    register_online_player(server, created.player, lower_case_name(name));
    return TestViewer{created.player, std::move(created.outbound)};
}

class TrackingFixture : public ::testing::Test {
protected:
    TrackingFixture()
        : server(types::config::ServerConfig{}), ctx{server, entities, passengers, {}} {}

    TestViewer add_player(const std::string& name, std::int32_t entity_id,
                          types::Location location = {0, 64, 0, 0, 0, true},
                          std::string world = "world", std::int32_t protocol = 47) {
        return add_test_player(server, name, entity_id, location, std::move(world), protocol);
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
