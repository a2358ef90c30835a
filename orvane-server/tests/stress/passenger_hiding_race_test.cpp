// Mounts racing teleports and ejects, and hiding racing tracking syncs, from
// several threads with the lock order checked: the two link maps stay each
// other's reverse, no chain of three riders forms, and a viewer never tracks
// a player it has hidden once the dust settles.
#include <gtest/gtest.h>

#include <barrier>
#include <random>
#include <thread>

#include "iface/wired_fixture.hpp"
#include "orvane/server/tracking/players.hpp"

namespace orvane::server::ifacetest {
namespace {

class PassengerHidingRace : public WiredServer {};

TEST_F(PassengerHidingRace, LinksStayConsistentAndNoChainForms) {
    std::vector<common::Uuid> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(join("Rider" + std::to_string(i), {1.5 + i, 4, 0.5, 0, 0, true}).uuid());
    constexpr int kThreads = 4, kSteps = 400;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t) * 7919U + 1);
            std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
            std::uniform_int_distribution<int> what(0, 3);
            start.arrive_and_wait();
            for (int s = 0; s < kSteps; ++s) {
                const auto& a = ids[pick(rng)];
                const auto& b = ids[pick(rng)];
                switch (what(rng)) {
                    case 0:
                    case 1:
                        (void)api->set_passenger(a, b);
                        break;
                    case 2:
                        (void)api->eject_passenger(a);
                        break;
                    default:
                        (void)api->teleport_player(
                            a, {static_cast<double>(s % 40) - 20.5, 4, 0.5, 0, 0, true});
                        break;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (auto& c : clients) c.drain();

    const auto& links = game().passengers;
    for (const auto& [vehicle, passenger] : links.passenger_by_vehicle.snapshot()) {
        EXPECT_EQ(links.vehicle_by_passenger.get(passenger), vehicle);
        EXPECT_FALSE(links.vehicle_by_passenger.contains(vehicle)) << "a riding vehicle";
        EXPECT_FALSE(links.passenger_by_vehicle.contains(passenger)) << "a carrying passenger";
    }
    for (const auto& [passenger, vehicle] : links.vehicle_by_passenger.snapshot())
        EXPECT_EQ(links.passenger_by_vehicle.get(vehicle), passenger);
}

TEST_F(PassengerHidingRace, HiddenPlayersStayUntrackedThroughSyncs) {
    auto& viewer = join("Viewer");
    std::vector<common::Uuid> targets;
    for (int i = 0; i < 8; ++i)
        targets.push_back(join("Target" + std::to_string(i), {1.5 + i, 4, 2.5, 0, 0, true}).uuid());
    constexpr int kRounds = 150;
    std::barrier start(3);
    std::thread hider([&] {
        start.arrive_and_wait();
        for (int r = 0; r < kRounds; ++r) {
            api->set_players_hidden_batch(viewer.uuid(), targets, r % 2 == 0);
            (void)api->set_player_hidden(viewer.uuid(), targets[r % targets.size()], true);
        }
        api->set_players_hidden_batch(viewer.uuid(), targets, true);
    });
    std::thread syncer([&] {
        start.arrive_and_wait();
        for (int r = 0; r < kRounds; ++r) sync_viewer_tracking(game().tracking, viewer.player);
    });
    std::thread mover([&] {
        start.arrive_and_wait();
        for (int r = 0; r < kRounds; ++r)
            sync_player_visibility_for_target(game().tracking, clients[1 + r % 8].player);
    });
    hider.join();
    syncer.join();
    mover.join();
    sync_viewer_tracking(game().tracking, viewer.player);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        EXPECT_FALSE(viewer.player->is_tracking_player(targets[i]));
        EXPECT_FALSE(clients[i + 1].player->player_trackers.lock()->contains(viewer.uuid()));
    }
    for (auto& c : clients) c.drain();
}

}  // namespace
}  // namespace orvane::server::ifacetest
