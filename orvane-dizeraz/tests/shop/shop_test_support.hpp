// Helpers of the shop tests: a readable dump of catalogues and screens, and
// golden files beside the tests (ORVANE_UPDATE_GOLDEN=1 rewrites them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvane/dizeraz_api/extensions.hpp"
#include "orvane/nbt/snbt.hpp"
#include "orvane/plugin/server_api.hpp"

namespace orvane::dizeraz::testing {

// Writes id, damage and count, so twelve of item 265 become "265:0x12"; the x is a separator, not
// a hex prefix. NBT follows only when the item has some.
inline std::string describe(const types::ItemStack& item) {
    std::string out = std::to_string(item.item_id) + ":" + std::to_string(item.damage) + "x" +
                      std::to_string(item.count);
    if (const auto nbt = item.nbt_compound()) out += " " + nbt::snbt::to_snbt(*nbt);
    return out;
}

inline std::string describe(const std::vector<dizeraz_api::ShopCategoryDef>& catalogue) {
    std::string out;
    for (const auto& c : catalogue) {
        out += "== tab " + std::to_string(c.slot) + " " + c.id + " \"" + c.display_name +
               "\" icon " + describe(c.icon) + "\n";
        for (const auto& i : c.items) {
            // A dash marks an item without a slot of its own, which keeps it distinct from slot 0.
            out += "  " + (i.slot ? std::to_string(*i.slot) : std::string("-")) + " " + i.id +
                   " [" + std::to_string(i.currency.to_u8()) + " " + std::to_string(i.price) +
                   (i.team_colored ? " colour" : "") + (i.permanent ? " permanent" : "") + "] \"" +
                   i.display_name + "\" " + describe(i.item) + "\n";
            for (const auto& line : i.lore) out += "      | " + line + "\n";
        }
    }
    return out;
}

// Keeps the list's order and repeated slots, so a golden file also pins which of two pairs for one
// slot comes later and wins.
inline std::string describe(const std::vector<plugin::ChestSlot>& items) {
    std::string out;
    for (const auto& s : items) out += std::to_string(s.slot) + " " + describe(s.item) + "\n";
    return out;
}

inline void expect_golden(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::path(ORVANE_DIZERAZ_GOLDEN_DIR) / name;
    // Being set is enough, whatever the value, even 0. The file is rewritten and nothing is
    // compared, so such a run says nothing about correctness.
    if (std::getenv("ORVANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    // Read in binary, as it was written, so line ends are compared byte for byte on every
    // platform.
    std::ifstream in(path, std::ios::binary);
    // A fatal assertion leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << "differs from " << path;
}

}  // namespace orvane::dizeraz::testing
