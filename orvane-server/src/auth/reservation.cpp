// Login reservations over the server's pending-login sets, ban indexes and
// online maps, all under the login mutex.
#include "orvane/server/auth/reservation.hpp"

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>

#include "orvane/server/registry.hpp"
#include "orvane/server/server.hpp"
#include "texts.hpp"

namespace orvane::server::auth {

namespace {

// Claims a UUID and a name for a player who is still logging in, then turns that claim into an
// online entry. acquire checks and inserts under the login mutex, promote repeats the shutdown and
// ban checks and registers the player under the same mutex, and the destructor withdraws a claim
// that was never promoted. active_ guards the UUID entry and name_ the name entry.
std::string shutting_down_text(const ServerInner& s) {
    return std::string(texts::text("auth.shutting_down").in(s.config.language));
}

// The ban's stored text: by UUID first, then by each name given.
std::optional<std::string> ban_text(const ServerInner& s, const common::Uuid& uuid,
                                    std::initializer_list<std::string_view> names) {
    if (!s.ban_list) return std::nullopt;
    if (auto r = s.ban_list->reason_for_uuid(uuid)) return r;
    for (auto n : names)
        if (auto r = s.ban_list->reason_for_name(n)) return r;
    return std::nullopt;
}

}  // namespace

// Changes A to Z only and leaves other bytes alone, so the result does not depend on the locale:
// "Bob_7" becomes "bob_7".
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// lower_name must already be lowercased, because it is compared and stored as given. All checks
// and both inserts happen under one lock, so two logins with the same name cannot both pass.
std::expected<LoginReservation, std::string> LoginReservation::acquire(
    std::shared_ptr<ServerInner> server, common::Uuid uuid, std::string lower_name) {
    ServerInner& s = *server;
    common::MutexLock lock(s.login_lock);
    if (s.is_shutting_down()) return std::unexpected(shutting_down_text(s));
    if (auto r = ban_text(s, uuid, {lower_name})) return std::unexpected(std::move(*r));
    if (s.players.contains(uuid) || s.players_by_name.contains(lower_name) ||
        s.pending_login_uuids.contains(uuid) || s.pending_login_names.contains(lower_name)) {
        return std::unexpected(
            std::string(texts::text("auth.already_logged_server").in(s.config.language)));
    }
    std::uint32_t max_players = 0;
    {
        auto cfg = s.live_config.read();
        max_players = cfg->network.max_players;
    }
    // Pending logins count as taken seats. With 18 online, 2 pending and a limit of 20, the next
    // login is refused.
    const std::size_t count = s.online_player_count() + s.pending_login_uuids.size();
    if (count >= max_players) {
        return std::unexpected(
            texts::text("auth.server_full").format(s.config.language, count, max_players));
    }
    s.pending_login_uuids.insert(uuid);
    s.pending_login_names.insert(lower_name);
    LoginReservation r;
    r.server_ = std::move(server);
    r.uuid_ = uuid;
    r.name_ = std::move(lower_name);
    r.active_ = true;
    // r is destroyed while the lock is still held. Moving it out leaves its server_ null, so its
    // release returns before trying to lock again.
    return r;
}

LoginReservation::LoginReservation(LoginReservation&& other) noexcept
    : server_(std::move(other.server_)),
      uuid_(other.uuid_),
      name_(std::move(other.name_)),
      active_(std::exchange(other.active_, false)) {
    // A moved-from optional still counts as holding a value, so it is cleared by hand to leave the
    // source with nothing to release.
    other.name_.reset();
}

LoginReservation& LoginReservation::operator=(LoginReservation&& other) noexcept {
    if (this != &other) {
        // Gives up the claim held so far before the new one overwrites it; otherwise its entries
        // would stay pending.
        release();
        server_ = std::move(other.server_);
        uuid_ = other.uuid_;
        name_ = std::move(other.name_);
        other.name_.reset();
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

LoginReservation::~LoginReservation() {
    release();
}

void LoginReservation::release() noexcept {
    // Makes a repeated call, or one after promote, do nothing and take no lock.
    if (!server_ || (!active_ && !name_)) return;
    ServerInner& s = *server_;
    common::MutexLock lock(s.login_lock);
    if (active_) s.pending_login_uuids.erase(uuid_);
    if (name_) s.pending_login_names.erase(*name_);
    active_ = false;
    name_.reset();
}

std::expected<void, std::string> LoginReservation::promote(
    const std::shared_ptr<ConnectedPlayer>& player, std::string_view name) {
    // Without a server there is no configured language to look up, hence the fixed text.
    if (!server_) {
        return std::unexpected(std::string("§cLogin session expired. Please reconnect."));
    }
    ServerInner& s = *server_;
    common::MutexLock lock(s.login_lock);
    if (!active_) {
        return std::unexpected(
            std::string(texts::text("auth.login_session_expired_please").in(s.config.language)));
    }
    // Cleared before the checks, so this reservation is spent whether the promotion succeeds or is
    // refused.
    active_ = false;
    const std::string lower = ascii_lower(name);
    std::optional<std::string> refusal;
    if (s.is_shutting_down()) {
        refusal = shutting_down_text(s);
    } else if (auto r = ban_text(
                   s, uuid_, {lower, name_ ? std::string_view(*name_) : std::string_view(lower)})) {
        refusal = std::move(r);
    }
    // The pending entries go away even on refusal, which is why the refusal is held back until
    // after this. On success the removal and the registration share one lock, so no other login
    // can slip in between.
    s.pending_login_uuids.erase(uuid_);
    if (name_) s.pending_login_names.erase(*name_);
    name_.reset();
    if (refusal) return std::unexpected(std::move(*refusal));
    register_online_player(s, player, lower);
    return {};
}

}  // namespace orvane::server::auth
