// Chest windows, viewer sets, lid animations, contents refreshes, eviction
// and the inventory helpers, on a synthetic server.
#include "orvane/server/sim/containers.hpp"

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "sim_fixture.hpp"

namespace orvane::server::simtest {
namespace {

using containers::OpenContainer;

types::ItemStack stack(std::int16_t id, std::int8_t count) {
    return types::ItemStack{id, count, 0, std::nullopt};
}

// The tests share one position, and each chooses the block there with place(). Dropped items are
// captured through the hooks, while lid packets and sounds are read back with lids() and
// sound_names().
struct ContainerTest : SimFixture {
    const types::BlockPos chest{3, 65, 4};
    // World name, item and delay of each drop in call order; the location and the three doubles
    // are not kept.
    std::vector<std::tuple<std::string, types::ItemStack, std::uint32_t>>
        drops;  // guarded by log_mutex
    // The hook reads this through the fixture on each call, so a test can switch it on midway.
    bool allow_drops = false;

    void customise(SimHooks& h) override {
        h.can_player_drop_item = [this](const PlayerPtr&, const std::string&) {
            return allow_drops;
        };
        h.spawn_dropped_item_with_delay = [this](const std::string& w, const types::ItemStack& item,
                                                 const types::Location&, double, double, double,
                                                 std::uint32_t d) {
            std::lock_guard g(log_mutex);
            drops.emplace_back(w, item, d);
        };
    }
    void place(std::uint16_t block_id, types::BlockPos pos) {
        // A block state is the id shifted left by four with the low bits zero: 54 is stored as
        // 864.
        server.worlds->get_world("world")->set_block(pos,
                                                     static_cast<std::uint16_t>(block_id << 4));
    }
    bool open(TestPlayer& p) {
        return open_world_chest(*ctx, p.player->uuid(), "world", chest,
                                types::ChatComponent::text("Chest"));
    }
    void close(TestPlayer& p) {
        // The id is read at the moment of closing, so the request names the window the player has
        // open now.
        close_player_window(*ctx, p.player, p.player->open_window_id.load());
    }

