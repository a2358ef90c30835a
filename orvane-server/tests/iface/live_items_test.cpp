// Real clients see the inventory, chest window and container operations the
// probe plug-in calls, built in and loaded from its library.
#include <gtest/gtest.h>

#include "live_fixture.hpp"

namespace orvane::server::ifacetest {
namespace {

// Each test joins scripted clients, changes inventories and windows through console probe
// commands, and checks two views of the result: the probe's immediate answer and, after finish(),
// the packets each client recorded. The records exist only once finish() has sent the end marker,
// so every command comes before it.
class LiveItems : public LiveProbe {};

// Writes slots 9 to 44 directly under the state lock: 64 of item 3 in each, except the slots in
// free, which are emptied. With {20}, 35 slots are full and one is open. Slots below 9 keep their
// content.
void fill_storage_except(const PlayerRef& p, std::initializer_list<std::size_t> free) {
    auto l = p->state.lock();
    for (std::size_t i = 9; i < 45; ++i) {
        const bool keep = std::find(free.begin(), free.end(), i) != free.end();
        l->inventory.slots[i] =
            keep ? std::nullopt : std::optional(types::ItemStack{3, 64, 0, std::nullopt});
    }
}

TEST_P(LiveItems, GivesConsumesAndEquipmentReachTheClients) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha", "mc:Bravo"});
    auto alpha = live.wait_for_spawn(run, "Alpha");
    ASSERT_TRUE(alpha && live.wait_for_spawn(run, "Bravo"));
    // Bravo's equipment record is checked for Alpha's helmet at the end, so he must be tracking
    // Alpha before it is put on.
    ASSERT_TRUE(testkit::wait_until("Bravo sees Alpha", 10s, [&] {
        auto b = player_by_name(live.server(), "bravo");
        return b && b->is_tracking_player(alpha->uuid());
    }));
    // The single free slot could take 64 of the 70 arrows. The give must refuse the whole amount,
    // not place a part.
    fill_storage_except(alpha, {20});
    EXPECT_EQ(probe("probe give_item Alpha 262 70"), "false");
    EXPECT_EQ(probe("probe get_player_slot Alpha 20"), "none");
    // With two free slots the 70 arrows split into 64 and 6.
    fill_storage_except(alpha, {37, 38});
    EXPECT_EQ(probe("probe give_item Alpha 262 70"), "true");
    EXPECT_EQ(probe("probe get_player_slot Alpha 37"), "262:64:0");
    EXPECT_EQ(probe("probe get_player_slot Alpha 38"), "262:6:0");
    // Item 1 then exists only where the next two lines put it, 8 in slot 36 and 5 in slot 12.
    // Taking 10 empties slot 12 first and leaves 8 - 5 = 3 in slot 36.
    fill_storage_except(alpha, {});
    ASSERT_EQ(probe("probe set_player_slot Alpha 36 1 8"), "true");
    ASSERT_EQ(probe("probe set_player_slot Alpha 12 1 5"), "true");
    EXPECT_EQ(probe("probe consume_items_atomic Alpha 1 10"), "true");
    EXPECT_EQ(probe("probe get_player_slot Alpha 12"), "none");
    EXPECT_EQ(probe("probe get_player_slot Alpha 36"), "1:3:0");
    EXPECT_EQ(probe("probe set_player_slot Alpha 5 298 1"), "true");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha") && r.contains("Bravo")) << r;
    std::vector<int> arrows;
    for (const auto& s : r["Alpha"]["set_slots"])
        if (s["window_id"] == 0 && !s["item"].is_null() && s["item"]["id"] == 262)
            arrows.push_back(s["item"]["count"].get<int>());
    // The exact list also proves that the refused give sent Alpha no arrows.
    EXPECT_EQ(arrows, (std::vector<int>{64, 6}));
    bool helmet = false;
    for (const auto& e : r["Bravo"]["equipment"])
        helmet |= e["entity_id"] == r["Alpha"]["entity_id"] && e["slot"] == 4 &&
                  !e["item"].is_null() && e["item"]["id"] == 298;
    EXPECT_TRUE(helmet) << r["Bravo"]["equipment"];
}

TEST_P(LiveItems, ChestMenusSharedChestsAndEnderChestsKeptOffline) {
    ASSERT_TRUE(start());
    auto run = bots({"mc:Alpha", "mc:Bravo", "mc:Ender:join-ender"});
    ASSERT_TRUE(live.wait_for_spawn(run, "Alpha") && live.wait_for_spawn(run, "Bravo"));
    EXPECT_EQ(probe("probe open_chest_gui Alpha 9 0 Shop 4:1:1"), "true");
    EXPECT_EQ(probe("probe open_chest_gui Alpha 10 9 Shop 53:2:2"), "true");
    EXPECT_EQ(probe("probe open_chest_gui Alpha 0 1 Shop"), "false");
    EXPECT_EQ(probe("probe open_world_chest Alpha world 4 5 4"), "true");
    EXPECT_EQ(probe("probe open_world_chest Bravo world 4 5 4"), "true");
    EXPECT_EQ(probe("probe deposit_to_chest world 4 5 4 1 40"), "none");
    EXPECT_EQ(probe("probe deposit_to_ender_chest Ender 264 7"), "none");
    // Ender joins only on this signal, so the deposit above reached his ender chest while he was
    // offline.
    ASSERT_TRUE(run.tell("join-ender"));
    ASSERT_TRUE(live.wait_for_spawn(run, "Ender"));
    EXPECT_EQ(probe("probe open_ender_chest Ender"), "true");
    const auto r = finish(run);
    ASSERT_TRUE(r.contains("Alpha") && r.contains("Bravo") && r.contains("Ender")) << r;
    const auto& opens = r["Alpha"]["open_windows"];
    // Guards the indexing below. The refused menu must have sent no window, or the world chest
    // would not be the third.
    ASSERT_GE(opens.size(), 3U) << opens;
    EXPECT_EQ(opens[0]["slots"], 9);
    EXPECT_EQ(opens[1]["slots"], 54);
    EXPECT_EQ(opens[2]["window_id"], 50);
    // Both had the chest open before the deposit, so each must be sent the new content.
    for (const char* who : {"Alpha", "Bravo"}) {
        bool deposited = false;
        for (const auto& w : r[who]["window_items"])
            for (const auto& i : w["items"])
                deposited |=
                    w["window_id"] == 50 && i["slot"] == 0 && i["id"] == 1 && i["count"] == 40;
        EXPECT_TRUE(deposited) << who << ": " << r[who]["window_items"];
    }
    bool ender = false;
    for (const auto& w : r["Ender"]["window_items"])
        for (const auto& i : w["items"])
            ender |= w["window_id"] == 51 && i["id"] == 264 && i["count"] == 7;
    EXPECT_TRUE(ender) << r["Ender"]["window_items"];
}

INSTANTIATE_TEST_SUITE_P(Forms, LiveItems, ::testing::Values(Form::built_in, Form::library),
                         form_name);

}  // namespace
}  // namespace orvane::server::ifacetest
