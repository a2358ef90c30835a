// Inventory windows: the slot rules as tables, chest and ender chest clicks,
// the resync of refused clicks, the player's own window with its armour, and
// drops out of windows.
#include <fmt/format.h>

#include "orvane/plugin/events/core.hpp"
#include "orvane/server/play/windows.hpp"
#include "orvane/server/sim/containers.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using namespace play::handler;
using types::BlockPos;
using types::GameMode;
using types::ItemStack;
namespace sb = protocol::packets::play::serverbound;

// Item ids. In the expected strings below the id comes before the x and the count after it, so
// "262x64" is 64 arrows and "3x5" is 5 dirt.
constexpr std::int16_t kStone = 1, kDirt = 3, kArrow = 262, kPumpkin = 86;
constexpr std::int16_t kIronHelmet = 306, kDiamondHelmet = 310, kDiamondChestplate = 311,
                       kDiamondBoots = 313;

// The count is narrowed to the stack's 8-bit field, so it has to stay within 127. The last field,
// the NBT, is left empty.
OptionalItem item(std::int16_t id, int count, std::int16_t damage = 0) {
    return ItemStack{id, static_cast<std::int8_t>(count), damage, std::nullopt};
}

// Only an empty optional prints as "-"; a stack left behind with count 0 would print as "1x0".
// Expecting "-" therefore also checks that a used-up slot is cleared. Damage and NBT are not
// printed, so a test that depends on them has to compare the ItemStack itself.
std::string show(const OptionalItem& i) {
    return i ? fmt::format("{}x{}", i->item_id, i->count) : "-";
}

// The window packets in their order, each as a short word.
std::vector<std::string> shape(const std::vector<PlayClientbound>& packets) {
    // Packets of other kinds are skipped without a trace. An exact comparison thus proves which of
    // these four kinds were sent and in what order, but says nothing about equipment or entity
    // packets in between.
    std::vector<std::string> out;
    for (const auto& p : packets) {
        if (const auto* c = std::get_if<cb::ConfirmTransaction>(&p)) {
            out.push_back(fmt::format("confirm {} {}", c->window_id, c->accepted));
        } else if (const auto* w = std::get_if<cb::WindowItems>(&p)) {
            out.push_back(fmt::format("items {}", w->window_id));
        } else if (const auto* s = std::get_if<cb::SetSlot>(&p)) {
            // In the protocol "slot -1 -1" sets the item on the cursor, and "slot 0 45" is the
            // off-hand slot of the player's own window.
            out.push_back(fmt::format("slot {} {}", s->window_id, s->slot));
        } else if (const auto* x = std::get_if<cb::CloseWindow>(&p)) {
            out.push_back(fmt::format("close {}", x->window_id));
        }
    }
    return out;
}
using Shape = std::vector<std::string>;

TEST(WindowSlotRules, ContainerPickUpAndPutDown) {
    struct Case {
        const char* what;
        OptionalItem slot, cursor;
        std::uint8_t button;
        std::string slot_after, cursor_after;
    };
    // Each row gives slot, cursor and button before the click, then slot and cursor after it.
    // Button 0 is left, 1 is right. 10 on 60 has room for 4, which leaves 6 on the cursor; right
    // on 5 lifts 3 and leaves 2. In the count 0 row the dirt is put down and the cursor ends
    // empty, where an exchange would have left it holding "1x0".
    const std::vector<Case> cases{
        {"left tops up to the maximum", item(kStone, 60), item(kStone, 10), 0, "1x64", "1x6"},
        {"left on a full stack exchanges", item(kStone, 64), item(kStone, 10), 0, "1x10", "1x64"},
        {"left with another item exchanges", item(kStone, 10), item(kDirt, 5), 0, "3x5", "1x10"},
        {"left with nothing on either", std::nullopt, std::nullopt, 0, "-", "-"},
        {"right takes the larger half", item(kStone, 5), std::nullopt, 1, "1x2", "1x3"},
        {"right takes a single item", item(kStone, 1), std::nullopt, 1, "-", "1x1"},
        {"right puts one onto the same", item(kStone, 5), item(kStone, 3), 1, "1x6", "1x2"},
        {"right onto another item does nothing", item(kStone, 5), item(kDirt, 3), 1, "1x5", "3x3"},
        {"right into an empty slot puts one", std::nullopt, item(kDirt, 3), 1, "3x1", "3x2"},
        {"a stack of count 0 is empty", item(kStone, 0), item(kDirt, 5), 0, "3x5", "-"},
        {"another button does nothing", item(kStone, 5), item(kStone, 3), 2, "1x5", "1x3"},
    };
    // Taken by copy, since the function changes slot and cursor in place and the table is const.
    for (auto c : cases) {
        apply_container_pickup(c.slot, c.cursor, c.button);
        EXPECT_EQ(show(c.slot), c.slot_after) << c.what;
        EXPECT_EQ(show(c.cursor), c.cursor_after) << c.what;
    }
}

