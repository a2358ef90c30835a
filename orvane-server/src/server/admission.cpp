// Unauthenticated-connection slots and the per-address counts.
#include "orvane/server/admission.hpp"

#include "orvane/server/server.hpp"

namespace orvane::server {

UnauthConnGuard::UnauthConnGuard(std::shared_ptr<ServerInner> server, async::OwnedPermit permit,
                                 std::optional<common::IpAddress> ip)
    : server_(std::move(server)), permit_(std::move(permit)), ip_(std::move(ip)) {}

UnauthConnGuard& UnauthConnGuard::operator=(UnauthConnGuard&& other) noexcept {
    if (this != &other) {
        release();
        server_ = std::move(other.server_);
        permit_ = std::move(other.permit_);
        ip_ = std::move(other.ip_);
        other.ip_.reset();
    }
    return *this;
}

void UnauthConnGuard::release() {
    if (ip_ && server_) {
        const common::IpAddress ip = *ip_;
        ip_.reset();
        // Lower by one; the entry goes at count 1 (a missing entry is left alone).
        server_->unauth_conns_per_ip.remove_if(
            [&](const common::IpAddress& k, std::uint64_t& count) {
                if (!(k == ip)) return false;
                if (count > 1) {
                    --count;
                    return false;
                }
                return true;
            });
    }
    permit_.release();
}

std::optional<UnauthConnGuard> try_acquire_unauth_conn(const std::shared_ptr<ServerInner>& server,
                                                       const common::IpAddress& peer) {
    auto permit = server->unauth_conn_limit->try_acquire_owned();
    if (!permit) return std::nullopt;
    const std::uint64_t limit = server->config.network.max_unauthenticated_conns_per_ip;
    const bool trusted_proxy =
        server->config.bungeecord.enabled && server->config.bungeecord.is_trusted_proxy(peer);
    if (limit == 0 || trusted_proxy)
        return UnauthConnGuard(server, std::move(*permit), std::nullopt);

    const common::IpAddress ip = peer.canonical();
    const bool admitted = server->unauth_conns_per_ip.with_value_or_insert(
        ip, [] { return std::uint64_t{0}; },
        [&](std::uint64_t& count) {
            if (count >= limit) return false;
            ++count;
            return true;
        });
    if (!admitted) return std::nullopt;  // the permit goes back with `permit`
    return UnauthConnGuard(server, std::move(*permit), ip);
}

}  // namespace orvane::server
