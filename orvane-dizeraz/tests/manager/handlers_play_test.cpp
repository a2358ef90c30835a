// The manager's handlers of blocks, moves, combat, respawns, shopkeepers,
// drops, pickups and consumption, on a running match of the fake server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "manager/fixture.hpp"
#include "orvane/dizeraz_api/events.hpp"

namespace orvane::dizeraz::test {
namespace {

using namespace std::chrono_literals;
using plugin::DamageCause;
using types::BlockState;
using types::ItemStack;

// Two teams of one, the match running.
struct Match : ManagerFixture {
    // With start false the players stay in the waiting phase. The config is taken by value, so a
    // test may go on using its own copy.
    explicit Match(bool start = true, ArenaConfig c = config("orvane_a", 2, 2)) {
        add_arena(c);
        players = fill(c.id, c.max_players);
        if (start) {
            EXPECT_TRUE(manager->force_start(c.id));
            EXPECT_EQ(state(c.id), ArenaState::Playing);
        }
        world = c.world_name;
    }
    // Works only once teams are assigned. It throws when nobody matches, so a test cannot go on
    // with a meaningless id.
    Uuid of_team(TeamColor team) {
        for (const Uuid& u : players)
            if (manager->player_team(u) == team) return u;
        throw std::runtime_error("no player in that team");
    }
    // The id is fixed, so a config passed to the constructor must keep the id "orvane_a" for this
    // helper to find its arena.
    SharedArena arena() { return manager->get_arena_arc("orvane_a"); }

    std::vector<Uuid> players;
    std::string world;
};

// Every handler must return false here, meaning the event is not cancelled, even where the values
// would matter to a participant: the position of the red bed, a height far below the void, a
// fireball in hand.
TEST(ManagerHandlers, APlayerInNoArenaIsNeverAffected) {
    Match m;
    const Uuid outsider = m.player("Orvane_Walker");
    m.server->clear_records();
    const ItemStack sword{268, 1, 0, std::nullopt};
    // Handed over as a variable and compared afterwards, so a handler that altered the damage
    // would be noticed.
    float amount = 4.0F;
    // A block state keeps the block id above four bits of metadata, so 26 << 4 is block 26 with
    // metadata 0.
    EXPECT_FALSE(m.manager->on_block_break(outsider, {0, 64, 10}, BlockState(26 << 4)));
    EXPECT_FALSE(m.manager->on_block_place(outsider, {1, 70, 1}, BlockState(35 << 4)));
    EXPECT_FALSE(m.manager->on_player_interact(outsider, ItemStack{385, 1, 0, std::nullopt}));
    EXPECT_FALSE(m.manager->on_player_move(outsider, {0.5, -80.0, 0.5}));
    EXPECT_FALSE(m.manager->on_player_damage(outsider, m.players[0], amount, DamageCause::Melee));
    EXPECT_EQ(amount, 4.0F);
    EXPECT_FALSE(m.manager->on_player_death(outsider, DamageCause::Void));
    EXPECT_FALSE(m.manager->on_player_respawn(outsider));
    EXPECT_FALSE(m.manager->on_interact_entity(outsider, types::EntityId(1)));
    EXPECT_FALSE(m.manager->on_player_chat(outsider, "hello Orvane"));
    plugin::PlayerDropItemEvent drop;
    drop.item = sword;
    drop.uuid = outsider;
    EXPECT_FALSE(m.manager->on_player_drop_item(outsider, drop));
    EXPECT_FALSE(m.manager->on_player_pickup_item(outsider, sword));
    plugin::PlayerItemConsumeEvent eat;
    eat.item = ItemStack{297, 1, 0, std::nullopt};
    EXPECT_FALSE(m.manager->on_player_item_consume(outsider, 36, eat));
    EXPECT_FALSE(m.manager->on_inventory_click(outsider, 1, 19));
    // Covers all the calls above at once: none of them may have told or played anything.
    EXPECT_TRUE(m.server->messages().empty());
    EXPECT_TRUE(m.server->sounds().empty());
}

// Placing and breaking each have two steps: a check that may cancel, and a commit once the world
// has changed. The record of placed blocks may change only in the commits.
TEST(ManagerHandlers, OnlyABlockWhosePlacementWentThroughMayBeBroken) {
    // The placement listener's commit records the block; a vetoed one leaves no mark.
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "vetoed by another plug-in");
        Match m;
        const Uuid red = m.of_team(TeamColor::Red);
        const types::BlockPos pos{60, 90, 60};
        // Wool (35) with colour 14 in the low four bits: 560 + 14 = 574.
        const BlockState wool(static_cast<std::uint16_t>(35 << 4 | 14));
        // False lets the placement pass. The check records nothing yet, as the uncommitted case
        // goes on to show.
        ASSERT_FALSE(m.manager->on_block_place(red, pos, wool));
        if (committed) m.manager->on_block_place_commit(red, pos, wool);
        // The manager's handlers do not place the block on the fake server, so the test does it in
        // both cases.
        m.server->put_block(m.world, pos, wool);
        EXPECT_EQ(m.manager->on_block_break(red, pos, wool), !committed);
        // The break check must leave the mark in place; only the break commit below removes it.
        // Otherwise a break cancelled later by another listener would leave the block unbreakable.
        EXPECT_EQ(m.manager->is_block_player_placed("orvane_a", pos), committed);
        if (committed) m.manager->on_block_break_commit(red, pos, wool);
        EXPECT_FALSE(m.manager->is_block_player_placed("orvane_a", pos));
    }
    Match m;
    // Put straight into the world without the placement handlers, so the manager has no record of
    // it.
    const types::BlockPos map_block{60, 60, 60};
    m.server->put_block(m.world, map_block, BlockState(1 << 4));
    EXPECT_TRUE(m.manager->on_block_break(m.players[0], map_block, BlockState(1 << 4)))
        << "the map's own blocks stay";
}