TEST(WindowSlotRules, PlayerWindowPickUpWithArmour) {
    struct Case {
        const char* what;
        std::int16_t index;
        OptionalItem slot, cursor;
        std::uint8_t button;
        std::string slot_after, cursor_after;
    };
    // Slots 5 to 8 are helmet, chestplate, leggings and boots, and each holds a single piece. Two
    // helmets on an empty slot therefore split 1 and 1, while two on a worn helmet cannot be
    // exchanged without putting both on, so nothing moves. Slot 20 is an ordinary slot and follows
    // the container rules above.
    const std::vector<Case> cases{
        {"two helmets: one goes on", 5, std::nullopt, item(kIronHelmet, 2), 0, "306x1", "306x1"},
        {"two helmets on a worn one", 5, item(kDiamondHelmet, 1), item(kIronHelmet, 2), 0, "310x1",
         "306x2"},
        {"one helmet swaps with the worn", 5, item(kDiamondHelmet, 1), item(kIronHelmet, 1), 0,
         "306x1", "310x1"},
        {"stone never goes on, left", 5, std::nullopt, item(kStone, 1), 0, "-", "1x1"},
        {"stone never goes on, right", 6, std::nullopt, item(kStone, 1), 1, "-", "1x1"},
        {"a pumpkin fits the helmet slot", 5, std::nullopt, item(kPumpkin, 1), 0, "86x1", "-"},
        {"a helmet is no boots", 8, std::nullopt, item(kIronHelmet, 1), 0, "-", "306x1"},
        {"right puts one boot on", 8, std::nullopt, item(kDiamondBoots, 1), 1, "313x1", "-"},
        {"right on worn armour does nothing", 5, item(kDiamondHelmet, 1), item(kIronHelmet, 1), 1,
         "310x1", "306x1"},
        {"armour comes off to the cursor", 5, item(kDiamondHelmet, 1), std::nullopt, 0, "-",
         "310x1"},
        {"10 on 60: four move", 20, item(kStone, 60), item(kStone, 10), 0, "1x64", "1x6"},
        {"64 on 64 exchanges", 20, item(kStone, 64), item(kDirt, 64), 0, "3x64", "1x64"},
        {"right halves", 20, item(kStone, 5), std::nullopt, 1, "1x2", "1x3"},
        {"right onto another kind does nothing", 20, item(kStone, 5), item(kDirt, 1), 1, "1x5",
         "3x1"},
    };
    for (auto c : cases) {
        apply_inventory_pickup(c.index, c.slot, c.cursor, c.button);
        EXPECT_EQ(show(c.slot), c.slot_after) << c.what;
        EXPECT_EQ(show(c.cursor), c.cursor_after) << c.what;
    }
}

TEST(WindowSlotRules, ArmourSlotsAndFit) {
    // Ids 298 to 317 run in sets of four, helmet to boots, so the slot is 5 + (id - 298) % 4: 302
    // gives 5, 313 gives 5 + 15 % 4 = 8. 297 and 318 lie just outside on either side. A pumpkin
    // and 397 have no slot here although they can be worn.
    const std::vector<std::pair<std::int16_t, std::optional<std::int16_t>>> slots{
        {298, 5}, {299, 6},  {300, 7},  {301, 8},       {302, 5},  {313, 8},
        {317, 8}, {297, {}}, {318, {}}, {kPumpkin, {}}, {397, {}}, {kStone, {}}};
    for (const auto& [id, slot] : slots) EXPECT_EQ(armor_slot_for_item(id), slot) << id;
    struct Fit {
        std::int16_t slot, id;
        bool fits;
    };
    // The fit rule is wider than the lookup above: a pumpkin and 397 are allowed in slot 5 even
    // though the lookup names no slot for them. A slot that is not for armour, such as 20, takes
    // stone too.
    for (const Fit f : {Fit{5, kPumpkin, true}, Fit{5, 397, true}, Fit{6, kPumpkin, false},
                        Fit{5, kStone, false}, Fit{20, kStone, true}, Fit{7, 300, true},
                        Fit{7, 301, false}, Fit{6, kDiamondChestplate, true}})
        EXPECT_EQ(armor_fits_slot(f.slot, *item(f.id, 1)), f.fits) << f.slot << " " << f.id;
}

