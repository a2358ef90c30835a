// Two attackers hitting one target at the same instant: the invulnerability
// window opens once, so the target loses one hit's damage and is pushed once.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "orvane/server/play/melee.hpp"
#include "sim/play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

// Each round puts the target back to full health with a cleared hurt state, lets two threads
// attack it from a shared barrier, then checks health, pushes and hurt ticks after both have
// joined. The rounds repeat because a single one may not bring the two attacks close enough
// together.
class MeleeRace : public PlayFixture {};

TEST_F(MeleeRace, TwoAttackersOpenOneFreshWindow) {
    auto& victim = join("Target", {2.5, 4, 0.5, 0, 0, true});
    std::vector<Client*> attackers{&join("Left", {0.5, 4, 0.5, -90, 0, true}),
                                   &join("Right", {4.5, 4, 0.5, 90, 0, true})};
    for (auto* a : attackers)
        a->edit([](world::PlayerState& s) {
            s.inventory.slots[36] = types::ItemStack{276, 1, 0, std::nullopt};
        });
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        victim.edit([](world::PlayerState& s) { s.health = 20.0F; });
        *victim.player->hurt_state.lock() = HurtState{};
        // Packets from earlier rounds are thrown away here, so the velocity count below covers
        // this round alone.
        victim.drain();
        std::barrier start(2);
        std::vector<std::thread> threads;
        for (auto* a : attackers) {
            threads.emplace_back([&, a] {
                start.arrive_and_wait();
                play::handler::handle_use_entity(server, a->player, victim.player->entity_id.raw(),
                                                 play::handler::EntityClick::Attack);
            });
        }
        for (auto& t : threads) t.join();
        // One hit takes 8, from 20 to 12; if both counted in full, 4 would be left.
        ASSERT_FLOAT_EQ(victim.state().health, 12.0F) << round;
        ASSERT_EQ(only<cb::EntityVelocity>(victim.drain()).size(), 1u) << round;
        ASSERT_EQ(victim.player->hurt_state.lock()->hurt_ticks, 20) << round;
    }
}

}  // namespace
}  // namespace orvane::server::playtest