TEST(ManagerHandlers, ABedBreakGoesThroughItsEventBeforeItIsCommitted) {
    for (const bool veto : {false, true}) {
        SCOPED_TRACE(veto ? "vetoed" : "allowed");
        Match m;
        const Uuid blue = m.of_team(TeamColor::Blue);
        auto seen = m.record<dizeraz_api::DizerazBedBreakEvent>(
            [&](dizeraz_api::DizerazBedBreakEvent& e) { e.cancelled = veto; });
        const types::BlockPos red_bed{0, 64, 10};
        m.server->clear_records();
        // The result is the veto itself: a vetoed break is cancelled, an allowed one goes on to
        // the world.
        EXPECT_EQ(m.manager->on_block_break(blue, red_bed, BlockState(kBedFoot)), veto);
        ASSERT_EQ(seen->size(), 1U);
        EXPECT_EQ(seen->front().bed_team, TeamColor::Red);
        EXPECT_EQ(seen->front().player, blue);
        const auto snap = m.manager->get_arena("orvane_a");
        const auto red = std::ranges::find_if(
            snap->teams, [](const auto& t) { return t.color == TeamColor::Red; });
        // The bed already counts as destroyed after the check, before the commit listener has run.
        EXPECT_EQ(red->bed_alive, veto);
        // The world's break of the bed block then reaches the commit listener.
        if (!veto) m.manager->on_block_break_commit(blue, red_bed, BlockState(kBedFoot));
        // Read only after the commit, so that an announcement made by both steps would show up as
        // two lines.
        const auto told = m.server->plain_messages(blue);
        // Stops here on a wrong count, since told[0] below needs an element.
        ASSERT_EQ(told.size(), veto ? 0U : 1U) << ::testing::PrintToString(told);
        if (!veto) {
            EXPECT_TRUE(told[0].starts_with("BED DESTRUCTION > Red Bed was destroyed by "));
        }
    }
}