TEST(WindowSlotRules, DoubleClickTakesPartialStacksFirst) {
    // The cursor holds 10 and wants 54 more. The partial stacks give 20 and 30, which makes 60,
    // and the last 4 come from the first full stack, leaving 60 there. The second full stack stays
    // whole, and so does the stone.
    std::vector<OptionalItem> slots{item(kArrow, 64), item(kArrow, 20), std::nullopt,
                                    item(kStone, 30), item(kArrow, 30), item(kArrow, 64)};
    OptionalItem cursor = item(kArrow, 10);
    gather_double_click_into_cursor(cursor, slots);
    EXPECT_EQ(show(cursor), "262x64");
    std::vector<std::string> after;
    for (const auto& s : slots) after.push_back(show(s));
    EXPECT_EQ(after, (std::vector<std::string>{"262x60", "-", "-", "1x30", "-", "262x64"}));
    // An empty cursor names no item to gather, so it stays empty.
    OptionalItem none;
    gather_double_click_into_cursor(none, slots);
    EXPECT_FALSE(none);
    // A cursor already at 64 has no room, so the stack of 60 is not touched.
    OptionalItem full = item(kArrow, 64);
    gather_double_click_into_cursor(full, slots);
    EXPECT_EQ(show(slots[0]), "262x60");
}

// Fixture for clicks sent through the real handler. Inventory indexes are those of window 0: 5 to
// 8 armour, 9 to 35 main, 36 to 44 hotbar, 45 off-hand. In a single chest's window, slots 0 to 26
// are the chest and the player's part follows, so window slot w from 27 on is inventory slot w -
// 18: 54 is 36, 55 is 37.
class WindowsTest : public PlayFixture {
protected:
    static constexpr BlockPos kChest{2, 4, 0};

    // Calls the handler directly, so its changes and packets can be checked as soon as this
    // returns. Modes used here: 0 plain click, 1 shift-click, 2 number or off-hand key, 4 drop, 5
    // drag, 6 double click. The tests leave the claimed item empty even over a filled slot, and
    // such clicks are still accepted.
    void click(Client& c, std::uint8_t window, std::int16_t slot, std::uint8_t button,
               std::uint8_t mode, std::optional<ItemStack> clicked = std::nullopt) {
        handle_window_click(server, c.player,
                            sb::ClickWindow{window, slot, static_cast<std::int8_t>(button), 7,
                                            static_cast<std::int8_t>(mode), std::move(clicked)});
    }
    ContainerRef open_chest(Client& c, BlockPos at = kChest) {
        set(at, 54);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that has to return one.
        EXPECT_TRUE(open_world_chest(server.game->sim, c.player->uuid(), "world", at,
                                     types::ChatComponent::text("Chest")));
        // Throws away the packets of the opening, so that the next drain shows just what the click
        // caused.
        c.drain();
        // Returns the container the server itself uses, looked up by world and position. Writing
        // to its slots changes what the next click sees, and a second player who opens the same
        // block shares it. A world chest is window 50 in these tests, also when opened again; an
        // ender chest is 51.
        return *server.game->containers.world_chests.get(ChestKey{"world", at});
    }
    OptionalItem& slot_of(Client& c, std::size_t i) {
        return c.player->state.lock()->inventory.slots[i];
    }
    OptionalItem inv(Client& c, std::size_t i) { return c.state().inventory.slots[i]; }
    void put(Client& c, std::size_t i, OptionalItem it) {
        c.edit([&](world::PlayerState& s) { s.inventory.slots[i] = it; });
    }
    // The cursor item has a lock of its own outside the player state, so edit() and put() do not
    // reach it.
    void set_cursor(Client& c, OptionalItem it) { *c.player->cursor_item.lock() = std::move(it); }
    OptionalItem cursor(Client& c) { return *c.player->cursor_item.lock(); }
    std::size_t dropped() const { return server.game->entities.dropped_items.size(); }
};

TEST_F(WindowsTest, ShiftClicksFromAChestFillTheHotbarFirst) {
    auto& p = join("Mover", {0.5, 4, 0.5, 0, 0, true});
    auto chest = open_chest(p);
    // 64 stones are moved: 4 fill slot 36 from 60 to 64, and the other 60 go to the next hotbar
    // slot, 37.
    chest->slots[0] = item(kStone, 64);
    put(p, 36, item(kStone, 60));
    click(p, 50, 0, 0, 1);
    EXPECT_EQ(show(inv(p, 36)), "1x64");
    EXPECT_EQ(show(inv(p, 37)), "1x60");
    EXPECT_FALSE(chest->copy()[0]);
    // The order after a handled chest click: confirmation, the chest's window, the player's
    // window, then the cursor.
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 50 true", "items 50", "items 0", "slot -1 -1"}));
    // From the player's part it goes into the chest, never within the inventory.
    click(p, 50, 55, 0, 1);
    EXPECT_EQ(show(chest->copy()[0]), "1x60");
    EXPECT_FALSE(inv(p, 37));
    EXPECT_EQ(show(inv(p, 36)), "1x64");
    // With the chest full of dirt the stones have nowhere to go. Slot 9 staying empty shows that
    // they do not fall back to the main inventory.
    chest->slots.fill(item(kDirt, 64));
    click(p, 50, 54, 0, 1);
    EXPECT_EQ(show(inv(p, 36)), "1x64");
    EXPECT_FALSE(inv(p, 9));
}