    // (parameter) of each lid BlockAction one player saw.
    static std::vector<int> lids(const std::vector<PlayClientbound>& ps) {
        std::vector<int> out;
        for (const auto& a : TestPlayer::only<cb::BlockAction>(ps)) {
            // byte1 has to be 1 for a lid action; byte2 carries the viewer count, so 0 is a closed
            // lid.
            EXPECT_EQ(a.byte1, 1);
            out.push_back(a.byte2);
        }
        return out;
    }
    // Hands over the recorded names and clears the log, so each expectation covers just what was
    // played since the previous call.
    std::vector<std::string> sound_names() {
        std::vector<std::string> out;
        std::lock_guard g(log_mutex);
        for (const auto& s : sounds) out.push_back(s.name);
        sounds.clear();
        return out;
    }
};

// The count goes out on each change of viewers, but the sounds mark only its edges: opening on 0
// to 1, closing on 1 to 0. The second viewer's arrival and the first one's departure are therefore
// silent.
TEST_F(ContainerTest, LidOpensForFirstViewerAndClosesForLast) {
    place(54, chest);
    auto& a = add_player("Alice");
    auto& b = add_player("Bob");
    auto& watcher = add_player("Watcher");
    ASSERT_TRUE(open(a));
    EXPECT_EQ(lids(watcher.drain()), std::vector<int>{1});
    EXPECT_EQ(sound_names(), std::vector<std::string>{"random.chestopen"});
    // Ends the tick. Without it the next open would count as a second change within the same tick
    // and be held back.
    flush_dirty_container_lids(*ctx);
    ASSERT_TRUE(open(b));
    EXPECT_EQ(lids(watcher.drain()), std::vector<int>{2});
    EXPECT_TRUE(sound_names().empty());
    flush_dirty_container_lids(*ctx);
    close(a);
    flush_dirty_container_lids(*ctx);
    close(b);
    // Alice's close leaves one viewer and Bob's leaves none, each sent in its own tick.
    EXPECT_EQ(lids(watcher.drain()), (std::vector<int>{1, 0}));
    EXPECT_EQ(sound_names(), std::vector<std::string>{"random.chestclosed"});
    EXPECT_EQ(store.viewer_count({"world", chest}), 0U);
    // The entry for the position has to go with its last viewer; an empty set left behind would
    // fail here.
    EXPECT_TRUE(store.chest_viewers.lock()->empty());
}

// The first change to a chest in a tick is announced at once. Later ones only mark it, and the
// flush sends the count as it stands by then.
TEST_F(ContainerTest, ChangesWithinOneTickCollapseIntoTheFlush) {
    place(54, chest);
    auto& a = add_player("Alice");
    auto& b = add_player("Bob");
    auto& watcher = add_player("Watcher");
    open(a);
    open(b);
    // Bob is already a viewer here, but only the count of 1 from Alice's open has been sent.
    EXPECT_EQ(lids(watcher.drain()), std::vector<int>{1});
    EXPECT_EQ(sound_names(), std::vector<std::string>{"random.chestopen"});
    flush_dirty_container_lids(*ctx);
    EXPECT_EQ(lids(watcher.drain()), std::vector<int>{2});
    EXPECT_TRUE(sound_names().empty());

    // Both leave within one tick after that flush: the flush's own
    // announcement still stands, so both closes wait for the next flush.
    close(a);
    close(b);
    EXPECT_TRUE(lids(watcher.drain()).empty());
    flush_dirty_container_lids(*ctx);
    // The count falls from 2 straight to 0; the 1 in between is never sent.
    EXPECT_EQ(lids(watcher.drain()), std::vector<int>{0});
    EXPECT_EQ(sound_names(), std::vector<std::string>{"random.chestclosed"});
}

// The flush compares the final state with what was last announced. Open then close ends on 0 after
// a sent 1, so the 0 follows; open, close, open ends on the 1 already sent, so nothing follows and
// no second sound plays.
TEST_F(ContainerTest, OpenCloseReopenWithinATickAnnouncesOnce) {
    place(54, chest);
    auto& a = add_player("Alice");
    open(a);
    close(a);
    flush_dirty_container_lids(*ctx);
    EXPECT_EQ(lids(a.drain()), (std::vector<int>{1, 0}));
    EXPECT_EQ(sound_names(), (std::vector<std::string>{"random.chestopen", "random.chestclosed"}));
    // The flush above announced the close, and that announcement still stands for the tick after
    // it. These idle flushes let it lapse, so the next open goes out immediately.
    flush_dirty_container_lids(*ctx);
    flush_dirty_container_lids(*ctx);
    open(a);
    close(a);
    open(a);
    flush_dirty_container_lids(*ctx);
    EXPECT_EQ(lids(a.drain()), std::vector<int>{1});
    EXPECT_EQ(sound_names(), std::vector<std::string>{"random.chestopen"});
}

// The lid parameter is a single byte, so larger counts must stop at 255 and not wrap: 300 would
// otherwise arrive as 44.
TEST_F(ContainerTest, ManyViewersSaturateAtTwoFiftyFive) {
    place(146, chest);
    auto& w = add_player("Watcher");
    // These ids belong to no connected player. They go straight into the store to reach a high
    // count without opening 299 windows.
    for (int i = 0; i < 299; ++i)
        (*store.chest_viewers.lock())[{"world", chest}].insert(
            common::Uuid::name_based_md5(std::to_string(i)));
    emit_container_lid_state(*ctx, "world", chest, 146, 300, std::nullopt);
    EXPECT_EQ(lids(w.drain()), std::vector<int>{255});
}

// A window may be opened on a block that is no chest, here id 1. The player gets the 27 slots and
// is counted as a viewer, but no lid packet is sent.
TEST_F(ContainerTest, NonChestBlockOpensWindowWithoutLid) {
    place(1, chest);
    auto& a = add_player("Alice");
    ASSERT_TRUE(open(a));
    const auto got = a.drain();
    EXPECT_TRUE(lids(got).empty());
    const auto opened = TestPlayer::only<cb::OpenWindow>(got);
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened[0].window_id, 50);
    EXPECT_EQ(opened[0].slot_count, 27);
    EXPECT_EQ(store.viewer_count({"world", chest}), 1U);
}

// One player's move reaches the other viewers at once the first time in a tick and at the flush
// after that. The mover is left out of the immediate refresh only.
TEST_F(ContainerTest, ViewersSeeEachOthersChanges) {
    place(54, chest);
    auto& a = add_player("Alice");
    auto& b = add_player("Bob");
    open(a);
    open(b);
    {
        // Bob holds something on his cursor, so the refresh has a cursor item to restore beside
        // the chest contents.
        auto g = b.player->cursor_item.lock();
        *g = stack(4, 2);
    }
    // Discards what opening the windows sent, so the counts below see the refresh alone.
    a.drain();
    b.drain();
    auto contents = chest_container_arc(*ctx, "world", chest);
    ContainerSlots copy;
    {
        // The slots are changed and copied under the contents mutex, and the broadcast then works
        // from the copy after the lock is released.
        std::lock_guard g(contents->mutex);
        contents->slots[0] = stack(1, 10);
        copy = contents->slots;
    }
    broadcast_chest_viewers(*ctx, "world", chest, copy, a.player->uuid());
    EXPECT_TRUE(a.drain().empty());
    auto got = b.drain();
    auto items = TestPlayer::only<cb::WindowItems>(got);
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].window_id, 50);
    // Only the chest's own 27 slots are sent, without the player's inventory.
    ASSERT_EQ(items[0].items.size(), 27U);
    EXPECT_EQ(items[0].items[0], stack(1, 10));
    auto cursor = TestPlayer::only<cb::SetSlot>(got);
    ASSERT_EQ(cursor.size(), 1U);
    // Window id -1 addresses the cursor in this protocol.
    EXPECT_EQ(cursor[0].window_id, -1);

    // A second move within the tick reaches Bob at the flush.
    {
        std::lock_guard g(contents->mutex);
        contents->slots[1] = stack(5, 3);
        copy = contents->slots;
    }
    broadcast_chest_viewers(*ctx, "world", chest, copy, a.player->uuid());
    EXPECT_TRUE(b.drain().empty());
    flush_dirty_chest_viewers(*ctx);
    items = TestPlayer::only<cb::WindowItems>(b.drain());
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].items[1], stack(5, 3));
    // The flush sends to every viewer, the mover included.
    EXPECT_EQ(TestPlayer::only<cb::WindowItems>(a.drain()).size(), 1U);
}

