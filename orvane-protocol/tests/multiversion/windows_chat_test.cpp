// Windows, chat, titles, channels, the player list, teams and scoreboards.
#include "orvane/protocol/multiversion/registries.hpp"
#include "test_util.hpp"

namespace orvane::protocol::multiversion::testing {
namespace {

const types::ItemStack kStone{1, 1, 0, std::nullopt};

TEST(Windows, InventorySlotsOfWindowMinus2) {
    auto t755 = VersionTranslator::with_legacy_pvp(755, false);
    auto a = t755.encode_play_clientbound(cbp::SetSlot{-2, 3, kStone});
    EXPECT_EQ(hex((*a)[0].payload).substr(0, 6), "000027");
    EXPECT_EQ(t755.window_mirror[0].at(39), kStone);
    auto b = translate(756, cbp::SetSlot{-2, 3, kStone});
    EXPECT_EQ(hex(b[0].payload).substr(0, 8), "fe020003");
    auto c = translate(768, cbp::SetSlot{-2, 3, kStone});
    EXPECT_EQ(c[0].id, slot_id(768, cb::SetPlayerInventorySlot));
    EXPECT_EQ(hex(c[0].payload).substr(0, 2), "03");
    EXPECT_EQ(hex(translate(754, cbp::SetSlot{-2, 40, kStone})[0].payload).substr(0, 6), "00002d");
    EXPECT_TRUE(translate(47, cbp::SetSlot{-2, 40, kStone}).empty());
    EXPECT_TRUE(translate(754, cbp::SetSlot{-2, 41, kStone}).empty());
    EXPECT_TRUE(translate(47, cbp::SetSlot{-2, 41, kStone}).empty());
}

TEST(Windows, BrewingStandsGainTheirFuelSlot) {
    auto t = VersionTranslator::with_legacy_pvp(340, false);
    (void)t.encode_play_clientbound(
        cbp::OpenWindow{2, "minecraft:brewing_stand", types::ChatComponent::text("B"), 4, {}});
    auto slot = t.encode_play_clientbound(cbp::SetSlot{2, 4, kStone});
    EXPECT_EQ(hex((*slot)[0].payload).substr(0, 6), "020005");
    auto items = t.encode_play_clientbound(
        cbp::WindowItems{2, std::vector<std::optional<types::ItemStack>>(41, std::nullopt)});
    EXPECT_EQ(hex((*items)[0].payload).substr(0, 6), "02002a");
}

TEST(Windows, ItemsStateIdsAndTheCarriedItem) {
    const std::vector<std::optional<types::ItemStack>> inventory(45, std::nullopt);
    const std::string p756 = hex(translate(756, cbp::WindowItems{0, inventory})[0].payload);
    EXPECT_EQ(p756.substr(0, 6), "00022e");     // window 0, state id 2, 46 items
    EXPECT_EQ(p756.size(), (3 + 46 + 1) * 2u);  // then the empty carried item
    const std::string p755 = hex(translate(755, cbp::WindowItems{0, inventory})[0].payload);
    EXPECT_EQ(p755.substr(0, 6), "00002e");
    EXPECT_EQ(p755.size(), (3 + 46) * 2u);
    auto t = VersionTranslator::with_legacy_pvp(756, false);
    const auto state = [&](const packets::PlayClientbound& p) {
        auto out = t.encode_play_clientbound(p);
        return hex((*out)[0].payload).substr(2, 2);
    };
    EXPECT_EQ(state(cbp::SetSlot{0, 36, kStone}), "02");
    EXPECT_EQ(state(cbp::SetSlot{0, 37, kStone}), "03");
    EXPECT_EQ(state(cbp::WindowItems{0, inventory}), "04");
    auto n = VersionTranslator::with_legacy_pvp(768, false);
    (void)n.encode_play_clientbound(cbp::SetSlot{-1, 0, kStone});
    (void)n.encode_play_clientbound(cbp::SetSlot{-2, 0, kStone});
    EXPECT_EQ(n.state_id, 1);
    // Closing a window forgets the cursor.
    (void)t.encode_play_clientbound(cbp::SetSlot{-1, 0, kStone});
    (void)t.encode_play_clientbound(cbp::CloseWindow{0});
    auto after = t.encode_play_clientbound(cbp::WindowItems{0, inventory});
    EXPECT_EQ(hex((*after)[0].payload).substr(hex((*after)[0].payload).size() - 2), "00");
}

TEST(Windows, MenusAndContainerSizes) {
    const auto menu = [](std::int32_t protocol, std::string type, std::uint8_t slots) {
        auto t = VersionTranslator::with_legacy_pvp(protocol, false);
        auto out = t.encode_play_clientbound(
            cbp::OpenWindow{1, std::move(type), types::ChatComponent::text("C"), slots, {}});
        PacketReader r((*out)[0].payload);
        (void)r.read_varint();
        return std::pair{*r.read_varint(), t.container_sizes.at(1)};
    };
    EXPECT_EQ(menu(477, "minecraft:chest", 27),
              (std::pair<std::int32_t, std::int16_t>{*menu_by_name(477, "generic_9x3"), 27}));
    EXPECT_EQ(menu(477, "minecraft:chest", 54).first, *menu_by_name(477, "generic_9x6"));
    EXPECT_EQ(menu(477, "minecraft:chest", 5),
              (std::pair<std::int32_t, std::int16_t>{*menu_by_name(477, "generic_9x1"), 9}));
    EXPECT_EQ(menu(477, "minecraft:dispenser", 9).first, *menu_by_name(477, "generic_3x3"));
    const auto old = translate(
        476, cbp::OpenWindow{1, "minecraft:dispenser", types::ChatComponent::text("C"), 9, {}});
    EXPECT_NE(hex(old[0].payload).find(hex(as_bytes("minecraft:dispenser"))), std::string::npos);
}

TEST(Windows, TransactionPings) {
    EXPECT_EQ(only(translate(754, cbp::TransactionPing{0x2345}), 754, cb::ConfirmTransaction),
              "00234500");
    EXPECT_EQ(only(translate(755, cbp::TransactionPing{0x2345}), 755, cb::Ping), "00002345");
    EXPECT_EQ(only(translate(755, cbp::TransactionPing{-5}), 755, cb::Ping), "fffffffb");
    EXPECT_TRUE(translate(755, cbp::ConfirmTransaction{0, 1, true}).empty());
}

TEST(Chat, PositionsPerVersion) {
    const auto bar = types::ChatComponent::from_legacy_str(
        "\xC2\xA7"
        "aGreen");
    const std::string p210 = only(
        translate(210, cbp::ChatMessage{bar, cbp::ChatPosition::ActionBar}), 210, cb::ChatMessage);
    EXPECT_NE(p210.find(hex(as_bytes("\xC2\xA7"
                                     "aGreen"))),
              std::string::npos);
    const std::string p315 = only(
        translate(315, cbp::ChatMessage{bar, cbp::ChatPosition::ActionBar}), 315, cb::ChatMessage);
    EXPECT_EQ(p315.find(hex(as_bytes("\xC2\xA7"))), std::string::npos);
    const auto native = translate(47, cbp::ChatMessage{bar, cbp::ChatPosition::ActionBar});
    EXPECT_NE(hex(native[0].payload)
                  .find(hex(as_bytes("\xC2\xA7"
                                     "aGreen"))),
              std::string::npos);
    const auto text = types::ChatComponent::text("x");
    const std::string s759 = only(translate(759, cbp::ChatMessage{text, cbp::ChatPosition::System}),
                                  759, cb::SystemChat);
    EXPECT_EQ(s759.substr(s759.size() - 2), "01");
    const std::string s760 = only(translate(760, cbp::ChatMessage{text, cbp::ChatPosition::System}),
                                  760, cb::SystemChat);
    EXPECT_EQ(s760.substr(s760.size() - 2), "00");
    const std::string b760 = only(
        translate(760, cbp::ChatMessage{text, cbp::ChatPosition::ActionBar}), 760, cb::SystemChat);
    EXPECT_EQ(b760.substr(b760.size() - 2), "01");
    const std::string c735 =
        only(translate(735, cbp::ChatMessage{text, cbp::ChatPosition::Chat}), 735, cb::ChatMessage);
    EXPECT_EQ(c735.substr(c735.size() - 34), "00" + std::string(32, '0'));
    const std::string c734 =
        only(translate(734, cbp::ChatMessage{text, cbp::ChatPosition::Chat}), 734, cb::ChatMessage);
    EXPECT_EQ(c734.substr(c734.size() - 4), "7d00");
}

TEST(Chat, TitlesChannelsAndCompletions) {
    EXPECT_EQ(only(translate(210, cbp::Title{cbp::title::SetTimes{1, 2, 3}}), 210, cb::Title)
                  .substr(0, 2),
              "02");
    EXPECT_EQ(only(translate(315, cbp::Title{cbp::title::SetTimes{1, 2, 3}}), 315, cb::Title)
                  .substr(0, 2),
              "03");
    EXPECT_EQ(only(translate(754, cbp::Title{cbp::title::Reset{}}), 754, cb::Title), "05");
    EXPECT_EQ(only(translate(755, cbp::Title{cbp::title::Reset{}}), 755, cb::ClearTitles), "01");
    EXPECT_EQ(only(translate(755, cbp::Title{cbp::title::Hide{}}), 755, cb::ClearTitles), "00");
    EXPECT_EQ(translate_channel_outbound("MC|Brand", 393), "minecraft:brand");
    EXPECT_EQ(translate_channel_outbound("MyPlugin|Data", 393), "minecraft:myplugin_data");
    EXPECT_EQ(translate_channel_outbound("orvane:x", 393), "orvane:x");
    EXPECT_EQ(translate_channel_outbound("MC|Brand", 340), "MC|Brand");
    EXPECT_EQ(translate_channel_outbound("", 393), "minecraft:");
    auto t = VersionTranslator::with_legacy_pvp(393, false);
    t.tab_complete_transaction_id = 7;
    t.tab_complete_span = {1, 2};
    auto out = t.encode_play_clientbound(cbp::TabComplete{{"/a", "/b"}});
    EXPECT_EQ(hex((*out)[0].payload),
              "07010202"
              "022f6100"
              "022f6200");
}

TEST(PlayerList, FormsPerVersion) {
    cbp::PlayerListAddEntry npc;
    npc.name = "NPC_12";
    const auto add = cbp::PlayerListItem{cbp::player_list::AddPlayer{{npc}}};
    const std::string p765 = hex(translate(765, add)[0].payload);
    EXPECT_EQ(p765.substr(0, 2), "3d");
    // ... name, no properties, game mode 0, listed false, latency 0, no display name.
    EXPECT_EQ(p765.substr(p765.size() - 10), "0000000000");
    const std::string p760 = hex(translate(760, add)[0].payload);
    EXPECT_EQ(p760.substr(p760.size() - 2), "00");
    EXPECT_EQ(hex(translate(769, add)[0].payload).substr(0, 2), "bd");
    const auto remove = cbp::PlayerListItem{cbp::player_list::RemovePlayer{{common::Uuid{}}}};
    const auto r761 = translate(761, remove);
    EXPECT_EQ(r761[0].id, slot_id(761, cb::PlayerInfoRemove));
    EXPECT_EQ(hex(r761[0].payload), "01" + std::string(32, '0'));
    EXPECT_EQ(hex(translate(760, remove)[0].payload).substr(0, 4), "0401");
    EXPECT_EQ(translate(47, remove)[0].id, 0x38);
}

TEST(Scoreboard, LimitsAndForms) {
    const std::string holder(41, 'a');
    const auto set = cbp::UpdateScore{holder, cbp::UpdateScoreAction::Set, "o", 1};
    EXPECT_EQ(only(translate(340, set), 340, cb::UpdateScore).substr(0, 2), "28");
    EXPECT_EQ(only(translate(393, set), 393, cb::UpdateScore).substr(0, 2), "29");
    EXPECT_EQ(only(translate(765, cbp::UpdateScore{"a", cbp::UpdateScoreAction::Remove, "", {}}),
                   765, cb::ResetScore),
              "016100");
    const auto objective =
        cbp::ScoreboardObjective{"o", cbp::ScoreboardObjectiveMode::Create, "O", {}};
    EXPECT_NE(only(translate(340, objective), 340, cb::ScoreboardObjective)
                  .find(hex(as_bytes("integer"))),
              std::string::npos);
    const auto hearts =
        cbp::ScoreboardObjective{"o", cbp::ScoreboardObjectiveMode::Create, "O", "hearts"};
    const std::string h393 = only(translate(393, hearts), 393, cb::ScoreboardObjective);
    EXPECT_EQ(h393.substr(h393.size() - 2), "01");
    EXPECT_EQ(only(translate(763, cbp::DisplayScoreboard{1, "o"}), 763, cb::DisplayScoreboard),
              "01016f");
    EXPECT_EQ(only(translate(764, cbp::DisplayScoreboard{1, "o"}), 764, cb::DisplayScoreboard),
              "01016f");
}

TEST(Teams, ParamsPerVersion) {
    const std::string prefix = std::string(15, 'p') +
                               "\xC2\xA7"
                               "c";
    const auto create =
        cbp::Teams{"red", cbp::team::Create{"Red", prefix, "", 0, "always", 21, {}}};
    const std::string p340 = only(translate(340, create), 340, cb::Teams);
    EXPECT_NE(p340.find("0f" + hex(as_bytes(std::string(15, 'p'))) + "00"), std::string::npos);
    const std::string p775 = only(translate(775, create), 775, cb::Teams);
    const std::string p776 = only(translate(776, create), 776, cb::Teams);
    EXPECT_NE(p775.find("15"), std::string::npos);
    EXPECT_EQ(p776.substr(p776.size() - 6), "000000");  // no colour, friendly flags, no members
    const auto npcs = cbp::Teams{"_orvane_npcs", cbp::team::UpdateInfo{"", "", "", 0, "never", 0}};
    EXPECT_NE(only(translate(769, npcs), 769, cb::Teams).find(hex(as_bytes("never"))),
              std::string::npos);
    const std::string n770 = only(translate(770, npcs), 770, cb::Teams);
    EXPECT_NE(n770.find("0101"), std::string::npos);
}

}  // namespace
}  // namespace orvane::protocol::multiversion::testing
