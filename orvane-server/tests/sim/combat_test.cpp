// The fight numbers: melee damage, knockback, arrows, falls, armour and
// protection, defence reductions, drinkable potions and effect colours.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "orvane/server/play/handler.hpp"
#include "orvane/server/sim/combat.hpp"
#include "orvane/server/sim/potions.hpp"

namespace orvane::server::combattest {
namespace {

using namespace orvane::server::combat;
using plugin::DamageCause;
using types::ItemStack;

// One undamaged item without NBT; the default id has a base damage of 8, which the worked numbers
// below build on.
ItemStack sword(std::int16_t id = 276) {
    return ItemStack{id, 1, 0, std::nullopt};
}

TEST(MeleeAttack, WorkedNumbers) {
    MeleeInput crit;
    // The critical factor applies to the base alone: 8 * 1.5 = 12, plus 2.5 for sharpness 2, gives
    // 14.5. On the ground it is 8 + 2.5 = 10.5. Scaling the sharpness as well would give 15.75.
    crit.held = sword().with_enchants({{16, 2}});
    crit.vertical_velocity = -0.1;
    EXPECT_FLOAT_EQ(compute_melee_attack(crit).damage, 14.5F);
    EXPECT_TRUE(compute_melee_attack(crit).critical);
    EXPECT_EQ(compute_melee_attack(crit).sharpness, 2);
    auto grounded = crit;
    grounded.on_ground = true;
    EXPECT_FLOAT_EQ(compute_melee_attack(grounded).damage, 10.5F);
    EXPECT_FALSE(compute_melee_attack(grounded).critical);

    MeleeInput fist;
    // Strength is an optional amplifier, so 0 means level 1 and not absence: the bare hand's 1
    // point becomes 2.3.
    fist.strength = 0;
    EXPECT_EQ(compute_melee_attack(fist).damage, 2.3F);
    fist.strength.reset();
    fist.weakness = 1;
    EXPECT_EQ(compute_melee_attack(fist).damage, 0.0F);
    // Strength scales what weakness leaves of the base. Weakness has already taken the single
    // point, so even amplifier 3 gives 0.
    fist.strength = 3;
    EXPECT_EQ(compute_melee_attack(fist).damage, 0.0F);

    // Each flag alone rules the critical hit out.
    for (int flag = 0; flag < 6; ++flag) {
        // A fresh input in each round, falling fast enough for a critical hit, so the one flag set
        // below is the sole reason for refusing it.
        MeleeInput in;
        in.vertical_velocity = -1;
        bool* flags[] = {&in.on_ground,    &in.in_liquid, &in.sprinting,
                         &in.on_climbable, &in.blind,     &in.riding};
        *flags[flag] = true;
        EXPECT_FALSE(compute_melee_attack(in).critical) << flag;
    }
    MeleeInput falling_slowly;
    // Falling is not enough by itself: -0.1 above counts as a critical hit and -0.05 does not.
    falling_slowly.vertical_velocity = -0.05;
    EXPECT_FALSE(compute_melee_attack(falling_slowly).critical);
}

TEST(MeleeAttack, BaseDamageTable) {
    // The values include the hand's own 1 point, so an id without a bonus gives 1, the same as an
    // empty hand.
    const std::pair<std::int16_t, float> table[] = {
        {256, 4}, {257, 5}, {258, 6}, {259, 1}, {266, 1}, {267, 7}, {268, 5}, {269, 2}, {270, 3},
        {271, 4}, {272, 6}, {273, 3}, {274, 4}, {275, 5}, {276, 8}, {277, 5}, {278, 6}, {279, 7},
        {280, 1}, {282, 1}, {283, 5}, {284, 2}, {285, 3}, {286, 4}, {255, 1}, {287, 1}, {1, 1}};
    for (const auto& [id, damage] : table)
        EXPECT_EQ(melee_base_damage(ItemStack{id, 1, 0, std::nullopt}), damage) << id;
    EXPECT_EQ(melee_base_damage(std::nullopt), 1.0F);
    // A stack with count 0 is treated as an empty hand: 1 point instead of the 8 its id would
    // give.
    EXPECT_EQ(melee_base_damage(ItemStack{276, 0, 0, std::nullopt}), 1.0F);
}

TEST(Enchants, OnlyItemsWithBytesHaveThem) {
    EXPECT_EQ(melee_weapon_enchants(sword()).sharpness, 0);
    // Level 300 is capped at 255, and the later entry for the same id does not bring it down to 4.
    const auto enchanted = sword().with_enchants({{16, 300}, {19, 2}, {16, 4}});
    EXPECT_EQ(melee_weapon_enchants(enchanted).sharpness, 255);
    EXPECT_EQ(melee_weapon_enchants(enchanted).knockback, 2);
    EXPECT_EQ(enchant_level(enchanted, 16), 255);
    // The enchantment bytes are there, but an empty stack has no enchantments.
    EXPECT_EQ(enchant_level(ItemStack{276, 0, 0, enchanted.nbt}, 16), 0);
    const auto bow = ItemStack{261, 1, 0, std::nullopt}.with_enchants({{48, 3}, {49, 1}, {51, 0}});
    EXPECT_EQ(bow_enchants(bow).power, 3);
    EXPECT_EQ(bow_enchants(bow).punch, 1);
    // An entry at level 0 does not switch infinity on, although the parser still lists it among
    // the three entries below.
    EXPECT_FALSE(bow_enchants(bow).infinity);
    EXPECT_TRUE(bow_enchants(bow.with_merged_enchants({{51, 1}})).infinity);
    // Two bytes end inside the root's header, since the type byte is followed by a two-byte name
    // length. Bytes that are present but empty fail to parse as well.
    EXPECT_FALSE(parse_item_nbt(ItemStack{1, 1, 0, std::vector<std::uint8_t>{0x0A, 0x00}}));
    EXPECT_FALSE(parse_item_nbt(ItemStack{1, 1, 0, std::vector<std::uint8_t>{}}));
    EXPECT_TRUE(parse_item_nbt(bow));
    EXPECT_EQ(parse_item_enchants(bow).size(), 3U);
}

TEST(Knockback, AwayFromTheAttackerOrAlongItsLook) {
    // The offset (3, 4) has length 5, so the direction is (0.6, 0.8), scaled by 0.4. The flag set
    // to true gives a lift of 0.4; with false it is 0.36, as in the next case.
    const auto k = compute_melee_knockback(0, 4, 0, 0, 3, 4, 4, true, 0, 0);
    EXPECT_DOUBLE_EQ(k.x, 0.6 * 0.4);
    EXPECT_DOUBLE_EQ(k.z, 0.8 * 0.4);
    EXPECT_DOUBLE_EQ(k.y, 0.4);
    // One spot: the look direction (yaw 90 looks towards -x).
    const auto same = compute_melee_knockback(1, 4, 1, 90, 1, 4, 1, false, 0, 0);
    // Sine and cosine of a converted angle are not exact, hence a tolerance and not an exact
    // comparison.
    EXPECT_NEAR(same.x, -0.4, 1e-12);
    EXPECT_NEAR(same.z, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(same.y, 0.36);
    // The two closing ones together add 1.0 along the look, which is +z at yaw 0, and 0.1 to the
    // lift: 0.4 + 1.0 and 0.4 + 0.1.
    const auto hard = compute_melee_knockback(0, 4, 0, 0, 0, 4, 1, true, 1, 1);
    EXPECT_NEAR(hard.x, 0.0, 1e-12);
    EXPECT_NEAR(hard.z, 0.4 + 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(hard.y, 0.5);
}

TEST(Arrows, DamageByPowerAndCritical) {
    EXPECT_EQ(compute_arrow_damage(3.0, false, 2), 8.0F);
    // The fourth argument fixes the critical bonus: 8 + 5 = 13. Without it the bonus may vary from
    // call to call, so the loop checks the range 8 to 13 and no single value.
    EXPECT_EQ(compute_arrow_damage(3.0, true, 2, 5), 13.0F);
    for (int i = 0; i < 200; ++i) {
        const float d = compute_arrow_damage(3.0, true, 2);
        EXPECT_GE(d, 8.0F);
        EXPECT_LE(d, 13.0F);
    }
    // A speed that is zero, negative or not finite gives no damage, even for a critical shot.
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(compute_arrow_damage(bad, true, 5), 0.0F);
}

TEST(Falls, WorkedNumbers) {
    using play::handler::compute_fall_damage;
    EXPECT_EQ(compute_fall_damage(3.0, std::nullopt, false, false, false), 0.0F);
    // Three blocks are free and the rest is rounded up: 0.5 over gives 1.
    EXPECT_EQ(compute_fall_damage(3.5, std::nullopt, false, false, false), 1.0F);
    // Seven points remain after the free blocks. This flag leaves a fifth, 1.4, rounded up to 2;
    // the last flag leaves half, 3.5, rounded up to 4.
    EXPECT_EQ(compute_fall_damage(10.0, std::nullopt, false, true, false), 2.0F);
    EXPECT_EQ(compute_fall_damage(10.0, std::nullopt, false, false, true), 4.0F);
    // Jump amplifier 0 is level 1 and adds one free block, so damage starts past 4 instead of past
    // 3.
    EXPECT_EQ(compute_fall_damage(4.0, 0, false, false, false), 0.0F);
    EXPECT_EQ(compute_fall_damage(4.5, 0, false, false, false), 1.0F);
    // Amplifier 255 is -1: level 1.
    EXPECT_EQ(compute_fall_damage(4.5, 255, false, false, false), 1.0F);
    EXPECT_EQ(compute_fall_damage(40.0, std::nullopt, true, false, false), 0.0F);
    EXPECT_EQ(compute_fall_damage(std::numeric_limits<double>::quiet_NaN(), std::nullopt, false,
                                  false, false),
              0.0F);
}

TEST(Defence, WorkedNumbers) {
    const std::array<std::optional<ItemStack>, 4> bare{};
    const std::array<std::optional<ItemStack>, 4> diamond{
        ItemStack{310, 1, 0, std::nullopt}, ItemStack{311, 1, 0, std::nullopt},
        ItemStack{312, 1, 0, std::nullopt}, ItemStack{313, 1, 0, std::nullopt}};
    EXPECT_EQ(total_armor_points(diamond), 20);
    // Each armour point takes 4 % off, so 20 points take 80 % and leave 2 of 10.
    EXPECT_NEAR(apply_defense_reductions(10, DamageCause::Melee, false, diamond, std::nullopt),
                2.0F, 1e-5);
    std::array<std::optional<ItemStack>, 4> fire;
    for (auto& s : fire) s = ItemStack{298, 1, 0, std::nullopt}.with_enchants({{1, 4}});
    // Enchantment 1 counts against fire alone, so the same four pieces give nothing against melee
    // or the void.
    EXPECT_EQ(compute_protection_epf(fire, DamageCause::Fire), 20);
    EXPECT_EQ(compute_protection_epf(fire, DamageCause::Melee), 0);
    EXPECT_EQ(compute_protection_epf(fire, DamageCause::Void), 0);
    // Leather gives 1 + 1 + 1 + 1 = 4 points here (all helmets), then 40 % of that.
    EXPECT_NEAR(apply_defense_reductions(10, DamageCause::Fire, false, fire, std::nullopt),
                10.0F * 0.84F * 0.4F, 1e-5);
    // Void damage passes armour and resistance untouched. The next line shows that the same
    // amplifier 4, level 5 at 20 % a level, otherwise removes everything.
    EXPECT_EQ(apply_defense_reductions(10, DamageCause::Void, true, diamond, 4), 10.0F);
    EXPECT_EQ(apply_defense_reductions(10, DamageCause::Melee, false, bare, 4), 0.0F);
    EXPECT_EQ(apply_defense_reductions(-1, DamageCause::Melee, false, bare, std::nullopt), 0.0F);
    // NaN becomes 0 even for the void, which skips the reductions, so it cannot get into a
    // player's health.
    EXPECT_EQ(apply_defense_reductions(std::numeric_limits<float>::quiet_NaN(), DamageCause::Void,
                                       false, bare, std::nullopt),
              0.0F);
    // A negative amplifier is level 1.
    EXPECT_NEAR(apply_defense_reductions(10, DamageCause::Melee, false, bare, -3), 8.0F, 1e-5);
}

TEST(Potions, DamageValuesAndCustomEffects) {
    const auto one = [](std::int16_t damage) {
        return potion_effects_from_item(ItemStack{373, 1, damage, std::nullopt});
    };
    // The low four bits pick the effect and 0x20 asks for the second level: 34 = 0x20 + 2 gives
    // effect 1 with amplifier 1. In 98 the 0x40 bit for longer duration is set as well, and the
    // second level wins. 66 has 0x40 alone, so it lasts 9600 ticks.
    EXPECT_EQ(one(34), (std::vector<ItemPotionEffect>{{1, 1, 1800}}));
    EXPECT_EQ(one(98), (std::vector<ItemPotionEffect>{{1, 1, 1800}}));
    EXPECT_EQ(one(66), (std::vector<ItemPotionEffect>{{1, 0, 9600}}));
    // 16418 is 16384 + 34: the splash bit makes it a potion that cannot be drunk, so it yields no
    // effects.
    EXPECT_TRUE(one(16418).empty());
    EXPECT_TRUE(one(0).empty());
    EXPECT_TRUE(one(7).empty());
    // Effect 12 has no second level, so the 0x20 bit leaves amplifier 0 and the normal duration.
    EXPECT_EQ(one(3 | 0x20), (std::vector<ItemPotionEffect>{{12, 0, 3600}}));
    const auto custom =
        ItemStack{373, 1, 34, std::nullopt}.with_custom_potion_effects({{5, 1, 400, false, true}});
    // The custom list replaces the effect of damage value 34 and is not added to it.
    ASSERT_EQ(potion_effects_from_item(custom).size(), 1U);
    EXPECT_EQ(potion_effects_from_item(custom)[0].effect_id, 5);
}

TEST(Potions, BlendedColours) {
    using P = std::pair<std::int8_t, std::int8_t>;
    // Each colour weighs amplifier + 1. For red that is (0x7C + 2 * 0x93) / 3 = 139 = 0x8B.
    EXPECT_EQ(compute_blended_potion_color(std::array{P{1, 0}, P{5, 1}}), 0x8B5259U);
    // Ids without a colour add nothing, and with no colour at all the result is 0, as for an empty
    // list.
    EXPECT_EQ(compute_blended_potion_color(std::array{P{24, 0}, P{0, 3}}), 0U);
    // A negative amplifier must not bring the weight to zero or below; a single effect keeps its
    // own colour.
    EXPECT_EQ(compute_blended_potion_color(std::array{P{14, -5}}), 0x7F8392U);
    EXPECT_EQ(compute_blended_potion_color(std::span<const P>{}), 0U);
}

}  // namespace
}  // namespace orvane::server::combattest