TEST_F(WindowsTest, DoubleClickInAChestGathersPartialStacksFirst) {
    auto& p = join("Gatherer", {0.5, 4, 0.5, 0, 0, true});
    auto chest = open_chest(p);
    chest->slots[0] = item(kArrow, 64);
    chest->slots[1] = item(kArrow, 20);
    put(p, 9, item(kArrow, 30));
    put(p, 36, item(kArrow, 64));
    set_cursor(p, item(kArrow, 10));
    // The clicked slot 40 is inventory slot 22, which is empty; the item on the cursor decides
    // what is gathered. 10 + 20 from the chest + 30 from slot 9 make 60, and the missing 4 come
    // from the chest's full stack, which is reached before the one in the hotbar.
    click(p, 50, 40, 0, 6);
    EXPECT_EQ(show(cursor(p)), "262x64");
    EXPECT_EQ(show(chest->copy()[0]), "262x60");
    EXPECT_FALSE(chest->copy()[1]);
    EXPECT_FALSE(inv(p, 9));
    EXPECT_EQ(show(inv(p, 36)), "262x64");
}

TEST_F(WindowsTest, RefusedClicksInAChestResyncEverything) {
    auto& p = join("Dragger", {0.5, 4, 0.5, 0, 0, true});
    auto& late = join("Newer", {0.5, 4, 1.5, 0, 0, true}, GameMode::Survival, 755);
    auto chest = open_chest(p);
    chest->slots[3] = item(kStone, 5);
    const Shape refused{"confirm 50 false", "items 50", "items 0", "slot -1 -1"};
    // Dragging, mode 3 and the unknown mode 7 are all refused. The client may already have moved
    // items on its own screen, so both windows and the cursor are sent again.
    for (const std::uint8_t mode : {5, 3, 7}) {
        click(p, 50, 3, 2, mode);
        EXPECT_EQ(shape(p.drain()), refused) << int{mode};
        EXPECT_EQ(show(chest->copy()[3]), "1x5");
    }
    // Q with something on the cursor throws nothing but is accepted.
    set_cursor(p, item(kDirt, 1));
    // Accepted here does not mean that something happened: the confirmation is true, yet no item
    // leaves the chest.
    click(p, 50, 3, 0, 4);
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 50 true", "items 50", "items 0", "slot -1 -1"}));
    EXPECT_EQ(dropped(), 0U);
    // Another window id: a refused confirmation and nothing else.
    click(p, 51, 3, 0, 0);
    EXPECT_EQ(shape(p.drain()), Shape{"confirm 51 false"});
    EXPECT_EQ(show(chest->copy()[3]), "1x5");
    open_chest(late);
    click(late, 51, 3, 0, 0);
    // The answer to a wrong window id is a lone confirmation, a packet that clients from protocol
    // 755 on do not have, so this client gets nothing.
    EXPECT_TRUE(shape(late.drain()).empty());
    // The off-hand key also clears the newer client's off-hand slot.
    click(late, 50, 30, 40, 2);
    EXPECT_EQ(shape(late.drain()), (Shape{"items 50", "items 0", "slot 0 45", "slot -1 -1"}));
}

