// Team upgrade and trap purchases, trap effects and texts, and the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "orvane/dizeraz/upgrades/screen.hpp"
#include "orvane/dizeraz/upgrades/traps.hpp"
#include "orvane/dizeraz/upgrades/upgrades.hpp"
#include "orvane/testkit/fake_server.hpp"

namespace orvane::dizeraz::upgrades {
namespace {

using testkit::FakeServer;
using types::ItemStack;

// A plug-in upgrade that hands back a fixed definition and whose apply does nothing but succeed.
// What the tests observe is therefore the work of prepare and commit alone.
class Upgrade : public TeamUpgradeHandler {
public:
    explicit Upgrade(dizeraz_api::CustomTeamUpgradeDef def) : def_(std::move(def)) {}
    dizeraz_api::CustomTeamUpgradeDef definition() override { return def_; }
    common::Result<void> apply(std::string_view, TeamColor, std::uint8_t, const std::vector<Uuid>&,
                               ServerHandle&) override {
        return {};
    }

private:
    dizeraz_api::CustomTeamUpgradeDef def_;
};

// A plug-in trap whose values cover edge cases. The display name differs from the id, so a text
// shows which of the two it used; the icon has a count of 0; and the description has a plain, a
// coloured and an empty line.
class Trap : public CustomTrapHandler {
public:
    explicit Trap(std::string id) : id_(std::move(id)) {}
    std::string id() override { return id_; }
    std::string display_name() override { return "Orvane " + id_; }
    ItemStack icon() override { return ItemStack{79, 0, 0, std::nullopt}; }
    std::vector<std::string> description() override { return {"cold", "§bcolder", ""}; }
    common::Result<void> trigger(std::string_view, TeamColor, const Uuid&, const std::vector<Uuid>&,
                                 ServerHandle&) override {
        return {};
    }

private:
    std::string id_;
};

// The prices may be an empty list or shorter than the maximum level, and the maximum may be 0; the
// tests use these forms on purpose.
dizeraz_api::CustomTeamUpgradeDef custom(std::string id, std::vector<std::uint8_t> prices,
                                         std::uint8_t max, std::size_t slot = 16) {
    dizeraz_api::CustomTeamUpgradeDef d;
    d.id = std::move(id);
    d.display_name = "§dOrvane Boost";
    d.prices = std::move(prices);
    d.max_level = max;
    d.slot = slot;
    d.icon = ItemStack{399, 1, 0, std::nullopt};
    d.description = {"stronger"};
    return d;
}

class UpgradeTest : public ::testing::Test {
protected:
    // English is set because most tests compare whole English texts. The mate gets no diamonds,
    // which the second-commit test relies on.
    void SetUp() override {
        server.set_language(types::ServerLanguage::En);
        buyer = server.add_player("Orvane");
        mate = server.add_player("Dizeraz");
        give_diamonds(64);
    }
    // This overwrites the slot instead of adding to it, so a call with 4 after the initial 64
    // leaves 4.
    void give_diamonds(std::int8_t n) {
        server.set_slot_direct(buyer, 9, ItemStack{264, n, 0, std::nullopt});
    }
    // Runs a purchase through both steps: prepare checks it and names the price, commit changes
    // the team state. A refusal by prepare gives an empty result, while a failed commit fails the
    // test. The buyer pays and both players count as members.
    std::optional<std::uint8_t> buy(std::string_view id) {
        auto prepared = prepare_team_upgrade(server, buyer, id, team, upgrades, traps);
        if (!prepared) return std::nullopt;
        const std::uint8_t price = prepared->price;
        const std::vector<Uuid> members{buyer, mate};
        EXPECT_TRUE(
            commit_prepared_upgrade(server, *prepared, team, members, members, upgrades, traps)
                .committed);
        return price;
    }

