// World entities stepped, renamed and turned from their own threads, seen by
// a viewer whose queue fills and drains while the tick sends it what its full
// queue lost: once the changers stop the viewer's client shows each entity as
// it stands (a mob's place built up from relative moves too), and the server
// counts no viewer with lost state, while a mob out of its sight is still
// moved without pause from a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/lock_ranks.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/tracking/movement.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/testkit/outbound.hpp"
#include "queue_churn.hpp"

namespace orvane::server {
namespace {

using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;
using protocol::EntityMetadata;

constexpr auto kRunFor = 2s;

// What a 1.8 client shows of an entity after the packets it was sent.
struct Shown {
    std::int32_t x = 0;
    std::int8_t yaw = 0;
    std::string name;
};

class MissedEntityStateRace : public ::testing::Test {
protected:
    MissedEntityStateRace() : server(types::config::ServerConfig{}) {
        common::lock_order::enable_checks();
        install_game_state(server);
    }
    GameState& game() { return *server.game; }

    ServerInner server;
};

TEST_F(MissedEntityStateRace, TheViewerEndsWithEachEntityAsItStandsAndNoneIsCountedMissing) {
    const types::Location at{0.5, 64, 0.5, 0, 0, true};
    auto profile = types::GameProfile::offline("Watcher");
    world::PlayerState state(1, profile, at, types::GameMode::Survival,
                             world::SocketAddress{*common::IpAddress::parse("127.0.0.1"), 25565});
    for (int x = -2; x <= 2; ++x)
        for (int z = -2; z <= 2; ++z) state.loaded_chunks.insert({x, z});
    auto created = ConnectedPlayer::create(types::EntityId(1), profile, 47, "1.8.9", "world",
                                           std::move(state));
    const PlayerPtr viewer = created.player;
    OutboundReceiver rx = std::move(created.outbound);
    register_online_player(server, viewer, lower_case_name("Watcher"));

    const auto mob =
        api::spawn_mob(server, game(), "world", 54, {2.5, 64, 2.5, 0, 0, true}, std::nullopt);
    const auto line = api::spawn_hologram(
        server, game(),
        types::HologramSpec::create("beds", "world", {4.5, 65, 4.5, 0, 0, true}, {"§eBeds: 4"}))[0];
    const auto npc = api::spawn_npc(
        server, game(),
        types::NpcSpec::create("shop", "§6Shop", "world", {6.5, 64, 6.5, 0, 0, true}));
    // Beyond the viewer's chunks: its moves reach no queue of this test.
    const auto pacer =
        api::spawn_mob(server, game(), "world", 54, {100.5, 64, 8.5, 0, 0, true}, std::nullopt);

    std::map<std::int32_t, Shown> shown;
    const auto read = [&] {
        for (auto& q : testkit::drain_queue(rx, 47)) {
            if (!q.packet) continue;
            const PlayClientbound& p = *q.packet;
            if (const auto* s = std::get_if<cb::SpawnMob>(&p)) {
                Shown e{s->x, s->yaw, {}};
                if (const auto* n = s->metadata.get(EntityMetadata::kCustomName))
                    e.name = std::get<std::string>(*n);
                shown[s->entity_id] = e;
            } else if (const auto* pl = std::get_if<cb::SpawnPlayer>(&p)) {
                shown[pl->entity_id] = Shown{pl->x, pl->yaw, {}};
            } else if (const auto* t = std::get_if<cb::EntityTeleport>(&p)) {
                shown[t->entity_id].x = t->x;
                shown[t->entity_id].yaw = t->yaw;
            } else if (const auto* r = std::get_if<cb::EntityRelMove>(&p)) {
                shown[r->entity_id].x += r->dx;
            } else if (const auto* lr = std::get_if<cb::EntityLookRelMove>(&p)) {
                shown[lr->entity_id].x += lr->dx;
            } else if (const auto* l = std::get_if<cb::EntityLook>(&p)) {
                shown[l->entity_id].yaw = l->yaw;
            } else if (const auto* m = std::get_if<cb::EntityMetadataPacket>(&p)) {
                if (const auto* n = m->metadata.get(EntityMetadata::kCustomName))
                    shown[m->entity_id].name = std::get<std::string>(*n);
            }
        }
    };
    read();
    ASSERT_EQ(shown.size(), 3U);

    // Never paused, and on until the end: its moves in flight hold back no
    // other entity's re-sent place.
    std::atomic<bool> pacer_stop{false};
    std::thread pacer_thread([&] {
        for (int i = 0; !pacer_stop.load(); ++i) {
            const double x = 100.5 + (i % 4) * 0.5;
            api::move_entity(server, game(), "world", pacer, {x, 64, 8.5, 0, 0, true},
                             std::nullopt);
            viewer->consecutive_full.store(0);
        }
    });

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // The drop streak is kept below the kick by each changer.
    threads.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i) {
            const double x = 2.5 + (i % 4) * 0.5;
            api::move_entity(server, game(), "world", mob, {x, 64, 2.5, 0, 0, true}, std::nullopt);
            viewer->consecutive_full.store(0);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i) {
            api::update_mob_name(server, game(), "world", mob,
                                 i % 2 == 0 ? "§cRaider " + std::to_string(i % 7) : "");
            const std::string text = "§eBeds: " + std::to_string(i % 5);
            api::update_hologram(server, game(), std::span(&line, 1), std::span(&text, 1));
            viewer->consecutive_full.store(0);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i) {
            api::update_npc_look(server, game(), npc, static_cast<float>((i % 9) * 40), 0);
            viewer->consecutive_full.store(0);
        }
    });
    const std::vector<PlayerPtr> snapshot{viewer};
    threads.emplace_back([&] {
        while (!stop.load()) {
            server.current_tick_value.fetch_add(1);
            resend_missed_state_with_snapshot(game().tracking, snapshot);
            std::this_thread::yield();
        }
    });
    // The viewer's queue filled to its bound and drained again, over and over.
    const bool noted = testing::churn_queue(*viewer, kRunFor, read);
    stop = true;
    for (auto& t : threads) t.join();
    ASSERT_FALSE(viewer->is_closing());
    EXPECT_TRUE(noted) << "no change met the full queue";
    read();
    for (int pass = 0; pass < 8 && server.viewers_missing_state.load() != 0; ++pass) {
        resend_missed_state_with_snapshot(game().tracking, snapshot);
        read();
    }
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
    pacer_stop = true;
    pacer_thread.join();

    const auto mob_now = *game().entities.mobs.get(mob);
    EXPECT_EQ(shown[mob.raw()].x, entities::fixed_point(mob_now.location.x));
    EXPECT_EQ(shown[mob.raw()].name, mob_now.custom_name.value_or(""));
    EXPECT_EQ(shown[line.raw()].name, game().entities.holograms.get(line)->text);
    EXPECT_EQ(static_cast<std::uint8_t>(shown[npc.raw()].yaw),
              game().entities.npcs.get(npc)->yaw_byte);

    unregister_online_player(server, viewer->uuid(), viewer->entity_id, lower_case_name("Watcher"));
    EXPECT_EQ(server.viewers_missing_state.load(), 0U);
}

}  // namespace
}  // namespace orvane::server
