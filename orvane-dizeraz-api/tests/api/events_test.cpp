// The DizEraz event kind ids and type names, and firing them on a bus.
#include <gtest/gtest.h>

#include <tuple>

#include "orvane/dizeraz_api/events.hpp"

namespace orvane::dizeraz_api {
namespace {

// Checks the identity of one event type: the code sits in the low bits of the high half, and its
// last byte is repeated in the low half. For 0x4010 the halves end in 4010 and 10. The name goes
// into each message, because these lines are shared by every event in the table.
template <class E>
void expect_kind(std::uint16_t code, std::string_view name) {
    EXPECT_EQ(E::event_kind_id.high, 0x5651445A00010000ULL | code) << name;
    EXPECT_EQ(E::event_kind_id.low, 0x9B226E41AD320000ULL | (code & 0xFF)) << name;
    // The expected prefix is a fixed string and not the C++ namespace, so moving the classes must
    // leave it alone.
    EXPECT_EQ(E::event_type_name, "orvane_dizeraz_api::events::" + std::string(name));
    EXPECT_TRUE(plugin::event_descriptor<E>().has_kind_id());
}

TEST(DizerazEventsTest, KindIdTable) {
    // One event is also checked during compilation, which proves that its id is a constant
    // expression and pins the value without the arithmetic of expect_kind.
    static_assert(DizerazGameStartEvent::event_kind_id.high == 0x5651445A00014004ULL);
    static_assert(DizerazGameStartEvent::event_kind_id.low == 0x9B226E41AD320004ULL);
    // The codes run from 0x4001 to 0x4011 without a gap, and the last bytes differ too.
    expect_kind<DizerazPlayerJoinArenaEvent>(0x4001, "DizerazPlayerJoinArenaEvent");
    expect_kind<DizerazPlayerLeaveArenaEvent>(0x4002, "DizerazPlayerLeaveArenaEvent");
    expect_kind<DizerazArenaStateChangeEvent>(0x4003, "DizerazArenaStateChangeEvent");
    expect_kind<DizerazGameStartEvent>(0x4004, "DizerazGameStartEvent");
    expect_kind<DizerazGameEndEvent>(0x4005, "DizerazGameEndEvent");
    expect_kind<DizerazBedBreakEvent>(0x4006, "DizerazBedBreakEvent");
    expect_kind<DizerazPlayerKillEvent>(0x4007, "DizerazPlayerKillEvent");
    expect_kind<DizerazPlayerRespawnEvent>(0x4008, "DizerazPlayerRespawnEvent");
    expect_kind<DizerazTeamEliminatedEvent>(0x4009, "DizerazTeamEliminatedEvent");
    expect_kind<DizerazShopPurchaseEvent>(0x400A, "DizerazShopPurchaseEvent");
    expect_kind<DizerazUpgradePurchaseEvent>(0x400B, "DizerazUpgradePurchaseEvent");
    expect_kind<DizerazTrapTriggerEvent>(0x400C, "DizerazTrapTriggerEvent");
    expect_kind<DizerazGeneratorSpawnEvent>(0x400D, "DizerazGeneratorSpawnEvent");
    expect_kind<DizerazGeneratorUpgradeEvent>(0x400E, "DizerazGeneratorUpgradeEvent");
    expect_kind<DizerazSpecialItemUseEvent>(0x400F, "DizerazSpecialItemUseEvent");
    expect_kind<DizerazArenaResetEvent>(0x4010, "DizerazArenaResetEvent");
    expect_kind<DizerazReconnectEvent>(0x4011, "DizerazReconnectEvent");
}

TEST(DizerazEventsTest, ListenersChangeWritableFields) {
    plugin::EventBus bus;
    // The listener takes the event by reference, so its change must show in the caller's object
    // after fire returns.
    bus.register_listener<DizerazGeneratorSpawnEvent>(
        "orvane-test", plugin::EventPriority::Normal,
        [](DizerazGeneratorSpawnEvent& e) { e.item.count = 0; });
    DizerazGeneratorSpawnEvent spawn;
    spawn.item = types::ItemStack{264, 1, 0, std::nullopt};
    bus.fire(spawn);
    EXPECT_EQ(spawn.item.count, 0);
    // Changing a field is separate from cancelling: the emptied stack leaves the flag alone.
    EXPECT_FALSE(spawn.cancelled);

    DizerazGameEndEvent draw;  // nobody listens: unchanged
    bus.fire(draw);
    EXPECT_FALSE(draw.winner.has_value());
    EXPECT_TRUE(draw.winners.empty());
}

}  // namespace
}  // namespace orvane::dizeraz_api
