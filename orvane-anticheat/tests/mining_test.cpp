// Break times against hand-worked cases, minecraft-data's 1.8 blocks and
// prismarine-block's dig times.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvane/anticheat/mining.hpp"
#include "orvane/testkit/peers.hpp"

namespace orvane::anticheat {
namespace {

TEST(Mining, BreakTicksOfWorkedCases) {
    const struct {
        const char* name;
        std::uint16_t block;
        std::optional<std::uint16_t> tool;
        std::uint8_t efficiency, haste, fatigue;
        bool on_ground, in_water, aqua;
        std::uint32_t ticks;
    } cases[] = {
        {"stone, wooden pickaxe", 1, 270, 0, 0, 0, true, false, false, 23},
        {"stone, by hand", 1, std::nullopt, 0, 0, 0, true, false, false, 150},
        {"stone, diamond pickaxe, efficiency 5", 1, 278, 5, 0, 0, true, false, false, 2},
        {"stone, diamond pickaxe, efficiency 5, haste 2", 1, 278, 5, 2, 0, true, false, false, 0},
        {"obsidian, iron pickaxe cannot harvest", 49, 257, 0, 0, 0, true, false, false, 834},
        {"obsidian, diamond pickaxe", 49, 278, 0, 0, 0, true, false, false, 188},
        {"bedrock never breaks", 7, 278, 5, 2, 0, true, false, false, kNeverBreaks},
        {"tall grass at once", 31, std::nullopt, 0, 0, 0, false, true, false, 0},
        {"wool, shears", 35, 359, 0, 0, 0, true, false, false, 5},
        {"stone, wooden pickaxe, in the air", 1, 270, 0, 0, 0, false, false, false, 113},
        {"stone, wooden pickaxe, under water", 1, 270, 0, 0, 0, true, true, false, 113},
        {"stone, wooden pickaxe, under water, aqua", 1, 270, 0, 0, 0, true, true, true, 23},
        {"stone, wooden pickaxe, fatigue 1", 1, 270, 0, 0, 1, true, false, false, 75},
        {"bed by hand", 26, std::nullopt, 0, 0, 0, true, false, false, 6},
        {"end stone, wooden pickaxe", 121, 270, 0, 0, 0, true, false, false, 45},
        {"oak planks, golden axe", 5, 286, 0, 0, 0, true, false, false, 5},
        {"web, sword", 30, 276, 0, 0, 0, true, false, false, 8},
        {"unknown id", 250, std::nullopt, 0, 0, 0, true, false, false, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expected_break_ticks(c.block, c.tool, c.efficiency, c.haste, c.fatigue,
                                       c.on_ground, c.in_water, c.aqua),
                  c.ticks)
            << c.name;
    EXPECT_NEAR(vanilla_break_damage_per_tick(1, 270, 0, 0, 0, true, false, false), 2.0 / 1.5 / 30,
                1e-15);
    // Unknown tool: the fastest of hand and the best tools with Efficiency V.
    EXPECT_EQ(compute_expected_break_ticks(1, 0, 0, 0, 0, 0, true, false, false), 2U);
    EXPECT_EQ(compute_expected_break_ticks(49, 0, 0, 0, 0, 0, true, false, false), 45U);
    EXPECT_EQ(compute_expected_break_ticks(1, 1, 0, 0, 0, 0, true, false, false), 150U);
    EXPECT_EQ(compute_expected_break_ticks(1, 1, 278, 5, 0, 0, true, false, false), 2U);
}

TEST(Mining, InstantBreaksAndBreakTimes) {
    EXPECT_TRUE(is_vanilla_instant_break(31, 0, 0, std::nullopt, std::nullopt, true, false));
    EXPECT_FALSE(is_vanilla_instant_break(7, 278, 5, 1, std::nullopt, true, false));
    EXPECT_TRUE(is_vanilla_instant_break(1, 278, 5, 1, std::nullopt, true, false));
    EXPECT_FALSE(is_vanilla_instant_break(1, 278, 5, 1, std::nullopt, false, false));
    // A sword on a melon: not effective, so no Efficiency bonus here.
    EXPECT_FALSE(is_vanilla_instant_break(103, 276, 5, std::nullopt, std::nullopt, true, false));
    EXPECT_EQ(expected_break_time_ms(7, 278, 0, 0, 0), ~std::uint64_t{0});
    EXPECT_EQ(expected_break_time_ms(31, std::nullopt, 0, 0, 0), 0U);
    EXPECT_EQ(expected_break_time_ms(1, 270, 0, 0, 0), 825U);  // 23 ticks: min(1100 * 0.75, 1050)
    EXPECT_EQ(expected_break_time_ms(49, std::nullopt, 0, 0, 0), 1200U);
    EXPECT_EQ(expected_break_time_ms(1, std::nullopt, 0, 1, 0), 0U);
    EXPECT_EQ(expected_break_time_ms(4, std::nullopt, 0, 0, 1), 116U);
}

nlohmann::json blocks_of_1_8() {
    const char* dir = std::getenv("ORVANE_PEERS_DIR");
    const std::string root = dir ? dir : "tests/peers";
    std::ifstream in(root + "/node_modules/minecraft-data/minecraft-data/data/pc/1.8/blocks.json");
    if (!in) return nullptr;
    return nlohmann::json::parse(in, nullptr, false);
}

// Where the table and minecraft-data differ, and why the table stands: every
// difference makes the expected time shorter (never a false finding), or
// minecraft-data is not the 1.8 value, or both call the block unbreakable.
const std::map<int, const char*> kHardnessAdjudicated = {
    {2, "grass 0.5 against 0.6: shorter"},
    {13, "gravel 0.5 against 0.6: shorter"},
    {8, "water: both unbreakable"},
    {9, "water: both unbreakable"},
    {10, "lava: both unbreakable"},
    {11, "lava: both unbreakable"},
    {54, "chest 2.0 against 2.5: shorter"},
    {58, "crafting table 2.0 against 2.5: shorter"},
    {60, "farmland 0.5 against 0.6: shorter"},
    {67, "stone stairs 1.5 against 2.0: shorter"},
    {78, "snow layer 0.1 against 0.2: shorter"},
    {99, "huge mushroom: 1.8 has 0.2"},
    {100, "huge mushroom: 1.8 has 0.2"},
    {110, "mycelium 0.5 against 0.6: shorter"},
    {111, "lily pad: 1.8 breaks it at once"},
    {146, "trapped chest 2.0 against 2.5: shorter"},
};
// Snow needs a shovel to drop snowballs; counting it harvestable by hand only
// shortens the expected time.
const std::set<int> kHarvestAdjudicated = {78, 80};

TEST(Mining, AgreesWithMinecraftData) {
    const nlohmann::json blocks = blocks_of_1_8();
    ASSERT_TRUE(blocks.is_array()) << "minecraft-data missing: run scripts/peers.sh";
    ASSERT_EQ(blocks.size(), 198U);
    const std::uint16_t tools[] = {0,   270, 274, 257, 278, 285, 269, 273, 256, 277, 284,
                                   271, 275, 258, 279, 286, 268, 272, 267, 276, 283, 359};
    for (const auto& b : blocks) {
        const int id = b["id"].get<int>();
        const double theirs = b["hardness"].is_null() ? -1.0 : b["hardness"].get<double>();
        if (!kHardnessAdjudicated.contains(id)) {
            EXPECT_DOUBLE_EQ(block_hardness(static_cast<std::uint16_t>(id)), theirs)
                << b["name"].get<std::string>();
        }
        if (kHarvestAdjudicated.contains(id)) continue;
        std::set<int> harvest;
        if (b.contains("harvestTools"))
            for (const auto& [k, v] : b["harvestTools"].items()) harvest.insert(std::stoi(k));
        for (const std::uint16_t t : tools) {
            const bool expected = harvest.empty() || harvest.contains(t);
            EXPECT_EQ(tool_speed_for_block(static_cast<std::uint16_t>(id), t).can_harvest, expected)
                << b["name"].get<std::string>() << " with item " << t;
        }
    }
}

// Where prismarine-block's dig times and ours differ beyond one tick (its
// ceil(1 / damage) in doubles against the game's damage summed tick by tick
// can land one tick later at an exact boundary), and why ours stand.
// Never broken: minecraft-data has no hardness for these, which
// prismarine-block divides by and answers "at once"; liquids cannot be dug.
const std::set<int> kDigNever = {7, 36, 90, 119, 120, 137, 166, 8, 9, 10, 11};
// Ours shorter, so never a false finding: the hardness and harvest
// differences above; 1.8 shears cut leaves at 15 (18, 161) and wool at 5, not
// 4.8 (35); the table counts a pickaxe quick on pistons, buttons and monster
// eggs (29, 33, 34, 77, 97), an axe on wooden buttons and ladders (143, 65;
// the 1.8 axe names ladders) and shears on vines (106); lily pads go at once
// in 1.8 (111).
const std::set<int> kDigShorter = {2,  13,  54, 58, 60, 67, 78, 80,  110, 146, 18,
                                   35, 161, 29, 33, 34, 77, 97, 143, 65,  106, 111};
// Ours longer, as the 1.8 game is: cactus has its own material, on which
// neither axe nor sword is quick (minecraft-data files it under plants); a
// huge mushroom has hardness 0.2, not 0.
const std::set<int> kDigLonger = {81, 99, 100};

// prismarine-block's digTime (what mineflayer waits before it finishes a dig)
// for every 1.8 block by hand and with each tool, with Efficiency, Haste and
// Mining Fatigue, on the ground, in the air and under water with and without
// Aqua Affinity.
TEST(Mining, BreakTicksAgreeWithPrismarineBlock) {
    const nlohmann::json blocks = blocks_of_1_8();
    ASSERT_TRUE(blocks.is_array()) << "minecraft-data missing: run scripts/peers.sh";
    struct Situation {
        bool on_ground, in_water, aqua;
    };
    const std::vector<int> tools = {0,   270, 274, 257, 278, 285, 269, 273, 256, 277, 284,
                                    271, 275, 258, 279, 286, 268, 272, 267, 276, 283, 359};
    const std::vector<int> efficiency = {0, 2, 5};
    const std::vector<std::pair<int, int>> effects = {{0, 0}, {1, 0}, {2, 0},
                                                      {0, 1}, {0, 3}, {2, 1}};
    const std::vector<Situation> situations = {
        {true, false, false}, {false, false, false}, {true, true, false},
        {true, true, true},   {false, true, false},
    };
    nlohmann::json grid{{"tools", tools}, {"efficiency", efficiency}};
    for (const auto& b : blocks) grid["blocks"].push_back(b["id"]);
    for (const auto& [h, f] : effects) grid["effects"].push_back({h, f});
    for (const auto& s : situations)
        grid["situations"].push_back({s.on_ground, s.in_water, s.aqua});
    const auto r = testkit::run_node("dig-time.js", {}, grid.dump());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto theirs = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(theirs.is_array());
    ASSERT_EQ(theirs.size(), blocks.size() * tools.size() * efficiency.size() * effects.size() *
                                 situations.size());
    std::size_t i = 0, rounded = 0, adjudicated = 0;
    for (const auto& b : grid["blocks"])
        for (const int tool : tools)
            for (const int eff : efficiency)
                for (const auto& [haste, fatigue] : effects)
                    for (const auto& s : situations) {
                        const auto& ms = theirs[i++];
                        const std::uint32_t expected =
                            ms.is_null() ? kNeverBreaks : ms.get<std::uint32_t>() / 50;
                        const int id = b.get<int>();
                        const std::uint32_t ours = compute_expected_break_ticks(
                            static_cast<std::uint16_t>(id), 1, static_cast<std::uint16_t>(tool),
                            static_cast<std::uint8_t>(eff), static_cast<std::uint8_t>(haste),
                            static_cast<std::uint8_t>(fatigue), s.on_ground, s.in_water, s.aqua);
                        if (ours == expected) continue;
                        const std::string at = fmt::format(
                            "block {} item {} efficiency {} haste {} fatigue {} ground {} water "
                            "{} aqua {}: {} ticks against {}",
                            id, tool, eff, haste, fatigue, s.on_ground, s.in_water, s.aqua, ours,
                            expected);
                        if (ours != kNeverBreaks && ours + 1 == expected) {
                            ++rounded;
                        } else if (kDigNever.contains(id)) {
                            EXPECT_EQ(ours, kNeverBreaks) << at;
                            ++adjudicated;
                        } else if (kDigShorter.contains(id)) {
                            EXPECT_LT(ours, expected) << at;
                            ++adjudicated;
                        } else if (kDigLonger.contains(id)) {
                            EXPECT_GT(ours, expected) << at;
                            ++adjudicated;
                        } else {
                            ADD_FAILURE() << at;
                        }
                    }
    // Both kinds of difference occur: the lists are not left over.
    EXPECT_GT(rounded, 0U);
    EXPECT_GT(adjudicated, 0U);
}

}  // namespace
}  // namespace orvane::anticheat
