// Unauthenticated-connection slots, the per-address counts and the taking
// back of slots from connections that have waited longest without a step.
#include "orvane/server/admission.hpp"

#include "orvane/server/server.hpp"

namespace orvane::server {

namespace {

// Lower by one; the entry goes at count 1 (a missing entry is left alone).
void lower_address_count(ServerInner& server, const common::IpAddress& ip) {
    // The predicate does the lowering itself: it answers false for other addresses, and for the
    // matching one while its count is above 1, so a count of 3 becomes 2 and stays. At 1 it
    // answers true and the map drops the entry, so no zero counts are left behind by releases.
    server.unauth_conns_per_ip.remove_if([&](const common::IpAddress& k, std::uint64_t& count) {
        if (!(k == ip)) return false;
        if (count > 1) {
            --count;
            return false;
        }
        return true;
    });
}

}  // namespace

void PendingHandshakes::add(const std::shared_ptr<UnauthSlot>& slot) {
    common::MutexLock lock(mutex_);
    // New slots go to the back, so the front is the one longest without a step. The iterator is
    // kept in the slot so that removing or moving it later needs no search.
    slot->place = slots_.insert(slots_.end(), slot);
    slot->pending = true;
}

void PendingHandshakes::remove(UnauthSlot& slot) {
    common::MutexLock lock(mutex_);
    // `pending` tells whether `place` still points into the list. Without this check a second
    // removal, or one after take_oldest(), would erase through a dead iterator.
    if (!slot.pending) return;
    slot.pending = false;
    slots_.erase(slot.place);  // the list may hold the last reference: erase last
}

void PendingHandshakes::touch(UnauthSlot& slot) {
    common::MutexLock lock(mutex_);
    if (!slot.pending) return;
    slots_.splice(slots_.end(), slots_, slot.place);  // the iterator stays valid
}

// Each pass takes one entry off the front and tries to win its permit. The list's lock and the
// slot's lock are held one after the other, not nested.
std::optional<async::OwnedPermit> PendingHandshakes::take_oldest() {
    for (;;) {
        std::shared_ptr<UnauthSlot> oldest;
        {
            common::MutexLock lock(mutex_);
            if (slots_.empty()) return std::nullopt;
            oldest = std::move(slots_.front());
            slots_.pop_front();
            // Cleared under the list's lock, so a later remove() or touch() from the guard returns
            // early instead of using the popped iterator.
            oldest->pending = false;
        }
        std::optional<async::OwnedPermit> permit;
        std::function<void()> close;
        {
            common::MutexLock lock(oldest->mutex);
            // release() makes the same exchange under the same lock, so the permit goes to exactly
            // one of the two.
            permit = std::exchange(oldest->permit, std::nullopt);
            close = std::exchange(oldest->close, nullptr);
        }
        // Signal and callback run with no lock held: a callback that ends in release() would
        // otherwise lock the same mutex again.
        oldest->evicted.send(true);
        if (close) close();
        if (permit && *permit) return permit;
        // Released meanwhile: the next one.
    }
}

std::size_t PendingHandshakes::size() const {
    common::MutexLock lock(mutex_);
    return slots_.size();
}

UnauthConnGuard::UnauthConnGuard(std::shared_ptr<ServerInner> server, async::OwnedPermit permit,
                                 std::optional<common::IpAddress> ip)
    : server_(std::move(server)), slot_(std::make_shared<UnauthSlot>()), ip_(std::move(ip)) {
    // The permit must be in place before the slot is listed, since another thread may take the
    // slot back at once.
    slot_->permit.emplace(std::move(permit));
    if (server_) server_->pending_handshakes.add(slot_);
}

UnauthConnGuard& UnauthConnGuard::operator=(UnauthConnGuard&& other) noexcept {
    if (this != &other) {
        // What this guard holds goes back first; overwriting the members would lose the address
        // count.
        release();
        server_ = std::move(other.server_);
        slot_ = std::move(other.slot_);
        ip_ = std::move(other.ip_);
        other.ip_.reset();
    }
    return *this;
}

// May be called again: `ip_` and the slot's permit are emptied on the first call, so neither is
// given back twice.
void UnauthConnGuard::release() {
    if (ip_ && server_) {
        const common::IpAddress ip = *ip_;
        ip_.reset();
        lower_address_count(*server_, ip);
    }
    if (!slot_) return;
    if (server_) server_->pending_handshakes.remove(*slot_);
    std::optional<async::OwnedPermit> permit;
    std::function<void()> close;
    {
        common::MutexLock lock(slot_->mutex);
        permit = std::exchange(slot_->permit, std::nullopt);
        close = std::exchange(slot_->close, nullptr);
    }
    // `permit` goes back to the limit here, outside the slot's lock.
}

void UnauthConnGuard::progress() {
    if (slot_ && server_) server_->pending_handshakes.touch(*slot_);
}

// The connection can no longer be displaced, but it keeps its permit and its address count until
// release().
void UnauthConnGuard::settled() {
    if (slot_ && server_) server_->pending_handshakes.remove(*slot_);
    if (!slot_) return;
    std::function<void()> close;
    {
        common::MutexLock lock(slot_->mutex);
        close = std::exchange(slot_->close, nullptr);
    }
    // `close` is dropped here, outside the slot's lock.
}

void UnauthConnGuard::on_taken_back(std::function<void()> close) {
    if (!slot_) return;
    common::MutexLock lock(slot_->mutex);
    slot_->close = std::move(close);
}

async::WatchReceiver<bool> UnauthConnGuard::evicted() const {
    return slot_->evicted.subscribe();
}

std::optional<UnauthConnGuard> try_acquire_unauth_conn(const std::shared_ptr<ServerInner>& server,
                                                       const common::IpAddress& peer) {
    const std::uint64_t limit = server->config.network.max_unauthenticated_conns_per_ip;
    const bool trusted_proxy =
        server->config.bungeecord.enabled && server->config.bungeecord.is_trusted_proxy(peer);
    std::optional<common::IpAddress> counted;
    if (limit != 0 && !trusted_proxy) {
        const common::IpAddress ip = peer.canonical();
        const bool admitted = server->unauth_conns_per_ip.with_value_or_insert(
            ip, [] { return std::uint64_t{0}; },
            [&](std::uint64_t& count) {
                // Check and increment share one callback. With a limit of 2, counts 0 and 1 are
                // admitted and the third connection is refused.
                if (count >= limit) return false;
                ++count;
                return true;
            });
        if (!admitted) return std::nullopt;
        // The guard keeps the canonical form, the same key that was raised.
        counted = ip;
    }
    auto permit = server->unauth_conn_limit->try_acquire_owned();
    // A full pool: the connection that has waited longest without a step makes room.
    if (!permit) permit = server->pending_handshakes.take_oldest();
    if (!permit) {
        // No guard exists yet to lower the count, so it is undone here.
        if (counted) lower_address_count(*server, *counted);
        return std::nullopt;
    }
    return UnauthConnGuard(server, std::move(*permit), counted);
}

}  // namespace orvane::server