// Two players can look at the same position through different windows: Alice at the world chest
// there, Bob at his own ender chest. Both count as viewers for the lid, but world chest contents
// must not be written into Bob's window.
TEST_F(ContainerTest, EnderChestSharingAPositionGetsNoWorldChestSnapshots) {
    place(130, chest);
    auto& a = add_player("Alice");
    auto& b = add_player("Bob");
    open(a);
    ASSERT_TRUE(open_ender_chest_at(*ctx, b.player->uuid(), ChestKey{"world", chest}));
    const auto opened = TestPlayer::only<cb::OpenWindow>(b.drain());
    ASSERT_EQ(opened.size(), 1U);
    // Ender chests use 51, while world chests use 50.
    EXPECT_EQ(opened[0].window_id, 51);
    EXPECT_EQ(opened[0].title.to_json_string_legacy(),
              types::ChatComponent::text("Ender Chest").to_json_string_legacy());
    EXPECT_EQ(store.viewer_count({"world", chest}), 2U);
    a.drain();
    ContainerSlots slots{};
    // The result is the number of players sent to: Alice alone, out of two viewers.
    EXPECT_EQ(send_chest_snapshot_to_viewers(*ctx, "world", chest, slots, std::nullopt), 1U);
    EXPECT_TRUE(TestPlayer::only<cb::WindowItems>(b.drain()).empty());

    // The last two arguments are the old and the new block state. When the block turns to air,
    // both windows close, whichever kind they are.
    evict_replaced_chest(*ctx, "world", chest, 130 << 4, 0);
    EXPECT_EQ(TestPlayer::only<cb::CloseWindow>(a.drain()).size(), 1U);
    EXPECT_EQ(TestPlayer::only<cb::CloseWindow>(b.drain()).size(), 1U);
    EXPECT_FALSE(open_container_of(*a.player).has_value());
    EXPECT_FALSE(open_container_of(*b.player).has_value());
}

