// Clicks on entities: reach, the target kinds, the interaction event, and the
// melee hit with its window, criticals, Sharpness, knockback and sprint reset.
#include <gtest/gtest.h>

#include "orvane/nbt/tag.hpp"
#include "orvane/server/api/operations.hpp"
#include "orvane/server/entities/units.hpp"
#include "orvane/server/play/melee.hpp"
#include "orvane/server/sim/combat.hpp"
#include "play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

using play::handler::EntityClick;
using play::handler::handle_use_entity;

// The cases below rest on this sword dealing 8 on a plain grounded hit, which takes a victim from
// 20 to 12.
constexpr std::int16_t kDiamondSword = 276;

// Enchantment 16 is Sharpness. The damage cases tell this sword from a plain one by its nbt, so
// the tag has to be present for the expected animations to come out right.
types::ItemStack sharpness_sword(std::int16_t level) {
    return types::ItemStack{kDiamondSword, 1, 0, std::nullopt}.with_enchants({{16, level}});
}

// Adds a recorder to the shared fixture: each interaction event is copied into clicks, so a test
// can tell a click that was dropped before the event from one that was stopped after it.
class MeleeTest : public PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        // Registered after the base SetUp, since the server's event bus is needed here. The lambda
        // reads cancel_clicks at every event, so a test can flip it between two attacks.
        server.event_bus->register_listener<plugin::PlayerInteractEntityEvent>(
            "test", plugin::EventPriority::Normal, [this](plugin::PlayerInteractEntityEvent& e) {
                // Copied before the flag is written, so a cancelled click is still recorded, and
                // with the value it arrived with.
                clicks.push_back(e);
                e.cancelled = cancel_clicks;
            });
    }
    // The attacker in the air above the target's side, falling: a critical hit.
    Client& falling(const std::string& name, std::optional<types::ItemStack> held) {
        // Yaw -90 looks along +x, where the victims stand. Being off the ground is not left to
        // stand alone: the negative last_air_dy set below supplies the fall.
        auto& c = join(name, {0.5, 5.5, 0.5, -90, 0, false});
        // Slot 36 is the first hotbar slot, the one in hand here. The item is moved out of the
        // parameter, so the lambda is good for one run only.
        c.edit([&](world::PlayerState& s) { s.inventory.slots[36] = std::move(held); });
        *c.player->last_air_dy.lock() = -0.3;
        return c;
    }
    Client& grounded(const std::string& name, std::optional<types::ItemStack> held,
                     double x = 0.5) {
        auto& c = join(name, {x, 4, 0.5, -90, 0, true});
        c.edit([&](world::PlayerState& s) { s.inventory.slots[36] = std::move(held); });
        return c;
    }
    float health(Client& c) { return c.state().health; }
    void attack(Client& by, const Client& target) {
        handle_use_entity(server, by.player, target.player->entity_id.raw(), EntityClick::Attack);
    }
    // Closes the hurt window by hand, so the next hit counts as a fresh one with full damage
    // instead of only its excess over the last.
    void expire_window(Client& c) { c.player->hurt_state.lock()->hurt_ticks = 0; }

    std::vector<plugin::PlayerInteractEntityEvent> clicks;
    bool cancel_clicks = false;
};

TEST_F(MeleeTest, CriticalGroundedAndSharpnessDamage) {
    auto& victim = grounded("Victim", std::nullopt, 2.5);
    const struct {
        std::optional<types::ItemStack> held;
        bool crit;
        // A critical multiplies the base by 1.5, and Sharpness is added after that: 8 * 1.5 = 12,
        // plus 2 * 1.25 = 14.5. Multiplying the bonus too would give 15.75.
        float dealt;
    } cases[] = {
        {types::ItemStack{kDiamondSword, 1, 0, std::nullopt}, true, 12.0F},
        {types::ItemStack{kDiamondSword, 1, 0, std::nullopt}, false, 8.0F},
        {sharpness_sword(2), true, 14.5F},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new attacker joins for each case; the number in the name keeps them apart.
        auto& attacker = c.crit ? falling("Crit" + std::to_string(n), c.held)
                                : grounded("Flat" + std::to_string(n), c.held);
        // Raised before the checks, so a failure message counts the cases from 1.
        ++n;
        victim.edit([](world::PlayerState& s) { s.health = 20.0F; });
        // Without this the second case would fail: its 8 is not above the 12 dealt just before, so
        // nothing would be taken.
        expire_window(victim);
        // Throws away packets from joins and earlier hits, so the animations read below belong to
        // this attack.
        victim.drain();
        attack(attacker, victim);
        EXPECT_FLOAT_EQ(health(victim), 20.0F - c.dealt) << n;
        const auto animations = only<cb::Animation>(victim.drain());
        std::vector<std::uint8_t> kinds;
        for (const auto& a : animations) kinds.push_back(a.animation);
        std::vector<std::uint8_t> want;
        // Animation 4 is the critical effect and 5 the enchanted one. The vectors are compared in
        // order, so the third case wants exactly 4, then 5.
        if (c.crit) want.push_back(4);
        if (c.held->nbt) want.push_back(5);
        EXPECT_EQ(kinds, want) << n;
    }
}

