// A logging-in player's claim on its UUID and lower-cased name, held from the
// login's admission checks (bans, duplicates, capacity) until the join
// registers the player online, and given back on every other way out.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/common/uuid.hpp"

namespace orvane::server {
class ServerInner;
class ConnectedPlayer;
}  // namespace orvane::server

namespace orvane::server::auth {

// ASCII letters lowered, every other byte kept.
std::string ascii_lower(std::string_view text);

class LoginReservation {
public:
    // Under the login mutex: shutdown, bans, duplicate and capacity checks, then
    // the claims. The refusal text in the server's language otherwise.
    static std::expected<LoginReservation, std::string> acquire(std::shared_ptr<ServerInner> server,
                                                                common::Uuid uuid,
                                                                std::string lower_name);

    LoginReservation(LoginReservation&& other) noexcept;
    LoginReservation& operator=(LoginReservation&& other) noexcept;
    LoginReservation(const LoginReservation&) = delete;
    LoginReservation& operator=(const LoginReservation&) = delete;
    // Gives the claims back unless promoted.
    ~LoginReservation();

    // Under the login mutex: the bans again, then registers the player online.
    // The claims are given back in every case but an expired reservation.
    std::expected<void, std::string> promote(const std::shared_ptr<ConnectedPlayer>& player,
                                             std::string_view name);

    bool active() const { return active_; }
    const common::Uuid& uuid() const { return uuid_; }
    const std::optional<std::string>& name() const { return name_; }

private:
    LoginReservation() = default;
    void release() noexcept;

    std::shared_ptr<ServerInner> server_;
    common::Uuid uuid_;
    std::optional<std::string> name_;  // the lower-cased name held in the pending-name set
    bool active_ = false;              // true until promoted or released
};

}  // namespace orvane::server::auth
