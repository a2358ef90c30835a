// The shutdown supervisor and the running-server handle.
#include "orvane/server/running.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>

#include "orvane/common/log.hpp"
#include "orvane/server/blocking.hpp"
#include "orvane/server/chunk_pool.hpp"
#include "orvane/server/network/timeout.hpp"
#include "texts.hpp"

namespace orvane::server {

namespace {
constexpr common::log::Logger logger{"orvane_server"};
}

void RunningServer::set_supervisor(TaskHandle handle) {
    *supervisor_.lock() = std::move(handle);
}

asio::awaitable<void> RunningServer::wait_stopped() {
    auto stopped = server_->stopped_tx.subscribe();
    co_await stopped.wait_for([](bool v) { return v; });
    std::optional<TaskHandle> handle =
        supervisor_.with_lock([](auto& s) { return std::exchange(s, std::nullopt); });
    if (handle) (void)co_await handle->join();
}

asio::awaitable<void> run_shutdown_supervisor(std::shared_ptr<ServerInner> server,
                                              TaskHandle accept, TaskHandle tick) {
    using namespace asio::experimental::awaitable_operators;
    const auto language = server->config.language;
    auto shutdown = server->subscribe_shutdown();

    // Wait for the shutdown flag, or for a tick loop that ended by itself.
    bool tick_over = false;
    if (!shutdown.get()) {
        auto first = co_await (shutdown.wait_for([](bool v) { return v; }) || tick.join());
        if (first.index() == 1) {
            tick_over = true;
            const std::exception_ptr err = std::get<1>(first);
            if (err) {
                logger.error(
                    "主游戏循环 (run_tick_loop) 发生 panic 异常崩溃，正在触发安全停服保存！",
                    {{"error", exception_text(err)}});
            } else if (!server->is_shutting_down()) {
                logger.error("主游戏循环 (run_tick_loop) 意外退出，正在触发安全停服保存！");
            }
            server->request_shutdown_signal();
        }
    }

    // Kick everyone; each connection task sends its own reason.
    const auto reason =
        types::ChatComponent::from_legacy_str(texts::text("auth.shutting_down").in(language));
    for (const auto& player : server->all_players()) player->kick(reason);

    // No new connections, then no more ticks.
    (void)co_await accept.join();
    if (!tick_over) {
        if (const std::exception_ptr err = co_await tick.join())
            logger.error("主游戏循环 (run_tick_loop) 退出时发生异常",
                         {{"error", exception_text(err)}});
    }

    // Open connections get at most 2 s to close.
    const auto deadline = network::Clock::now() + kConnectionDrainLimit;
    while (server->active_connections.load(std::memory_order_acquire) != 0) {
        const auto left = network::time_left(deadline);
        if (left <= network::Clock::duration::zero()) break;
        // Short slices: a count that reaches 0 between the check and the wait is seen soon.
        (void)co_await (server->connections_closed->notified() ||
                        network::sleep_for(std::min<network::Clock::duration>(
                            left, std::chrono::milliseconds(100))));
    }

    // The chunk load pool stops before the final save, so no load or generation runs during it.
    // Jobs go to run_blocking as named values: g++ 12 destroys a temporary
    // argument of a co_await expression twice.
    if (server->chunk_pool) {
        auto stop_pool = [pool = server->chunk_pool] { pool->shutdown(); };
        co_await run_blocking(std::move(stop_pool));
    }

    // Plug-ins are disabled under the plug-in lock.
    server->disable_plugins();

    // A running auto-save or save-all finishes first; then the final save.
    while (!server->save_gate.try_begin()) co_await server->save_gate.wait_idle();
    SaveGate::Scope final_save(server->save_gate);
    if (server->save_enabled) {
        auto save_job = [server] { return server->worlds->save_all(); };
        auto saved = co_await run_blocking(std::move(save_job));
        if (saved) {
            logger.info(texts::text("start.saved_world_chunks_shutdown").in(language),
                        {{"saved_chunks", static_cast<std::uint64_t>(*saved)}});
        } else {
            logger.error(texts::text("start.failed_save_world_chunks").in(language),
                         {{"error", saved.error()}});
        }
        if (server->data_dir) {
            if (server->operators) server->operators->persist_permissions();
            if (server->ban_list) server->ban_list->persist_bans();
        }
    }

    server->stopped_tx.send(true);
}

}  // namespace orvane::server