// Proves the absence of a lock by holding it elsewhere: if the move handler needed the arena, it
// could not finish until the holder lets go.
TEST(ManagerHandlers, AMoveAboveTheVoidNeverWaitsForTheArena) {
    Match m(false);
    const Uuid steve = m.players[0];
    // Taken from the manager's per-player entry, so the test follows the configured void height
    // instead of repeating a number.
    const double void_y = m.manager->player_entry(steve)->void_y;
    std::promise<void> release;
    std::promise<void> held;
    // Another thread holds the arena: a move that took its lock would wait.
    std::thread holder([&, arena = m.arena()] {
        auto a = arena->lock();
        held.set_value();
        release.get_future().wait();
    });
    // Waits until the lock is really held; otherwise the move could run first and the test would
    // prove nothing.
    held.get_future().wait();
    // launch::async forces a thread of its own, as a deferred call would not start during
    // wait_for. The height is exactly void_y, which still counts as above the void.
    auto high = std::async(std::launch::async,
                           [&] { return m.manager->on_player_move(steve, {0.5, void_y, 0.5}); });
    // The time limit turns a blocked move into a failed test instead of a hang.
    const bool finished = high.wait_for(10s) == std::future_status::ready;
    // Release and join come before the ASSERT. Leaving the test early with the holder still
    // joinable would end the whole program through std::terminate.
    release.set_value();
    holder.join();
    ASSERT_TRUE(finished) << "a move at the void height locked the arena";
    EXPECT_FALSE(high.get());

    // Below it, a waiting player is put back on the waiting platform.
    m.server->move_player(steve, {0.5, void_y + 1.0, 0.5}, m.world);
    // Just 0.01 below the limit is enough: the move is cancelled and the player is back at height
    // 115.
    EXPECT_TRUE(m.manager->on_player_move(steve, {0.5, void_y - 0.01, 0.5}));
    EXPECT_EQ(m.server->get_player(steve)->location.y, 115.0);
}