TEST_F(WindowsTest, AChestOutOfReachBrokenOrSpectatedClosesAtTheNextClick) {
    auto& p = join("Walker", {0.5, 4, 0.5, 0, 0, true});
    auto chest = open_chest(p);
    chest->slots[0] = item(kStone, 5);
    // 6.5 blocks from the eye to the centre still reaches.
    p.edit([](world::PlayerState& s) { s.location = {2.5, 4.5 - 1.62, 6.99, 0, 0, true}; });
    click(p, 50, 0, 0, 0);
    EXPECT_EQ(show(cursor(p)), "1x5");
    // The eye is level with the chest's centre at 2.5, 4.5, 0.5, so only z counts: 6.99 was 6.49
    // blocks away, and 7.01 is 6.51, just past the limit.
    p.edit([](world::PlayerState& s) { s.location = {2.5, 4.5 - 1.62, 7.01, 0, 0, true}; });
    p.drain();
    click(p, 50, 0, 0, 0);
    EXPECT_FALSE(open_container_of(*p.player));
    // Only the last packet is compared, since the click may cause others before the close.
    EXPECT_EQ(shape(p.drain()).back(), "close 50");

    auto& q = join("Breaker", {0.5, 4, 0.5, 0, 0, true});
    open_chest(q);
    set(kChest, 0);
    click(q, 50, 0, 0, 0);
    EXPECT_FALSE(open_container_of(*q.player));

    auto& s = join("Ghost", {0.5, 4, 0.5, 0, 0, true});
    open_chest(s);
    // The mode changes after the chest was opened, so it is the click that has to notice it and
    // close the window.
    s.edit([](world::PlayerState& st) { st.gamemode = GameMode::Spectator; });
    click(s, 50, 0, 0, 0);
    EXPECT_FALSE(open_container_of(*s.player));
    const auto got = shape(s.drain());
    // Looks at the last three packets only. The chest's window is no longer among them, since it
    // has been closed by then.
    const Shape tail(got.end() - 3, got.end());
    EXPECT_EQ(tail, (Shape{"confirm 50 false", "items 0", "slot -1 -1"}));
}

TEST_F(WindowsTest, AChestClickUpdatesOtherViewersButAnEnderChestNobody) {
    auto& a = join("Alpha", {0.5, 4, 0.5, 0, 0, true});
    auto& b = join("Bravo", {1.5, 4, 0.5, 0, 0, true});
    auto chest = open_chest(a);
    open_chest(b);
    chest->slots[0] = item(kStone, 64);
    click(a, 50, 0, 0, 1);
    // The other viewer gets the chest's whole contents once, under its own window id, with the
    // moved stack already gone.
    auto seen = only<cb::WindowItems>(b.drain());
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].window_id, 50);
    EXPECT_FALSE(seen[0].items[0]);

    // Bravo still has the world chest open, so an update sent to the wrong viewers would show up
    // there. The ender chest belongs to Alpha's uuid alone.
    ASSERT_TRUE(open_ender_chest_at(server.game->sim, a.player->uuid(), std::nullopt));
    put(a, 36, item(kDirt, 3));
    a.drain();
    // Window slot 54 is Alpha's hotbar slot 36, from which the dirt goes to the ender chest's
    // first free slot.
    click(a, 51, 54, 0, 1);
    EXPECT_EQ(show(ender_chest_arc(server.game->sim, a.player->uuid())->copy()[0]), "3x3");
    EXPECT_TRUE(only<cb::WindowItems>(b.drain()).empty());
    EXPECT_EQ(shape(a.drain()), (Shape{"confirm 51 true", "items 51", "items 0", "slot -1 -1"}));
}

TEST_F(WindowsTest, APluginMenuClickReachesTheEventAndMovesNothing) {
    auto& p = join("Menu", {0.5, 4, 0.5, 0, 0, true});
    auto& n = join("MenuNew", {0.5, 4, 1.5, 0, 0, true}, GameMode::Survival, 755);
    std::vector<std::pair<std::int16_t, std::uint8_t>> seen;
    server.event_bus->register_listener<plugin::InventoryClickEvent>(
        "test", plugin::EventPriority::Normal,
        [&](plugin::InventoryClickEvent& e) { seen.emplace_back(e.slot, e.window_id); });
    for (auto* c : {&p, &n}) {
        ASSERT_TRUE(open_chest_gui_with_container(server.game->sim, c->player->uuid(), 7,
                                                  types::ChatComponent::text("Menu"), 1,
                                                  {{0, *item(kDiamondHelmet, 1)}}, std::nullopt));
        put(*c, 36, item(kStone, 5));
        c->drain();
        click(*c, 7, 0, 0, 0);
        click(*c, 7, 36, 0, 1);
        EXPECT_FALSE(cursor(*c));
        EXPECT_EQ(show(inv(*c, 36)), "1x5");
    }
    // Two clicks from each of two players: the event fires for the menu's slot as well as for the
    // player's part.
    EXPECT_EQ(seen.size(), 4U);
    // The refusal is enough for the older client, while the newer one, which has no confirmations,
    // is sent both windows and the cursor after each click.
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 7 false", "confirm 7 false"}));
    EXPECT_EQ(shape(n.drain()),
              (Shape{"items 0", "items 7", "slot -1 -1", "items 0", "items 7", "slot -1 -1"}));
}