// A change from chest (54) to trapped chest (146) leaves the contents and the open window in
// place, while a change to air drops the stored contents and closes the window.
TEST_F(ContainerTest, ReplacedChestLosesContentsTrappedChestKeepsThem) {
    place(54, chest);
    auto& a = add_player("Alice");
    open(a);
    // Seven items in one slot, so the logged total can be told apart from a count of stacks.
    chest_container_arc(*ctx, "world", chest)->slots[3] = stack(264, 7);
    evict_replaced_chest(*ctx, "world", chest, 54 << 4, 146 << 4);
    EXPECT_TRUE(open_container_of(*a.player).has_value());
    EXPECT_TRUE(store.world_chests.contains({"world", chest}));
    a.drain();
    // Capturing starts after the first replacement, so the single record expected below belongs to
    // the second.
    common::log::Capture logs("info");
    evict_replaced_chest(*ctx, "world", chest, 146 << 4, 0);
    // The operator sees what was thrown away.
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].level, common::log::Level::info);
    // field() returns a pointer, which must be known to be non-null before it is read.
    ASSERT_NE(records[0].field("items"), nullptr);
    EXPECT_EQ(*records[0].field("items"), "7");
    EXPECT_EQ(*records[0].field("position"), "3,65,4");
    EXPECT_EQ(TestPlayer::only<cb::CloseWindow>(a.drain()).size(), 1U);
    EXPECT_FALSE(store.world_chests.contains({"world", chest}));
    EXPECT_FALSE(open_container_of(*a.player).has_value());
    // An id of 0 stands for no container window.
    EXPECT_EQ(a.player->open_window_id.load(), 0);
}

// An empty ender chest is dropped when its owner leaves. One with items stays until the store is
// over its limit, and then a leave also removes one batch of chests whose owners are offline.
TEST_F(ContainerTest, EnderChestsReleasedOnLeaveAndPrunedAboveTheLimit) {
    auto& online = add_player("Stays");
    ender_chest_arc(*ctx, online.player->uuid())->slots[0] = stack(1, 1);
    const common::Uuid empty_owner = types::GameProfile::offline("Empty").id;
    ender_chest_arc(*ctx, empty_owner);
    // Nothing was ever put in this chest, so it goes at once, and it alone makes up the 1.
    EXPECT_EQ(release_ender_chest_on_disconnect(*ctx, empty_owner), 1U);
    EXPECT_FALSE(store.ender_chests.contains(empty_owner));

    // 1100 stored chests of players who left, each with 2 items.
    for (int i = 0; i < 1100; ++i) {
        ender_chest_arc(*ctx, types::GameProfile::offline(fmt::format("Gone{}", i)).id)->slots[4] =
            stack(264, 2);
    }
    const common::Uuid leaver = types::GameProfile::offline("Gone0").id;
    common::log::Capture logs("info");
    EXPECT_EQ(release_ender_chest_on_disconnect(*ctx, leaver), kEnderChestPruneBatch);
    // 1100 chests of absent owners plus the online player's one make 1101 before the batch is
    // taken.
    EXPECT_EQ(store.ender_chests.size(), 1101U - kEnderChestPruneBatch);
    EXPECT_TRUE(store.ender_chests.contains(online.player->uuid()));  // owners online are kept
    const auto records = logs.records();
    // Each chest thrown away held items, so each leaves a record.
    ASSERT_EQ(records.size(), kEnderChestPruneBatch);
    EXPECT_EQ(*records[0].field("items"), "2");
    EXPECT_NE(records[0].field("owner"), nullptr);
    // At or below the limit nothing more goes.
    EXPECT_EQ(release_ender_chest_on_disconnect(*ctx, online.player->uuid()), 0U);
}

