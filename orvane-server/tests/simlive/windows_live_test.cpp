// Real 1.8.9 clients in inventory windows: armour put on and seen by the other
// player, items moved in the inventory, a chest shared by two players whose
// shift-clicks each sees, and a refused click put right on the client.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "orvane/server/game.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/sim/containers.hpp"
#include "orvane/testkit/live_server.hpp"
#include "orvane/testkit/wait.hpp"

namespace {

using namespace orvane;
using namespace orvane::server;
using namespace std::chrono_literals;
namespace cb = protocol::packets::play::clientbound;
using nlohmann::json;
using types::BlockPos;
using types::ItemStack;

// Prepares state on the server, lets a client script act on it, and compares the server's slots
// with what the clients report. In the first test the two sides take turns: barriers hold the
// clients until the chest and inventory are stocked, marks tell the test when to look, and tell()
// lets the script go on. The second test sends creative slot packets in creative mode and again in
// survival, and checks which slots changed and which answers came back.
TEST(WindowsLive, ArmourInventoryAndASharedChest) {
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    auto& server = live.server();
    auto run = live.run_peer(
        {.script = "windows-bots.js", .args = {"windows"}, .clients = {"Keeper", "Looker"}});
    auto keeper = live.wait_for_spawn(run, "Keeper");
    auto looker = live.wait_for_spawn(run, "Looker");
    ASSERT_NE(keeper, nullptr);
    ASSERT_NE(looker, nullptr);
    const auto at = keeper->state.read()->location;
    const BlockPos chest{static_cast<std::int32_t>(std::floor(at.x)),
                         static_cast<std::int32_t>(std::floor(at.y)),
                         static_cast<std::int32_t>(std::floor(at.z)) + 2};
    const auto state = types::BlockState::from_id_meta(54, 2);
    server.worlds->get_world(server.default_world_name)->set_block(chest, state.raw());
    broadcast_world(server, server.default_world_name, cb::BlockChange{chest, state});
    auto contents = chest_container_arc(server.game->sim, server.default_world_name, chest);
    {
        // The running server shares this container, so its slots are written under its mutex. The
        // same object is read again after the clicks.
        std::lock_guard g(contents->mutex);
        contents->slots[0] = ItemStack{3, 64, 0, std::nullopt};
    }
    world::InventorySlots slots;
    {
        // The slots are filled and copied under one lock, so the packet below carries just what
        // was stored. It is sent after the lock is released.
        auto s = keeper->state.lock();
        s->inventory.slots[36] = ItemStack{311, 1, 0, std::nullopt};
        s->inventory.slots[37] = ItemStack{1, 64, 0, std::nullopt};
        s->inventory.slots[38] = ItemStack{310, 1, 0, std::nullopt};
        slots = s->inventory.slots;
    }
    // The slots were written directly and not by a click, so the client is sent the whole of
    // window 0, its own inventory.
    keeper->send(cb::WindowItems{0, {slots.begin(), slots.end()}});
    live.barrier(keeper, "ready");
    live.barrier(looker, "ready");

    ASSERT_TRUE(run.wait_mark("inventory", 40s));
    {
        const auto s = keeper->state.read();
        const auto& inv = s->inventory.slots;
        // The moves are 36 to 6, 38 to 5 and 37 to 20, which leaves the three source slots empty.
        // The assert comes first because reading an empty optional is undefined.
        ASSERT_TRUE(inv[6] && inv[5] && inv[20]);
        EXPECT_EQ(inv[6]->item_id, 311);
        EXPECT_EQ(inv[5]->item_id, 310);
        EXPECT_EQ(inv[20]->item_id, 1);
        EXPECT_EQ(inv[20]->count, 64);
        EXPECT_FALSE(inv[36] || inv[37] || inv[38]);
    }
    // An item still on the cursor would mean that a move was left half done.
    EXPECT_FALSE(*keeper->cursor_item.lock());
    // The script waits for this, so the chest clicks cannot change the slots while they are being
    // checked.
    run.tell("checked");

    ASSERT_TRUE(run.wait_mark("stocked", 40s));
    // The tick's refresh of the chest's viewers goes out before the refused click.
    ASSERT_TRUE(live.wait_ticks(3));
    run.tell("refuse");
    ASSERT_TRUE(run.wait_mark("chest", 40s));
    {
        const auto now = contents->copy();
        // The two stacks have changed places: the 64 of item 1 went from slot 20 to the chest, and
        // item 3 went from the chest to slot 36.
        ASSERT_TRUE(now[0]);
        EXPECT_EQ(now[0]->item_id, 1);
        EXPECT_EQ(now[0]->count, 64);
        const auto s = keeper->state.read();
        ASSERT_TRUE(s->inventory.slots[36]);
        EXPECT_EQ(s->inventory.slots[36]->item_id, 3);
        EXPECT_FALSE(s->inventory.slots[20]);
    }
    live.barrier(keeper, "done");
    live.barrier(looker, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    const json& r = result.value;
    EXPECT_EQ(r["keeper"]["armour"], json::parse("[[310,1],[311,1]]")) << r.dump();
    EXPECT_EQ(r["looker"]["first"], json::parse("[3,64]")) << r.dump();
    EXPECT_EQ(r["looker"]["after"], json::parse("[1,64]")) << r.dump();
    EXPECT_EQ(r["keeper"]["hotbar"], json::parse("[3,64]")) << r.dump();
    // The refusal, then the chest, the inventory and the cursor: the spoilt slot is right again.
    const int window = r["keeper"]["window"];
    // The chest's window id is read from the report, as the server gives it out on opening. The
    // false in the first entry is the refusal.
    const json trail =
        json::array({json::array({"confirm", window, false}), json::array({"items", window}),
                     json::array({"items", 0}), json::array({"slot", -1, -1})});
    EXPECT_EQ(r["keeper"]["trail"], trail) << r.dump();
    EXPECT_EQ(r["keeper"]["first_after"], json::parse("[1,64]")) << r.dump();
}

}  // namespace

TEST(WindowsLive, CreativeSlotsWithPrismarineNbtItems) {
    testkit::LiveServer live;
    ASSERT_TRUE(live.start());
    auto& server = live.server();
    auto run =
        live.run_peer({.script = "creative-bots.js", .args = {"creative"}, .clients = {"Maker"}});
    auto maker = live.wait_for_spawn(run, "Maker");
    ASSERT_NE(maker, nullptr);
    ASSERT_TRUE(server.handle->set_gamemode(maker->uuid(), types::GameMode::Creative).has_value());
    live.barrier(maker, "ready");
    ASSERT_TRUE(run.wait_mark("set", 30s));
    // Each call takes the read lock anew and returns a copy, so no lock is held between checks and
    // a waiting loop sees fresh values.
    const auto slot = [&](std::size_t i) { return maker->state.read()->inventory.slots[i]; };
    // The mark comes from the client and can arrive before the server has handled the packets.
    // Slot 44 is set last, so once it is filled the earlier ones have been handled too.
    ASSERT_TRUE(testkit::wait_until("the last creative slot set", 10s,
                                    [&] { return slot(44).has_value(); }));
    ASSERT_TRUE(slot(36) && slot(37) && slot(38) && slot(39) && slot(40));
    EXPECT_EQ(slot(36)->count, 64);
    // The 128-character name is stored as sent, so slot 37 has no entry among the expected
    // answers.
    EXPECT_EQ(slot(37)->display_name(), std::string(128, 'n'));
    EXPECT_FALSE(slot(38)->nbt);
    EXPECT_EQ(slot(39)->item_id, 387);
    EXPECT_FALSE(slot(39)->nbt);
    EXPECT_EQ(slot(40)->display_name(), "Orvane");
    EXPECT_FALSE(slot(5));
    ASSERT_TRUE(server.handle->set_gamemode(maker->uuid(), types::GameMode::Survival).has_value());
    live.barrier(maker, "survival");
    ASSERT_TRUE(run.wait_mark("tried", 30s));
    // The held-slot change follows the creative packet on the same connection. Once it shows, that
    // packet has been handled, and the empty slot 41 means it was ignored and not merely late.
    ASSERT_TRUE(testkit::wait_until("the held slot after the survival packet", 10s,
                                    [&] { return maker->state.read()->inventory.held_slot == 3; }));
    EXPECT_FALSE(slot(41));
    live.barrier(maker, "done");
    const auto result = run.finish();
    ASSERT_TRUE(result.ok);
    // Answers only for what the server changed, with what it stored.
    const json& answers = result.value["answers"];
    // Arrays compare in order, so the answers must also come in this sequence. The null id for
    // slot 5 tells the client that the slot is empty.
    const json expected = json::parse(R"([
        {"slot":36,"id":1,"count":64,"nbt":false,"root":null},
        {"slot":38,"id":1,"count":1,"nbt":false,"root":null},
        {"slot":39,"id":387,"count":1,"nbt":false,"root":null},
        {"slot":40,"id":1,"count":1,"nbt":true,"root":""},
        {"slot":5,"id":null,"count":null,"nbt":false,"root":null}])");
    EXPECT_EQ(answers, expected) << result.value.dump();
}
