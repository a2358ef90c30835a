// Running a blocking job on the blocking pool and awaiting its result from a
// task, without holding up the task's worker thread.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include <asio/post.hpp>

#include "orvane/server/async/oneshot.hpp"
#include "orvane/server/runtime.hpp"

namespace orvane::server {

// fn() on the blocking pool; its result, or its exception rethrown here.
template <class F, class R = std::invoke_result_t<F>>
    requires(!std::is_void_v<R>)
asio::awaitable<R> run_blocking(F fn) {
    using Outcome = std::variant<R, std::exception_ptr>;
    auto [sender, rx] = async::make_oneshot<Outcome>();
    asio::post(blocking_pool(), [fn = std::move(fn), tx = std::move(sender)]() mutable {
        try {
            tx.send(Outcome(std::in_place_index<0>, fn()));
        } catch (...) {
            tx.send(Outcome(std::in_place_index<1>, std::current_exception()));
        }
    });
    auto got = co_await rx.receive();
    if (!got) throw std::runtime_error("blocking job dropped");
    if (got->index() == 1) std::rethrow_exception(std::get<1>(*got));
    co_return std::move(std::get<0>(*got));
}

template <class F>
    requires std::is_void_v<std::invoke_result_t<F>>
asio::awaitable<void> run_blocking(F fn) {
    auto job = [fn = std::move(fn)]() mutable {
        fn();
        return true;
    };
    (void)co_await run_blocking(std::move(job));
}

}  // namespace orvane::server
