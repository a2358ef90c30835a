// Connections, the tick's decay, settings reloads, recent-change writers and
// the pruner on one engine at once.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/anticheat/check_engine.hpp"

namespace {

using namespace orvane::anticheat;
using orvane::types::BlockPos;
using orvane::types::Location;

// Holds no state, so one instance can be read by all threads at once without a lock. Block lookups
// give 0, chunks count as loaded, and sample_box leaves the caller's buffer untouched.
class NoWorld final : public orvane::world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const BlockPos&) const override { return 0; }
    bool is_chunk_loaded(std::string_view, const BlockPos&) const override { return true; }
    void sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::size_t,
                    std::size_t, std::size_t, std::uint16_t*, std::size_t) const override {}
};

// Splits n over the last two bytes, high byte first, so ids above 255 stay distinct: 502 gives
// bytes 1 and 246.
orvane::common::Uuid id_of(int n) {
    orvane::common::Uuid id;
    id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
    id.bytes[15] = static_cast<std::uint8_t>(n);
    return id;
}

TEST(EngineStress, ConnectionsDecayReloadsAndRecentChangesTogether) {
    auto engine = CheckEngine::with_language({}, 1);
    const NoWorld world;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    constexpr int kConnections = 6;
    for (int c = 0; c < kConnections; ++c) {
        threads.emplace_back([&, c] {
            for (int round = 0; round < 40; ++round) {
                // Each connection cycles through three ids of its own, such as 200, 201 and 202
                // for c = 2. No two connections share a player, yet each id joins again after it
                // has quit.
                const auto me = id_of(c * 100 + round % 3);
                engine->on_player_join(me, "Bot", "dz_arena", Location{0, 64, 0, 0, 0, true}, 0);
                engine->set_alerts(me, (round & 1) != 0);
                for (int i = 0; i < 60; ++i) {
                    const std::uint64_t now = engine->elapsed_ms();
                    if (auto tx = engine->next_transaction_id(me)) {
                        // Recorded before the answer below and on the same thread, so the response
                        // finds its id already registered.
                        engine->record_outbound_transaction(me, *tx,
                                                            tx::Velocity{0.1, 0.2, 0.1, 0, false});
                        engine->on_transaction_response(me, *tx, now);
                    }
                    engine->check_movement_detailed(
                        me, "dz_arena", Location{i * 0.1, 64, 0, 0, 0, true}, world, now, 0, true);
                    // The hotbar has slots 0 to 8, so every tenth pass sends 9, one past its end.
                    engine->check_held_slot(me, static_cast<std::int16_t>(i % 10));
                    engine->check_window_click(me, 0, static_cast<std::int16_t>(i), 0,
                                               static_cast<std::uint8_t>(i % 8), now);
                    // The last component is not a number, so the engine also meets non-finite
                    // input while other threads are busy.
                    engine->register_knockback(me, 0.3, 0.4, std::nan(""));
                    // Connection, step and round together make each position unique, 14400 over
                    // the whole test, so the recent-place store keeps receiving new entries.
                    const BlockPos pos{c, i, round};
                    engine->record_recent_block_places("dz_arena", std::span(&pos, 1));
                    engine->toggle_alerts(me);
                    (void)engine->get_violations(me);
                }
                engine->on_player_quit(me);
            }
        });
    }
    threads.emplace_back([&] {
        std::uint64_t tick = 0;
        while (!stop.load()) {
            engine->tick_decay(++tick, 20);
            (void)engine->alert_subscribers();
        }
    });
    threads.emplace_back([&] {
        bool on = false;
        while (!stop.load()) {
            // Works on a copy and writes the whole of it back. This is the only thread that does
            // so, hence no other update can be lost between the read and the write.
            auto config = engine->config();
            config.vl_decay_amount = on ? 1.0 : 1.5;
            engine->update_config(config);
            engine->set_check_enabled(CheckType::BadPackets, on);
            on = !on;
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {
        while (!stop.load()) {
            const std::pair<BlockPos, std::uint16_t> b{BlockPos{1, 2, 3}, 16};
            engine->record_recent_block_breaks_at("dz_arena", std::span(&b, 1),
                                                  engine->elapsed_ms());
            // The time passed lies ten seconds ahead of the clock, so entries written a moment ago
            // already look old to the pruner while the connections add more.
            engine->recent_places().maybe_prune(engine->elapsed_ms() + 10000);
            engine->recent_breaks().maybe_prune(engine->elapsed_ms() + 10000);
        }
    });
    // The connections fill the first six places and end by themselves. The loops behind them run
    // until stop is set, so joining those first would never return.
    for (int c = 0; c < kConnections; ++c) threads[static_cast<std::size_t>(c)].join();
    stop = true;
    for (std::size_t i = kConnections; i < threads.size(); ++i) threads[i].join();
    // Each round ends with a quit, so no player and no alert subscription may outlive the
    // connections.
    EXPECT_EQ(engine->player_count(), 0U);
    EXPECT_TRUE(engine->alert_subscribers().empty());
}

// Connections moving through refs they keep while their players quit and join again
// under them, an attacker writing where he saw them, and readers of those spots.
TEST(EngineStress, KeptRefsRaceQuitsRejoinsAndSightings) {
    auto engine = CheckEngine::with_language({}, 1);
    const NoWorld world;
    constexpr int kPlayers = 4;
    const Location spawn{0, 64, 0, 0, 0, true};
    for (int n = 0; n < kPlayers; ++n)
        engine->on_player_join(id_of(n), "Bot", "dz_arena", spawn, 0);
    // Id 99 lies outside the range the registry thread cycles through, so the attacker stays
    // joined until the end.
    engine->on_player_join(id_of(99), "Fighter", "dz_arena", spawn, 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> movers;
    for (int n = 0; n < kPlayers; ++n) {
        movers.emplace_back([&, n] {
            const auto me = id_of(n);
            PlayerRef ref = engine->player_ref(me);
            for (int i = 0; i < 400; ++i) {
                // Between these fetches a ref serves 50 moves, during which the registry thread
                // may have removed and rejoined its player.
                if (i % 50 == 0) ref = engine->player_ref(me);  // as a connection joining again
                const Location at{i * 0.01, 64, 0, 0, 0, true};
                (void)engine->check_movement_with_ref(ref, me, "dz_arena", at, world,
                                                      engine->elapsed_ms(), 0, true);
            }
        });
    }
    std::thread registry([&] {
        // Stop is read only between rounds, so a quit is always followed by its join. The check
        // after the threads end relies on this to find player 0 present.
        for (int round = 0; !stop.load(); ++round) {
            const auto who = id_of(round % kPlayers);
            engine->on_player_quit(who);
            engine->on_player_join(who, "Bot", "dz_arena", spawn, 0);
        }
    });
    std::thread watcher([&] {
        for (int round = 0; !stop.load(); ++round) {
            const auto who = id_of(round % kPlayers);
            (void)engine->check_attack(id_of(99), who, 7, world, spawn, engine->elapsed_ms(), 0);
            (void)engine->last_location(who);
        }
    });
    for (auto& t : movers) t.join();
    stop = true;
    registry.join();
    watcher.join();
    EXPECT_TRUE(engine->last_location(id_of(0)));
    for (int n = 0; n < kPlayers; ++n) engine->on_player_quit(id_of(n));
    engine->on_player_quit(id_of(99));
    EXPECT_EQ(engine->player_count(), 0U);
    // Moves made through refs from before a quit must not have left a location behind for a player
    // who is gone.
    for (int n = 0; n < kPlayers; ++n) EXPECT_FALSE(engine->last_location(id_of(n))) << n;
}

}  // namespace
