// Seating players on each other on a wired server: the chains the links end
// in, the seat position, the attach packets and the anticheat sync.
#include <gtest/gtest.h>

#include "wired_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Seats joined players on each other and checks the links from both ends, the packets other
// clients see and the calls the anticheat receives. Five players join in a row in one world, and a
// second world is added for the refusal test. In set_passenger the first id is the vehicle and the
// second the rider. Together the tests hold the links to pairs: a player never carries and rides
// at once.
class Passengers : public WiredServer {
protected:
    void SetUp() override {
        WiredServer::SetUp();
        // The list of clients grows with each join, so from an empty list x runs 2.5, 3.5 and on
        // to 6.5, all in chunk 0.
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
            join(name, {2.5 + static_cast<double>(clients.size()), 4, 0.5, 0, 0, true});
        add_world("other");
    }
    Client& at(std::size_t i) { return clients[i]; }
    std::optional<common::Uuid> passenger_of(std::size_t i) {
        return api->get_passenger(at(i).uuid());
    }
    std::optional<common::Uuid> vehicle_of(std::size_t i) { return api->get_vehicle(at(i).uuid()); }
};

// Indexes into clients in the order SetUp joins them.
constexpr std::size_t A = 0, B = 1, C = 2, D = 3, E = 4;

TEST_F(Passengers, ARiderSitsOneAndAHalfAboveItsVehicle) {
    drain_all();
    // Nobody can ride themselves, and the refusal adds no packet to the counts below.
    EXPECT_FALSE(api->set_passenger(at(A).uuid(), at(A).uuid()));
    ASSERT_TRUE(api->set_passenger(at(A).uuid(), at(B).uuid()));
    const auto a = at(A).location(), b = at(B).location();
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y + 1.5);
    EXPECT_EQ(b.z, a.z);
    EXPECT_FALSE(b.on_ground);
    EXPECT_EQ(passenger_of(A), at(B).uuid());
    EXPECT_EQ(vehicle_of(B), at(A).uuid());
    const auto attach = only<cb::AttachEntity>(at(C).drain());
    ASSERT_EQ(attach.size(), 1U);
    EXPECT_EQ(attach[0].entity_id, at(B).eid());
    EXPECT_EQ(attach[0].vehicle_id, at(A).eid());
    // The rider gets the attach packet itself, not only the onlookers.
    EXPECT_EQ(only<cb::AttachEntity>(at(B).drain()).size(), 1U);
    const auto sync = ac->calls("sync_passenger_position");
    ASSERT_EQ(sync.size(), 1U);
    EXPECT_EQ(sync[0].player, at(B).uuid());
    EXPECT_EQ(at(B).player->teleport_epoch.load(), 1U);

    // Ejecting answers with the removed rider, so the second call has nobody to name and notifies
    // the anticheat no further.
    EXPECT_EQ(api->eject_passenger(at(A).uuid()), at(B).uuid());
    EXPECT_EQ(api->eject_passenger(at(A).uuid()), std::nullopt);
    EXPECT_FALSE(vehicle_of(B));
    const auto detach = only<cb::AttachEntity>(at(C).drain());
    ASSERT_EQ(detach.size(), 1U);
    // A vehicle id of -1 tells the client that the entity rides nothing.
    EXPECT_EQ(detach[0].vehicle_id, -1);
    EXPECT_EQ(ac->count("on_passenger_eject"), 1U);
}

TEST_F(Passengers, ARidingVehicleIsRefusedAndNothingChanges) {
    ASSERT_TRUE(api->set_passenger(at(C).uuid(), at(A).uuid()));  // A rides C
    // This has to clear the first mount's recorded anticheat calls along with its packets, or the
    // last check below would find them.
    drain_all();
    EXPECT_FALSE(api->set_passenger(at(A).uuid(), at(B).uuid()));
    EXPECT_EQ(vehicle_of(A), at(C).uuid());
    EXPECT_FALSE(vehicle_of(B));
    EXPECT_TRUE(at(D).drain().empty());
    EXPECT_TRUE(ac->calls().empty());
}

TEST_F(Passengers, MountingTakesBothOffTheirOldLinksFirst) {
    ASSERT_TRUE(api->set_passenger(at(C).uuid(), at(B).uuid()));  // B rides C
    ASSERT_TRUE(api->set_passenger(at(A).uuid(), at(D).uuid()));  // A carries D
    drain_all();
    ASSERT_TRUE(api->set_passenger(at(A).uuid(), at(B).uuid()));
    // Echo has no part in the links and sees them in order: Bravo off Charlie, Delta off Alpha,
    // then Bravo onto Alpha.
    const auto seen = only<cb::AttachEntity>(at(E).drain());
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[0].entity_id, at(B).eid());
    EXPECT_EQ(seen[0].vehicle_id, -1);
    EXPECT_EQ(seen[1].entity_id, at(D).eid());
    EXPECT_EQ(seen[1].vehicle_id, -1);
    EXPECT_EQ(seen[2].vehicle_id, at(A).eid());
    EXPECT_FALSE(passenger_of(C));
    EXPECT_FALSE(vehicle_of(D));
    EXPECT_EQ(passenger_of(A), at(B).uuid());
}

TEST_F(Passengers, APassengerLosesItsOwnRiderSoNoChainForms) {
    ASSERT_TRUE(api->set_passenger(at(B).uuid(), at(E).uuid()));  // B carries E
    ASSERT_TRUE(api->set_passenger(at(A).uuid(), at(B).uuid()));
    // Bravo may not keep Echo once it rides Alpha itself, or three players would be stacked.
    EXPECT_FALSE(passenger_of(B));
    EXPECT_FALSE(vehicle_of(E));
    EXPECT_EQ(vehicle_of(B), at(A).uuid());
}

TEST_F(Passengers, OtherWorldsAndOfflinePlayersAreRefused) {
    auto& far = join("Foxtrot", {0.5, 4, 0.5, 0, 0, true}, "other");
    EXPECT_FALSE(api->set_passenger(at(A).uuid(), far.uuid()));
    EXPECT_FALSE(api->set_passenger(at(A).uuid(), types::offline_uuid("Ghost")));
    EXPECT_FALSE(passenger_of(A));
    // An offline vehicle is answered like one with no rider.
    EXPECT_EQ(api->eject_passenger(types::offline_uuid("Ghost")), std::nullopt);
}

TEST_F(Passengers, ASeatInAnotherChunkReCentresTheRider) {
    {
        auto l = at(A).player->state.lock();
        // 20.5 / 16 lies in chunk 1, while Bravo joined at 3.5 in chunk 0, so mounting moves it
        // across a chunk border.
        l->location.x = 20.5;  // chunk 1
    }
    ASSERT_TRUE(api->set_passenger(at(A).uuid(), at(B).uuid()));
    EXPECT_EQ(at(B).location().x, 20.5);
    // The rider still sees the others, and they it.
    EXPECT_TRUE(at(C).player->is_tracking_player(at(B).uuid()));
}

}  // namespace
}  // namespace orvane::server::ifacetest
