// The tick's passes cut into parts for the tick's thread and its helpers.
#include "orvane/server/tick_fan_out.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace orvane::server {

namespace {

thread_local TickFanOut* t_fan_out = nullptr;

// One pass: parts are claimed by number, so each runs once, wherever.
struct Pass {
    Pass(std::size_t n, void (*c)(void*, std::size_t), void* x) : parts(n), call(c), ctx(x) {}
    const std::size_t parts;
    void (*const call)(void*, std::size_t);
    void* const ctx;  // touched only for a claimed part, all of which end before the pass
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint32_t> done{0};  // a futex word: the caller sleeps on it
    std::mutex failed_mutex;
    std::exception_ptr failed;  // the first part that threw
};

void take_parts(Pass& pass) {
    for (;;) {
        const std::size_t k = pass.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= pass.parts) return;
        try {
            pass.call(pass.ctx, k);
        } catch (...) {
            std::lock_guard lock(pass.failed_mutex);
            if (!pass.failed) pass.failed = std::current_exception();
        }
        if (pass.done.fetch_add(1, std::memory_order_acq_rel) + 1 == pass.parts)
            pass.done.notify_all();
    }
}

}  // namespace

TickFanOut::TickFanOut(Post post, std::size_t helpers, std::size_t min_part)
    : outer_(t_fan_out),
      post_(std::move(post)),
      helpers_(helpers),
      min_part_(std::max<std::size_t>(min_part, 1)) {
    t_fan_out = this;
}

TickFanOut::~TickFanOut() {
    t_fan_out = outer_;
}

std::size_t TickFanOut::parts_for(std::size_t items) {
    const TickFanOut* s = t_fan_out;
    if (s == nullptr || s->helpers_ == 0 || !s->post_) return 1;
    // A few parts per thread: one slow part leaves the others to those who are free.
    const std::size_t most = 4 * (s->helpers_ + 1);
    return std::clamp<std::size_t>(items / s->min_part_, 1, most);
}

void TickFanOut::run_parts(std::size_t parts, void (*call)(void*, std::size_t), void* ctx) {
    TickFanOut* s = t_fan_out;
    if (s == nullptr || parts <= 1 || s->helpers_ == 0 || !s->post_) {
        for (std::size_t k = 0; k < parts; ++k) call(ctx, k);
        return;
    }
    auto pass = std::make_shared<Pass>(parts, call, ctx);
    const std::size_t helpers = std::min(s->helpers_, parts - 1);
    for (std::size_t i = 0; i < helpers; ++i) s->post_([pass] { take_parts(*pass); });
    take_parts(*pass);
    // Only parts a helper has begun are left: wait for their ends.
    for (std::uint32_t d = pass->done.load(std::memory_order_acquire); d != parts;
         d = pass->done.load(std::memory_order_acquire))
        pass->done.wait(d, std::memory_order_acquire);
    if (pass->failed) std::rethrow_exception(pass->failed);
}

}  // namespace orvane::server