// Clearing a world has to close the windows as well as drop the contents; otherwise a player would
// keep a window on a chest no longer stored.
TEST_F(ContainerTest, ClearingAWorldsContainersClosesItsChestWindows) {
    place(54, chest);
    auto& a = add_player("Alice");
    open(a);
    chest_container_arc(*ctx, "world", chest)->slots[0] = stack(1, 3);
    a.drain();
    clear_world_containers(*ctx, "world");
    EXPECT_EQ(TestPlayer::only<cb::CloseWindow>(a.drain()).size(), 1U);
    EXPECT_FALSE(open_container_of(*a.player).has_value());
    EXPECT_FALSE(store.world_chests.contains({"world", chest}));
}

// The row count is clamped to 1 through 6: 0 rows give 9 slots, 3 give 27 and 7 give 54.
TEST_F(ContainerTest, ChestWindowSizes) {
    auto& a = add_player("Alice");
    // Slot 30 exists only in the largest of the three windows and has to be ignored in the others.
    // Slot 0 comes twice to pin which item stays.
    const std::vector<std::pair<std::size_t, types::ItemStack>> items{
        {0, stack(1, 1)}, {30, stack(2, 1)}, {0, stack(3, 1)}};
    const std::pair<std::uint8_t, std::size_t> cases[] = {{0, 9}, {3, 27}, {7, 54}};
    for (const auto& [rows, slots] : cases) {
        ASSERT_TRUE(open_chest_gui_with_container(
            *ctx, a.player->uuid(), 9, types::ChatComponent::text("x"), rows, items, std::nullopt));
        const auto got = a.drain();
        const auto w = TestPlayer::only<cb::WindowItems>(got);
        ASSERT_EQ(w.size(), 1U);
        ASSERT_EQ(w[0].items.size(), slots);
        EXPECT_EQ(w[0].items[0], stack(3, 1));  // the later item for a slot wins
        // The size test comes first, so the smaller windows are never indexed at 30 and both sides
        // are false. For 54 slots the item must be present.
        EXPECT_EQ(slots > 30 && w[0].items[30].has_value(), slots > 30);
        EXPECT_EQ(a.player->open_window_id.load(), 9);
        EXPECT_TRUE(a.player->chest_gui_items.lock()->has_value());
    }
    // Id 0 is the player's own inventory in this protocol, so no chest window may take it.
    EXPECT_FALSE(open_chest_gui_with_container(
        *ctx, a.player->uuid(), 0, types::ChatComponent::text("x"), 3, {}, std::nullopt));
    // The nil uuid matches no connected player, so there is nobody to open the window for.
    EXPECT_FALSE(open_chest_gui_with_container(
        *ctx, common::Uuid{}, 9, types::ChatComponent::text("x"), 3, {}, std::nullopt));
}