TEST_F(WindowsTest, CancelledClicksResyncInOrder) {
    auto& p = join("Vetoed", {0.5, 4, 0.5, 0, 0, true});
    auto& n = join("VetoedNew", {0.5, 4, 1.5, 0, 0, true}, GameMode::Survival, 755);
    bool close_too = false;
    server.event_bus->register_listener<plugin::InventoryClickEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::InventoryClickEvent& e) {
            e.cancelled = true;
            // Closes the window from inside the event, so the handler returns from it to find that
            // the clicked window is gone.
            if (close_too) server.handle->close_window(e.uuid, e.window_id);
        });
    auto chest = open_chest(p);
    open_chest(n);
    chest->slots[0] = item(kStone, 5);
    click(p, 50, 0, 0, 0);
    // After a cancelled event the player's window comes before the chest's, the reverse of the
    // order after a refused mode.
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 50 false", "items 0", "items 50", "slot -1 -1"}));
    click(n, 50, 0, 0, 0);
    EXPECT_EQ(shape(n.drain()), (Shape{"items 0", "items 50", "slot -1 -1"}));
    EXPECT_EQ(show(chest->copy()[0]), "1x5");
    // Window 0 re-sends no container window even with a chest open.
    click(p, 0, 36, 0, 0);
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 0 false", "items 0", "slot -1 -1"}));
    // The off-hand key adds slot 45 to the resync, between the window and the cursor.
    click(n, 0, 36, 40, 2);
    EXPECT_EQ(shape(n.drain()), (Shape{"items 0", "slot 0 45", "slot -1 -1"}));
    // A listener that closes the window first.
    close_too = true;
    click(p, 50, 0, 0, 0);
    auto got = shape(p.drain());
    // The packets of the close come first, so only the end is compared. With the window gone the
    // older client gets just the refusal and its cursor.
    EXPECT_EQ(Shape(got.end() - 2, got.end()), (Shape{"confirm 50 false", "slot -1 -1"}));
    EXPECT_EQ(std::count(got.begin(), got.end(), "items 0"), 0);
    click(n, 50, 0, 0, 0);
    got = shape(n.drain());
    // The newer client still gets its own window, which stands in for the refusal it cannot be
    // sent.
    EXPECT_EQ(Shape(got.end() - 2, got.end()), (Shape{"items 0", "slot -1 -1"}));
    // The anticheat's cancel resyncs the same way and fires no event.
    close_too = false;
    open_chest(p);
    // The listener has to go first: it would cancel the click too, and the test could not tell its
    // cancel from the anticheat's.
    server.event_bus->unregister_plugin("test");
    anticheat::CheckViolation v;
    v.uuid = p.player->uuid();
    v.player_name = p.player->name();
    v.action = anticheat::action::Cancel{};
    // Queues the finding for the click check by name, so the next click is the one cancelled.
    ac->queue_findings("check_window_click", {v});
    click(p, 50, 0, 0, 0);
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 50 false", "items 0", "items 50", "slot -1 -1"}));
    EXPECT_FALSE(cursor(p));
}

TEST_F(WindowsTest, TheOffhandSlotByProtocol) {
    struct Case {
        std::int32_t protocol;
        Shape swap;
    };
    // The rows sit on both sides of two limits. 47 has no off-hand, so slot 45 is not sent; 107
    // has one. 754 still gets confirmations, 755 does not.
    const std::vector<Case> cases{
        {47, {"confirm 0 false", "items 0", "slot -1 -1"}},
        {107, {"confirm 0 false", "items 0", "slot 0 45", "slot -1 -1"}},
        {754, {"confirm 0 false", "items 0", "slot 0 45", "slot -1 -1"}},
        {755, {"items 0", "slot 0 45", "slot -1 -1"}},
    };
    for (const auto& c : cases) {
        auto& p = join(fmt::format("Hand{}", c.protocol), {0.5, 4, 0.5, 0, 0, true},
                       GameMode::Survival, c.protocol);
        put(p, 36, item(kStone, 5));
        p.drain();
        // Tries to swap slot 36 with the off-hand. It is refused for each protocol, so the 5
        // stones stay.
        click(p, 0, 36, 40, 2);
        EXPECT_EQ(shape(p.drain()), c.swap) << c.protocol;
        EXPECT_EQ(show(inv(p, 36)), "1x5") << c.protocol;
        // A click on slot 45 changes nothing and is still accepted.
        click(p, 0, 45, 0, 0);
        EXPECT_EQ(show(inv(p, 36)), "1x5") << c.protocol;
        EXPECT_FALSE(cursor(p)) << c.protocol;
    }
}

