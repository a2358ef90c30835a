// A readiness wait on a socket that costs no system call to arm.
//
// Asio arms a plain readiness wait by modifying the socket's epoll entry, so
// that readiness already present is reported again: one epoll_ctl per wait.
// The play loop reads the socket empty itself before it waits, so the next
// edge the kernel reports is all it needs. This wait marks the socket's read
// side as exhausted when it completes; the reactor then queues the next wait
// without touching the kernel, and an edge seen while no wait was queued
// makes the next wait complete at once, so no readiness goes unnoticed.
#pragma once

#include <utility>

#include <asio/ip/tcp.hpp>
#include <asio/version.hpp>

// It uses the epoll reactor's internals as Asio 1.22 has them; any other
// Asio takes the plain wait.
#if defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT) && \
    !defined(ASIO_DISABLE_EPOLL) && ASIO_VERSION >= 102200 && ASIO_VERSION < 102300
#define ORVANE_READ_EDGE_WAIT 1
#include <asio/detail/handler_alloc_helpers.hpp>
#include <asio/detail/handler_work.hpp>
#include <asio/detail/reactor.hpp>
#include <asio/detail/reactor_op.hpp>
#endif

namespace orvane::server::network {

#if defined(ORVANE_READ_EDGE_WAIT)
namespace read_edge_detail {

// Reaches the socket's implementation, which Asio keeps protected.
struct SocketAccess : asio::ip::tcp::socket {
    static auto& impl(asio::ip::tcp::socket& s) { return s.*(&SocketAccess::impl_); }
};

template <class Handler, class IoExecutor>
class EdgeWaitOp : public asio::detail::reactor_op {
public:
    ASIO_DEFINE_HANDLER_PTR(EdgeWaitOp);

    EdgeWaitOp(Handler& handler, const IoExecutor& io_ex)
        : asio::detail::reactor_op(asio::error_code(), &EdgeWaitOp::do_perform,
                                   &EdgeWaitOp::do_complete),
          handler_(std::move(handler)),
          work_(handler_, io_ex) {}

    // Ready, and nothing is to be tried again before the next edge.
    static status do_perform(asio::detail::reactor_op*) { return done_and_exhausted; }

    static void do_complete(void* owner, asio::detail::operation* base, const asio::error_code&,
                            std::size_t) {
        auto* o = static_cast<EdgeWaitOp*>(base);
        ptr p = {asio::detail::addressof(o->handler_), o, o};
        asio::detail::handler_work<Handler, IoExecutor> w(std::move(o->work_));
        asio::detail::binder1<Handler, asio::error_code> handler(o->handler_, o->ec_);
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
};

}  // namespace read_edge_detail
#endif

// Calls `handler(error_code)` once the socket is readable; meant for a socket
// that its caller has just read until the read would block. A read that only
// came back short is not enough: a close that came with those bytes came on
// the same edge, and this wait would not answer it.
template <class Handler>
void async_wait_read_edge(asio::ip::tcp::socket& socket, Handler handler) {
#if defined(ORVANE_READ_EDGE_WAIT)
    using IoExecutor = asio::ip::tcp::socket::executor_type;
    using Op = read_edge_detail::EdgeWaitOp<Handler, IoExecutor>;
    auto& object = read_edge_detail::SocketAccess::impl(socket);
    auto& impl = object.get_implementation();
    auto& reactor = asio::use_service<asio::detail::reactor>(
        asio::query(socket.get_executor(), asio::execution::context));
    typename Op::ptr p = {asio::detail::addressof(handler), Op::ptr::allocate(handler), nullptr};
    p.p = new (p.v) Op(handler, socket.get_executor());
    namespace ops = asio::detail::socket_ops;
    if ((impl.state_ & ops::non_blocking) != 0 ||
        ops::set_internal_non_blocking(impl.socket_, impl.state_, true, p.p->ec_)) {
        reactor.start_op(asio::detail::reactor::read_op, impl.socket_, impl.reactor_data_, p.p,
                         false, true);
    } else {
        reactor.post_immediate_completion(p.p, false);
    }
    p.v = p.p = nullptr;
#else
    socket.async_wait(asio::ip::tcp::socket::wait_read, std::move(handler));
#endif
}

}  // namespace orvane::server::network
