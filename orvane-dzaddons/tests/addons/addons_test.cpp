// The add-ons against the recording fake server and a stub DizEraz: the
// configuration, the rush set-up, fast bridging and quick deposit.
#include <gtest/gtest.h>

#include "addons.hpp"
#include "orvane/dizeraz_api/events.hpp"
#include "orvane/plugin/command.hpp"
#include "orvane/plugin/event.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/permission.hpp"
#include "orvane/plugin/services.hpp"
#include "orvane/testkit/fake_server.hpp"
#include "orvane/testkit/plugin_host.hpp"
#include "orvane/testkit/stub_dizeraz.hpp"

namespace {

using namespace orvane;
using namespace orvane::dzaddons;
using dizeraz_api::TeamColor;
using types::BlockState;

// A chest that takes `room` more items.
class ChestServer : public testkit::FakeServer {
public:
    // Follows the contract the add-on relies on: an empty result means the whole stack went in,
    // otherwise the returned stack is what did not fit. With room 10 and a stack of 64, 10 are
    // taken and 54 come back.
    Slot deposit_to_chest(std::string_view, BlockPos, ItemStack item) override {
        std::lock_guard lock(chest_mutex);
        // The explicit int is needed because room is an int and the stack's count is a narrower
        // type, which std::min would not deduce together.
        const int fit = std::min<int>(room, item.count);
        room -= fit;
        deposited += fit;
        if (fit == item.count) return std::nullopt;
        item.count = static_cast<std::int8_t>(item.count - fit);
        return item;
    }
    std::mutex chest_mutex;
    int room = 1000;
    int deposited = 0;
};

TEST(AddonsConfig, DefaultsPeriodAndTypes) {
    auto empty = DzAddonsConfig::from_toml_str("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rush.size(), 4u);
    EXPECT_EQ(empty->fast_bridge_max_blocks, 5u);
    EXPECT_EQ(empty->fast_bridge_period_ticks, 2u);
    EXPECT_TRUE(empty->quick_deposit_enabled);
    // One input covers two rules: a period of 0 is raised to 1, and an unknown key does not make
    // the configuration fail.
    auto zero = DzAddonsConfig::from_toml_str("fast_bridge_period_ticks = 0\nextra = 1");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->fast_bridge_period_ticks, 1u);
    // A bare string is refused where a list of arenas is expected; it is not turned into a list of
    // one.
    EXPECT_FALSE(DzAddonsConfig::from_toml_str("rush = \"rush_amber\""));
    EXPECT_FALSE(DzAddonsConfig::from_toml_str("fast_bridge_max_blocks = -1"));
    // A key given twice is an error, so neither value silently wins.
    EXPECT_FALSE(DzAddonsConfig::from_toml_str(
        "quick_deposit_enabled = true\nquick_deposit_enabled = false"));
    // Matching ignores case but does not trim, so the trailing space in the next check makes it a
    // different name.
    EXPECT_TRUE(empty->is_rush("RUSH_AMBER"));
    EXPECT_FALSE(empty->is_rush("rush_amber "));
}

// SetUp prepares the server, the stub and the service but leaves the plug-in off. Tests call
// enable() themselves, which lets one of them try enabling without the service.
class AddonsTest : public ::testing::Test, protected testkit::PluginHost<ChestServer> {
protected:
    void SetUp() override {
        // The expected messages in these tests are the English ones.
        server->set_language(types::ServerLanguage::En);
        context("orvane-dzaddons");
        // A rush arena: red base at x 0, blue base at x 40, floor at y 63.
        server->add_world("rush_w");
        // The floor matches the arena's bounds in x and z. Everything from y 64 up stays air,
        // which the bed layers and bridges need.
        for (int x = -10; x <= 50; ++x)
            for (int z = -10; z <= 10; ++z)
                server->put_block("rush_w", {x, 63, z}, BlockState::from_id_meta(1, 0));
        dizeraz_api::ArenaSnapshot arena;
        arena.id = "rush_amber";
        arena.state = dizeraz_api::ArenaState::Playing;
        dizeraz_api::TeamSnapshot red, blue;
        red.color = TeamColor::Red;
        blue.color = TeamColor::Blue;
        arena.teams = {red, blue};
        stub->put_arena(arena);
        stub->worlds["rush_amber"] = "rush_w";
        stub->bounds["rush_amber"] = {{-10, 0, -10}, {50, 120, 10}};
        stub->beds["rush_amber"] = {{TeamColor::Red, {0, 64, 0}, {1, 64, 0}},
                                    {TeamColor::Blue, {40, 64, 0}, {41, 64, 0}}};
        // These points lie clear of the bed layers, so no layer cell is skipped for being near a
        // spawn. Red's layers reach x -3, whose centre -2.5 is 3 blocks from -5.5, and z 3, whose
        // centre 3.5 is 5 blocks from 8.5; the limit is 2.
        stub->spawns["rush_amber"] = {{TeamColor::Red, {0.5, 64, 8.5}, {-5.5, 64, 0.5}},
                                      {TeamColor::Blue, {40.5, 64, 8.5}, {46.5, 64, 0.5}}};
        services->insert<std::shared_ptr<dizeraz_api::DizerazApi>>(std::nullopt, stub);
    }
    // A failed ASSERT leaves just this helper, and the calling test goes on.
    void enable() {
        plugin = std::make_unique<DzAddonsPlugin>();
        ASSERT_TRUE(plugin->on_enable(ctx));
    }
    // The player has to be known in three places: the fake server, the stub's player table and the
    // team's alive_players, from which the start notice takes its recipients. The snapshot is
    // edited as a copy, so it must be put back.
    Uuid player(const std::string& name, TeamColor team, types::Location at) {
        const Uuid id = server->add_player(name, "rush_w", at);
        stub->put_player(id, "rush_amber", team);
        auto arena = *stub->get_arena("rush_amber");
        for (auto& t : arena.teams)
            if (t.color == team) t.alive_players.push_back(id);
        stub->put_arena(arena);
        return id;
    }
    // The counter is raised before the call, so the scheduler first sees tick 1, and the count
    // runs on across calls within a test.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) scheduler->tick(++now, *server);
    }
    plugin::CommandDispatchResult run(const Uuid& p, std::string_view line) {
        return dispatch(plugin::CommandSender::player("p", p), line);
    }