TEST_F(MeleeTest, ASecondHitInsideTheWindowDealsTheExcessWithoutKnockback) {
    auto& victim = grounded("Victim", std::nullopt, 2.5);
    auto& weak = grounded("Weak", types::ItemStack{268, 1, 0, std::nullopt});  // wooden sword: 5
    auto& strong = grounded("Strong", types::ItemStack{kDiamondSword, 1, 0, std::nullopt});
    victim.drain();
    attack(weak, victim);
    EXPECT_FLOAT_EQ(health(victim), 15.0F);
    const auto first = only<cb::EntityVelocity>(victim.drain());
    ASSERT_EQ(first.size(), 1u);
    // The expected push comes from the same function the server has, fed with both positions by
    // hand. The last argument is 0 here and 1 in the sprinting test, where it adds the sprint's
    // push.
    const auto k = combat::compute_melee_knockback(0.5, 4, 0.5, -90, 2.5, 4, 0.5, true, 0, 0);
    // Both sides go through the protocol's conversion, so rounding to the packet's integers cannot
    // make them differ.
    EXPECT_EQ(first[0].velocity_x, entities::velocity_to_proto(k.x));
    EXPECT_EQ(first[0].velocity_y, entities::velocity_to_proto(k.y));
    EXPECT_EQ(first[0].velocity_z, entities::velocity_to_proto(k.z));

    // Sets the window explicitly, so the next two attacks fall inside it however many ticks have
    // run.
    victim.player->hurt_state.lock()->hurt_ticks = 15;
    attack(weak, victim);  // not above the damage that opened the window
    EXPECT_FLOAT_EQ(health(victim), 15.0F);
    attack(strong, victim);
    // Only the excess is dealt: 8 - 5 = 3, so 15 becomes 12.
    EXPECT_FLOAT_EQ(health(victim), 12.0F);
    // The window now remembers the full 8, not the 3 that was dealt; another hit of 8 would
    // therefore add nothing.
    EXPECT_FLOAT_EQ(victim.player->hurt_state.lock()->last_damage, 8.0F);
    // The first push was drained above, so an empty list covers both hits made inside the window.
    EXPECT_TRUE(only<cb::EntityVelocity>(victim.drain()).empty());
}

TEST_F(MeleeTest, ASprintingAttackerStopsSprinting) {
    auto& victim = grounded("Victim", std::nullopt, 2.5);
    auto& runner = grounded("Runner", types::ItemStack{kDiamondSword, 1, 0, std::nullopt});
    runner.edit([](world::PlayerState& s) { s.sprinting = true; });
    // Clears whatever the join and the edit queued, so the metadata found below was caused by the
    // hit.
    runner.drain();
    attack(runner, victim);
    EXPECT_FALSE(runner.state().sprinting);
    // The attacker's own client is told too, or it would go on showing a sprint the server has
    // ended.
    EXPECT_FALSE(only<cb::EntityMetadataPacket>(runner.drain()).empty());
    const auto k = combat::compute_melee_knockback(0.5, 4, 0.5, -90, 2.5, 4, 0.5, true, 0, 1);
    const auto v = only<cb::EntityVelocity>(victim.drain());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].velocity_x, entities::velocity_to_proto(k.x));
}

TEST_F(MeleeTest, RefusedHitsDealNothing) {
    auto& victim = grounded("Victim", std::nullopt, 2.5);
    auto& a = grounded("Attacker", types::ItemStack{kDiamondSword, 1, 0, std::nullopt});
    // Self-attack: the anticheat hears of it, nothing else happens.
    handle_use_entity(server, a.player, a.player->entity_id.raw(), EntityClick::Attack);
    // The call is counted although the target is the attacker itself, so the check runs before the
    // self-attack is turned away.
    EXPECT_EQ(ac->count("check_attack"), 1u);
    EXPECT_FLOAT_EQ(health(a), 20.0F);
    // Hidden target.
    server.hidden_players.insert({a.player->uuid(), victim.player->uuid()});
    // The pair inserted above is the viewer first, then the player hidden from them.
    attack(a, victim);
    server.hidden_players.erase({a.player->uuid(), victim.player->uuid()});
    // Covers both the self-attack and the hidden target: neither got as far as the event.
    EXPECT_TRUE(clicks.empty());
    // pvp off: the event fires, nothing is dealt.
    server.live_config.lock()->world.pvp = false;
    attack(a, victim);
    server.live_config.lock()->world.pvp = true;
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(clicks[0].attack);
    EXPECT_FALSE(clicks[0].npc_id);
    // A cancelled interaction stops the hit.
    cancel_clicks = true;
    attack(a, victim);
    cancel_clicks = false;
    // Health is first read here, so this also vouches for the hidden and the pvp-off attacks
    // above.
    EXPECT_FLOAT_EQ(health(victim), 20.0F);
    // A suppressed attack.
    ac->set_attack_suppressed(true);
    attack(a, victim);
    ac->set_attack_suppressed(false);
    EXPECT_FLOAT_EQ(health(victim), 20.0F);
}

