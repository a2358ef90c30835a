// An engine on a fake clock with one joined player, for the engine tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "orvane/anticheat/check_engine.hpp"
#include "orvane/anticheat/trace.hpp"

namespace orvane::anticheat::testing {

inline common::Uuid player_id(std::uint8_t n) {
    common::Uuid id;
    id.bytes[15] = n;
    id.bytes[0] = 0xD2;
    return id;
}

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(std::uint8_t language = 1) : language_(language) {}

    void SetUp() override { rebuild(types::config::AnticheatConfig{}); }

    void rebuild(types::config::AnticheatConfig config) {
        engine = std::make_shared<CheckEngine>(std::move(config), language_,
                                               [this] { return clock->load(); });
        engine->on_player_join(steve, "Steve", "dz_lobby", start, 0);
    }

    // Runs fn on the joined player's state under its lock.
    template <class Fn>
    auto state(Fn&& fn) {
        return *engine->with_player(steve, std::forward<Fn>(fn));
    }
    void state_do(const std::function<void(PlayerCheckData&)>& fn) {
        ASSERT_TRUE(engine->with_player(steve, fn));
    }
    // Lets the join exemption run out.
    void tick(std::uint64_t n = 1, std::uint32_t tps = 20) {
        for (std::uint64_t i = 0; i < n; ++i) engine->tick_decay(++ticks_, tps);
    }
    void advance(std::uint64_t ms) { clock->fetch_add(ms); }
    // The clock moves on to `until` a millisecond at a time; the server ticks
    // every 50 ms from `tick_at`, on time whatever the client does.
    void advance_ticking(std::uint64_t until, std::uint64_t& tick_at) {
        while (clock->load() < until) {
            advance(1);
            if (clock->load() - tick_at >= 50) {
                tick_at += 50;
                tick();
            }
        }
    }

    // A note of the server's on a trace line, told as the play loop told it,
    // its times `base` later: a stall, what the writes had reached or a write
    // waiting, with the clock at least at when that was told. False for a
    // move's line.
    bool tell_note(const TraceEntry& e, std::uint64_t base) {
        if (const auto* s = std::get_if<TraceStall>(&e)) {
            engine->note_server_stall(steve, base + s->from_ms, base + s->to_ms);
            return true;
        }
        if (const auto* w = std::get_if<TraceWritten>(&e)) {
            if (clock->load() < base + w->told_ms) clock->store(base + w->told_ms);
            engine->note_written_through(steve, w->at_ms == 0 ? 0 : base + w->at_ms);
            return true;
        }
        if (const auto* w = std::get_if<TraceWriteWait>(&e)) {
            if (clock->load() < base + w->told_ms) clock->store(base + w->told_ms);
            engine->note_write_wait(steve, base + w->from_ms, w->to_ms == 0 ? 0 : base + w->to_ms);
            return true;
        }
        return false;
    }

