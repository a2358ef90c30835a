// Items in hand: dropping one or the stack, item uses, the bow's draw and
// shot, the arrow search and the swap of hands.
#include <gtest/gtest.h>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/play/blocks.hpp"
#include "orvane/server/play/items.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {

using namespace types::versions;
namespace {

using play::handler::handle_digging;
using types::GameMode;
using types::ItemStack;

// The fields are id, count, damage and NBT, so this is a full stack of 64. Tests copy it and
// change the count when they need a smaller one.
constexpr ItemStack kStone{1, 64, 0, std::nullopt};

class ItemsTest : public PlayFixture {
protected:
    // Joins a player and puts the item straight into slot 36, the slot the drop, use and bow tests
    // act on. Draining afterwards throws away the packets of the join, so a later drain shows only
    // what the tested action sent. Passing nullopt leaves the hand empty.
    Client& holder(const std::string& name, std::optional<ItemStack> item,
                   GameMode mode = GameMode::Survival) {
        auto& c = join(name, {0.5, 4, 0.5, 0, 0, true}, mode);
        c.edit([&](world::PlayerState& s) { s.inventory.slots[36] = item; });
        c.drain();
        return c;
    }
    // Gives nullopt for an empty slot, so callers must know the slot is filled before they read
    // the count.
    std::optional<ItemStack> held(const Client& c) const { return c.state().inventory.slots[36]; }
    std::size_t dropped() const { return server.game->entities.dropped_items.size(); }
    // Goes through the digging handler, as a client's drop does: status 3 throws the whole stack,
    // status 4 a single item. The position and face are filler here.
    void drop(Client& c, bool stack) {
        handle_digging(server, c.player, stack ? 3 : 4, {0, 0, 0}, 0);
    }
};

TEST_F(ItemsTest, QDropsOneAndCtrlQTheStack) {
    struct Case {
        const char* what;
        std::int8_t count;
        bool stack;
        std::int8_t left;
    };
    for (const auto& c : {Case{"Q of 64", 64, false, 63}, Case{"Ctrl+Q of 64", 64, true, 0},
                          Case{"Q of 1", 1, false, 0}}) {
        auto item = kStone;
        item.count = c.count;
        // The client count goes into the name so that the players of successive rows differ.
        auto& p = holder(std::string("Dropper") + std::to_string(clients.size()), item);
        // Entities thrown by earlier rows stay in the shared world, so each row checks the growth
        // and not the total.
        const auto before = dropped();
        drop(p, c.stack);
        EXPECT_EQ(dropped(), before + 1) << c.what;
        // An emptied slot holds no stack at all rather than a stack of count 0; the check folds
        // the two together to compare with the expected number.
        EXPECT_EQ(held(p) ? held(p)->count : 0, c.left) << c.what;
        const auto slots = only<cb::SetSlot>(p.drain());
        // This must stop the test on failure, because the lines below index the first packet.
        ASSERT_EQ(slots.size(), 1U) << c.what;
        EXPECT_EQ(slots[0].slot, 36) << c.what;
        EXPECT_EQ(slots[0].item.has_value(), c.left > 0) << c.what;
    }
}

TEST_F(ItemsTest, ListenersChangeTheCountButNeverTakeMoreThanTheSlotHolds) {
    auto& p = holder("Dropper", kStone);
    // The listener captures this by reference, so changing it between drops changes what the same
    // listener asks for.
    std::int8_t set_to = 5;
    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDropItemEvent& e) {
            EXPECT_EQ(e.slot, 36U);
            e.item.count = set_to;
        });
    // The client asks for all 64, the listener lowers that to 5, and 64 - 5 = 59 stay in the slot.
    drop(p, true);
    EXPECT_EQ(held(p)->count, 59);
    // Now the listener asks for 100 while only 59 are left. The drop is capped at 59 and the slot
    // ends up empty.
    set_to = 100;
    drop(p, true);
    EXPECT_FALSE(held(p));
    // The thrown entity carries what left the slot.
    std::vector<std::int8_t> counts;
    for (const auto& [id, e] : server.game->entities.dropped_items.snapshot())
        counts.push_back(e.item.count);
    // Sorting keeps the check independent of the order in which the snapshot lists the entities.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<std::int8_t>{5, 59}));
}

