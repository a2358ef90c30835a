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

class NoWorld final : public orvane::world::BlockLookup {
public:
    std::uint16_t get_block(std::string_view, const BlockPos&) const override { return 0; }
    bool is_chunk_loaded(std::string_view, const BlockPos&) const override { return true; }
    void sample_box(std::string_view, std::int32_t, std::int32_t, std::int32_t, std::size_t,
                    std::size_t, std::size_t, std::uint16_t*, std::size_t) const override {}
};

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
                const auto me = id_of(c * 100 + round % 3);
                engine->on_player_join(me, "Bot", "dz_arena", Location{0, 64, 0, 0, 0, true}, 0);
                engine->set_alerts(me, (round & 1) != 0);
                for (int i = 0; i < 60; ++i) {
                    const std::uint64_t now = engine->elapsed_ms();
                    if (auto tx = engine->next_transaction_id(me)) {
                        engine->record_outbound_transaction(me, *tx,
                                                            tx::Velocity{0.1, 0.2, 0.1, 0, false});
                        engine->on_transaction_response(me, *tx, now);
                    }
                    engine->check_movement_detailed(
                        me, "dz_arena", Location{i * 0.1, 64, 0, 0, 0, true}, world, now, 0, true);
                    engine->check_held_slot(me, static_cast<std::int16_t>(i % 10));
                    engine->check_window_click(me, 0, static_cast<std::int16_t>(i), 0,
                                               static_cast<std::uint8_t>(i % 8), now);
                    engine->register_knockback(me, 0.3, 0.4, std::nan(""));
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
            engine->recent_places().maybe_prune(engine->elapsed_ms() + 10000);
            engine->recent_breaks().maybe_prune(engine->elapsed_ms() + 10000);
        }
    });
    for (int c = 0; c < kConnections; ++c) threads[static_cast<std::size_t>(c)].join();
    stop = true;
    for (std::size_t i = kConnections; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(engine->player_count(), 0U);
    EXPECT_TRUE(engine->alert_subscribers().empty());
}

}  // namespace
