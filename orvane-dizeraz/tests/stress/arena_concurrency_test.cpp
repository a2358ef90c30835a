// Eight threads join, leave, click, hit and throw while one thread ticks the
// arena, each call under the arena's lock and its effects carried out after
// it, as the manager does. Built for ThreadSanitizer runs as well.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "arena/driver.hpp"

namespace orvane::dizeraz::test {
namespace {

using dizeraz_api::SpecialItemKind;
using types::ItemStack;

// What the manager does with effects, without looking into the arena.
void carry_out(testkit::FakeServer& server, std::vector<DeferredEffect>& effects) {
    // Carries the effects out in the order the arena queued them. Kinds other than the two handled
    // here are dropped.
    for (auto& e : effects) {
        if (auto* move = std::get_if<PlacePlayer>(&e)) {
            if (move->clear_inventory) server.clear_inventory(move->player);
            server.transfer_player_world(move->player, move->world, move->location);
            // An empty gamemode means that the player keeps the one he has.
            if (move->gamemode) (void)server.set_gamemode(move->player, *move->gamemode);
        } else if (auto* hit = std::get_if<DamagePlayer>(&e)) {
            (void)server.damage_player(hit->victim, hit->amount, hit->attacker, hit->cause);
        }
    }
}

TEST(ArenaConcurrency, PlayersActWhileTheArenaTicks) {
    testkit::FakeServer fake;
    // The test looks at no recorded calls, so the log is not needed for this many of them.
    fake.set_call_log(false);
    auto config = arena_config({TeamColor::Red, TeamColor::Blue, TeamColor::Green}, 8, 24);
    Driver d{config, fake};
    common::RankedMutex arena_lock{kArenaLockRank};
    // The single way into the arena for all threads. It runs the call, takes the effects while
    // still locked, and carries them out after the unlock. The result is kept by value, so the
    // callable must return something.
    auto locked = [&](auto&& f) {
        std::unique_lock lock(arena_lock);
        auto r = f(d.arena, d.ctx());
        // Leaves an empty list behind while the lock is held, so no other thread can carry the
        // same effects out twice.
        auto effects = std::exchange(d.arena.pending_effects, {});
        // Nothing here reads the invalidations, so they are cleared to stop them piling up over
        // the run.
        d.arena.placement_invalidations.clear();
        lock.unlock();
        carry_out(fake, effects);
        return r;
    };

    // Nine players start the match; the workers bring more and send some away.
    std::vector<Uuid> first;
    // Done before any thread starts, so the list can later be read by all workers without a lock;
    // nobody changes it again.
    for (int i = 0; i < 9; ++i) first.push_back(d.join("Orvane" + std::to_string(i)));
    d.start();

    std::atomic<bool> done{false};
    std::atomic<int> ticks{0};
    std::thread ticker([&] {
        for (int t = 0; t < 600; ++t) {
            // Both ticks run under one lock, so the one-second step sees the same tick number that
            // the fast step left.
            auto result = locked([](ArenaRuntime& a, const ArenaContext& c) {
                auto fast = a.tick_fast(c);
                std::optional<ScoreboardRenderBatch> board;
                if (a.tick % 20 == 0) board = a.tick_1s(c).scoreboard;
                return std::pair{std::move(fast), std::move(board)};
            });
            // Each trigger is committed under a lock of its own. Workers may change the arena in
            // between, so the commit can meet a player or team that is no longer as it was.
            for (const auto& trig : result.first.trap_triggers)
                (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                    return a.commit_trap_trigger_under_lock(trig, c);
                });
            // Rendering needs only the batch, so it happens without the lock and does not hold up
            // the workers.
            if (result.second) ArenaRuntime::render_scoreboard_batch(*result.second, fake);
            ticks.fetch_add(1, std::memory_order_relaxed);
        }
        done = true;
    });

    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            // A fixed seed for each worker, 1 for the first and 7920 for the second, so their
            // choices differ. The interleaving of the threads still varies from run to run.
            std::mt19937 rng(static_cast<unsigned>(w) * 7919U + 1U);
            // Each worker starts with one of the nine players. The ninth belongs to no worker and
            // takes part only as a target.
            std::vector<Uuid> mine{first[static_cast<std::size_t>(w)]};
            int n = 0;
            // Ends after 400 steps or when the ticker is done, whichever comes first.
            while (!done && n < 400) {
                ++n;
                // The list never runs empty, because the leave case spares its first entry; the
                // modulo therefore never divides by zero.
                const Uuid u = mine[rng() % mine.size()];
                const Uuid other = first[rng() % first.size()];
                switch (rng() % 8) {
                    case 0: {
                        // Worker and step number make the name unique across threads, as in
                        // Dizer3_17.
                        const std::string name =
                            "Dizer" + std::to_string(w) + "_" + std::to_string(n);
                        const Uuid fresh = fake.add_player(name, "dz_lobby");
                        // Check and join share one lock, so no other worker can take the place
                        // between them.
                        auto ok = locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            auto r = a.prepare_join(c);
                            if (r) r = a.commit_join(fresh, name, c);
                            return r;
                        });
                        // Only players the arena admitted are used in later steps.
                        if (ok) mine.push_back(fresh);
                        break;
                    }
                    case 1:
                        if (mine.size() > 1) {
                            // Picks an index from 1 to the last. The check for more than one entry
                            // also keeps the divisor above zero.
                            const std::size_t i = 1 + rng() % (mine.size() - 1);
                            locked([&](ArenaRuntime& a, const ArenaContext& c) {
                                a.leave_player(mine[i], (rng() & 1U) != 0, c);
                                // The value means nothing; the wrapper needs a result to store.
                                return 0;
                            });
                            mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(i));
                        }
                        break;
                    case 2:
                        (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            // The numbers are drawn without regard to what the player has open, so
                            // clicks that match nothing are tried as well.
                            return a.plan_inventory_click_with_item(
                                u, static_cast<std::uint8_t>(rng() % 4),
                                static_cast<std::int32_t>(rng() % 70),
                                static_cast<std::int32_t>(rng() % 9),
                                static_cast<std::int32_t>(rng() % 7), std::nullopt, c.hooks,
                                c.srv());
                        });
                        break;
                    case 3: {
                        float amount = 3.0F;
                        (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            // The target may be the attacker himself, since both can be the
                            // worker's first player.
                            return a.handle_player_damage(other, u, amount,
                                                          plugin::DamageCause::Melee, c);
                        });
                        break;
                    }
                    case 4:
                        (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            return a.open_shop(u, c.hooks, c.srv());
                        });
                        break;
                    case 5: {
                        // Refills the stack each time, so earlier throws cannot leave the player
                        // without a fireball.
                        fake.set_slot_direct(u, 36, ItemStack{385, 4, 0, std::nullopt});
                        const auto at = fake.get_player(u);
                        // Leaves only the switch; the worker goes on with its next step.
                        if (!at) break;
                        (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            return a.execute_special_item(u, SpecialItemKind::Fireball,
                                                          at->location, 0, 385, std::nullopt, 255,
                                                          c.srv());
                        });
                        break;
                    }
                    case 6: {
                        const std::int32_t entity = static_cast<std::int32_t>(rng() % 64);
                        (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            // The id is a random number below 64 and need not belong to any
                            // entity.
                            return a.handle_entity_attack(u, EntityId(entity), c.hooks, c.srv());
                        });
                        break;
                    }
                    default:
                        (void)locked([&](ArenaRuntime& a, const ArenaContext& c) {
                            // Only the preparation is run and its result is dropped, also for
                            // players who never left.
                            return a.prepare_rejoin(u, c.english());
                        });
                        break;
                }
            }
        });
    }
    // The ticker does not wait for the workers and they have a step limit, so both joins come to
    // an end.
    for (auto& t : workers) t.join();
    ticker.join();
    EXPECT_EQ(ticks.load(), 600);
    // No thread is left by now, but the arena is still read under its lock, as everywhere else.
    std::lock_guard lock(arena_lock);
    // Every player is counted once, in the match or holding a reconnect slot.
    for (const auto& [u, p] : d.arena.players) EXPECT_FALSE(d.arena.disconnected.contains(u));
}

}  // namespace
}  // namespace orvane::dizeraz::test
