// The tick loop: the server's clock. One task that runs the periodic work of
// the whole server at the configured rate, skipping ticks that fell due while
// a tick ran long, measuring TPS and starting auto-saves.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "orvane/server/server.hpp"

namespace orvane::server {

class ConnectedPlayer;

// Whether a per-player step of every `period` ticks falls on tick `n` for
// `p`: the steps are spread over the cycle by entity id.
bool due_for(const ConnectedPlayer& p, std::uint64_t n, std::uint64_t period);

// max(1000 / max(tps, 1), 1) ms.
std::chrono::milliseconds tick_period(std::uint32_t tps);
// auto_save_interval_secs x max(tps, 1) ticks, saturating; 0 never.
std::uint64_t auto_save_interval_ticks(std::uint64_t interval_secs, std::uint32_t tps);

// The fixed-rate schedule: the first tick at once, then every period from
// the start; ticks that fell due while one ran are skipped.
class TickSchedule {
public:
    TickSchedule(std::chrono::steady_clock::time_point start,
                 std::chrono::steady_clock::duration period)
        : start_(start), period_(period) {}
    std::chrono::steady_clock::time_point next() const { return start_ + period_ * index_; }
    // After a tick ran, at `now`: the next due instant is the first multiple of
    // the period after the one just run that is not already past.
    void advance(std::chrono::steady_clock::time_point now);

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::duration period_;
    std::uint64_t index_ = 0;
};

// TPS over the last 20 tick intervals, never above the configured rate.
class TpsMeter {
public:
    explicit TpsMeter(std::uint32_t configured_tps)
        : cap_(configured_tps == 0 ? 1.0 : configured_tps) {}
    // The new TPS when 21 instants are known, else none.
    std::optional<double> record(std::chrono::steady_clock::time_point now);

private:
    double cap_;
    std::deque<std::chrono::steady_clock::time_point> samples_;
};

// Tick durations over a window, read out by the operator's meter: TPS over
// the window and the duration percentiles of the ticks run in it.
class TickMeter {
public:
    using Clock = std::chrono::steady_clock;
    explicit TickMeter(Clock::time_point start) : since_(start) { took_ms_.reserve(1280); }
    void record(Clock::duration took);
    struct Window {
        std::uint64_t ticks = 0;
        double secs = 0;
        double tps = 0;
        double p50_ms = 0;
        double p99_ms = 0;
        double max_ms = 0;
    };
    // The window since the last take (or the start); a new one begins at `now`.
    Window take(Clock::time_point now);
    Clock::time_point since() const { return since_; }

private:
    Clock::time_point since_;
    std::vector<float> took_ms_;  // reused from window to window
};

// Runs until the shutdown flag is set.
asio::awaitable<void> run_tick_loop(std::shared_ptr<ServerInner> server);

// One tick's work with tick number `n`.
void run_one_tick(ServerInner& server, std::uint64_t n);

// Starts an auto-save on the blocking pool unless one is running; true when started.
bool start_auto_save(const std::shared_ptr<ServerInner>& server);

}  // namespace orvane::server
