// A real 1.8.9 client sees the Item Shop and Team Upgrades windows that the
// shop and upgrade modules open through the server's own plug-in interface.
#include <gtest/gtest.h>

#include <memory>

#include "orvane/dizeraz/shop/catalogue.hpp"
#include "orvane/dizeraz/shop/screens.hpp"
#include "orvane/dizeraz/upgrades/screen.hpp"
#include "orvane/plugin/plugin.hpp"
#include "orvane/plugin/server_api.hpp"
#include "orvane/testkit/live_server.hpp"

namespace orvane::dizeraz {
namespace {

using nlohmann::json;

// Keeps the server handle the framework hands to plug-ins.
class HandleCatcher final : public plugin::Plugin {
public:
    // The outer pointer is shared with the test, which keeps its copy after the plug-in itself has
    // been moved into the server. The inner pointer stays null until on_enable fills it.
    explicit HandleCatcher(std::shared_ptr<std::shared_ptr<plugin::ServerHandle>> slot)
        : slot_(std::move(slot)) {}
    plugin::PluginMetadata metadata() const override {
        plugin::PluginMetadata m;
        m.id = "orvane-dizeraz-windows";
        m.name = "DizEraz windows";
        m.version = "0.1.0";
        m.api_version = plugin::plugin_api_version;
        return m;
    }
    plugin::LifecycleResult on_enable(const plugin::PluginContext& ctx) override {
        *slot_ = ctx.server;
        return {};
    }
    plugin::LifecycleResult on_disable(const plugin::PluginContext&) override {
        // Lets go of the server handle on disabling. The test's copy of the outer pointer then
        // leads to null, not to an old handle.
        slot_->reset();
        return {};
    }

private:
    std::shared_ptr<std::shared_ptr<plugin::ServerHandle>> slot_;
};

// Searches by the entry's own slot number, so the array need not be ordered or complete. The
// result points into `window` and is valid only as long as that value lives; null means the window
// has no such slot. The "slots" key must exist, because operator[] on a const json cannot add it.
const json* slot_of(const json& window, int slot) {
    for (const json& s : window["slots"])
        if (s["slot"] == slot) return &s;
    return nullptr;
}

TEST(ShopWindowsLiveTest, ABotSeesTheItemShopAndTeamUpgrades) {
    auto handle = std::make_shared<std::shared_ptr<plugin::ServerHandle>>();
    testkit::LiveServer live;
    live.with_plugin(std::make_unique<HandleCatcher>(handle));
    ASSERT_TRUE(live.start());
    auto run = live.run_peer(
        {.script = "dizeraz-shop-windows.js", .args = {"Orvane", "2"}, .clients = {"Orvane"}});
    ASSERT_TRUE(live.wait_for_spawn(run, "Orvane"));
    // Tests the inner pointer: it is non-null only once on_enable has run, and the next line
    // dereferences it.
    ASSERT_TRUE(*handle);
    plugin::ServerHandle& server = **handle;
    const auto player = server.get_player_by_name("Orvane");
    ASSERT_TRUE(player.has_value());

    // Given before the windows open, because their texts depend on what the player holds. He has
    // five diamonds and no iron, so the wool below is short of its full price of 4 iron while
    // Sharpened Swords can be bought.
    ASSERT_TRUE(server.give_item(player->uuid, types::ItemStack{264, 5, 0, std::nullopt}));
    // The one non-zero tier is the wooden pickaxe, so slot 29 has to offer the tier after it.
    const PermanentGear gear{0, 0, 1, 0};
    const auto catalogue = shop::build_shop_categories_localized(
        player->uuid, dizeraz_api::TeamColor::Blue, gear, dizeraz_api::DizerazPlayerStats{}, {}, {},
        server.language());
    // The opening order fixes the results: the shop is the first window, with id 1 and index 0 in
    // the peer's report, and the upgrades follow with id 2 and index 1.
    shop::open_shop_gui(server, player->uuid, "quick_buy", gear, catalogue);
    TeamUpgradeState team;
    team.trap_queue = {dizeraz_api::TrapType::Kind::Alarm};
    upgrades::open_upgrades_gui(server, player->uuid, team, {}, {});
    // Sent after both open calls, so the script does not report before the windows were requested.
    ASSERT_TRUE(run.tell("opened"));

    const auto r = run.finish();
    ASSERT_TRUE(r.ok) << r.describe();
    ASSERT_EQ(r.value.size(), 2U) << r.value.dump();
    const json& shop = r.value[0];
    EXPECT_EQ(shop["id"], 1);
    EXPECT_EQ(shop["title"], "Item Shop - Quick Buy");
    EXPECT_EQ(shop["size"], 54);
    const json* tab = slot_of(shop, 0);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ((*tab)["type"], 399);
    EXPECT_EQ((*tab)["name"], "§a§lQuick Buy §7(Viewing)");
    const json* wool = slot_of(shop, 19);
    ASSERT_NE(wool, nullptr);
    EXPECT_EQ((*wool)["type"], 35);
    // Wool data value 11 is blue, taken from the team colour passed to the catalogue.
    EXPECT_EQ((*wool)["metadata"], 11);
    EXPECT_EQ((*wool)["count"], 16);
    EXPECT_EQ((*wool)["name"], "§cWool");
    EXPECT_EQ((*wool)["lore"],
              json::array({"§7Cost: §f4 Iron", "§7Great for bridging across islands.", "",
                           "§cNot enough Iron! Need 4 more Iron",
                           "§7Sneak + Click to remove from Quick Buy"}));
    const json* pickaxe = slot_of(shop, 29);
    ASSERT_NE(pickaxe, nullptr);
    EXPECT_EQ((*pickaxe)["type"], 257);  // the next tier after a wooden pickaxe
    EXPECT_EQ(slot_of(shop, 10)->at("type"), 160);

    const json& ups = r.value[1];
    EXPECT_EQ(ups["id"], 2);
    EXPECT_EQ(ups["title"], "Team Upgrades & Traps");
    EXPECT_EQ(ups["size"], 54);
    const json* sharpness = slot_of(ups, 10);
    ASSERT_NE(sharpness, nullptr);
    EXPECT_EQ((*sharpness)["type"], 267);
    EXPECT_EQ((*sharpness)["name"], "§a§lSharpened Swords §7(0/1)");
    EXPECT_EQ((*sharpness)["lore"].back(), "§eClick to purchase!");
    EXPECT_EQ(slot_of(ups, 48)->at("name"), "§a§lTrap #1: §fAlarm Trap");
    EXPECT_EQ(slot_of(ups, 49)->at("name"), "§7Trap #2: §8Empty");
    // The price depends on the queue: with one trap already in it, the next costs 2 diamonds.
    EXPECT_EQ(slot_of(ups, 49)->at("lore")[1], "§7Next Trap Cost: §b2 Diamonds");
}

}  // namespace
}  // namespace orvane::dizeraz