    FakeServer server;
    Uuid buyer;
    Uuid mate;
    // Kept between the purchases of one test, so a later price or refusal depends on what was
    // bought before.
    TeamUpgradeState team;
    // Both handler lists start empty, so a test that leaves them alone sees the built-in entries.
    std::vector<std::shared_ptr<TeamUpgradeHandler>> upgrades;
    std::vector<std::shared_ptr<CustomTrapHandler>> traps;
};

// The purchases that succeed cost 7 for traps, 30 for armour and 7 for the last two, 44 in all.
// The 64 diamonds cover this, so no refusal here is caused by a lack of money.
TEST_F(UpgradeTest, BuiltInPrices) {
    EXPECT_EQ(buy("trap_alarm"), 1);
    EXPECT_EQ(buy("trap_its_a_trap"), 2);
    // The trap price follows the length of the queue and not the kind of trap: 1, 2 and 4 for the
    // first, second and third. A second alarm thus costs 4, and a fourth trap is refused.
    EXPECT_EQ(buy("trap_alarm"), 4);
    EXPECT_EQ(buy("trap_miner_fatigue"), std::nullopt);
    EXPECT_EQ(server.plain_messages(buyer).back(), "Trap queue is full (max 3 traps)!");
    EXPECT_EQ(team.trap_queue.size(), 3U);
    for (std::uint8_t price : {2, 4, 8, 16}) EXPECT_EQ(buy("reinforced_armor"), price);
    // The message count is taken before the refused fifth level and must be the same after it.
    const auto said = server.plain_messages(buyer).size();
    EXPECT_EQ(buy("reinforced_armor"), std::nullopt);
    EXPECT_EQ(server.plain_messages(buyer).size(), said);  // only the refusal sound
    EXPECT_EQ(server.sounds().back().name, "mob.villager.no");
    EXPECT_EQ(buy("iron_forge"), 2);
    EXPECT_EQ(buy("dragon_buff"), 5);
    EXPECT_EQ(buy("nothing_at_all"), std::nullopt);
}

TEST_F(UpgradeTest, CommitGivesEffectsAndTellsTheTeam) {
    // The mate already holds this item when the buyer pays, so the test shows that commit also
    // enchants what other members carry.
    server.set_slot_direct(mate, 36, ItemStack{268, 1, 0, std::nullopt});
    EXPECT_EQ(buy("sharpness"), 4);
    EXPECT_EQ(server.inventory(mate)[36]->enchants(), (std::vector<types::EnchantPair>{{16, 1}}));
    EXPECT_EQ(server.plain_messages(mate).back(), "Teammate purchased upgrade: Sharpened Swords");
    EXPECT_EQ(server.plain_messages(buyer).back(), "Teammate purchased upgrade: Sharpened Swords");
    buy("maniac_miner");
    buy("maniac_miner");
    // Two levels for two members make four potion calls, and sharpness adds none. The last belongs
    // to level 2, whose amplifier is the level minus one. The duration of 72000 ticks is one hour
    // at 20 ticks a second.
    const auto potions = server.potion_calls();
    ASSERT_EQ(potions.size(), 4U);
    EXPECT_EQ(potions[3].effect, 3);
    EXPECT_EQ(potions[3].amplifier, 1);
    EXPECT_EQ(potions[3].duration, 72000);
    EXPECT_EQ(team.miner_level, 2);
}

// Four diamonds buy an upgrade that costs four. With one diamond left, the refusal names the full
// price of 5 and not the missing 4. The language is looked up when the text is sent, so the next
// refusal is in Chinese.
TEST_F(UpgradeTest, ExactPriceIsEnoughAndTooFewIsTold) {
    give_diamonds(4);
    EXPECT_EQ(buy("sharpness"), 4);
    give_diamonds(1);
    EXPECT_EQ(buy("dragon_buff"), std::nullopt);
    EXPECT_EQ(server.plain_messages(buyer).back(), "You need 5 Diamonds to buy Dragon Buff!");
    server.set_language(types::ServerLanguage::Zh);
    EXPECT_EQ(buy("dragon_buff"), std::nullopt);
    EXPECT_EQ(server.plain_messages(buyer).back(), "购买「末影龙增益」需要 5 颗钻石！");
}

TEST_F(UpgradeTest, PluginUpgradesAndTraps) {
    // These are a single price for three levels, an empty price list, a maximum of 0 and an id
    // that a built-in upgrade also has.
    upgrades = {std::make_shared<Upgrade>(custom("orvane_boost", {3}, 3)),
                std::make_shared<Upgrade>(custom("cheap", {}, 2)),
                std::make_shared<Upgrade>(custom("never", {1}, 0)),
                std::make_shared<Upgrade>(custom("sharpness", {9}, 1))};
    // The second trap shares its id with an upgrade, to show which of the two a purchase finds.
    traps = {std::make_shared<Trap>("ice"), std::make_shared<Trap>("orvane_boost")};
    // With fewer prices than levels the last price is used again, so all three levels cost 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buy("orvane_boost"), 3);
    // The upgrade is found before the trap of the same id, and being maxed does not make the
    // purchase fall through to the trap.
    EXPECT_EQ(buy("orvane_boost"), std::nullopt);
    EXPECT_EQ(server.plain_messages(buyer).back(), "This upgrade is already maxed!");
    // An empty price list falls back to a price of 4.
    EXPECT_EQ(buy("cheap"), 4);
    EXPECT_EQ(buy("never"), std::nullopt);
    EXPECT_EQ(buy("sharpness"), 9);  // the plug-in's upgrade wins over the built-in
    // The built-in flag stays off, because the level of a plug-in upgrade is stored in the map
    // under its id.
    EXPECT_FALSE(team.sharpness);
    EXPECT_EQ(team.custom_upgrades.at("sharpness"), 1);
    // Plug-in traps follow the same price scale as built-in ones: the queue is empty, so the price
    // is 1.
    EXPECT_EQ(buy("ice"), 1);
    EXPECT_EQ(team.trap_queue.back(), TrapType::custom("ice"));
    EXPECT_EQ(server.plain_messages(buyer).back(), "Teammate purchased upgrade: Orvane ice");

    auto prepared = prepare_team_upgrade(server, buyer, "cheap", team, upgrades, traps);
    ASSERT_TRUE(prepared.has_value());
    const std::vector<Uuid> members{buyer};
    // The two steps are called by hand here because buy() drops the outcome. One level of this
    // upgrade was bought above, so the hook reports level 2.
    const auto outcome =
        commit_prepared_upgrade(server, *prepared, team, members, members, upgrades, traps);
    ASSERT_TRUE(outcome.hook.has_value());
    EXPECT_EQ(outcome.hook->level, 2);
}

// Two members prepare the same first level before either commits. The first commit raises the
// armour to 1, which makes the other prepared purchase out of date; accepting it would charge
// twice for one level or skip to the next one.
TEST_F(UpgradeTest, SecondCommitOfOneLevelFails) {
    const auto first =
        prepare_team_upgrade(server, buyer, "reinforced_armor", team, upgrades, traps);
    const auto second =
        prepare_team_upgrade(server, mate, "reinforced_armor", team, upgrades, traps);
    ASSERT_TRUE(first && !second);  // the mate holds no diamonds
    server.set_slot_direct(mate, 9, ItemStack{264, 10, 0, std::nullopt});
    const auto again =
        prepare_team_upgrade(server, mate, "reinforced_armor", team, upgrades, traps);
    ASSERT_TRUE(again.has_value());
    const std::vector<Uuid> members{buyer, mate};
    EXPECT_TRUE(
        commit_prepared_upgrade(server, *first, team, members, members, upgrades, traps).committed);
    // The separate test and the commit itself must give the same answer for an outdated purchase.
    EXPECT_FALSE(can_commit_prepared_upgrade(*again, team));
    EXPECT_FALSE(
        commit_prepared_upgrade(server, *again, team, members, members, upgrades, traps).committed);
    EXPECT_EQ(team.armor_level, 1);
}

// Traps fire from the head of the queue, and each successful commit removes one. The pending
// trigger is therefore changed to name the new head before the next call, and three commits empty
// the queue.
TEST_F(UpgradeTest, TrapEffectsAndTexts) {
    const Uuid intruder = server.add_player("Intruder");
    team.trap_queue = {TrapType::Kind::Alarm, TrapType::Kind::CounterOffensive,
                       TrapType::custom("ice")};
    traps = {std::make_shared<Trap>("ice")};
    // The last value is the intruder's team; Red gives the [R] in front of the name.
    PendingTrapTrigger pending{"orvane_1", "Intruder", {buyer},         TrapType::Kind::Alarm,
                               {},         intruder,   TeamColor::Blue, TeamColor::Red};
    const std::vector<Uuid> members{buyer, mate};

    // A trigger that no longer matches the head does nothing.
    PendingTrapTrigger stale = pending;
    // The stale trigger must leave the queue as it was, or the alarm below would no longer match
    // its head.
    stale.trap = TrapType::Kind::ItsATrap;
    EXPECT_FALSE(commit_trap_trigger(server, stale, team, members, members, traps).has_value());

    auto fired = commit_trap_trigger(server, pending, team, members, members, traps);
    ASSERT_TRUE(fired.has_value());
    EXPECT_EQ(server.call_count("set_invisible"), 1U);
    EXPECT_EQ(server.potion_calls().back().op, "remove");
    EXPECT_EQ(server.potion_calls().back().effect, 14);
    EXPECT_EQ(server.plain_messages(mate).back(), "ALARM TRAP! [R] Intruder entered your base!");
    const auto titles = server.titles();
    // Two members get one title each, shown for 40 ticks, which is two seconds at normal speed.
    ASSERT_EQ(titles.size(), 2U);
    EXPECT_EQ(titles[0].title->to_plain_text(), "TRAP TRIGGERED!");
    EXPECT_EQ(titles[0].subtitle->to_plain_text(), "[R] Intruder entered your base!");
    EXPECT_EQ(titles[0].stay, 40);
    EXPECT_EQ(server.sounds().back().name, "mob.enderdragon.growl");
    EXPECT_EQ(server.sounds().back().pitch, 1.5F);

    pending.trap = TrapType::Kind::CounterOffensive;
    server.set_language(types::ServerLanguage::Zh);
    fired = commit_trap_trigger(server, pending, team, members, members, traps);
    ASSERT_TRUE(fired.has_value());
    const auto potions = server.potion_calls();
    // The list covers the whole test, but the alarm added no such calls, so all four come from
    // this trap.
    EXPECT_EQ(std::count_if(potions.begin(), potions.end(),
                            [](const auto& c) { return c.op == "add_if_stronger"; }),
              4);
    EXPECT_EQ(server.plain_messages(buyer).back(), "基地触发了「反攻陷阱」！");

    pending.trap = TrapType::custom("ice");
    fired = commit_trap_trigger(server, pending, team, members, members, traps);
    ASSERT_TRUE(fired.has_value());
    // The outcome hands back the registered handler itself, which the comparison of the shared
    // pointers proves.
    EXPECT_EQ(fired->handler, traps[0]);
    EXPECT_EQ(server.plain_messages(buyer).back(), "基地触发了「ice」！");  // its id, not its name
    EXPECT_TRUE(team.trap_queue.empty());
}

// The mate stands in as an intruder with no team, so the text has no bracketed letter before the
// name. The colour is looked for in the JSON, because plain text drops it.
TEST_F(UpgradeTest, AlarmNamesAnIntruderWithoutTeamInWhite) {
    team.trap_queue = {TrapType::Kind::Alarm};
    const PendingTrapTrigger pending{"a", "Loner", {buyer},         TrapType::Kind::Alarm,
                                     {},  mate,    TeamColor::Blue, std::nullopt};
    const std::vector<Uuid> members{buyer};
    ASSERT_TRUE(commit_trap_trigger(server, pending, team, members, members, traps));
    const auto line = server.messages().back().text;
    EXPECT_EQ(line.to_plain_text(), "ALARM TRAP! Loner entered your base!");
    EXPECT_NE(line.to_json_string().find("white"), std::string::npos);
}

// Returns the last entry for a slot, as if the entries were written into the window in order, so a
// test sees which one ends up on top. The result is null if the slot has no entry, and it points
// into the vector, which must outlive it.
const ItemStack* at(const std::vector<ChestSlot>& items, std::uint32_t slot) {
    const ItemStack* found = nullptr;
    for (const auto& c : items)
        if (c.slot == slot) found = &c.item;
    return found;
}

// Several entries compete for the same slots here, so the order in which the items are built
// decides what is seen. A later entry covers an earlier one: a plug-in upgrade covers a built-in
// one, a trap covers a filler, and the queue display covers a plug-in upgrade.
TEST_F(UpgradeTest, Window) {
    team.armor_level = 4;
    team.trap_queue = {TrapType::Kind::Alarm, TrapType::custom("ice"), TrapType::custom("gone")};
    upgrades = {std::make_shared<Upgrade>(custom("over_miner", {2}, 2, 12)),
                std::make_shared<Upgrade>(custom("hidden", {2}, 2, 49)),
                std::make_shared<Upgrade>(custom("outside", {2}, 2, 60))};
    // Plug-in traps fill the slots from 32 upwards: number 12 lands in 44 and number 15 in 47. The
    // last four of the twenty get no place.
    for (int i = 0; i < 20; ++i) traps.push_back(std::make_shared<Trap>("t" + std::to_string(i)));
    traps[0] = std::make_shared<Trap>("ice");
    open_upgrades_gui(server, buyer, team, upgrades, traps);
    const auto w = server.open_window(buyer);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->id, 2);
    EXPECT_EQ(w->title->to_plain_text(), "Team Upgrades & Traps");
    const auto items = build_upgrades_gui_items(server, buyer, team, upgrades, traps);

