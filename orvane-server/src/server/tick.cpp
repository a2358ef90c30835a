// The tick loop and its phases.
#include "orvane/server/tick.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>

#include "orvane/anticheat/engine.hpp"
#include "orvane/common/log.hpp"
#include "orvane/plugin/events/core.hpp"
#include "orvane/plugin/scheduler.hpp"
#include "orvane/server/chunks/idle.hpp"
#include "orvane/server/chunks/stream.hpp"
#include "orvane/server/game.hpp"
#include "orvane/server/keepalive.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/registry.hpp"
#include "orvane/server/runtime.hpp"
#include "orvane/server/tick_deferral.hpp"
#include "orvane/server/tick_fan_out.hpp"
#include "orvane/server/tracking/npc_view.hpp"
#include "orvane/server/tracking/players.hpp"
#include "orvane/server/tracking/roster.hpp"

namespace orvane::server {

namespace {
constexpr common::log::Logger logger{"orvane_server"};
// The meter line has a target of its own so it can be switched on alone.
constexpr common::log::Logger meter_logger{"orvane_server::tick"};
using Clock = std::chrono::steady_clock;

// Seconds between two meter lines; ORVANE_TICK_METER_SECS shortens it for load runs.
Clock::duration meter_interval() {
    if (const char* v = std::getenv("ORVANE_TICK_METER_SECS"); v && *v) {
        const long secs = std::strtol(v, nullptr, 10);
        if (secs > 0) return std::chrono::seconds(secs);
    }
    return std::chrono::seconds(60);
}

// A tick or a wait this late is reported; one warning per interval at most.
constexpr auto kBehindWarnAt = std::chrono::seconds(1);
constexpr auto kBehindWarnEvery = std::chrono::seconds(10);

double to_ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

thread_local TickDeferral* t_deferral = nullptr;

// The fewest items a part of a split pass holds: below this a hand-off costs
// more than it saves.
constexpr std::size_t kTickPartItems = 64;

// Each job on a connection worker, with the server kept alive until it ran.
void hand_to_workers(const std::shared_ptr<ServerInner>& server, const Executor& tick_executor,
                     std::vector<TickDeferral::Job> jobs) {
    for (auto& job : jobs) {
        asio::post(connection_executor(tick_executor), [server, job = std::move(job)]() mutable {
            OutboundWakeBatch wakes;
            job();
        });
    }
}
}  // namespace

TickDeferral::TickDeferral() : outer_(t_deferral) {
    t_deferral = this;
}

TickDeferral::~TickDeferral() {
    t_deferral = outer_;
    for (auto& job : jobs_) job();  // never taken: nothing is lost
}

std::vector<TickDeferral::Job> TickDeferral::take() {
    return std::exchange(jobs_, {});
}

bool TickDeferral::active() {
    return t_deferral != nullptr;
}

void TickDeferral::run_or_defer(Job job) {
    if (auto* d = t_deferral) {
        d->jobs_.push_back(std::move(job));
        return;
    }
    job();
}

void TickMeter::record(Clock::duration took) {
    took_ms_.push_back(static_cast<float>(to_ms(took)));
}

TickMeter::Window TickMeter::take(Clock::time_point now) {
    Window w;
    w.ticks = took_ms_.size();
    w.secs = std::chrono::duration<double>(now - since_).count();
    w.tps = w.secs > 0 ? static_cast<double>(w.ticks) / w.secs : 0;
    if (!took_ms_.empty()) {
        auto at = [&](double q) {
            const auto k =
                std::min(took_ms_.size() - 1,
                         static_cast<std::size_t>(q * static_cast<double>(took_ms_.size())));
            std::nth_element(took_ms_.begin(), took_ms_.begin() + static_cast<std::ptrdiff_t>(k),
                             took_ms_.end());
            return static_cast<double>(took_ms_[k]);
        };
        w.p50_ms = at(0.5);
        w.p99_ms = at(0.99);
        w.max_ms = *std::max_element(took_ms_.begin(), took_ms_.end());
    }
    took_ms_.clear();
    since_ = now;
    return w;
}

std::chrono::milliseconds tick_period(std::uint32_t tps) {
    const std::uint32_t rate = std::max<std::uint32_t>(tps, 1);
    return std::chrono::milliseconds(std::max<std::uint32_t>(1000 / rate, 1));
}

std::uint64_t auto_save_interval_ticks(std::uint64_t interval_secs, std::uint32_t tps) {
    const std::uint64_t rate = std::max<std::uint32_t>(tps, 1);
    if (interval_secs > std::numeric_limits<std::uint64_t>::max() / rate)
        return std::numeric_limits<std::uint64_t>::max();
    return interval_secs * rate;
}

void TickSchedule::advance(Clock::time_point now) {
    ++index_;
    if (now >= next()) {
        const auto behind = (now - start_) / period_;  // whole periods elapsed
        index_ = static_cast<std::uint64_t>(behind) + 1;
    }
}

std::optional<double> TpsMeter::record(Clock::time_point now) {
    samples_.push_back(now);
    if (samples_.size() <= 20) return std::nullopt;
    const Clock::time_point oldest = samples_.front();
    samples_.pop_front();
    const double s = std::chrono::duration<double>(now - oldest).count();
    if (s <= 0) return std::nullopt;
    return std::min(20.0 / s, cap_);
}

bool start_auto_save(const std::shared_ptr<ServerInner>& server) {
    if (!server->save_gate.try_begin()) return false;
    asio::post(blocking_pool(), [server] {
        SaveGate::Scope scope(server->save_gate);
        try {
            auto saved = server->worlds->save_all();
            if (!saved) logger.error("定时自动保存世界失败", {{"error", saved.error()}});
        } catch (const std::exception& e) {
            logger.error("定时自动保存世界失败", {{"error", std::string_view(e.what())}});
        }
    });
    return true;
}

bool due_for(const ConnectedPlayer& p, std::uint64_t n, std::uint64_t period) {
    const std::uint64_t id =
        static_cast<std::uint64_t>(std::max<std::int32_t>(p.entity_id.value, 0));
    return (n + id) % period == 0;
}

namespace {

void send_time_updates(ServerInner& server) {
    for (const auto& [name, map] : server.players_by_world.snapshot()) {
        std::vector<std::shared_ptr<ConnectedPlayer>> viewers;
        {
            auto players = map->players.read();
            viewers.reserve(players->size());
            for (const auto& [uuid, p] : *players) viewers.push_back(p);
        }
        if (viewers.empty()) continue;
        auto world = server.worlds->get_world(name);
        if (!world) continue;
        send_packet_to_viewers(viewers, protocol::packets::play::clientbound::TimeUpdate{
                                            world->world_age(), world->time_of_day()});
    }
}

}  // namespace

void run_one_tick(ServerInner& server, std::uint64_t n) {
    // The joins and leaves since the last tick, before anything else looks at who is online.
    if (server.game) flush_roster(server.game->tracking);
    server.worlds->tick_all();
    const auto online = server.online_list();
    const ServerInner::OnlineList& snapshot = *online;
    run_game_tick_phases(server, n, snapshot);
    if (server.chunks) {
        if (server.pending_chunk_resyncs.load(std::memory_order_acquire) != 0)
            flush_due_chunk_resyncs_with_snapshot(*server.chunks, Clock::now(), snapshot);
        if (server.pending_chunk_stream_players.load(std::memory_order_acquire) != 0)
            flush_pending_chunk_streams_with_snapshot(*server.chunks, snapshot);
    }
    if (n % 20 == 0) {
        if (!snapshot.empty()) send_time_updates(server);
        flush_dirty_pings(server, snapshot);
    }
    keepalive_tick_with_snapshot(server, n, Clock::now(), snapshot);
    if (server.game) {
        const TrackingContext& tracking = server.game->tracking;
        if (snapshot.size() > 32) {
            // A crowded world's positions are taken once a tick, for its viewers
            // due now and for the syncs its players' moves bring until the next.
            std::vector<std::string> crowded;
            for (const auto& [world, map] : server.players_by_world.snapshot()) {
                if (map->players.read()->size() > kSmallWorldPlayers) {
                    publish_world_player_positions(server, world);
                    crowded.push_back(world);
                }
            }
            // A world crowded only since is counted again.
            sync_due_viewer_players(tracking, snapshot, n, crowded);
        }
        if (!snapshot.empty() && server.game->entities.npcs.size() != 0) {
            for (const auto& p : snapshot)
                if (due_for(*p, n, 10)) sync_viewer_npcs(tracking, *p);
        }
    }
    // The anticheat's decay runs after the world tick, before the plug-in tasks.
    if (server.anticheat) server.anticheat->tick_decay(n, server.config.performance.tps);
    if (server.scheduler && server.handle) server.scheduler->tick(n, *server.handle);
    plugin::ServerTickEvent tick_event;
    tick_event.tick = n;
    server.event_bus->fire(tick_event);
}

namespace {

// Ends the tick's wait once the shutdown comes. Watching it beside the
// timer on every tick spawned a wait of its own, with its frames, each time.
asio::awaitable<void> cancel_on_shutdown(async::WatchReceiver<bool> shutdown,
                                         std::weak_ptr<asio::steady_timer> timer) {
    while (!shutdown.get())
        if (!co_await shutdown.changed()) co_return;
    if (const auto t = timer.lock()) t->cancel();
}

}  // namespace

asio::awaitable<void> run_tick_loop(std::shared_ptr<ServerInner> server) {
    auto shutdown = server->subscribe_shutdown();
    const std::uint32_t tps = server->config.performance.tps;
    const std::uint64_t save_every =
        auto_save_interval_ticks(server->config.world.auto_save_interval_secs, tps);
    TickSchedule schedule(Clock::now(), tick_period(tps));
    TpsMeter meter(tps);
    TickMeter tick_meter(Clock::now());
    const Clock::duration meter_every = meter_interval();
    std::optional<Clock::time_point> last_behind_warning;
    std::uint64_t counter = 0;
    const Executor executor = co_await asio::this_coro::executor;
    const auto timer = std::make_shared<asio::steady_timer>(executor);
    // On the tick's own executor: the cancel never meets a wait being armed.
    asio::co_spawn(executor, cancel_on_shutdown(server->subscribe_shutdown(), timer),
                   asio::detached);
    // The connection workers lend a hand with the tick's largest passes.
    const std::size_t helpers = connection_worker_count(executor);
    // Joins and leaves wait for the next tick while ticks run; what waits when they end goes out.
    struct RosterHold {
        ServerInner* server;
        explicit RosterHold(ServerInner* s) : server(s) {
            if (server->game) set_roster_batching(server->game->tracking, true);
        }
        ~RosterHold() {
            if (server->game) set_roster_batching(server->game->tracking, false);
        }
        RosterHold(const RosterHold&) = delete;
        RosterHold& operator=(const RosterHold&) = delete;
    } roster_hold(server.get());

    for (;;) {
        if (shutdown.get()) break;
        timer->expires_at(schedule.next());
        (void)co_await timer->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        if (shutdown.get()) break;

        const std::uint64_t n = ++counter;
        server->current_tick_value.store(n, std::memory_order_release);
        const Clock::time_point now = Clock::now();
        const Clock::duration late = now - schedule.next();
        if (auto measured = meter.record(now)) {
            auto lock = server->tps.lock();
            *lock = *measured;
        }
        std::vector<TickDeferral::Job> handed;
        {
            // The tick's sends wake each connection once, when the tick's work is done.
            OutboundWakeBatch wakes;
            TickDeferral deferral;
            TickFanOut fan_out(
                [&executor](TickFanOut::Job job) {
                    const Executor helper = connection_executor(executor);
                    asio::post(helper, std::move(job));
                    hurry_worker(helper);
                },
                helpers, kTickPartItems);
            run_one_tick(*server, n);
            handed = deferral.take();
        }
        if (!handed.empty()) hand_to_workers(server, executor, std::move(handed));
        // Scheduler tasks, the anticheat decay and the tick event run in run_one_tick.
        if (server->save_enabled && save_every != 0 && n % save_every == 0) start_auto_save(server);
        if (server->chunks && (n % kIdleSweepIntervalTicks == 0 ||
                               server->chunks->idle_sweep_backlog->load(std::memory_order_acquire)))
            schedule_idle_chunk_sweep(*server->chunks);
        const Clock::time_point end = Clock::now();
        const Clock::duration took = end - now;
        tick_meter.record(took);
        if ((took >= kBehindWarnAt || late >= kBehindWarnAt) &&
            (!last_behind_warning || end - *last_behind_warning >= kBehindWarnEvery)) {
            last_behind_warning = end;
            logger.warn("tick loop fell behind",
                        {{"tick", n},
                         {"late_ms", static_cast<std::int64_t>(to_ms(late))},
                         {"took_ms", static_cast<std::int64_t>(to_ms(took))}});
        }
        if (end - tick_meter.since() >= meter_every) {
            const TickMeter::Window w = tick_meter.take(end);
            meter_logger.debug("tick meter", {{"tps", w.tps},
                                              {"ticks", w.ticks},
                                              {"secs", w.secs},
                                              {"tick_p50_ms", w.p50_ms},
                                              {"tick_p99_ms", w.p99_ms},
                                              {"tick_max_ms", w.max_ms}});
        }
        schedule.advance(end);
    }
}

}  // namespace orvane::server