    std::shared_ptr<testkit::StubDizeraz> stub = std::make_shared<testkit::StubDizeraz>();
    std::unique_ptr<DzAddonsPlugin> plugin;
    std::uint64_t now = 0;
};

TEST_F(AddonsTest, EnablingNeedsDizeraz) {
    // An empty registry goes into a copy of the context, so the fixture's own context keeps its
    // service.
    auto bare = std::make_shared<plugin::ServiceRegistry>();
    plugin::PluginContext c = ctx;
    c.services = bare;
    auto p = std::make_unique<DzAddonsPlugin>();
    auto r = p->on_enable(c);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "Required DizerazApi service not found; cannot enable orvane-dzaddons");
}

TEST_F(AddonsTest, RushStartWallsBedsInThreeLayersAndSetsForges) {
    enable();
    const Uuid a = player("Dizer", TeamColor::Red, {0.5, 64, 5.5});
    dizeraz_api::DizerazGameStartEvent start;
    start.arena_id = "rush_amber";
    events->fire(start);
    // Layer 1: six beside the bed and two on top; nothing below bed level.
    const BlockState planks = BlockState::from_id_meta(5, 0);
    std::size_t layer1 = 0, below = 0;
    // The box is one cell wider than the outermost layer, which spans x -3 to 4 and z -3 to 3, so
    // stray planks just outside would be counted too.
    for (int x = -4; x <= 5; ++x)
        for (int y = 60; y <= 70; ++y)
            for (int z = -4; z <= 4; ++z) {
                const auto b = server->block("rush_w", {x, y, z});
                layer1 += b == planks;
                // Counts whatever is neither floor stone nor air under bed level, so it also
                // catches wool and glass.
                below += y < 64 && !(b == BlockState::from_id_meta(1, 0)) && !b.is_air();
            }
    EXPECT_EQ(layer1, 8u);
    EXPECT_EQ(below, 0u);
    // Along the bed's axis the three layers follow one another from the head at x 1.
    EXPECT_EQ(server->block("rush_w", {2, 64, 0}), planks);
    EXPECT_EQ(server->block("rush_w", {3, 64, 0}), rush::wool_state(TeamColor::Red));
    EXPECT_EQ(server->block("rush_w", {4, 64, 0}), rush::glass_state(TeamColor::Red));
    // A raw state is id * 16 + metadata: 35 * 16 + 14 = 574 for red wool and 95 * 16 + 11 = 1531
    // for blue glass.
    EXPECT_EQ(rush::wool_state(TeamColor::Red).raw(), 574);
    EXPECT_EQ(rush::glass_state(TeamColor::Blue).raw(), 1531);
    const auto calls = stub->calls();
    // Two calls although blue has no players: the set-up goes by beds, not by who is online.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(),
                      [](const std::string& c) { return c.starts_with("set_team_forge_rates"); }),
        2);
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "set_team_upgrade_level rush_amber 0 iron_forge 4"),
        calls.end());
    const auto told = server->plain_messages(a);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("[Rush Mode] 3-layer bed defense"));
}

