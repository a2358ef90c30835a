// The core event records: names, kind ids, and a round trip through the bus.
#include <cstdint>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "orvane/plugin/events/core.hpp"

namespace orvane::plugin {
namespace {

// Name and kind are read from the event type itself while code is written by hand in the table, so
// each row sets two independent sources against each other.
struct Row {
    std::string_view name;
    Id128 kind;
    std::uint16_t code;
};

// Copies the static members of E into one plain type, which lets unrelated event types share an
// array and a loop.
template <class E>
Row row(std::uint16_t code) {
    return Row{E::event_type_name, E::event_kind_id, code};
}

TEST(CoreEvents, NamesAndKindIds) {
    const Row rows[] = {
        row<ServerPingEvent>(0x4001),         row<PlayerPreLoginEvent>(0x4002),
        row<PlayerJoinEvent>(0x4003),         row<PlayerQuitEvent>(0x4004),
        row<PlayerChatEvent>(0x4005),         row<PlayerCommandPreprocessEvent>(0x4006),
        row<PlayerMoveEvent>(0x4007),         row<BlockBreakEvent>(0x4008),
        row<BlockPlaceEvent>(0x4009),         row<PluginMessageEvent>(0x400A),
        row<ServerTickEvent>(0x400B),         row<PlayerInteractEntityEvent>(0x400C),
        row<PlayerInteractEvent>(0x400D),     row<InventoryClickEvent>(0x400E),
        row<InventoryCloseEvent>(0x400F),     row<PlayerDamageEvent>(0x4010),
        row<PlayerDeathEvent>(0x4011),        row<PlayerRespawnEvent>(0x4012),
        row<PlayerWorldChangeEvent>(0x4013),  row<PlayerPickupItemEvent>(0x4014),
        row<PlayerDropItemEvent>(0x4015),     row<PlayerItemConsumeEvent>(0x4016),
        row<PlayerShootBowEvent>(0x4017),     row<EntityDismountEvent>(0x4018),
        row<AnticheatViolationEvent>(0x4019), row<AnticheatPunishEvent>(0x401A),
    };
    // Collects the names to detect duplicates: two events under one name would leave the set
    // smaller than the table.
    std::set<std::string_view> names;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.name.starts_with("orvane_plugin::event::"));
        EXPECT_TRUE(r.name.ends_with("Event"));
        names.insert(r.name);
        // The whole code goes into the low 16 bits of the high half, and its offset from 0x4000
        // into the low half. For 0x4010 that gives 0x5651434500014010 and 0x8a117f309c210010. A
        // code below 0x4000 would wrap in the unsigned subtraction.
        EXPECT_EQ(r.kind.high, 0x5651434500010000ULL | r.code);
        EXPECT_EQ(r.kind.low, 0x8a117f309c210000ULL | (r.code - 0x4000U));
    }
    // The codes run without a gap from 0x4001 to 0x401A, which makes 26 rows; a new event needs
    // both a row and a new count here.
    EXPECT_EQ(names.size(), 26U);
    EXPECT_EQ(PlayerDamageEvent::event_type_name, "orvane_plugin::event::PlayerDamageEvent");
}

TEST(CoreEvents, FiredRecordIsReadBack) {
    EventBus bus;
    bus.register_listener<PlayerChatEvent>("chat", EventPriority::Normal, [](PlayerChatEvent& e) {
        // The message is changed before the format is built from it, so the format text includes
        // the added mark.
        e.message += "!";
        e.format = ChatComponent::from_legacy_str("§a" + e.message);
    });
    bus.register_listener<PlayerDamageEvent>("dmg", EventPriority::Normal,
                                             [](PlayerDamageEvent& e) {
                                                 if (e.cause == DamageCause::Fall)
                                                     e.cancelled = true;
                                             });
    PlayerChatEvent chat;
    chat.name = "Steve";
    chat.message = "hi";
    // The bus works on the caller's own object, which is why the listener's edits can be checked
    // on it afterwards.
    bus.fire(chat);
    EXPECT_EQ(chat.message, "hi!");
    ASSERT_TRUE(chat.format.has_value());

    PlayerDamageEvent fall;
    fall.cause = DamageCause::Fall;
    fall.amount = 3.0F;
    bus.fire(fall);
    EXPECT_TRUE(fall.cancelled);
    // Left at its defaults, this event shows that the listener tests the cause: it would fail if
    // the default cause were Fall or if events began cancelled.
    PlayerDamageEvent melee;
    bus.fire(melee);
    EXPECT_FALSE(melee.cancelled);
    // Pins the numeric value, so renumbering the enumerators is noticed.
    EXPECT_EQ(static_cast<int>(DamageCause::Effect), 7);
}

TEST(CoreEvents, SocketAddressText) {
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. In the IPv6 case below, brackets keep the port apart from the colons of the address.
    EXPECT_EQ((SocketAddress{*common::IpAddress::parse("10.0.0.2"), 25565}).to_string(),
              "10.0.0.2:25565");
    EXPECT_EQ((SocketAddress{*common::IpAddress::parse("::1"), 1}).to_string(), "[::1]:1");
}

}  // namespace
}  // namespace orvane::plugin