    const ItemStack* armor = at(items, 11);
    EXPECT_EQ(armor->display_name(), "§6§lReinforced Armor §7(4/4)");
    EXPECT_EQ(armor->lore().back(), "§6✔ MAXED!");
    EXPECT_EQ(armor->enchants(), (std::vector<types::EnchantPair>{{34, 1}}));
    EXPECT_TRUE(at(items, 10)->enchants().empty());  // level 0 does not glint
    EXPECT_EQ(at(items, 12)->display_name(), "§a§lOrvane Boost §7(0/2)");
    EXPECT_EQ(at(items, 49)->item_id, 351);  // under the queue display
    for (std::uint32_t s = 28; s <= 31; ++s) {
        // The section sign takes two bytes in UTF-8, so the colour code is three bytes long.
        EXPECT_EQ(at(items, s)->display_name().value().substr(0, 3), "§c");
        EXPECT_EQ(at(items, s)->lore().back(), "§cTrap queue is full (3/3)");
    }
    EXPECT_EQ(at(items, 32)->lore()[0], "§7cold");
    EXPECT_EQ(at(items, 32)->lore()[1], "§bcolder");
    EXPECT_EQ(at(items, 32)->lore()[2], "");
    EXPECT_EQ(at(items, 32)->count, 1);  // clamped up from 0
    EXPECT_EQ(at(items, 47)->display_name(), "§c§lOrvane t15");
    EXPECT_EQ(at(items, 44)->display_name(), "§c§lOrvane t12");  // displaced a filler
    // The queue shows a built-in name, then the handler's display name, then the bare id, because
    // no handler is registered for the third trap.
    EXPECT_EQ(at(items, 48)->display_name(), "§a§lTrap #1: §fAlarm Trap");
    EXPECT_EQ(at(items, 49)->display_name(), "§a§lTrap #2: §fOrvane ice");
    EXPECT_EQ(at(items, 50)->display_name(), "§a§lTrap #3: §fgone");
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const ChestSlot& c) {
                                return c.slot >= 32 && c.slot <= 47 && c.item.item_id == 79;
                            }),
              16);
}