TEST_F(WindowsTest, ArmourGoesOnByClickShiftClickAndNumberKey) {
    auto& p = join("Knight", {0.5, 4, 0.5, 0, 0, true});
    // Clicking the crafting grid changes nothing.
    set_cursor(p, item(kStone, 3));
    click(p, 0, 1, 0, 0);
    EXPECT_EQ(show(cursor(p)), "1x3");
    EXPECT_FALSE(inv(p, 1));
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 0 true", "items 0", "slot -1 -1"}));
    set_cursor(p, item(kDiamondChestplate, 1));
    click(p, 0, 6, 0, 0);
    EXPECT_EQ(show(inv(p, 6)), "311x1");
    EXPECT_FALSE(cursor(p));
    // Shift-click: on when the slot is free, else into the main inventory.
    put(p, 36, item(kDiamondChestplate, 1));
    // Slot 6 is still worn, so the second chestplate goes to slot 9. Once slot 6 is emptied below,
    // the same click from slot 9 puts it on.
    click(p, 0, 36, 0, 1);
    EXPECT_EQ(show(inv(p, 9)), "311x1");
    put(p, 6, std::nullopt);
    click(p, 0, 9, 0, 1);
    EXPECT_EQ(show(inv(p, 6)), "311x1");
    // Boots off slot 8 go to the first empty main slot, the hotbar only when that is full.
    put(p, 8, item(kDiamondBoots, 1));
    click(p, 0, 8, 0, 1);
    EXPECT_EQ(show(inv(p, 9)), "313x1");
    // Fills the whole main part, which leaves the hotbar as the only place for the boots.
    for (std::size_t i = 9; i < 36; ++i) put(p, i, item(kDirt, 64));
    put(p, 8, item(kDiamondBoots, 1));
    click(p, 0, 8, 0, 1);
    EXPECT_EQ(show(inv(p, 36)), "313x1");
    // A pumpkin fits the helmet slot by number key, but shift-clicks between hotbar and main.
    for (std::size_t i = 9; i < 45; ++i) put(p, i, std::nullopt);
    put(p, 38, item(kPumpkin, 1));
    // Shift-click follows the slot lookup, which names none for a pumpkin, so it moves to slot 9
    // although the helmet slot is free.
    click(p, 0, 38, 0, 1);
    EXPECT_EQ(show(inv(p, 9)), "86x1");
    EXPECT_FALSE(inv(p, 5));
    put(p, 36, item(kPumpkin, 1));
    // For number keys the slot is the target and the button the hotbar index: button 0 is slot 36,
    // button 4 is slot 40.
    click(p, 0, 5, 0, 2);
    EXPECT_EQ(show(inv(p, 5)), "86x1");
    // Two boots on the key change nothing; one goes on.
    put(p, 40, item(kDiamondBoots, 2));
    // Unlike a left click with two pieces on the cursor, the key does not split the stack, so the
    // boots stay where they are.
    click(p, 0, 8, 4, 2);
    EXPECT_FALSE(inv(p, 8));
    put(p, 40, item(kDiamondBoots, 1));
    click(p, 0, 8, 4, 2);
    EXPECT_EQ(show(inv(p, 8)), "313x1");
    EXPECT_FALSE(inv(p, 40));
    // Shift-click stacks onto partial stacks before empty slots.
    for (std::size_t i = 5; i < 45; ++i) put(p, i, std::nullopt);
    put(p, 12, item(kStone, 60));
    put(p, 14, item(kStone, 62));
    put(p, 36, item(kStone, 64));
    // Of 64 stones, 4 fill slot 12 and 2 fill slot 14. The other 58 go to slot 9, which comes
    // earlier but is empty and so is used last.
    click(p, 0, 36, 0, 1);
    EXPECT_EQ(show(inv(p, 12)), "1x64");
    EXPECT_EQ(show(inv(p, 14)), "1x64");
    EXPECT_EQ(show(inv(p, 9)), "1x58");
    EXPECT_FALSE(inv(p, 36));
}