TEST_F(AddonsTest, FastBridgeLaysFiveBlocksTwoTicksApart) {
    enable();
    const Uuid a = player("Dizer", TeamColor::Red, {10.5, 64, 3.5});
    // Slot 36 is the first hotbar slot, from which the bridge takes its blocks.
    server->set_slot_direct(a, 36, ItemStack{35, 64, 14, std::nullopt});
    ASSERT_EQ(run(a, "fb on").kind, plugin::CommandDispatchResult::Kind::Executed);
    EXPECT_EQ(server->plain_messages(a).back(), "Fast Bridge: ENABLED");
    // The player's own block at (12, 64, 0), placed against (12, 64, -1): the bridge runs +z.
    const BlockState red = BlockState::from_id_meta(35, 14);
    server->put_block("rush_w", {12, 64, -1}, red);
    server->put_block("rush_w", {12, 64, 0}, red);
    // The event is fired by hand, so both blocks had to be put into the world first; a bridge
    // needs its starting block to be there.
    plugin::BlockPlaceEvent place{a, {12, 64, 0}, {12, 64, -1}, red};
    events->fire(place);
    std::vector<int> laid_at;
    // Notes the tick at which the count of laid blocks grows, at most one entry per tick. Two
    // blocks laid at once would give entries one tick apart and fail the spacing check. The 14
    // ticks leave time for a sixth block to show up.
    for (int t = 1; t <= 14; ++t) {
        tick();
        int laid = 0;
        for (int z = 1; z <= 10; ++z) laid += server->block("rush_w", {12, 64, z}) == red;
        if (laid_at.size() < static_cast<std::size_t>(laid)) laid_at.push_back(t);
    }
    // Bounds end at z 10: five fit; they come one every second tick.
    ASSERT_EQ(laid_at.size(), 5u);
    for (std::size_t i = 1; i < laid_at.size(); ++i) EXPECT_EQ(laid_at[i] - laid_at[i - 1], 2);
    // Five blocks are paid for from the held stack: 64 - 5 = 59.
    EXPECT_EQ(server->inventory(a)[36]->count, 59);
    EXPECT_TRUE(server->block("rush_w", {12, 64, 6}).is_air());

    // A bridge ends at the bounds: z 10 is the last column.
    server->put_block("rush_w", {20, 64, 7}, red);
    // Starting at z 8, just z 9 and z 10 are inside the bounds, so two blocks are laid and the
    // stack goes from 59 to 57.
    server->put_block("rush_w", {20, 64, 8}, red);
    plugin::BlockPlaceEvent edge{a, {20, 64, 8}, {20, 64, 7}, red};
    events->fire(edge);
    tick(12);
    EXPECT_EQ(server->block("rush_w", {20, 64, 10}), red);
    EXPECT_EQ(server->inventory(a)[36]->count, 57);
    // Placing on top does not bridge.
    plugin::BlockPlaceEvent up{a, {30, 65, 0}, {30, 64, 0}, red};
    events->fire(up);
    tick(4);
    EXPECT_EQ(server->inventory(a)[36]->count, 57);
}

