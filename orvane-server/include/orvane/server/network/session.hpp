// A logged-in connection's join, play loop and session tear-down: what runs
// on the connection task after the login has an authenticated profile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "orvane/common/error.hpp"
#include "orvane/protocol/codec.hpp"
#include "orvane/protocol/stream.hpp"
#include "orvane/server/admission.hpp"
#include "orvane/server/async/watch.hpp"
#include "orvane/server/auth/reservation.hpp"
#include "orvane/server/network/translator.hpp"
#include "orvane/server/player.hpp"
#include "orvane/server/server.hpp"

namespace orvane::server::network {

// What the login hands to the join.
struct JoinStart {
    protocol::MinecraftStream& stream;
    VersionTranslator& translator;
    std::int32_t protocol = 47;
    types::GameProfile profile;
    auth::LoginReservation reservation;
    std::optional<UnauthConnGuard> guard;
    bool english = false;  // the server language at connection start
    // Legacy path (protocol 763 and below): the login success, encoded but not sent.
    protocol::RawPacket login_success;
    asio::ip::tcp::endpoint peer;
    // The client's address as the player record shows it (the forwarded one behind BungeeCord).
    world::SocketAddress address;
    bool via_bungeecord = false;
    std::shared_ptr<ServerInner> server;
    async::WatchReceiver<bool>& shutdown;
    // Configured path (764 and later): what the configuration phase recorded.
    std::optional<std::string> client_brand;
    std::optional<std::uint8_t> client_view_distance;
    std::optional<std::uint8_t> client_skin_parts;
};

// Join, play until the session ends, then the tear-down. Errors are the
// connection's (logged once by the connection task).
asio::awaitable<common::Result<void>> run_join_and_play(JoinStart start);

// Runs the tear-down of a registered player exactly once.
class PlayerSessionGuard {
public:
    PlayerSessionGuard(std::shared_ptr<ServerInner> server,
                       std::shared_ptr<ConnectedPlayer> player);
    PlayerSessionGuard(const PlayerSessionGuard&) = delete;
    PlayerSessionGuard& operator=(const PlayerSessionGuard&) = delete;
    ~PlayerSessionGuard();

    void cleanup();
    bool done() const { return done_; }
    // A join that was never announced leaves without an announcement too.
    void set_announced(bool announced) { announced_ = announced; }

private:
    bool announced_ = true;
    std::shared_ptr<ServerInner> server_;
    std::shared_ptr<ConnectedPlayer> player_;
    bool done_ = false;
};

// The packet-rate limiter of the play loop.
class PlayPpsLimiter {
public:
    // None for a rate of 0 (no limit).
    static std::optional<PlayPpsLimiter> create(std::uint32_t rate, Instant now);
    // False when the frame exceeds the rate.
    bool try_take(Instant now);
    double rate() const { return rate_; }

private:
    PlayPpsLimiter(double rate, Instant now)
        : rate_(rate), capacity_(2 * rate), tokens_(2 * rate), last_(now) {}
    double rate_;
    double capacity_;
    double tokens_;
    Instant last_;
};

// Non-essential packets are skipped (with a warning) when too large to frame.
bool is_non_essential_packet(const protocol::packets::PlayClientbound& packet);

// The pre-chunk and post-chunk bursts of the join.
struct PreChunkRecord {
    const world::InventorySlots* inventory = nullptr;
    double spawn_x = 0, spawn_y = 0, spawn_z = 0;
    std::uint32_t max_players = 0;
    bool hardcore = false;
    std::shared_ptr<world::World> world;
    std::int32_t protocol = 47;
    types::EntityId entity_id;
    float health = 20, saturation = 5;
    std::int32_t food = 20;
    types::ChunkPos centre;
    types::GameMode game_mode;
};
common::Result<void> buffer_play_join_pre_chunks(protocol::MinecraftStream& stream,
                                                 VersionTranslator& translator,
                                                 const PreChunkRecord& record);
common::Result<void> buffer_play_join_post_chunks(
    protocol::MinecraftStream& stream, VersionTranslator& translator, bool english,
    const std::vector<protocol::packets::play::clientbound::PlayerListAddEntry>& entries,
    const types::Location& spawn, std::int32_t keepalive_id);

// "§e{} joined the game" / "§e{} left the game" and their Chinese forms.
std::string join_message_text(bool english, const std::string& name);
std::string quit_message_text(bool english, const std::string& name);

}  // namespace orvane::server::network
