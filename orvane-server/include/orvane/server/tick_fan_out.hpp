// A pass of the tick cut into parts that the tick's thread and a few helpers
// take in turn. The tick's thread takes parts too and waits only for parts a
// helper has already begun: a helper that starts late finds nothing left, so
// a busy or absent helper never holds the tick up. With no scope open on the
// calling thread every part runs there, in order.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace orvane::server {

class TickFanOut {
public:
    using Job = std::move_only_function<void()>;
    // Starts a helper job on some other thread.
    using Post = std::move_only_function<void(Job)>;

    // Within the scope, on this thread, `run` may ask up to `helpers` helpers
    // through `post`; a part holds at least `min_part` items.
    TickFanOut(Post post, std::size_t helpers, std::size_t min_part);
    ~TickFanOut();
    TickFanOut(const TickFanOut&) = delete;
    TickFanOut& operator=(const TickFanOut&) = delete;

    // How many parts a pass over `items` is cut into here: 1 with no scope.
    static std::size_t parts_for(std::size_t items);

    // Calls `part(k)` once for each k below `parts`, on this thread and on
    // the helpers, and returns when every call has returned. What a part
    // wrote is seen by the caller afterwards. A part that threw rethrows here.
    template <class Part>
    static void run(std::size_t parts, Part&& part) {
        using Fn = std::remove_reference_t<Part>;
        run_parts(
            parts, [](void* ctx, std::size_t k) { (*static_cast<Fn*>(ctx))(k); },
            const_cast<void*>(static_cast<const void*>(&part)));
    }

private:
    static void run_parts(std::size_t parts, void (*call)(void*, std::size_t), void* ctx);

    TickFanOut* outer_;
    Post post_;
    std::size_t helpers_;
    std::size_t min_part_;
};

}  // namespace orvane::server
