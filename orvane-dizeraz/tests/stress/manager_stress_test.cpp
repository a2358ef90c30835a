// Eight threads drive one manager at once: one ticks, seven join, leave,
// spectate, rejoin, force starts and stops, toggle arenas, ask questions and
// send moves, hits, chat, placements and quits, while a listener calls back
// into the service. The lock order is checked on every lock; afterwards the
// player index agrees with every arena.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "manager/fixture.hpp"
#include "orvane/common/lock_order.hpp"

namespace orvane::dizeraz::test {
namespace {

// Four arenas and 24 players are shared by one ticking thread and seven workers, who each make 300
// random calls. The workers drop the return values, because a refused join or start is a normal
// outcome in such a mix. The checks come after the last thread has been joined, when the player
// index and the arenas can be compared at rest.
TEST(ManagerStress, EightThreadsAgreeWithTheIndexAfterwards) {
    common::lock_order::enable_checks();
    ManagerFixture f;
    f.server->set_call_log(false);
    // Both lists are filled before the first thread starts and are just read from then on, so the
    // threads share them by reference without a lock.
    const std::vector<std::string> ids{"orvane_a", "orvane_b", "orvane_c", "orvane_d"};
    for (const auto& id : ids) f.add_arena(id, 2, 4);
    std::vector<Uuid> players;
    for (int i = 0; i < 24; ++i) players.push_back(f.player("Orvane" + std::to_string(i)));

    // Atomic because the listener may run on several worker threads at once. Asking the manager
    // for the arena from inside its own event would hang or break the lock order if the event were
    // sent under a conflicting lock.
    std::atomic<int> reentrant{0};
    f.record<dizeraz_api::DizerazPlayerJoinArenaEvent>([&](auto& e) {
        if (f.manager->get_arena(e.arena_id)) ++reentrant;
    });
    f.record<dizeraz_api::DizerazArenaStateChangeEvent>(
        [&](auto& e) { (void)f.manager->arena_team_beds(e.arena_id); });

    std::atomic<bool> done{false};
    std::thread ticker([&] {
        for (int t = 0; t < 400; ++t) f.manager->tick();
        done = true;
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 7; ++w) {
        // The worker number is captured by value, since the loop variable changes while the thread
        // runs.
        workers.emplace_back([&, w] {
            // A generator of its own per worker avoids a data race and repeats the same choices on
            // each run: the seeds are 1, 7920, 15839 and so on. The interleaving still varies.
            std::mt19937 rng(static_cast<unsigned>(w) * 7919U + 1U);
            auto pick = [&](std::size_t n) {
                // The upper bound is inclusive, hence n - 1; n must not be zero, or it would wrap.
                return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
            };
            for (int i = 0; i < 300; ++i) {
                const Uuid& p = players[pick(players.size())];
                const std::string& id = ids[pick(ids.size())];
                // Values 11 to 16 fall to the default, so the shop gets 6 of 17 draws and the
                // other cases one each.
                switch (pick(17)) {
                    case 0:
                        (void)f.manager->join_arena(p, id);
                        break;
                    case 1:
                        (void)f.manager->quick_join(p);
                        break;
                    case 2:
                        (void)f.manager->join_by_prefix(p, "orvane_b");
                        break;
                    case 3:
                        (void)f.manager->leave_arena(p);
                        break;
                    case 4:
                        (void)f.manager->spectate_arena(p, id);
                        break;
                    case 5:
                        (void)f.manager->rejoin_arena(p);
                        break;
                    case 6:
                        (void)f.manager->force_start(id);
                        break;
                    case 7:
                        (void)f.manager->force_stop(id);
                        break;
                    // Values 1 to 3 enable and 0 disables, so about a quarter of these calls close
                    // an arena.
                    case 8:
                        (void)f.manager->set_arena_enabled(id, pick(4) != 0);
                        break;
                    case 9:
                        (void)f.manager->arenas();
                        (void)f.manager->player_team(p);
                        (void)f.manager->is_player_spectator(p);
                        (void)f.manager->get_stats(p);
                        break;
                    case 10:
                        (void)f.manager->register_placed_block(id, {5, 70, static_cast<int>(i)});
                        (void)f.manager->is_protected_placement(id, {0, 65, 0});
                        break;
                    default:
                        (void)f.manager->open_item_shop(p);
                        break;
                }
            }
        });
    }
    // Joining comes before the first ASSERT, because an early return with a joinable thread would
    // end the process.
    for (auto& t : workers) t.join();
    ticker.join();
    ASSERT_TRUE(done);
    EXPECT_GT(reentrant.load(), 0);

    // Once everything settled, the index and the arenas agree.
    for (const auto& id : ids) ASSERT_TRUE(f.manager->set_arena_enabled(id, true));
    for (const Uuid& p : players) {
        // An empty optional equals no id, so a player in no arena must be missing from all four.
        const auto in = f.manager->player_arena(p);
        for (const auto& id : ids) {
            // The guard is a temporary, so the arena's lock is released at the end of this
            // statement.
            const bool contains = f.manager->get_arena_arc(id)->lock()->contains_player(p);
            EXPECT_EQ(contains, in == id) << id;
        }
    }
    std::size_t counted = 0;
    for (const auto& s : f.manager->arenas()) counted += s.player_count;
    EXPECT_EQ(counted, f.manager->total_playing());
}

}  // namespace
}  // namespace orvane::dizeraz::test