TEST_F(ItemsTest, RefusedDropsPutTheItemBack) {
    auto& adventurer = holder("Adventurer", kStone, GameMode::Adventure);
    drop(adventurer, false);
    EXPECT_EQ(held(adventurer)->count, 64);
    // The count never changed on the server, yet one slot packet must still go out, so that the
    // client gets back the item it has already removed on its side.
    EXPECT_EQ(only<cb::SetSlot>(adventurer.drain()).size(), 1U);

    auto& spectator = holder("Spectator", kStone, GameMode::Spectator);
    drop(spectator, false);
    // Unlike the adventure player, a spectator gets no packet at all.
    EXPECT_TRUE(spectator.drain().empty());

    auto& vetoed = holder("Vetoed", kStone);
    // Registered only after the first two drops, so those refusals come from the game mode and not
    // from this veto.
    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal,
        [&](plugin::PlayerDropItemEvent& e) { e.cancelled = true; });
    drop(vetoed, true);
    EXPECT_EQ(held(vetoed)->count, 64);
    const auto slots = only<cb::SetSlot>(vetoed.drain());
    ASSERT_EQ(slots.size(), 1U);
    EXPECT_EQ(slots[0].item, std::optional<ItemStack>(kStone));
    // Covers all three players: none of the refusals left an entity behind.
    EXPECT_EQ(dropped(), 0U);
}

TEST_F(ItemsTest, TheDropBucketRunsDry) {
    auto& p = holder("Spammer", kStone);
    // Forty drops are fewer than the 64 items held, so the slot cannot run empty and only the
    // bucket can stop them. Without a limit 24 would be left; the bounds below accept 44 to 48.
    for (int i = 0; i < 40; ++i) drop(p, false);
    // Sixteen tokens and a few refilled while the loop ran; the rest came back.
    EXPECT_GE(held(p)->count, 64 - 20);
    EXPECT_LE(held(p)->count, 64 - 16);
}

TEST_F(ItemsTest, ASlotChangedDuringTheEventDropsNothing) {
    auto& p = holder("Swapper", kStone);
    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDropItemEvent&) {
            // Same id and damage, other NBT: not the stack that was offered.
            p.edit([](world::PlayerState& s) {
                s.inventory.slots[36] = kStone.with_enchants({{16, 1}});
            });
        });
    drop(p, true);
    EXPECT_EQ(dropped(), 0U);
    // The replacement stack is also untouched: all 64 of it remain.
    EXPECT_EQ(held(p)->count, 64);
}

TEST_F(ItemsTest, UsesStartByItemAndFood) {
    struct Case {
        const char* what;
        ItemStack item;
        std::int32_t food;
        std::optional<std::uint8_t> kind;
    };
    // An empty kind means no use starts, 1 is eating or drinking and 2 is blocking with a sword.
    // Bread needs a food level below 20, while the golden apple, milk and potion start even at 20.
    // The two potions share an id and differ only in damage. Splash potion and stone are tried at
    // food 10, so a full bar cannot be the reason they are refused.
    const Case cases[] = {
        {"bread when full", {297, 1, 0, std::nullopt}, 20, std::nullopt},
        {"bread when hungry", {297, 1, 0, std::nullopt}, 19, 1},
        {"golden apple when full", {322, 1, 0, std::nullopt}, 20, 1},
        {"milk when full", {335, 1, 0, std::nullopt}, 20, 1},
        {"drinkable potion", {373, 1, 8194, std::nullopt}, 20, 1},
        {"splash potion", {373, 1, 16421, std::nullopt}, 10, std::nullopt},
        {"diamond sword", {276, 1, 0, std::nullopt}, 20, 2},
        {"bow without arrows", {261, 1, 0, std::nullopt}, 20, std::nullopt},
        {"stone", {1, 1, 0, std::nullopt}, 10, std::nullopt},
    };
    auto& p = holder("Eater", std::nullopt);
    for (const auto& c : cases) {
        // One player serves every row, so a use left from the row before would be read as this
        // row's result.
        p.player->active_item_use.lock()->reset();
        p.edit([&](world::PlayerState& s) {
            s.food = c.food;
            s.inventory.slots[36] = c.item;
        });
        play::handler::try_start_active_item_use(server, p.player, c.item, 0);
        // Copies the use out, so the lock is held for this statement only.
        const auto use = *p.player->active_item_use.lock();
        EXPECT_EQ(use ? std::optional<std::uint8_t>(use->kind) : std::nullopt, c.kind) << c.what;
    }
}

