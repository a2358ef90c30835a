// NPC and hologram descriptions: what the factories fill in.
#include <string>

#include <gtest/gtest.h>

#include "orvane/types/npc.hpp"

namespace orvane::types {
namespace {

// Checks that the two create factories copy their arguments into the record and that what the
// caller does not pass gets a fixed start value: no skin, no hologram lines, looking at players.
// The tests share no state.
TEST(NpcSpecCreate, NoSkinNoLinesLooksAtPlayers) {
    std::string world = "dz_lobby";
    const Location at{0.5, 65.0, -3.5, 180.0F, 0.0F, true};
    const NpcSpec npc = NpcSpec::create("shop-red", "\u00a7aItem Shop", world, at);
    world[0] = 'X';  // the record holds its own copy
    EXPECT_EQ(npc.id, "shop-red");
    EXPECT_EQ(npc.name, "\u00a7aItem Shop");
    EXPECT_EQ(npc.world, "dz_lobby");
    EXPECT_EQ(npc.location, at);
    EXPECT_FALSE(npc.skin_value.has_value());
    EXPECT_FALSE(npc.skin_signature.has_value());
    EXPECT_TRUE(npc.hologram_lines.empty());
    EXPECT_TRUE(npc.look_at_players);

    // Equality takes in the skin value: changing that one field in a copy is enough to make the
    // two records differ.
    NpcSpec copy = npc;
    copy.skin_value = "dGV4dHVyZXM=";
    EXPECT_NE(copy, npc);
}

TEST(HologramSpecCreate, KeepsLinesInOrderEvenWhenEmpty) {
    const Location at{1.0, 70.0, 1.0, 0.0F, 0.0F, false};
    const HologramSpec none = HologramSpec::create("h0", "world", at, {});
    EXPECT_TRUE(none.lines.empty());
    const HologramSpec two = HologramSpec::create("h1", "world", at, {"top", "bottom"});
    // Stops the test on a wrong size, because front() on an empty vector is undefined.
    ASSERT_EQ(two.lines.size(), 2U);
    EXPECT_EQ(two.lines.front(), "top");
    EXPECT_EQ(two.world, "world");
    EXPECT_EQ(two.location, at);
}

}  // namespace
}  // namespace orvane::types