TEST_F(AddonsTest, QuickDepositIntoTheOwnChestOnly) {
    enable();
    const Uuid a = player("Dizer", TeamColor::Red, {2.5, 64, 4.5});
    const BlockPos own{3, 64, 5};
    server->put_block("rush_w", own, BlockState::from_id_meta(54, 0));
    // The stack is set in the slot and given again in the event, and the two must agree.
    server->set_slot_direct(a, 36, ItemStack{265, 64, 0, std::nullopt});
    plugin::PlayerInteractEvent click{ItemStack{265, 64, 0, std::nullopt}, own, a, false};
    events->fire(click);
    // The click is cancelled once the deposit has handled it; the refusal further down cancels it
    // too.
    EXPECT_TRUE(click.cancelled);
    EXPECT_EQ(server->deposited, 64);
    EXPECT_EQ(server->plain_messages(a).back(), "Deposited 64 Iron into Chest.");
    EXPECT_FALSE(server->inventory(a)[36]);

    // A full chest gives the rest back to the held slot.
    server->room = 10;
    server->set_slot_direct(a, 36, ItemStack{266, 64, 0, std::nullopt});
    plugin::PlayerInteractEvent gold{ItemStack{266, 64, 0, std::nullopt}, own, a, false};
    events->fire(gold);
    const auto msgs = server->plain_messages(a);
    // A partial deposit sends two messages in this order: what went in, then that the chest is
    // full.
    EXPECT_EQ(msgs[msgs.size() - 2], "Deposited 10 Gold into Chest.");
    EXPECT_EQ(msgs.back(), "That chest is full!");
    ASSERT_TRUE(server->inventory(a)[36]);
    // 64 - 10 = 54 remain in the slot.
    EXPECT_EQ(server->inventory(a)[36]->count, 54);

    // Near the blue base: refused.
    server->move_player(a, {40.5, 64, 4.5});
    const BlockPos enemy{41, 64, 5};
    server->put_block("rush_w", enemy, BlockState::from_id_meta(54, 0));
    server->set_slot_direct(a, 36, ItemStack{265, 64, 0, std::nullopt});
    plugin::PlayerInteractEvent theirs{ItemStack{265, 64, 0, std::nullopt}, enemy, a, false};
    events->fire(theirs);
    EXPECT_TRUE(theirs.cancelled);
    EXPECT_EQ(server->plain_messages(a).back(),
              "You can only quick-deposit into your own team's base chest!");
    // A refused deposit leaves the stack whole.
    EXPECT_EQ(server->inventory(a)[36]->count, 64);
}

TEST_F(AddonsTest, FastBridgeStopsAtAPlayerAndAtBrokenSupport) {
    enable();
    const Uuid a = player("Dizer", TeamColor::Red, {10.5, 64, 3.5});
    player("Eraz", TeamColor::Blue, {30.5, 64, 3.5});  // stands in the third column
    server->set_slot_direct(a, 36, ItemStack{4, 64, 0, std::nullopt});
    run(a, "fb on");
    const BlockState cobble = BlockState::from_id_meta(4, 0);
    server->put_block("rush_w", {30, 64, -1}, cobble);
    server->put_block("rush_w", {30, 64, 0}, cobble);
    plugin::BlockPlaceEvent place{a, {30, 64, 0}, {30, 64, -1}, cobble};
    events->fire(place);
    tick(12);
    // The bridge starts after z 0 and lays z 1 and z 2. The player at z 3.5 occupies column z 3,
    // so it stops there with 64 - 2 = 62 blocks left.
    EXPECT_EQ(server->block("rush_w", {30, 64, 2}), cobble);
    EXPECT_TRUE(server->block("rush_w", {30, 64, 3}).is_air());
    EXPECT_EQ(server->inventory(a)[36]->count, 62);

    // The player's own block broken before the first step: nothing is laid.
    server->put_block("rush_w", {34, 64, -1}, cobble);
    // The event names (34, 64, 0) as placed while the world has air there, as if the block had
    // been broken at once.
    plugin::BlockPlaceEvent second{a, {34, 64, 0}, {34, 64, -1}, cobble};
    events->fire(second);
    tick(12);
    EXPECT_TRUE(server->block("rush_w", {34, 64, 1}).is_air());
    EXPECT_EQ(server->inventory(a)[36]->count, 62);
    // A bridge that stops early does not switch the player's setting off.
    run(a, "fb status");
    EXPECT_EQ(server->plain_messages(a).back(), "Fast Bridge: ENABLED");
}

TEST(FastBridgeGeometry, CardinalStepsOnly) {
    EXPECT_TRUE(rush::cardinal_step({0, 64, 0}, {1, 64, 0}));
    EXPECT_FALSE(rush::cardinal_step({0, 64, 0}, {0, 65, 0}));
    EXPECT_FALSE(rush::cardinal_step({0, 64, 0}, {1, 64, 1}));
    // The difference is 2^32 - 1, which wraps to -1 in 32 bits and would pass for a step of one
    // block; the check therefore needs wider arithmetic.
    EXPECT_FALSE(rush::cardinal_step({INT32_MIN, 64, 0}, {INT32_MAX, 64, 0}));
}

}  // namespace