// The deposit tops up matching stacks before it uses empty slots, and returns what did not fit, or
// nothing when all of it did.
TEST(DepositIntoContainerSlots, WorkedNumbers) {
    {
        std::array<std::optional<types::ItemStack>, 27> slots{};
        slots[5] = stack(1, 60);
        // Of the 64, four bring slot 5 from 60 to 64, and the other 60 go to slot 0, the first
        // empty one.
        EXPECT_FALSE(deposit_into_container_slots(slots, stack(1, 64)).has_value());
        EXPECT_EQ(slots[5]->count, 64);
        EXPECT_EQ(slots[0]->count, 60);
    }
    {
        std::array<std::optional<types::ItemStack>, 27> slots{};
        // Item 368 stacks to 16, so 40 split into 16, 16 and 8.
        EXPECT_FALSE(deposit_into_container_slots(slots, stack(368, 40)).has_value());
        EXPECT_EQ(slots[0]->count, 16);
        EXPECT_EQ(slots[1]->count, 16);
        EXPECT_EQ(slots[2]->count, 8);
        EXPECT_FALSE(slots[3].has_value());
    }
    {
        std::array<std::optional<types::ItemStack>, 27> slots{};
        // A count of zero leaves no remainder and must not place an empty stack in a slot.
        EXPECT_FALSE(deposit_into_container_slots(slots, stack(1, 0)).has_value());
        for (const auto& s : slots) EXPECT_FALSE(s.has_value());
    }
    {
        // A full stack and one above the limit: neither has room, and the room computed for 70
        // must not turn negative and take items away.
        std::array<std::optional<types::ItemStack>, 2> slots{stack(1, 64), stack(1, 70)};
        const auto rest = deposit_into_container_slots(slots, stack(1, 5));
        ASSERT_TRUE(rest.has_value());
        EXPECT_EQ(rest->count, 5);
        EXPECT_EQ(slots[1]->count, 70);  // over-full slots stay as they are
    }
    std::span<std::optional<types::ItemStack>> none;
    // With no slots at all the whole stack comes back.
    EXPECT_EQ(deposit_into_container_slots(none, stack(1, 3)), stack(1, 3));
}

// When the inventory has no room, the cursor item is dropped in the world. If a listener cancels
// that drop the item is lost, because the cursor is emptied either way.
TEST_F(ContainerTest, CursorReturnToFullInventoryDropsOrDiscards) {
    auto& a = add_player("Alice");
    {
        auto l = a.player->state.lock();
        // Fills the main inventory and hotbar with full stacks of another item, so the cursor
        // stack can neither merge nor find a gap.
        for (std::size_t i = 9; i < 45; ++i) l->inventory.slots[i] = stack(3, 64);
    }
    allow_drops = true;
    *a.player->cursor_item.lock() = stack(1, 5);
    return_cursor_item(*ctx, a.player);
    ASSERT_EQ(drops.size(), 1U);
    EXPECT_EQ(std::get<1>(drops[0]), stack(1, 5));
    EXPECT_EQ(std::get<2>(drops[0]), 20U);
    auto slots = TestPlayer::only<cb::SetSlot>(a.drain());
    ASSERT_FALSE(slots.empty());
    // The last slot packet must clear the client's cursor, or it would go on showing an item the
    // server no longer holds.
    EXPECT_EQ(slots.back().window_id, -1);
    EXPECT_FALSE(slots.back().item.has_value());

    server.event_bus->register_listener<plugin::PlayerDropItemEvent>(
        "test", plugin::EventPriority::Normal,
        [](plugin::PlayerDropItemEvent& e) { e.cancelled = true; });
    *a.player->cursor_item.lock() = stack(1, 5);
    return_cursor_item(*ctx, a.player);
    // Still the one drop from before: the cancelled one never reached the hook.
    EXPECT_EQ(drops.size(), 1U);
    EXPECT_FALSE(a.player->cursor_item.lock()->has_value());
}

// The returned item lands in slot 36, the first hotbar slot, which is also the held one. Players
// tracking Alice must therefore be told of her new hand item (equipment slot 0), and Alice gets
// her window again.
TEST_F(ContainerTest, CursorLandingInHeldSlotIsShownToOthers) {
    auto& a = add_player("Alice");
    auto& b = add_player("Bob");
    // Makes Bob a tracker of Alice, so he receives her equipment changes.
    track(b, a);
    *a.player->cursor_item.lock() = stack(276, 1);
    return_cursor_item(*ctx, a.player);
    const auto eq = TestPlayer::only<cb::EntityEquipment>(b.drain());
    ASSERT_EQ(eq.size(), 1U);
    EXPECT_EQ(eq[0].slot, 0);
    EXPECT_EQ(eq[0].item, stack(276, 1));
    const auto w = TestPlayer::only<cb::WindowItems>(a.drain());
    ASSERT_EQ(w.size(), 1U);
    EXPECT_EQ(w[0].items[36], stack(276, 1));
}

}  // namespace
}  // namespace orvane::server::simtest