TEST(ManagerHandlers, HitsAreJudgedByTheVictimsArena) {
    ArenaConfig c = ManagerFixture::config("orvane_a", 2, 4);
    c.team_size = 2;
    Match m(true, c);
    // A second fixture with a manager of its own, so one table can cover a running and a waiting
    // arena.
    Match waiting(false);
    std::vector<Uuid> red, blue;
    // Teams are read back from the manager instead of being assumed from the join order.
    for (const Uuid& u : m.players)
        (m.manager->player_team(u) == TeamColor::Red ? red : blue).push_back(u);
    const Uuid outsider = m.player("Orvane_Outside");
    struct Case {
        const char* name;
        // A reference, since the rows use two managers; both fixtures outlive the table.
        DizerazManager& manager;
        Uuid victim;
        std::optional<Uuid> attacker;
        bool cancelled;
    };
    // The team mate row needs blue[1], hence teams of two. The last row has an attacker who is in
    // a match, yet the hit passes because its victim is in no arena.
    const Case cases[] = {
        {"enemy", *m.manager, blue[0], red[0], false},
        {"team mate", *m.manager, blue[0], blue[1], true},
        {"before the match", *waiting.manager, waiting.players[0], waiting.players[1], true},
        {"victim outside any arena", *m.manager, outsider, red[0], false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float amount = 3.0F;
        EXPECT_EQ(k.manager.on_player_damage(k.victim, k.attacker, amount, DamageCause::Melee),
                  k.cancelled);
    }
}

TEST(ManagerHandlers, DeathsReachTheArenaWithTheirKillCause) {
    // Most causes keep their name, but Fire is reported as Fireball and Effect as Other.
    const std::pair<DamageCause, dizeraz_api::KillCause> cases[] = {
        {DamageCause::Melee, dizeraz_api::KillCause::Melee},
        {DamageCause::Projectile, dizeraz_api::KillCause::Projectile},
        {DamageCause::Explosion, dizeraz_api::KillCause::Explosion},
        {DamageCause::Void, dizeraz_api::KillCause::Void},
        {DamageCause::Fall, dizeraz_api::KillCause::Fall},
        {DamageCause::Fire, dizeraz_api::KillCause::Fireball},
        {DamageCause::Effect, dizeraz_api::KillCause::Other},
    };
    for (const auto& [cause, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(cause));
        // A fresh match for each cause keeps the recorded list at exactly one kill.
        Match m;
        // Recorded without a callback, so the event is only observed and never changed.
        auto kills = m.record<dizeraz_api::DizerazPlayerKillEvent>();
        // True means that the arena has taken over the death.
        EXPECT_TRUE(m.manager->on_player_death(m.players[0], cause));
        ASSERT_EQ(kills->size(), 1U);
        EXPECT_EQ(kills->front().cause, expected);
        EXPECT_EQ(kills->front().victim, m.players[0]);
    }
}

TEST(ManagerHandlers, RespawnsStayInTheArenaWorld) {
    struct Case {
        const char* name;
        bool start;
        bool spectator_spawn;
        double y;
    };
    // The arena layout puts the waiting platform at 115 and the spectators at 120.
    const Case cases[] = {
        {"waiting", false, true, 115.0},
        {"playing", true, true, 120.0},
        {"playing without a spectator spawn", true, false, 115.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaConfig config = ManagerFixture::config("orvane_a", 2, 2);
        if (!c.spectator_spawn) config.spectator_spawn.reset();
        Match m(c.start, config);
        const auto where = m.manager->on_player_respawn(m.players[0]);
        // The result is empty for a player in no arena, so it must be checked before where-> is
        // used.
        ASSERT_TRUE(where);
        EXPECT_EQ(where->first, "dz_orvane_a");
        EXPECT_EQ(where->second.y, c.y);
        EXPECT_TRUE(where->second.on_ground);
    }
}

// A participant's click on a keeper is cancelled even when he is out of reach; a spectator's click
// is neither cancelled nor answered.
TEST(ManagerHandlers, ShopkeepersOpenTheirScreenWithinReach) {
    struct Case {
        double distance;
        bool spectator;
        bool opens;
        bool cancelled;
    };
    // The reach includes 6.5 blocks: 6.5 opens the screen and 6.6 does not.
    const Case cases[] = {
        {6.5, false, true, true}, {6.6, false, false, true}, {1.0, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Match m;
        const Uuid player = c.spectator ? m.player("Orvane_Watcher") : m.players[0];
        if (c.spectator) {
            ASSERT_TRUE(m.manager->spectate_arena(player, "orvane_a"));
        }
        // Zero stands for "no keeper found", which the ASSERT after the loop rules out.
        std::int32_t shop_id = 0;
        types::Location at;
        for (const auto& [id, npc] : m.arena()->lock()->npcs)
            if (npc.first == ArenaNpcRole::Shop) {
                shop_id = id;
                at = npc.second;
            }
        ASSERT_NE(shop_id, 0);
        // Offset along one axis only, so the distance to the keeper is exactly c.distance.
        m.server->move_player(player, {at.x + c.distance, at.y, at.z}, m.world);
        m.server->clear_records();
        EXPECT_EQ(m.manager->on_interact_entity(player, types::EntityId(shop_id)), c.cancelled);
        const auto window = m.server->open_window(player);
        // A player without any window counts as not opened, so the id is read only when there is
        // one.
        EXPECT_EQ(window.has_value() && window->id == 1, c.opens);
        const auto lines = m.server->plain_messages(player);
        const bool far =
            std::ranges::count(lines, "You are too far from the shopkeeper! Move closer.") == 1;
        // The hint is due only to a participant out of reach; a spectator gets none although his
        // screen stays closed too.
        EXPECT_EQ(far, !c.opens && !c.spectator);
    }
}

TEST(ManagerHandlers, ToolsAndArmourStayWithTheirOwnerInAMatch) {
    // The flag is the expected cancellation. It does not follow the item type alone: the iron and
    // diamond swords may be dropped, while the wooden one stays.
    const std::pair<std::int16_t, bool> items[] = {
        {267, false},  // iron sword
        {276, false},  // diamond sword
        {35, false},   // wool
        {268, true},   // wooden sword
        {278, true},   // diamond pickaxe
        {359, true},   // shears
        {299, true},   // leather chestplate
        {317, true},   // golden boots
        {345, true},   // compass
    };
    Match m;
    const Uuid watcher = m.player("Orvane_Watcher");
    ASSERT_TRUE(m.manager->spectate_arena(watcher, "orvane_a"));
    Match waiting(false);
    // Each item is tried by a participant, a spectator and a waiting player; only the
    // participant's result depends on the item.
    for (const auto& [id, kept] : items) {
        SCOPED_TRACE(id);
        plugin::PlayerDropItemEvent drop;
        drop.item = ItemStack{id, 1, 0, std::nullopt};
        EXPECT_EQ(m.manager->on_player_drop_item(m.players[0], drop), kept);
        EXPECT_TRUE(m.manager->on_player_drop_item(watcher, drop)) << "spectators drop nothing";
        EXPECT_TRUE(waiting.manager->on_player_drop_item(waiting.players[0], drop))
            << "nothing is dropped before the match";
    }
}

TEST(ManagerHandlers, PotionsActThroughTheirEventAndFoodIsEatenAsUsual) {
    // For potions (373) the damage value selects the kind; 8194 is a speed potion.
    const ItemStack speed{373, 1, 8194, std::nullopt};
    const ItemStack bread{297, 1, 0, std::nullopt};
    struct Case {
        const char* name;
        ItemStack item;
        bool veto;
        bool cancelled;
        bool applied;
    };
    // A potion is cancelled with or without a veto, because the manager applies the effect and
    // takes the item itself. The veto decides only whether that happens.
    const Case cases[] = {
        {"speed potion", speed, false, true, true},
        {"vetoed speed potion", speed, true, true, false},
        {"bread", bread, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m;
        const Uuid drinker = m.players[0];
        // Slot 36 is the first hotbar slot in the player's inventory window. The item has to be
        // there for its removal to be seen.
        m.server->set_slot_direct(drinker, 36, c.item);
        auto uses = m.record<dizeraz_api::DizerazSpecialItemUseEvent>(
            [&](dizeraz_api::DizerazSpecialItemUseEvent& e) { e.cancelled = c.veto; });
        m.server->clear_records();
        plugin::PlayerItemConsumeEvent drink;
        drink.item = c.item;
        drink.uuid = drinker;
        drink.slot = 36;
        EXPECT_EQ(m.manager->on_player_item_consume(drinker, 36, drink), c.cancelled);
        // Effect 1 is Speed.
        const bool speed_given = std::ranges::any_of(m.server->potion_calls(),
                                                     [](const auto& p) { return p.effect == 1; });
        EXPECT_EQ(speed_given, c.applied);
        // Food must not raise the special item event at all.
        EXPECT_EQ(uses->size(), c.item == speed ? 1U : 0U);
        // The bread is still there as well, since eating it is left to the server and the handler
        // takes nothing.
        EXPECT_EQ(m.server->inventory(drinker)[36].has_value(), !c.applied)
            << "a vetoed potion is kept";
    }
    Match waiting(false);
    plugin::PlayerItemConsumeEvent eat;
    eat.item = bread;
    EXPECT_TRUE(waiting.manager->on_player_item_consume(waiting.players[0], 36, eat))
        << "nothing is consumed before the match";
}

TEST(ManagerHandlers, AChestOpensInPlaceOfTheShopUnlessItsOpenerSneaks) {
    for (const bool sneaking : {false, true}) {
        SCOPED_TRACE(sneaking ? "sneaking" : "standing");
        Match m;
        const Uuid red = m.of_team(TeamColor::Red);
        const types::BlockPos chest{1, 65, 1};  // at the red base
        m.server->put_block(m.world, chest, BlockState(54 << 4));
        m.server->set_sneaking(red, sneaking);
        // The view is set directly on the arena, as only the bookkeeping of open screens matters
        // here.
        m.arena()->lock()->open_views[red] = ItemShopView{"blocks"};
        const ItemStack wool{35, 16, 14, std::nullopt};
        // False in both cases: the server must go on to handle the click itself.
        EXPECT_FALSE(m.manager->on_player_interact_with_block(red, wool, chest, 1));
        // A sneaking player does not open the chest, so his shop view has to stay.
        EXPECT_EQ(m.arena()->lock()->open_views.contains(red), sneaking)
            << "only an opened chest replaces the shop window";
    }
}

TEST(ManagerHandlers, ItemUsesInTheAirAndOnCooldown) {
    Match m;
    const Uuid red = m.of_team(TeamColor::Red);
    auto uses = m.record<dizeraz_api::DizerazSpecialItemUseEvent>();
    const ItemStack water{326, 1, 0, std::nullopt};
    m.server->set_slot_direct(red, 36, water);
    // Water needs a block to be poured on. Without one the click is neither cancelled nor counted
    // as a use.
    EXPECT_FALSE(m.manager->on_player_interact(red, water)) << "water poured into the air";
    EXPECT_TRUE(uses->empty());

    // Two charges, so that a second one is still in the slot when the cooldown is tried.
    const ItemStack fireball{385, 2, 0, std::nullopt};
    m.server->set_slot_direct(red, 36, fireball);
    EXPECT_TRUE(m.manager->on_player_interact(red, fireball));
    ASSERT_EQ(uses->size(), 1U);
    EXPECT_EQ(uses->front().kind, dizeraz_api::SpecialItemKind::Fireball);
    m.server->clear_records();
    // The click is cancelled although nothing is thrown, so the server does not use the item in
    // its own way.
    EXPECT_TRUE(m.manager->on_player_interact(red, fireball)) << "cancelled while cooling down";
    EXPECT_EQ(uses->size(), 1U) << "and silently: no second use";
    EXPECT_TRUE(m.server->plain_messages(red).empty());
    // Two charges less the single successful use leave 1; the refused click must not take another.
    EXPECT_EQ(m.server->inventory(red)[36]->count, 1);
}

// Checks the mate's share on the pickup commit: one iron when he stands 1 block from the forge,
// none at 6 blocks.
TEST(ManagerHandlers, AForgeDropIsSharedWithTeamMatesAtTheForge) {
    ArenaConfig c = ManagerFixture::config("orvane_a", 2, 4);
    c.team_size = 2;
    Match m(true, c);
    std::vector<Uuid> red;
    for (const Uuid& u : m.players)
        if (m.manager->player_team(u) == TeamColor::Red) red.push_back(u);
    ASSERT_EQ(red.size(), 2U);
    // The forge is read from the test's own config, which stays valid because Match took a copy.
    const auto& forge = c.teams[0].forge;
    m.server->move_player(red[0], {forge.x, forge.y, forge.z}, m.world);
    const ItemStack iron{265, 1, 0, std::nullopt};
    for (const bool mate_at_forge : {true, false}) {
        SCOPED_TRACE(mate_at_forge ? "mate at the forge" : "mate away");
        m.server->move_player(red[1], {forge.x + (mate_at_forge ? 1.0 : 6.0), forge.y, forge.z},
                              m.world);
        // Emptied in each pass so that the iron of the first pass is not counted in the second.
        m.server->clear_inventory(red[1]);
        // Marks the dropped entity as a shareable forge drop of the red team. It is recorded anew
        // in each pass, before the commit that looks it up by the same entity id.
        m.arena()->lock()->record_forge_split_entity(types::EntityId(7'001), TeamColor::Red, 1);
        m.manager->on_player_pickup_item_commit(red[0], types::EntityId(7'001), iron);
        std::size_t given = 0;
        for (const auto& slot : m.server->inventory(red[1]))
            if (slot && slot->item_id == 265) given += static_cast<std::size_t>(slot->count);
        EXPECT_EQ(given, mate_at_forge ? 1U : 0U);
    }
}

// True cancels the pickup in the waiting phase; a running match lets the same item through.
TEST(ManagerHandlers, NothingIsPickedUpBeforeTheMatch) {
    Match waiting(false);
    const ItemStack iron{265, 1, 0, std::nullopt};
    EXPECT_TRUE(waiting.manager->on_player_pickup_item(waiting.players[0], iron));
    Match m;
    EXPECT_FALSE(m.manager->on_player_pickup_item(m.players[0], iron));
}

}  // namespace
}  // namespace orvane::dizeraz::test
