// Racing a connection's awaited operation against a deadline and against the
// server's shutdown watch. The loser is cancelled and has finished before the
// race returns, so nothing it touched is still in use.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "orvane/server/async/watch.hpp"

namespace orvane::server::network {

using Clock = std::chrono::steady_clock;

// Sleeps for `d` without throwing; false when cancelled.
inline asio::awaitable<bool> sleep_for(Clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    auto [ec] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    co_return !ec;
}

// The operation's result, or none when `d` passed first (a zero duration
// fails at once without starting the operation).
template <class T>
asio::awaitable<std::optional<T>> with_timeout(Clock::duration d, asio::awaitable<T> op) {
    using namespace asio::experimental::awaitable_operators;
    if (d <= Clock::duration::zero()) co_return std::nullopt;
    auto r = co_await (std::move(op) || sleep_for(d));
    if (r.index() == 0) co_return std::move(std::get<0>(r));
    co_return std::nullopt;
}

// How a raced read ended.
enum class RaceEnd { done, timed_out, shutdown };

template <class T>
struct Raced {
    RaceEnd end = RaceEnd::timed_out;
    std::optional<T> value;  // set when end == done
};

// The operation raced against `d` and against any change of `shutdown`.
template <class T>
asio::awaitable<Raced<T>> race_shutdown(Clock::duration d, async::WatchReceiver<bool>& shutdown,
                                        asio::awaitable<T> op) {
    using namespace asio::experimental::awaitable_operators;
    if (d <= Clock::duration::zero()) co_return Raced<T>{RaceEnd::timed_out, std::nullopt};
    auto r = co_await (std::move(op) || sleep_for(d) || shutdown.changed());
    switch (r.index()) {
        case 0:
            co_return Raced<T>{RaceEnd::done, std::move(std::get<0>(r))};
        case 1:
            co_return Raced<T>{RaceEnd::timed_out, std::nullopt};
        default:
            co_return Raced<T>{RaceEnd::shutdown, std::nullopt};
    }
}

// Time left until `deadline`, never negative.
inline Clock::duration time_left(Clock::time_point deadline) {
    const auto now = Clock::now();
    return deadline > now ? deadline - now : Clock::duration::zero();
}

// now + d, or the farthest representable instant when that would overflow.
inline Clock::time_point saturating_deadline(Clock::duration d) {
    const auto now = Clock::now();
    if (d > Clock::time_point::max() - now) return Clock::time_point::max();
    return now + d;
}

}  // namespace orvane::server::network