TEST_F(ItemsTest, NewerClientsDrawInfinityBowsAndBlockUntold) {
    const ItemStack infinity = ItemStack{261, 1, 0, std::nullopt}.with_enchants({{51, 1}});
    const ItemStack blade{276, 1, 0, std::nullopt};
    struct Case {
        const char* what;
        std::int32_t protocol;
        ItemStack item;
        bool starts;
        std::size_t told;
    };
    // The last column counts the calls that report the use to the anticheat. A 1.9 client may
    // start both uses, but neither is reported; on 1.8 the sword is reported once and the bow does
    // not start without an arrow.
    const Case cases[] = {
        {"1.8 infinity bow without arrows", 47, infinity, false, 0},
        {"1.9 infinity bow without arrows", 107, infinity, true, 0},
        {"1.8 sword", 47, blade, true, 1},
        {"1.9 sword", 107, blade, true, 0},
    };
    for (const auto& c : cases) {
        auto& p = join(std::string("Newer") + std::to_string(clients.size()),
                       {0.5, 4, 0.5, 0, 0, true}, GameMode::Survival, c.protocol);
        p.edit([&](world::PlayerState& s) { s.inventory.slots[36] = c.item; });
        // Forgets calls recorded during the join, so that the count belongs to this use alone.
        ac->clear_calls();
        play::handler::try_start_active_item_use(server, p.player, c.item, 0);
        EXPECT_EQ(p.player->active_item_use.lock()->has_value(), c.starts) << c.what;
        EXPECT_EQ(ac->count("set_using_item_ext"), c.told) << c.what;
    }
}

TEST_F(ItemsTest, BowDrawsAndShotsFollowTheForce) {
    // The expected values fit (s * s + 2 * s) / 3 with s = ticks / 20, capped at 1. For 3 ticks s
    // is 0.15, giving (0.0225 + 0.3) / 3 = 0.1075.
    EXPECT_NEAR(play::handler::bow_draw_force(1), 0.0341667, 1e-6);
    EXPECT_NEAR(play::handler::bow_draw_force(3), 0.1075, 1e-6);
    EXPECT_FLOAT_EQ(play::handler::bow_draw_force(20), 1.0F);
    EXPECT_FLOAT_EQ(play::handler::bow_draw_force(400), 1.0F);

    const ItemStack bow{261, 1, 0, std::nullopt};
    const ItemStack arrows{262, 2, 0, std::nullopt};
    struct Case {
        const char* what;
        GameMode mode;
        bool arrows;
        std::uint64_t ticks;
        bool shoots;
    };
    // One tick gives a force of about 0.034 and no shot, three ticks give 0.1075 and a shot, so
    // the threshold lies between them.
    const Case cases[] = {
        {"full draw", GameMode::Survival, true, 20, true},
        {"one tick", GameMode::Survival, true, 1, false},
        {"three ticks", GameMode::Survival, true, 3, true},
        {"creative without arrows", GameMode::Creative, false, 20, true},
    };
    for (const auto& c : cases) {
        auto& p = holder(std::string("Archer") + std::to_string(clients.size()), bow, c.mode);
        if (c.arrows) p.edit([&](world::PlayerState& s) { s.inventory.slots[9] = arrows; });
        // The clock is set by hand: the draw starts at tick 100 and the release comes at 100 plus
        // the row's ticks, which fixes the draw length exactly.
        server.current_tick_value.store(100);
        play::handler::try_start_active_item_use(server, p.player, bow,
                                                 static_cast<std::uint8_t>(c.mode));
        ASSERT_TRUE(p.player->active_item_use.lock()->has_value()) << c.what;
        server.current_tick_value.store(100 + c.ticks);
        const auto before = server.game->entities.arrows.size();
        p.drain();
        // Status 5 releases the held item. The use must end even when the draw was too short to
        // shoot.
        handle_digging(server, p.player, 5, {0, 0, 0}, 0);
        EXPECT_FALSE(p.player->active_item_use.lock()->has_value()) << c.what;
        EXPECT_EQ(server.game->entities.arrows.size(), before + (c.shoots ? 1 : 0)) << c.what;
        if (!c.shoots) continue;
        const auto got = p.drain();
        bool sound = false;
        for (const auto& s : only<cb::SoundEffect>(got)) sound |= s.sound_name == "random.bow";
        EXPECT_TRUE(sound) << c.what;
        if (c.arrows) {
            // The stack started with 2 arrows, so one shot leaves 1 and the slot is still filled
            // when it is read.
            EXPECT_EQ(p.state().inventory.slots[9]->count, 1) << c.what;
        }
        bool critical = false;
        // Arrows of earlier archers are still in the world, so only the one shot by this player
        // counts. It is critical at 20 ticks but not at 3.
        for (const auto& [id, a] : server.game->entities.arrows.snapshot())
            if (a.shooter_uuid == p.player->uuid()) critical = a.critical;
        EXPECT_EQ(critical, c.ticks >= 20) << c.what;
    }
}