    // A traced hit judged again on `world`: its foe joined and holding the
    // samples the line kept, the fighter with the look, buffers and notes of
    // the server's stall and writes it recorded, the hit read at its time.
    // The reach and hitbox verdict's findings, as the line spells them.
    std::vector<std::string> replay_hit(const TraceHit& h, const world::BlockLookup& world) {
        if (h.lag_compensation_ms != 500) {
            types::config::AnticheatConfig config;
            config.lag_compensation_ms = h.lag_compensation_ms;
            rebuild(std::move(config));
        }
        const common::Uuid foe = player_id(2);
        const types::Location foe_at{h.target_at[0], h.target_at[1], h.target_at[2],
                                     0.0F,           0.0F,           true};
        engine->on_player_join(foe, h.target, "dz_lobby", foe_at, 0);
        EXPECT_TRUE(engine->with_player(foe, [&](PlayerCheckData& t) {
            t.aabb_history.clear();
            t.box_tail.clear();
            t.box_tail_world = t.world;
            for (const TraceSample& s : h.tail) t.box_tail.push_back({s.x, s.y, s.z, s.ms});
            for (const TraceSample& s : h.history) {
                const types::Location at{s.x, s.y, s.z, 0.0F, 0.0F, true};
                t.aabb_history.push_back(AabbSample{t.world, s.ms, at});
            }
            t.transactions.rtt_known = h.target_rtt_ms != 0;
            t.transactions.smoothed_rtt_ms = h.target_rtt_ms;
        }));
        state_do([&](PlayerCheckData& p) {
            p.exempt_ticks = 0;
            p.location = h.at;
            p.last_safe_location = h.before;
            p.last_look_change.reset();
            if (h.look_change)
                p.last_look_change = std::pair{std::pair{static_cast<float>((*h.look_change)[0]),
                                                         static_cast<float>((*h.look_change)[1])},
                                               static_cast<std::uint64_t>((*h.look_change)[2])};
            p.sneaking = h.sneaking;
            p.sneak_changed_ms = h.sneak_changed_ms;
            p.protocol_version = h.protocol;
            p.game_mode = static_cast<std::uint8_t>(h.game_mode);
            p.last_move_without_position = h.no_position;
            p.transactions.rtt_known = h.rtt_known;
            p.transactions.smoothed_rtt_ms = h.rtt_ms;
            p.ping_known = h.ping_known;
            p.ping_ms = h.ping_ms;
            p.combat.reach_buffer = h.reach_buffer;
            p.combat.hitbox_buffer = h.hitbox_buffer;
            p.has_moved = h.has_moved;
            p.combat.miss_counted_move = h.miss_counted ? p.client_tick_count : ~std::uint64_t{0};
            p.combat.pending_attack_look.reset();
            if (h.pending_look) {
                p.combat.pending_attack_look = PendingAttackLook{};
                p.combat.pending_attack_look->at_ms = h.pending_look->first;
                p.combat.pending_attack_look->hitbox_missed = h.pending_look->second;
            }
            p.last_packet_ms = h.last_packet_ms;
            p.last_move_packet_ms = h.last_move_ms;
            p.pending_teleport.reset();
            if (h.teleport_pending) p.pending_teleport = h.at;
            p.teleport_grace_ticks = h.teleport_grace_ticks;
            p.teleport_sent_ms = h.teleport_sent_ms;
            p.server_stall_from_ms = h.stall[0];
            p.server_stall_to_ms = h.stall[1];
            p.timer_backlog_from_ms = h.backlog[0];
            p.timer_backlog_until_ms = h.backlog[1];
            p.timer_backlog_moves = static_cast<std::uint32_t>(h.backlog[2]);
            p.timer_backlog_carry_ms = static_cast<std::uint32_t>(h.backlog[3]);
            p.timer_catchup_from_ms = h.catchup[0];
            p.timer_catchup_until_ms = h.catchup[1];
            p.timer_catchup_moves = static_cast<std::uint32_t>(h.catchup[2]);
            p.written_through_ms = h.written[0];
            p.written_told_ms = h.written[1];
            p.transactions.last_pong_ms = h.heard[0];
            p.transactions.last_rtt_ms = static_cast<std::uint32_t>(h.heard[1]);
            p.transactions.last_answered_sent_ms = h.heard[2];
            p.transactions.last_queued_ms = h.heard[3];
        });
        clock->store(h.ms);
        std::vector<std::string> reach;
        for (const CheckViolation& v :
             engine->check_attack(steve, foe, h.entity_id, world, foe_at, h.ms, ticks_))
            if (v.check == CheckType::Reach) reach.push_back("Reach: " + v.detail);
        return reach;
    }
    // The reach and hitbox findings a traced hit's line recorded.
    static std::vector<std::string> reach_of(const TraceHit& h) {
        std::vector<std::string> reach;
        for (const std::string& f : h.findings)
            if (f.starts_with("Reach: ")) reach.push_back(f);
        return reach;
    }

    std::shared_ptr<std::atomic<std::uint64_t>> clock =
        std::make_shared<std::atomic<std::uint64_t>>(1000);
    std::shared_ptr<CheckEngine> engine;
    common::Uuid steve = player_id(1);
    types::Location start{100.5, 64.0, -20.5, 90.0F, 10.0F, true};
    std::uint64_t ticks_ = 0;
    std::uint8_t language_;
};

}  // namespace orvane::anticheat::testing