TEST_F(MeleeTest, ReachIsMeasuredFromTheEyesToTheBox) {
    // Eye at y 5.62 over a box from x 6.2: 6.0 from the nearest face hits, 6.01 does not.
    auto& victim = grounded("Victim", std::nullopt, 6.5);
    const struct {
        // The near face is at 6.5 - 0.3 = 6.2. Survival ends at 6.0, so x 0.2 hits and 0.19 (6.01)
        // misses; creative ends at 7.0, so -0.8 hits and -0.81 (7.01) misses.
        double x;
        types::GameMode mode;
        bool hit;
    } cases[] = {
        {0.2, types::GameMode::Survival, true},
        {0.19, types::GameMode::Survival, false},
        {-0.8, types::GameMode::Creative, true},
        {-0.81, types::GameMode::Creative, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto& a = join("Reach" + std::to_string(n++), {c.x, 4.18, 0.5, -90, 0, true}, c.mode);
        victim.edit([](world::PlayerState& s) { s.health = 20.0F; });
        // The earlier hits in this loop left a window open, and an equal bare-handed hit inside it
        // would deal nothing and look like a miss.
        expire_window(victim);
        clicks.clear();
        ac->clear_calls();
        attack(a, victim);
        EXPECT_EQ(clicks.size(), c.hit ? 1u : 0u) << n;
        EXPECT_EQ(ac->count("check_attack"), 1u) << n;  // out of reach, only the anticheat hears
        EXPECT_EQ(health(victim) < 20.0F, c.hit) << n;
    }
}

TEST_F(MeleeTest, NpcMobAndObjectClicksFireTheEventOnly) {
    auto& a = grounded("Clicker", std::nullopt);
    auto npc = types::NpcSpec::create("shop_keeper", "§aShop", "world", {2.5, 4, 0.5, 0, 0, true});
    const auto npc_id = api::spawn_npc(server, *server.game, npc);
    handle_use_entity(server, a.player, npc_id.raw(), EntityClick::Interact);
    ASSERT_EQ(clicks.size(), 1u);
    // The event names the NPC by its own string id, not by the entity id the client clicked.
    EXPECT_EQ(clicks[0].npc_id, std::optional<std::string>("shop_keeper"));
    EXPECT_FALSE(clicks[0].attack);
    // A plain interact on an NPC is not sent to the box check; the mob attack below is.
    EXPECT_EQ(ac->count("check_attack_with_aabb"), 0u);

    const auto mob =
        api::spawn_mob(server, *server.game, "world", 54, {0.5, 4, 3.5, 0, 0, true}, std::nullopt);
    handle_use_entity(server, a.player, mob.raw(), EntityClick::Attack);
    EXPECT_EQ(ac->count("check_attack_with_aabb"), 1u);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_TRUE(clicks[1].attack);
    // A fireball 8 blocks off is in reach and never goes to the box check.
    const auto fireball = api::spawn_object(server, *server.game, "world", 63,
                                            {9.9, 4, 0.5, 0, 0, false}, 0, 0, 0, 0);
    // With the 1.4 half width seen in the box test below, the near face is at 9.9 - 1.4 = 8.5,
    // which is 8.0 from the attacker's x of 0.5.
    handle_use_entity(server, a.player, fireball.raw(), EntityClick::Attack);
    EXPECT_EQ(clicks.size(), 3u);
    EXPECT_EQ(ac->count("check_attack_with_aabb"), 1u);
    // No entity has this id, so the click is dropped and the event count stays at 3.
    handle_use_entity(server, a.player, 987654, EntityClick::Attack);
    EXPECT_EQ(clicks.size(), 3u);
}

TEST(MeleeBoxes, MobAndObjectBoxesByType) {
    const types::Location at{10, 64, -10, 0, 0, true};
    const auto zombie = play::handler::mob_aabb_for(54, at);
    // The zombie's box reaches 0.45 to each side of its position and 1.8 up from its feet.
    EXPECT_EQ(zombie, (anticheat::Aabb{9.55, 64, -10.45, 10.45, 65.8, -9.55}));
    const auto dragon = play::handler::mob_aabb_for(63, at);
    EXPECT_DOUBLE_EQ(dragon.max_y, 72.0);
    // Mobs and objects are numbered apart: 63 is the dragon as a mob and the fireball as an
    // object, so the two lookups must not be swapped.
    const auto fireball = play::handler::object_aabb_for(63, at);
    // Unlike the mobs' boxes, this one starts 0.9 below the entity's position.
    EXPECT_DOUBLE_EQ(fireball.min_y, 63.1);
    EXPECT_DOUBLE_EQ(fireball.max_x, 11.4);
    // The result is a squared distance. Only x lies outside the box, by 1; y and z sit on its edge
    // and add 0.
    EXPECT_DOUBLE_EQ(play::handler::eye_to_box_dist_sq(0, 0, 0, {1, 0, 0, 2, 1, 1}), 1.0);
}

}  // namespace
}  // namespace orvane::server::playtest