TEST_F(WindowsTest, DropsFromThePlayerWindow) {
    auto& p = join("Thrower", {0.5, 4, 0.5, 0, 0, true});
    // 0 makes the listener leave the count alone; any other value replaces the count in the event.
    std::int8_t lower_to = 0;
    std::vector<std::uint64_t> sources;
    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDropItemEvent& e) {
            sources.push_back(e.slot);
            if (lower_to) e.item.count = lower_to;
        });
    put(p, 36, item(kStone, 64));
    click(p, 0, 36, 0, 4);
    EXPECT_EQ(show(inv(p, 36)), "1x63");
    EXPECT_EQ(dropped(), 1U);
    put(p, 36, item(kStone, 64));
    lower_to = 3;
    // Button 1 throws the whole stack. The listener lowers the count to 3, and only those 3 leave
    // the slot: 64 - 3 = 61.
    click(p, 0, 36, 1, 4);
    EXPECT_EQ(show(inv(p, 36)), "1x61");
    // A count above what the slot holds takes no more than is there, so the 61 go and the slot
    // ends empty.
    lower_to = 100;
    click(p, 0, 36, 1, 4);
    EXPECT_FALSE(inv(p, 36));
    lower_to = 0;
    EXPECT_EQ(sources, (std::vector<std::uint64_t>{36, 36, 36}));
    // Outside the window: one item by right click, from source slot 0.
    set_cursor(p, item(kDirt, 5));
    p.drain();
    // Slot -999 is a click outside the window. Only the cursor changes, so only the cursor is sent
    // back.
    click(p, 0, -999, 1, 0);
    EXPECT_EQ(show(cursor(p)), "3x4");
    EXPECT_EQ(sources.back(), 0U);
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 0 true", "slot -1 -1"}));
    // Q with a cursor, or over the crafting grid, throws nothing and is accepted.
    put(p, 20, item(kStone, 5));
    put(p, 2, item(kStone, 5));
    const auto before = dropped();
    click(p, 0, 20, 0, 4);
    click(p, 0, 2, 0, 4);
    EXPECT_EQ(dropped(), before);
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 0 true", "items 0", "slot -1 -1", "confirm 0 true",
                                       "items 0", "slot -1 -1"}));
    // Adventure mode refuses both.
    p.edit([](world::PlayerState& s) { s.gamemode = GameMode::Adventure; });
    click(p, 0, -999, 0, 0);
    // The cursor must be empty here, or the click would be accepted as a Q with a held item, as
    // above, and would not test Adventure mode.
    set_cursor(p, std::nullopt);
    click(p, 0, 20, 0, 4);
    EXPECT_EQ(shape(p.drain()),
              (Shape{"confirm 0 false", "slot -1 -1", "confirm 0 false", "items 0", "slot -1 -1"}));
    EXPECT_EQ(dropped(), before);
}

TEST_F(WindowsTest, ADropThrowsNothingWhenTheSourceChangedMeanwhile) {
    auto& p = join("Swapper", {0.5, 4, 0.5, 0, 0, true});
    auto chest = open_chest(p);
    // Same id as the stack it replaces, so a check by id alone would take it for the same item.
    const ItemStack named =
        item(kStone, 1)->with_display("Orvane", std::initializer_list<std::string_view>{});
    chest->slots[4] = item(kStone, 10);
    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal, [&](plugin::PlayerDropItemEvent& e) {
            EXPECT_EQ(e.slot, 4U);
            // Another viewer swaps in a stone of the same id but other NBT.
            std::lock_guard g(chest->mutex);
            // The swap falls between the handler's reading of the slot for the event and its
            // taking the item out, so the slot has to be compared again before anything is thrown.
            chest->slots[4] = named;
        });
    click(p, 50, 4, 1, 4);
    EXPECT_EQ(dropped(), 0U);
    // Compares the whole stack, NBT included, which show() would not reveal.
    EXPECT_EQ(chest->copy()[4], named);
    EXPECT_EQ(shape(p.drain()), (Shape{"confirm 50 true", "items 50", "items 0", "slot -1 -1"}));
}

TEST_F(WindowsTest, InvisiblePlayersShowOnlyTheirHeldItem) {
    auto& p = join("Shadow", {0.5, 4, 0.5, 0, 0, true});
    auto& w = join("Witness", {1.5, 4, 0.5, 0, 0, true});
    p.player->invisible.store(true);
    put(p, 5, item(kDiamondHelmet, 1));
    put(p, 36, item(kStone, 5));
    w.drain();
    // Takes off the helmet. Armour changes of an invisible player are not sent to the witness.
    click(p, 0, 5, 0, 0);
    EXPECT_TRUE(only<cb::EntityEquipment>(w.drain()).empty());
    // With the helmet still on the cursor the next click would exchange it into the hand, and the
    // witness would see a helmet instead of an empty hand.
    set_cursor(p, std::nullopt);
    click(p, 0, 36, 0, 0);
    const auto seen = only<cb::EntityEquipment>(w.drain());
    ASSERT_EQ(seen.size(), 1U);
    // Equipment slot 0 is the hand. Slot 36 is the first hotbar slot, the one the player holds, so
    // emptying it is still shown.
    EXPECT_EQ(seen[0].slot, 0);
    EXPECT_FALSE(seen[0].item);
}

}  // namespace
}  // namespace orvane::server::playtest
