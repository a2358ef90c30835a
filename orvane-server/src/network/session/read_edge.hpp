// A readiness wait on a socket that costs no system call to arm.
//
// Asio arms a plain readiness wait by modifying the socket's epoll entry, so
// that readiness already present is reported again: one epoll_ctl per wait.
// The play loop reads the socket empty itself before it waits, so the next
// edge the kernel reports is all it needs. This wait marks the socket's read
// side as exhausted when it completes; the reactor then queues the next wait
// without touching the kernel, and an edge seen while no wait was queued
// makes the next wait complete at once, so no readiness goes unnoticed.
//
// The wait also tells whether its edge carried a hang-up or an error (a
// reset): those came with the bytes it announced, and no later edge will
// report them, so the reader has to read on until the read fails.
//
// The edge's events are read from the reactor's state without its locks, so
// the socket's context must be run by one thread, as each connection worker
// is: a context that says so in its concurrency hint. Debug builds check it.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include <asio/ip/tcp.hpp>
#include <asio/version.hpp>

#include "orvane/server/runtime.hpp"

// It uses the epoll reactor's internals as Asio 1.22 has them; any other
// Asio takes the plain wait.
#if defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT) && \
    !defined(ASIO_DISABLE_EPOLL) && ASIO_VERSION >= 102200 && ASIO_VERSION < 102300
#define ORVANE_READ_EDGE_WAIT 1
#include <sys/epoll.h>

#include <asio/detail/concurrency_hint.hpp>
#include <asio/detail/handler_alloc_helpers.hpp>
#include <asio/detail/handler_work.hpp>
#include <asio/detail/reactor.hpp>
#include <asio/detail/reactor_op.hpp>
#include <asio/detail/scheduler.hpp>
#include <asio/io_context.hpp>
#endif

namespace orvane::server::network {

#if defined(ORVANE_READ_EDGE_WAIT)
namespace read_edge_detail {

// Reaches the socket's implementation, which Asio keeps protected.
struct SocketAccess : asio::ip::tcp::socket {
    static auto& impl(asio::ip::tcp::socket& s) { return s.*(&SocketAccess::impl_); }
};

using Descriptor = asio::detail::reactor::per_descriptor_data;

// True when the context declares itself run by one thread: the hint the
// scheduler takes for single-threaded (its own test, from the hint alone).
inline bool runs_on_one_thread(asio::execution_context& context) {
    if (!asio::has_service<asio::detail::scheduler>(context)) return false;
    const int hint = asio::use_service<asio::detail::scheduler>(context).concurrency_hint();
    return hint == 1 || !ASIO_CONCURRENCY_HINT_IS_LOCKING(SCHEDULER, hint) ||
           !ASIO_CONCURRENCY_HINT_IS_LOCKING(REACTOR_IO, hint);
}

// The readiness the reactor last collected for a socket, which it keeps in
// the socket's state while it completes that socket's waits. Each connection
// worker is run by one thread, which both collects and completes; with more
// threads another one may be collecting the next edge while a wait is armed.
struct DescriptorAccess : asio::detail::operation {
    static unsigned int last_events(Descriptor d) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
        // The socket's state derives from the operation privately.
        auto* op = (asio::detail::operation*)d;  // NOLINT
#pragma GCC diagnostic pop
        return op->*(&DescriptorAccess::task_result_);
    }
};

template <class Handler, class IoExecutor>
class EdgeWaitOp : public asio::detail::reactor_op {
public:
    ASIO_DEFINE_HANDLER_PTR(EdgeWaitOp);

    EdgeWaitOp(Handler& handler, const IoExecutor& io_ex, Descriptor descriptor)
        : asio::detail::reactor_op(asio::error_code(), &EdgeWaitOp::do_perform,
                                   &EdgeWaitOp::do_complete),
          handler_(std::move(handler)),
          work_(handler_, io_ex),
          descriptor_(descriptor) {}

