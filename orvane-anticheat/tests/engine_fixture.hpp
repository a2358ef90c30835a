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

    std::shared_ptr<std::atomic<std::uint64_t>> clock =
        std::make_shared<std::atomic<std::uint64_t>>(1000);
    std::shared_ptr<CheckEngine> engine;
    common::Uuid steve = player_id(1);
    types::Location start{100.5, 64.0, -20.5, 90.0F, 10.0F, true};
    std::uint64_t ticks_ = 0;
    std::uint8_t language_;
};

}  // namespace orvane::anticheat::testing
