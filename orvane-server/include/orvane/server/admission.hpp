// Admission control of unauthenticated connections: a slot of the server's
// unauthenticated-connection limit plus, where counted, one count in the
// per-address table. Held from accept until the login authenticates.
#pragma once

#include <memory>
#include <optional>

#include "orvane/common/ip.hpp"
#include "orvane/server/async/semaphore.hpp"

namespace orvane::server {

class ServerInner;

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
    const std::optional<common::IpAddress>& ip() const { return ip_; }

private:
    std::shared_ptr<ServerInner> server_;
    async::OwnedPermit permit_;
    std::optional<common::IpAddress> ip_;
};

// A slot for a connection from `peer`, or none when the limit or the
// address's count is full.
std::optional<UnauthConnGuard> try_acquire_unauth_conn(const std::shared_ptr<ServerInner>& server,
                                                       const common::IpAddress& peer);

}  // namespace orvane::server
