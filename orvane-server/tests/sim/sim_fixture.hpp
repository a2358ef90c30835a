// A server record with a void world, registered test players whose
// outbound queues the tests read back, and a recording damage hook, for the
// arrow, dropped-item and vitals tests (no sockets).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/server/registry.hpp"
#include "orvane/server/sim/world_sim.hpp"
#include "orvane/testkit/outbound.hpp"
#include "orvane/world/generator.hpp"
#include "orvane/world/world.hpp"

namespace orvane::server::testing {

// Gives the simulation phases a server, entity stores and contexts in memory, so a test advances a
// phase by calling it with ctx and a player list. Damage and knockback end in hooks that only
// record the call; damage_decision is what the damage hook answers, and a test sets it before the
// tick. Players from add_player carry their own queue, which take reads and all_of filters by
// type.
struct TestPlayer {
    std::shared_ptr<ConnectedPlayer> player;
    OutboundReceiver rx;

    // Everything queued since the last call, pre-framed frames decoded back
    // (for a client of protocol 47).
    std::vector<PlayClientbound> take() { return testkit::drain(rx, player->protocol_version); }
    template <class F>
    void edit(F&& f) {
        auto lock = player->state.lock();
        f(*lock);
    }
    world::PlayerState state() const {
        auto lock = player->state.read();
        return *lock;
    }
    // Marks (2r + 1) x (2r + 1) chunks as held by the client, 9 for r = 1. The world itself is not
    // touched; loading there is up to load_chunk or set_block.
    void load_chunks_around(std::int32_t cx, std::int32_t cz, std::int32_t r = 1) {
        auto lock = player->state.lock();
        for (std::int32_t x = cx - r; x <= cx + r; ++x)
            for (std::int32_t z = cz - r; z <= cz + r; ++z) lock->loaded_chunks.insert({x, z});
    }
};

struct DamageCall {
    common::Uuid victim;
    float amount = 0;
    std::optional<common::Uuid> attacker;
    plugin::DamageCause cause = plugin::DamageCause::Melee;
};

// The last argument of the hook, an integer, is not recorded.
struct VelocityCall {
    common::Uuid player;
    double x = 0, y = 0, z = 0;
};

class SimFixture : public ::testing::Test {
protected:
    // Members are built in the order of their declaration: tracking needs server, entities and
    // passengers, and ctx comes after sim, tracking and index, from which it is made. The hooks
    // are created before the vectors they write to exist, which holds as long as no hook is called
    // during construction.
    SimFixture()
        : server(types::config::ServerConfig{}),
          tracking{server, entities, passengers, {}},
          sim(make_sim_context(server, containers)),
          ctx(make_world_sim_context(sim, tracking, index, test_hooks())) {
        world =
            world::World::create("world", std::make_shared<world::VoidGenerator>(), std::nullopt,
                                 types::Difficulty::Normal, types::Dimension::Overworld);
        (void)server.worlds->register_world("world", world);
    }

    WorldSimHooks test_hooks() {
        WorldSimHooks h;
        h.damage_player = [this](const common::Uuid& victim, float amount,
                                 std::optional<common::Uuid> attacker, plugin::DamageCause cause) {
            damage_calls.push_back({victim, amount, attacker, cause});
            return damage_decision;
        };
        h.apply_velocity_with_grace = [this](const PlayerPtr& p, double x, double y, double z,
                                             std::uint32_t) {
            velocity_calls.push_back({p->uuid(), x, y, z});
        };
        h.random_unit = [] { return 0.5F; };
        return h;
    }

    // The entity id comes from the caller, not from the server's counter, so ids have to differ
    // within a test.
    TestPlayer add_player(const std::string& name, std::int32_t entity_id, types::Location at,
                          std::int32_t protocol = 107,
                          types::GameMode mode = types::GameMode::Survival) {
        auto profile = types::GameProfile::offline(name);
        world::PlayerState state(
            entity_id, profile, at, mode,
            world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
        auto created = ConnectedPlayer::create(types::EntityId(entity_id), profile, protocol,
                                               "test", "world", std::move(state));
        register_online_player(server, created.player, lower_case_name(name));
        return TestPlayer{created.player, std::move(created.outbound)};
    }

    std::vector<PlayerPtr> snapshot() const { return server.all_players(); }

    void set_block(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t id) {
        // The shift rounds down for negative blocks too: x = -3 lies in chunk -1, where -3 / 16
        // would give 0.
        world->ensure_chunk_loaded(x >> 4, z >> 4);
        // The low four bits hold the meta, here 0: stone, id 1, is stored as 16.
        world->set_block({x, y, z}, static_cast<std::uint16_t>(id << 4));
    }
    void load_chunk(std::int32_t cx, std::int32_t cz) { world->ensure_chunk_loaded(cx, cz); }
    void set_pvp(bool on) {
        auto lock = server.live_config.lock();
        lock->world.pvp = on;
    }

    ServerInner server;
    entities::WorldEntities entities;
    entities::PassengerLinks passengers;
    TrackingContext tracking;
    ContainerStore containers;
    SimContext sim;
    DroppedItemIndex index;
    WorldSimContext ctx;
    std::shared_ptr<world::World> world;

    std::vector<DamageCall> damage_calls;
    std::vector<VelocityCall> velocity_calls;
    // Starts at the answer that brings knockback and the hit sound; 0 brings neither and 1 the
    // sound alone.
    std::uint8_t damage_decision = 2;
};

template <class T>
std::vector<const T*> all_of(const std::vector<PlayClientbound>& packets) {
    // The pointers lead into packets, so that vector has to outlive them; a temporary from take()
    // will do only for a size or empty check in the same expression.
    std::vector<const T*> out;
    for (const auto& p : packets) {
        if (auto* v = std::get_if<T>(&p)) out.push_back(v);
    }
    return out;
}

}  // namespace orvane::server::testing