    // Ready, and nothing is to be tried again before the next edge.
    static status do_perform(asio::detail::reactor_op* base) {
        auto* o = static_cast<EdgeWaitOp*>(base);
        o->hung_up_ = (DescriptorAccess::last_events(o->descriptor_) &
                       (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0;
        return done_and_exhausted;
    }

    // Not completed by an edge (the socket could not be set up): unknown.
    void hung_up_unknown() { hung_up_ = true; }

    static void do_complete(void* owner, asio::detail::operation* base, const asio::error_code&,
                            std::size_t) {
        auto* o = static_cast<EdgeWaitOp*>(base);
        ptr p = {asio::detail::addressof(o->handler_), o, o};
        asio::detail::handler_work<Handler, IoExecutor> w(std::move(o->work_));
        asio::detail::binder2<Handler, asio::error_code, bool> handler(o->handler_, o->ec_,
                                                                       o->hung_up_);
        p.h = asio::detail::addressof(handler.handler_);
        p.reset();
        if (owner) {
            asio::detail::fenced_block b(asio::detail::fenced_block::half);
            w.complete(handler, handler.handler_);
        }
    }

private:
    Handler handler_;
    asio::detail::handler_work<Handler, IoExecutor> work_;
    Descriptor descriptor_;
    bool hung_up_ = false;
};

}  // namespace read_edge_detail
#endif

// Calls `handler(error_code, hung_up)` once the socket is readable; meant for
// a socket that its caller has just read empty: until a read would block, or
// until the kernel said nothing, not even a close, is queued behind the bytes
// read. `hung_up` is true when the edge also brought a hang-up or an error
// (and always for a wait that cannot tell); then only a read that fails or
// would block empties the socket. The socket's context is run by one thread
// (see above), and the wait is armed on it or while nothing runs it.
#if defined(ORVANE_READ_EDGE_WAIT)
namespace read_edge_detail {

template <class Handler, class IoExecutor>
void start_edge_wait(asio::ip::tcp::socket& socket, asio::detail::reactor& reactor,
                     Handler& handler, const IoExecutor& io_ex) {
    using Op = EdgeWaitOp<Handler, IoExecutor>;
    auto& impl = SocketAccess::impl(socket).get_implementation();
    typename Op::ptr p = {asio::detail::addressof(handler), Op::ptr::allocate(handler), nullptr};
    p.p = new (p.v) Op(handler, io_ex, impl.reactor_data_);
    namespace ops = asio::detail::socket_ops;
    if ((impl.state_ & ops::non_blocking) != 0 ||
        ops::set_internal_non_blocking(impl.socket_, impl.state_, true, p.p->ec_)) {
        reactor.start_op(asio::detail::reactor::read_op, impl.socket_, impl.reactor_data_, p.p,
                         false, true);
    } else {
        p.p->hung_up_unknown();
        reactor.post_immediate_completion(p.p, false);
    }
    p.v = p.p = nullptr;
}

}  // namespace read_edge_detail
#endif

// The readiness wait of one socket, for as long as the socket lives. What
// each wait needs of the socket's context is looked up once: its reactor
// (a lookup takes the context's service lock) and, for a worker's own
// context, its executor, which the waits keep instead of the type-erased
// one, whose work tracking a wait would pay on arming and on answering (the
// context counts a pending wait's work itself).
class ReadEdge {
public:
    explicit ReadEdge(asio::ip::tcp::socket& socket) : socket_(socket) {
#if defined(ORVANE_READ_EDGE_WAIT)
        const auto executor = socket.get_executor();
        asio::execution_context& context = asio::query(executor, asio::execution::context);
        assert(read_edge_detail::runs_on_one_thread(context) &&
               "the edge wait needs a context run by one thread");
        reactor_ = &asio::use_service<asio::detail::reactor>(context);
        if (const auto* own = executor_target<asio::io_context::executor_type>(executor))
            own_ = *own;
#endif
    }

    // Calls `handler(error_code, hung_up)` once the socket is readable;
    // meant for a socket that its caller has just read empty: until a read
    // would block, or until the kernel said nothing, not even a close, is
    // queued behind the bytes read. `hung_up` is true when the edge also
    // brought a hang-up or an error (and always for a wait that cannot
    // tell); then only a read that fails or would block empties the socket.
    // The socket's context is run by one thread (see above), and the wait is
    // armed on it or while nothing runs it.
    template <class Handler>
    void async_wait(Handler handler) {
#if defined(ORVANE_READ_EDGE_WAIT)
        if (own_)
            read_edge_detail::start_edge_wait(socket_, *reactor_, handler, *own_);
        else
            read_edge_detail::start_edge_wait(socket_, *reactor_, handler, socket_.get_executor());
#else
        socket_.async_wait(
            asio::ip::tcp::socket::wait_read,
            [h = std::move(handler)](const std::error_code& ec) mutable { h(ec, true); });
#endif
    }

private:
    asio::ip::tcp::socket& socket_;
#if defined(ORVANE_READ_EDGE_WAIT)
    asio::detail::reactor* reactor_ = nullptr;
    std::optional<asio::io_context::executor_type> own_;
#endif
};

// One wait of `ReadEdge` on `socket`.
template <class Handler>
void async_wait_read_edge(asio::ip::tcp::socket& socket, Handler handler) {
    ReadEdge(socket).async_wait(std::move(handler));
}

}  // namespace orvane::server::network
