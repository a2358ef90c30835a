// Two players clicking one shared chest at once, with the lock order checked:
// whatever the interleaving, no item is made or lost across the chest, both
// inventories and both cursors.
#include <gtest/gtest.h>

#include <barrier>
#include <random>
#include <thread>

#include "orvane/server/play/windows.hpp"
#include "orvane/server/sim/containers.hpp"
#include "sim/play_fixture.hpp"

namespace orvane::server::playtest {
namespace {

namespace sb = protocol::packets::play::serverbound;

// Two threads send random clicks at one chest that both players have open, and the items are
// counted before and after. The clicks go straight into the window click handler, and the counts
// are taken only while no clicking thread runs, so none falls halfway through a move.
class ChestClickRace : public PlayFixture {};

int count_of(const std::optional<types::ItemStack>& s) {
    return s ? s->count : 0;
}

TEST_F(ChestClickRace, ItemsAreConserved) {
    const types::BlockPos at{2, 4, 0};
    set(at, 54);
    std::vector<Client*> players{&join("Left", {1.5, 4, 0.5, 0, 0, true}),
                                 &join("Right", {2.5, 4, 1.5, 0, 0, true})};
    for (auto* p : players) {
        p->edit([](world::PlayerState& s) {
            // Slots 9 to 42 in steps of 3 get 20 each, 240 items a player.
            for (std::size_t i = 9; i < 45; i += 3) s.inventory.slots[i] = {{1, 20, 0, {}}};
        });
        ASSERT_TRUE(open_world_chest(server.game->sim, p->player->uuid(), "world", at,
                                     types::ChatComponent::text("Chest")));
    }
    auto chest = *server.game->containers.world_chests.get(ChestKey{"world", at});
    {
        // Two of these stacks make 66, over the 64 allowed at the end, so merging them must leave
        // a remainder.
        std::lock_guard g(chest->mutex);
        for (std::size_t i = 0; i < 27; i += 2) chest->slots[i] = {{1, 33, 0, {}}};
    }
    auto total = [&] {
        int n = 0;
        for (const auto& s : chest->copy()) n += count_of(s);
        for (auto* p : players) {
            for (const auto& s : p->state().inventory.slots) n += count_of(s);
            n += count_of(*p->player->cursor_item.lock());
        }
        return n;
    };
    const int before = total();
    const ContainerSlots first = chest->copy();
    constexpr int kSteps = 300;
    std::barrier start(2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < players.size(); ++t) {
        threads.emplace_back([&, t] {
            // The seeds are fixed at 3 and 7922, so each thread's clicks repeat in every run and
            // only the interleaving varies.
            std::mt19937 rng(static_cast<unsigned>(t) * 7919U + 3);
            std::uniform_int_distribution<int> slot(0, 62), mode(0, 6), button(0, 8);
            start.arrive_and_wait();
            for (int s = 0; s < kSteps; ++s) {
                std::int8_t m = static_cast<std::int8_t>(mode(rng));
                if (m == 4) m = 0;  // drops leave the containers
                // Mode 2 keeps the whole range 0 to 8; the others get 0 or 1, so a drawn 7 becomes
                // 1.
                const auto b = static_cast<std::int8_t>(m == 2 ? button(rng) : button(rng) % 2);
                play::handler::handle_window_click(
                    server, players[t]->player,
                    sb::ClickWindow{50, static_cast<std::int16_t>(slot(rng)), b,
                                    static_cast<std::int16_t>(s), m, std::nullopt});
            }
        });
    }
    for (auto& t : threads) t.join();
    for (auto* p : players) p->drain();
    EXPECT_EQ(total(), before);
    EXPECT_NE(chest->copy(), first) << "the clicks moved nothing";
    // An emptied slot must hold no stack: one left with count 0 would not show in the total.
    for (const auto& s : chest->copy()) EXPECT_TRUE(!s || (s->count >= 1 && s->count <= 64));
}

}  // namespace
}  // namespace orvane::server::playtest
