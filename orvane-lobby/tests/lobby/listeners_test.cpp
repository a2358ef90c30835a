// The lobby's listeners through the event bus: arrival, protection, the void
// rescue, NPC clicks, hotbar items, menu clicks and the clean-up on quit.
#include "fixture.hpp"

namespace {

using namespace lobby_test;
using namespace orvane::lobby;
using types::BlockPos;
using types::BlockState;

// The helpers hand back the event after the listeners have seen it, so a test can check
// `cancelled` directly.
class LobbyListeners : public LobbyFixture {
protected:
    template <class E>
    E fire(E e) {
        events->fire(e);
        return e;
    }
    // Breaking and placing must get the same answer, so the one returned value stands for both.
    bool block_cancelled(const Uuid& p) {
        plugin::BlockBreakEvent b;
        b.uuid = p;
        plugin::BlockPlaceEvent place;
        place.uuid = p;
        const bool broke = fire(b).cancelled;
        EXPECT_EQ(fire(place).cancelled, broke);
        return broke;
    }
    // No item means an empty hand and no block means a click that hit none. The click is a
    // right-click, so a left-click has to be built by hand.
    plugin::PlayerInteractEvent use(const Uuid& p, std::optional<types::ItemStack> item,
                                    std::optional<BlockPos> block = {}) {
        plugin::PlayerInteractEvent e;
        e.uuid = p;
        e.item = std::move(item);
        e.block = block;
        e.right_click = true;
        return fire(e);
    }
};

TEST_F(LobbyListeners, AJoiningPlayerGetsTheLobbyStateOnce) {
    enable();
    const Uuid p = join("Ada");
    EXPECT_EQ(server->call_count("teleport_player"), 0U);  // already on the spawn
    EXPECT_EQ(server->call_count("set_gamemode"), 1U);
    const auto inv = server->inventory(p);
    // Hotbar slot n is inventory index 36 + n, so these are slots 0, 1, 4 and 8. The assertion
    // must come first because the entries are dereferenced below.
    ASSERT_TRUE(inv[36] && inv[37] && inv[40] && inv[44]);
    EXPECT_EQ(inv[36]->display_name(), "§a§lGame Selector §7(Right Click)");
    EXPECT_EQ(inv[37]->item_id, 399);
    EXPECT_EQ(inv[40]->item_id, 388);
    EXPECT_EQ(inv[44]->damage, 10);
    EXPECT_EQ(inv[36]->hide_flags(), 127);
    EXPECT_EQ(server->tab[p].first, "Orvane • DizEraz Lobby");
    ASSERT_EQ(server->sidebars[p].second.size(), 13U);
    EXPECT_EQ(server->sidebars[p].first, "§e§lDIZERAZ LOBBY");

    // From another world: moved in and set up once.
    server->add_world("arena_1");
    const Uuid q = join("Bo", {5, 70, 5}, "arena_1");
    EXPECT_EQ(server->player_world(q), "dz_lobby");
    // One call for Ada and one for Bo. A second set-up triggered by the world change would make it
    // 3.
    EXPECT_EQ(server->call_count("set_gamemode"), 2U);
    EXPECT_EQ(server->get_player(q)->location, (Location{0.5, 65.0, 0.5, 180.0F, 0.0F, true}));

    // Standing off the spawn in the lobby: teleported back.
    const Uuid r = join("Cy", {3, 65, 3});
    // The count was 0 after Ada, so this single call is Cy's and Bo's move between worlds did not
    // go through teleport_player.
    EXPECT_EQ(server->call_count("teleport_player"), 1U);
    EXPECT_EQ(server->get_player(r)->location.x, 0.5);
}

TEST_F(LobbyListeners, BlocksAreProtectedForPlayersWithoutTheBuildRight) {
    LobbyRuntime& rt = enable();
    // Added without a join event, as protection depends on the player's current world and rights
    // and not on having been set up on arrival.
    const Uuid p = server->add_player("Ada", "dz_lobby");
    server->add_world("arena_1");
    const Uuid away = server->add_player("Bo", "arena_1");
    const Uuid op = server->add_player("Op", "dz_lobby");
    permissions->add_op(op);
    EXPECT_TRUE(block_cancelled(p));
    EXPECT_FALSE(block_cancelled(away));
    EXPECT_FALSE(block_cancelled(op));
    // set_config() takes a complete config, so the current one is copied, changed in one field and
    // handed back. The next event must already follow it, without enabling the plugin again.
    rt.set_config([&] {
        LobbyConfig c = rt.config.copy();
        c.protect_blocks = false;
        return c;
    }());
    EXPECT_FALSE(block_cancelled(p));
}

TEST_F(LobbyListeners, ClickedBlocksFollowTheContainerAndSwitchTable) {
    LobbyRuntime& rt = enable();
    const Uuid p = server->add_player("Ada", "dz_lobby");
    struct Case {
        std::uint16_t id;
        bool protect;
        bool cancelled;
    };
    // Columns are block id, protect_blocks and the expected cancel. Ids 54, 130 and 146 are
    // cancelled even with protection off. Id 69 is cancelled with protection on and let through
    // with it off. Ids 71 and 58 are let through although protection is on.
    const Case cases[] = {{54, true, true},   {54, false, true},  {130, false, true},
                          {69, true, true},   {69, false, false}, {185, true, true},
                          {196, true, true},  {71, true, false},  {58, true, false},
                          {146, false, true}, {107, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LobbyConfig cfg = rt.config.copy();
        cfg.protect_blocks = c.protect;
        rt.set_config(cfg);
        // Config and block are set anew for each row, so no row depends on the one before. The
        // empty hand leaves the block as the sole reason to cancel.
        server->put_block("dz_lobby", {1, 64, 1}, BlockState::from_id_meta(c.id));
        EXPECT_EQ(use(p, std::nullopt, BlockPos{1, 64, 1}).cancelled, c.cancelled);
    }
    const Uuid op = server->add_player("Op", "dz_lobby");
    permissions->add_op(op);
    server->put_block("dz_lobby", {1, 64, 1}, BlockState::from_id_meta(54));
    // Id 54 was cancelled for Ada under both settings, so the build right has to be what lets this
    // click through.
    EXPECT_FALSE(use(op, std::nullopt, BlockPos{1, 64, 1}).cancelled);
}

TEST_F(LobbyListeners, FallingIntoTheVoidReturnsToTheSpawnUnhurt) {
    enable();
    // The stored height stays at 50 while the events carry other heights, so the rescue must be
    // decided by the event's `to` and not by the player's stored location.
    const Uuid p = server->add_player("Ada", "dz_lobby", {3, 50, 3});
    plugin::PlayerMoveEvent high;
    high.uuid = p;
    high.to = {3, 45, 3};
    EXPECT_FALSE(fire(high).cancelled);
    plugin::PlayerMoveEvent low = high;
    // A move to 45 passed and one to 39.9 is caught, so the threshold lies between them.
    low.to = {3, 39.9, 3};
    EXPECT_TRUE(fire(low).cancelled);
    // The rescue cancels the move and teleports the player, so the stored height goes from 50 to
    // the spawn's 65.
    EXPECT_EQ(server->get_player(p)->location.y, 65.0);
    ASSERT_EQ(server->sounds().size(), 1U);
    EXPECT_EQ(server->sounds()[0].name, "random.orb");
    const auto msgs = server->messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_TRUE(msgs.back().action_bar);
    EXPECT_EQ(msgs.back().plain, "You fell into the void and were teleported back to spawn!");

    // Fall damage is refused on its own account. This event carries no height and doesn't rely on
    // the rescue before it.
    plugin::PlayerDamageEvent fall;
    fall.uuid = p;
    fall.cause = plugin::DamageCause::Fall;
    EXPECT_TRUE(fire(fall).cancelled);
}

TEST_F(LobbyListeners, ASpawnBelowTheThresholdIsNoRescue) {
    LobbyConfig cfg = LobbyConfig::default_for_language(types::ServerLanguage::En);
    // Height 30 is itself below the rescue threshold. With the rescue active, a player at the
    // spawn would be sent back on every move, so even a fall to 10 must be left alone.
    cfg.spawn.y = 30.0;
    enable(cfg);
    const Uuid p = server->add_player("Ada", "dz_lobby");
    plugin::PlayerMoveEvent low;
    low.uuid = p;
    low.to = {0, 10, 0};
    EXPECT_FALSE(fire(low).cancelled);
}

TEST_F(LobbyListeners, NpcClicksRunWithinReachAndOutsideTheCooldown) {
    publish_dizeraz();
    dizeraz->join_result = std::string("solo_1");
    LobbyRuntime& rt = enable();
    const SpawnedLobbyNpc solo = rt.active_npcs().at(0);
    // The player differs from the NPC in x alone, so the distance is exactly the offset. 6.5
    // blocks is still within reach and 6.6 below is not.
    const Uuid p = server->add_player("Ada", "dz_lobby",
                                      {solo.location.x + 6.5, solo.location.y, solo.location.z});
    plugin::PlayerInteractEntityEvent hit;
    hit.uuid = p;
    hit.entity_id = solo.entity_id.raw();
    // The attack flag makes this a hit, and a hit has to run the NPC's action too.
    hit.attack = true;
    // Every click on an NPC is cancelled, including the refused ones below. Whether the action ran
    // shows in the number of messages.
    EXPECT_TRUE(fire(hit).cancelled);
    EXPECT_EQ(said(p), std::vector<std::string>{"Joined DizEraz Solo arena: solo_1!"});
    EXPECT_TRUE(fire(hit).cancelled);  // within 300 ms
    EXPECT_EQ(said(p).size(), 1U);

    server->move_player(p, {solo.location.x + 6.6, solo.location.y, solo.location.z});
    // Without clearing the cooldown, the refusal below could come from the earlier click and would
    // prove nothing about distance.
    rt.npc_click_cooldowns.write([](auto& m) { m.clear(); });
    EXPECT_TRUE(fire(hit).cancelled);
    EXPECT_EQ(said(p).size(), 1U);  // too far

    // Not an NPC: left alone.
    plugin::PlayerInteractEntityEvent other = hit;
    other.entity_id = 99999;
    EXPECT_FALSE(fire(other).cancelled);
}

TEST_F(LobbyListeners, ClicksResolveByEntityFirstThenByNpcId) {
    LobbyConfig cfg;
    // Two NPCs share one id on purpose, so the id alone can't tell them apart.
    cfg.npcs = {npc_at("twin", "A", "first"), npc_at("twin", "B", "second")};
    LobbyRuntime& rt = enable(cfg);
    const auto npcs = rt.active_npcs();
    // The entity id picks the second twin although the shared id would match the first. With an
    // unknown entity the id decides and the first match in order wins. With neither there is no
    // action.
    EXPECT_EQ(rt.resolve_npc_action(npcs[1].entity_id, std::string("twin")), "second");
    EXPECT_EQ(rt.resolve_npc_action(EntityId(424242), std::string("twin")), "first");
    EXPECT_EQ(rt.resolve_npc_action(EntityId(424242), std::nullopt), std::nullopt);
}

TEST_F(LobbyListeners, CooldownsArePerPlayerAndNpc) {
    LobbyRuntime& rt = enable();
    // No such player exists on the server. The cooldown works on the pair of player and NPC id
    // alone.
    const Uuid p = Uuid::from_u64s(1, 2);
    EXPECT_TRUE(rt.try_acquire_npc_click_cooldown(p, "a"));
    EXPECT_FALSE(rt.try_acquire_npc_click_cooldown(p, "a"));
    EXPECT_TRUE(rt.try_acquire_npc_click_cooldown(p, "b"));
    // The stamp is moved back instead of sleeping. Exactly 300 ms is already enough, and time
    // spent before the next call only adds to it, so the check can't turn flaky.
    rt.npc_click_cooldowns.write(
        [&](auto& m) { m[{p, "a"}] = Clock::now() - std::chrono::milliseconds(300); });
    EXPECT_TRUE(rt.try_acquire_npc_click_cooldown(p, "a"));
    rt.npc_click_cooldowns.write(
        [&](auto& m) { m[{p, "a"}] = Clock::now() + std::chrono::hours(1); });
    EXPECT_FALSE(rt.try_acquire_npc_click_cooldown(p, "a"));  // a future stamp is no time passed
    // Clearing has to drop even the stamp an hour ahead, which would otherwise keep blocking this
    // NPC for the player.
    rt.clear_npc_click_cooldowns(p);
    EXPECT_TRUE(rt.try_acquire_npc_click_cooldown(p, "a"));
}

TEST_F(LobbyListeners, HotbarItemsOpenTheMenuAndToggleVisibility) {
    LobbyRuntime& rt = enable();
    const Uuid p = join("Ada");
    const Uuid q = join("Bo");
    // Taken from the inventory the lobby filled, so it has the exact name and flags that the
    // listener looks for.
    const auto selector = server->inventory(p)[36];
    server->set_held_slot_for_test(p, 0);
    EXPECT_TRUE(use(p, selector).cancelled);
    ASSERT_TRUE(server->open_window(p));
    EXPECT_EQ(server->open_window(p)->id, SELECTOR_WINDOW_ID);
    // The open menu is tracked twice, as a window on the server and in the runtime's set. Both are
    // checked because a later click depends on the runtime's record.
    EXPECT_TRUE(rt.open_selectors.read([&](const auto& s) { return s.contains(p); }));

    // Left-clicks do nothing here.
    plugin::PlayerInteractEvent left;
    left.uuid = q;
    left.item = selector;
    EXPECT_FALSE(fire(left).cancelled);

    server->set_held_slot_for_test(q, 8);
    const auto dye = server->inventory(q)[44];
    // The joins above may have recorded hides of their own, so the list is emptied to count just
    // those of the toggle.
    server->hides.clear();
    EXPECT_TRUE(use(q, dye).cancelled);
    EXPECT_TRUE(rt.is_player_hidden(q));
    // The item shows the state: damage 10 while others are visible, as given on joining, and 8
    // once they are hidden.
    EXPECT_EQ(server->inventory(q)[44]->damage, 8);
    ASSERT_EQ(server->hides.size(), 1U);
    // One batch holds the other player and leaves out Bo, who must not be hidden from himself.
    EXPECT_EQ(server->hides[0].targets, std::vector<Uuid>{p});
    EXPECT_TRUE(server->hides[0].hidden);
    EXPECT_EQ(server->sounds().back().name, "random.click");
    EXPECT_FLOAT_EQ(server->sounds().back().pitch, 0.8F);
    EXPECT_EQ(said(q).back(), "Lobby players are now hidden (right-click dye again to show).");
    // The item is read again because the toggle changed it. A refused use is still cancelled, but
    // it changes no state and sends no second message.
    EXPECT_TRUE(use(q, server->inventory(q)[44]).cancelled);  // within 500 ms: refused
    EXPECT_TRUE(rt.is_player_hidden(q));
    EXPECT_EQ(said(q).size(), 1U);

    // A builder's compass with another name is no selector.
    const Uuid op = join("Op");
    permissions->add_op(op);
    server->set_held_slot_for_test(op, 0);
    types::ItemStack plain;
    plain.item_id = 345;
    plain.count = 1;
    EXPECT_FALSE(use(op, plain).cancelled);
    // Ada still holds slot 0 from above. The same item that a builder may use freely is blocked
    // for her because she lacks the build right.
    EXPECT_TRUE(use(p, plain).cancelled);  // an ordinary player's compass is
}

TEST_F(LobbyListeners, MenuClicksActOnlyOnPlainClicksOfItemSlots) {
    LobbyRuntime& rt = enable();
    const Uuid p = join("Ada");
    rt.open_game_selector(*server, p);
    // Returns just the cancel flag. Whether a click was acted on has to be read from the window
    // and the messages afterwards.
    auto click = [&](std::int16_t slot, std::uint8_t button, std::uint8_t mode) {
        plugin::InventoryClickEvent e;
        e.uuid = p;
        e.window_id = SELECTOR_WINDOW_ID;
        e.slot = slot;
        e.button = button;
        e.mode = mode;
        return fire(e).cancelled;
    };
    // These three clicks are cancelled so that no item can move, yet the menu must stay open and
    // silent.
    EXPECT_TRUE(click(16, 2, 0));  // middle click
    EXPECT_TRUE(click(16, 0, 2));  // number key
    EXPECT_TRUE(click(5, 0, 0));   // no item
    EXPECT_TRUE(server->open_window(p));
    EXPECT_TRUE(said(p).empty());
    // A plain click on an item slot is acted on. The menu closes, and since this test never
    // publishes the service, the attempt ends in the unavailable message.
    EXPECT_TRUE(click(10, 0, 0));
    EXPECT_FALSE(server->open_window(p));
    EXPECT_EQ(said(p), std::vector<std::string>{
                           "DizEraz service is currently unavailable. Please try again later."});
    EXPECT_FALSE(rt.open_selectors.read([&](const auto& s) { return s.contains(p); }));
    // The click still carries the menu's window id after the close. It is cancelled, but the
    // missing entry in open_selectors keeps it from running a second action.
    EXPECT_TRUE(click(12, 0, 0));  // closed: nothing more
    EXPECT_EQ(said(p).size(), 1U);

    // Own inventory: cancelled for players without the build right.
    plugin::InventoryClickEvent own;
    own.uuid = p;
    // Window 0 is the player's own inventory, and slot 36 is the first hotbar slot, where the
    // selector item lies.
    own.window_id = 0;
    own.slot = 36;
    EXPECT_TRUE(fire(own).cancelled);
}

TEST_F(LobbyListeners, AQuitLeavesNoTrace) {
    LobbyRuntime& rt = enable();
    const Uuid p = join("Ada");
    // The join, the open menu, the toggle, the NPC click and the insert below fill the per-player
    // stores first. Otherwise the empty checks after the quit would pass without any clean-up.
    rt.open_game_selector(*server, p);
    (void)rt.try_toggle_visibility(*server, p);
    (void)rt.try_acquire_npc_click_cooldown(p, "dz_solo");
    // Inserted by hand, as no transfer runs in this test.
    rt.pending_lobby_transfers.write([&](auto& s) { s.insert(p); });
    plugin::PlayerQuitEvent quit;
    quit.uuid = p;
    fire(quit);
    EXPECT_TRUE(rt.open_selectors.copy().empty());
    EXPECT_EQ(rt.selector_counts.size(), 0U);
    EXPECT_EQ(rt.sidebar_cache.size(), 0U);
    // A quit forgets the hiding choice altogether, unlike a change of world, which keeps it.
    EXPECT_TRUE(rt.players_hiding_others.copy().empty());
    EXPECT_TRUE(rt.visibility_cooldowns.copy().empty());
    EXPECT_TRUE(rt.npc_click_cooldowns.copy().empty());
    EXPECT_TRUE(rt.pending_lobby_transfers.copy().empty());
}

TEST_F(LobbyListeners, LeavingTheLobbyDropsMenuSidebarAndHiding) {
    LobbyRuntime& rt = enable();
    const Uuid p = join("Ada");
    const Uuid q = join("Bo");
    rt.open_game_selector(*server, p);
    (void)rt.try_toggle_visibility(*server, p);
    // Drops the records of the joins and the toggle, so what follows comes from the world change
    // alone.
    server->hides.clear();
    server->add_world("arena_1");
    // The player is moved before the event is fired by hand, so listeners that ask the server see
    // the same world as `to_world`.
    server->move_player(p, {}, "arena_1");
    plugin::PlayerWorldChangeEvent change;
    change.uuid = p;
    change.from_world = "dz_lobby";
    change.to_world = "arena_1";
    fire(change);
    EXPECT_FALSE(server->open_window(p));
    EXPECT_EQ(server->call_count("clear_sidebar_scoreboard"), 1U);
    EXPECT_EQ(rt.sidebar_cache.size(), 1U);  // only Bo's
    ASSERT_EQ(server->hides.size(), 1U);
    // Leaving shows Bo to Ada again, so nobody stays invisible to her in the arena. The stored
    // choice is left alone, so the effect ends but the preference does not.
    EXPECT_FALSE(server->hides[0].hidden);
    EXPECT_EQ(server->hides[0].targets, std::vector<Uuid>{q});
    EXPECT_TRUE(rt.is_player_hidden(p));  // kept for the next arrival
}

}  // namespace
