// Work the tick hands to the connection workers instead of running it itself.
// Within a scope on one thread `run_or_defer` keeps the job for the scope's
// owner to post; on any other thread, or with no scope, it runs the job at once.
#pragma once

#include <functional>
#include <vector>

namespace orvane::server {

class TickDeferral {
public:
    using Job = std::move_only_function<void()>;
    TickDeferral();
    ~TickDeferral();
    TickDeferral(const TickDeferral&) = delete;
    TickDeferral& operator=(const TickDeferral&) = delete;

    // The jobs kept so far, in the order they came.
    std::vector<Job> take();

    static void run_or_defer(Job job);
    // Whether a scope is open on this thread.
    static bool active();

private:
    TickDeferral* outer_;
    std::vector<Job> jobs_;
};

}  // namespace orvane::server