TEST_F(ItemsTest, NoArrowNoShotAndTheLastArrowEmptiesItsSlot) {
    const ItemStack bow{261, 1, 0, std::nullopt};
    auto& p = holder("Archer", bow);
    p.edit([](world::PlayerState& s) {
        s.inventory.slots[9] = ItemStack{262, 1, 0, std::nullopt};
        s.inventory.slots[40] = ItemStack{262, 1, 0, std::nullopt};
    });
    // Slot 40, in the hotbar, wins over slot 9 although its number is higher.
    EXPECT_EQ(play::handler::find_arrow_slot(p.state().inventory), std::optional<std::size_t>(40));
    ASSERT_TRUE(play::handler::consume_one_arrow(server, p.player, "world"));
    const auto slots = only<cb::SetSlot>(p.drain());
    ASSERT_EQ(slots.size(), 1U);
    EXPECT_EQ(slots[0].slot, 40);
    EXPECT_FALSE(slots[0].item);
    // With slot 40 empty the search falls back to slot 9. That takes the last arrow, so the next
    // call has nothing to consume and returns false.
    ASSERT_TRUE(play::handler::consume_one_arrow(server, p.player, "world"));
    EXPECT_FALSE(play::handler::consume_one_arrow(server, p.player, "world"));
}

TEST_F(ItemsTest, SwapHandsResendsTheHeldSlot) {
    for (const std::int32_t protocol : {47, 107}) {
        auto& p = join(std::string("Swapper") + std::to_string(protocol), {0.5, 4, 0.5, 0, 0, true},
                       GameMode::Survival, protocol);
        p.edit([](world::PlayerState& s) { s.inventory.slots[36] = kStone; });
        p.drain();
        // Status 6 asks to swap hands. The server keeps the stone in slot 36 and resends that
        // slot; from 1.9 on it also sends slot 45, the off hand, as empty. The held slot must come
        // first, since the checks go by position.
        handle_digging(server, p.player, 6, {0, 0, 0}, 0);
        const auto slots = only<cb::SetSlot>(p.drain());
        ASSERT_EQ(slots.size(), protocol >= v1_9 ? 2U : 1U);
        EXPECT_EQ(slots[0].slot, 36);
        EXPECT_EQ(slots[0].item, std::optional<ItemStack>(kStone));
        if (protocol >= v1_9) {
            EXPECT_EQ(slots[1].slot, 45);
            EXPECT_FALSE(slots[1].item);
        }
    }
}

}  // namespace
}  // namespace orvane::server::playtest