TEST_F(UpgradeTest, WindowWithAnEmptyQueue) {
    server.set_language(types::ServerLanguage::Zh);
    // One diamond pays for the first trap but not for an upgrade that costs 4, so one entry
    // invites a click and the other reports 4 - 1 = 3 missing.
    give_diamonds(1);
    const auto items = build_upgrades_gui_items(server, buyer, team, upgrades, traps);
    EXPECT_EQ(at(items, 48)->display_name(), "§7陷阱槽位 #1：§8未部署");
    EXPECT_EQ(at(items, 48)->lore()[1], "§7下一个陷阱费用：§b1 钻石");
    EXPECT_EQ(at(items, 48)->hide_flags(), 127);
    EXPECT_EQ(at(items, 28)->lore().back(), "§e点击部署陷阱！");
    EXPECT_EQ(at(items, 10)->lore().back(), "§c钻石不足！还差 3 钻石");
    // Without plug-in traps the filler stays visible in this slot.
    EXPECT_EQ(at(items, 40)->display_name(), "§8 ");
    EXPECT_EQ(ensure_lore_color(""), "");
    // A colour code anywhere in the line leaves it unchanged, even if the line does not begin with
    // one; an empty line stays empty.
    EXPECT_EQ(ensure_lore_color("a§b"), "a§b");
    EXPECT_EQ(ensure_lore_color("plain"), "§7plain");
}

}  // namespace
}  // namespace orvane::dizeraz::upgrades
