// Admission control of unauthenticated connections: a slot of the server's
// unauthenticated-connection limit plus, where counted, one count in the
// per-address table. Held from accept until the login authenticates.
//
// Until a connection has sent its login start, its slot can be taken back:
// when the limit is full, the connection that has waited longest since its
// last step (accept, handshake) gives its slot to the newcomer and is closed,
// so idle sockets cannot lock everyone out.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "orvane/common/ip.hpp"
#include "orvane/server/async/semaphore.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/lock_ranks.hpp"

namespace orvane::server {

class ServerInner;

// One connection's slot. The permit moves out when the slot is taken back.
struct UnauthSlot {
    common::RankedMutex mutex{ranks::unauth_slot};
    std::optional<async::OwnedPermit> permit ORVANE_GUARDED_BY(mutex);
    async::WatchSender<bool> evicted{false};                 // true once the slot was taken back
    std::function<void()> close ORVANE_GUARDED_BY(mutex);    // run when taken back
    std::list<std::shared_ptr<UnauthSlot>>::iterator place;  // in the pending list
    bool pending = false;                                    // guarded by the pending list's mutex
};

// The slots of connections that can still give their slot up, the one whose
// last step lies furthest back first.
class PendingHandshakes {
public:
    void add(const std::shared_ptr<UnauthSlot>& slot);
    void remove(UnauthSlot& slot);
    // The slot made a step: it goes to the end of the line.
    void touch(UnauthSlot& slot);
    // The permit of the first slot in line, whose connection is told to
    // close; none when no connection can give its slot up.
    std::optional<async::OwnedPermit> take_oldest();
    std::size_t size() const;

private:
    mutable common::RankedMutex mutex_{ranks::pending_handshakes};
    std::list<std::shared_ptr<UnauthSlot>> slots_ ORVANE_GUARDED_BY(mutex_);
};

class UnauthConnGuard {
public:
    UnauthConnGuard(std::shared_ptr<ServerInner> server, async::OwnedPermit permit,
                    std::optional<common::IpAddress> ip);
    UnauthConnGuard(UnauthConnGuard&& other) noexcept = default;
    UnauthConnGuard& operator=(UnauthConnGuard&& other) noexcept;
    UnauthConnGuard(const UnauthConnGuard&) = delete;
    UnauthConnGuard& operator=(const UnauthConnGuard&) = delete;
    ~UnauthConnGuard() { release(); }

    // Gives the address count and the permit back now; later calls do nothing.
    void release();
    // The connection made a step (its handshake): its wait starts anew.
    void progress();
    // The login is under way: the slot can no longer be taken back.
    void settled();
    // Run (on the thread that takes the slot back) when the slot goes to a
    // newer connection; it must close this one's socket. Replaces the last one.
    void on_taken_back(std::function<void()> close);
    // Turns true when the slot was given to a newer connection.
    async::WatchReceiver<bool> evicted() const;
    const std::optional<common::IpAddress>& ip() const { return ip_; }

private:
    std::shared_ptr<ServerInner> server_;
    std::shared_ptr<UnauthSlot> slot_;
    std::optional<common::IpAddress> ip_;
};

// A slot for a connection from `peer`, or none when the address's count is
// full, or the limit is full and no connection can give its slot up.
std::optional<UnauthConnGuard> try_acquire_unauth_conn(const std::shared_ptr<ServerInner>& server,
                                                       const common::IpAddress& peer);

}  // namespace orvane::server
